// Section "hazards.detail": one section per hazard, each on a new page, with its related C&E matrices.
#include "qrv-report/sezioni/pha/pha.h"

namespace qrv::report {

Esito<std::vector<pdf::SezionePdf>> sezione_hazards_detail(const ContestoSezione& ctx, const Json& params) {
  const Lingua l = ctx.lingua_testi;
  auto pericoli = parametro_riga(ctx.connessione, "hazard", params, "hazard");
  if (!pericoli) return fallisce(pericoli.error());
  auto categorie = righe_per_id(ctx.connessione, "hazard_category", {"name"});
  if (!categorie) return fallisce(categorie.error());
  // A related matrix shows its hazard as the bare code here ("ce.matrices" shows code and title).
  auto codici = righe_per_id(ctx.connessione, "hazard", {"hazard_id"});
  if (!codici) return fallisce(codici.error());
  // With no hazard selected, the placeholder section for this key is returned instead of any
  // hazard pages.
  if (pericoli->empty()) return sezione_senza_elementi(ctx, "section.hazards.detail");
  std::vector<pdf::SezionePdf> out;
  for (const auto& h : *pericoli) {
    pdf::SezionePdf s;
    s.titolo = testo_colonna(h, "hazard_id") + " \u2014 " + testo_colonna(h, "title");
    s.nuova_pagina = true;
    // A section with boxes gets no heading line from the renderer: the hazard's page names it here.
    s.blocchi.push_back(pdf::blocco::Titolo{s.titolo, 1});
    s.blocchi.push_back(pdf::blocco::Riquadri{{
        {testo_traduci(l, "field.hazard.risk_level"), campo_testo(ctx, "hazard", h, "risk_level")},
        {testo_traduci(l, "field.hazard.sil_target"), sil_testo_o_trattino(valore_intero(h, "sil_target"))},
        {testo_traduci(l, "field.hazard.status"), campo_testo(ctx, "hazard", h, "status")},
    }});
    pdf::blocco::Campi campi = campi_riga_blocco(ctx, "hazard", h, {"location", "severity", "likelihood"});
    // The category line is added only when category_id holds an integer found in the category map.
    // It is inserted at the front, so it shows above location, severity and likelihood.
    if (auto id = valore_intero(h, "category_id")) {
      if (auto it = categorie->find(*id); it != categorie->end()) {
        campi.voci.insert(campi.voci.begin(), {testo_traduci(l, "field.hazard.category_id"), it->second});
      }
    }
    s.blocchi.push_back(std::move(campi));
    for (auto& b : campi_markdown_blocchi(ctx, "hazard", h,
                                          {"description", "operating_conditions", "environmental_conditions",
                                           "existing_safeguards", "administrative_controls", "ppe_requirements"})) {
      s.blocchi.push_back(std::move(b));
    }
    // Matrices are matched through their hazard_id column to this row's id. Any failure here or in
    // building a matrix aborts the whole section, and the hazard pages already built are dropped.
    auto matrici = righe_collegate(ctx, "ce_matrix", "hazard_id", riga_id_valore(h));
    if (!matrici) return fallisce(matrici.error());
    if (!matrici->empty()) {
      s.blocchi.push_back(pdf::blocco::Titolo{testo_traduci(l, "label.related_ce"), 2});
      for (const auto& m : *matrici) {
        // codici, the map from hazard id to bare code, is passed as the hazard map, so each matrix
        // names its hazard by code only.
        auto blocchi = matrice_ce_blocchi_costruisci(ctx, m, *codici);
        if (!blocchi) return fallisce(blocchi.error());
        for (auto& b : *blocchi) s.blocchi.push_back(std::move(b));
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace qrv::report
