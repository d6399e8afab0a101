// Fingerprints of project files and the process's memory of those it has opened in full.
#include "qrv-db/progetto/impronta_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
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

// The absolute path in normal form; empty (never remembered) when the working folder cannot be read.
std::string chiave_di(const fs::path& percorso) {
  std::error_code ec;
  auto assoluto = fs::absolute(percorso, ec);
  if (ec) return {};
  return assoluto.lexically_normal().string();
}

// Page 1 of the file read through the connection's own file handle: a second descriptor of ours on the
// file would drop the process's POSIX locks on it when closed.
bool testata_leggi(Connessione& c, std::array<unsigned char, 100>& testata) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(c.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK) return false;
  if (!f || !f->pMethods) return false;
  if (f->pMethods->xRead(f, testata.data(), static_cast<int>(testata.size()), 0) != SQLITE_OK) return false;
  static constexpr char FORMATO[] = "SQLite format 3";  // with its NUL, the first 16 bytes
  if (std::memcmp(testata.data(), FORMATO, sizeof FORMATO) != 0) return false;
  // Bytes 18 and 19 are 1 in rollback-journal mode, 2 in WAL mode.
  return testata[18] == 1 && testata[19] == 1;
}

std::optional<ImprontaFile> impronta_sotto_lettura(Connessione& c, const fs::path& percorso) {
  // The first read takes the shared lock (rolling back a hot journal first); until the transaction ends no
  // other process can commit, so the header on disk is what this connection reads.
  if (!c.intero("SELECT COUNT(*) FROM sqlite_master")) return std::nullopt;
  ImprontaFile imp;
  if (!testata_leggi(c, imp.testata)) return std::nullopt;
  struct stat st {};
  if (::stat(percorso.c_str(), &st) != 0) return std::nullopt;
  // SQLite compares the inode at its own path of the file with that of the file it holds open.
  int spostato = 1;
  if (sqlite3_file_control(c.handle(), "main", SQLITE_FCNTL_HAS_MOVED, &spostato) != SQLITE_OK || spostato) {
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

}  // namespace

std::optional<ImprontaFile> impronta_file_leggi(Connessione& c, const fs::path& percorso) {
  if (c.in_transazione()) return std::nullopt;
  if (!c.esegui("BEGIN DEFERRED")) return std::nullopt;
  auto imp = impronta_sotto_lettura(c, percorso);
  c.annulla_se_aperta();  // nothing was written: ending the read is all it does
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
  std::lock_guard blocco(mutex_voci);
  std::erase_if(voci, [&](const Voce& v) { return v.chiave == chiave; });
}

}  // namespace qrv
