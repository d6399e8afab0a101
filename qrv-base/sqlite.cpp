// SQLite RAII wrapper and the conversion of SQLite failures into ErroreApp.
#include "qrv-base/sqlite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "qrv-base/file.h"
#include "qrv-base/vfs_cartella.h"

namespace qrv {

ErroreApp errore_da_sqlite(const ErroreSqlite& e) {
  const int primario = e.codice & 0xff;
  if (e.codice != 0 && (primario == SQLITE_BUSY || primario == SQLITE_LOCKED)) return errore_crea("db.busy");
  if (e.codice != 0 && primario == SQLITE_CONSTRAINT) {
    const std::string& m = e.messaggio;
    auto inizia = [&](std::string_view p) { return m.compare(0, p.size(), p) == 0 && m.size() >= p.size(); };
    const char* chiave = "db.constraint";
    if (inizia("FOREIGN KEY")) {
      chiave = "db.foreign_key";
    } else if (inizia("UNIQUE")) {
      chiave = "db.unique";
    } else if (inizia("NOT NULL")) {
      chiave = "db.required";
    } else if (inizia("CHECK")) {
      chiave = "db.invalid_value";
    }
    return errore_crea(chiave).con("detail", m);
  }
  return errore_crea("db.error").con("detail", e.messaggio);
}

namespace {

ErroreApp errore_di(sqlite3* db, int rc) {
  ErroreSqlite e;
  e.codice = db ? sqlite3_extended_errcode(db) : rc;
  if ((e.codice & 0xff) != (rc & 0xff)) e.codice = rc;
  const char* m = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  e.messaggio = m ? m : "";
  return errore_da_sqlite(e);
}

ErroreApp errore_proprio(std::string messaggio) { return errore_da_sqlite(ErroreSqlite{0, std::move(messaggio)}); }

}  // namespace

// The idle statements of one connection, by their SQL text. At most kMassime: a connection that runs many
// different texts starts the store afresh rather than keeping every statement it ever made.
struct IstruzioniInattive {
  static constexpr std::size_t kMassime = 64;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, sqlite3_stmt*, Hash, std::equal_to<>> per_testo;
  bool chiusa = false;  // the connection has ended: statements that come back are finalised

  sqlite3_stmt* prendi(std::string_view sql) {
    auto it = per_testo.find(sql);
    if (it == per_testo.end()) return nullptr;
    sqlite3_stmt* st = it->second;
    per_testo.erase(it);
    return st;
  }
  void riponi(sqlite3_stmt* st) {
    if (chiusa) {
      sqlite3_finalize(st);
      return;
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    const char* testo = sqlite3_sql(st);
    if (!testo) {
      sqlite3_finalize(st);
      return;
    }
    if (per_testo.size() >= kMassime) svuota();
    // The same text in use twice at once: the copy that ends second is not needed.
    auto [it, nuova] = per_testo.try_emplace(std::string(testo), st);
    if (!nuova) sqlite3_finalize(st);
  }
  void svuota() {
    for (auto& [testo, st] : per_testo) sqlite3_finalize(st);
    per_testo.clear();
  }
  ~IstruzioniInattive() { svuota(); }
};

// ---- Connessione ----

namespace {

// The file of a handle by its real absolute path (the same text at open and at close), or none for a
// database in memory: as SQLite names it, or as it was before SQLite got it through its held folder.
std::optional<std::string> file_di(sqlite3* db) {
  if (auto reale = database_nome_reale(db)) return reale;
  const char* nome = db ? sqlite3_db_filename(db, "main") : nullptr;
  if (nome && *nome) return std::string(nome);
  return std::nullopt;
}

}  // namespace

Connessione::Connessione(sqlite3* db) : db_(db) {
  if (auto nome = file_di(db)) database_aperto_segna(*nome);
}

Connessione::~Connessione() { termina(); }

void Connessione::termina() {
  sqlite3* db = std::exchange(db_, nullptr);
  ConnessioneInattiva inattiva(db, std::exchange(inattive_, nullptr));
  const auto restituzione = std::exchange(restituzione_, nullptr);
  if (!db) return;
  if (auto nome = file_di(db)) database_aperto_rilascia(*nome);
  // A lent handle goes back with its idle statements; otherwise `inattiva` closes it here.
  if (restituzione) restituzione(std::move(inattiva), std::move(chiave_));
}

Connessione Connessione::adotta(ConnessioneInattiva&& inattiva) {
  Connessione c(std::exchange(inattiva.db_, nullptr));
  c.inattive_ = std::move(inattiva.inattive_);
  return c;
}

// ---- ConnessioneInattiva ----

void ConnessioneInattiva::chiudi() {
  // close_v2 would keep a handle with statements alive; one still held elsewhere is finalised at its own end.
  if (auto inattive = std::exchange(inattive_, nullptr)) {
    inattive->svuota();
    inattive->chiusa = true;
  }
  if (sqlite3* db = std::exchange(db_, nullptr)) sqlite3_close_v2(db);
}

bool ConnessioneInattiva::solo_istruzioni_inattive() const {
  if (!db_) return false;
  std::size_t n = 0;
  for (sqlite3_stmt* st = sqlite3_next_stmt(db_, nullptr); st; st = sqlite3_next_stmt(db_, st)) {
    if (sqlite3_stmt_busy(st)) return false;
    ++n;
  }
  // Every statement in the store belongs to this handle, so equal counts mean no other statement exists.
  return n == (inattive_ && !inattive_->chiusa ? inattive_->per_testo.size() : 0);
}

Connessione::Connessione(Connessione&& altra) noexcept
    : db_(std::exchange(altra.db_, nullptr)),
      inattive_(std::move(altra.inattive_)),
      restituzione_(std::exchange(altra.restituzione_, nullptr)),
      chiave_(std::move(altra.chiave_)) {}

Connessione& Connessione::operator=(Connessione&& altra) noexcept {
  if (this != &altra) {
    termina();
    db_ = std::exchange(altra.db_, nullptr);
    inattive_ = std::move(altra.inattive_);
    restituzione_ = std::exchange(altra.restituzione_, nullptr);
    chiave_ = std::move(altra.chiave_);
  }
  return *this;
}

bool connessione_file_e(Connessione& c, dev_t dev, ino_t ino) {
  const char* nome = sqlite3_db_filename(c.handle(), "main");
  struct stat aperto {};
  int spostato = 1;
  return nome != nullptr && *nome != '\0' && ::stat(nome, &aperto) == 0 && aperto.st_dev == dev &&
         aperto.st_ino == ino &&
         sqlite3_file_control(c.handle(), "main", SQLITE_FCNTL_HAS_MOVED, &spostato) == SQLITE_OK && spostato == 0;
}

namespace {

using Identita = std::pair<dev_t, ino_t>;

// Makes an empty file at `percorso` (absolute, its folder resolved) in the mode SQLite gives a new database,
// never through a link and never over anything there, and gives the identity of the very file made.
Esito<Identita> file_vuoto_crea(const std::filesystem::path& percorso) {
  const std::filesystem::path cartella = percorso.parent_path();
  const int dentro = ::open(cartella.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dentro < 0) return fallisce(errore_da_io_testo(cartella.string() + ": " + std::strerror(errno)));
  const int fd =
      ::openat(dentro, percorso.filename().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  const int errore = errno;
  ::close(dentro);
  if (fd < 0) return fallisce(errore_da_io_testo(percorso.string() + ": " + std::strerror(errore)));
  struct stat st {};
  const bool letto = ::fstat(fd, &st) == 0;
  const int errore_stat = errno;
  ::close(fd);
  if (!letto) return fallisce(errore_da_io_testo(percorso.string() + ": " + std::strerror(errore_stat)));
  return Identita{st.st_dev, st.st_ino};
}

// Removes the file that `file_vuoto_crea` made, while the name still holds it: for a step that failed.
void file_fatto_rimuovi(const std::filesystem::path& percorso, const Identita& fatto) {
  struct stat st {};
  if (::lstat(percorso.c_str(), &st) == 0 && Identita{st.st_dev, st.st_ino} == fatto) (void)::unlink(percorso.c_str());
}

// Opens by name the file that `file_vuoto_crea` made, or refuses: what the name leads to by now (a link or
// another file put in its place) is never written.
Esito<Connessione> file_fatto_apri(const std::filesystem::path& percorso, const Identita& fatto) {
  auto c = Connessione::apri(percorso);
  if (c && !connessione_file_e(*c, fatto.first, fatto.second)) {
    c = fallisce(errore_da_io_testo(percorso.string() + ": the file changed after it was created"));
  }
  if (!c) file_fatto_rimuovi(percorso, fatto);
  return c;
}

}  // namespace

Esito<Connessione> database_riscrivi_in(Connessione& origine, const std::filesystem::path& destinazione) {
  sqlite3_vfs* vfs = nullptr;
  if (sqlite3_file_control(origine.handle(), "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK || vfs == nullptr ||
      std::strcmp(vfs->zName, vfs_cartella_nome()) != 0) {
    return fallisce(errore_proprio("a copy by VACUUM INTO is made only from a connection to a file"));
  }
  auto risolto = percorso_risolvi(destinazione);
  if (!risolto) return fallisce(risolto.error());
  // VACUUM INTO fills an empty file as it would a new one, and refuses one that holds data: a link or a
  // project put at the name before the copy is never written.
  auto fatto = file_vuoto_crea(*risolto);
  if (!fatto) return fallisce(fatto.error());
  if (auto r = origine.esegui_con("VACUUM INTO ?1", {risolto->string()}); !r) {
    file_fatto_rimuovi(*risolto, *fatto);
    return fallisce(r.error());
  }
  return file_fatto_apri(*risolto, *fatto);
}

Esito<Connessione> Connessione::apri_con(const std::string& nome, int flag, bool tramite_cartella) {
  if (nome.find('\0') != std::string::npos) return fallisce(errore_proprio("path contains a NUL byte"));
  sqlite3* db = nullptr;
  // Never SQLITE_OPEN_URI; the absolute path given by apri_file keeps a build with URIs on from reading
  // a name that begins with "file:" as one.
  flag = (flag & ~SQLITE_OPEN_URI) | SQLITE_OPEN_NOMUTEX;
  int rc = SQLITE_OK;
  if (tramite_cartella) {
    auto r = database_apri_tramite_cartella(nome, flag, &db);
    if (!r) return fallisce(r.error());
    rc = *r;
  } else {
    rc = sqlite3_open_v2(nome.c_str(), &db, flag, (flag & SQLITE_OPEN_MEMORY) ? nullptr : vfs_cartella_nome());
  }
  Connessione c(db);
  if (rc != SQLITE_OK) return fallisce(errore_di(db, rc));
  sqlite3_extended_result_codes(db, 1);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  return c;
}

Esito<Connessione> Connessione::apri_file(const std::filesystem::path& percorso, int flag) {
  namespace fs = std::filesystem;
  // The path the destination checks judged (file.h): SQLite would read a ".." after a missing folder
  // lexically, and open another file than the one the system names.
  auto risolto = percorso_risolvi(percorso);
  if (!risolto) return fallisce(risolto.error());
  const fs::path& assoluto = *risolto;
  std::error_code ec;
  if ((flag & SQLITE_OPEN_CREATE) == 0) {
    // Only a regular file (a link is followed) is opened: open(2) on a fifo would block until a writer
    // comes, and a folder or a device is never a database.
    auto tipo = fs::status(assoluto, ec).type();
    if (tipo != fs::file_type::regular) {
      const char* motivo = tipo == fs::file_type::not_found ? "nothing at the path" : "not a regular file";
      return fallisce(errore_crea("io.invalid_path").con("detail", motivo));
    }
  }
  // A path longer than SQLite takes goes through its held folder; SQLite resolves a link at the final name
  // itself, so that the journals lie beside the real file: here that file's folder is the one held.
  fs::path reale = assoluto;
  if (fs::is_symlink(assoluto, ec)) {
    if (fs::path c = fs::canonical(assoluto, ec); !ec) reale = std::move(c);
  }
  if (percorso_oltre_sqlite(reale)) return apri_con(reale.string(), flag, true);
  return apri_con(assoluto.string(), flag);
}

Esito<Connessione> Connessione::apri(const std::filesystem::path& percorso) {
  return apri_file(percorso, SQLITE_OPEN_READWRITE);
}

Esito<Connessione> Connessione::crea(const std::filesystem::path& percorso) {
  auto risolto = percorso_risolvi(percorso);
  if (!risolto) return fallisce(risolto.error());
  auto fatto = file_vuoto_crea(*risolto);
  if (!fatto) return fallisce(fatto.error());
  return file_fatto_apri(*risolto, *fatto);
}

Esito<Connessione> Connessione::apri_sola_lettura(const std::filesystem::path& percorso) {
  return apri_file(percorso, SQLITE_OPEN_READONLY);
}

Esito<Connessione> Connessione::apri_memoria() {
  return apri_con(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
}

EsitoVuoto Connessione::esegui(std::string_view sql) {
  std::string testo(sql);
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, testo.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    ErroreSqlite e{sqlite3_extended_errcode(db_), msg ? msg : sqlite3_errstr(rc)};
    if ((e.codice & 0xff) != (rc & 0xff)) e.codice = rc;
    sqlite3_free(msg);
    return fallisce(errore_da_sqlite(e));
  }
  return {};
}

Esito<Istruzione> Connessione::prepara(std::string_view sql) {
  if (inattive_) {
    if (sqlite3_stmt* st = inattive_->prendi(sql)) return Istruzione(st, db_, inattive_);
  }
  sqlite3_stmt* st = nullptr;
  const char* coda = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st, &coda);
  if (rc != SQLITE_OK) return fallisce(errore_di(db_, rc));
  if (!st) return fallisce(errore_proprio("empty statement"));
  // Only a statement made of the whole text is kept: its own text is then the key it is found by.
  if (coda != sql.data() + sql.size()) return Istruzione(st, db_, nullptr);
  if (!inattive_) inattive_ = std::make_shared<IstruzioniInattive>();
  return Istruzione(st, db_, inattive_);
}

Esito<std::int64_t> Connessione::esegui_con(std::string_view sql, const std::vector<ValoreSql>& valori) {
  auto st = prepara(sql);
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti(valori); !r) return fallisce(r.error());
  return st->esegui();
}

Esito<std::int64_t> Connessione::intero(std::string_view sql, const std::vector<ValoreSql>& valori) {
  auto st = prepara(sql);
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti(valori); !r) return fallisce(r.error());
  auto riga = st->passo();
  if (!riga) return fallisce(riga.error());
  if (!*riga) return fallisce(errore_proprio("query returned no rows"));
  return st->intero(0);
}

Esito<std::optional<std::optional<std::string>>> Connessione::testo_opzionale(std::string_view sql,
                                                                             const std::vector<ValoreSql>& valori) {
  auto st = prepara(sql);
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti(valori); !r) return fallisce(r.error());
  auto riga = st->passo();
  if (!riga) return fallisce(riga.error());
  if (!*riga) return std::optional<std::optional<std::string>>{};
  return std::optional<std::optional<std::string>>{st->testo_opz(0)};
}

std::int64_t Connessione::ultimo_rowid() const { return sqlite3_last_insert_rowid(db_); }
std::int64_t Connessione::cambiamenti() const { return sqlite3_changes64(db_); }
bool Connessione::in_transazione() const { return db_ && !sqlite3_get_autocommit(db_); }

void Connessione::annulla_se_aperta() {
  if (in_transazione()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

ErroreSqlite Connessione::ultimo_errore() const {
  return ErroreSqlite{sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)};
}

// ---- Istruzione ----

Istruzione::~Istruzione() { rilascia(); }

void Istruzione::rilascia() {
  sqlite3_stmt* st = std::exchange(st_, nullptr);
  if (!st) return;
  if (auto inattive = std::exchange(inattive_, nullptr)) inattive->riponi(st);
  else sqlite3_finalize(st);
}

Istruzione::Istruzione(Istruzione&& altra) noexcept
    : st_(std::exchange(altra.st_, nullptr)),
      db_(std::exchange(altra.db_, nullptr)),
      inattive_(std::move(altra.inattive_)) {}

Istruzione& Istruzione::operator=(Istruzione&& altra) noexcept {
  if (this != &altra) {
    rilascia();
    st_ = std::exchange(altra.st_, nullptr);
    db_ = std::exchange(altra.db_, nullptr);
    inattive_ = std::move(altra.inattive_);
  }
  return *this;
}

int Istruzione::parametri() const { return sqlite3_bind_parameter_count(st_); }

EsitoVuoto Istruzione::lega(int indice, const ValoreSql& v) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::nullptr_t>(v)) {
    rc = sqlite3_bind_null(st_, indice);
  } else if (auto* i = std::get_if<std::int64_t>(&v)) {
    rc = sqlite3_bind_int64(st_, indice, *i);
  } else if (auto* d = std::get_if<double>(&v)) {
    rc = sqlite3_bind_double(st_, indice, *d);
  } else if (auto* s = std::get_if<std::string>(&v)) {
    rc = sqlite3_bind_text64(st_, indice, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else if (auto* b = std::get_if<Byte>(&v)) {
    rc = b->empty() ? sqlite3_bind_zeroblob(st_, indice, 0)
                    : sqlite3_bind_blob64(st_, indice, b->data(), b->size(), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) return fallisce(errore_di(db_, rc));
  return {};
}

EsitoVuoto Istruzione::lega_tutti(const std::vector<ValoreSql>& valori) {
  if (static_cast<int>(valori.size()) != parametri()) {
    return fallisce(errore_proprio("wrong number of parameters: expected " + std::to_string(parametri()) +
                                   ", got " + std::to_string(valori.size())));
  }
  for (std::size_t i = 0; i < valori.size(); ++i) {
    if (auto r = lega(static_cast<int>(i) + 1, valori[i]); !r) return r;
  }
  return {};
}

Esito<bool> Istruzione::passo() {
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  ErroreApp e = errore_di(db_, rc);
  sqlite3_reset(st_);
  return fallisce(std::move(e));
}

Esito<std::int64_t> Istruzione::esegui() {
  for (;;) {
    auto r = passo();
    if (!r) return fallisce(r.error());
    if (!*r) break;
  }
  return sqlite3_changes64(db_);
}

void Istruzione::azzera() {
  sqlite3_reset(st_);
  sqlite3_clear_bindings(st_);
}

int Istruzione::colonne() const { return sqlite3_column_count(st_); }
std::string Istruzione::nome_colonna(int i) const {
  const char* n = sqlite3_column_name(st_, i);
  return n ? n : "";
}
int Istruzione::tipo(int i) const { return sqlite3_column_type(st_, i); }
std::int64_t Istruzione::intero(int i) const { return sqlite3_column_int64(st_, i); }
double Istruzione::reale(int i) const { return sqlite3_column_double(st_, i); }

std::string Istruzione::testo(int i) const {
  const unsigned char* t = sqlite3_column_text(st_, i);
  int n = sqlite3_column_bytes(st_, i);
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n)) : std::string();
}

std::optional<std::string> Istruzione::testo_opz(int i) const {
  if (nullo(i)) return std::nullopt;
  return testo(i);
}
std::optional<std::int64_t> Istruzione::intero_opz(int i) const {
  if (nullo(i)) return std::nullopt;
  return intero(i);
}
std::optional<double> Istruzione::reale_opz(int i) const {
  if (nullo(i)) return std::nullopt;
  return reale(i);
}

Byte Istruzione::blob(int i) const {
  const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st_, i));
  int n = sqlite3_column_bytes(st_, i);
  return p ? Byte(p, p + n) : Byte();
}

}  // namespace qrv
