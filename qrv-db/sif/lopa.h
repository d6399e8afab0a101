// LOPA evaluation of one stored scenario for the front end: acceptability, the risk reduction achieved
// and, when the risk is not acceptable, the additional PFD and SIL a further safety function needs.
// Recomputed on every call; nothing is stored.
#pragma once

#include <cstdint>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-base/sqlite.h"
#include "qrv-calc/lopa.h"

namespace qrv::db {

struct ValutazioneLopa {
  calc::ScenarioLopa scenario;
  double pfd_ipl_totale = 1.0;  // product of the layers' PFDs in layer order
  calc::RisultatoLopa risultato;
};

// Reads only: "db.not_found" {entity: "lopa_scenario", id}; database errors converted.
Esito<ValutazioneLopa> lopa_scenario_valuta(Connessione& c, std::int64_t scenario_id);

// {"frequenzaIniziale", "frequenzaTarget", "numeroIpl", "pfdIplTotale", "frequenzaMitigata", "rrfOttenuta",
//  "rischioAccettabile", "pfdAggiuntivaRichiesta", "silRichiesto"}
Json lopa_valutazione_json(const ValutazioneLopa& v);

}  // namespace qrv::db
