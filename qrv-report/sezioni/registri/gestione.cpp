// The functional safety management registers: assessments of stages 1 to 5 with their independence
// warnings, the competence register and the modification requests (see registri.h).
#include <string>

#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-db/documenti/testi_proposta.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/registri/indipendenza.h"
#include "qrv-report/sezioni/pha/pha.h"
#include "qrv-report/sezioni/registri/registri.h"

namespace qrv::report {

namespace {

// In progress is yellow and completed is green. Any other status is red once its planned date is
// earlier than today, and grey otherwise, including when there is no planned date.
std::optional<pdf::Colore> colore_stato_fsa(const RigaJson& r, std::string_view oggi) {
  const std::string stato = testo_colonna(r, "status");
  if (stato == "in_progress") return REGISTRI_GIALLO;
  if (stato == "completed") return REGISTRI_VERDE;
  const std::string prevista = campo_data_testo(r, "planned_date");
  return !prevista.empty() && prevista < oggi ? REGISTRI_ROSSO : REGISTRI_GRIGIO;
}

// Outcome colours run green, yellow, red for passed, passed with actions, failed; no outcome means
// no colour.
std::optional<pdf::Colore> colore_esito_fsa(const RigaJson& r) {
  const std::string esito = testo_colonna(r, "outcome");
  if (esito == "passed") return REGISTRI_VERDE;
  if (esito == "passed_with_actions") return REGISTRI_GIALLO;
  if (esito == "failed") return REGISTRI_ROSSO;
  return std::nullopt;
}

// Approved and implemented requests share orange; unknown statuses stay uncoloured.
std::optional<pdf::Colore> colore_stato_moc(std::string_view stato) {
  if (stato == "requested") return REGISTRI_GRIGIO;
  if (stato == "analysis") return REGISTRI_GIALLO;
  if (stato == "approved" || stato == "implemented") return REGISTRI_ARANCIO;
  if (stato == "verified") return REGISTRI_VERDE;
  if (stato == "rejected") return REGISTRI_ROSSO;
  return std::nullopt;
}

// Wraps one section in the vector that the section functions return.
std::vector<pdf::SezionePdf> sezione_unica(pdf::SezionePdf s) { return std::vector<pdf::SezionePdf>{std::move(s)}; }

}  // namespace

std::string titolo_dettaglio(const RigaJson& r, std::string_view a, std::string_view b) {
  // Joins the text of the two columns with an em dash, for example a number and a title.
  return testo_colonna(r, a) + " \u2014 " + testo_colonna(r, b);
}

void dettagli_aggiungi(std::vector<pdf::BloccoPdf>& blocchi, const ContestoSezione& ctx, std::string_view tabella,
                       const RigaJson& riga, const std::vector<std::string_view>& colonne, std::string_view a,
                       std::string_view b) {
  auto dettagli = campi_markdown_blocchi(ctx, tabella, riga, colonne);
  // When the columns yield no Markdown blocks, nothing is added, not even the level-3 heading.
  if (dettagli.empty()) return;
  blocchi.push_back(pdf::blocco::Titolo{titolo_dettaglio(riga, a, b), 3});
  for (auto& x : dettagli) blocchi.push_back(std::move(x));
}

// Keeps the first 10 characters of the column text. Shorter text gives an empty string. When byte
// 10 is a UTF-8 continuation byte, the cut would split a character, so an empty string is returned
// instead.
std::string campo_data_testo(const RigaJson& riga, std::string_view colonna) {
  std::string t = testo_colonna(riga, colonna);
  if (t.size() < 10) return {};
  if (t.size() > 10 && (static_cast<unsigned char>(t[10]) & 0xC0) == 0x80) return {};
  t.resize(10);
  return t;
}

std::vector<std::string> fasi_mancanti(const Righe& valutazioni) {
  // Indexed directly by stage number 1 to 5, with index 0 unused. Stages that are not integers or
  // fall outside 1 to 5 are ignored, and duplicates are harmless. For example, stages 1, 3 and 3
  // give "2", "4", "5".
  bool presente[6] = {};
  for (const auto& r : valutazioni) {
    if (auto fase = valore_intero(r, "stage"); fase && *fase >= 1 && *fase <= 5) presente[*fase] = true;
  }
  std::vector<std::string> out;
  for (int f = 1; f <= 5; ++f) {
    if (!presente[f]) out.push_back(std::to_string(f));
  }
  return out;
}

Esito<std::vector<pdf::SezionePdf>> sezione_registers_fsa(const ContestoSezione& ctx, const Json&) {
  const Lingua l = ctx.lingua_testi;
  pdf::SezionePdf s;
  s.titolo = testo_traduci(l, "section.registers.fsa");
  auto righe = db::entita_elenca(ctx.connessione, "fs_assessment");
  if (!righe) return fallisce(righe.error());
  const auto mancanti = fasi_mancanti(*righe);
  // This note always comes first: either "all stages" or the missing stages joined with ", ".
  s.blocchi.push_back(pdf::blocco::Nota{
      mancanti.empty() ? testo_traduci(l, "label.fsa.all_stages")
                       : segnaposti_sostituisci(testo_traduci(l, "label.fsa.missing_stages"),
                                                {{"stages", db::testi_unisci(mancanti, ", ")}})});
  // The table is built only when there are assessments. Background index 6 is status and index 7
  // is outcome.
  if (!righe->empty()) {
    const std::vector<std::string_view> colonne{"stage",         "title",       "planned_date", "assessment_date",
                                                "lead_assessor", "independence", "status",      "outcome"};
    const std::string oggi = data_oggi();
    pdf::blocco::Tabella t;
    t.intestazioni = intestazioni_campi(ctx, "fs_assessment", colonne);
    t.larghezze = {6, 22, 10, 10, 14, 14, 10, 12};
    for (const auto& r : *righe) {
      std::vector<std::string> celle;
      for (auto c : colonne) celle.push_back(campo_testo(ctx, "fs_assessment", r, c));
      t.righe.push_back(std::move(celle));
      std::vector<std::optional<pdf::Colore>> sfondi(colonne.size());
      sfondi[6] = colore_stato_fsa(r, oggi);
      sfondi[7] = colore_esito_fsa(r);
      t.sfondi.push_back(std::move(sfondi));
    }
    s.blocchi.push_back(std::move(t));
    for (const auto& r : *righe) {
      // A detail heading appears only when findings or recommendations are non-blank; scope alone
      // does not trigger one.
      if (testo_vuoto(testo_colonna(r, "findings")) && testo_vuoto(testo_colonna(r, "recommendations"))) continue;
      s.blocchi.push_back(pdf::blocco::Titolo{
          testo_traduci(l, "field.fs_assessment.stage") + " " + titolo_dettaglio(r, "stage", "title"), 3});
      for (auto& b : campi_markdown_blocchi(ctx, "fs_assessment", r, {"scope", "findings", "recommendations"})) {
        s.blocchi.push_back(std::move(b));
      }
    }
  }
  // Independence warnings are read after the table. Each becomes a note listing its involvements
  // as "code (translated role)", with the role key built as field.<entity>.<role>.
  auto indipendenza = db::fsa_indipendenza_elenco(ctx.connessione);
  if (!indipendenza) return fallisce(indipendenza.error());
  for (const auto& f : *indipendenza) {
    std::vector<std::string> voci;
    for (const auto& c : f.coinvolgimenti) {
      voci.push_back(c.codice + " (" + testo_traduci(l, "field." + c.entita + "." + c.ruolo) + ")");
    }
    std::string testo = testo_traduci(l, "label.fsa.independence");
    testo = segnaposti_sostituisci(testo, {{"stage", intero_testo(f.stage)},
                                           {"title", f.titolo},
                                           {"user", f.utente},
                                           {"items", db::testi_unisci(voci, ", ")}});
    s.blocchi.push_back(pdf::blocco::Nota{std::move(testo)});
  }
  return sezione_unica(std::move(s));
}

Esito<std::vector<pdf::SezionePdf>> sezione_registers_competence(const ContestoSezione& ctx, const Json&) {
  auto righe = db::entita_elenca(ctx.connessione, "competence_record");
  if (!righe) return fallisce(righe.error());
  // An empty register returns early, before the user names are read.
  if (righe->empty()) return sezione_senza_elementi(ctx, "section.registers.competence");
  auto utenti = utenti_nomi_mappa(ctx.connessione);
  if (!utenti) return fallisce(utenti.error());
  const std::vector<std::string_view> colonne{"person_name", "lifecycle_role", "qualifications",  "training",
                                              "experience",  "assessed_by",    "assessment_date", "next_review_date"};
  pdf::blocco::Tabella t;
  t.intestazioni = intestazioni_campi(ctx, "competence_record", colonne);
  t.larghezze = {14, 13, 16, 16, 14, 10, 9, 9};
  for (const auto& r : *righe) {
    std::vector<std::string> celle;
    for (auto c : colonne) {
      // assessed_by is resolved to a user name; every other column is read as a competence_record
      // field.
      celle.push_back(c == "assessed_by" ? utente_colonna_nome(r, *utenti, c) : campo_testo(ctx, "competence_record", r, c));
    }
    t.righe.push_back(std::move(celle));
    std::vector<std::optional<pdf::Colore>> sfondi(colonne.size());
    // Colours the next review date by its date part through colore_scadenza.
    sfondi[7] = colore_scadenza(campo_data_testo(r, "next_review_date"));
    t.sfondi.push_back(std::move(sfondi));
  }
  pdf::SezionePdf s;
  s.titolo = testo_traduci(ctx.lingua_testi, "section.registers.competence");
  s.blocchi.push_back(std::move(t));
  return sezione_unica(std::move(s));
}

Esito<std::vector<pdf::SezionePdf>> sezione_registers_moc(const ContestoSezione& ctx, const Json&) {
  auto righe = db::entita_elenca(ctx.connessione, "modification_request");
  if (!righe) return fallisce(righe.error());
  // As with competence, an empty register returns before the users and SIFs are read.
  if (righe->empty()) return sezione_senza_elementi(ctx, "section.registers.moc");
  auto utenti = utenti_nomi_mappa(ctx.connessione);
  if (!utenti) return fallisce(utenti.error());
  auto sif = righe_per_id(ctx.connessione, "sif", {"sif_id"});
  if (!sif) return fallisce(sif.error());
  const std::vector<std::string_view> colonne{"request_number", "title",         "sif_id",
                                              "status",         "requested_by",  "request_date",
                                              "approved_by",    "approval_date", "implementation_date",
                                              "lifecycle_phase_to_repeat"};
  pdf::blocco::Tabella t;
  t.intestazioni = intestazioni_campi(ctx, "modification_request", colonne);
  t.larghezze = {9, 18, 8, 9, 10, 9, 10, 9, 9, 9};
  for (const auto& r : *righe) {
    std::vector<std::string> celle;
    for (auto c : colonne) {
      // sif_id is resolved through the SIF map, the two user columns through the user map, and the
      // rest as plain fields.
      if (c == "sif_id") {
        celle.push_back(utente_colonna_nome(r, *sif, c));
      } else if (c == "requested_by" || c == "approved_by") {
        celle.push_back(utente_colonna_nome(r, *utenti, c));
      } else {
        celle.push_back(campo_testo(ctx, "modification_request", r, c));
      }
    }
    t.righe.push_back(std::move(celle));
    std::vector<std::optional<pdf::Colore>> sfondi(colonne.size());
    // Index 3 is status in the column list above.
    sfondi[3] = colore_stato_moc(testo_colonna(r, "status"));
    t.sfondi.push_back(std::move(sfondi));
  }
  pdf::SezionePdf s;
  s.titolo = testo_traduci(ctx.lingua_testi, "section.registers.moc");
  s.blocchi.push_back(std::move(t));
  // Detail blocks follow the table; a request whose five text columns yield nothing gets no
  // heading.
  for (const auto& r : *righe) {
    dettagli_aggiungi(s.blocchi, ctx, "modification_request", r,
                      {"description", "reason", "impact_analysis", "affected_items", "verification_notes"},
                      "request_number", "title");
  }
  return sezione_unica(std::move(s));
}

}  // namespace qrv::report
