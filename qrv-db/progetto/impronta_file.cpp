// Fingerprints of project files and the process's memory of those it has opened in full.
#include "qrv-db/progetto/impronta_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qrv {

namespace {

namespace fs = std::filesystem;

// A handful of projects is all a user switches between; past that the memory starts over.
constexpr std::size_t VOCI_MASSIME = 8;

struct Voce {
  std::string chiave;
  ImprontaFile impronta;
};

std::mutex mutex_voci;
std::vector<Voce> voci;

// The idle connection and the key of its file; guarded by mutex_voci.
sqlite3* inattiva = nullptr;
std::string chiave_inattiva;

// A connection lent to a command on a file whose fingerprint was known: the fingerprint and the
// connection's data version it was lent with. Keyed by the connection; guarded by mutex_voci.
struct Prestito {
  ImprontaFile nota;
  std::int64_t versione_dati = 0;
  std::int64_t righe_cambiate = 0;  // sqlite3_total_changes64 when lent
  bool manutenzione = false;  // the command wrote rows the write path's rules never saw
};
std::map<sqlite3*, Prestito> prestiti;

std::optional<Prestito> prestito_estrai(sqlite3* db) {
  std::lock_guard blocco(mutex_voci);
  auto it = prestiti.find(db);
  if (it == prestiti.end()) return std::nullopt;
  Prestito p = it->second;
  prestiti.erase(it);
  return p;
}

// Takes the idle connection out of the keeper (the caller closes or adopts it); call with the mutex held.
sqlite3* inattiva_estrai() {
  chiave_inattiva.clear();
  return std::exchange(inattiva, nullptr);
}

// Only connections through the platform's own VFS, while it is the default, are kept or handed out: a
// test's fault VFS is installed as the default for a while, and none of its connections may outlive it.
bool vfs_della_piattaforma(sqlite3* db) {
  sqlite3_vfs* vfs = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK || !vfs) return false;
  return vfs == sqlite3_vfs_find(nullptr) && vfs == sqlite3_vfs_find("unix");
}

bool pulita(sqlite3* db) {
  if (!sqlite3_get_autocommit(db) || sqlite3_next_stmt(db, nullptr) != nullptr) return false;
  if (!vfs_della_piattaforma(db)) return false;
  int fk = 0;
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, -1, &fk) != SQLITE_OK) return false;
  return fk == 1;
}

std::optional<ImprontaFile> impronta_db_leggi(sqlite3* db, const fs::path& percorso, std::int64_t* versione_dati);
void propri_commit_ricorda(sqlite3* db, const std::string& chiave, const Prestito& prestito);

void restituisci(sqlite3* db, std::string&& chiave) {
  const auto prestito = prestito_estrai(db);
  if (chiave.empty() || !pulita(db)) {
    sqlite3_close_v2(db);
    return;
  }
  if (prestito) propri_commit_ricorda(db, chiave, *prestito);
  sqlite3* vecchia = nullptr;
  {
    std::lock_guard blocco(mutex_voci);
    vecchia = std::exchange(inattiva, db);
    chiave_inattiva = std::move(chiave);
  }
  if (vecchia) sqlite3_close_v2(vecchia);
}

// The absolute path in normal form; empty (never remembered) when the working folder cannot be read.
std::string chiave_di(const fs::path& percorso) {
  std::error_code ec;
  auto assoluto = fs::absolute(percorso, ec);
  if (ec) return {};
  return assoluto.lexically_normal().string();
}

// Page 1 of the file read through the connection's own file handle: a second descriptor of ours on the
// file would drop the process's POSIX locks on it when closed.
bool testata_leggi(sqlite3* db, std::array<unsigned char, 100>& testata) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK) return false;
  if (!f || !f->pMethods) return false;
  if (f->pMethods->xRead(f, testata.data(), static_cast<int>(testata.size()), 0) != SQLITE_OK) return false;
  static constexpr char FORMATO[] = "SQLite format 3";  // with its NUL, the first 16 bytes
  if (std::memcmp(testata.data(), FORMATO, sizeof FORMATO) != 0) return false;
  // Bytes 18 and 19 are 1 in rollback-journal mode, 2 in WAL mode.
  return testata[18] == 1 && testata[19] == 1;
}

// The first column of a one-row query as an integer; none on any failure.
std::optional<std::int64_t> intero_leggi(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return std::nullopt;
  std::optional<std::int64_t> v;
  if (sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

std::optional<ImprontaFile> impronta_sotto_lettura(sqlite3* db, const fs::path& percorso, std::int64_t* versione_dati) {
  // The first read takes the shared lock (rolling back a hot journal first); until the transaction ends no
  // other process can commit, so the header on disk is what this connection reads.
  if (!intero_leggi(db, "SELECT COUNT(*) FROM sqlite_master")) return std::nullopt;
  // Read under the same lock: it moves when any other connection has committed since this one last read.
  if (versione_dati) {
    auto v = intero_leggi(db, "PRAGMA data_version");
    if (!v) return std::nullopt;
    *versione_dati = *v;
  }
  ImprontaFile imp;
  if (!testata_leggi(db, imp.testata)) return std::nullopt;
  struct stat st {};
  if (::stat(percorso.c_str(), &st) != 0) return std::nullopt;
  // SQLite compares the inode at its own path of the file with that of the file it holds open.
  int spostato = 1;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &spostato) != SQLITE_OK || spostato) {
    return std::nullopt;
  }
  imp.dispositivo = st.st_dev;
  imp.inode = st.st_ino;
  imp.dimensione = st.st_size;
  imp.modifica_s = st.st_mtim.tv_sec;
  imp.modifica_ns = st.st_mtim.tv_nsec;
  imp.cambio_s = st.st_ctim.tv_sec;
  imp.cambio_ns = st.st_ctim.tv_nsec;
  return imp;
}

std::optional<ImprontaFile> impronta_db_leggi(sqlite3* db, const fs::path& percorso, std::int64_t* versione_dati) {
  if (!sqlite3_get_autocommit(db)) return std::nullopt;
  if (sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr) != SQLITE_OK) return std::nullopt;
  auto imp = impronta_sotto_lettura(db, percorso, versione_dati);
  // Nothing was written: ending the read is all it does.
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return imp;
}

// The command is done with a connection lent on a known file. When the file changed and the connection's
// data version did not, every commit since the lending was this connection's own, made through the write
// path that keeps stored values as the upkeep would: the new fingerprint is remembered, so the next command
// does not reopen in full. The memory moves only from the fingerprint the connection was lent with, so a
// forgetting or a full opening meanwhile wins.
void propri_commit_ricorda(sqlite3* db, const std::string& chiave, const Prestito& prestito) {
  // A command that changed no row committed nothing worth a look (a commit without row changes is left to
  // the next opening, which then opens in full).
  if (prestito.manutenzione || sqlite3_total_changes64(db) == prestito.righe_cambiate) return;
  std::int64_t versione = 0;
  const auto ora = impronta_db_leggi(db, chiave, &versione);
  if (!ora || *ora == prestito.nota || versione != prestito.versione_dati) return;
  std::lock_guard blocco(mutex_voci);
  auto it = std::find_if(voci.begin(), voci.end(), [&](const Voce& v) { return v.chiave == chiave; });
  if (it != voci.end() && it->impronta == prestito.nota) it->impronta = *ora;
}

}  // namespace

std::optional<ImprontaFile> impronta_file_leggi(Connessione& c, const fs::path& percorso, std::int64_t* versione_dati) {
  return impronta_db_leggi(c.handle(), percorso, versione_dati);
}

bool impronta_nota(const fs::path& percorso, const ImprontaFile& attuale) {
  const std::string chiave = chiave_di(percorso);
  if (chiave.empty()) return false;
  std::lock_guard blocco(mutex_voci);
  auto it = std::find_if(voci.begin(), voci.end(), [&](const Voce& v) { return v.chiave == chiave; });
  return it != voci.end() && it->impronta == attuale;
}

void impronta_ricorda(const fs::path& percorso, const ImprontaFile& impronta) {
  const std::string chiave = chiave_di(percorso);
  if (chiave.empty()) return;
  std::lock_guard blocco(mutex_voci);
  auto it = std::find_if(voci.begin(), voci.end(), [&](const Voce& v) { return v.chiave == chiave; });
  if (it != voci.end()) {
    it->impronta = impronta;
    return;
  }
  if (voci.size() >= VOCI_MASSIME) voci.clear();
  voci.push_back(Voce{chiave, impronta});
}

void impronta_dimentica(const fs::path& percorso) {
  const std::string chiave = chiave_di(percorso);
  sqlite3* chiudere = nullptr;
  {
    std::lock_guard blocco(mutex_voci);
    std::erase_if(voci, [&](const Voce& v) { return v.chiave == chiave; });
    if (inattiva && chiave_inattiva == chiave) chiudere = inattiva_estrai();
  }
  if (chiudere) sqlite3_close_v2(chiudere);
}

std::optional<Connessione> connessione_inattiva_prendi(const fs::path& percorso) {
  const std::string chiave = chiave_di(percorso);
  sqlite3* db = nullptr;
  {
    std::lock_guard blocco(mutex_voci);
    if (!inattiva) return std::nullopt;
    if (chiave.empty() || chiave_inattiva != chiave) return std::nullopt;
    db = inattiva_estrai();
  }
  if (!vfs_della_piattaforma(db)) {
    sqlite3_close_v2(db);
    return std::nullopt;
  }
  return Connessione::adotta(db);
}

void connessione_inattiva_al_termine(Connessione& c, const fs::path& percorso, const ImprontaFile& nota,
                                     std::int64_t versione_dati) {
  {
    std::lock_guard blocco(mutex_voci);
    prestiti[c.handle()] = Prestito{nota, versione_dati, sqlite3_total_changes64(c.handle()), false};
  }
  c.al_termine_restituisci(&restituisci, chiave_di(percorso));
}

void impronta_manutenzione_richiedi(Connessione& c) {
  std::lock_guard blocco(mutex_voci);
  if (auto it = prestiti.find(c.handle()); it != prestiti.end()) it->second.manutenzione = true;
}

void connessione_inattiva_chiudi() {
  sqlite3* db = nullptr;
  {
    std::lock_guard blocco(mutex_voci);
    db = inattiva_estrai();
  }
  if (db) sqlite3_close_v2(db);
}

}  // namespace qrv
