// Sections "project.summary", "hazards.summary" and "risk_matrix".
#include "qrv-base/testo.h"
#include "qrv-db/entita/entita.h"
#include "qrv-report/sezioni/pha/pha.h"

namespace qrv::report {

namespace {

// Wraps one titled section in the single-element vector that every section function here returns.
std::vector<pdf::SezionePdf> una_sezione(std::string titolo, std::vector<pdf::BloccoPdf> blocchi) {
  pdf::SezionePdf s;
  s.titolo = std::move(titolo);
  s.blocchi = std::move(blocchi);
  return {std::move(s)};
}

// The likelihood header "L<n> <label>" of column n.
void intestazione_probabilita(Lingua lingua, std::vector<std::string>& out, int n) {
  // For n = 3 this pushes "L3 " followed by the label of enum value "3" of the risk_matrix
  // likelihood field.
  out.push_back("L" + intero_testo(n) + " " + valore_enum_etichetta(lingua, "risk_matrix", "likelihood", intero_testo(n)));
}

}  // namespace

// Returns "" when the column is absent or not an integer, and also when the id is not a key of the
// map.
std::string utente_colonna_nome(const RigaJson& riga, const std::map<std::int64_t, std::string>& utenti,
                                std::string_view colonna) {
  auto id = valore_intero(riga, colonna);
  if (!id) return {};
  auto it = utenti.find(*id);
  return it == utenti.end() ? std::string() : it->second;
}

Esito<std::vector<pdf::SezionePdf>> sezione_project_summary(const ContestoSezione& ctx, const Json&) {
  auto progetti = db::entita_elenca(ctx.connessione, "project");
  if (!progetti) return fallisce(progetti.error());
  // Only the first project row is used; with no project, an empty object is used, so every field
  // shows as unset.
  const RigaJson progetto = progetti->empty() ? RigaJson::object() : progetti->front();
  std::vector<pdf::BloccoPdf> blocchi;
  blocchi.push_back(campi_riga_blocco(ctx, "project", progetto,
                                      {"name", "project_code", "client", "location", "status", "progress_percentage",
                                       "start_date", "target_completion_date", "actual_completion_date"}));
  auto utenti = utenti_nomi_mappa(ctx.connessione);
  if (!utenti) return fallisce(utenti.error());
  pdf::blocco::Campi responsabili;
  for (std::string_view col : {"project_manager_id", "safety_engineer_id"}) {
    std::string nome = utente_colonna_nome(progetto, *utenti, col);
    if (!nome.empty()) {
      responsabili.voci.push_back({testo_traduci(ctx.lingua_testi, "field.project." + std::string(col)), std::move(nome)});
    }
  }
  if (!responsabili.voci.empty()) blocchi.push_back(std::move(responsabili));
  std::string descrizione = testo_colonna(progetto, "description");
  if (!testo_vuoto(descrizione)) blocchi.push_back(pdf::blocco::Markdown{std::move(descrizione)});
  pdf::blocco::Risultati conteggi;
  // Each count is the full row count of a table's listing, and a failed listing aborts the
  // section.
  for (auto [chiave, tabella] : {std::pair{"entity.hazard", "hazard"}, {"entity.ce_matrix", "ce_matrix"},
                                 {"entity.sif", "sif"}, {"entity.srs", "srs"}, {"entity.document", "document"}}) {
    auto righe = db::entita_elenca(ctx.connessione, tabella);
    if (!righe) return fallisce(righe.error());
    conteggi.voci.push_back({testo_traduci(ctx.lingua_testi, chiave), intero_testo(static_cast<std::int64_t>(righe->size()))});
  }
  blocchi.push_back(std::move(conteggi));
  return una_sezione(testo_traduci(ctx.lingua_testi, "section.project.summary"), std::move(blocchi));
}

Esito<std::vector<pdf::SezionePdf>> sezione_hazards_summary(const ContestoSezione& ctx, const Json&) {
  const Lingua l = ctx.lingua_testi;
  auto pericoli = db::entita_elenca(ctx.connessione, "hazard");
  if (!pericoli) return fallisce(pericoli.error());
  auto categorie = righe_per_id(ctx.connessione, "hazard_category", {"name"});
  if (!categorie) return fallisce(categorie.error());
  auto matrici = db::entita_elenca(ctx.connessione, "ce_matrix");
  if (!matrici) return fallisce(matrici.error());
  std::vector<pdf::BloccoPdf> blocchi;
  blocchi.push_back(pdf::blocco::Campi{{{testo_traduci(l, "label.total_hazards"),
                                         intero_testo(static_cast<std::int64_t>(pericoli->size()))}}});
  // The total line is always present, showing 0 beside the note when the list is empty.
  if (pericoli->empty()) {
    blocchi.push_back(pdf::blocco::Nota{testo_traduci(l, "label.no_items")});
  } else {
    pdf::blocco::Tabella t;
    for (std::string_view k : {"field.hazard.hazard_id", "field.hazard.title", "field.hazard.category_id",
                               "field.hazard.severity", "field.hazard.likelihood", "field.hazard.risk_level",
                               "field.hazard.sil_target", "label.ce_count", "field.hazard.status"}) {
      t.intestazioni.push_back(testo_traduci(l, k));
    }
    // The nine widths follow the nine headers in order.
    t.larghezze = {8, 22, 12, 12, 12, 10, 6, 5, 9};
    for (const auto& h : *pericoli) {
      std::string categoria(TRATTINO);
      if (auto id = valore_intero(h, "category_id")) {
        if (auto it = categorie->find(*id); it != categorie->end()) categoria = it->second;
      }
      const auto sil = valore_intero(h, "sil_target");
      // Raw JSON values are compared. A matrix counts for this hazard when both ids are absent, or
      // when both are present and equal.
      const RigaJson* id_pericolo = h.contains("id") ? &h["id"] : nullptr;
      std::int64_t matrici_collegate = 0;
      // Every matrix is scanned for every hazard, so the work grows with hazards times matrices.
      for (const auto& m : *matrici) {
        const RigaJson* rif = m.contains("hazard_id") ? &m["hazard_id"] : nullptr;
        if ((rif == nullptr && id_pericolo == nullptr) || (rif && id_pericolo && *rif == *id_pericolo)) ++matrici_collegate;
      }
      t.righe.push_back({testo_colonna(h, "hazard_id"), testo_colonna(h, "title"), categoria,
                         campo_testo(ctx, "hazard", h, "severity"), campo_testo(ctx, "hazard", h, "likelihood"),
                         campo_testo(ctx, "hazard", h, "risk_level"), sil_testo_o_trattino(sil),
                         intero_testo(matrici_collegate), campo_testo(ctx, "hazard", h, "status")});
      // Of the nine cells, only risk level (index 5) and SIL target (index 6) get a background
      // colour.
      std::vector<std::optional<pdf::Colore>> sfondi(9);
      sfondi[5] = colore_rischio(testo_colonna(h, "risk_level"));
      sfondi[6] = colore_sil(sil);
      t.sfondi.push_back(std::move(sfondi));
    }
    blocchi.push_back(std::move(t));
  }
  return una_sezione(testo_traduci(l, "section.hazards.summary"), std::move(blocchi));
}

Esito<std::vector<pdf::SezionePdf>> sezione_risk_matrix(const ContestoSezione& ctx, const Json&) {
  const Lingua l = ctx.lingua_testi;
  auto celle = db::entita_elenca(ctx.connessione, "risk_matrix");
  if (!celle) return fallisce(celle.error());
  auto pericoli = db::entita_elenca(ctx.connessione, "hazard");
  if (!pericoli) return fallisce(pericoli.error());
  pdf::blocco::Tabella t;
  t.intestazioni.push_back(testo_traduci(l, "label.severity_likelihood"));
  for (int n = 1; n <= 5; ++n) intestazione_probabilita(l, t.intestazioni, n);
  t.larghezze = {20, 16, 16, 16, 16, 16};
  // Severity runs from 5 down to 1, so the highest severity is the top row, while likelihood grows
  // left to right from L1 to L5.
  for (int s = 5; s >= 1; --s) {
    std::vector<std::string> riga{"S" + intero_testo(s) + " " +
                                  valore_enum_etichetta(l, "risk_matrix", "severity", intero_testo(s))};
    // The row label cell has no colour; each loop pass then appends exactly one colour per
    // likelihood cell.
    std::vector<std::optional<pdf::Colore>> sfondi{std::nullopt};
    for (int p = 1; p <= 5; ++p) {
      const RigaJson* cella = nullptr;
      for (const auto& c : *celle) {
        // The first configured cell with this severity and likelihood wins; any later duplicate is
        // ignored.
        if (valore_intero(c, "severity") == s && valore_intero(c, "likelihood") == p) {
          cella = &c;
          break;
        }
      }
      std::int64_t conta = 0;
      for (const auto& h : *pericoli) {
        // A hazard whose severity or likelihood is absent never compares equal, so it is counted
        // in no cell.
        if (valore_intero(h, "severity") == s && valore_intero(h, "likelihood") == p) ++conta;
      }
      // Without a configured cell, the cell shows a dash with no colour, and any hazards counted
      // for it are not shown.
      if (!cella) {
        riga.emplace_back(TRATTINO);
        sfondi.emplace_back();
        continue;
      }
      // The cell text is the risk level, then the SIL on a new line; when three hazards fall here,
      // a third line "(3)" is added.
      std::string testo = campo_testo(ctx, "risk_matrix", *cella, "risk_level") + "\n" +
                          sil_testo_o_trattino(valore_intero(*cella, "sil_target"));
      if (conta > 0) testo += "\n(" + intero_testo(conta) + ")";
      riga.push_back(std::move(testo));
      sfondi.push_back(colore_rischio(testo_colonna(*cella, "risk_level")));
    }
    t.righe.push_back(std::move(riga));
    t.sfondi.push_back(std::move(sfondi));
  }
  return una_sezione(testo_traduci(l, "section.risk_matrix"), {std::move(t)});
}

}  // namespace qrv::report
