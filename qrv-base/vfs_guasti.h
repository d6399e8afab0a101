// An SQLite VFS for fault tests: it wraps the default VFS and fails the Nth counted call (read, write,
// sync, truncate, open, delete, access) with the matching SQLITE_IOERR variant (SQLITE_CANTOPEN for an
// open), once or, to stand for a disk that is gone, from that call on. The counted calls include those
// on journal files, so a test can fail every step of a transaction and check after reopening (faults
// off) that the database holds either the state before or the state after the transaction, never a mix.
//
// Only tests create one; the program never registers it. While it lives it is SQLite's default VFS, so
// every connection opened without an explicit VFS goes through it. One at a time per process; every
// connection opened through it must be closed before it is destroyed, which restores the previous
// default. Its counters are atomics; the plan is set while no statement runs.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace qrv {

enum class ChiamataVfs : unsigned {
  lettura = 1u << 0,
  scrittura = 1u << 1,
  sincronizzazione = 1u << 2,
  troncamento = 1u << 3,
  apertura = 1u << 4,
  cancellazione = 1u << 5,
  accesso = 1u << 6,
};
inline constexpr unsigned CHIAMATE_VFS_TUTTE = 0x7f;

class VfsGuasti {
 public:
  VfsGuasti();
  ~VfsGuasti();
  VfsGuasti(const VfsGuasti&) = delete;
  VfsGuasti& operator=(const VfsGuasti&) = delete;

  // Counts from zero again the calls of the kinds in `tipi` (a mask of ChiamataVfs) and fails the `n`th
  // (1-based); with `persistente` every counted call after it fails too. n = 0 fails nothing.
  void fallisci_al(std::int64_t n, bool persistente = false, unsigned tipi = CHIAMATE_VFS_TUTTE);
  // Nothing fails any more; the count goes on.
  void disarma();
  // Syncs are counted and can fail, but reach the disk only when asked: these tests never cut the power,
  // so a real fsync would change nothing they observe and only make the loops over every call slow.
  void sincronizza_davvero(bool si) { sync_reali_ = si; }
  bool sincronizza_davvero() const { return sync_reali_.load(); }
  std::int64_t chiamate() const { return contate_.load(); }
  bool colpito() const { return colpito_.load(); }
  // Runs `azione` with the name SQLite gave each main database file it closes, right after it is closed:
  // where a test acts as another program would between two steps of ours. Set while no statement runs;
  // an empty function ends it.
  void dopo_chiusura(std::function<void(const std::string& nome)> azione) { dopo_chiusura_ = std::move(azione); }
  void chiuso(const char* nome, int flag) const {
    if (dopo_chiusura_ && nome != nullptr && (flag & SQLITE_OPEN_MAIN_DB) != 0) dopo_chiusura_(nome);
  }

  // For the wrapped calls: the VFS underneath, and whether this call of kind `tipo` must fail. Counts it when its kind is counted.
  sqlite3_vfs* vfs_sotto() const { return sotto_; }
  bool deve_fallire(ChiamataVfs tipo);

 private:
  sqlite3_vfs vfs_{};
  sqlite3_vfs* sotto_ = nullptr;
  std::atomic<std::int64_t> contate_{0};
  std::atomic<std::int64_t> bersaglio_{0};
  std::atomic<unsigned> tipi_{CHIAMATE_VFS_TUTTE};
  std::atomic<bool> persistente_{false};
  std::atomic<bool> colpito_{false};
  std::atomic<bool> sync_reali_{false};
  std::function<void(const std::string&)> dopo_chiusura_;
};

}  // namespace qrv
