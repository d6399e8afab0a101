// Applying the rows of a change package to a project database (the hub's master copy on a commit, the
// workstation's own file on a pull): rows are found by global uid, references turned back into local ids,
// only what the other side changed is written, the database's own cascades are followed, and what really
// changed is recorded as pulled versions with audit rows that are never pushed again. Also the lookups
// that the rest of synchronisation shares: the table check, the rowid of a global uid, the local id of a
// reference.
//
// Everything runs inside the caller's transaction and begins none; on failure the caller rolls back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/chiavi_esterne.h"
#include "qrv-sync/package.h"

namespace qrv::sync {

using db::ChiaveEsterna;

// What the caller leaves out or forces (all empty when a push is committed).
struct FiltroApplicazione {
  std::set<std::pair<std::string, std::string>> escluse;                   // (table, global uid)
  std::set<std::tuple<std::string, std::string, std::string>> campi_mio;   // (table, global uid, column)
  std::set<std::pair<std::string, std::string>> righe_loro;                // (table, global uid)
};

// Columns never written from a package (and never shown as a change): local ids, the identity columns,
// the signing secret, the sync fingerprint and password hashes.
bool colonna_mai_applicata(std::string_view tabella, std::string_view colonna);

// "sync.unknown_entity" {entity} unless the name is one of the synchronised tables.
EsitoVuoto entita_sync_verifica(std::string_view tabella);
// The local rowid of the row with that global uid; "db.unknown_table" {table} for another table.
Esito<std::optional<std::int64_t>> rowid_per_global_uid_leggi(Connessione& c, std::string_view tabella,
                                                              std::string_view global_uid);
// The local value of the referenced column of the row with that global uid, or none.
Esito<std::optional<std::int64_t>> riferimento_locale_cerca(Connessione& c, const ChiaveEsterna& k,
                                                            std::string_view global_uid);
// The SQL value to write for a package value: references by global uid ("sync.missing_reference"
// {table, column} unless ON DELETE SET NULL), arrays and objects "sync.invalid_value" {table, column}.
Esito<ValoreSql> valore_sql_da_json(Connessione& c, std::string_view tabella, std::string_view colonna,
                                    const RigaJson& valore);

// Applies the rows in runs of one version; gives the number of rows that wrote something. Rows go in the
// list's order except where a row needs another first: a row referencing a row absent here follows the row
// that writes it, a delete follows the deletes of the rows that referenced its row. A create or
// update of a row that a later row of the list deletes is not applied, nor a delete of a row that a later
// row creates again; a row that fails for a missing reference or a refused delete is tried again after the
// others while the retries make progress. A UNIQUE collision outside global_uid is
// "sync.unique_collision" {table, column, entityGlobalUid}; it is retried too, and a row put off whose row a
// later row of the list has written meanwhile is dropped as overtaken. `battito`, when given, runs before each row:
// the hub commit touches its lock there, so a long application never lets the lock look stale.
Esito<std::uint64_t> righe_package_applica(Connessione& c, const std::vector<VersionePackage>& versioni,
                                           const std::vector<RigaPackage>& righe, const FiltroApplicazione& filtro,
                                           const std::function<void()>& battito = {});

// The application above with rows put back besides (`ripristino`, references by global uid): both lists
// go in together in the order of their dependencies, so a row put back that needs a row of the package
// follows it and the other way round. The rows put back are neither recorded as a pulled version nor
// counted: the caller records them as its own change.
Esito<std::uint64_t> righe_pull_applica(Connessione& c, const std::vector<VersionePackage>& versioni,
                                        const std::vector<RigaPackage>& righe, const std::vector<RigaPackage>& ripristino,
                                        const FiltroApplicazione& filtro);

}  // namespace qrv::sync
