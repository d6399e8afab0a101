// The operation record section: demands and trips, bypasses, detected failures, and the operating
// statistics of each SIF against its SRS and its devices' design failure rates (see registri.h).
#include <string>

#include "qrv-base/tempo.h"
#include "qrv-report/sezioni/pha/pha.h"
#include "qrv-report/sezioni/registri/registri.h"

namespace qrv::report {

namespace {

// Each column list drives both the headers and the cell order. In demands, sif_id comes first and
// reported_by last; both are filled by map lookups, and the fields in between by campo_testo.
const std::vector<std::string_view> COLONNE_DOMANDE{"sif_id",      "event_date", "event_type",         "outcome",
                                                    "description", "root_cause", "corrective_actions", "reported_by"};
// In bypasses, indexes 1 to 6 are plain fields, 7 is authorized_by (resolved to a user name) and 8
// is status.
const std::vector<std::string_view> COLONNE_BYPASS{"sif_id",     "bypassed_items",   "reason",
                                                   "compensating_measures", "start_date", "planned_end_date",
                                                   "end_date",   "authorized_by",    "status"};
// This order must match the fixed background indexes in guasti_sfondi_costruisci: 4 for
// failure_mode and 8 for closed_date.
const std::vector<std::string_view> COLONNE_GUASTI{"sif_id",      "tag_number",  "device_id",
                                                   "detected_date", "failure_mode", "detected_by",
                                                   "description", "corrective_actions", "closed_date"};

// A missing value shows as TRATTINO rather than as an empty cell.
std::string decimali_o_trattino(const ContestoSezione& ctx, const std::optional<double>& v, unsigned decimali) {
  return v ? numero_decimali_testo(*v, decimali, ctx.lingua_numeri) : std::string(TRATTINO);
}

// Red when over the design figure, green within it; none when either side is missing.
std::optional<pdf::Colore> confronto_colore(bool entrambi, bool superato) {
  // entrambi is checked first, so superato is ignored whenever either figure is missing.
  if (!entrambi) return std::nullopt;
  return superato ? REGISTRI_ROSSO : REGISTRI_VERDE;
}

pdf::blocco::Tabella tabella_domande(const ContestoSezione& ctx, const Righe& righe,
                                     const std::map<std::int64_t, std::string>& sif,
                                     const std::map<std::int64_t, std::string>& utenti) {
  pdf::blocco::Tabella t;
  t.intestazioni = intestazioni_campi(ctx, "sif_demand", COLONNE_DOMANDE);
  t.larghezze = {9, 9, 11, 9, 20, 15, 17, 10};
  for (const auto& r : righe) {
    std::vector<std::string> celle{utente_colonna_nome(r, sif, "sif_id")};
    // Starting at 1 and stopping while i + 1 < size skips the first column (sif_id) and the last
    // (reported_by). With 8 columns this covers indexes 1 to 6.
    for (std::size_t i = 1; i + 1 < COLONNE_DOMANDE.size(); ++i) celle.push_back(campo_testo(ctx, "sif_demand", r, COLONNE_DOMANDE[i]));
    celle.push_back(utente_colonna_nome(r, utenti, "reported_by"));
    std::vector<std::optional<pdf::Colore>> sfondi(COLONNE_DOMANDE.size());
    const std::string tipo = testo_colonna(r, "event_type");
    // Only real demands and spurious trips colour the event type; other types stay plain.
    if (tipo == "real_demand") sfondi[2] = REGISTRI_ARANCIO;
    if (tipo == "spurious_trip") sfondi[2] = REGISTRI_GIALLO;
    const std::string esito = testo_colonna(r, "outcome");
    // Outcome colours run green, yellow, red for success, partial, failure; any other outcome is
    // uncoloured.
    if (esito == "success") sfondi[3] = REGISTRI_VERDE;
    if (esito == "partial") sfondi[3] = REGISTRI_GIALLO;
    if (esito == "failure") sfondi[3] = REGISTRI_ROSSO;
    t.righe.push_back(std::move(celle));
    t.sfondi.push_back(std::move(sfondi));
  }
  return t;
}

pdf::blocco::Tabella tabella_bypass(const ContestoSezione& ctx, const Righe& righe,
                                    const std::map<std::int64_t, std::string>& sif,
                                    const std::map<std::int64_t, std::string>& utenti, std::string_view oggi) {
  pdf::blocco::Tabella t;
  t.intestazioni = intestazioni_campi(ctx, "sif_bypass", COLONNE_BYPASS);
  t.larghezze = {9, 14, 14, 16, 9, 9, 9, 11, 9};
  for (const auto& r : righe) {
    std::vector<std::string> celle{utente_colonna_nome(r, sif, "sif_id")};
    // Indexes 1 to 6 cover bypassed_items through end_date, in COLONNE_BYPASS order.
    for (std::size_t i = 1; i < 7; ++i) celle.push_back(campo_testo(ctx, "sif_bypass", r, COLONNE_BYPASS[i]));
    celle.push_back(utente_colonna_nome(r, utenti, "authorized_by"));
    celle.push_back(campo_testo(ctx, "sif_bypass", r, "status"));
    std::vector<std::optional<pdf::Colore>> sfondi(COLONNE_BYPASS.size());
    // Planned end and end dates are compared as 10-character text values with each other and with
    // oggi.
    const std::string fine_prevista = campo_data_testo(r, "planned_end_date");
    // An active bypass has a yellow status, and its planned end turns red once it is earlier than
    // today. Any other status is green, and the end date turns red when it is later than the
    // planned end. An empty end date is never greater, so it never turns red.
    if (testo_colonna(r, "status") == "active") {
      sfondi[8] = REGISTRI_GIALLO;
      if (!fine_prevista.empty() && fine_prevista < oggi) sfondi[5] = REGISTRI_ROSSO;
    } else {
      sfondi[8] = REGISTRI_VERDE;
      if (!fine_prevista.empty() && campo_data_testo(r, "end_date") > fine_prevista) sfondi[6] = REGISTRI_ROSSO;
    }
    t.righe.push_back(std::move(celle));
    t.sfondi.push_back(std::move(sfondi));
  }
  return t;
}

}  // namespace

// Builds each header key as "field.<tabella>.<colonna>"; for example, cyber_zone and code give
// "field.cyber_zone.code".
std::vector<std::string> intestazioni_campi(const ContestoSezione& ctx, std::string_view tabella,
                                            const std::vector<std::string_view>& colonne) {
  std::vector<std::string> out;
  out.reserve(colonne.size());
  for (auto c : colonne) {
    out.push_back(testo_traduci(ctx.lingua_testi, "field." + std::string(tabella) + "." + std::string(c)));
  }
  return out;
}

std::vector<std::vector<std::string>> guasti_righe_costruisci(const ContestoSezione& ctx, const Righe& guasti,
                                                              const std::vector<std::string_view>& colonne,
                                                              const std::map<std::int64_t, std::string>& sif,
                                                              const std::map<std::int64_t, std::string>& dispositivi) {
  std::vector<std::vector<std::string>> out;
  out.reserve(guasti.size());
  for (const auto& r : guasti) {
    std::vector<std::string> celle;
    for (auto c : colonne) {
      // sif_id and device_id are resolved through their maps; every other column is read from the
      // sif_failure fields.
      if (c == "sif_id") {
        celle.push_back(utente_colonna_nome(r, sif, c));
      } else if (c == "device_id") {
        celle.push_back(utente_colonna_nome(r, dispositivi, c));
      } else {
        celle.push_back(campo_testo(ctx, "sif_failure", r, c));
      }
    }
    out.push_back(std::move(celle));
  }
  return out;
}

std::vector<std::vector<std::optional<pdf::Colore>>> guasti_sfondi_costruisci(const Righe& guasti) {
  std::vector<std::vector<std::optional<pdf::Colore>>> out;
  out.reserve(guasti.size());
  for (const auto& r : guasti) {
    // Nine fixed backgrounds, matching COLONNE_GUASTI.
    std::vector<std::optional<pdf::Colore>> s(9);
    const std::string modo = testo_colonna(r, "failure_mode");
    // Any mode other than the two dangerous ones, an empty one included, is grey.
    s[4] = modo == "dangerous_detected"     ? REGISTRI_ARANCIO
           : modo == "dangerous_undetected" ? REGISTRI_ROSSO
                                            : REGISTRI_GRIGIO;
    // A failure with no closed date is still open and gets a yellow closed-date cell.
    if (testo_colonna(r, "closed_date").empty()) s[8] = REGISTRI_GIALLO;
    out.push_back(std::move(s));
  }
  return out;
}

pdf::blocco::Tabella statistiche_tabella(const ContestoSezione& ctx, const std::vector<db::StatisticheEsercizio>& st) {
  const Lingua l = ctx.lingua_testi;
  pdf::blocco::Tabella t;
  t.intestazioni = {testo_traduci(l, "field.sif.sif_id"),          testo_traduci(l, "label.ops.period"),
                    testo_traduci(l, "label.ops.years"),           testo_traduci(l, "label.ops.real_demands"),
                    testo_traduci(l, "label.ops.failed_demands"),  testo_traduci(l, "label.ops.spurious"),
                    testo_traduci(l, "label.ops.demand_rate"),     testo_traduci(l, "label.ops.demand_rate_srs"),
                    testo_traduci(l, "label.ops.spurious_rate"),   testo_traduci(l, "label.ops.spurious_rate_srs"),
                    testo_traduci(l, "label.ops.bypass_active")};
  t.larghezze = {10, 17, 7, 8, 8, 8, 9, 9, 9, 9, 8};
  for (const auto& e : st) {
    // A missing period start shows a dash; the period end is always present.
    const std::string inizio = e.dal ? data_testo(ctx.lingua_numeri, *e.dal) : std::string(TRATTINO);
    t.righe.push_back({e.codice, inizio + " \u2192 " + data_testo(ctx.lingua_numeri, e.al),
                       decimali_o_trattino(ctx, e.anni, 3), intero_testo(e.domande_reali),
                       intero_testo(e.domande_fallite), intero_testo(e.interventi_spuri),
                       decimali_o_trattino(ctx, e.frequenza_domanda, 3), decimali_o_trattino(ctx, e.domanda_srs, 3),
                       decimali_o_trattino(ctx, e.frequenza_spuria, 3), decimali_o_trattino(ctx, e.spurio_srs, 3),
                       intero_testo(e.bypass_attivi) + " / " + intero_testo(e.bypass_scaduti)});
    std::vector<std::optional<pdf::Colore>> s(11);
    // Any failed demand marks the failed-demands cell red.
    if (e.domande_fallite > 0) s[4] = REGISTRI_ROSSO;
    // Exceeding low demand overrides the comparison and paints the demand rate red whatever the
    // SRS figure.
    s[6] = e.oltre_bassa_domanda ? std::optional(REGISTRI_ROSSO)
                                 : confronto_colore(e.frequenza_domanda && e.domanda_srs, e.domanda_superata);
    s[8] = confronto_colore(e.frequenza_spuria && e.spurio_srs, e.spurio_superato);
    // Expired bypasses take precedence over active ones: any expired bypass is red, otherwise any
    // active bypass is yellow.
    if (e.bypass_scaduti > 0) {
      s[10] = REGISTRI_ROSSO;
    } else if (e.bypass_attivi > 0) {
      s[10] = REGISTRI_GIALLO;
    }
    t.sfondi.push_back(std::move(s));
  }
  return t;
}

// Flattens the device failure entries of every SIF into one table. It returns nullopt when no SIF
// has any, so the caller can leave out the heading as well.
std::optional<pdf::blocco::Tabella> guasti_dispositivo_tabella(const ContestoSezione& ctx,
                                                               const std::vector<db::StatisticheEsercizio>& st) {
  const Lingua l = ctx.lingua_testi;
  pdf::blocco::Tabella t;
  t.intestazioni = {testo_traduci(l, "field.sif.sif_id"),
                    testo_traduci(l, "label.device"),
                    testo_traduci(l, "field.sif_failure.tag_number"),
                    testo_traduci(l, "label.quantity"),
                    "DD",
                    "DU",
                    "SD",
                    "SU",
                    testo_traduci(l, "label.ops.open"),
                    testo_traduci(l, "label.ops.lambda_du_design"),
                    testo_traduci(l, "label.ops.lambda_du_observed")};
  t.larghezze = {10, 16, 12, 6, 5, 5, 5, 5, 6, 10, 10};
  for (const auto& e : st) {
    for (const auto& g : e.guasti) {
      t.righe.push_back({e.codice, g.dispositivo, g.tag, intero_testo(g.quantita), intero_testo(g.dangerous_detected),
                         intero_testo(g.dangerous_undetected), intero_testo(g.safe_detected),
                         intero_testo(g.safe_undetected), intero_testo(g.aperti),
                         decimali_o_trattino(ctx, g.lambda_du_progetto, 1),
                         decimali_o_trattino(ctx, g.lambda_du_osservato, 1)});
      std::vector<std::optional<pdf::Colore>> s(11);
      // A single dangerous undetected failure is enough to mark its count red.
      if (g.dangerous_undetected >= 1) s[5] = REGISTRI_ROSSO;
      if (g.aperti >= 1) s[8] = REGISTRI_GIALLO;
      // Compares the observed λDU with the design figure, but only when both are present.
      s[10] = confronto_colore(g.lambda_du_progetto && g.lambda_du_osservato, g.lambda_du_superato);
      t.sfondi.push_back(std::move(s));
    }
  }
  if (t.righe.empty()) return std::nullopt;
  return t;
}

// The optional "sif" parameter becomes an equality filter on sif_id; without it, the filter is
// empty and every row is read.
Esito<std::vector<pdf::SezionePdf>> sezione_operations_register(const ContestoSezione& ctx, const Json& params) {
  const Lingua l = ctx.lingua_testi;
  const auto sif_scelta = parametro_intero(params, "sif");
  std::vector<std::pair<std::string_view, RigaJson>> filtro;
  if (sif_scelta) filtro.emplace_back("sif_id", RigaJson(*sif_scelta));

  // The SIF map labels rows by sif_id and is also used to check that a chosen SIF exists.
  auto sif = righe_per_id(ctx.connessione, "sif", {"sif_id"});
  if (!sif) return fallisce(sif.error());
  auto utenti = utenti_nomi_mappa(ctx.connessione);
  if (!utenti) return fallisce(utenti.error());
  // Today's date is read once and shared by every bypass row.
  const std::string oggi = data_oggi();

  pdf::SezionePdf s;
  s.titolo = testo_traduci(l, "section.operations");
  // Captures s by reference, so every call appends to the section being built.
  auto nessun_elemento = [&] { s.blocchi.push_back(pdf::blocco::Nota{testo_traduci(l, "label.no_items")}); };

  s.blocchi.push_back(pdf::blocco::Titolo{testo_traduci(l, "label.ops.demands"), 2});
  auto domande = righe_filtrate(ctx.connessione, "sif_demand", filtro);
  if (!domande) return fallisce(domande.error());
  if (domande->empty()) {
    nessun_elemento();
  } else {
    s.blocchi.push_back(tabella_domande(ctx, *domande, *sif, *utenti));
  }

  s.blocchi.push_back(pdf::blocco::Titolo{testo_traduci(l, "label.ops.bypasses"), 2});
  auto bypass = righe_filtrate(ctx.connessione, "sif_bypass", filtro);
  if (!bypass) return fallisce(bypass.error());
  if (bypass->empty()) {
    nessun_elemento();
  } else {
    s.blocchi.push_back(tabella_bypass(ctx, *bypass, *sif, *utenti, oggi));
  }

  s.blocchi.push_back(pdf::blocco::Titolo{testo_traduci(l, "label.ops.failures"), 2});
  auto guasti = righe_filtrate(ctx.connessione, "sif_failure", filtro);
  if (!guasti) return fallisce(guasti.error());
  // The device map is read even when there are no failures, and its error still fails the section.
  auto dispositivi = righe_per_id(ctx.connessione, "device", {"manufacturer", "model"});
  if (!dispositivi) return fallisce(dispositivi.error());
  if (guasti->empty()) {
    nessun_elemento();
  } else {
    pdf::blocco::Tabella t;
    t.intestazioni = intestazioni_campi(ctx, "sif_failure", COLONNE_GUASTI);
    t.righe = guasti_righe_costruisci(ctx, *guasti, COLONNE_GUASTI, *sif, *dispositivi);
    t.larghezze = {9, 10, 13, 9, 12, 9, 17, 13, 8};
    t.sfondi = guasti_sfondi_costruisci(*guasti);
    s.blocchi.push_back(std::move(t));
  }

  s.blocchi.push_back(pdf::blocco::Titolo{testo_traduci(l, "label.ops.statistics"), 2});
  // A chosen SIF that does not exist has no statistics: the part shows "No items." like the registers,
  // where the statistics read would answer "not found".
  Esito<std::vector<db::StatisticheEsercizio>> statistiche{std::in_place};
  if (!sif_scelta || sif->contains(*sif_scelta)) {
    db::FiltroEsercizio f;
    f.sif_id = sif_scelta;
    statistiche = db::esercizio_statistiche_calcola(ctx.connessione, f);
    if (!statistiche) return fallisce(statistiche.error());
  }
  if (statistiche->empty()) {
    nessun_elemento();
  } else {
    s.blocchi.push_back(statistiche_tabella(ctx, *statistiche));
    // One low-demand note per flagged SIF is added after the statistics table.
    for (const auto& e : *statistiche) {
      if (!e.oltre_bassa_domanda) continue;
      s.blocchi.push_back(pdf::blocco::Nota{
          segnaposti_sostituisci(testo_traduci(l, "label.ops.low_demand_exceeded"), {{"sif", e.codice}})});
    }
    if (auto t = guasti_dispositivo_tabella(ctx, *statistiche)) {
      s.blocchi.push_back(pdf::blocco::Titolo{testo_traduci(l, "label.ops.device_failures"), 3});
      s.blocchi.push_back(std::move(*t));
    }
    // The estimate note appears only when there are statistics.
    s.blocchi.push_back(pdf::blocco::Nota{testo_traduci(l, "label.ops.note_estimate")});
  }
  return std::vector<pdf::SezionePdf>{std::move(s)};
}

}  // namespace qrv::report
