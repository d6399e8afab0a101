// Tests of the standard safety document templates: the structure each body must keep (header table,
// chapters and sections, generated placeholders, approval and revision tables, markers), the parallel
// English and Italian bodies, and the marker lines that the example project fills by anchor phrase.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "qrv-base/regex.h"
#include "qrv-db/documenti_sicurezza/modelli.h"
#include "qrv-db/tests/supporto.h"

using namespace qrv;

namespace {

using test::righe_di;
using test::occorrenze_conta;

// Heading level, table row, list item or paragraph.
std::string tipo_riga(const std::string& riga) {
  // Reduces a line to its kind so that English and Italian lines can be compared without their
  // words. A heading keeps its run of hashes up to the first space, so "## 1.1 Scopo" gives "##".
  // Every table row collapses to "|", a list item to "-", a blank line to "" and any other text to
  // "p".
  if (riga.starts_with("#")) return riga.substr(0, riga.find(' '));
  if (riga.starts_with("|")) return "|";
  if (riga.starts_with("- ")) return "-";
  return riga.empty() ? "" : "p";
}

// Collects each "{{...}}" in a line in left-to-right order, braces included, so "| Project |
// {{project.name}} |" gives {"{{project.name}}"}. The search resumes two characters past each
// opening so that the next placeholder is found.
std::vector<std::string> segnaposti(std::string_view riga) {
  std::vector<std::string> out;
  for (std::size_t p = riga.find("{{"); p != std::string_view::npos; p = riga.find("{{", p + 2)) {
    out.emplace_back(riga.substr(p, riga.find("}}", p) + 2 - p));
  }
  return out;
}

// One expected heading in both languages. The generated field is tested by its first character, so
// an empty string means the section has no generated table.
struct Titolo {
  const char* en;
  const char* it;
  const char* generato;  // the placeholder of the section's generated table, or ""
};

// The exact ordered list of FSMP headings, compared whole against the headings collected from each
// body. The last entry is also the heading that the closing-table check takes from the collected
// list. A placeholder named here maps to its own heading and is expected nowhere else.
const std::vector<Titolo> TITOLI_FSMP = {
    {"# 1. Purpose and scope", "# 1. Scopo e campo di applicazione", ""},
    {"## 1.1 Purpose", "## 1.1 Scopo", ""},
    {"## 1.2 Scope", "## 1.2 Campo di applicazione", "{{sif.summary}}"},
    {"## 1.3 Relationship with other plans", "## 1.3 Rapporto con altri piani", ""},
    {"# 2. References and abbreviations", "# 2. Riferimenti e abbreviazioni", ""},
    {"## 2.1 Standards", "## 2.1 Norme", ""},
    {"## 2.2 Project documents", "## 2.2 Documenti di progetto", ""},
    {"## 2.3 Abbreviations", "## 2.3 Abbreviazioni", ""},
    {"# 3. Safety policy and strategy", "# 3. Politica e strategia di sicurezza", ""},
    {"# 4. Organisation and responsibilities", "# 4. Organizzazione e responsabilità", "{{users.roles}}"},
    {"# 5. Competence and training", "# 5. Competenze e formazione", "{{competence.register}}"},
    {"# 6. Safety lifecycle", "# 6. Ciclo di vita di sicurezza", ""},
    {"# 7. Verification planning", "# 7. Pianificazione della verifica", ""},
    {"# 8. Functional safety assessment", "# 8. Valutazione della sicurezza funzionale", "{{fsa.register}}"},
    {"# 9. Safety validation", "# 9. Validazione di sicurezza", ""},
    {"# 10. Configuration management and management of change",
     "# 10. Gestione della configurazione e delle modifiche", ""},
    {"## 10.1 Configuration management", "## 10.1 Gestione della configurazione", ""},
    {"## 10.2 Management of change", "## 10.2 Gestione delle modifiche", "{{modifications.register}}"},
    {"# 11. Documentation and records", "# 11. Documentazione e registrazioni", "{{documents.register}}"},
    {"# 12. Suppliers and subcontractors", "# 12. Fornitori e subappaltatori", ""},
    {"# 13. Operation and maintenance", "# 13. Esercizio e manutenzione", ""},
    {"## 13.1 Proof testing and inspection", "## 13.1 Proof test e ispezioni", ""},
    {"## 13.2 Bypass and override management", "## 13.2 Gestione di bypass e override", ""},
    {"## 13.3 Recording of demands and failures", "## 13.3 Registrazione di domande e guasti", ""},
    {"## 13.4 Comparison of actual and assumed performance", "## 13.4 Confronto tra prestazioni reali e assunte", ""},
    {"## 13.5 Procedures and training", "## 13.5 Procedure e formazione", ""},
    {"# 14. Audits", "# 14. Audit", ""},
    {"# 15. Cybersecurity", "# 15. Cybersecurity", ""},
    {"# 16. Approval and revision history", "# 16. Approvazione e storia delle revisioni", ""},
    {"## 16.1 Approval", "## 16.1 Approvazione", ""},
    {"## 16.2 Revision history", "## 16.2 Storia delle revisioni", ""},
};

// The SRS counterpart of the FSMP heading list. "{{sif.summary}}" appears here under "5.1" and in
// the FSMP list under "1.2", but only once within each list.
const std::vector<Titolo> TITOLI_SRS = {
    {"# 1. Purpose and scope", "# 1. Scopo e campo di applicazione", ""},
    {"# 2. References", "# 2. Riferimenti", ""},
    {"# 3. Process and SIS description", "# 3. Descrizione del processo e del SIS", ""},
    {"## 3.1 Process description", "## 3.1 Descrizione del processo", ""},
    {"## 3.2 Hazards addressed", "## 3.2 Pericoli considerati", "{{hazards.summary}}"},
    {"## 3.3 SIS overview", "## 3.3 Panoramica del SIS", ""},
    {"# 4. General requirements for all SIF", "# 4. Requisiti generali per tutte le SIF", ""},
    {"## 4.1 Operating modes", "## 4.1 Modi operativi", ""},
    {"## 4.2 Safe state and process safety time", "## 4.2 Stato sicuro e tempo di sicurezza del processo", ""},
    {"## 4.3 Interfaces", "## 4.3 Interfacce", ""},
    {"## 4.4 Manual shutdown", "## 4.4 Arresto manuale", ""},
    {"## 4.5 Reset after a trip", "## 4.5 Reset dopo un intervento", ""},
    {"## 4.6 Bypass and override", "## 4.6 Bypass e override", ""},
    {"## 4.7 Diagnostics and response to detected faults", "## 4.7 Diagnostica e risposta ai guasti rilevati", ""},
    {"## 4.8 Environmental conditions", "## 4.8 Condizioni ambientali", ""},
    {"## 4.9 Power supplies and utilities", "## 4.9 Alimentazioni e servizi", ""},
    {"## 4.10 Common cause failures and independence", "## 4.10 Guasti di causa comune e indipendenza", ""},
    {"## 4.11 Spurious trips", "## 4.11 Interventi spuri", ""},
    {"## 4.12 Maintenance and proof testing", "## 4.12 Manutenzione e proof test", ""},
    {"## 4.13 Security", "## 4.13 Sicurezza informatica", ""},
    {"# 5. Safety instrumented functions", "# 5. Funzioni strumentate di sicurezza", ""},
    {"## 5.1 List of SIF", "## 5.1 Elenco delle SIF", "{{sif.summary}}"},
    {"## 5.2 SRS of each SIF", "## 5.2 SRS delle singole SIF", "{{srs.register}}"},
    {"## 5.3 Requirements of each SIF", "## 5.3 Requisiti di ogni SIF", "{{sif.requirements}}"},
    {"# 6. Application program requirements", "# 6. Requisiti del programma applicativo", ""},
    {"# 7. Verification, validation and acceptance", "# 7. Verifica, validazione e accettazione", ""},
    {"# 8. Approval and revision history", "# 8. Approvazione e storia delle revisioni", ""},
    {"## 8.1 Approval", "## 8.1 Approvazione", ""},
    {"## 8.2 Revision history", "## 8.2 Storia delle revisioni", ""},
};

// The marker lines that the example project fills, by anchor phrase and number of values.
struct Voce {
  // Anchor substring searched for in English marker lines; the first entry in list order that
  // matches a line claims that line.
  const char* en;
  // Italian anchor, searched for in the Italian body. Some anchors, such as "| Project manager |"
  // and "| 01 |", are the same in both languages.
  const char* it;
  // How many markers the claimed line must contain. Role rows and the "Prepared by" row hold two
  // markers; the other lines hold one.
  int valori;
};

// FSMP marker lines, in the order the filler tries them. There are 12 role rows worth 2 each (24),
// then 18 single-value lines (18), then "Prepared by" (2) and the revision row "| 01 |" (1), for
// 45. The unanchored opening paragraph adds one more, which gives the 46 that corpi() expects.
const std::vector<Voce> VOCI_FSMP = {
    {"| Functional safety manager |", "| Responsabile della sicurezza funzionale |", 2},
    {"| Project manager |", "| Project manager |", 2},
    {"| Safety engineer (SIS lead) |", "| Safety engineer (responsabile SIS) |", 2},
    {"| H&RA facilitator |", "| Facilitatore H&RA |", 2},
    {"| SIS designer / integrator |", "| Progettista / integratore SIS |", 2},
    {"| Application programmer |", "| Programmatore applicativo |", 2},
    {"| Verifier |", "| Verificatore |", 2},
    {"| FSA leader (assessor) |", "| Responsabile FSA (assessor) |", 2},
    {"| Validation leader |", "| Responsabile della validazione |", 2},
    {"| Operations manager |", "| Responsabile esercizio |", 2},
    {"| Maintenance manager |", "| Responsabile manutenzione |", 2},
    {"| Cybersecurity responsible |", "| Responsabile cybersecurity |", 2},
    {"Process units and equipment covered:", "Unità di processo e apparecchiature comprese:", 1},
    {"Lifecycle phases excluded", "Fasi del ciclo di vita escluse", 1},
    {"Related plans and procedures:", "Piani e procedure collegati:", 1},
    {"National regulations and company standards", "Leggi nazionali e standard aziendali", 1},
    {"risk targets and tolerability criteria", "obiettivi di rischio e criteri di tollerabilità", 1},
    {"Company functional safety policy reference:", "Riferimento alla politica aziendale di sicurezza funzionale:", 1},
    {"Competence criteria for each role", "Criteri di competenza per ruolo", 1},
    {"Phase-specific planning notes", "Note di pianificazione per fase", 1},
    {"Verification schedule and responsible verifiers:", "Calendario delle verifiche e verificatori responsabili:", 1},
    {"Independence chosen for each stage", "Indipendenza scelta per ogni fase", 1},
    {"Validation plan reference:", "Riferimento al piano di validazione:", 1},
    {"Configuration items and baselines:", "Elementi di configurazione e baseline:", 1},
    {"Retention period and archive location:", "Periodo di conservazione e archivio:", 1},
    {"Suppliers in scope and evidence required:", "Fornitori interessati ed evidenze richieste:", 1},
    {"At least every", "Almeno ogni", 1},
    {"Operating and maintenance procedures, and the training", "Procedure di esercizio e manutenzione e formazione", 1},
    {"Audit frequency and responsible auditor:", "Frequenza degli audit e auditor responsabile:", 1},
    {"Security risk assessment reference", "Riferimento alla valutazione del rischio informatico", 1},
    {"| Prepared by |", "| Preparato da |", 2},
    {"| 01 |", "| 01 |", 1},
};

// SRS marker lines. There are 19 single-value lines (19), then "Prepared by" (2) and "| 01 |" (1),
// for 22. The opening paragraph's marker brings the body total to 23.
const std::vector<Voce> VOCI_SRS = {
    {"SIS and process units covered:", "SIS e unità di processo interessati:", 1},
    {"P&IDs, cause and effect diagrams", "P&ID, matrici causa-effetto", 1},
    {"Company standards and specifications:", "Standard e specifiche aziendali:", 1},
    {"Short description of the process", "Breve descrizione del processo", 1},
    {"Architecture of the SIS", "Architettura del SIS", 1},
    {"Process operating modes considered", "Modi operativi del processo considerati", 1},
    {"- With other systems:", "- Con altri sistemi:", 1},
    {"A manual shutdown means", "Un comando di arresto manuale", 1},
    {"Specific reset requirements:", "Requisiti specifici di reset:", 1},
    {"Maintenance and start-up bypasses", "I bypass di manutenzione e di avviamento", 1},
    {"Diagnostic functions of sensors", "Funzioni diagnostiche di sensori", 1},
    {"Ambient temperature, humidity", "Temperatura ambiente, umidità", 1},
    {"Power supplies, uninterruptible power", "Alimentazioni elettriche, continuità", 1},
    {"Measures to limit common cause failures", "Misure per limitare i guasti di causa comune", 1},
    {"Maximum tolerable spurious trip rate", "Frequenza massima tollerabile di interventi spuri", 1},
    {"Test facilities, test procedures", "Predisposizioni di prova, procedure di prova", 1},
    {"Countermeasures resulting from the SIS security", "Contromisure derivanti dalla valutazione", 1},
    {"Specific application program requirements:", "Requisiti specifici del programma applicativo:", 1},
    {"Acceptance criteria and responsible persons:", "Criteri di accettazione e responsabili:", 1},
    {"| Prepared by |", "| Preparato da |", 2},
    {"| 01 |", "| 01 |", 1},
};

// One body in one language, bundled with the heading list, the marker-line list and the total
// marker count it must satisfy.
struct Corpo {
  // Template kind used for the lookup and for trace messages. It also selects the closing chapter
  // number that document placeholders must sit under.
  const char* kind;
  bool italiano;
  // The body text exactly as the template exposes it; every check splits it into lines with
  // righe_di.
  std::string_view testo;
  const std::vector<Titolo>* titoli;
  const std::vector<Voce>* voci;
  // Total occurrences of the language's marker in the whole body. This equals the sum of valori
  // plus one for the opening paragraph.
  std::size_t marcatori;
};

// Returns four bodies, the English one followed by the Italian one for each kind. The parallel
// test relies on this even/odd pairing. Both lookups are dereferenced directly; TemplatesByKind is
// the test that asserts these two kinds are found.
std::vector<Corpo> corpi() {
  const auto& f = **documento_sicurezza_modello("fsmp");
  const auto& s = **documento_sicurezza_modello("srs_overall");
  return {{"fsmp", false, f.corpo_en, &TITOLI_FSMP, &VOCI_FSMP, 46},
          {"fsmp", true, f.corpo_it, &TITOLI_FSMP, &VOCI_FSMP, 46},
          {"srs_overall", false, s.corpo_en, &TITOLI_SRS, &VOCI_SRS, 23},
          {"srs_overall", true, s.corpo_it, &TITOLI_SRS, &VOCI_SRS, 23}};
}

}  // namespace

// The lookup key is the lowercase kind and must match exactly, and it differs from the document
// code: "srs_overall" yields code "SRS".
TEST(DocumentiSicurezza, TemplatesByKind) {
  auto f = documento_sicurezza_modello("fsmp");
  ASSERT_TRUE(f);
  EXPECT_EQ((*f)->codice, "FSMP");
  EXPECT_EQ((*f)->titolo_it, "Piano di gestione della sicurezza funzionale");
  auto s = documento_sicurezza_modello("srs_overall");
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)->codice, "SRS");
  EXPECT_EQ((*s)->titolo_en, "Safety Requirements Specification");
  // Each rejected key — the upper-case code, the short "srs", an empty string and a key with a
  // leading space — must produce the "safety_document.unknown_kind" error carrying the key
  // unchanged as its "kind" parameter.
  for (const char* k : {"FSMP", "srs", "", " fsmp"}) {
    auto e = documento_sicurezza_modello(k);
    ASSERT_FALSE(e) << k;
    EXPECT_EQ(e.error(), errore_crea("safety_document.unknown_kind").con("kind", k));
  }
}

// Runs every structural check on each of the four bodies; SCOPED_TRACE labels failures with the
// kind and language.
TEST(DocumentiSicurezza, BodiesKeepTheFixedStructure) {
  for (const auto& c : corpi()) {
    SCOPED_TRACE(std::string(c.kind) + (c.italiano ? " it" : " en"));
    const auto r = righe_di(c.testo);
    const std::string_view marcatore = c.italiano ? MARCATORE_IT : MARCATORE_EN;
    // Counting markers over the whole body ties it to the marker-line table: an extra or a missing
    // marker anywhere changes the total.
    EXPECT_EQ(occorrenze_conta(c.testo, marcatore), c.marcatori);
    // The project name appears once in the header table and exactly once more, and the placeholder
    // loop below confines that second use to chapter 1.
    EXPECT_EQ(occorrenze_conta(c.testo, "{{project.name}}"), 2u);

    // Header table of eight rows, then the opening paragraph naming the marker.
    const std::vector<std::string> testata =
        c.italiano ? std::vector<std::string>{"| Voce | Valore |", "|---|---|", "| Progetto | {{project.name}} |",
                                              "| Codice progetto | {{project.code}} |", "| Cliente | {{project.client}} |",
                                              "| Sito | {{project.location}} |", "| Numero documento | {{document.number}} |",
                                              "| Revisione | {{document.revision}} |", "| Stato | {{document.status}} |",
                                              "| Stampato il | {{date}} |"}
                   : std::vector<std::string>{"| Item | Value |", "|---|---|", "| Project | {{project.name}} |",
                                              "| Project code | {{project.code}} |", "| Client | {{project.client}} |",
                                              "| Location | {{project.location}} |", "| Document number | {{document.number}} |",
                                              "| Revision | {{document.revision}} |", "| Status | {{document.status}} |",
                                              "| Printed on | {{date}} |"};
    // Requires more than twelve lines so that the header slice and the opening paragraph at index
    // 11 can be read.
    ASSERT_GT(r.size(), 12u);
    // The first ten lines must be the header table exactly. The line at index 10 is not compared,
    // and index 11 must hold the marker once.
    EXPECT_EQ(std::vector<std::string>(r.begin(), r.begin() + 10), testata);
    EXPECT_EQ(occorrenze_conta(r[11], marcatore), 1u);

    // Chapters and sections in order; each generated table is alone on its line after "(generated):".
    std::vector<std::string> titoli;
    std::map<std::string, std::string> generati;  // placeholder -> heading of its section
    std::string sezione;
    // Walks every line, remembering the latest heading as the current section, so that each
    // placeholder is judged by the section it falls in. Before the first heading the section is
    // empty, so no section-restricted placeholder may appear there.
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (r[i].starts_with("#")) {
        titoli.push_back(r[i]);
        sezione = r[i];
      }
      for (const auto& s : segnaposti(r[i])) {
        // After the header, "{{project.name}}" is allowed only under a heading starting "## 1.1"
        // or "# 1.". "# 10." does not match the second prefix, because a "0" follows the "1".
        EXPECT_TRUE(i < 10 || s != "{{project.name}}" || sezione.starts_with("## 1.1") ||
                    sezione.starts_with("# 1.")) << r[i];
        if (s.starts_with("{{document.") && i >= 10) {
          // Document placeholders after the header must sit in the closing chapter. The heading
          // after its first space is cut to two characters, so "## 16.1 Approval" gives "16" for
          // the FSMP and "# 8. Approval..." gives "8." for the SRS.
          EXPECT_EQ(sezione.substr(sezione.find(' ') + 1).substr(0, 2), c.kind == std::string("fsmp") ? "16" : "8.");
        }
        // Any other placeholder past the header counts as a generated table. It must fill its line
        // alone, follow a blank line, and come two lines after a line ending "(generated):" or
        // "(generata):". Because i >= 10, reading i - 2 stays in range.
        if (i >= 10 && !s.starts_with("{{document.") && s != "{{project.name}}") {
          EXPECT_EQ(r[i], s) << "a generated table is a placeholder alone on its line";
          EXPECT_TRUE(r[i - 1].empty());
          EXPECT_TRUE(r[i - 2].ends_with(c.italiano ? "(generata):" : "(generated):")) << r[i - 2];
          // Keyed by placeholder. The map comparison below therefore fails if a table is missing,
          // unexpected, or under another heading.
          generati[s] = sezione;
        }
      }
    }
    // Builds the expected headings and the expected placeholder-to-heading map from the body's
    // heading list, in the body's language.
    std::vector<std::string> attesi;
    std::map<std::string, std::string> generati_attesi;
    for (const auto& t : *c.titoli) {
      attesi.push_back(c.italiano ? t.it : t.en);
      if (*t.generato) generati_attesi[t.generato] = attesi.back();
    }
    // Headings must match in number, order and exact text; a renamed or renumbered section fails
    // here.
    EXPECT_EQ(titoli, attesi);
    EXPECT_EQ(generati, generati_attesi);

    // Approval and revision tables close the body.
    const std::vector<std::string> coda =
        c.italiano ? std::vector<std::string>{"| Attività | Nome | Data |", "|---|---|---|",
                                              "| Preparato da | **[da completare]** | **[da completare]** |",
                                              "| Verificato da | {{document.reviewed_by}} | {{document.review_date}} |",
                                              "| Approvato da | {{document.approved_by}} | {{document.approval_date}} |",
                                              "", titoli.back(), "", "| Revisione | Data | Descrizione |", "|---|---|---|",
                                              "| 01 | **[da completare]** | Prima emissione |"}
                   : std::vector<std::string>{"| Activity | Name | Date |", "|---|---|---|",
                                              "| Prepared by | **[to be completed]** | **[to be completed]** |",
                                              "| Reviewed by | {{document.reviewed_by}} | {{document.review_date}} |",
                                              "| Approved by | {{document.approved_by}} | {{document.approval_date}} |",
                                              "", titoli.back(), "", "| Revision | Date | Description |", "|---|---|---|",
                                              "| 01 | **[to be completed]** | First issue |"};
    ASSERT_GT(r.size(), coda.size());
    // The cast gives the iterator offset a signed type, so the slice is exactly the last
    // coda.size() lines.
    EXPECT_EQ(std::vector<std::string>(r.end() - static_cast<long>(coda.size()), r.end()), coda);
    // The body must end with a newline.
    EXPECT_TRUE(c.testo.ends_with("\n"));
  }
}

// Compares each English body with the Italian one that follows it in corpi(), line by line. A
// translation may change only words, never the layout.
TEST(DocumentiSicurezza, EnglishAndItalianBodiesRunInParallel) {
  const auto tutti = corpi();
  for (std::size_t k = 0; k < tutti.size(); k += 2) {
    const auto en = righe_di(tutti[k].testo), it = righe_di(tutti[k + 1].testo);
    // Equal line counts must hold first, because the loop indexes both bodies with the same index.
    ASSERT_EQ(en.size(), it.size()) << tutti[k].kind;
    for (std::size_t i = 0; i < en.size(); ++i) {
      // Blank lines must fall on the same indices, and each pair of lines must be of the same
      // kind.
      EXPECT_EQ(en[i].empty(), it[i].empty()) << i;
      EXPECT_EQ(tipo_riga(en[i]), tipo_riga(it[i])) << en[i] << " / " << it[i];
      // Placeholders must match in name and order. The markers of each language must match in
      // count, and so must the pipe characters, so that table rows keep the same number of
      // columns.
      EXPECT_EQ(segnaposti(en[i]), segnaposti(it[i])) << en[i];
      EXPECT_EQ(occorrenze_conta(en[i], MARCATORE_EN), occorrenze_conta(it[i], MARCATORE_IT)) << en[i];
      EXPECT_EQ(occorrenze_conta(en[i], "|"), occorrenze_conta(it[i], "|")) << en[i];
    }
  }
}

// Checks that every marker line except the opening paragraph is claimed by exactly one entry of
// the marker-line table, with the expected number of markers.
TEST(DocumentiSicurezza, EveryMarkerLineButTheOpeningOneHasItsAnchor) {
  for (const auto& c : corpi()) {
    SCOPED_TRACE(std::string(c.kind) + (c.italiano ? " it" : " en"));
    const std::string_view marcatore = c.italiano ? MARCATORE_IT : MARCATORE_EN;
    const auto r = righe_di(c.testo);
    // Counts how many lines each entry claims; each entry must end with exactly one.
    std::vector<int> usi(c.voci->size(), 0);
    std::size_t senza_ancora = 0;
    // As the marker filler works: the first entry, in list order, whose anchor occurs in a marker line.
    for (const auto& riga : r) {
      if (occorrenze_conta(riga, marcatore) == 0) continue;
      // The index equal to the list size means no entry has matched yet, and it also stops the
      // search loop at the first match.
      std::size_t scelta = c.voci->size();
      // The first matching entry wins, so if an earlier anchor also occurs in a later entry's
      // line, the earlier entry gets two uses and the later one none. Both counts fail at the end.
      for (std::size_t v = 0; v < c.voci->size() && scelta == c.voci->size(); ++v) {
        if (riga.find(c.italiano ? (*c.voci)[v].it : (*c.voci)[v].en) != std::string::npos) scelta = v;
      }
      // A marker line that no anchor matches is accepted only when it is the opening paragraph at
      // index 11.
      if (scelta == c.voci->size()) {
        ++senza_ancora;
        EXPECT_EQ(riga, r[11]) << "only the opening paragraph keeps an unfilled marker";
        continue;
      }
      ++usi[scelta];
      // The claimed line must hold exactly the entry's number of markers; for example a role row
      // must hold 2.
      EXPECT_EQ(occorrenze_conta(riga, marcatore), static_cast<std::size_t>((*c.voci)[scelta].valori)) << riga;
    }
    // Exactly one marker line lacks an anchor. Together with the per-entry counts, this accounts
    // for every marker in the body total.
    EXPECT_EQ(senza_ancora, 1u);
    for (std::size_t v = 0; v < usi.size(); ++v) EXPECT_EQ(usi[v], 1) << (*c.voci)[v].en;
  }
}

// Checks the fixed tables of the FSMP in both languages by counting table cells rather than
// parsing the tables.
TEST(DocumentiSicurezza, FixedTablesOfThePlan) {
  const auto& f = **documento_sicurezza_modello("fsmp");
  for (std::string_view corpo : {f.corpo_en, f.corpo_it}) {
    for (const char* sigla : {"BPCS", "FAT", "FSA", "FSMP", "H&RA", "HFT", "LOPA", "MOC", "PFDavg", "PFH", "SIF",
                              "SIL", "SIS", "SRS"}) {
      // Each abbreviation must open exactly one table row. The leading newline and the trailing "
      // | " keep the check to the whole first cell, so "SIS" does not also match "SIS designer".
      EXPECT_EQ(occorrenze_conta(corpo, std::string("\n| ") + sigla + " | "), 1u) << sigla;
    }
    // Each clause reference from §8 to §18 must appear exactly once as a cell in the middle of a
    // row.
    for (int paragrafo = 8; paragrafo <= 18; ++paragrafo) {
      EXPECT_EQ(occorrenze_conta(corpo, " | \u00a7" + std::to_string(paragrafo) + " | "), 1u) << paragrafo;
    }
    // Lifecycle phases 1 to 5 must each open exactly one row. "| 01 |" in the revision table does
    // not match, because the pattern has no leading zero.
    for (int fase = 1; fase <= 5; ++fase) EXPECT_EQ(occorrenze_conta(corpo, "\n| " + std::to_string(fase) + " | "), 1u) << fase;
  }
  // The role, lifecycle and assessment-stage table headers are checked in the English body only;
  // the parallel test keeps the Italian column counts the same.
  EXPECT_NE(f.corpo_en.find("| Role | Name | Organisation | Main responsibilities |"), std::string_view::npos);
  EXPECT_NE(f.corpo_en.find("| Phase | IEC 61511-1 | Activities | Inputs | Outputs | Responsible | Verification |"),
            std::string_view::npos);
  EXPECT_NE(f.corpo_en.find("| Stage | When | Focus | Minimum independence |"), std::string_view::npos);
}
