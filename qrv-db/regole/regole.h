// The validation rules of the entity layer: every row that the generic insert and update write passes
// regole_applica first, which chooses the rule set of the table and may refuse the row, normalise its
// values or write derived values into it. Tables without rules pass unchanged.
//
// The rules hold no state, check no user rights and work on the caller's connection and transaction.
#pragma once

#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"

namespace qrv::db {

// `precedente` is the stored row on an update (none on an insert); `riga` is the row about to be written
// (on an update the stored row with the changes applied), changed in place.
EsitoVuoto regole_applica(Connessione& c, std::string_view tabella, const RigaJson* precedente, RigaJson& riga);

}  // namespace qrv::db
