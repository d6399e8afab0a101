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

Esito<std::int64_t> libreria_dispositivi_conta(Connessione& c);

// "io.error" {detail} when `percorso` is, after links, the library file or its -journal or -wal: an
// output renamed there would destroy the library it was read from.
EsitoVuoto libreria_uscita_verifica(const std::filesystem::path& libreria, const std::filesystem::path& percorso);

}  // namespace qrv::db
