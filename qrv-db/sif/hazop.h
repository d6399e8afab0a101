// Promotion of a HAZOP entry into the hazard register: a new hazard linked from the entry, or, for an
// entry promoted before, the linked hazard brought up to date with the entry's texts and ranking.
#pragma once

#include <cstdint>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

// Roles amministratore, project_manager or safety_engineer; one transaction. Returns the hazard's id;
// "hazop.promote_requires_risk" for an entry without severity or likelihood.
Esito<std::int64_t> hazard_da_hazop_crea(Connessione& c, const Attore& attore, std::int64_t entry_id);

}  // namespace qrv::db
