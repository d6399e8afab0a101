// The device-library file: how every library command opens it (creating it, with its folders, on first
// use; migrating and recomputing an existing one) and the count of its devices. A library command opens
// its own connection with libreria_file_apri, does its work and drops the connection before it answers.
#pragma once

#include <cstdint>
#include <filesystem>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"

namespace qrv::db {

// An existing file is checked and migrated (SchemaLibreria) and the stored derived values of its devices
// are recomputed in a transaction of their own. A missing file is created with its missing folders, the
// schema and a `library_meta` row `created_at`. Keys: those of database_apri ("file.wrong_type",
// "file.newer_than_app" {version}, ...), "io.error" {detail} for folders, "library.file_exists" {path}
// when something appears at the path while it is being created.
Esito<Connessione> libreria_file_apri(const std::filesystem::path& percorso);

// The path at which `libreria_file_apri` would open or create the library, absolute with its existing
// folders resolved, checked as that call checks it (no folder where a database of the process or one of
// its journals lies) and nothing made: for a path kept to be opened later, which must mean the same file
// from any working folder, must not be one that the databases open now forbid, and must have a text form
// (`percorso_da_conservare`).
Esito<std::filesystem::path> libreria_percorso_verifica(const std::filesystem::path& percorso);

Esito<std::int64_t> libreria_dispositivi_conta(Connessione& c);

}  // namespace qrv::db
