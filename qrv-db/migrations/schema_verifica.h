// The check that a database file holds exactly the schema of its kind and version: its tables (columns
// with types, defaults and constraints, foreign keys, indexes), indexes, triggers and views, in a
// normalised form that does not depend on how SQLite rewrote a CREATE text after ALTER TABLE.
//
// A file's schema is outside input: SQL views and triggers run with the user's authority whenever a
// statement touches their tables, so a file whose schema differs from ours is refused before anything
// else is run on it. The check reads only sqlite_master and table-valued pragmas of tables; it never runs
// a view or fires a trigger, and it writes nothing.
//
// The expected schemas are made once per process and kind, by running the kind's migrations on an
// in-memory database; they are shared between threads behind a lock. A connection belongs to its thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/migrations/database.h"

namespace qrv {

// Checks the schema on `c` against the one `schema` defines at `versione` (the schema after every
// migration up to that version; none at version 0). A difference fails with `chiave` and the parameter
// `detail` naming the first difference in name order ("unexpected view project", "sif: missing
// `column 40 pfh_total REAL ...`"). A failure to read the file or to build the expected schema is
// converted with errore_da_sqlite. The tables sqlite_stat1 and sqlite_stat4, which ANALYZE creates and
// which only steer SQLite's query planner, are accepted when they have SQLite's own form.
EsitoVuoto schema_verifica(Connessione& c, const SchemaFile& schema, std::int64_t versione, std::string_view chiave);

// The text of an SQL statement as tokens separated by one space: comments dropped, keywords and
// identifiers in lower case and without quotes, string literals kept as written.
std::string sql_normalizza(std::string_view sql);

}  // namespace qrv
