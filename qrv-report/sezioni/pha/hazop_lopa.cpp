// Sections "hazop.worksheet" (one section per study) and "lopa.scenarios" (one per scenario, with the
// LOPA evaluation of its stored frequencies and layer PFDs by the calculation engine).
#include "qrv-calc/lopa.h"
#include "qrv-report/sezioni/pha/pha.h"

namespace qrv::report {

namespace {

// Any JSON number, integer or not, read as a double. A number stored as text, or a non-object row,
// gives none.
std::optional<double> numero_di(const RigaJson& riga, const char* colonna) {
  if (!riga.is_object()) return std::nullopt;
  auto it = riga.find(colonna);
  if (it == riga.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// One worksheet table with a row per entry. Severity and likelihood print as integers, the action
// owner as a user name through the map, and every other column through campo_testo.
pdf::blocco::Tabella foglio_hazop(const ContestoSezione& ctx, const Righe& voci,
                                  const std::map<std::int64_t, std::string>& utenti) {
  static constexpr std::string_view colonne[] = {"deviation",  "possible_causes", "consequences",   "existing_safeguards",
                                                 "severity",   "likelihood",      "risk_level",     "recommendation",
                                                 "action_owner_id", "action_status"};
  pdf::blocco::Tabella t;
  for (auto c : colonne) t.intestazioni.push_back(testo_traduci(ctx.lingua_testi, "field.hazop_entry." + std::string(c)));
  // Ten widths, one per column in colonne, summing to 98.
  t.larghezze = {12, 14, 14, 12, 4, 4, 8, 14, 9, 7};
  for (const auto& v : voci) {
    std::vector<std::string> riga;
    for (auto c : colonne) {
      // A value that is not an integer leaves the cell empty.
      if (c == "severity" || c == "likelihood") {
        auto n = valore_intero(v, c);
        riga.push_back(n ? intero_testo(*n) : std::string());
      } else if (c == "action_owner_id") {
        riga.push_back(utente_colonna_nome(v, utenti, c));
      } else {
        riga.push_back(campo_testo(ctx, "hazop_entry", v, c));
      }
    }
    t.righe.push_back(std::move(riga));
    std::vector<std::optional<pdf::Colore>> sfondi(10);
    // Only the risk_level column, index 6 of colonne, gets a background. Moving that column means
    // moving this index.
    sfondi[6] = colore_rischio(testo_colonna(v, "risk_level"));
    t.sfondi.push_back(std::move(sfondi));
  }
  return t;
}

}  // namespace

// One section per study, with its fields and texts, then each node with a level-two heading and
// its entry worksheet. Nodes are read once per study and entries once per node, each by its own
// query. The first failing read ends the section.
Esito<std::vector<pdf::SezionePdf>> sezione_hazop_worksheet(const ContestoSezione& ctx, const Json& params) {
  const Lingua l = ctx.lingua_testi;
  auto studi = parametro_riga(ctx.connessione, "hazop_study", params, "study");
  if (!studi) return fallisce(studi.error());
  // The user names are read once, before the empty check, so a failure there is reported even with
  // no studies.
  auto utenti = utenti_nomi_mappa(ctx.connessione);
  if (!utenti) return fallisce(utenti.error());
  if (studi->empty()) return sezione_senza_elementi(ctx, "section.hazop.worksheet");
  std::vector<pdf::SezionePdf> out;
  for (const auto& studio : *studi) {
    pdf::SezionePdf s;
    s.titolo = testo_colonna(studio, "study_id") + " \u2014 " + testo_colonna(studio, "title");
    // Every study starts a new page, the first one too.
    s.nuova_pagina = true;
    s.blocchi.push_back(campi_riga_blocco(ctx, "hazop_study", studio, {"study_id", "study_date", "status"}));
    for (auto& b : campi_markdown_blocchi(ctx, "hazop_study", studio, {"scope", "notes"})) s.blocchi.push_back(std::move(b));
    auto nodi = righe_filtrate(ctx.connessione, "hazop_node", {{"study_id", riga_id_valore(studio)}});
    if (!nodi) return fallisce(nodi.error());
    for (const auto& nodo : *nodi) {
      s.blocchi.push_back(pdf::blocco::Titolo{testo_traduci(l, "label.node") + " " + testo_colonna(nodo, "node_number") +
                                                  " \u2014 " + testo_colonna(nodo, "name"),
                                              2});
      s.blocchi.push_back(campi_riga_blocco(ctx, "hazop_node", nodo, {"drawing_reference"}));
      for (auto& b : campi_markdown_blocchi(ctx, "hazop_node", nodo, {"design_intent", "description"})) {
        s.blocchi.push_back(std::move(b));
      }
      auto voci = righe_filtrate(ctx.connessione, "hazop_entry", {{"node_id", riga_id_valore(nodo)}});
      if (!voci) return fallisce(voci.error());
      // A node without entries keeps its heading and shows the note.
      if (voci->empty()) {
        s.blocchi.push_back(pdf::blocco::Nota{testo_traduci(l, "label.no_items")});
      } else {
        s.blocchi.push_back(foglio_hazop(ctx, *voci, *utenti));
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

// One section per scenario, with its fields, its layer table and the results that
// calc::lopa_calcola derives from the stored frequencies and layer PFDs.
Esito<std::vector<pdf::SezionePdf>> sezione_lopa_scenarios(const ContestoSezione& ctx, const Json& params) {
  const Lingua l = ctx.lingua_testi;
  const Lingua n = ctx.lingua_numeri;
  auto scenari = parametro_riga(ctx.connessione, "lopa_scenario", params, "scenario");
  if (!scenari) return fallisce(scenari.error());
  auto pericoli = righe_per_id(ctx.connessione, "hazard", {"hazard_id", "title"});
  if (!pericoli) return fallisce(pericoli.error());
  auto sif = righe_per_id(ctx.connessione, "sif", {"sif_id"});
  if (!sif) return fallisce(sif.error());
  if (scenari->empty()) return sezione_senza_elementi(ctx, "section.lopa.scenarios");
  std::vector<pdf::SezionePdf> out;
  for (const auto& sc : *scenari) {
    pdf::SezionePdf s;
    s.titolo = testo_colonna(sc, "scenario_id") + " \u2014 " + testo_colonna(sc, "title");
    s.nuova_pagina = true;
    pdf::blocco::Campi campi = campi_riga_blocco(
        ctx, "lopa_scenario", sc, {"status", "severity", "initiating_event_frequency", "target_frequency"});
    // The hazard goes first among the fields, and only when its id is found among the hazards.
    if (auto id = valore_intero(sc, "hazard_id")) {
      if (auto it = pericoli->find(*id); it != pericoli->end()) {
        campi.voci.insert(campi.voci.begin(), {testo_traduci(l, "field.lopa_scenario.hazard_id"), it->second});
      }
    }
    s.blocchi.push_back(std::move(campi));
    for (auto& b : campi_markdown_blocchi(ctx, "lopa_scenario", sc, {"initiating_cause", "consequence_description"})) {
      s.blocchi.push_back(std::move(b));
    }
    auto strati = righe_filtrate(ctx.connessione, "lopa_layer", {{"scenario_id", riga_id_valore(sc)}});
    if (!strati) return fallisce(strati.error());
    s.blocchi.push_back(pdf::blocco::Titolo{testo_traduci(l, "label.protection_layers"), 3});
    calc::ScenarioLopa ingresso;
    // A frequency that is missing or not numeric goes to the engine as 0.0.
    ingresso.frequenza_iniziale = numero_di(sc, "initiating_event_frequency").value_or(0.0);
    ingresso.frequenza_target = numero_di(sc, "target_frequency").value_or(0.0);
    if (strati->empty()) {
      s.blocchi.push_back(pdf::blocco::Nota{testo_traduci(l, "label.no_items")});
    } else {
      pdf::blocco::Tabella t;
      for (std::string_view c : {"layer_type", "description", "pfd", "linked_sif_id"}) {
        t.intestazioni.push_back(testo_traduci(l, "field.lopa_layer." + std::string(c)));
      }
      t.larghezze = {22, 46, 14, 18};
      for (const auto& st : *strati) {
        auto pfd = numero_di(st, "pfd");
        // A layer without a numeric PFD keeps its row but does not reduce the frequency.
        if (pfd) ingresso.pfd_layer.push_back(*pfd);
        std::string collegata;
        if (auto id = valore_intero(st, "linked_sif_id")) {
          if (auto it = sif->find(*id); it != sif->end()) collegata = it->second;
        }
        // A PFD prints in scientific form with 2 digits; without one the cell shows the dash. A
        // linked SIF that is not found leaves its cell empty.
        t.righe.push_back({campo_testo(ctx, "lopa_layer", st, "layer_type"), testo_colonna(st, "description"),
                           pfd ? numero_scientifico_testo(*pfd, 2, n) : std::string(TRATTINO), collegata});
      }
      s.blocchi.push_back(std::move(t));
    }
    // Runs for every scenario. A scenario without numeric PFDs passes an empty layer list.
    const calc::RisultatoLopa r = calc::lopa_calcola(ingresso);
    s.blocchi.push_back(pdf::blocco::Titolo{testo_traduci(l, "label.results"), 3});
    pdf::blocco::Tabella ris;
    for (std::string_view k : {"label.mitigated_frequency", "label.rrf_achieved", "label.acceptable",
                               "label.additional_pfd", "label.required_sil"}) {
      ris.intestazioni.push_back(testo_traduci(l, k));
    }
    std::string accettabile(TRATTINO);
    std::optional<pdf::Colore> colore_accettabile;
    // Any state other than acceptable or not acceptable leaves the dash without a colour.
    if (r.stato == calc::StatoLopa::accettabile) {
      accettabile = testo_traduci(l, "label.yes");
      colore_accettabile = colore_esadecimale(0xd4edda);
    } else if (r.stato == calc::StatoLopa::non_accettabile) {
      accettabile = testo_traduci(l, "label.no");
      colore_accettabile = colore_esadecimale(0xf8d7da);
    }
    // The RRF and the additional PFD print only when the result holds them, otherwise the dash.
    ris.righe.push_back({numero_scientifico_testo(r.frequenza_mitigata, 2, n),
                         r.rrf ? numero_decimali_testo(*r.rrf, 1, n) : std::string(TRATTINO), accettabile,
                         r.pfd_aggiuntiva ? numero_scientifico_testo(*r.pfd_aggiuntiva, 2, n) : std::string(TRATTINO),
                         "SIL " + intero_testo(r.sil_richiesto)});
    // Five backgrounds, one per results column: only "acceptable" and the required SIL are
    // coloured.
    ris.sfondi.push_back({std::nullopt, std::nullopt, colore_accettabile, std::nullopt, colore_sil(r.sil_richiesto)});
    s.blocchi.push_back(std::move(ris));
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace qrv::report
