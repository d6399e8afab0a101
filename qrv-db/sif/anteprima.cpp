// The calculation preview, the compliance inputs it loads and the conversion of engine failures.
#include "qrv-db/sif/anteprima.h"

#include <algorithm>
#include <string>

#include "qrv-db/entita/entita.h"
#include "qrv-db/sif/ingresso.h"
#include "qrv-db/sif/righe.h"
#include "qrv-db/sif/serializza.h"

namespace qrv::db {

namespace {

// Names are joined with ", ", e.g. {"a", "b"} gives "a, b"; an empty list gives empty text.
std::string nomi_unisci(const std::vector<std::string>& nomi) {
  std::string s;
  for (const auto& n : nomi) s += (s.empty() ? "" : ", ") + n;
  return s;
}

ErroreApp errore_sottosistema(std::string chiave, const calc::ErroreCalcolo& e) {
  ErroreApp err = errore_crea(std::move(chiave));
  // The subsystem param is added only when the engine names one.
  if (e.sottosistema) err.con("subsystem", calc::sottosistema_nome(*e.sottosistema));
  return err;
}

ErroreApp errore_dispositivi(std::string chiave, const calc::ErroreCalcolo& e) {
  return errore_sottosistema(std::move(chiave), e).con("devices", nomi_unisci(e.dispositivi));
}

// The code is 0, and only the message tells these failures apart.
ErroreApp errore_db(const char* messaggio) { return errore_da_sqlite(ErroreSqlite{0, messaggio}); }

// A column that must hold a number: an integer is taken as a real; NULL or text fail.
Esito<double> reale_obbligatorio(const Istruzione& st, int i) {
  const int t = st.tipo(i);
  if (t == SQLITE_INTEGER) return static_cast<double>(st.intero(i));
  if (t == SQLITE_FLOAT) return st.reale(i);
  return fallisce(errore_db("srs value missing or not a number"));
}

// NULL gives none. Text still fails, as in reale_obbligatorio.
Esito<std::optional<double>> reale_facoltativo(const Istruzione& st, int i) {
  if (st.nullo(i)) return std::optional<double>{};
  auto v = reale_obbligatorio(st, i);
  if (!v) return fallisce(v.error());
  return std::optional<double>{*v};
}

Esito<std::int64_t> intero_obbligatorio(const Istruzione& st, int i) {
  // A REAL value fails too, e.g. 12.0 in proof_test_interval.
  if (st.tipo(i) != SQLITE_INTEGER) return fallisce(errore_db("srs value missing or not an integer"));
  return st.intero(i);
}

// Reads the SIF's srs row; when there is none, the result is none and is handed to the compliance
// check as none. The first four columns are required, and the last three may be NULL.
Esito<std::optional<calc::RequisitiSrs>> srs_leggi(Connessione& c, std::int64_t sif_id) {
  auto st = c.prepara(
      "SELECT sil_requirement, pfd_target, proof_test_interval, response_time_requirement, process_safety_time, "
      "demand_rate,\n                    max_spurious_trip_rate\n             FROM srs WHERE sif_id = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({sif_id}); !r) return fallisce(r.error());
  auto p = st->passo();
  if (!p) return fallisce(p.error());
  if (!*p) return std::optional<calc::RequisitiSrs>{};
  calc::RequisitiSrs srs;
  auto sil = intero_obbligatorio(*st, 0);
  if (!sil) return fallisce(sil.error());
  // A sil_requirement outside 0..255 becomes 0 instead of failing.
  srs.sil_requirement = *sil >= 0 && *sil <= 255 ? static_cast<std::uint8_t>(*sil) : 0;
  auto pfd = reale_obbligatorio(*st, 1);
  if (!pfd) return fallisce(pfd.error());
  srs.pfd_target = *pfd;
  auto intervallo = intero_obbligatorio(*st, 2);
  if (!intervallo) return fallisce(intervallo.error());
  srs.proof_test_interval = *intervallo;
  auto risposta = reale_obbligatorio(*st, 3);
  if (!risposta) return fallisce(risposta.error());
  srs.response_time_requirement = *risposta;
  // The pointer order must match the SELECT's column order from index 4 on.
  std::optional<double>* facoltativi[3] = {&srs.process_safety_time, &srs.demand_rate, &srs.max_spurious_trip_rate};
  for (int i = 0; i < 3; ++i) {
    auto v = reale_facoltativo(*st, 4 + i);
    if (!v) return fallisce(v.error());
    *facoltativi[i] = *v;
  }
  return std::optional<calc::RequisitiSrs>{srs};
}

}  // namespace

ErroreApp errore_calcolo_converti(const calc::ErroreCalcolo& e) {
  using T = calc::TipoErroreCalcolo;
  // Each engine failure gets its own key. Failures tied to devices carry the device names joined
  // by nomi_unisci; the others carry the subsystem when the engine names one.
  switch (e.tipo) {
    case T::DatiPfhMancanti:
      return errore_dispositivi("sif.missing_pfh", e);
    case T::IntervalloDiagnosticoMancante:
      return errore_dispositivi("sif.missing_diagnostic_interval", e);
    case T::LambdaNegativo:
      return errore_crea("sif.negative_lambda");
    case T::LambdaDuHdmNegativo:
      return errore_crea("sif.negative_lambda_du_hdm");
    case T::IntervalloDiagnosticoNegativo:
      return errore_crea("sif.negative_diagnostic_interval");
    // Failures the engine reports beyond the historic five: each has its own key, so the front end
    // never shows a number that could not be computed soundly.
    case T::DatiPfdMancanti:
      return errore_dispositivi("sif.missing_failure_data", e);
    case T::VotingNonValido:
      return errore_sottosistema("sif.invalid_voting", e).con("voting", e.dettaglio);
    case T::RisultatoNonValido:
      return errore_sottosistema("sif.invalid_result", e);
    case T::GruppoTroppoGrande:
      return errore_sottosistema("sif.voting_group_too_large", e).con("value", e.valore).con("max", e.limite);
    case T::TempoMissioneEccessivo:
      return errore_sottosistema("sif.mission_time_too_long", e).con("value", e.valore).con("max", e.limite);
  }
  // Reached only for a tipo that no case matches.
  return errore_crea("sif.invalid_result");
}

Esito<calc::ValutazioneSif> sif_valuta_app(const calc::IngressoSif& ingresso) {
  auto v = calc::sif_valuta(ingresso);
  if (!v) return fallisce(errore_calcolo_converti(v.error()));
  return std::move(*v);
}

// Reads one device by rowid; a missing row fails with db.not_found and the id.
Esito<std::optional<std::uint8_t>> capacita_sistematica_leggi(Connessione& c, std::int64_t dispositivo_id) {
  // The two columns that decide it, read as the device's row would read them.
  auto riga = c.prepara("SELECT systematic_capability, is_composite FROM device WHERE rowid = ?1");
  if (!riga) return fallisce(riga.error());
  if (auto r = riga->lega_tutti({dispositivo_id}); !r) return fallisce(r.error());
  auto trovata = riga->passo();
  if (!trovata) return fallisce(trovata.error());
  if (!*trovata) return fallisce(errore_crea("db.not_found").con("entity", "device").con("id", dispositivo_id));
  // An own value is any number (a real cut toward zero) or a boolean, as long as it fits a small integer.
  const RigaJson propria = valore_json_da_sql(*riga, 0);
  // The device's own value wins whenever it reads as a small integer.
  if (auto v = json_piccolo_intero(&propria)) return v;
  const RigaJson composito = valore_json_da_sql(*riga, 1);
  // Without an own value, only a device whose is_composite is exactly 1 looks at its components;
  // any other gives none.
  if (json_intero(&composito) != std::optional<std::int64_t>{1}) return std::optional<std::uint8_t>{};
  // Only one level is read: each component's own column, not the components of a composite
  // component.
  auto st = c.prepara(
      "SELECT d.systematic_capability FROM device_component c JOIN device d ON d.id = c.device_id "
      "WHERE c.parent_id = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({dispositivo_id}); !r) return fallisce(r.error());
  std::optional<std::uint8_t> minimo;
  bool manca = false;
  for (;;) {
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (!*p) break;
    const RigaJson valore = valore_json_da_sql(*st, 0);
    const auto v = json_piccolo_intero(&valore);
    // One component without a usable value makes the whole result none. E.g. components 2 and 3
    // give 2, while components 2 and NULL give none. A composite with no components also gives
    // none, since minimo stays empty.
    if (!v) manca = true;
    else minimo = minimo ? std::min(*minimo, *v) : *v;
  }
  if (manca) return std::optional<std::uint8_t>{};
  return minimo;
}

namespace {

// The capabilities of one subsystem taken from the SIF's sif_device rows.
Esito<std::vector<std::optional<std::uint8_t>>> capacita_da_righe(Connessione& c,
                                                                  const std::vector<RigaSifDispositivo>& righe,
                                                                  std::string_view sottosistema) {
  std::vector<std::int64_t> ids;
  for (const auto& r : righe) {
    // Rows of other subsystems are skipped, and the capacities follow the row order. A matching
    // row without a device_id fails the whole read.
    if (r.sottosistema != sottosistema) continue;
    if (!r.device_id) return fallisce(errore_db("column 0 is not an integer"));
    ids.push_back(*r.device_id);
  }
  std::vector<std::optional<std::uint8_t>> capacita;
  capacita.reserve(ids.size());
  for (std::int64_t id : ids) {
    auto v = capacita_sistematica_leggi(c, id);
    if (!v) return fallisce(v.error());
    capacita.push_back(*v);
  }
  return capacita;
}

}  // namespace

Esito<std::vector<std::optional<std::uint8_t>>> capacita_sistematiche_sottosistema(Connessione& c, std::int64_t sif_id,
                                                                                   std::string_view sottosistema) {
  // Only names listed in SOTTOSISTEMI are accepted; any other fails before any query.
  if (std::find(std::begin(SOTTOSISTEMI), std::end(SOTTOSISTEMI), sottosistema) == std::end(SOTTOSISTEMI)) {
    return fallisce(errore_db("unknown subsystem"));
  }
  auto righe = sif_dispositivi_righe_leggi(c, sif_id);
  if (!righe) return fallisce(righe.error());
  return capacita_da_righe(c, *righe, sottosistema);
}

Esito<calc::Conformita> requisiti_srs_carica(Connessione& c, std::int64_t sif_id, const calc::IngressoSif& ingresso,
                                             const calc::ValutazioneSif& valutazione) {
  auto righe = sif_dispositivi_righe_leggi(c, sif_id);
  if (!righe) return fallisce(righe.error());
  calc::CapacitaDispositivi capacita;
  // The list for SOTTOSISTEMI[i] is stored at capacita[i], so the index order of the first three
  // entries decides which subsystem each slot holds.
  for (int i = 0; i < 3; ++i) {
    auto lista = capacita_da_righe(c, *righe, SOTTOSISTEMI[i]);
    if (!lista) return fallisce(lista.error());
    capacita[i] = std::move(*lista);
  }
  auto srs = srs_leggi(c, sif_id);
  if (!srs) return fallisce(srs.error());
  // The evaluation's dettaglio, the capacities and the SRS, possibly none, go together into the
  // compliance check.
  return calc::conformita_verifica(ingresso, valutazione.dettaglio, capacita, *srs);
}

// Three steps run in order, and the first failure stops: load the input, evaluate it, then check
// compliance, which needs both the input and the evaluation.
Esito<CalcoloSif> sif_calcolo_esegui(Connessione& c, std::int64_t sif_id) {
  CalcoloSif r;
  auto ingresso = sif_ingresso_carica(c, sif_id);
  if (!ingresso) return fallisce(ingresso.error());
  r.ingresso = std::move(*ingresso);
  auto valutazione = sif_valuta_app(r.ingresso);
  if (!valutazione) return fallisce(valutazione.error());
  r.valutazione = std::move(*valutazione);
  auto conformita = requisiti_srs_carica(c, sif_id, r.ingresso, r.valutazione);
  if (!conformita) return fallisce(conformita.error());
  r.conformita = std::move(*conformita);
  return r;
}

Esito<AnteprimaCalcolo> verifica_calcola(Connessione& c, std::int64_t sif_id) {
  auto calcolo = sif_calcolo_esegui(c, sif_id);
  if (!calcolo) return fallisce(calcolo.error());
  AnteprimaCalcolo a;
  a.sil_target = calcolo->ingresso.sil_target;
  a.bande = calc::bande_sil(calcolo->ingresso.modalita_domanda);
  const double pfd = calcolo->valutazione.dettaglio.pfdTotale;
  // The RRF is set only in low-demand mode with a positive PFD, e.g. a PFD of 0.002 gives 500;
  // otherwise it is not set here.
  if (calcolo->valutazione.modalitaDomanda == calc::ModalitaDomanda::bassa && pfd > 0) a.rrf = 1.0 / pfd;
  a.valutazione = std::move(calcolo->valutazione);
  a.conformita = std::move(calcolo->conformita);
  return a;
}

Json anteprima_json(const AnteprimaCalcolo& a) {
  Json o = Json::object();
  // Widened so the SIL target is written as a plain number.
  o["silTarget"] = static_cast<std::uint64_t>(a.sil_target);
  valutazione_serializza(o, a.valutazione);
  conformita_serializza(o, a.conformita);
  Json bande = Json::array();
  for (const auto& b : a.bande) {
    Json banda = Json::object();
    banda["sil"] = static_cast<std::uint64_t>(b.sil);
    banda["minimo"] = b.low;
    banda["massimo"] = b.high;
    bande.push_back(std::move(banda));
  }
  o["bande"] = std::move(bande);
  // An unset RRF is written as null.
  o["rrf"] = a.rrf ? Json(*a.rrf) : Json(nullptr);
  return o;
}

}  // namespace qrv::db
