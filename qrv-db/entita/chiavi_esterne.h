// The foreign keys of the synchronised tables, read once per process for each schema: the delete walk
// follows them to mark what a deletion changes, and hub synchronisation turns references into global
// uids and back with them.
//
// The map is read-only once built and shared between threads; building it reads the connection given.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"

namespace qrv::db {

struct ChiaveEsterna {
  std::string tabella;             // the referencing table, a synchronised one
  std::string colonna;             // its referencing column
  std::string tabella_riferita;    // always a synchronised table
  std::string colonna_riferita;    // "rowid" when the declaration names none
  std::string azione_eliminazione; // "CASCADE", "SET NULL", "RESTRICT", ...
};

// One entry per (tabella, colonna), in the order of the synchronised-table list; references to tables
// outside that list are left out. Kept per file kind and schema version: an opened file has exactly the
// schema of its version, and an older one must not lend its keys to the others. A failed read keeps
// nothing, so the next call reads again.
Esito<std::shared_ptr<const std::vector<ChiaveEsterna>>> chiavi_esterne_leggi(Connessione& c);

// The key of one column, or none when the table is not synchronised or the column is no reference.
Esito<std::optional<ChiaveEsterna>> chiave_esterna_cerca(Connessione& c, std::string_view tabella,
                                                         std::string_view colonna);

}  // namespace qrv::db
