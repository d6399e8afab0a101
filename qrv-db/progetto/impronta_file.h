// What this process remembers of the project files it has opened with the full checks and upkeep, so
// that the next command on an unchanged file can skip them.
//
// Every project command opens its file anew, and the full opening (kind, version and schema checks,
// migrations, administrator seed, sync identity, standard documents, stored recomputations) costs tens of
// milliseconds on a large project even when it finds nothing to do. A file is skipped only when it is
// still the one that a full opening in this process left in order, with nothing committed since:
//
// - the fingerprint of a file is read by the connection that will serve the command, under its shared
//   lock (no other process can commit meanwhile): the first 100 bytes of the file (SQLite's header, with
//   the change counter that every committing writer in rollback-journal mode increments), the identity
//   (device and inode) of the file at the path, and its size, modification and change times. SQLite must
//   confirm that the connection's file is still the one at the path (not renamed or unlinked).
// - a fingerprint is remembered after a full opening that succeeded and took the same fingerprint before
//   and after its work, that is one in which nobody committed anything, the opening's own upkeep included.
// - this process's own commits keep the file known: a command's connection on a known file is lent with
//   that fingerprint and with its `PRAGMA data_version`, which moves only when another connection (another
//   process, the sqlite3 CLI, or a second connection of ours) has committed. When the command is done, a
//   changed file with an unmoved data version was changed by that command alone, through the write path
//   that keeps the stored values as the upkeep would, and its new fingerprint is remembered. A command
//   that writes rows past those rules (a hub pull) asks for the upkeep instead
//   (impronta_manutenzione_richiedi), and so does any doubt: the file is then opened in full.
// - a file in WAL mode has none: its commits need not touch the counter. Nor has a file whose header
//   cannot be read, and any failure of the full opening forgets the path, so a removed, replaced or
//   damaged file fails every command just as it did before.
//
// The memory is process-local, tiny (a few paths, keyed by the absolute path) and guarded by a mutex;
// a Connessione still belongs to one thread. When in doubt the answer is "not known": a full opening.
//
// Beside the fingerprints the process keeps one idle connection: the last one that served a command on a
// file whose fingerprint was known. Parsing a project's schema is most of what a fresh connection costs, so
// the next command on the same file takes that connection back, after the same fingerprint test through it
// (SQLite itself drops its page cache and parsed schema when another writer committed). Its idle prepared
// statements stay with it, so the next command does not prepare the same queries again; they hold no result
// and no lock, and SQLite prepares one again when the schema changed. A connection is kept only when it ends
// clean (no open transaction, no statement still in use, foreign keys on) and only when it
// goes through the platform's own VFS while that is the default: a test that installs a fault VFS never gets
// an older connection, and no connection through that VFS outlives it.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>

#include "qrv-base/sqlite.h"

namespace qrv {

struct ImprontaFile {
  std::array<unsigned char, 100> testata{};
  dev_t dispositivo = 0;
  ino_t inode = 0;
  std::int64_t dimensione = 0;
  std::int64_t modifica_s = 0, modifica_ns = 0;
  std::int64_t cambio_s = 0, cambio_ns = 0;
  bool operator==(const ImprontaFile&) const = default;
};

// The fingerprint of the file behind `c` (opened from `percorso`, outside any transaction); none when it
// cannot be taken for certain. Runs and ends a read of its own; `versione_dati`, when given, receives the
// connection's data version read under the same lock. `sotto_lettura`, when given, runs with the fingerprint
// before that read ends: what it reads through `c` sees the same state of the file, under the same lock.
std::optional<ImprontaFile> impronta_file_leggi(Connessione& c, const std::filesystem::path& percorso,
                                                std::int64_t* versione_dati = nullptr,
                                                const std::function<void(const ImprontaFile&)>& sotto_lettura = {});

// True when `attuale` is the fingerprint remembered for the path after its last full opening.
bool impronta_nota(const std::filesystem::path& percorso, const ImprontaFile& attuale);
void impronta_ricorda(const std::filesystem::path& percorso, const ImprontaFile& impronta);
// Forgets the fingerprint of the path and closes the idle connection kept for it.
void impronta_dimentica(const std::filesystem::path& percorso);

// The idle connection kept for the path, if any (it still has to pass the fingerprint test).
std::optional<Connessione> connessione_inattiva_prendi(const std::filesystem::path& percorso);
// Marks `c`, opened from `percorso` and found with the remembered fingerprint `nota` and the data version
// `versione_dati` (read together), to become the idle connection when its command is done with it; what
// the command alone committed meanwhile is remembered then.
void connessione_inattiva_al_termine(Connessione& c, const std::filesystem::path& percorso, const ImprontaFile& nota,
                                     std::int64_t versione_dati);
// The command on `c` wrote rows that the upkeep may have to mend: its commits are not remembered, and the
// next command opens the file in full. Nothing for a connection that was not lent on a known file.
void impronta_manutenzione_richiedi(Connessione& c);
// Closes the idle connection (a project closed or another one opened).
void connessione_inattiva_chiudi();

}  // namespace qrv
