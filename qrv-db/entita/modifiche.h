// Change marks: every row of a synchronised project table that the program writes is marked in
// dirty_entity until the next saved version turns the marks into audit-log entries.
#pragma once

#include <cstdint>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"

namespace qrv {

// Marks (table, rowid) as changed inside the caller's transaction; a row keeps at most one mark.
EsitoVuoto entita_segna_modificata(Connessione& c, std::string_view tabella, std::int64_t id);

}  // namespace qrv
