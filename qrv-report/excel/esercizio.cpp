// Builder of the operations workbook: demands, bypasses and failures as recorded, then the operational
// statistics per SIF and the failures per device, from the same computation the statistics command uses.
#include "qrv-db/registri/esercizio.h"
#include "qrv-report/excel/cartella.h"
#include "qrv-report/excel/esporta.h"
#include "qrv-report/sezioni/comuni.h"

namespace qrv::report::excel {

namespace {

// `titolo` is a translation key, not a sheet name, and `colonne` lists the columns in their sheet
// order.
struct FoglioRegistro {
  std::string_view titolo, tabella;
  std::vector<std::string_view> colonne;
};

// An absent value gives an empty cell; otherwise the value is shown with n decimals in the
// language's number format.
std::string decimali_o_vuoto(const std::optional<double>& v, unsigned n, Lingua l) {
  return v ? numero_decimali_testo(*v, n, l) : std::string();
}

std::string si_no(Lingua l, bool v) { return testo_traduci(l, v ? "label.yes" : "label.no"); }

// The 15 cells follow intestazioni_stat in order. The period reads "from → to", so a missing start
// leaves " → to". The demand flag is yes when either the demand was exceeded or the low-demand
// limit was passed. The last cell reads active bypasses then expired ones, for example "2 / 1".
std::vector<std::string> riga_statistiche(Lingua l, const db::StatisticheEsercizio& s) {
  return {s.codice,
          s.titolo,
          valore_enum_etichetta(l, "sif", "demand_mode", s.demand_mode),
          (s.dal ? data_testo(l, *s.dal) : std::string()) + " \u2192 " + data_testo(l, s.al),
          decimali_o_vuoto(s.anni, 3, l),
          intero_testo(s.domande_reali),
          intero_testo(s.domande_fallite),
          intero_testo(s.interventi_spuri),
          decimali_o_vuoto(s.frequenza_domanda, 3, l),
          decimali_o_vuoto(s.domanda_srs, 3, l),
          si_no(l, s.domanda_superata || s.oltre_bassa_domanda),
          decimali_o_vuoto(s.frequenza_spuria, 3, l),
          decimali_o_vuoto(s.spurio_srs, 3, l),
          si_no(l, s.spurio_superato),
          intero_testo(s.bypass_attivi) + " / " + intero_testo(s.bypass_scaduti)};
}

// The 11 cells follow intestazioni_guasti in order. The design and observed λDU values are shown
// with one decimal.
std::vector<std::string> riga_guasto(Lingua l, const db::StatisticheEsercizio& s, const db::GuastiDispositivo& g) {
  return {s.codice,
          g.dispositivo,
          g.tag,
          intero_testo(g.quantita),
          intero_testo(g.dangerous_detected),
          intero_testo(g.dangerous_undetected),
          intero_testo(g.safe_detected),
          intero_testo(g.safe_undetected),
          intero_testo(g.aperti),
          decimali_o_vuoto(g.lambda_du_progetto, 1, l),
          decimali_o_vuoto(g.lambda_du_osservato, 1, l)};
}

// The rows are flattened SIF by SIF in the order of `stat`, with each SIF's devices in the order
// they are listed.
std::vector<std::vector<std::string>> righe_guasti(Lingua l, const std::vector<db::StatisticheEsercizio>& stat) {
  std::vector<std::vector<std::string>> r;
  for (const auto& s : stat) {
    for (const auto& g : s.guasti) r.push_back(riga_guasto(l, s, g));
  }
  return r;
}

}  // namespace

// When a "sif" parameter is present, the three registers and both statistics sheets are narrowed
// to that one SIF. Without it, they cover all SIFs.
Esito<std::string> excel_esercizio_esporta(Connessione& c, Lingua lingua, const Json& params) {
  ContestoSezione ctx{c, lingua, lingua};
  const std::optional<std::int64_t> sif_id = parametro_intero(params, "sif");
  auto codici = righe_per_id(c, "sif", {"sif_id"});
  if (!codici) return fallisce(codici.error());
  auto dispositivi = righe_per_id(c, "device", {"manufacturer", "model"});
  if (!dispositivi) return fallisce(dispositivi.error());
  auto utenti = utenti_nomi_mappa(c);
  if (!utenti) return fallisce(utenti.error());

  auto cartella = Cartella::crea();
  if (!cartella) return fallisce(cartella.error());
  const auto& formati = (*cartella)->formati();
  const FoglioRegistro registri[] = {
      {"label.ops.demands",
       "sif_demand",
       {"sif_id", "event_date", "event_type", "outcome", "description", "root_cause", "corrective_actions",
        "reported_by"}},
      {"label.ops.bypasses",
       "sif_bypass",
       {"sif_id", "status", "bypassed_items", "reason", "compensating_measures", "start_date", "planned_end_date",
        "end_date", "authorized_by"}},
      {"label.ops.failures",
       "sif_failure",
       {"sif_id", "tag_number", "device_id", "detected_date", "failure_mode", "detected_by", "description",
        "root_cause", "corrective_actions", "closed_date"}},
  };
  for (const auto& reg : registri) {
    std::vector<std::pair<std::string_view, RigaJson>> condizioni;
    // With no sif given, the condition list stays empty and every row of the register is read.
    if (sif_id) condizioni.emplace_back("sif_id", RigaJson(*sif_id));
    auto righe = righe_filtrate(c, reg.tabella, condizioni);
    if (!righe) return fallisce(righe.error());
    std::vector<ColonnaFoglio> colonne;
    for (auto col : reg.colonne) {
      // For example, "planned_end_date" and "status" are 13 wide, while "reason" is 26.
      bool stretta = col.ends_with("date") || col == "status" || col == "outcome";
      colonne.push_back({col, stretta ? 13.0 : 26.0});
    }
    // The lambda captures `reg` by reference; it is used only within this iteration, before `reg`
    // moves on.
    auto cella = [&](const RigaJson& r, std::string_view col) {
      if (col == "sif_id") return testo_per_id(*codici, r, col);
      if (col == "device_id") return testo_per_id(*dispositivi, r, col);
      // detected_by is not mapped here and is shown through campo_testo as stored.
      if (col == "reported_by" || col == "authorized_by") return testo_per_id(*utenti, r, col);
      return campo_testo(ctx, reg.tabella, r, col);
    };
    if (auto e = foglio_righe_scrivi(**cartella, testo_traduci(lingua, reg.titolo), ctx, reg.tabella, colonne, *righe,
                                     cella, formati);
        !e) {
      return fallisce(e.error());
    }
  }

  // The statistics use the same SIF filter as the registers, so the sheets agree.
  db::FiltroEsercizio filtro;
  filtro.sif_id = sif_id;
  auto stat = db::esercizio_statistiche_calcola(c, filtro);
  if (!stat) return fallisce(stat.error());

  auto t = [&](std::string_view k) { return testo_traduci(lingua, k); };
  // This order must match riga_statistiche cell for cell; the 15 widths passed below follow the
  // same order.
  const std::vector<std::string> intestazioni_stat = {
      etichetta_campo(lingua, "sif", "sif_id"), etichetta_campo(lingua, "sif", "title"),
      etichetta_campo(lingua, "sif", "demand_mode"), t("label.ops.period"), t("label.ops.years"),
      t("label.ops.real_demands"), t("label.ops.failed_demands"), t("label.ops.spurious"), t("label.ops.demand_rate"),
      t("label.ops.demand_rate_srs"), t("label.ops.demand_rate") + " > SRS", t("label.ops.spurious_rate"),
      t("label.ops.spurious_rate_srs"), t("label.ops.spurious_rate") + " > SRS", t("label.ops.bypass_active")};
  std::vector<std::vector<std::string>> righe_stat;
  for (const auto& s : *stat) righe_stat.push_back(riga_statistiche(lingua, s));
  if (auto e = foglio_tabella_scrivi(**cartella, t("label.ops.statistics_sheet"), intestazioni_stat, righe_stat,
                                     {12, 30, 12, 24, 8, 10, 10, 10, 12, 12, 10, 12, 12, 10, 12}, formati);
      !e) {
    return fallisce(e.error());
  }
  // This order must match riga_guasto, with 11 headers and 11 widths.
  const std::vector<std::string> intestazioni_guasti = {
      etichetta_campo(lingua, "sif", "sif_id"), t("label.device"), etichetta_campo(lingua, "sif_failure", "tag_number"),
      t("label.quantity"), "DD", "DU", "SD", "SU", t("label.ops.open"), t("label.ops.lambda_du_design"),
      t("label.ops.lambda_du_observed")};
  if (auto e = foglio_tabella_scrivi(**cartella, t("label.ops.device_failures"), intestazioni_guasti,
                                     righe_guasti(lingua, *stat), {12, 26, 16, 8, 6, 6, 6, 6, 8, 14, 14}, formati);
      !e) {
    return fallisce(e.error());
  }
  // Saving is the last use of the workbook.
  return (*cartella)->salva();
}

}  // namespace qrv::report::excel
