// The VFS that opens database files with long paths through a descriptor of their folder.
#include "qrv-base/vfs_cartella.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "qrv-base/sqlite.h"

namespace qrv {
namespace cartella_vfs {
namespace {

constexpr const char* NOME_VFS = "qrv-cartella";
constexpr std::string_view PREFISSO = "/proc/self/fd/";
// What SQLite adds to a database's name for its journals: "-journal" at most, and a terminating NUL.
constexpr std::size_t AGGIUNTA_MASSIMA = sizeof("-journal");

// What an open in progress hands over: the folder's descriptor and the file's real path, taken by the
// main file that this very open makes (the name SQLite is given identifies it).
struct Consegna {
  int cartella = -1;
  std::string nome_sqlite;
  std::string reale;
};
thread_local Consegna* consegna_in_corso = nullptr;

// SQLite allocates szOsFile bytes per open file; the file of the VFS underneath is allocated apart, since
// its size belongs to whichever VFS is the default at the moment of the open.
struct File {
  sqlite3_file base;
  sqlite3_file* sotto;
  int cartella;         // the held folder of a main file, or -1
  std::string* reale;   // its real path, or null
  sqlite3_vfs* vfs;     // the VFS underneath that opened it
};

File* di(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
sqlite3_file* s(sqlite3_file* f) { return di(f)->sotto; }
const sqlite3_io_methods* m(sqlite3_file* f) { return s(f)->pMethods; }
sqlite3_vfs* vfs_sotto() { return sqlite3_vfs_find(nullptr); }

int chiudi(sqlite3_file* f) {
  File* file = di(f);
  int rc = file->sotto->pMethods ? file->sotto->pMethods->xClose(file->sotto) : SQLITE_OK;
  sqlite3_free(file->sotto);
  file->sotto = nullptr;
  // The journals are gone or closed by now: SQLite closes the main file last.
  if (file->cartella >= 0) ::close(file->cartella);
  file->cartella = -1;
  delete file->reale;
  file->reale = nullptr;
  return rc;
}
int leggi(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return m(f)->xRead(s(f), b, n, o); }
int scrivi(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return m(f)->xWrite(s(f), b, n, o); }
int tronca(sqlite3_file* f, sqlite3_int64 d) { return m(f)->xTruncate(s(f), d); }
int sincronizza(sqlite3_file* f, int flag) { return m(f)->xSync(s(f), flag); }
int dimensione(sqlite3_file* f, sqlite3_int64* d) { return m(f)->xFileSize(s(f), d); }
int blocca(sqlite3_file* f, int l) { return m(f)->xLock(s(f), l); }
int sblocca(sqlite3_file* f, int l) { return m(f)->xUnlock(s(f), l); }
int riservato(sqlite3_file* f, int* r) { return m(f)->xCheckReservedLock(s(f), r); }
int controllo(sqlite3_file* f, int op, void* a) { return m(f)->xFileControl(s(f), op, a); }
int settore(sqlite3_file* f) { return m(f)->xSectorSize(s(f)); }
int caratteristiche(sqlite3_file* f) { return m(f)->xDeviceCharacteristics(s(f)); }
int shm_mappa(sqlite3_file* f, int r, int d, int e, void volatile** p) {
  if (m(f)->iVersion < 2) return SQLITE_IOERR_SHMMAP;
  return m(f)->xShmMap(s(f), r, d, e, p);
}
int shm_blocca(sqlite3_file* f, int i, int n, int flag) {
  if (m(f)->iVersion < 2) return SQLITE_IOERR_SHMLOCK;
  return m(f)->xShmLock(s(f), i, n, flag);
}
void shm_barriera(sqlite3_file* f) {
  if (m(f)->iVersion >= 2) m(f)->xShmBarrier(s(f));
}
int shm_libera(sqlite3_file* f, int e) { return m(f)->iVersion < 2 ? SQLITE_OK : m(f)->xShmUnmap(s(f), e); }
int mappa(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
  if (m(f)->iVersion < 3) {
    *p = nullptr;
    return SQLITE_OK;
  }
  return m(f)->xFetch(s(f), o, n, p);
}
int smappa(sqlite3_file* f, sqlite3_int64 o, void* p) { return m(f)->iVersion < 3 ? SQLITE_OK : m(f)->xUnfetch(s(f), o, p); }

const sqlite3_io_methods METODI = {
    3,         chiudi,     leggi,        scrivi,     tronca,  sincronizza, dimensione,
    blocca,    sblocca,    riservato,    controllo,  settore, caratteristiche,
    shm_mappa, shm_blocca, shm_barriera, shm_libera, mappa,   smappa,
};

int apri(sqlite3_vfs*, const char* nome, sqlite3_file* f, int flag, int* flag_uscita) {
  File* file = di(f);
  file->base.pMethods = nullptr;
  file->sotto = nullptr;
  file->cartella = -1;
  file->reale = nullptr;
  sqlite3_vfs* v = vfs_sotto();
  file->vfs = v;
  auto* sotto = static_cast<sqlite3_file*>(sqlite3_malloc(v->szOsFile));
  if (sotto == nullptr) return SQLITE_NOMEM;
  std::memset(sotto, 0, static_cast<std::size_t>(v->szOsFile));
  int rc = v->xOpen(v, nome, sotto, flag, flag_uscita);
  if (rc != SQLITE_OK) {
    if (sotto->pMethods != nullptr) sotto->pMethods->xClose(sotto);
    sqlite3_free(sotto);
    return rc;
  }
  file->sotto = sotto;
  file->base.pMethods = &METODI;
  Consegna* c = consegna_in_corso;
  if ((flag & SQLITE_OPEN_MAIN_DB) != 0 && c != nullptr && c->cartella >= 0 && nome != nullptr && c->nome_sqlite == nome) {
    file->reale = new std::string(std::move(c->reale));
    file->cartella = std::exchange(c->cartella, -1);
  }
  return SQLITE_OK;
}

// A name through a folder's descriptor (made below, or an atomic write's temporary file) is kept
// as it is: the default VFS would read "/proc/self/fd/N" back into the folder's path, which may be longer
// than it takes. A link at its final name, and every other name, is left to the default VFS, which resolves
// links so that the journals lie beside the real file.
int percorso_pieno(sqlite3_vfs*, const char* nome, int n, char* uscita) {
  const std::string_view testo(nome);
  struct stat st {};
  const bool tramite = testo.substr(0, PREFISSO.size()) == PREFISSO &&
                       !(::lstat(nome, &st) == 0 && S_ISLNK(st.st_mode));
  if (!tramite) return vfs_sotto()->xFullPathname(vfs_sotto(), nome, n, uscita);
  if (testo.size() + 1 > static_cast<std::size_t>(n)) return SQLITE_CANTOPEN;
  std::memcpy(uscita, nome, testo.size() + 1);
  return SQLITE_OK;
}
int cancella(sqlite3_vfs*, const char* nome, int sinc) { return vfs_sotto()->xDelete(vfs_sotto(), nome, sinc); }
int accedi(sqlite3_vfs*, const char* nome, int flag, int* esito) { return vfs_sotto()->xAccess(vfs_sotto(), nome, flag, esito); }
void* dl_apri(sqlite3_vfs*, const char* nome) { return vfs_sotto()->xDlOpen(vfs_sotto(), nome); }
void dl_errore(sqlite3_vfs*, int n, char* msg) { vfs_sotto()->xDlError(vfs_sotto(), n, msg); }
void (*dl_simbolo(sqlite3_vfs*, void* p, const char* simbolo))(void) { return vfs_sotto()->xDlSym(vfs_sotto(), p, simbolo); }
void dl_chiudi(sqlite3_vfs*, void* p) { vfs_sotto()->xDlClose(vfs_sotto(), p); }
int casuali(sqlite3_vfs*, int n, char* out) { return vfs_sotto()->xRandomness(vfs_sotto(), n, out); }
int dormi(sqlite3_vfs*, int us) { return vfs_sotto()->xSleep(vfs_sotto(), us); }
int ora(sqlite3_vfs*, double* t) { return vfs_sotto()->xCurrentTime(vfs_sotto(), t); }
int ultimo_errore(sqlite3_vfs*, int n, char* msg) { return vfs_sotto()->xGetLastError(vfs_sotto(), n, msg); }
int ora64(sqlite3_vfs*, sqlite3_int64* t) { return vfs_sotto()->xCurrentTimeInt64(vfs_sotto(), t); }

// The longest name the default VFS takes; the names made here are far shorter.
int nome_massimo() { return vfs_sotto()->mxPathname; }

void registra() {
  static std::once_flag fatto;
  std::call_once(fatto, [] {
    static sqlite3_vfs vfs{};
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(sizeof(File));
    vfs.mxPathname = nome_massimo();
    vfs.zName = NOME_VFS;
    vfs.xOpen = apri;
    vfs.xDelete = cancella;
    vfs.xAccess = accedi;
    vfs.xFullPathname = percorso_pieno;
    vfs.xDlOpen = dl_apri;
    vfs.xDlError = dl_errore;
    vfs.xDlSym = dl_simbolo;
    vfs.xDlClose = dl_chiudi;
    vfs.xRandomness = casuali;
    vfs.xSleep = dormi;
    vfs.xCurrentTime = ora;
    vfs.xGetLastError = ultimo_errore;
    vfs.xCurrentTimeInt64 = ora64;
    sqlite3_vfs_register(&vfs, 0);
  });
}

}  // namespace
}  // namespace cartella_vfs

const char* vfs_cartella_nome() {
  cartella_vfs::registra();
  return cartella_vfs::NOME_VFS;
}

bool percorso_oltre_sqlite(const std::filesystem::path& percorso) {
  return percorso.native().size() + cartella_vfs::AGGIUNTA_MASSIMA > static_cast<std::size_t>(cartella_vfs::nome_massimo());
}

Esito<int> database_apri_tramite_cartella(const std::filesystem::path& percorso, int flag, sqlite3** db) {
  using namespace cartella_vfs;
  const char* vfs = vfs_cartella_nome();
  const std::filesystem::path cartella = percorso.parent_path();
  const int fd = ::open(cartella.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fallisce(errore_da_io_testo(cartella.string() + ": " + std::strerror(errno)));
  Consegna c{fd, std::string(PREFISSO) + std::to_string(fd) + "/" + percorso.filename().string(), percorso.string()};
  const std::string descrittore = std::string(PREFISSO) + std::to_string(fd);
  // Without /proc (or with a final name too long even there) the path cannot be given to SQLite at all.
  if (::access(descrittore.c_str(), F_OK) != 0 ||
      c.nome_sqlite.size() + AGGIUNTA_MASSIMA > static_cast<std::size_t>(nome_massimo())) {
    ::close(fd);
    return fallisce(errore_crea("io.too_large").con("max", static_cast<std::int64_t>(nome_massimo() - AGGIUNTA_MASSIMA)));
  }
  consegna_in_corso = &c;
  const int rc = sqlite3_open_v2(c.nome_sqlite.c_str(), db, flag, vfs);
  consegna_in_corso = nullptr;
  // Not taken: the main file was never opened, and nothing can name the folder any more.
  if (c.cartella >= 0) ::close(c.cartella);
  return rc;
}

namespace {

cartella_vfs::File* file_principale(sqlite3* db) {
  sqlite3_file* f = nullptr;
  if (db == nullptr || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || f == nullptr ||
      f->pMethods != &cartella_vfs::METODI) {
    return nullptr;
  }
  return cartella_vfs::di(f);
}

}  // namespace

sqlite3_vfs* connessione_vfs_sotto(sqlite3* db) {
  if (cartella_vfs::File* f = file_principale(db)) return f->vfs;
  sqlite3_vfs* vfs = nullptr;
  if (db == nullptr || sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK) return nullptr;
  return vfs;
}

std::optional<std::string> database_nome_reale(sqlite3* db) {
  cartella_vfs::File* f = file_principale(db);
  if (f == nullptr || f->reale == nullptr) return std::nullopt;
  return *f->reale;
}

}  // namespace qrv
