// The copy of a SIF with its devices: a new function in design under the next code of the source's code
// family, detached from any cause and effect matrix and without the source's results, revisions or other
// records.
#pragma once

#include <cstdint>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

// Roles amministratore or safety_engineer; one transaction. Returns the new SIF's id.
Esito<std::int64_t> sif_duplica(Connessione& c, const Attore& attore, std::int64_t sif_id);

}  // namespace qrv::db
