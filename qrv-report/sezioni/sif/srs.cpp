// Section "srs.document": one chapter per SRS record with its header, requirement groups, the SIF's input
// and output devices, the SRS-related compliance checks of the present calculation, the revision history,
// the cross references and the approval workflow.
#include "qrv-base/testo.h"
#include "qrv-db/documenti/srs.h"
#include "qrv-db/sif/anteprima.h"
#include "qrv-report/sezioni/sif/sif.h"
#include "qrv-report/sezioni/sif/srs.h"

namespace qrv::report {

// The groups are built once and kept static. Their order is the order of the chapter's requirement
// groups; each pairs a title key with its columns.
const std::vector<GruppoSrs>& gruppi_srs() {
  static const std::vector<GruppoSrs> g{
      {"section.srsSafeState",
       {"safety_function_description", "functional_requirement", "fail_safe_state", "dangerous_output_combinations"}},
      {"section.srsProcess", {"process_description", "process_conditions", "process_hazards", "operating_modes"}},
      {"section.srsDemand",
       {"demand_rate", "process_safety_time", "response_time_requirement", "max_spurious_trip_rate", "demand_source"}},
      {"section.inputs", {"input_description", "input_range", "trip_settings", "input_accuracy_required"}},
      {"section.srsOutputsLogic", {"energize_to_trip", "output_description", "output_actions", "logic_description"}},
      {"section.srsOperation",
       {"manual_shutdown_requirements", "reset_requirements", "startup_restart_requirements", "bypass_requirements"}},
      {"section.srsFaults", {"mttr_hours", "fault_response_requirements", "diagnostic_testing"}},
      {"section.srsInterfaces",
       {"interface_requirements", "operator_interface_requirements", "alarm_requirements",
        "application_program_requirements"}},
      {"section.srsIntegrity",
       {"systematic_capability", "hardware_fault_tolerance", "safe_failure_fraction", "common_cause_requirements"}},
      {"section.srsTesting", {"proof_test_interval", "partial_stroke_testing"}},
      {"section.maintenance", {"maintenance_procedure", "spare_parts_requirements", "calibration_requirements"}},
      {"section.environment", {"temperature_range", "humidity_range", "vibration_requirements", "emc_requirements"}},
      {"section.documentation",
       {"design_documentation_required", "operational_procedures_required", "training_requirements"}},
      {"section.vv", {"verification_requirements", "validation_requirements", "acceptance_criteria"}},
  };
  return g;
}

// The exception list is checked first because those names would otherwise match a suffix:
// "input_range" ends in "range" and "partial_stroke_testing" in "testing". With it,
// "diagnostic_testing" is long but "partial_stroke_testing" is short.
bool campo_testo_lungo(std::string_view colonna) {
  for (std::string_view corto : {"input_range", "humidity_range", "sil_requirement", "temperature_range",
                                 "partial_stroke_testing", "response_time_requirement"}) {
    if (colonna == corto) return false;
  }
  for (std::string_view fine : {"description", "requirement", "requirements", "conditions", "hazards", "settings",
                                "actions", "state", "testing", "procedure", "criteria", "range"}) {
    if (colonna.ends_with(fine)) return true;
  }
  return false;
}

pdf::CoppiaTesto voce_approvazione(const ContestoSezione& ctx, const RigaJson& srs,
                                   const std::map<std::int64_t, std::string>& utenti, std::string_view utente,
                                   std::string_view data) {
  std::string nome;
  if (auto id = valore_intero(srs, utente)) {
    if (auto it = utenti.find(*id); it != utenti.end()) nome = it->second;
  }
  // The value is "<name> <formatted date>", trimmed so that a missing name or date leaves no stray
  // space. With both missing, the value is empty.
  return {testo_traduci(ctx.lingua_testi, "field.srs." + std::string(utente)),
          std::string(testo_trim(nome + " " + campo_testo(ctx, "srs", srs, data)))};
}

namespace {

// Long columns are printed as markdown blocks; short ones as label/value pairs, skipping empty
// values. A group with no content gets no heading at all.
void gruppo_aggiungi(const ContestoSezione& ctx, const RigaJson& srs, const GruppoSrs& g,
                     std::vector<pdf::BloccoPdf>& out) {
  pdf::blocco::Campi corti;
  std::vector<std::string_view> lunghi;
  for (auto col : g.colonne) {
    if (campo_testo_lungo(col)) {
      lunghi.push_back(col);
      continue;
    }
    std::string v = campo_testo(ctx, "srs", srs, col);
    if (!v.empty()) corti.voci.push_back({testo_traduci(ctx.lingua_testi, "field.srs." + std::string(col)), std::move(v)});
  }
  auto testi = campi_markdown_blocchi(ctx, "srs", srs, lunghi);
  if (corti.voci.empty() && testi.empty()) return;
  out.push_back(pdf::blocco::Titolo{testo_traduci(ctx.lingua_testi, g.titolo), 2});
  // The short-field block is pushed even when empty, as long as some long text exists.
  out.push_back(std::move(corti));
  for (auto& b : testi) out.push_back(std::move(b));
}

// ingressi picks the input rows or the output rows; an empty side adds nothing. The trip value is
// printed with 3 decimals in the number language, and a missing value leaves the cell empty.
void io_aggiungi(const ContestoSezione& ctx, const db::DatiSifSrs& dati, bool ingressi,
                 std::vector<pdf::BloccoPdf>& out) {
  const auto& righe = ingressi ? dati.input : dati.output;
  if (righe.empty()) return;
  const Lingua l = ctx.lingua_testi;
  out.push_back(pdf::blocco::Titolo{
      testo_traduci(l, ingressi ? "label.inputs" : "label.outputs") + " (" + dati.codice_sif + ")", 3});
  pdf::blocco::Tabella t;
  t.intestazioni = {testo_traduci(l, "label.tag"), testo_traduci(l, "field.ce_io.description"),
                    testo_traduci(l, "field.sif_device.trip_condition"), testo_traduci(l, "field.sif_device.trip_value"),
                    testo_traduci(l, "field.sif_device.safe_state")};
  t.larghezze = {16, 34, 14, 14, 22};
  for (const auto& r : righe) {
    t.righe.push_back({r.tag, r.descrizione, r.condizione_trip,
                       r.valore_trip ? numero_decimali_testo(*r.valore_trip, 3, ctx.lingua_numeri) : std::string(),
                       r.stato_sicuro});
  }
  out.push_back(std::move(t));
}

bool controllo_srs(const calc::Controllo& c) {
  // SRS-related checks are those whose code starts with "srs_", plus the spurious-trip and
  // demand-mode checks.
  return c.codice.starts_with("srs_") || c.codice == "intervento_spurio" || c.codice == "modo_domanda";
}

Esito<pdf::SezionePdf> capitolo_srs(const ContestoSezione& ctx, const RigaJson& srs,
                                    const std::map<std::int64_t, std::string>& utenti) {
  const Lingua l = ctx.lingua_testi;
  pdf::SezionePdf s;
  s.titolo = testo_colonna(srs, "document_number") + " \u2014 " + testo_colonna(srs, "title");
  s.nuova_pagina = true;
  auto& b = s.blocchi;
  // The SIF side is optional: an SRS whose SIF is gone or cannot be read prints without it.
  auto dati = db::srs_dati_sif_leggi(ctx.connessione, valore_intero(srs, "id").value_or(0));
  b.push_back(pdf::blocco::Riquadri{{
      {testo_traduci(l, "field.srs.document_number"), testo_colonna(srs, "document_number")},
      {testo_traduci(l, "field.srs.revision"), testo_colonna(srs, "revision")},
      {testo_traduci(l, "entity.sif"), dati ? dati->codice_sif : std::string()},
      {testo_traduci(l, "field.srs.status"), campo_testo(ctx, "srs", srs, "status")},
  }});
  auto intestazione = campi_riga_blocco(ctx, "srs", srs, {"sil_requirement", "pfd_target"});
  // The label is matched by its translated text, so it is replaced only when campo_riga_blocco
  // produced that same text.
  if (dati && dati->demand_mode == "high") {
    // The stored column keeps its name; a high-demand SIF's target is a frequency and is named so.
    const std::string pfd = testo_traduci(l, "field.srs.pfd_target");
    for (auto& v : intestazione.voci) {
      if (v.etichetta == pfd) v.etichetta = testo_traduci(l, "label.srs.pfh_target");
    }
  }
  // Demand mode and the required range are added only with SIF data. The range appears only when
  // its text is not empty.
  if (dati) {
    intestazione.voci.push_back(
        {testo_traduci(l, "field.sif.demand_mode"), valore_enum_etichetta(l, "sif", "demand_mode", dati->demand_mode)});
    if (!dati->intervallo_testo.empty()) {
      intestazione.voci.push_back(
          {testo_traduci(l, "label.required_range"), formula_testo_lingua(dati->intervallo_testo, ctx.lingua_numeri)});
    }
  }
  b.push_back(std::move(intestazione));
  for (const auto& g : gruppi_srs()) gruppo_aggiungi(ctx, srs, g, b);
  if (dati) {
    io_aggiungi(ctx, *dati, true, b);
    io_aggiungi(ctx, *dati, false, b);
  }
  // A calculation failure here silently omits the compliance group, where the SIF chapter prints a
  // note instead. No matching checks also means no group.
  if (auto sif = valore_intero(srs, "sif_id")) {
    if (auto calcolo = verifica_calcola_condivisa(ctx, *sif)) {
      std::vector<calc::Controllo> scelti;
      for (const auto& c : calcolo->conformita.controlli) {
        if (controllo_srs(c)) scelti.push_back(c);
      }
      if (!scelti.empty()) {
        for (auto& x : blocchi_conformita(l, scelti)) b.push_back(std::move(x));
      }
    }
  }
  auto revisioni = righe_collegate(ctx, "srs_revision", "srs_id", riga_id_valore(srs));
  if (!revisioni) return fallisce(revisioni.error());
  if (!revisioni->empty()) {
    b.push_back(pdf::blocco::Titolo{testo_traduci(l, "entity.srs_revision"), 2});
    pdf::blocco::Tabella t;
    for (auto c : {"revision_number", "revision_date", "revised_by", "revision_description", "approved"}) {
      t.intestazioni.push_back(testo_traduci(l, std::string("field.srs_revision.") + c));
    }
    t.larghezze = {10, 14, 18, 46, 12};
    // The author is resolved through the user map; an unknown or missing id leaves the cell empty.
    for (const auto& r : *revisioni) {
      std::string autore;
      if (auto id = valore_intero(r, "revised_by")) {
        if (auto it = utenti.find(*id); it != utenti.end()) autore = it->second;
      }
      t.righe.push_back({testo_colonna(r, "revision_number"), campo_testo(ctx, "srs_revision", r, "revision_date"),
                         std::move(autore), testo_colonna(r, "revision_description"),
                         campo_testo(ctx, "srs_revision", r, "approved")});
    }
    b.push_back(std::move(t));
  }
  auto riferimenti = righe_collegate(ctx, "srs_cross_reference", "srs_id", riga_id_valore(srs));
  if (!riferimenti) return fallisce(riferimenti.error());
  if (!riferimenti->empty()) {
    b.push_back(pdf::blocco::Titolo{testo_traduci(l, "entity.srs_cross_reference"), 2});
    pdf::blocco::Tabella t;
    const std::vector<std::string_view> colonne{"reference_type", "reference_number", "reference_title", "relationship"};
    for (auto c : colonne) t.intestazioni.push_back(testo_traduci(l, "field.srs_cross_reference." + std::string(c)));
    t.larghezze = {18, 18, 30, 34};
    for (const auto& r : *riferimenti) {
      std::vector<std::string> celle;
      for (auto c : colonne) celle.push_back(campo_testo(ctx, "srs_cross_reference", r, c));
      t.righe.push_back(std::move(celle));
    }
    b.push_back(std::move(t));
  }
  pdf::blocco::Campi flusso;
  // Reviewer, approver and implementer, each paired with its date column. Entries with an empty
  // value are skipped, but the block is appended even when empty.
  for (auto [utente, data] : {std::pair{"reviewed_by", "review_date"}, std::pair{"approved_by", "approval_date"},
                              std::pair{"implemented_by", "implementation_date"}}) {
    auto v = voce_approvazione(ctx, srs, utenti, utente, data);
    if (!v.valore.empty()) flusso.voci.push_back(std::move(v));
  }
  b.push_back(std::move(flusso));
  return s;
}

}  // namespace

Esito<std::vector<pdf::SezionePdf>> sezione_srs_document(const ContestoSezione& ctx, const Json& params) {
  auto righe = parametro_riga(ctx.connessione, "srs", params, "srs");
  if (!righe) return fallisce(righe.error());
  // The empty check comes before the user lookup, so no users are read when no SRS is selected.
  if (righe->empty()) return sezione_senza_elementi(ctx, "section.srs.document");
  auto utenti = utenti_nomi_mappa(ctx.connessione);
  if (!utenti) return fallisce(utenti.error());
  std::vector<pdf::SezionePdf> out;
  for (const auto& r : *righe) {
    auto s = capitolo_srs(ctx, r, *utenti);
    if (!s) return fallisce(s.error());
    out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace qrv::report
