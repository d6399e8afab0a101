// Applying package rows: lookups by global uid, conversion of package values, the version runs with
// their touched rows, and the recording of what really changed as pulled versions.
#include "qrv-sync/applica.h"

#include <algorithm>
#include <limits>
#include <map>

#include "qrv-base/cripto.h"
#include "qrv-base/json.h"
#include "qrv-base/tempo.h"
#include "qrv-db/entita/registro.h"
#include "qrv-db/progetto/impronta_file.h"
#include "qrv-db/versioni.h"
#include "qrv-sync/conflitti.h"

namespace qrv::sync {

namespace {

using db::sql_identificatore;

// Error with the column and table as parameters, for the interface to name where a row failed.
ErroreApp errore_tabella_colonna(const char* chiave, std::string_view tabella, std::string_view colonna) {
  return errore_crea(chiave).con("column", std::string(colonna)).con("table", std::string(tabella));
}

// A digest column names a file of the hub's `blobs` folder and a row of `blob`: a package may only write
// a real digest there, never a path.
EsitoVuoto digest_verifica(std::string_view colonna, const RigaJson& valore) {
  // Only string values of columns whose name ends in "sha256" are checked; null or a number in
  // such a column passes.
  if (!colonna.ends_with("sha256") || !valore.is_string()) return {};
  const auto& digest = valore.get_ref<const std::string&>();
  if (sha256_esadecimale_valido(digest)) return {};
  return fallisce(errore_crea("file.hash_mismatch").con("sha256", digest));
}

}  // namespace

// id and global_uid are skipped in every table: rows are matched by global uid and local ids
// differ between workstations.
bool colonna_mai_applicata(std::string_view tabella, std::string_view colonna) {
  if (colonna == "id" || colonna == "global_uid") return true;
  if (tabella == "project") return colonna == "sync_secret" || colonna == "sync_fingerprint";
  if (tabella == "user_profile") return colonna == "password_hash";
  return false;
}

EsitoVuoto entita_sync_verifica(std::string_view tabella) {
  if (!db::tabella_verifica(tabella)) return fallisce(errore_crea("sync.unknown_entity").con("entity", std::string(tabella)));
  return {};
}

// The table name is checked against the known tables before it is pasted into the SQL; an empty
// optional means no local row has that uid.
Esito<std::optional<std::int64_t>> rowid_per_global_uid_leggi(Connessione& c, std::string_view tabella,
                                                              std::string_view global_uid) {
  if (auto r = db::tabella_verifica(tabella); !r) return fallisce(r.error());
  auto st = c.prepara("SELECT rowid FROM " + std::string(tabella) + " WHERE global_uid = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({std::string(global_uid)}); !r) return fallisce(r.error());
  auto p = st->passo();
  if (!p) return fallisce(p.error());
  if (!*p) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(st->intero(0));
}

// Returns the value of the referenced column, which need not be the rowid; a row found with a
// non-integer value there fails as a type mismatch.
Esito<std::optional<std::int64_t>> riferimento_locale_cerca(Connessione& c, const ChiaveEsterna& k,
                                                            std::string_view global_uid) {
  // Names from the foreign-key map, which holds synchronised tables and their real columns only.
  auto st = c.prepara("SELECT " + sql_identificatore(k.colonna_riferita) + " FROM " + k.tabella_riferita +
                      " WHERE global_uid = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({std::string(global_uid)}); !r) return fallisce(r.error());
  auto p = st->passo();
  if (!p) return fallisce(p.error());
  if (!*p) return std::optional<std::int64_t>();
  if (st->tipo(0) != SQLITE_INTEGER) {
    return fallisce(errore_da_sqlite(ErroreSqlite{SQLITE_MISMATCH, "referenced value is not an integer"}));
  }
  return std::optional<std::int64_t>(st->intero(0));
}

// A reference travels as the referenced row's global uid and is turned back into the local key
// value. A non-string reference becomes NULL. A referenced row missing locally becomes NULL under
// ON DELETE SET NULL, otherwise sync.missing_reference, which the caller may retry once the parent
// is in. Other values map by JSON type; arrays and objects fail as sync.invalid_value.
Esito<ValoreSql> valore_sql_da_json(Connessione& c, std::string_view tabella, std::string_view colonna,
                                    const RigaJson& valore) {
  auto chiave = db::chiave_esterna_cerca(c, tabella, colonna);
  if (!chiave) return fallisce(chiave.error());
  if (*chiave) {
    if (!valore.is_string()) return ValoreSql(nullptr);
    auto locale = riferimento_locale_cerca(c, **chiave, valore.get_ref<const std::string&>());
    if (!locale) return fallisce(locale.error());
    if (*locale) return ValoreSql(**locale);
    if ((*chiave)->azione_eliminazione == "SET NULL") return ValoreSql(nullptr);
    return fallisce(errore_tabella_colonna("sync.missing_reference", tabella, colonna));
  }
  switch (valore.type()) {
    case RigaJson::value_t::null: return ValoreSql(nullptr);
    case RigaJson::value_t::boolean: return ValoreSql(std::int64_t{valore.get<bool>() ? 1 : 0});
    case RigaJson::value_t::number_integer: return ValoreSql(valore.get<std::int64_t>());
    case RigaJson::value_t::number_unsigned: {
      auto u = valore.get<std::uint64_t>();
      // An unsigned value above the int64 maximum cannot be stored as an integer; 2^63, for
      // example, is stored as the double 9.223372036854775808e18.
      if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) return ValoreSql(static_cast<std::int64_t>(u));
      return ValoreSql(static_cast<double>(u));
    }
    case RigaJson::value_t::number_float: return ValoreSql(valore.get<double>());
    case RigaJson::value_t::string: return ValoreSql(valore.get<std::string>());
    default: return fallisce(errore_tabella_colonna("sync.invalid_value", tabella, colonna));
  }
}

namespace {

struct RigaToccata {
  std::string tabella;
  std::int64_t rowid = 0;
  // Empty for a row created in this run, which tells modifiche_registra to record a create.
  std::optional<RigaJson> prima;
};

// The rows one run of a version touched, each once, in the order of its first touch.
struct Toccate {
  std::vector<RigaToccata> lista;
  std::set<std::pair<std::string, std::int64_t>> viste;
};

// One instance per righe_applica call: it caches prepared statements, column sets per table and
// versions by uid across all rows of that call.
class Applicazione {
 public:
  Applicazione(Connessione& c, const std::vector<VersionePackage>& versioni, const FiltroApplicazione& filtro)
      : c_(c), filtro_(filtro) {
    for (const auto& v : versioni) versioni_[v.versionUid] = &v;  // a later version of the same uid counts
  }

  // Whether the row wrote something.
  Esito<bool> riga_applica(const RigaPackage& r, Toccate& toccate);
  EsitoVuoto modifiche_registra(const std::string& version_uid, const Toccate& toccate);
  Esito<std::optional<std::int64_t>> rowid_leggi(const std::string& tabella, const std::string& global_uid);

 private:
  EsitoVuoto tocca(Toccate& t, const std::string& tabella, std::int64_t rowid, bool creata);
  EsitoVuoto eliminazione_raccogli(Toccate& t, const std::string& tabella, std::int64_t rowid);
  Esito<const std::set<std::string>*> colonne(const std::string& tabella);
  Esito<bool> aggiorna(const RigaPackage& r, std::int64_t rowid, Toccate& toccate);
  Esito<bool> inserisci(const RigaPackage& r, Toccate& toccate);
  Esito<std::int64_t> scrivi(const RigaPackage& r, const std::string& sql, const std::vector<ValoreSql>& valori);

  // Statements prepared once per application: a package of thousands of rows runs the same few shapes.
  Esito<Istruzione*> istruzione(const std::string& sql);
  Esito<std::int64_t> esegui(const std::string& sql, const std::vector<ValoreSql>& valori);

  Connessione& c_;
  const FiltroApplicazione& filtro_;
  std::map<std::string, Istruzione, std::less<>> istruzioni_;
  std::map<std::string, const VersionePackage*> versioni_;
  std::map<std::string, std::set<std::string>> colonne_;
};

// Cached by exact SQL text. The reset before returning clears whatever state an earlier use left,
// so the caller can bind and step at once.
Esito<Istruzione*> Applicazione::istruzione(const std::string& sql) {
  auto it = istruzioni_.find(sql);
  if (it == istruzioni_.end()) {
    auto st = c_.prepara(sql);
    if (!st) return fallisce(st.error());
    it = istruzioni_.emplace(sql, std::move(*st)).first;
  }
  it->second.azzera();
  return &it->second;
}

Esito<std::int64_t> Applicazione::esegui(const std::string& sql, const std::vector<ValoreSql>& valori) {
  auto st = istruzione(sql);
  if (!st) return fallisce(st.error());
  if (auto r = (*st)->lega_tutti(valori); !r) return fallisce(r.error());
  // The reset after the run frees the statement for its next use even when this run failed; the
  // failure is still returned through n.
  auto n = (*st)->esegui();
  (*st)->azzera();
  return n;
}

Esito<std::optional<std::int64_t>> Applicazione::rowid_leggi(const std::string& tabella, const std::string& global_uid) {
  if (auto r = db::tabella_verifica(tabella); !r) return fallisce(r.error());
  auto st = istruzione("SELECT rowid FROM " + tabella + " WHERE global_uid = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = (*st)->lega_tutti({global_uid}); !r) return fallisce(r.error());
  auto p = (*st)->passo();
  if (!p) return fallisce(p.error());
  std::optional<std::int64_t> out;
  if (*p) out = (*st)->intero(0);
  (*st)->azzera();
  return out;
}

// Only the first touch of a row is kept, so prima is its state before the run's first change. A
// created row has no earlier state to read.
EsitoVuoto Applicazione::tocca(Toccate& t, const std::string& tabella, std::int64_t rowid, bool creata) {
  if (!t.viste.emplace(tabella, rowid).second) return {};
  std::optional<RigaJson> prima;
  if (!creata) {
    auto r = db::riga_per_rowid_leggi(c_, tabella, rowid);
    if (!r) return fallisce(r.error());
    prima = std::move(*r);
  }
  t.lista.push_back(RigaToccata{tabella, rowid, std::move(prima)});
  return {};
}

// Touches the row and, through the foreign-key map, every row that its deletion would reach:
// CASCADE dependents recursively, SET NULL dependents as touched, other actions ignored. It runs
// before the DELETE, so each before state is read while it still exists.
EsitoVuoto Applicazione::eliminazione_raccogli(Toccate& t, const std::string& tabella, std::int64_t rowid) {
  if (auto r = tocca(t, tabella, rowid, false); !r) return r;
  auto mappa = db::chiavi_esterne_leggi(c_);
  if (!mappa) return fallisce(mappa.error());
  for (const auto& k : **mappa) {
    if (k.tabella_riferita != tabella) continue;
    auto st = c_.prepara("SELECT rowid FROM " + k.tabella + " WHERE " + sql_identificatore(k.colonna) + " = (SELECT " +
                         sql_identificatore(k.colonna_riferita) + " FROM " + tabella + " WHERE rowid = ?1)");
    if (!st) return fallisce(st.error());
    if (auto r = st->lega_tutti({rowid}); !r) return r;
    auto dipendenti = db::id_elenco_leggi(*st);
    if (!dipendenti) return fallisce(dipendenti.error());
    for (auto d : *dipendenti) {
      if (k.azione_eliminazione == "CASCADE") {
        if (auto r = eliminazione_raccogli(t, k.tabella, d); !r) return r;
      } else if (k.azione_eliminazione == "SET NULL") {
        if (auto r = tocca(t, k.tabella, d, false); !r) return r;
      }
    }
  }
  return {};
}

Esito<const std::set<std::string>*> Applicazione::colonne(const std::string& tabella) {
  if (auto it = colonne_.find(tabella); it != colonne_.end()) return &it->second;
  // LIMIT 0 yields the column names without reading any row; the set is cached per table for the
  // whole application.
  auto st = c_.prepara("SELECT * FROM " + tabella + " LIMIT 0");
  if (!st) return fallisce(st.error());
  std::set<std::string> nomi;
  for (int i = 0; i < st->colonne(); ++i) nomi.insert(st->nome_colonna(i));
  return &colonne_.emplace(tabella, std::move(nomi)).first->second;
}

// Runs a writing statement; a UNIQUE collision on another column than global_uid names table and column.
Esito<std::int64_t> Applicazione::scrivi(const RigaPackage& r, const std::string& sql,
                                         const std::vector<ValoreSql>& valori) {
  auto esito = esegui(sql, valori);
  // Any other error, and any success, goes back unchanged.
  if (esito || esito.error().key != "db.unique") return esito;
  // SQLite's text: "UNIQUE constraint failed: table.column[, table.column...]".
  auto it = esito.error().params.find("detail");
  // Example: "UNIQUE constraint failed: item.code, item.name" keeps "item.code" and then "code". A
  // text without ": " leaves the column empty.
  std::string dettaglio = it != esito.error().params.end() && it->second.is_string() ? it->second.get<std::string>() : "";
  std::string colonna;
  if (auto due_punti = dettaglio.find(": "); due_punti != std::string::npos) {
    colonna = dettaglio.substr(due_punti + 2);
    colonna = colonna.substr(0, colonna.find(", "));
    colonna = colonna.substr(colonna.find('.') + 1);
  }
  // A collision on global_uid is returned as db.unique, which da_riprovare does not retry.
  if (colonna == "global_uid") return esito;
  return fallisce(errore_tabella_colonna("sync.unique_collision", r.entity, colonna)
                      .con("entityGlobalUid", *r.entityGlobalUid));
}

// When the row has a before state and its key is not in righe_loro, columns equal in before and
// after are skipped, so a local change to a column the package did not change survives. Columns in
// campi_mio keep the local value. Placeholders are numbered by the count of values so far, and the
// rowid takes the last one.
Esito<bool> Applicazione::aggiorna(const RigaPackage& r, std::int64_t rowid, Toccate& toccate) {
  const auto& guid = *r.entityGlobalUid;
  const bool confronta = r.before && !filtro_.righe_loro.contains({r.entity, guid});
  auto cols = colonne(r.entity);
  if (!cols) return fallisce(cols.error());
  std::string assegnazioni;
  std::vector<ValoreSql> valori;
  for (auto it = r.after->begin(); it != r.after->end(); ++it) {
    const std::string& k = it.key();
    if (colonna_mai_applicata(r.entity, k)) continue;
    if (filtro_.campi_mio.contains({r.entity, guid, k})) continue;
    if (confronta) {
      auto prima = r.before->find(k);
      if (prima != r.before->end() && json_uguali(*prima, it.value())) continue;
    }
    if (!(*cols)->contains(k)) return fallisce(errore_tabella_colonna("sync.unknown_column", r.entity, k));
    if (auto d = digest_verifica(k, it.value()); !d) return fallisce(d.error());
    auto v = valore_sql_da_json(c_, r.entity, k, it.value());
    if (!v) return fallisce(v.error());
    valori.push_back(std::move(*v));
    assegnazioni += (assegnazioni.empty() ? "" : ", ") + sql_identificatore(k) + " = ?" + std::to_string(valori.size());
  }
  // Nothing left to write: the row is not touched and reports no write.
  if (valori.empty()) return false;
  // Touched before the UPDATE, so the recorded before state is the row as it was.
  if (auto t = tocca(toccate, r.entity, rowid, false); !t) return fallisce(t.error());
  valori.push_back(rowid);
  auto e = scrivi(r, "UPDATE " + r.entity + " SET " + assegnazioni + " WHERE rowid = ?" + std::to_string(valori.size()), valori);
  if (!e) return fallisce(e.error());
  return true;
}

Esito<bool> Applicazione::inserisci(const RigaPackage& r, Toccate& toccate) {
  auto cols = colonne(r.entity);
  if (!cols) return fallisce(cols.error());
  std::string nomi = "global_uid", segnaposti = "?1";
  // global_uid always takes ?1, so the columns of after start at ?2.
  std::vector<ValoreSql> valori{*r.entityGlobalUid};
  for (auto it = r.after->begin(); it != r.after->end(); ++it) {
    const std::string& k = it.key();
    if (colonna_mai_applicata(r.entity, k)) continue;
    if (!(*cols)->contains(k)) return fallisce(errore_tabella_colonna("sync.unknown_column", r.entity, k));
    if (auto d = digest_verifica(k, it.value()); !d) return fallisce(d.error());
    auto v = valore_sql_da_json(c_, r.entity, k, it.value());
    if (!v) return fallisce(v.error());
    valori.push_back(std::move(*v));
    nomi += ", " + sql_identificatore(k);
    segnaposti += ", ?" + std::to_string(valori.size());
  }
  auto e = scrivi(r, "INSERT INTO " + r.entity + " (" + nomi + ") VALUES (" + segnaposti + ")", valori);
  if (!e) return fallisce(e.error());
  // Touched after the INSERT, since the rowid only exists then; marked created, so no before state
  // is read.
  if (auto t = tocca(toccate, r.entity, c_.ultimo_rowid(), true); !t) return fallisce(t.error());
  return true;
}

// A delete of a row absent locally, and a non-delete row without an after state, write nothing and
// return false. Otherwise an existing row is updated and a new one inserted.
Esito<bool> Applicazione::riga_applica(const RigaPackage& r, Toccate& toccate) {
  if (auto e = entita_sync_verifica(r.entity); !e) return fallisce(e.error());
  auto rowid = rowid_leggi(r.entity, *r.entityGlobalUid);
  if (!rowid) return fallisce(rowid.error());
  if (r.action == "delete") {
    if (!*rowid) return false;
    if (auto e = eliminazione_raccogli(toccate, r.entity, **rowid); !e) return fallisce(e.error());
    auto e = c_.esegui_con("DELETE FROM " + r.entity + " WHERE rowid = ?1", {**rowid});
    if (!e) return fallisce(e.error());
    return true;
  }
  if (!r.after) return false;
  return *rowid ? aggiorna(r, **rowid, toccate) : inserisci(r, toccate);
}

// Compares each touched row's before state with its state now and records only real changes. A run
// that changed nothing records neither a version nor audit rows. A version uid absent from the
// packages gets a fallback version with the current time and empty author, message and kind.
EsitoVuoto Applicazione::modifiche_registra(const std::string& version_uid, const Toccate& toccate) {
  std::vector<db::ModificaEntita> modifiche;
  for (const auto& t : toccate.lista) {
    auto dopo = db::riga_per_rowid_leggi(c_, t.tabella, t.rowid);
    if (!dopo) return fallisce(dopo.error());
    const char* azione = nullptr;
    if (!t.prima && *dopo) azione = "create";
    else if (t.prima && !*dopo) azione = "delete";
    else if (t.prima && *dopo && !json_uguali(*t.prima, **dopo)) azione = "update";
    if (azione) modifiche.push_back(db::ModificaEntita{t.tabella, t.rowid, azione, t.prima, std::move(*dopo)});
  }
  if (modifiche.empty()) return {};
  VersionePackage ripiego{version_uid, adesso_rfc3339(), "", std::nullopt, ""};
  auto it = versioni_.find(version_uid);
  const VersionePackage& v = it != versioni_.end() ? *it->second : ripiego;
  auto nullabile = [](const std::optional<std::string>& s) { return s ? ValoreSql(*s) : ValoreSql(nullptr); };
  // OR IGNORE keeps an existing version row, so retried rows recorded one by one under the same
  // uid add only audit rows.
  if (auto r = c_.esegui_con(
          "INSERT OR IGNORE INTO version (version_uid, created_at, author, author_global_uid, message, origin, kind)\n"
          "VALUES (?1, ?2, ?3, ?4, ?5, 'pull', ?6)",
          {v.versionUid, v.createdAt, v.author, nullabile(v.authorGlobalUid), v.message, v.kind});
      !r) {
    return fallisce(r.error());
  }
  for (const auto& m : modifiche) {
    // The after state, or the before state for a delete, gives the audit row's global uid.
    const RigaJson* stato = m.dopo ? &*m.dopo : m.prima ? &*m.prima : nullptr;
    std::optional<std::string> guid;
    if (stato) {
      auto g = stato->find("global_uid");
      if (g != stato->end() && g->is_string()) guid = g->get<std::string>();
    }
    auto testo = [](const std::optional<RigaJson>& riga) {
      return riga ? ValoreSql(db::riga_versionata_testo(*riga)) : ValoreSql(nullptr);
    };
    if (auto r = esegui(
            "INSERT INTO audit_log (ts, user, user_global_uid, version_uid, entity, entity_id, entity_global_uid,\n"
            "action, before_json, after_json, local_seq)\n"
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, NULL)",
            {v.createdAt, v.author, nullabile(v.authorGlobalUid), v.versionUid, m.entita, m.entita_id, nullabile(guid),
             m.azione, testo(m.prima), testo(m.dopo)});
        !r) {
      return fallisce(r.error());
    }
  }
  return {};
}

// Rows whose failure may go away once the other rows are in: a reference to a row created later in the
// list, a delete refused while a dependent row still stands,
// A unique value that a later row of the same list moves away from.
bool da_riprovare(const ErroreApp& e) {
  // Errors that another row of the same list may remove; any other error ends the whole
  // application.
  return e.key == "sync.missing_reference" || e.key == "db.foreign_key" || e.key == "sync.unique_collision";
}

}  // namespace

namespace {

// The order the rows go in: the list's own order, changed only where a row needs another row of the list
// first. A row writing a reference to a row absent here comes after the first row that writes that row
// (parents before children); a delete comes after the deletes of rows whose state referenced its row
// (children before parents); rows of one key keep their order. Rows caught in a cycle keep the list's
// order after the others, and the retries settle them. Rows left out stay where they are.
Esito<std::vector<std::size_t>> ordine_dipendenze(Connessione& c, const std::vector<const RigaPackage*>& righe,
                                                  const std::vector<bool>& considerata,
                                                  const std::function<Esito<bool>(const ChiaveRiga&)>& assente) {
  // Builds a graph of index edges and sorts it, always taking the smallest ready index, so the
  // list order holds wherever no edge forces otherwise. Rows not considered get no edges.
  const std::size_t n = righe.size();
  auto mappa = db::chiavi_esterne_leggi(c);
  if (!mappa) return fallisce(mappa.error());
  std::map<std::string_view, std::vector<const ChiaveEsterna*>> per_tabella;
  for (const auto& k : **mappa) per_tabella[k.tabella].push_back(&k);
  auto riferiti = [&](const RigaPackage& r, const RigaJson& stato, auto&& visita) -> EsitoVuoto {
    auto it = per_tabella.find(r.entity);
    if (it == per_tabella.end() || !stato.is_object()) return {};
    for (const ChiaveEsterna* k : it->second) {
      auto v = stato.find(k->colonna);
      if (v == stato.end() || !v->is_string()) continue;
      ChiaveRiga chiave{k->tabella_riferita, v->get<std::string>()};
      // A reference to the row's own key adds no edge.
      if (chiave.first == r.entity && chiave.second == *r.entityGlobalUid) continue;
      if (auto e = visita(chiave); !e) return e;
    }
    return {};
  };

  std::map<ChiaveRiga, std::size_t> prima_scritta, prima_eliminata;
  for (std::size_t i = 0; i < n; ++i) {
    if (!considerata[i]) continue;
    const RigaPackage& r = *righe[i];
    ChiaveRiga k{r.entity, *r.entityGlobalUid};
    // try_emplace keeps the first index of each key.
    if (r.action == "delete") prima_eliminata.try_emplace(k, i);
    else if (r.after) prima_scritta.try_emplace(std::move(k), i);
  }
  std::vector<std::vector<std::size_t>> dopo(n);
  std::vector<std::size_t> attese(n, 0);
  auto arco = [&](std::size_t da, std::size_t a) {
    if (da == a) return;
    dopo[da].push_back(a);
    ++attese[a];
  };
  std::map<ChiaveRiga, std::size_t> ultima;
  std::map<ChiaveRiga, bool> manca;
  for (std::size_t i = 0; i < n; ++i) {
    if (!considerata[i]) continue;
    const RigaPackage& r = *righe[i];
    ChiaveRiga k{r.entity, *r.entityGlobalUid};
    // Consecutive rows of one key are chained, so later changes of a row never run before earlier
    // ones.
    if (auto it = ultima.find(k); it != ultima.end()) arco(it->second, i);
    ultima[k] = i;
    EsitoVuoto e;
    if (r.action == "delete") {
      if (r.before) {
        e = riferiti(r, *r.before, [&](const ChiaveRiga& padre) -> EsitoVuoto {
          // A child's delete comes before the first delete of the row that its before state
          // referenced.
          if (auto it = prima_eliminata.find(padre); it != prima_eliminata.end()) arco(i, it->second);
          return {};
        });
      }
    } else if (r.after) {
      e = riferiti(r, *r.after, [&](const ChiaveRiga& padre) -> EsitoVuoto {
        auto it = prima_scritta.find(padre);
        if (it == prima_scritta.end()) return {};
        auto m = manca.find(padre);
        if (m == manca.end()) {
          // Whether the parent is absent locally is asked once per key and cached in manca; a
          // parent already present adds no edge.
          auto a = assente(padre);
          if (!a) return fallisce(a.error());
          m = manca.emplace(padre, *a).first;
        }
        if (m->second) arco(it->second, i);
        return {};
      });
    }
    if (!e) return fallisce(e.error());
  }

  std::vector<std::size_t> ordine;
  ordine.reserve(n);
  std::set<std::size_t> pronte;
  for (std::size_t i = 0; i < n; ++i) {
    if (attese[i] == 0) pronte.insert(i);
  }
  std::vector<bool> messa(n, false);
  while (!pronte.empty()) {
    const std::size_t i = *pronte.begin();
    pronte.erase(pronte.begin());
    ordine.push_back(i);
    messa[i] = true;
    for (std::size_t j : dopo[i]) {
      if (--attese[j] == 0) pronte.insert(j);
    }
  }
  // Rows never freed belong to a cycle or wait on one; they follow in list order.
  for (std::size_t i = 0; i < n; ++i) {
    if (!messa[i]) ordine.push_back(i);
  }
  return ordine;
}

// `righe` recorded as pulled versions, `ripristino` neither recorded nor counted; both together in the
// order of their dependencies.
Esito<std::uint64_t> righe_applica(Connessione& c, const std::vector<VersionePackage>& versioni,
                                   const std::vector<RigaPackage>& righe, const std::vector<RigaPackage>& ripristino,
                                   const FiltroApplicazione& filtro, const std::function<void()>& battito) {
  Applicazione app(c, versioni, filtro);
  // Rows put back come first in the list, as they stood before the hub's rows.
  std::vector<const RigaPackage*> lista;
  std::vector<bool> propria;
  for (const auto& r : ripristino) lista.push_back(&r), propria.push_back(false);
  for (const auto& r : righe) lista.push_back(&r), propria.push_back(true);
  std::vector<bool> considerata(lista.size(), false);
  for (std::size_t i = 0; i < lista.size(); ++i) {
    const RigaPackage& r = *lista[i];
    // A row needs a global uid to be taken; rows put back are never left out by the filter's
    // exclusions.
    considerata[i] = r.entityGlobalUid && (!propria[i] || !filtro.escluse.contains({r.entity, *r.entityGlobalUid}));
  }
  auto ordine = ordine_dipendenze(c, lista, considerata, [&](const ChiaveRiga& k) -> Esito<bool> {
    auto rowid = app.rowid_leggi(k.first, k.second);
    if (!rowid) return fallisce(rowid.error());
    return !rowid->has_value();
  });
  if (!ordine) return fallisce(ordine.error());
  auto riga = [&](std::size_t i) -> const RigaPackage& { return *lista[(*ordine)[i]]; };
  auto registrata = [&](std::size_t i) { return propria[(*ordine)[i]]; };
  auto presa = [&](std::size_t i) { return considerata[(*ordine)[i]]; };
  const std::size_t n = lista.size();
  auto applica = [&](std::size_t i, Toccate& toccate) {
    if (battito) battito();
    return app.riga_applica(riga(i), toccate);
  };
  auto conta = [&](std::size_t i) { return registrata(i) ? 1u : 0u; };
  auto versione_registra = [&](std::size_t i, const Toccate& toccate) -> EsitoVuoto {
    if (!registrata(i)) return {};
    return app.modifiche_registra(riga(i).versionUid, toccate);
  };

  // A change that a later row of the list undoes is left out: the create or update of a row deleted later,
  // the delete of a row created again later. Conflict choices can settle a package into such lists.
  std::vector<bool> superata(n, false);
  {
    std::set<std::pair<std::string, std::string>> eliminate_dopo, create_dopo;
    // Scans backwards. Example, list create A, update A, delete A: the delete puts A in
    // eliminate_dopo, so the update and the create are both skipped. With delete A then create A,
    // the delete is skipped.
    for (std::size_t i = n; i-- > 0;) {
      if (!presa(i)) continue;
      const auto& r = riga(i);
      std::pair chiave{r.entity, *r.entityGlobalUid};
      if (r.action == "delete") {
        superata[i] = create_dopo.contains(chiave);
        eliminate_dopo.insert(chiave);
      } else {
        superata[i] = eliminate_dopo.contains(chiave);
        if (r.action == "create") create_dopo.insert(chiave);
      }
    }
  }

  std::uint64_t applicate = 0;
  std::vector<std::pair<std::size_t, ErroreApp>> rinviate;
  // The latest row of each key that got in: a row put off whose key a later row has written since is
  // overtaken (a create refused for a unique value that a later update of the same row changes).
  std::map<std::pair<std::string, std::string>, std::size_t> scritta;
  // Keeps the highest index of each key that got in.
  auto entrata = [&](std::size_t i) {
    auto& j = scritta[{riga(i).entity, *riga(i).entityGlobalUid}];
    j = std::max(j, i);
  };
  auto sorpassata = [&](std::size_t i) {
    auto it = scritta.find({riga(i).entity, *riga(i).entityGlobalUid});
    return it != scritta.end() && it->second > i;
  };
  // A run is a stretch of consecutive rows with the same version uid and the same recorded flag;
  // its touched rows are recorded once at its end, with only the rows that got in.
  for (std::size_t inizio = 0; inizio < n;) {
    std::size_t fine = inizio;
    while (fine < n && riga(fine).versionUid == riga(inizio).versionUid && registrata(fine) == registrata(inizio)) ++fine;
    Toccate toccate;
    for (std::size_t i = inizio; i < fine; ++i) {
      if (!presa(i) || superata[i]) continue;
      auto r = applica(i, toccate);
      if (!r) {
        // A retryable failure puts the row off; any other failure ends the application.
        if (!da_riprovare(r.error())) return fallisce(r.error());
        rinviate.emplace_back(i, r.error());
        continue;
      }
      entrata(i);
      // Only hub rows that wrote count; rows put back never do.
      if (*r) applicate += conta(i);
    }
    if (auto e = versione_registra(inizio, toccate); !e) return fallisce(e.error());
    inizio = fine;
  }

  // The rows put off are tried again, each recorded under its own version, while a round brings one in.
  while (!rinviate.empty()) {
    std::vector<std::pair<std::size_t, ErroreApp>> ancora;
    std::size_t sorpassate = 0;
    for (auto& [i, errore] : rinviate) {
      // A later row of the same key already got in, so this one is dropped rather than applied
      // over it.
      if (sorpassata(i)) {
        ++sorpassate;
        continue;
      }
      Toccate toccate;
      auto r = applica(i, toccate);
      if (!r) {
        if (!da_riprovare(r.error())) return fallisce(r.error());
        ancora.emplace_back(i, r.error());
        continue;
      }
      entrata(i);
      if (*r) applicate += conta(i);
      if (auto e = versione_registra(i, toccate); !e) return fallisce(e.error());
    }
    // A round in which every row failed again and none was overtaken cannot progress, so its first
    // error is returned. A round with overtaken rows only shrinks the list, so the loop ends.
    if (ancora.size() + sorpassate == rinviate.size() && sorpassate == 0) return fallisce(ancora.front().second);
    rinviate = std::move(ancora);
  }
  return applicate;
}

}  // namespace

// No rows put back here; battito is called before each row is applied.
Esito<std::uint64_t> righe_package_applica(Connessione& c, const std::vector<VersionePackage>& versioni,
                                           const std::vector<RigaPackage>& righe, const FiltroApplicazione& filtro,
                                           const std::function<void()>& battito) {
  // Rows written as they came, past the write path's rules: the next opening runs the upkeep on them.
  impronta_manutenzione_richiedi(c);
  return righe_applica(c, versioni, righe, {}, filtro, battito);
}

// No battito here; the rows put back take part in the ordering but are neither recorded nor
// counted.
Esito<std::uint64_t> righe_pull_applica(Connessione& c, const std::vector<VersionePackage>& versioni,
                                        const std::vector<RigaPackage>& righe, const std::vector<RigaPackage>& ripristino,
                                        const FiltroApplicazione& filtro) {
  impronta_manutenzione_richiedi(c);
  return righe_applica(c, versioni, righe, ripristino, filtro, {});
}

}  // namespace qrv::sync
