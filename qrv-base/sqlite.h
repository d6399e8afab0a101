// A thin RAII layer over SQLite: connections, prepared statements with positional parameters, typed
// column reads, and the conversion of every SQLite failure into an ErroreApp.
//
// A Connessione and its statements belong to one thread. Statements must not outlive their connection.
// A statement that ends goes back, reset and unbound, to a small store of its connection, and `prepara`
// of the same text hands it out again: reports and calculations run the same few queries thousands of times.
// A kept statement caches no result: each run reads the file anew, and SQLite prepares it again from its
// text when the schema has changed since (so `SELECT *` then has the table's columns of that moment).
// Files are opened by absolute path, so SQLite never reads a name as a URI (Debian builds it with URIs on),
// paths longer than SQLite's own limit through their held folder (vfs_cartella.h), and only `crea` may
// create one; every connection gets trusted_schema=OFF and defensive mode. Callers that
// need the kind-specific recipe (foreign keys, busy timeout, migrations) use qrv-db.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qrv-base/errore.h"

namespace qrv {

// A failure of the SQLite layer before conversion: SQLite's extended result code (0 for failures
// raised by this layer itself) and its message.
struct ErroreSqlite {
  int codice = SQLITE_ERROR;
  std::string messaggio;
};

// "db.busy" for BUSY/LOCKED, a constraint key chosen by message prefix for CONSTRAINT, else "db.error".
ErroreApp errore_da_sqlite(const ErroreSqlite& e);

using Byte = std::vector<unsigned char>;
// An SQL value as bound to a parameter or produced by a conversion.
using ValoreSql = std::variant<std::nullptr_t, std::int64_t, double, std::string, Byte>;

class Istruzione;
struct IstruzioniInattive;

// A connection's handle with its idle statements while no Connessione holds it: what a keeper of idle
// connections holds between two lendings. Ending it finalises the statements, then closes the handle.
// It belongs to one thread at a time, as the Connessione it came from.
class ConnessioneInattiva {
 public:
  ConnessioneInattiva() = default;
  ~ConnessioneInattiva() { chiudi(); }
  ConnessioneInattiva(ConnessioneInattiva&& altra) noexcept
      : db_(std::exchange(altra.db_, nullptr)), inattive_(std::move(altra.inattive_)) {}
  ConnessioneInattiva& operator=(ConnessioneInattiva&& altra) noexcept {
    if (this != &altra) {
      chiudi();
      db_ = std::exchange(altra.db_, nullptr);
      inattive_ = std::move(altra.inattive_);
    }
    return *this;
  }
  ConnessioneInattiva(const ConnessioneInattiva&) = delete;
  ConnessioneInattiva& operator=(const ConnessioneInattiva&) = delete;

  sqlite3* handle() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }
  // True when no statement of the handle is in use anywhere: each one waits, reset, in the store that
  // travels with the handle. Only such a handle may serve another command.
  bool solo_istruzioni_inattive() const;
  void chiudi();

 private:
  friend class Connessione;
  ConnessioneInattiva(sqlite3* db, std::shared_ptr<IstruzioniInattive> inattive)
      : db_(db), inattive_(std::move(inattive)) {}
  sqlite3* db_ = nullptr;
  std::shared_ptr<IstruzioniInattive> inattive_;
};

class Connessione {
 public:
  Connessione() = default;
  ~Connessione();
  Connessione(Connessione&& altra) noexcept;
  Connessione& operator=(Connessione&& altra) noexcept;
  Connessione(const Connessione&) = delete;
  Connessione& operator=(const Connessione&) = delete;

  // Opens an existing regular file read-write; never creates one. Anything else at the path (nothing, a
  // folder, a fifo, a device) is refused with "io.invalid_path" {detail} before SQLite touches it, so a
  // fifo cannot block the open.
  static Esito<Connessione> apri(const std::filesystem::path& percorso);
  // Makes a new, empty file at the path and opens that very file read-write: "io.error" {detail} when
  // anything is already there (a link included, never followed), or when the name leads to another file
  // by the time SQLite opens it, before anything is written.
  static Esito<Connessione> crea(const std::filesystem::path& percorso);
  // Opens an existing regular file read-only, refused like `apri`.
  static Esito<Connessione> apri_sola_lettura(const std::filesystem::path& percorso);
  static Esito<Connessione> apri_memoria();

  // Runs a batch of statements with no parameters.
  EsitoVuoto esegui(std::string_view sql);
  // Runs one statement with parameters to completion; returns the number of rows changed.
  Esito<std::int64_t> esegui_con(std::string_view sql, const std::vector<ValoreSql>& valori);
  Esito<Istruzione> prepara(std::string_view sql);

  // First column of the first row as an integer; "db.error" when there is no row.
  Esito<std::int64_t> intero(std::string_view sql, const std::vector<ValoreSql>& valori = {});
  // First column of the first row as a text (NULL as none); outer none when there is no row.
  Esito<std::optional<std::optional<std::string>>> testo_opzionale(std::string_view sql,
                                                                 const std::vector<ValoreSql>& valori = {});

  std::int64_t ultimo_rowid() const;
  std::int64_t cambiamenti() const;
  bool in_transazione() const;
  // Rolls back an open transaction, ignoring any failure; for error paths.
  void annulla_se_aperta();

  sqlite3* handle() const { return db_; }

  // Lending: a keeper of idle connections hands one out with the function that takes it back. When this
  // Connessione ends (destroyed or assigned over) the handle goes, with its idle statements, to
  // `restituzione` with `chiave` instead of being closed; the keeper decides whether to keep or close it.
  using Restituzione = void (*)(ConnessioneInattiva&& inattiva, std::string&& chiave);
  void al_termine_restituisci(Restituzione restituzione, std::string chiave) {
    restituzione_ = restituzione;
    chiave_ = std::move(chiave);
  }
  // Takes ownership of a handle that a keeper held, with its idle statements.
  static Connessione adotta(ConnessioneInattiva&& inattiva);
  ErroreSqlite ultimo_errore() const;

 private:
  // Every handle to a file counts among the database files of the process (file.h) while a Connessione
  // holds it.
  explicit Connessione(sqlite3* db);
  static Esito<Connessione> apri_con(const std::string& nome, int flag, bool tramite_cartella = false);
  static Esito<Connessione> apri_file(const std::filesystem::path& percorso, int flag);
  void termina();
  sqlite3* db_ = nullptr;
  // Idle statements by SQL text; they are finalised before the handle is closed or lent back.
  std::shared_ptr<IstruzioniInattive> inattive_;
  Restituzione restituzione_ = nullptr;
  std::string chiave_;
};

// Writes the committed state of `origine`'s main database as a new file at `destinazione` with SQLite's
// VACUUM INTO (one pass, the pages laid out afresh, none of the source's free pages carried over) and opens
// it. SQLite writes the file through the connection's own VFS, which keeps a name through a held folder's
// descriptor as it is (vfs_cartella.h): the temporary path of an atomic write (file.h) gets the file in
// that very folder, never in one found again by name. A connection of another VFS (one in memory) would
// resolve that name, and is refused ("db.error"). The file is made empty first, as `crea` makes one, and
// the connection returned is to that very file: anything at the name before ("io.error"), or a link or
// another file put there once SQLite has written it, is refused and never written.
Esito<Connessione> database_riscrivi_in(Connessione& origine, const std::filesystem::path& destinazione);

// Whether the main file that `c` holds open is the file of device `dev` and inode `ino`: the file at the name
// SQLite gives it (links read to their target, or through its held folder) is that file, and SQLite's own
// descriptor still holds the file at that name. Nothing is written.
bool connessione_file_e(Connessione& c, dev_t dev, ino_t ino);

// The VFS that the main file of a handle goes through (the default VFS of the moment it was opened,
// underneath the layer that opens every file connection), or none for a closed handle.
sqlite3_vfs* connessione_vfs_sotto(sqlite3* db);

// A prepared statement. passo() returns true while there is a row.
class Istruzione {
 public:
  Istruzione() = default;
  ~Istruzione();
  Istruzione(Istruzione&& altra) noexcept;
  Istruzione& operator=(Istruzione&& altra) noexcept;
  Istruzione(const Istruzione&) = delete;
  Istruzione& operator=(const Istruzione&) = delete;

  // Binds ?1..?n in list order; fails without running when the count differs from the parameter count.
  EsitoVuoto lega_tutti(const std::vector<ValoreSql>& valori);
  EsitoVuoto lega(int indice, const ValoreSql& valore);
  Esito<bool> passo();
  // Steps to the end; returns the number of rows changed.
  Esito<std::int64_t> esegui();
  void azzera();

  int colonne() const;
  std::string nome_colonna(int i) const;
  int tipo(int i) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
  bool nullo(int i) const { return tipo(i) == SQLITE_NULL; }
  std::int64_t intero(int i) const;
  double reale(int i) const;
  std::string testo(int i) const;
  std::optional<std::string> testo_opz(int i) const;
  std::optional<std::int64_t> intero_opz(int i) const;
  std::optional<double> reale_opz(int i) const;
  Byte blob(int i) const;
  int parametri() const;

  sqlite3_stmt* handle() const { return st_; }

 private:
  friend class Connessione;
  Istruzione(sqlite3_stmt* st, sqlite3* db, std::shared_ptr<IstruzioniInattive> inattive)
      : st_(st), db_(db), inattive_(std::move(inattive)) {}
  // Back to the connection's idle statements when it came from `prepara` on a whole text, else finalised.
  void rilascia();
  sqlite3_stmt* st_ = nullptr;
  sqlite3* db_ = nullptr;
  // Shared, so a statement that outlives its connection by mistake still finds a live (closed) store.
  std::shared_ptr<IstruzioniInattive> inattive_;
};

// Runs `corpo` (which returns an Esito) between `inizio` and COMMIT, rolling back on any failure of the
// body or of the commit.
template <typename F>
auto transazione_esegui(Connessione& c, const char* inizio, F corpo) -> decltype(corpo()) {
  if (auto r = c.esegui(inizio); !r) return fallisce(r.error());
  auto esito = corpo();
  if (!esito) {
    c.annulla_se_aperta();
    return esito;
  }
  if (auto r = c.esegui("COMMIT"); !r) {
    c.annulla_se_aperta();
    return fallisce(r.error());
  }
  return esito;
}

// For bodies that write. BEGIN IMMEDIATE takes the write lock before the body's first read, waiting up to
// the busy timeout while another process holds it; a deferred transaction that has read first cannot wait
// when it comes to write (SQLite answers busy at once to avoid a deadlock).
template <typename F>
auto in_transazione(Connessione& c, F corpo) -> decltype(corpo()) {
  return transazione_esegui(c, "BEGIN IMMEDIATE", std::move(corpo));
}

// For bodies that only read and want one consistent view: a deferred transaction never takes the write lock.
// Inside a transaction the caller already has one view; the body reads in it and leaves it open.
template <typename F>
auto in_lettura(Connessione& c, F corpo) -> decltype(corpo()) {
  if (c.in_transazione()) return corpo();
  return transazione_esegui(c, "BEGIN DEFERRED", std::move(corpo));
}

}  // namespace qrv
