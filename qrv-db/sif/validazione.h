// The status of a SIF's validation record (sil_validation): the allowed moves and their conditions, and
// putting the SIF into operation when its validation is completed. The stage flags, dates and notes are
// edited through the generic entity commands; the status, the result, its date and who decided it
// (validated_by) move only here.
#pragma once

#include <cstdint>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

// Roles amministratore or safety_engineer; one transaction of its own. Moves: pending -> in_progress,
// in_progress -> completed (every stage set and dated; the SIF becomes operational), in_progress -> failed
// (at least one note or comment); completion and failure are final and stamp the result, its date and the
// user; the same status again changes nothing.
EsitoVuoto validazione_stato_cambia(Connessione& c, const Attore& attore, std::int64_t validazione_id,
                                    std::string_view nuovo);

}  // namespace qrv::db
