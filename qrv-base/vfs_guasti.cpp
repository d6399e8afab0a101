// The fault-injecting SQLite VFS: a thin wrapper over the default VFS whose counted calls can fail.
#include "qrv-base/vfs_guasti.h"

namespace qrv {

namespace {

// SQLite allocates szOsFile bytes per open file: our header, then the wrapped VFS's own file.
struct FileGuasti {
  // SQLite hands back a pointer to this first member, and di() casts it to the whole header, so
  // base must stay first.
  sqlite3_file base;
  // The owning VfsGuasti, taken from pAppData at open; every counted call of this file asks it
  // whether to fail.
  VfsGuasti* guasti;
  const char* nome;  // SQLite keeps it valid until the file is closed
  // Kept only to be reported, together with the name, to chiuso() when the file closes.
  int flag;
  // The wrapped VFS's file starts right after this header, in the same allocation: the constructor
  // sizes szOsFile as sizeof(FileGuasti) plus the default VFS's own szOsFile.
  sqlite3_file* sotto() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

FileGuasti* di(sqlite3_file* f) { return reinterpret_cast<FileGuasti*>(f); }
sqlite3_file* sotto(sqlite3_file* f) { return di(f)->sotto(); }
const sqlite3_io_methods* metodi(sqlite3_file* f) { return sotto(f)->pMethods; }
// pAppData is set to the owning VfsGuasti in its constructor, so every VFS-level callback reaches
// its counters through it.
VfsGuasti* guasti_di(sqlite3_vfs* v) { return static_cast<VfsGuasti*>(v->pAppData); }
sqlite3_vfs* reale(sqlite3_vfs* v) { return guasti_di(v)->vfs_sotto(); }

// Not counted: the file below is always closed, and chiuso() is told even when that close fails;
// SQLite calls this only after apri() installed METODI.
int chiudi(sqlite3_file* f) {
  const int rc = metodi(f)->xClose(sotto(f));
  di(f)->guasti->chiuso(di(f)->nome, di(f)->flag);
  return rc;
}
int leggi(sqlite3_file* f, void* buf, int n, sqlite3_int64 pos) {
  if (di(f)->guasti->deve_fallire(ChiamataVfs::lettura)) return SQLITE_IOERR_READ;
  return metodi(f)->xRead(sotto(f), buf, n, pos);
}
int scrivi(sqlite3_file* f, const void* buf, int n, sqlite3_int64 pos) {
  if (di(f)->guasti->deve_fallire(ChiamataVfs::scrittura)) return SQLITE_IOERR_WRITE;
  return metodi(f)->xWrite(sotto(f), buf, n, pos);
}
int tronca(sqlite3_file* f, sqlite3_int64 dimensione) {
  if (di(f)->guasti->deve_fallire(ChiamataVfs::troncamento)) return SQLITE_IOERR_TRUNCATE;
  return metodi(f)->xTruncate(sotto(f), dimensione);
}
// A fault is checked first; when sincronizza_davvero() is false the sync below is skipped and
// reported as done.
int sincronizza(sqlite3_file* f, int flag) {
  VfsGuasti* g = di(f)->guasti;
  if (g->deve_fallire(ChiamataVfs::sincronizzazione)) return SQLITE_IOERR_FSYNC;
  return g->sincronizza_davvero() ? metodi(f)->xSync(sotto(f), flag) : SQLITE_OK;
}
int dimensione(sqlite3_file* f, sqlite3_int64* d) { return metodi(f)->xFileSize(sotto(f), d); }
int blocca(sqlite3_file* f, int livello) { return metodi(f)->xLock(sotto(f), livello); }
int sblocca(sqlite3_file* f, int livello) { return metodi(f)->xUnlock(sotto(f), livello); }
int riservato(sqlite3_file* f, int* r) { return metodi(f)->xCheckReservedLock(sotto(f), r); }
int controllo(sqlite3_file* f, int op, void* arg) { return metodi(f)->xFileControl(sotto(f), op, arg); }
int settore(sqlite3_file* f) { return metodi(f)->xSectorSize(sotto(f)); }
int caratteristiche(sqlite3_file* f) { return metodi(f)->xDeviceCharacteristics(sotto(f)); }
// Shared-memory calls pass straight through and are never counted.
int shm_mappa(sqlite3_file* f, int regione, int dim, int estendi, void volatile** p) {
  return metodi(f)->xShmMap(sotto(f), regione, dim, estendi, p);
}
int shm_blocca(sqlite3_file* f, int inizio, int n, int flag) { return metodi(f)->xShmLock(sotto(f), inizio, n, flag); }
void shm_barriera(sqlite3_file* f) { metodi(f)->xShmBarrier(sotto(f)); }
int shm_libera(sqlite3_file* f, int elimina) { return metodi(f)->xShmUnmap(sotto(f), elimina); }
// No memory mapping: every page then comes through xRead, where it can be failed.
int mappa(sqlite3_file*, sqlite3_int64, int, void** p) {
  *p = nullptr;
  return SQLITE_OK;
}
int smappa(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

// Version 3, so SQLite may call the fetch methods, which always refuse to map.
const sqlite3_io_methods METODI = {
    3,          chiudi,    leggi,     scrivi,    tronca,       sincronizza,  dimensione,
    blocca,     sblocca,   riservato, controllo, settore,      caratteristiche,
    shm_mappa,  shm_blocca, shm_barriera, shm_libera, mappa,   smappa,
};

int apri(sqlite3_vfs* v, const char* nome, sqlite3_file* f, int flag, int* flag_uscita) {
  FileGuasti* g = di(f);
  // Left null until the file below is open, so that SQLite does not call chiudi() on a failed
  // open.
  g->base.pMethods = nullptr;
  g->guasti = guasti_di(v);
  g->nome = nome;
  g->flag = flag;
  // An injected failure returns before the file below is opened, so there is nothing to close.
  if (g->guasti->deve_fallire(ChiamataVfs::apertura)) return SQLITE_CANTOPEN;
  sqlite3_file* s = g->sotto();
  s->pMethods = nullptr;
  sqlite3_vfs* r = reale(v);
  int rc = r->xOpen(r, nome, s, flag, flag_uscita);
  if (rc != SQLITE_OK) {
    // The VFS below may have set its methods before failing; they are closed here because SQLite
    // will not reach them.
    if (s->pMethods != nullptr) s->pMethods->xClose(s);
    return rc;
  }
  g->base.pMethods = &METODI;
  return SQLITE_OK;
}
// Deletes and access checks are counted; full path names and the calls after them never are.
int cancella(sqlite3_vfs* v, const char* nome, int sincronizza_cartella) {
  if (guasti_di(v)->deve_fallire(ChiamataVfs::cancellazione)) return SQLITE_IOERR_DELETE;
  return reale(v)->xDelete(reale(v), nome, sincronizza_cartella);
}
int accedi(sqlite3_vfs* v, const char* nome, int flag, int* esito) {
  if (guasti_di(v)->deve_fallire(ChiamataVfs::accesso)) return SQLITE_IOERR_ACCESS;
  return reale(v)->xAccess(reale(v), nome, flag, esito);
}
int percorso_pieno(sqlite3_vfs* v, const char* nome, int n, char* uscita) {
  return reale(v)->xFullPathname(reale(v), nome, n, uscita);
}
void* dl_apri(sqlite3_vfs* v, const char* nome) { return reale(v)->xDlOpen(reale(v), nome); }
void dl_errore(sqlite3_vfs* v, int n, char* msg) { reale(v)->xDlError(reale(v), n, msg); }
void (*dl_simbolo(sqlite3_vfs* v, void* p, const char* s))(void) { return reale(v)->xDlSym(reale(v), p, s); }
void dl_chiudi(sqlite3_vfs* v, void* p) { reale(v)->xDlClose(reale(v), p); }
int casuali(sqlite3_vfs* v, int n, char* out) { return reale(v)->xRandomness(reale(v), n, out); }
int dormi(sqlite3_vfs* v, int us) { return reale(v)->xSleep(reale(v), us); }
int ora(sqlite3_vfs* v, double* t) { return reale(v)->xCurrentTime(reale(v), t); }
int ultimo_errore(sqlite3_vfs* v, int n, char* msg) { return reale(v)->xGetLastError(reale(v), n, msg); }
int ora64(sqlite3_vfs* v, sqlite3_int64* t) { return reale(v)->xCurrentTimeInt64(reale(v), t); }

}  // namespace

// Captures the default VFS of this moment and then registers itself as the new default (second
// argument 1), so later opens that name no VFS go through the fault layer.
VfsGuasti::VfsGuasti() : sotto_(sqlite3_vfs_find(nullptr)) {
  vfs_.iVersion = 2;
  vfs_.szOsFile = static_cast<int>(sizeof(FileGuasti)) + sotto_->szOsFile;
  vfs_.mxPathname = sotto_->mxPathname;
  vfs_.zName = "qrv-guasti";
  vfs_.pAppData = this;
  vfs_.xOpen = apri;
  vfs_.xDelete = cancella;
  vfs_.xAccess = accedi;
  vfs_.xFullPathname = percorso_pieno;
  vfs_.xDlOpen = dl_apri;
  vfs_.xDlError = dl_errore;
  vfs_.xDlSym = dl_simbolo;
  vfs_.xDlClose = dl_chiudi;
  vfs_.xRandomness = casuali;
  vfs_.xSleep = dormi;
  vfs_.xCurrentTime = ora;
  vfs_.xGetLastError = ultimo_errore;
  vfs_.xCurrentTimeInt64 = ora64;
  sqlite3_vfs_register(&vfs_, 1);
}

// Unregisters, then makes the VFS captured at construction the default again.
VfsGuasti::~VfsGuasti() {
  sqlite3_vfs_unregister(&vfs_);
  sqlite3_vfs_register(sotto_, 1);
}

// bersaglio_ is zeroed first and set last, so deve_fallire() running meanwhile sees no target and
// fails nothing while the count and flags are reset.
void VfsGuasti::fallisci_al(std::int64_t n, bool persistente, unsigned tipi) {
  bersaglio_ = 0;
  contate_ = 0;
  colpito_ = false;
  persistente_ = persistente;
  tipi_ = tipi;
  bersaglio_ = n;
}

// With no target, no call fails; matching calls are still counted.
void VfsGuasti::disarma() { bersaglio_ = 0; }

// Only calls whose bit is in tipi_ are counted. With target 3 and not persistent, calls 1 and 2
// pass, call 3 fails, and 4 onward pass; when persistent, 3 and every later one fail.
bool VfsGuasti::deve_fallire(ChiamataVfs tipo) {
  if ((tipi_.load() & static_cast<unsigned>(tipo)) == 0) return false;
  const std::int64_t n = ++contate_;
  const std::int64_t b = bersaglio_.load();
  if (b == 0 || n < b || (n > b && !persistente_.load())) return false;
  // Records that at least one failure was injected since the last fallisci_al().
  colpito_ = true;
  return true;
}

}  // namespace qrv
