// Database files: the description of a file kind (its migrations and SQLite application id), the
// connection recipe every project or library connection follows, and the runner that checks a file's
// kind and version and brings its schema up to date.
//
// A Connessione belongs to the thread that opened it. Nothing here keeps state between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"

namespace qrv {

// One schema migration: a batch of SQL statements that brings a file to `versione` (its user_version).
// `senza_fk` runs it with foreign keys off and checks them before it commits (table rebuilds).
struct Migrazione {
  std::string_view sql;
  std::int64_t versione = 0;
  bool senza_fk = false;
};

// A database file kind: its migrations, oldest first, the application id in the file header, and the
// error key that refuses a file of this kind whose schema is not the one its version defines.
struct SchemaFile {
  std::span<const Migrazione> migrazioni;
  std::uint32_t application_id = 0;
  std::string_view chiave_schema_estraneo = "file.wrong_type";
};

// The application id of a kind: its four ASCII letters read as a big-endian integer, so the file header
// shows the letters.
constexpr std::uint32_t application_id_da_sigla(const char (&sigla)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(sigla[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(sigla[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(sigla[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(sigla[3]));
}

// The project file ('QRVF', migrations 1 to 6) and the device-library file ('QRVL', migrations 1 to 4).
extern const SchemaFile SchemaProgetto;
extern const SchemaFile SchemaLibreria;

// Sets the pragma foreign_keys (no effect inside an open transaction, as SQLite defines it).
EsitoVuoto foreign_keys_imposta(Connessione& c, bool attive);

// The recipe every project or library connection follows before any other work: open an existing regular
// file read-write by absolute path (never created: "io.invalid_path" {detail} for anything else), foreign
// keys on, busy timeout 5000 ms. No other pragma is set.
Esito<Connessione> database_connessione_apri(const std::filesystem::path& percorso);
// The same recipe for a new file, which SQLite creates at exactly this path.
Esito<Connessione> database_connessione_crea(const std::filesystem::path& percorso);

// A new file of `schema` at `percorso` (a path resolved by `percorso_risolvi`, nothing at it), made as every
// new file is (file.h): built on a connection to a temporary file that no other user can reach
// (`database_apri`, then `prepara`), renamed into place only when nothing has appeared at the name, then
// opened at its name with the recipe and `database_apri` and checked to be that very file, so SQLite
// never creates a file through a name that someone may have made a link meanwhile. "io.error" {detail}
// when what the name holds afterwards is not the file built; it is then left alone.
Esito<Connessione> database_file_nuovo(const std::filesystem::path& percorso, const SchemaFile& schema,
                                       const std::function<EsitoVuoto(Connessione&)>& prepara);

// Registers uuid_v7(), checks the file's kind and version against `schema`, checks that its schema is
// exactly the one of its version, runs the pending migrations, each in its own transaction, and checks the
// result against the last version. Keys: "file.wrong_type", "file.newer_than_app" {version},
// schema.chiave_schema_estraneo {detail}, "file.migration_foreign_keys" {version, count}, and those of
// errore_da_sqlite.
EsitoVuoto database_apri(Connessione& c, const SchemaFile& schema);

// Runs one migration in an immediate transaction, optionally checks foreign keys, then records the version
// and the application id and commits; on any failure the transaction is rolled back.
EsitoVuoto migrazione_esegui(Connessione& c, std::uint32_t application_id, const Migrazione& m,
                             bool controlla_fk);

// Runs one migration of `schema` as database_apri does: foreign keys off around a senza_fk one (and
// restored as they were), checked before it commits.
EsitoVuoto migrazione_applica(Connessione& c, const SchemaFile& schema, const Migrazione& m);

// The migrations of `schema` above version `da`, by version (equal versions keep the list order).
std::vector<const Migrazione*> migrazioni_pendenti(const SchemaFile& schema, std::int64_t da);

// Registers the SQL function uuid_v7() (no argument, a new UUID v7 text per call) on the connection.
EsitoVuoto uuid_v7_registra(Connessione& c);

}  // namespace qrv
