// Fingerprints of project files and the process's memory of those it has opened in full.
#include "qrv-db/progetto/impronta_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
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

// The idle connection, with its idle statements, and the key of its file; guarded by mutex_voci.
// Never destroyed, so the process's exit closes nothing that a command on another thread may still hold.
ConnessioneInattiva& inattiva = *new ConnessioneInattiva();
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

// Takes the idle connection out of the keeper (the caller closes or adopts it, outside the lock); call
// with the mutex held.
ConnessioneInattiva inattiva_estrai() {
  chiave_inattiva.clear();
  return std::exchange(inattiva, ConnessioneInattiva());
}

// Only connections through the platform's own VFS, while it is the default, are kept or handed out: a
// test's fault VFS is installed as the default for a while, and none of its connections may outlive it.
bool vfs_della_piattaforma(sqlite3* db) {
  sqlite3_vfs* vfs = connessione_vfs_sotto(db);
  return vfs && vfs == sqlite3_vfs_find(nullptr) && vfs == sqlite3_vfs_find("unix");
}

bool pulita(const ConnessioneInattiva& c) {
  sqlite3* db = c.handle();
  if (!sqlite3_get_autocommit(db) || !c.solo_istruzioni_inattive()) return false;
  if (!vfs_della_piattaforma(db)) return false;
  int fk = 0;
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, -1, &fk) != SQLITE_OK) return false;
  return fk == 1;
}

std::optional<ImprontaFile> impronta_db_leggi(sqlite3* db, const fs::path& percorso, std::int64_t* versione_dati);
void propri_commit_ricorda(sqlite3* db, const std::string& chiave, const Prestito& prestito);

// Takes back a connection lent to a command; one that did not end clean is closed here (`c` ends).
void restituisci(ConnessioneInattiva&& c, std::string&& chiave) {
  const auto prestito = prestito_estrai(c.handle());
  if (chiave.empty() || !pulita(c)) return;
  if (prestito) propri_commit_ricorda(c.handle(), chiave, *prestito);
  ConnessioneInattiva vecchia;
  {
    std::lock_guard blocco(mutex_voci);
    vecchia = std::exchange(inattiva, std::move(c));
    chiave_inattiva = std::move(chiave);
  }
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

// The fingerprint's query. Its one row names the connection's data version, which moves when any other
// connection has committed since this one last read. Until the statement ends, its read keeps the shared
// lock that its first read took (rolling back a hot journal first): no other process can commit meanwhile,
// so the header on disk is what this connection reads.
constexpr const char* SQL_LETTURA =
    "SELECT data_version, (SELECT COUNT(*) FROM sqlite_master) FROM pragma_data_version";

// Runs the fingerprint's query `st` on `db` up to its row and takes the fingerprint under its lock; the
// caller ends the statement.
std::optional<ImprontaFile> impronta_sotto_lettura(sqlite3* db, sqlite3_stmt* st, const fs::path& percorso,
                                                   std::int64_t* versione_dati) {
  if (sqlite3_step(st) != SQLITE_ROW) return std::nullopt;
  if (versione_dati) *versione_dati = sqlite3_column_int64(st, 0);
  ImprontaFile imp;
  if (!testata_leggi(db, imp.testata)) return std::nullopt;
  struct stat info {};
  if (::stat(percorso.c_str(), &info) != 0) return std::nullopt;
  // SQLite compares the inode at its own path of the file with that of the file it holds open.
  int spostato = 1;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &spostato) != SQLITE_OK || spostato) {
    return std::nullopt;
  }
  imp.dispositivo = info.st_dev;
  imp.inode = info.st_ino;
  imp.dimensione = info.st_size;
  imp.modifica_s = info.st_mtim.tv_sec;
  imp.modifica_ns = info.st_mtim.tv_nsec;
  imp.cambio_s = info.st_ctim.tv_sec;
  imp.cambio_ns = info.st_ctim.tv_nsec;
  return imp;
}

// The fingerprint through a bare handle (a connection no Connessione holds), outside any transaction.
std::optional<ImprontaFile> impronta_db_leggi(sqlite3* db, const fs::path& percorso, std::int64_t* versione_dati) {
  if (!sqlite3_get_autocommit(db)) return std::nullopt;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, SQL_LETTURA, -1, &st, nullptr) != SQLITE_OK) return std::nullopt;
  auto imp = impronta_sotto_lettura(db, st, percorso, versione_dati);
  sqlite3_finalize(st);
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

std::optional<ImprontaFile> impronta_file_leggi(Connessione& c, const fs::path& percorso, std::int64_t* versione_dati,
                                                const std::function<void(const ImprontaFile&)>& sotto_lettura) {
  if (c.in_transazione()) return std::nullopt;
  // Through the connection's own store: a kept connection does not prepare it again at each command.
  auto st = c.prepara(SQL_LETTURA);
  if (!st) return std::nullopt;
  auto imp = impronta_sotto_lettura(c.handle(), st->handle(), percorso, versione_dati);
  if (imp && sotto_lettura) sotto_lettura(*imp);
  return imp;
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
  ConnessioneInattiva chiudere;
  std::lock_guard blocco(mutex_voci);
  std::erase_if(voci, [&](const Voce& v) { return v.chiave == chiave; });
  if (inattiva && chiave_inattiva == chiave) chiudere = inattiva_estrai();
}

std::optional<Connessione> connessione_inattiva_prendi(const fs::path& percorso) {
  const std::string chiave = chiave_di(percorso);
  ConnessioneInattiva c;
  {
    std::lock_guard blocco(mutex_voci);
    if (!inattiva) return std::nullopt;
    if (chiave.empty() || chiave_inattiva != chiave) return std::nullopt;
    c = inattiva_estrai();
  }
  if (!vfs_della_piattaforma(c.handle())) return std::nullopt;
  return Connessione::adotta(std::move(c));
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
  ConnessioneInattiva db;
  std::lock_guard blocco(mutex_voci);
  db = inattiva_estrai();
}

}  // namespace qrv
