// Section "sif.report": one chapter per SIF with its identity, C&E matrix, calculation and compliance
// checks (recomputed from the present data, nothing stored), current verification, validations and proof
// tests; and the two texts of a compliance check.
#include "qrv-base/testo.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/sif/anteprima.h"
#include "qrv-report/sezioni/pha/pha.h"
#include "qrv-report/sezioni/sif/sif.h"

namespace qrv::report {

namespace {

// These are local colours with the same values as the register palette's green, yellow and red.
const pdf::Colore VERDE = colore_esadecimale(0xd4edda);
const pdf::Colore GIALLO = colore_esadecimale(0xfff3cd);
const pdf::Colore ROSSO = colore_esadecimale(0xf8d7da);

// The label comes from the key "compliance.result." followed by the outcome's text.
std::string esito_etichetta(Lingua l, calc::Esito e) {
  return testo_traduci(l, std::string("compliance.result.") + calc::esito_testo(e));
}

// Only the three listed outcomes get a colour; any other leaves the cell plain.
std::optional<pdf::Colore> esito_colore(calc::Esito e) {
  switch (e) {
    case calc::Esito::ok: return VERDE;
    case calc::Esito::avviso: return GIALLO;
    case calc::Esito::non_conforme: return ROSSO;
    default: return std::nullopt;
  }
}

// Green only when the column holds the integer 1. Zero, null, a missing column or a non-integer
// value all give red.
pdf::Colore confermato_colore(const RigaJson& r, std::string_view colonna) {
  return valore_intero(r, colonna) == 1 ? VERDE : ROSSO;
}

Esito<std::vector<pdf::BloccoPdf>> verifica_corrente_blocchi(const ContestoSezione& ctx, const RigaJson& sif,
                                                             const std::map<std::int64_t, std::string>& utenti) {
  const Lingua l = ctx.lingua_testi;
  std::vector<pdf::BloccoPdf> out;
  out.push_back(pdf::blocco::Titolo{testo_traduci(l, "label.current_verification"), 2});
  // The registry's order puts the highest revision (then id) first: after a pull two revisions may both
  // be current, and the newer one is the one printed, as in the verification overview.
  auto revisioni = righe_collegate(ctx, "sil_verification", "sif_id", riga_id_valore(sif));
  if (!revisioni) return fallisce(revisioni.error());
  // Only revisions flagged is_current == 1 are kept. erase_if preserves the remaining order, so
  // the front is still the highest revision.
  std::erase_if(*revisioni, [](const RigaJson& r) { return valore_intero(r, "is_current") != 1; });
  // With no current revision, the block is just the heading and a no-items note. The checklist and
  // texts are skipped.
  if (revisioni->empty()) {
    out.push_back(pdf::blocco::Nota{testo_traduci(l, "label.no_items")});
    return out;
  }
  const RigaJson& v = revisioni->front();
  auto campi = campi_riga_blocco(ctx, "sil_verification", v,
                                 {"revision_number", "verification_date", "verification_method", "approved",
                                  "approved_date"});
  // The approver is added after the five stored fields, and only when the id resolves to a
  // non-empty name.
  if (std::string nome = utente_colonna_nome(v, utenti, "approved_by"); !nome.empty()) {
    campi.voci.push_back({testo_traduci(l, "field.sil_verification.approved_by"), std::move(nome)});
  }
  out.push_back(std::move(campi));
  pdf::blocco::Tabella t;
  t.intestazioni = {testo_traduci(l, "section.checklist"), testo_traduci(l, "label.confirmed"),
                    testo_traduci(l, "common.notes")};
  t.larghezze = {40, 12, 48};
  // Each item builds its two column names from the stem: "device_data" gives
  // "device_data_confirmed" for the label and formatted value, and "device_data_notes" for the
  // plain notes text.
  for (std::string x : {"probabilistic_constraint", "architecture_constraint", "device_data"}) {
    const std::string confermato = x + "_confirmed";
    t.righe.push_back({testo_traduci(l, "field.sil_verification." + confermato),
                       campo_testo(ctx, "sil_verification", v, confermato), testo_colonna(v, x + "_notes")});
    // Only the "confirmed" cell is coloured, green or red as confermato_colore decides.
    t.sfondi.push_back({std::nullopt, confermato_colore(v, confermato), std::nullopt});
  }
  out.push_back(std::move(t));
  for (auto& b : campi_markdown_blocchi(ctx, "sil_verification", v, {"assumptions", "limitations", "recommendations"})) {
    out.push_back(std::move(b));
  }
  return out;
}

// Builds a generic table: headings from "field.<tabella>.<colonna>" and cells from campo_testo in
// the same column order. No widths are set.
pdf::blocco::Tabella righe_tabella(const ContestoSezione& ctx, std::string_view tabella, const Righe& righe,
                                   const std::vector<std::string_view>& colonne) {
  pdf::blocco::Tabella t;
  for (auto c : colonne) {
    t.intestazioni.push_back(testo_traduci(ctx.lingua_testi, "field." + std::string(tabella) + "." + std::string(c)));
  }
  for (const auto& r : righe) {
    std::vector<std::string> celle;
    for (auto c : colonne) celle.push_back(campo_testo(ctx, tabella, r, c));
    t.righe.push_back(std::move(celle));
  }
  return t;
}

Esito<std::vector<pdf::BloccoPdf>> validazioni_prove_blocchi(const ContestoSezione& ctx, const RigaJson& sif) {
  auto validazioni = righe_collegate(ctx, "sil_validation", "sif_id", riga_id_valore(sif));
  if (!validazioni) return fallisce(validazioni.error());
  auto prove = righe_collegate(ctx, "proof_test", "sif_id", riga_id_valore(sif));
  if (!prove) return fallisce(prove.error());
  std::vector<pdf::BloccoPdf> out;
  // With neither validations nor proof tests, the chapter gets nothing, not even the heading.
  if (validazioni->empty() && prove->empty()) return out;
  out.push_back(pdf::blocco::Titolo{testo_traduci(ctx.lingua_testi, "label.validation_and_tests"), 2});
  if (!validazioni->empty()) {
    out.push_back(righe_tabella(ctx, "sil_validation", *validazioni,
                                {"status", "validation_date", "design_review", "installation_review",
                                 "commissioning_review", "proof_testing", "functional_testing", "validation_result"}));
  }
  if (!prove->empty()) {
    auto t = righe_tabella(ctx, "proof_test", *prove,
                           {"test_date", "next_test_date", "test_result", "sensor_trigger_test_ok",
                            "final_element_trigger_test_ok", "loop_sicurezza_test_ok"});
    for (const auto& p : *prove) {
      // Three colour slots are given for each proof-test row; the third, test_result, is green
      // only when it holds the integer 1.
      t.sfondi.push_back({std::nullopt, std::nullopt, confermato_colore(p, "test_result")});
    }
    out.push_back(std::move(t));
  }
  return out;
}

Esito<pdf::SezionePdf> capitolo_sif(const ContestoSezione& ctx, const RigaJson& sif,
                                    const std::map<std::int64_t, std::string>& utenti,
                                    const std::map<std::int64_t, std::string>& pericoli) {
  const Lingua l = ctx.lingua_testi;
  pdf::SezionePdf s;
  // Each SIF chapter is titled "<sif_id> — <title>" and starts on a new page.
  s.titolo = testo_colonna(sif, "sif_id") + " \u2014 " + testo_colonna(sif, "title");
  s.nuova_pagina = true;
  auto& b = s.blocchi;
  const auto target = valore_intero(sif, "sil_target");
  b.push_back(pdf::blocco::Riquadri{{
      {testo_traduci(l, "field.sif.sif_id"), testo_colonna(sif, "sif_id")},
      {testo_traduci(l, "field.sif.sil_target"), sil_testo_o_trattino(target)},
      {testo_traduci(l, "field.sif.demand_mode"), campo_testo(ctx, "sif", sif, "demand_mode")},
      {testo_traduci(l, "field.sif.status"), campo_testo(ctx, "sif", sif, "status")},
  }});
  // A "high" demand mode shows pfh_total. Any other value, including empty, shows pfd_total.
  const std::string_view metrica = testo_colonna(sif, "demand_mode") == "high" ? "pfh_total" : "pfd_total";
  b.push_back(campi_riga_blocco(ctx, "sif", sif,
                                {"proof_test_interval", "rrf_required", "sil_achieved", metrica, "rrf_achieved"}));
  for (auto& x : campi_markdown_blocchi(ctx, "sif", sif, {"description"})) b.push_back(std::move(x));

  // The C&E matrix is printed only when ce_matrix_id is an integer. A failure to load it aborts
  // the chapter, unlike the calculation below.
  if (auto matrice_id = valore_intero(sif, "ce_matrix_id")) {
    auto m = db::entita_carica(ctx.connessione, "ce_matrix", *matrice_id);
    if (!m) return fallisce(m.error());
    b.push_back(pdf::blocco::Titolo{testo_traduci(l, "entity.ce_matrix"), 2});
    auto campi = campi_riga_blocco(ctx, "ce_matrix", *m,
                                   {"matrix_id", "sil_target", "response_time_required", "proof_test_interval"});
    // The hazard is appended only when its id is in the hazard map; otherwise the entry is
    // omitted.
    if (auto h = valore_intero(*m, "hazard_id")) {
      if (auto it = pericoli.find(*h); it != pericoli.end()) {
        campi.voci.push_back({testo_traduci(l, "field.ce_matrix.hazard_id"), it->second});
      }
    }
    b.push_back(std::move(campi));
    for (auto& x : campi_markdown_blocchi(ctx, "ce_matrix", *m,
                                          {"cause_description", "effect_description", "consequence_if_no_action",
                                           "safe_state_description"})) {
      b.push_back(std::move(x));
    }
  }

  b.push_back(pdf::blocco::Titolo{testo_traduci(l, "label.architecture_calculation"), 2});
  // A SIF that cannot be evaluated still prints the rest of its chapter.
  auto calcolo = verifica_calcola_condivisa(ctx, valore_intero(sif, "id").value_or(0));
  // A calculation failure becomes a note carrying the error key, and the chapter goes on.
  if (!calcolo) {
    b.push_back(pdf::blocco::Nota{
        segnaposti_sostituisci(testo_traduci(l, "label.calculation_unavailable"), {{"error", calcolo.error().key}})});
  } else {
    for (auto& x : blocchi_valutazione(l, ctx.lingua_numeri, calcolo->valutazione, target)) b.push_back(std::move(x));
    // The compliance group appears only when the calculation produced checks.
    if (!calcolo->conformita.controlli.empty()) {
      for (auto& x : blocchi_conformita(l, calcolo->conformita.controlli)) b.push_back(std::move(x));
    }
  }

  // Read failures of the verification or of the validations and tests abort the whole section.
  auto verifica = verifica_corrente_blocchi(ctx, sif, utenti);
  if (!verifica) return fallisce(verifica.error());
  for (auto& x : *verifica) b.push_back(std::move(x));
  auto prove = validazioni_prove_blocchi(ctx, sif);
  if (!prove) return fallisce(prove.error());
  for (auto& x : *prove) b.push_back(std::move(x));
  return s;
}

}  // namespace

// For capacita_sistematica, the subject is the device, plus " (tag)" when the trimmed tag is not
// empty: dispositivo "PT-101" with tag " A " gives "<title> — PT-101 (A)". Other checks use their
// translated subsystem. With no subject, the title stands alone.
std::string controllo_titolo(Lingua lingua, const calc::Controllo& c) {
  std::string titolo = testo_traduci(lingua, "compliance.check." + c.codice);
  std::string soggetto;
  if (c.codice == "capacita_sistematica") {
    if (auto it = c.parametri.find("dispositivo"); it != c.parametri.end()) soggetto = it->second;
    if (auto it = c.parametri.find("tag"); it != c.parametri.end()) {
      if (auto tag = testo_trim(it->second); !tag.empty()) soggetto += " (" + std::string(tag) + ")";
    }
  } else if (c.sottosistema) {
    soggetto = testo_traduci(lingua, "label.subsystem." + *c.sottosistema);
  }
  return soggetto.empty() ? titolo : titolo + " \u2014 " + soggetto;
}

std::string controllo_dettaglio(Lingua lingua, const calc::Controllo& c) {
  std::vector<std::pair<std::string_view, std::string>> coppie;
  // Every parameter becomes a placeholder. "modo" is shown as the translated demand-mode label;
  // all others go through numero_testo_lingua.
  for (const auto& [nome, valore] : c.parametri) {
    // The engine writes its numbers with a point; an Italian text gets the decimal comma.
    coppie.emplace_back(nome, nome == "modo" ? valore_enum_etichetta(lingua, "sif", "demand_mode", valore)
                                             : numero_testo_lingua(valore, lingua));
  }
  std::string testo = segnaposti_sostituisci(testo_traduci(lingua, "compliance.msg." + c.messaggio), coppie);
  auto interno = c.parametri.find("hftInterno");
  // The internal-redundancy suffix is added only when hftInterno exists and is not "0". A missing
  // hftVoting fills its placeholder with an empty text.
  if (interno == c.parametri.end() || interno->second == "0") return testo;
  auto voting = c.parametri.find("hftVoting");
  return testo + " " +
         segnaposti_sostituisci(testo_traduci(lingua, "label.calc.hft_internal"),
                                {{"voting", voting == c.parametri.end() ? std::string() : voting->second},
                                 {"interno", interno->second}});
}

// std::max keeps the outcome that compares greatest in calc::Esito. Starting from ok means an
// empty list gives ok.
calc::Esito esito_peggiore(const std::vector<calc::Controllo>& controlli) {
  calc::Esito e = calc::Esito::ok;
  for (const auto& c : controlli) e = std::max(e, c.esito);
  return e;
}

// Produces, in order: a level-3 heading, the overall (worst) result, a four-column table with
// widths summing to 100 and only the result cell coloured, and a closing note.
std::vector<pdf::BloccoPdf> blocchi_conformita(Lingua l, const std::vector<calc::Controllo>& controlli) {
  std::vector<pdf::BloccoPdf> out;
  out.push_back(pdf::blocco::Titolo{testo_traduci(l, "label.compliance_checks"), 3});
  out.push_back(
      pdf::blocco::Campi{{{testo_traduci(l, "label.compliance_overall"), esito_etichetta(l, esito_peggiore(controlli))}}});
  pdf::blocco::Tabella t;
  t.intestazioni = {testo_traduci(l, "label.check"), testo_traduci(l, "label.reference"), testo_traduci(l, "label.result"),
                    testo_traduci(l, "label.detail")};
  t.larghezze = {26, 16, 12, 46};
  for (const auto& c : controlli) {
    t.righe.push_back({controllo_titolo(l, c), c.riferimento, esito_etichetta(l, c.esito), controllo_dettaglio(l, c)});
    t.sfondi.push_back({std::nullopt, std::nullopt, esito_colore(c.esito), std::nullopt});
  }
  out.push_back(std::move(t));
  out.push_back(pdf::blocco::Nota{testo_traduci(l, "label.compliance_note")});
  return out;
}

// Users and hazards are loaded before the empty check, so their read failures surface even when no
// SIF is selected.
Esito<std::vector<pdf::SezionePdf>> sezione_sif_report(const ContestoSezione& ctx, const Json& params) {
  auto sif = parametro_riga(ctx.connessione, "sif", params, "sif");
  if (!sif) return fallisce(sif.error());
  auto utenti = utenti_nomi_mappa(ctx.connessione);
  if (!utenti) return fallisce(utenti.error());
  auto pericoli = righe_per_id(ctx.connessione, "hazard", {"hazard_id", "title"});
  if (!pericoli) return fallisce(pericoli.error());
  if (sif->empty()) return sezione_senza_elementi(ctx, "section.sif.report");
  std::vector<pdf::SezionePdf> out;
  // Chapters are built in row order, and the first failing chapter aborts the section.
  for (const auto& r : *sif) {
    auto s = capitolo_sif(ctx, r, *utenti, *pericoli);
    if (!s) return fallisce(s.error());
    out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace qrv::report
