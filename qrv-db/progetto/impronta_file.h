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
// - a fingerprint is remembered only after a full opening that succeeded and took the same fingerprint
//   before and after its work, that is one in which nobody committed anything, the opening's own upkeep
//   included. A commit by this program's own commands changes the counter too, so the command after any
//   write gets the full opening again (which might still have work to do, such as a PFH total after a
//   recorded verification), and the one after that is cheap again.
// - a file in WAL mode has none: its commits need not touch the counter. Nor has a file whose header
//   cannot be read, and any failure of the full opening forgets the path, so a removed, replaced or
//   damaged file fails every command just as it did before.
//
// The memory is process-local, tiny (a few paths, keyed by the absolute path) and guarded by a mutex;
// a Connessione still belongs to one thread. When in doubt the answer is "not known": a full opening.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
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
// cannot be taken for certain. Runs and ends a read transaction of its own.
std::optional<ImprontaFile> impronta_file_leggi(Connessione& c, const std::filesystem::path& percorso);

// True when `attuale` is the fingerprint remembered for the path after its last full opening.
bool impronta_nota(const std::filesystem::path& percorso, const ImprontaFile& attuale);
void impronta_ricorda(const std::filesystem::path& percorso, const ImprontaFile& impronta);
void impronta_dimentica(const std::filesystem::path& percorso);

}  // namespace qrv
