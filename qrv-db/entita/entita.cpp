// Generic reads, inserts and updates of registry tables, and the generic command bodies.
#include "qrv-db/entita/entita.h"

#include <string>

#include "qrv-base/tempo.h"
#include "qrv-base/uuid.h"
#include "qrv-db/entita/modifiche.h"
#include "qrv-db/entita/registro.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/libreria/dispositivi.h"
#include "qrv-db/regole/regole.h"

namespace qrv::db {

namespace {

ErroreApp campo_sconosciuto(std::string_view campo) {
  return errore_crea("db.unknown_field").con("field", std::string(campo));
}

// A linear search that gives nullptr when there is no such column; ha_colonna is built on it.
const ColonnaTabella* colonna_trova(const std::vector<ColonnaTabella>& colonne, std::string_view nome) {
  for (const auto& c : colonne) {
    if (c.nome == nome) return &c;
  }
  return nullptr;
}

bool ha_colonna(const std::vector<ColonnaTabella>& colonne, std::string_view nome) {
  return colonna_trova(colonne, nome) != nullptr;
}

// An empty list gives "", and a single part gives that part with no separator.
std::string unisci(const std::vector<std::string>& parti, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parti.size(); ++i) {
    if (i) out += sep;
    out += parti[i];
  }
  return out;
}

Esito<std::vector<RigaJson>> righe_senza_segreto(Connessione& c, const std::string& sql,
                                                const std::vector<ValoreSql>& valori) {
  // Prepares, binds the values in order and reads every row; a failure at any step is passed on as
  // is.
  auto st = c.prepara(sql);
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti(valori); !r) return fallisce(r.error());
  return righe_json_tutte(*st, true);
}

}  // namespace

// Order: the table's columns, the validation rules with no previous row, the writable columns
// converted, the layer's own columns, the INSERT, marking the row, then recomputing the
// composites.
Esito<std::int64_t> entita_inserisci(Connessione& c, const Attore& attore, std::string_view tabella, RigaJson riga) {
  auto colonne = tabella_colonne_leggi(c, tabella);
  if (!colonne) return fallisce(colonne.error());
  // A null or an array is replaced by an empty object, so the rules and the column loop always see
  // an object.
  if (!riga.is_object()) riga = RigaJson::object();
  if (auto r = regole_applica(c, tabella, nullptr, riga); !r) return fallisce(r.error());

  std::vector<std::string> nomi;
  std::vector<ValoreSql> valori;
  std::size_t pos = 0;
  // The loop takes columns from colonna_scrivibile_prossima, which moves pos forward, until it
  // returns nullptr; each value is converted to its column's type before anything is written.
  while (const ColonnaTabella* col = colonna_scrivibile_prossima(*colonne, pos, riga)) {
    auto v = valore_colonna_converti(*col, riga[col->nome]);
    if (!v) return fallisce(v.error());
    nomi.push_back(sql_identificatore(col->nome));
    valori.push_back(std::move(*v));
  }
  // global_uid always comes from the layer: a new UUIDv7 for each insert.
  nomi.emplace_back("global_uid");
  valori.emplace_back(uuid_v7_genera());
  // The timestamps are added only when the table has created_at, and updated_at is then written
  // without a check, so such a table must also have updated_at.
  if (ha_colonna(*colonne, "created_at")) {
    // A single clock reading, so a new row's created_at equals its updated_at.
    const std::string ora = adesso_rfc3339();
    nomi.emplace_back("created_at");
    valori.emplace_back(ora);
    nomi.emplace_back("updated_at");
    valori.emplace_back(ora);
    for (auto col : {"created_by", "updated_by"}) {
      if (ha_colonna(*colonne, col)) {
        nomi.emplace_back(col);
        valori.emplace_back(attore.id);
      }
    }
  }
  // One "?" per name; the values are bound in the same order, so three names give VALUES (?, ?,
  // ?).
  std::vector<std::string> segnaposti(nomi.size(), "?");
  const std::string sql = "INSERT INTO " + std::string(tabella) + " (" + unisci(nomi, ", ") + ") VALUES (" +
                          unisci(segnaposti, ", ") + ")";
  if (auto r = sql_esegui_con_valori(c, sql, valori); !r) return fallisce(r.error());
  // Read right after the INSERT and before the marking and recomputing statements run.
  const std::int64_t rowid = c.ultimo_rowid();
  if (auto r = entita_segna_modificata(c, tabella, rowid); !r) return fallisce(r.error());
  if (auto r = compositi_collegati_ricalcola(c, attore, tabella, rowid); !r) return fallisce(r.error());
  return rowid;
}

EsitoVuoto entita_modifica(Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t rowid,
                           RigaJson modifiche) {
  auto colonne = tabella_colonne_leggi(c, tabella);
  if (!colonne) return fallisce(colonne.error());
  auto memorizzata = entita_carica(c, tabella, rowid);
  if (!memorizzata) return fallisce(memorizzata.error());
  RigaJson nuova = *memorizzata;
  // A non-object modifiche changes nothing but still leads to the rules, the timestamp refresh and
  // the marking.
  if (modifiche.is_object()) {
    for (auto it = modifiche.begin(); it != modifiche.end(); ++it) {
      // Unknown keys fail before anything is written. Given keys replace the stored values and the
      // rest keep theirs, so the rules see the whole new row.
      if (!ha_colonna(*colonne, it.key())) return fallisce(campo_sconosciuto(it.key()));
      nuova[it.key()] = std::move(it.value());
    }
  }
  // The rules get the stored row as the previous state.
  if (auto r = regole_applica(c, tabella, &*memorizzata, nuova); !r) return r;

  // Only what really changes is written: a value read back and converted again must never replace the
  // stored one (a BLOB reads as "<blob>", a real may come back as an integer text from a front end).
  std::vector<std::string> assegnazioni;
  std::vector<ValoreSql> valori;
  std::size_t pos = 0;
  while (const ColonnaTabella* col = colonna_scrivibile_prossima(*colonne, pos, nuova)) {
    // Key columns are never updated here.
    if (col->chiave) continue;
    const RigaJson& v = nuova[col->nome];
    auto vecchio = memorizzata->find(col->nome);
    // A plain JSON comparison first; equal values need no conversion.
    if (vecchio != memorizzata->end() && *vecchio == v) continue;
    auto convertito = valore_colonna_converti(*col, v);
    if (!convertito) return fallisce(convertito.error());
    if (vecchio != memorizzata->end()) {
      auto prima = valore_colonna_converti(*col, *vecchio);
      // If the old value does not convert, the new one is written.
      if (prima && *prima == *convertito) continue;
    }
    assegnazioni.push_back(sql_identificatore(col->nome) + " = ?");
    valori.push_back(std::move(*convertito));
  }
  // On tables with created_at, updated_at is refreshed even when no column changed, so the UPDATE
  // runs every time.
  if (ha_colonna(*colonne, "created_at")) {
    assegnazioni.emplace_back("updated_at = ?");
    valori.emplace_back(adesso_rfc3339());
    if (ha_colonna(*colonne, "updated_by")) {
      assegnazioni.emplace_back("updated_by = ?");
      valori.emplace_back(attore.id);
    }
  }
  if (!assegnazioni.empty()) {
    // rowid is bound last, to match the WHERE placeholder that follows the SET ones.
    valori.emplace_back(rowid);
    const std::string sql = "UPDATE " + std::string(tabella) + " SET " + unisci(assegnazioni, ", ") + " WHERE rowid = ?";
    if (auto r = sql_esegui_con_valori(c, sql, valori); !r) return fallisce(r.error());
  }
  // The row is marked and the composites recomputed even when nothing was written; the stored row
  // goes along so that a composite which a member link leaves is recomputed too.
  if (auto r = entita_segna_modificata(c, tabella, rowid); !r) return r;
  return compositi_collegati_ricalcola(c, attore, tabella, rowid, &*memorizzata);
}

Esito<std::optional<RigaJson>> entita_trova(Connessione& c, std::string_view tabella, std::int64_t rowid) {
  // The registry check makes an unknown table fail before its name reaches the SQL.
  if (auto d = entita_descrittore_trova(tabella); !d) return fallisce(d.error());
  auto righe = righe_senza_segreto(c, "SELECT * FROM " + std::string(tabella) + " WHERE rowid = ?1", {rowid});
  if (!righe) return fallisce(righe.error());
  if (righe->empty()) return std::optional<RigaJson>{};
  return std::optional<RigaJson>{std::move(righe->front())};
}

Esito<RigaJson> entita_carica(Connessione& c, std::string_view tabella, std::int64_t rowid) {
  auto r = entita_trova(c, tabella, rowid);
  if (!r) return fallisce(r.error());
  // An empty result becomes an error that carries the table and the rowid.
  if (!*r) return fallisce(errore_crea("db.not_found").con("entity", std::string(tabella)).con("id", rowid));
  return std::move(**r);
}

namespace {

// The statement of a generic list, its filter values bound.
Esito<Istruzione> elenco_prepara(Connessione& c, std::string_view tabella, const RigaJson* filtri) {
  // The descriptor rejects an unknown table and supplies the ORDER BY.
  auto d = entita_descrittore_trova(tabella);
  if (!d) return fallisce(d.error());
  std::vector<std::string> condizioni;
  std::vector<ValoreSql> valori;
  // The columns are read only to check and convert filters: a plain list does without that extra query.
  if (filtri && filtri->is_object() && !filtri->empty()) {
    auto colonne = tabella_colonne_leggi(c, tabella);
    if (!colonne) return fallisce(colonne.error());
    for (auto it = filtri->begin(); it != filtri->end(); ++it) {
      const ColonnaTabella* col = colonna_trova(*colonne, it.key());
      // The signing secret is not readable, so it cannot be probed through a filter either.
      if (!col || col->nome == "sync_secret") return fallisce(campo_sconosciuto(it.key()));
      // JSON null becomes IS NULL, since "= NULL" matches no row in SQL.
      if (it->is_null()) {
        condizioni.push_back(sql_identificatore(col->nome) + " IS NULL");
        continue;
      }
      auto v = valore_colonna_converti(*col, *it);
      if (!v) return fallisce(v.error());
      condizioni.push_back(sql_identificatore(col->nome) + " = ?");
      valori.push_back(std::move(*v));
    }
  }
  std::string sql = "SELECT * FROM " + std::string(tabella);
  if (!condizioni.empty()) sql += " WHERE " + unisci(condizioni, " AND ");
  // The order comes from the registry, so the same filters always give the same sequence.
  sql += " ORDER BY " + std::string((*d)->ordinamento);
  auto st = c.prepara(sql);
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti(valori); !r) return fallisce(r.error());
  // The statement is returned with its values bound; the caller steps it.
  return std::move(*st);
}

}  // namespace

Esito<std::vector<RigaJson>> entita_elenca(Connessione& c, std::string_view tabella, const RigaJson* filtri) {
  auto st = elenco_prepara(c, tabella, filtri);
  if (!st) return fallisce(st.error());
  // Shares elenco_prepara with entita_elenca_testo, so the filters and the order are the same;
  // only the output form differs.
  return righe_json_tutte(*st, true);
}

Esito<RigheTestoJson> entita_elenca_testo(Connessione& c, std::string_view tabella, const RigaJson* filtri) {
  auto st = elenco_prepara(c, tabella, filtri);
  if (!st) return fallisce(st.error());
  return righe_json_testo(*st, true);
}

Esito<RigaJson> campi_filtra(std::span<const std::string_view> protetti, const std::vector<ColonnaTabella>& colonne,
                             const RigaJson& dati) {
  // A non-object gives an empty object and no error.
  RigaJson out = RigaJson::object();
  if (!dati.is_object()) return out;
  for (auto it = dati.begin(); it != dati.end(); ++it) {
    const std::string& k = it.key();
    // The unknown-key check runs before any skipping, so "created_at" is dropped quietly while a
    // key the table lacks fails even if it is listed as protected.
    if (!ha_colonna(colonne, k)) return fallisce(campo_sconosciuto(k));
    if (colonna_contabile(k)) continue;
    bool protetto = false;
    for (auto p : protetti) protetto = protetto || p == k;
    if (protetto) continue;
    out[k] = *it;
  }
  return out;
}

namespace {

EsitoVuoto scrittura_permessa(Connessione& c, const Attore& attore, const DescrittoreEntita& d) {
  // The descriptor's roles are copied into a vector of views for permesso_verifica.
  std::vector<std::string_view> ruoli(d.ruoli_scrittura.begin(), d.ruoli_scrittura.end());
  return permesso_verifica(c, attore.id, ruoli);
}

}  // namespace

// The descriptor, the fixed-rows refusal, the rights and the field filtering all run before the
// transaction, so a refused request opens none. The result is the row read back, with the values
// the rules and the bookkeeping set.
Esito<RigaJson> entita_crea_in_transazione(Connessione& c, const Attore& attore, std::string_view tabella,
                                           const RigaJson& dati) {
  auto d = entita_descrittore_trova(tabella);
  if (!d) return fallisce(d.error());
  if ((*d)->righe_fisse) return fallisce(errore_crea("db.create_not_allowed").con("entity", std::string(tabella)));
  if (auto r = scrittura_permessa(c, attore, **d); !r) return fallisce(r.error());
  auto colonne = tabella_colonne_leggi(c, tabella);
  if (!colonne) return fallisce(colonne.error());
  auto filtrati = campi_filtra((*d)->campi_protetti, *colonne, dati);
  if (!filtrati) return fallisce(filtrati.error());
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    auto rowid = entita_inserisci(c, attore, tabella, std::move(*filtrati));
    if (!rowid) return fallisce(rowid.error());
    return entita_carica(c, tabella, *rowid);
  });
}

// There is no fixed-rows check here: a table with fixed rows can have its rows updated but not
// created or deleted.
Esito<RigaJson> entita_aggiorna_in_transazione(Connessione& c, const Attore& attore, std::string_view tabella,
                                               std::int64_t rowid, const RigaJson& dati) {
  auto d = entita_descrittore_trova(tabella);
  if (!d) return fallisce(d.error());
  if (auto r = scrittura_permessa(c, attore, **d); !r) return fallisce(r.error());
  auto colonne = tabella_colonne_leggi(c, tabella);
  if (!colonne) return fallisce(colonne.error());
  auto filtrati = campi_filtra((*d)->campi_protetti, *colonne, dati);
  if (!filtrati) return fallisce(filtrati.error());
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    if (auto r = entita_modifica(c, attore, tabella, rowid, std::move(*filtrati)); !r) return fallisce(r.error());
    return entita_carica(c, tabella, rowid);
  });
}

EsitoVuoto entita_elimina_in_transazione(Connessione& c, const Attore& attore, std::string_view tabella,
                                         std::int64_t rowid) {
  auto d = entita_descrittore_trova(tabella);
  if (!d) return fallisce(d.error());
  if ((*d)->righe_fisse) return fallisce(errore_crea("db.delete_not_allowed").con("entity", std::string(tabella)));
  if (auto r = scrittura_permessa(c, attore, **d); !r) return r;
  // The guards and the marking walk run inside entita_rimuovi, within this transaction.
  return in_transazione(c, [&]() -> EsitoVuoto { return entita_rimuovi(c, attore, tabella, rowid); });
}

// For device_component, rowid is not used, and compositi_ricalcola gets the parent_id of the
// previous row, or nullopt when there is none, as after an insert. For device, each composite
// holding it is recomputed. Any other table triggers nothing.
EsitoVuoto compositi_collegati_ricalcola(Connessione& c, const Attore& attore, std::string_view tabella,
                                         std::int64_t rowid, const RigaJson* precedente) {
  if (tabella == "device_component") {
    return compositi_ricalcola(c, attore, precedente ? campo_intero_leggi(*precedente, "parent_id") : std::nullopt);
  }
  if (tabella != "device") return {};
  // DISTINCT recomputes once a composite that holds the device more than once.
  auto st = c.prepara("SELECT DISTINCT parent_id FROM device_component WHERE device_id = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({rowid}); !r) return r;
  auto ids = id_elenco_leggi(*st);
  if (!ids) return fallisce(ids.error());
  for (auto id : *ids) {
    // The first failure stops the loop and is returned, leaving the remaining composites
    // unrecomputed.
    if (auto r = composito_ricalcola(c, attore, id); !r) return r;
  }
  return {};
}

}  // namespace qrv::db
