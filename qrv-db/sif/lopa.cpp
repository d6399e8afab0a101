// LOPA evaluation of a stored scenario.
#include "qrv-db/sif/lopa.h"

#include "qrv-db/entita/entita.h"
#include "qrv-db/sif/righe.h"

namespace qrv::db {

Esito<ValutazioneLopa> lopa_scenario_valuta(Connessione& c, std::int64_t scenario_id) {
  auto riga = entita_carica(c, "lopa_scenario", scenario_id);
  if (!riga) return fallisce(riga.error());
  ValutazioneLopa v;
  // Missing frequencies become 0.0, and the engine decides what such a scenario evaluates to.
  v.scenario.frequenza_iniziale = riga_reale(*riga, "initiating_event_frequency").value_or(0.0);
  v.scenario.frequenza_target = riga_reale(*riga, "target_frequency").value_or(0.0);
  auto st = c.prepara("SELECT pfd FROM lopa_layer WHERE scenario_id = ?1 ORDER BY sort_order, id");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({scenario_id}); !r) return fallisce(r.error());
  for (;;) {
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (!*p) break;
    const int tipo = st->tipo(0);
    // A NULL or text pfd fails the whole evaluation. An integer pfd is accepted and read as a
    // real.
    if (tipo != SQLITE_FLOAT && tipo != SQLITE_INTEGER) {
      return fallisce(errore_da_sqlite(ErroreSqlite{0, "layer pfd is not a number"}));
    }
    v.scenario.pfd_layer.push_back(st->reale(0));
  }
  // Each layer's PFD is multiplied into pfd_ipl_totale in layer order. This total is only
  // reported; the engine takes the layers from the scenario.
  for (double pfd : v.scenario.pfd_layer) v.pfd_ipl_totale *= pfd;
  v.risultato = calc::lopa_calcola(v.scenario);
  return v;
}

Json lopa_valutazione_json(const ValutazioneLopa& v) {
  const auto& r = v.risultato;
  Json o = Json::object();
  o["frequenzaIniziale"] = v.scenario.frequenza_iniziale;
  o["frequenzaTarget"] = v.scenario.frequenza_target;
  o["numeroIpl"] = static_cast<std::uint64_t>(v.scenario.pfd_layer.size());
  o["pfdIplTotale"] = v.pfd_ipl_totale;
  o["frequenzaMitigata"] = r.frequenza_mitigata;
  // rrfOttenuta is null when the engine gives no RRF.
  o["rrfOttenuta"] = r.rrf ? Json(*r.rrf) : Json(nullptr);
  // rischioAccettabile has three states: null when the scenario is not evaluable, otherwise
  // whether the mitigated risk is acceptable.
  o["rischioAccettabile"] = r.stato == calc::StatoLopa::non_valutabile ? Json(nullptr)
                                                                       : Json(r.stato == calc::StatoLopa::accettabile);
  o["pfdAggiuntivaRichiesta"] = r.pfd_aggiuntiva ? Json(*r.pfd_aggiuntiva) : Json(nullptr);
  // silRichiesto is widened to an unsigned 64-bit integer for the JSON number.
  o["silRichiesto"] = static_cast<std::uint64_t>(r.sil_richiesto);
  return o;
}

}  // namespace qrv::db
