// Recomputation of stored device and SIF values when a file is opened, so that rows written by an older
// schema, an import or another workstation agree with the program's current rules. When nothing is out of
// date nothing is written: no updated_at, no change mark.
//
// Each routine runs in its own transaction on the caller's connection; the first failure rolls back the
// whole run and is returned.
#pragma once

#include <cstdint>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/libreria/dispositivi.h"

namespace qrv::db {

// Composites with members get the architecture and SFF of their members (and their SIL unless it is set
// by hand); every other device not set by hand gets the SIL its architecture allows. The values are
// computed by the same functions as on the write path. Returns the number of devices changed; project
// rows changed are marked, library rows are not.
Esito<std::int64_t> dispositivi_ricalcola(Connessione& c, const TabelleDispositivi& t);

// Fills the PFH total of high-demand SIFs that have none from their current high-demand verification;
// with several current verifications the highest revision (then the highest id) counts. Returns the
// number of SIFs filled.
Esito<std::int64_t> sif_pfh_ricalcola(Connessione& c);

// The open-time upkeep of stored values: devices first, then the PFH totals.
EsitoVuoto valori_memorizzati_ricalcola(Connessione& c);

}  // namespace qrv::db
