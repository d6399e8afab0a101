// The management and operation register sections against a fixed clock (today 2026-03-10): empty
// registers, colour rules on stored values, due dates around today, the follow-up and overdue notes,
// and the operating statistics; with the date part of a column and the missing assessment stages.
#include <gtest/gtest.h>

#include "qrv-report/sezioni/registri/registri.h"
#include "qrv-report/tests/supporto.h"

namespace qrv::report {
namespace {

namespace b = pdf::blocco;
using Sfondo = std::optional<pdf::Colore>;

// These are the expected cell backgrounds, each built from a hex colour. NESSUNO marks a cell with
// no background.
const Sfondo VERDE = colore_esadecimale(0xd4edda);
const Sfondo GIALLO = colore_esadecimale(0xfff3cd);
const Sfondo ARANCIO = colore_esadecimale(0xffe5b4);
const Sfondo ROSSO = colore_esadecimale(0xf8d7da);
const Sfondo GRIGIO = colore_esadecimale(0xf2f4f7);
const Sfondo NESSUNO = std::nullopt;

// A block as "kind:text" (tables as "table"), so that a section's sequence reads in one line.
std::string blocco_testo(const pdf::BloccoPdf& x) {
  // Headings print their level, notes and markdown print their text, field blocks print their
  // entry count, and tables print only their kind. Any other alternative prints its variant index,
  // so an unexpected block still shows up in a failing comparison.
  if (auto* t = std::get_if<b::Titolo>(&x)) return "h" + std::to_string(t->livello) + ":" + t->testo;
  if (auto* n = std::get_if<b::Nota>(&x)) return "note:" + n->testo;
  if (auto* m = std::get_if<b::Markdown>(&x)) return "md:" + m->testo;
  if (std::get_if<b::Tabella>(&x)) return "table";
  if (auto* c = std::get_if<b::Campi>(&x)) return "fields:" + std::to_string(c->voci.size());
  return "kind " + std::to_string(x.index());
}

class RegistriGestione : public prova::ProgettoReport {
 protected:
  // Filled by esegui and cleared at each call, so each assertion sees only the last section run.
  std::vector<std::string> sequenza;
  std::vector<b::Tabella> tabelle;

  // Runs the section, keeps its block sequence and its tables.
  void esegui(FunzioneSezione f, Lingua l = Lingua::en, const Json& params = Json::object()) {
    // Clearing first keeps blocks from an earlier run out of this run's sequence.
    sequenza.clear();
    tabelle.clear();
    auto r = f(ctx(l), params);
    ASSERT_TRUE(r) << json_scrivi(errore_in_json(r.error()));
    // Every register section is expected to return exactly one PDF section that does not start a
    // new page.
    ASSERT_EQ(r->size(), 1u);
    EXPECT_FALSE((*r)[0].nuova_pagina);
    for (const auto& x : (*r)[0].blocchi) {
      sequenza.push_back(blocco_testo(x));
      if (auto* t = std::get_if<b::Tabella>(&x)) tabelle.push_back(*t);
    }
  }
  void imposta(std::string_view tabella, std::int64_t id, std::string_view colonna, RigaJson valore) {
    // Maps the JSON value to the matching SQL parameter: null, an integer, any other number as a
    // double, and anything else read as a string. The table and column names are spliced into the
    // SQL text, while the value and the id are bound.
    ValoreSql v = valore.is_null()              ? ValoreSql(nullptr)
                  : valore.is_number_integer() ? ValoreSql(valore.get<std::int64_t>())
                  : valore.is_number()         ? ValoreSql(valore.get<double>())
                                               : ValoreSql(valore.get<std::string>());
    ASSERT_TRUE(c_.esegui_con("UPDATE " + std::string(tabella) + " SET " + std::string(colonna) + " = ?1 WHERE id = ?2",
                              {v, id}));
  }
  std::string sif(const std::string& codice) {
    // Returns the new row id as text, so it can be spliced straight into the JSON of linked rows.
    return std::to_string(inserisci("sif", R"({"sif_id":")" + codice + R"(","title":"T","sil_target":2})"));
  }
  // There is one fixed clock per fixture, so every section run in a test sees the same today.
  prova::OrologioFisso orologio_;  // today is 2026-03-10
};

// The first ten bytes are the date part when the text has at least ten. A shorter text gives none.
// A cut that falls inside the two-byte é also gives none, while an é after the tenth byte is
// simply dropped. A number is read as its JSON text, so eleven digits yield their first ten.
TEST(CampoDataTesto, ParteDataDelTesto) {
  const std::pair<const char*, const char*> casi[] = {
      {R"({"d":"2024-05-01T08:00:00+02:00"})", "2024-05-01"},
      {R"({"d":"2024-05-01"})", "2024-05-01"},
      {R"({"d":"2024-5-1"})", ""},
      {R"({"d":null})", ""},
      {R"({})", ""},
      {R"({"d":"2024-05-0\u00e9"})", ""},    // byte 10 inside a character: no date part
      {R"({"d":"2024-05-01\u00e9"})", "2024-05-01"},
      {R"({"d":12345678901})", "1234567890"},  // numbers read as their JSON text
  };
  for (const auto& [riga, atteso] : casi) EXPECT_EQ(campo_data_testo(prova::J(riga), "d"), atteso) << riga;
}

// Only stages stored as JSON integers count as assessed. The text "2", the float 4.0, a null and a
// missing stage leave all five stages missing. Duplicates count once, and a stage outside one to
// five is ignored.
TEST(FasiMancanti, SoloInteriContano) {
  const std::pair<const char*, std::vector<std::string>> casi[] = {
      {"[]", {"1", "2", "3", "4", "5"}},
      {R"([{"stage":1},{"stage":3},{"stage":3}])", {"2", "4", "5"}},
      {R"([{"stage":"2"},{"stage":4.0},{"stage":null},{}])", {"1", "2", "3", "4", "5"}},
      {R"([{"stage":5},{"stage":4},{"stage":3},{"stage":2},{"stage":1},{"stage":6}])", {}},
  };
  for (const auto& [righe, attese] : casi) {
    Righe r;
    for (const auto& x : prova::J(righe)) r.push_back(x);
    EXPECT_EQ(fasi_mancanti(r), attese) << righe;
  }
}

TEST_F(RegistriGestione, RegistriVuoti) {
  // An empty assessment register still lists all five stages as missing.
  esegui(sezione_registers_fsa);
  EXPECT_EQ(sequenza, (std::vector<std::string>{
                          "note:Stages without a recorded assessment (IEC 61511-1 §5.2.6.1): 1, 2, 3, 4, 5."}));
  // In Italian, the empty competence and modification registers give only the translated empty
  // note.
  for (auto f : {sezione_registers_competence, sezione_registers_moc}) {
    esegui(f, Lingua::it);
    EXPECT_EQ(sequenza, (std::vector<std::string>{"note:Nessun elemento."}));
  }
  // The audit register has a first block before its empty note, so only its size and its second
  // block are checked.
  esegui(sezione_registers_audits);
  EXPECT_EQ(sequenza.size(), 2u);
  EXPECT_EQ(sequenza.at(1), "note:No items.");
  // The cybersecurity section keeps its zero summary and every heading, each followed by its empty
  // note, and ends with the fixed note.
  esegui(sezione_registers_cybersecurity);
  EXPECT_EQ(sequenza, (std::vector<std::string>{
                          "note:0 zones, 0 conduits, 0 risks, of which 0 open.", "h2:Zones and conduits",
                          "note:No items.", "h2:Risks", "note:No items.", "h2:Points to follow up",
                          "note:The checks found no open points.", "note:" + testo_traduci(Lingua::en, "label.cyber.note")}));
  // With no SIF at all, the check on released programs has nothing to report, and the section says
  // so.
  esegui(sezione_registers_application_programs);
  EXPECT_EQ(sequenza, (std::vector<std::string>{
                          "note:No items.",
                          "note:Every SIF in validation or operation is linked to a released application program.",
                          "note:" + testo_traduci(Lingua::en, "label.ap.note")}));
}

// These cases trace the status-column colours. A planned date before today is red, and a date of
// today or no planned date is grey.
TEST_F(RegistriGestione, ValutazioniFasiColoriEDettagli) {
  struct Caso {
    int fase;
    const char* altro;
    Sfondo stato;
  } casi[] = {
      {1, R"("planned_date":"2026-03-09")", ROSSO},                       // planned yesterday
      {3, R"("planned_date":"2026-03-10","scope":"Only scope")", GRIGIO},  // today
      {3, R"("findings":"  ","recommendations":"Fix **it**")", GRIGIO},    // no planned date
  };
  for (const auto& c : casi) {
    inserisci("fs_assessment", R"({"stage":)" + std::to_string(c.fase) + R"(,"title":"S)" + std::to_string(c.fase) +
                                   R"(",)" + c.altro + "}");
  }
  auto corso = inserisci("fs_assessment", R"({"stage":3,"title":"Late","planned_date":"2025-01-01"})");
  // The late row is set in progress with an outcome. Its status turns yellow despite its long-past
  // date, and it gets the only coloured outcome cell.
  imposta("fs_assessment", corso, "status", "in_progress");
  imposta("fs_assessment", corso, "outcome", "passed_with_actions");
  esegui(sezione_registers_fsa);
  EXPECT_EQ(sequenza.at(0), "note:Stages without a recorded assessment (IEC 61511-1 §5.2.6.1): 2, 4, 5.");
  ASSERT_EQ(tabelle.size(), 1u);
  const auto& t = tabelle[0];
  // Four rows: the three cases and the late one.
  ASSERT_EQ(t.righe.size(), 4u);
  // Order: stage, planned date (none first), id.
  EXPECT_EQ(t.righe[0][0], "1");
  // Row 1 is the stage-3 row with no planned date, which sorts before the dated ones. The late row
  // follows, and the row planned for today comes last.
  EXPECT_EQ(t.righe[1][1], "S3");
  EXPECT_EQ(t.righe[1][2], "");
  const std::vector<Sfondo> stati{t.sfondi[0][6], t.sfondi[1][6], t.sfondi[2][6], t.sfondi[3][6]};
  EXPECT_EQ(stati, (std::vector<Sfondo>{ROSSO, GRIGIO, GIALLO, GRIGIO}));
  EXPECT_EQ(t.righe[2][1], "Late");
  EXPECT_EQ(t.sfondi[2][7], GIALLO);
  // Rows with no outcome leave the outcome column uncoloured.
  EXPECT_EQ(t.sfondi[0][7], NESSUNO);
  // Only the row with recommendations has details; the one with only a scope has none.
  EXPECT_EQ(std::vector<std::string>(sequenza.begin() + 2, sequenza.end()),
            (std::vector<std::string>{"h3:Stage 3 — S3", "h3:Recommendations", "md:Fix **it**"}));
}

// The cases trace the colours. A date before today is red; today and a date sixty days ahead are
// yellow; a date sixty-one days ahead and an empty date have no colour.
TEST_F(RegistriGestione, CompetenzeRiesameIntornoAOggi) {
  const std::pair<const char*, Sfondo> casi[] = {
      {"2026-03-09", ROSSO}, {"2026-03-10", GIALLO}, {"2026-05-09", GIALLO}, {"2026-05-10", NESSUNO}, {"", NESSUNO}};
  // Each record gets the next letter as its person name.
  char nome = 'A';
  for (const auto& [data, colore] : casi) {
    std::string r = std::string(R"({"person_name":")") + nome++ + R"(","next_review_date":")" + data + R"(")";
    // nome was already incremented for this record, so 'B' here marks the first record, 'A', which
    // is the only one given an assessor.
    if (nome == 'B') r += R"(,"assessed_by":)" + std::to_string(admin_.id);
    inserisci("competence_record", r + "}");
  }
  esegui(sezione_registers_competence, Lingua::it);
  ASSERT_EQ(tabelle.size(), 1u);
  const auto& t = tabelle[0];
  ASSERT_EQ(t.righe.size(), 5u);
  EXPECT_EQ(t.intestazioni[7], testo_traduci(Lingua::it, "field.competence_record.next_review_date"));
  // The assessor column shows the user's name looked up from the stored id, and is empty when no
  // assessor is set.
  EXPECT_EQ(t.righe[0][5], admin_.nome);
  EXPECT_EQ(t.righe[1][5], "");
  // Dates are shown in the Italian day/month/year form.
  EXPECT_EQ(t.righe[0][7], "09/03/2026");
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(t.sfondi[i][7], casi[i].second) << casi[i].first;
}

// The cases trace the status-column colours: requested grey, analysis yellow, approved and
// implemented orange, verified green, rejected red.
TEST_F(RegistriGestione, ModificheColoriPerStato) {
  const std::string s = sif("SIF007");
  const std::pair<const char*, Sfondo> casi[] = {{"requested", GRIGIO}, {"analysis", GIALLO}, {"approved", ARANCIO},
                                                 {"implemented", ARANCIO}, {"verified", VERDE}, {"rejected", ROSSO}};
  int n = 0;
  for (const auto& [stato, colore] : casi) {
    ++n;
    // Request numbers run from MOC-001 to MOC-006. Only the first has a reason and a linked SIF.
    auto id = inserisci("modification_request", R"({"request_number":"MOC-00)" + std::to_string(n) +
                                                    R"(","title":"Replace level transmitter")" +
                                                    (n == 1 ? R"(,"reason":"Obsolete","sif_id":)" + s : "") + "}");
    imposta("modification_request", id, "status", stato);
  }
  esegui(sezione_registers_moc);
  ASSERT_EQ(tabelle.size(), 1u);
  const auto& t = tabelle[0];
  ASSERT_EQ(t.righe.size(), 6u);
  // The SIF column shows the linked SIF's code rather than its id, and stays empty when there is
  // no link.
  EXPECT_EQ(t.righe[0][2], "SIF007");
  EXPECT_EQ(t.righe[1][2], "");
  // The status column shows the translated label rather than the stored value.
  EXPECT_EQ(t.righe[3][3], "Implemented");
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(t.sfondi[i][3], casi[i].second) << casi[i].first;
  // Only the request with a reason gets a detail heading and a reason block after the table.
  EXPECT_EQ(std::vector<std::string>(sequenza.begin() + 1, sequenza.end()),
            (std::vector<std::string>{"h3:MOC-001 — Replace level transmitter", "h3:Reason", "md:Obsolete"}));
}

// Four zones and one conduit. Z1 meets its target, Z2 falls below it, Z3 has no achieved level,
// and Z4 is marked as not including the SIS.
TEST_F(RegistriGestione, CybersicurezzaZoneRischiEPuntiAperti) {
  inserisci("cyber_zone", R"({"code":"Z1","name":"SIS network","security_level_target":3,"security_level_achieved":3})");
  inserisci("cyber_zone", R"({"code":"Z2","name":"Safety HMI","security_level_target":3,"security_level_achieved":2})");
  auto z3 = inserisci("cyber_zone", R"({"code":"Z3","name":"Engineering","security_level_target":2})");
  inserisci("cyber_zone", R"({"code":"Z4","name":"Office","security_level_target":3,"includes_sis":0})");
  inserisci("cyber_zone", R"({"code":"C1","name":"Link","kind":"conduit","security_level_target":1,"security_level_achieved":1})");
  // CR-01 is linked to Z3, is open, and has a date before today. CR-02 is closed and has only a
  // residual likelihood.
  auto r1 = inserisci("cyber_risk", R"({"risk_number":"CR-01","threat":"Remote access","likelihood":4,"severity":4,)"
                                    R"("countermeasures":"VPN","residual_likelihood":2,"residual_severity":4,)"
                                    R"("review_date":"2026-03-01","consequence":"Loss of trip","zone_id":)" +
                                        std::to_string(z3) + "}");
  imposta("cyber_risk", r1, "risk_level", "very_high");
  imposta("cyber_risk", r1, "residual_risk_level", "high");
  auto r2 = inserisci("cyber_risk", R"({"risk_number":"CR-02","threat":"USB","residual_likelihood":2,)"
                                    R"("review_date":"2026-01-01"})");
  imposta("cyber_risk", r2, "risk_level", "high");
  imposta("cyber_risk", r2, "residual_risk_level", "");
  imposta("cyber_risk", r2, "status", "closed");
  esegui(sezione_registers_cybersecurity, Lingua::it);
  // Each count with the singular or plural form it needs.
  EXPECT_EQ(sequenza.at(0), "note:4 zone, 1 condotto, 2 rischi, di cui 1 aperto.");
  ASSERT_EQ(tabelle.size(), 2u);
  const auto& z = tabelle[0];
  ASSERT_EQ(z.righe.size(), 5u);  // C1, Z1, Z2, Z3, Z4
  // The security-level column is green where the achieved level meets the target, and red where it
  // falls short or is not assessed. It is uncoloured for the zone outside the SIS.
  const std::vector<Sfondo> sl{z.sfondi[0][5], z.sfondi[1][5], z.sfondi[2][5], z.sfondi[3][5], z.sfondi[4][5]};
  EXPECT_EQ(sl, (std::vector<Sfondo>{VERDE, VERDE, ROSSO, ROSSO, NESSUNO}));
  const auto& r = tabelle[1];
  ASSERT_EQ(r.righe.size(), 2u);
  // The zone column shows the linked zone's code.
  EXPECT_EQ(r.righe[0][1], "Z3");
  EXPECT_EQ(r.righe[0][5], "4");
  // The residual column joins the translated level with its likelihood×severity pair. CR-02 has
  // only one residual value, so its cell is empty.
  EXPECT_EQ(r.righe[0][9], testo_traduci(Lingua::it, "enum.hazard.risk_level.high") + " (2×4)");
  // In row 0, the initial level very_high is red, the residual high is orange, and the past date
  // is red.
  EXPECT_EQ(r.sfondi[0][7], ROSSO);
  EXPECT_EQ(r.sfondi[0][9], ARANCIO);
  EXPECT_EQ(r.sfondi[0][12], ROSSO);
  EXPECT_EQ(r.righe[1][9], "");  // one residual value only
  // Column 11 of the closed CR-02 is green.
  EXPECT_EQ(r.sfondi[1][11], VERDE);
  EXPECT_EQ(r.sfondi[1][12], NESSUNO);  // closed: never overdue
  // The details of CR-01, then the follow-up list: Z2 and Z3 below target, CR-01 overdue (not the closed CR-02).
  const auto punti = std::find_if(sequenza.begin(), sequenza.end(), [](const auto& x) { return x.starts_with("md:- "); });
  ASSERT_NE(punti, sequenza.end());
  EXPECT_NE(std::find(sequenza.begin(), sequenza.end(), "h3:CR-01 — Remote access"), sequenza.end());
  // Expected order: the zones below target, by code, each showing its achieved level or the
  // not-assessed label; then CR-01 for its high residual level; then CR-01 again for its past
  // date. The closed CR-02 is absent, although its date is also past.
  const std::string atteso =
      "md:- " + segnaposti_sostituisci(testo_traduci(Lingua::it, "label.cyber.zone_sl"),
                                       {{"code", "Z2"}, {"name", "Safety HMI"}, {"achieved", "2"}, {"target", "3"}}) +
      "\n- " +
      segnaposti_sostituisci(testo_traduci(Lingua::it, "label.cyber.zone_sl"),
                             {{"code", "Z3"},
                              {"name", "Engineering"},
                              {"achieved", testo_traduci(Lingua::it, "label.cyber.not_assessed")},
                              {"target", "2"}}) +
      "\n- " +
      segnaposti_sostituisci(testo_traduci(Lingua::it, "label.cyber.residual_high"),
                             {{"number", "CR-01"}, {"threat", "Remote access"},
                              {"level", testo_traduci(Lingua::it, "enum.hazard.risk_level.high")}}) +
      "\n- " +
      segnaposti_sostituisci(testo_traduci(Lingua::it, "label.cyber.review_overdue"),
                             {{"number", "CR-01"}, {"threat", "Remote access"}, {"date", "01/03/2026"}});
  EXPECT_EQ(*punti, atteso);
}

// Three SIFs: SIF002 in operation, SIF004 in validation, and SIF001 left at its default status.
TEST_F(RegistriGestione, ProgrammiApplicativi) {
  const std::string s1 = sif("SIF001"), s4 = sif("SIF004"), s2 = sif("SIF002");
  imposta("sif", std::stoll(s2), "status", "operational");
  imposta("sif", std::stoll(s4), "status", "validation");
  auto moc = inserisci("modification_request", R"({"request_number":"MOC-004","title":"X"})");
  auto rilasciato = inserisci("application_program", R"({"code":"AP-01","name":"Burner logic","version":"2.1",)"
                                                     R"("checksum":"ABCD","test_notes":"All passed","modification_request_id":)" +
                                                         std::to_string(moc) + "}");
  auto provato = inserisci("application_program", R"({"code":"AP-02","name":"Trip logic","version":"1.0"})");
  // The released program serves SIF004 and SIF001, and the tested one serves SIF002. The
  // superseded version is linked to none.
  for (auto [p, s] : {std::pair{rilasciato, s4}, {rilasciato, s1}, {provato, s2}}) {
    inserisci("application_program_sif", R"({"application_program_id":)" + std::to_string(p) + R"(,"sif_id":)" + s + "}");
  }
  imposta("application_program", rilasciato, "status", "released");
  imposta("application_program", rilasciato, "test_result", "passed");
  imposta("application_program", rilasciato, "released_by", admin_.id);
  // An older, superseded version of the same code, so the table holds two AP-01 rows.
  auto vecchio = inserisci("application_program", R"({"code":"AP-01","name":"Burner logic","version":"1.0"})");
  imposta("application_program", vecchio, "status", "superseded");
  imposta("application_program", provato, "status", "tested");
  imposta("application_program", provato, "test_result", "failed");
  esegui(sezione_registers_application_programs);
  ASSERT_EQ(tabelle.size(), 1u);
  const auto& t = tabelle[0];
  EXPECT_EQ(t.intestazioni[12], "Linked SIFs");
  ASSERT_EQ(t.righe.size(), 3u);  // code, then version: 1.0 before 2.1
  // Linked SIF codes are listed sorted and joined with commas, even though SIF004 was linked
  // first.
  EXPECT_EQ(t.righe[1][12], "SIF001, SIF004");
  // The modification column shows the linked request's number, and the release column shows the
  // releasing user's name.
  EXPECT_EQ(t.righe[1][13], "MOC-004");
  EXPECT_EQ(t.righe[1][10], admin_.nome);
  EXPECT_EQ(t.righe[0][12], "");
  // Status colours: superseded none, released green, tested orange. The test result is green when
  // passed and red when failed.
  const std::vector<Sfondo> stati{t.sfondi[0][5], t.sfondi[1][5], t.sfondi[2][5]};
  EXPECT_EQ(stati, (std::vector<Sfondo>{NESSUNO, VERDE, ARANCIO}));
  EXPECT_EQ(t.sfondi[1][8], VERDE);
  EXPECT_EQ(t.sfondi[2][8], ROSSO);
  // Each version gets its heading and fields block; SIF002 is served only by a tested program.
  EXPECT_EQ(std::vector<std::string>(sequenza.begin() + 1, sequenza.end()),
            (std::vector<std::string>{"h3:AP-01 1.0 — Burner logic", "fields:0", "h3:AP-01 2.1 — Burner logic",
                                      "fields:1", "h3:Test notes", "md:All passed", "h3:AP-02 1.0 — Trip logic",
                                      "fields:0",
                                      "note:SIF002 (Operational) has no released application program linked to it.",
                                      "note:" + testo_traduci(Lingua::en, "label.ap.note")}));
}

// AU-01 is planned for yesterday and still open. AU-02 is completed with major findings and has a
// follow-up date ahead. AU-03 is closed with both of its dates past.
TEST_F(RegistriGestione, AuditScadutiEColori) {
  inserisci("fs_audit", R"({"audit_number":"AU-01","title":"Yearly","planned_date":"2026-03-09","auditor_user_id":)" +
                            std::to_string(admin_.id) + "}");
  auto completato = inserisci("fs_audit", R"({"audit_number":"AU-02","title":"Design","planned_date":"2026-01-01",)"
                                          R"("follow_up_date":"2026-04-09","auditor":"Ext","findings":"Two gaps"})");
  imposta("fs_audit", completato, "status", "completed");
  imposta("fs_audit", completato, "outcome", "major_findings");
  auto chiuso = inserisci("fs_audit", R"({"audit_number":"AU-03","title":"Old","planned_date":"2025-01-01","follow_up_date":"2025-02-01"})");
  imposta("fs_audit", chiuso, "status", "closed");
  esegui(sezione_registers_audits, Lingua::it);
  ASSERT_EQ(tabelle.size(), 1u);
  const auto& t = tabelle[0];
  ASSERT_EQ(t.righe.size(), 3u);  // planned date order: AU-03, AU-02, AU-01
  // The auditor column shows the user's name when an auditor user is set, and otherwise the stored
  // auditor text.
  EXPECT_EQ(t.righe[2][4], admin_.nome);
  EXPECT_EQ(t.righe[1][4], "Ext");
  // AU-01's planned date is red and its status grey, since the date has passed and the audit is
  // not done.
  EXPECT_EQ(t.sfondi[2], (std::vector<Sfondo>{NESSUNO, NESSUNO, ROSSO, NESSUNO, NESSUNO, NESSUNO, GRIGIO, NESSUNO,
                                              NESSUNO, NESSUNO}));
  // AU-02's status is orange and its outcome red. Its follow-up date, thirty days ahead, is
  // yellow.
  EXPECT_EQ(t.sfondi[1], (std::vector<Sfondo>{NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, ARANCIO, ROSSO,
                                              GIALLO, NESSUNO}));
  // The closed AU-03 is green, and its past planned date stays uncoloured, so a closed audit gets
  // no overdue mark.
  EXPECT_EQ(t.sfondi[0][6], VERDE);
  EXPECT_EQ(t.sfondi[0][2], NESSUNO);
  // After the table come the overdue note for AU-01 and the findings of AU-02 only.
  EXPECT_EQ(std::vector<std::string>(sequenza.begin() + 2, sequenza.end()),
            (std::vector<std::string>{
                "note:" + segnaposti_sostituisci(testo_traduci(Lingua::it, "label.audit.planned_overdue"),
                                                 {{"number", "AU-01"}, {"title", "Yearly"}, {"date", "09/03/2026"}}),
                "h3:AU-02 — Design", "h3:" + testo_traduci(Lingua::it, "field.fs_audit.findings"), "md:Two gaps"}));
}

// Adds two SIFs with demands, bypasses, one device and two failures, all placed relative to the
// fixed today.
class RegistroEsercizio : public RegistriGestione {
 protected:
  void SetUp() override {
    RegistriGestione::SetUp();
    a_ = sif("SIF001");
    b_ = sif("SIF002");
    // Inserts one demand row for a SIF with the given date, type and outcome.
    auto domanda = [&](const std::string& s, const char* data, const char* tipo, const char* esito) {
      inserisci("sif_demand", R"({"sif_id":)" + s + R"(,"event_date":")" + data + R"(","event_type":")" + tipo +
                                  R"(","outcome":")" + esito + R"("})");
    };
    // SIF001, low demand: three real demands in two years, one failed.
    domanda(a_, "2024-03-10", "real_demand", "failure");
    domanda(a_, "2025-01-01", "real_demand", "success");
    domanda(a_, "2026-01-01", "real_demand", "partial");
    // A manual trip is not a real demand, so SIF001 has three real ones.
    domanda(a_, "2026-02-01", "manual_trip", "success");
    // SIF002: one real demand in two years.
    domanda(b_, "2024-03-10", "real_demand", "success");
    // Every bypass starts on the same date. altro appends extra JSON fields, and the new id is
    // returned.
    auto bypass = [&](const std::string& s, const std::string& altro) {
      return inserisci("sif_bypass", R"({"sif_id":)" + s + R"(,"start_date":"2026-03-01")" + altro + "}");
    };
    // An open bypass whose planned end was yesterday, then an open bypass with no planned end.
    bypass(a_, R"(,"planned_end_date":"2026-03-09")");
    bypass(a_, "");
    // SIF002 has one bypass closed a day after its planned end and one closed on its planned end.
    auto tardi = bypass(b_, R"(,"planned_end_date":"2026-03-03","end_date":"2026-03-04")");
    imposta("sif_bypass", tardi, "status", "closed");
    auto puntuale = bypass(b_, R"(,"planned_end_date":"2026-03-03","end_date":"2026-03-03")");
    imposta("sif_bypass", puntuale, "status", "closed");
    auto dispositivo = inserisci("device", R"({"device_type":"input","manufacturer":"Acme","model":"PT-1","sil_capable":2})");
    // The dangerous-undetected rate is set after insertion, as a double.
    imposta("device", dispositivo, "lambda_du", 100.0);
    // The device serves SIF001 in its input subsystem, with a quantity of two.
    inserisci("sif_device", R"({"sif_id":)" + a_ + R"(,"device_id":)" + std::to_string(dispositivo) +
                                R"(,"subsystem":"input","quantity":2})");
    inserisci("sif_failure", R"({"sif_id":)" + a_ + R"(,"device_id":)" + std::to_string(dispositivo) +
                                 R"(,"tag_number":"PT-101","detected_date":"2026-02-01","failure_mode":"dangerous_undetected","detected_by":"proof_test"})");
    // A second failure of SIF001, already closed, with no device linked.
    auto chiuso = inserisci("sif_failure", R"({"sif_id":)" + a_ + R"(,"tag_number":"PT-102","detected_date":"2026-01-01",)"
                                            R"("failure_mode":"safe_detected","detected_by":"diagnostics","closed_date":"2026-01-02"})");
    (void)chiuso;
  }
  std::string a_, b_;
};

TEST_F(RegistroEsercizio, TabelleEStatistiche) {
  esegui(sezione_operations_register);
  // Five tables, in order: demands, bypasses, failures, statistics per SIF, and failures by
  // device.
  ASSERT_EQ(tabelle.size(), 5u);
  const auto& d = tabelle[0];
  ASSERT_EQ(d.righe.size(), 5u);  // newest first
  EXPECT_EQ(d.righe[0][0], "SIF001");
  // The manual trip comes first as the newest, with its type translated and uncoloured.
  EXPECT_EQ(d.righe[0][2], "Manual trip");
  EXPECT_EQ(d.sfondi[0][2], NESSUNO);
  // The partial real demand has an orange type and a yellow outcome.
  EXPECT_EQ(d.sfondi[1][2], ARANCIO);
  EXPECT_EQ(d.sfondi[1][3], GIALLO);
  EXPECT_EQ(d.sfondi[4][3], ROSSO);  // the failed real demand of 2024-03-10 (SIF001, id before SIF002's)
  const auto& by = tabelle[1];
  ASSERT_EQ(by.righe.size(), 4u);  // active first, then closed
  // The status of an active bypass is yellow.
  EXPECT_EQ(by.sfondi[0][8], GIALLO);
  const std::vector<Sfondo> fine_prevista{by.sfondi[0][5], by.sfondi[1][5]};
  // The two open bypasses may appear in either order, so both arrangements are accepted. Only the
  // one past its planned end is red.
  EXPECT_TRUE(fine_prevista == (std::vector<Sfondo>{NESSUNO, ROSSO}) || fine_prevista == (std::vector<Sfondo>{ROSSO, NESSUNO}));
  const std::vector<Sfondo> fine{by.sfondi[2][6], by.sfondi[3][6]};
  // Likewise for the closed ones: only the bypass that ended after its planned end is red, and a
  // closed status is green.
  EXPECT_TRUE(fine == (std::vector<Sfondo>{NESSUNO, ROSSO}) || fine == (std::vector<Sfondo>{ROSSO, NESSUNO}));
  EXPECT_EQ(by.sfondi[2][8], VERDE);
  const auto& g = tabelle[2];
  ASSERT_EQ(g.righe.size(), 2u);
  // The device column joins the manufacturer and the model with a dash.
  EXPECT_EQ(g.righe[0][2], "Acme — PT-1");
  // Dangerous undetected is red and safe detected is grey. The open failure's status is yellow,
  // and the closed one's is uncoloured.
  EXPECT_EQ(g.sfondi[0][4], ROSSO);
  EXPECT_EQ(g.sfondi[0][8], GIALLO);
  EXPECT_EQ(g.sfondi[1][4], GRIGIO);
  EXPECT_EQ(g.sfondi[1][8], NESSUNO);
  const auto& st = tabelle[3];
  ASSERT_EQ(st.righe.size(), 2u);
  // SIF001's window runs from its first demand to today, two years.
  EXPECT_EQ(st.righe[0][1], "2024-03-10 → 2026-03-10");
  // Three real demands are counted; the manual trip is left out.
  EXPECT_EQ(st.righe[0][3], "3");
  EXPECT_EQ(st.sfondi[0][4], ROSSO);
  // Three real demands over two years give 1.5 per year. That is more than one, so column 6 turns
  // red and the low-demand note appears.
  EXPECT_EQ(st.sfondi[0][6], ROSSO);
  EXPECT_EQ(st.righe[0][10], "2 / 1");
  EXPECT_EQ(st.sfondi[0][10], ROSSO);
  // SIF002 has one real demand over its two-year window, giving 0.500 per year. The cell is
  // uncoloured, and column 7 shows a dash.
  EXPECT_EQ(st.righe[1][6], "0.500");
  EXPECT_EQ(st.righe[1][7], "—");
  EXPECT_EQ(st.sfondi[1][6], NESSUNO);
  EXPECT_EQ(st.righe[1][10], "0 / 0");
  // Row 0 is the failure with no device, and row 1 is the Acme device.
  const auto& dev = tabelle[4];
  ASSERT_EQ(dev.righe.size(), 2u);
  EXPECT_EQ(dev.righe[1][1], "Acme PT-1");
  // Row 1 shows a quantity of two and one failure (marked red), a design rate of 100.0, and column
  // 10 in red.
  EXPECT_EQ(dev.righe[1][3], "2");
  EXPECT_EQ(dev.righe[1][5], "1");
  EXPECT_EQ(dev.sfondi[1][5], ROSSO);
  EXPECT_EQ(dev.righe[1][9], "100.0");
  EXPECT_EQ(dev.sfondi[1][10], ROSSO);
  EXPECT_EQ(dev.righe[0][9], "—");  // no device: no design rate, no colour
  EXPECT_EQ(dev.sfondi[0][10], NESSUNO);
  EXPECT_EQ(dev.sfondi[0][5], NESSUNO);
  // The low-demand note for SIF001 comes right before the failures-by-device heading.
  const auto nota = std::find(sequenza.begin(), sequenza.end(),
                              "note:SIF001: more than one real demand per year — the low demand mode assumption should "
                              "be reviewed.");
  ASSERT_NE(nota, sequenza.end());
  EXPECT_EQ(*(nota + 1), "h3:Failures by device");
}

TEST_F(RegistroEsercizio, ParametroSif) {
  // An integer sif parameter keeps only that SIF's rows. Three tables remain, and the third is
  // SIF002's statistics.
  esegui(sezione_operations_register, Lingua::en, Json{{"sif", std::stoll(b_)}});
  ASSERT_EQ(tabelle.size(), 3u);
  EXPECT_EQ(tabelle[0].righe.size(), 1u);
  EXPECT_EQ(tabelle[2].righe.size(), 1u);
  EXPECT_EQ(tabelle[2].righe[0][0], "SIF002");
  // Not an integer: every SIF.
  esegui(sezione_operations_register, Lingua::en, Json{{"sif", b_}});
  EXPECT_EQ(tabelle.size(), 5u);
  // Naming no SIF is no error: every part is empty.
  esegui(sezione_operations_register, Lingua::en, Json{{"sif", 999}});
  // Each of the four parts keeps its heading followed by an empty note, and no failures-by-device
  // heading appears.
  EXPECT_EQ(sequenza, (std::vector<std::string>{"h2:Demands and trips", "note:No items.", "h2:Bypasses", "note:No items.",
                                                "h2:Detected failures", "note:No items.",
                                                "h2:" + testo_traduci(Lingua::en, "label.ops.statistics"),
                                                "note:No items."}));
}

TEST_F(RegistriGestione, EsercizioSenzaRegistrazioni) {
  // A SIF with no demands, bypasses or failures.
  sif("SIF001");
  esegui(sezione_operations_register, Lingua::it);
  ASSERT_EQ(tabelle.size(), 1u);
  // The window has no start, shown as a dash, and ends today in Italian form.
  EXPECT_EQ(tabelle[0].righe[0][1], "— → 10/03/2026");
  EXPECT_EQ(tabelle[0].righe[0][2], "—");
  // All eleven cells of the statistics row are uncoloured.
  EXPECT_EQ(tabelle[0].sfondi[0], std::vector<Sfondo>(11));
  // The section ends with the note about estimates.
  EXPECT_EQ(sequenza.back(), "note:" + testo_traduci(Lingua::it, "label.ops.note_estimate"));
  // The three record parts each show the Italian empty note.
  EXPECT_EQ(std::count(sequenza.begin(), sequenza.end(), "note:Nessun elemento."), 3);
}

}  // namespace
}  // namespace qrv::report
