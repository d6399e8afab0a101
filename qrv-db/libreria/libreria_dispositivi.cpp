// Library device and member commands: listing, create, update, delete, members, composite detail.
#include "qrv-db/libreria/libreria_dispositivi.h"

#include "qrv-base/testo.h"
#include "qrv-db/blob.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/libreria/dispositivi.h"
#include "qrv-db/libreria/righe.h"

namespace qrv::db {

namespace {

// minuscolo(x): SQLite's own lower() folds ASCII letters only, so a stored "Ölwerk" would never match a
// search for it, which is folded fully.
void minuscolo_sql(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // sqlite3_value_text gives nullptr for an SQL NULL, so the answer is NULL too; instr(NULL, ?1)
  // is then NULL and that column just does not match. The length comes from sqlite3_value_bytes,
  // not from a terminator.
  const unsigned char* t = sqlite3_value_text(argv[0]);
  if (t == nullptr) return sqlite3_result_null(ctx);
  std::string m = testo_minuscolo(
      std::string_view(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
  // SQLITE_TRANSIENT makes SQLite copy the bytes, because `m` is destroyed as soon as the function
  // returns.
  sqlite3_result_text(ctx, m.data(), static_cast<int>(m.size()), SQLITE_TRANSIENT);
}

// SQL functions belong to a connection, not to the file, so ELENCO_SQL can only be prepared after
// this has run on the same connection. SQLITE_DETERMINISTIC marks the same input as always giving
// the same output.
EsitoVuoto minuscolo_registra(Connessione& c) {
  int rc = sqlite3_create_function_v2(c.handle(), "minuscolo", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      minuscolo_sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fallisce(errore_da_sqlite(c.ultimo_errore()));
  return {};
}

// The members and documents are counted once per table and joined, instead of two sub-queries per device.
constexpr std::string_view ELENCO_SQL =
    "SELECT d.*, coalesce(cc.n, 0) AS component_count, coalesce(dc.n, 0) AS document_count "
    "FROM library_device d "
    "LEFT JOIN (SELECT parent_id, COUNT(*) AS n FROM library_component GROUP BY parent_id) cc ON cc.parent_id = d.id "
    "LEFT JOIN (SELECT device_id, COUNT(*) AS n FROM library_document GROUP BY device_id) dc ON dc.device_id = d.id "
    "WHERE (?1 = '' OR instr(minuscolo(d.manufacturer), ?1) > 0 OR instr(minuscolo(d.model), ?1) > 0 "
    "OR instr(minuscolo(d.part_number), ?1) > 0 OR instr(minuscolo(d.description), ?1) > 0) "
    "AND (?2 IS NULL OR d.device_type = ?2) AND (?3 = 0 OR d.is_composite = 0) "
    "ORDER BY d.manufacturer, d.model";

}  // namespace

// The function is registered first, then ?1 is bound to the trimmed, lower-cased search, ?2 to the
// type or NULL, and ?3 to the simple-only flag. An empty search makes `?1 = ''` true, so every row
// passes that test.
Esito<RigheTestoJson> libreria_dispositivi_elenca(Connessione& c, const FiltroLibreria& filtro) {
  if (auto r = minuscolo_registra(c); !r) return fallisce(r.error());
  auto st = c.prepara(ELENCO_SQL);
  if (!st) return fallisce(st.error());
  // NULL makes `?2 IS NULL` true, so an absent type and an empty one both list every type.
  ValoreSql tipo = nullptr;
  if (filtro.tipo && !filtro.tipo->empty()) tipo = *filtro.tipo;
  auto r = st->lega_tutti(
      {testo_minuscolo(testo_trim(filtro.ricerca)), tipo, std::int64_t{filtro.solo_semplici ? 1 : 0}});
  if (!r) return fallisce(r.error());
  return righe_json_testo(*st);
}

// Reading and filtering the data only read, so they fail before any transaction is opened. Inside
// the transaction, libreria_riga_inserisci validates, derives values and recomputes the composites
// the row touches. Reading the row back then answers with the defaults and derived values as
// stored.
Esito<RigaJson> libreria_riga_crea(Connessione& c, std::string_view tabella, const RigaJson& dati) {
  auto oggetto = libreria_dati_leggi(dati);
  if (!oggetto) return oggetto;
  auto riga = libreria_campi_filtra(c, tabella, *oggetto);
  if (!riga) return riga;
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    auto id = libreria_riga_inserisci(c, tabella, std::move(*riga));
    if (!id) return fallisce(id.error());
    return libreria_riga_richiedi(c, tabella, *id);
  });
}

// libreria_riga_modifica lays the filtered changes over the stored row, validates and writes it,
// and recomputes the affected composites. The reread answers the final state.
Esito<RigaJson> libreria_riga_aggiorna(Connessione& c, std::string_view tabella, std::int64_t id, const RigaJson& dati) {
  auto oggetto = libreria_dati_leggi(dati);
  if (!oggetto) return oggetto;
  auto modifiche = libreria_campi_filtra(c, tabella, *oggetto);
  if (!modifiche) return modifiche;
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    if (auto r = libreria_riga_modifica(c, tabella, id, *modifiche); !r) return fallisce(r.error());
    return libreria_riga_richiedi(c, tabella, id);
  });
}

EsitoVuoto libreria_dispositivo_elimina(Connessione& c, std::int64_t id) {
  // The row is checked first, so a missing id gives "db.not_found" instead of a DELETE that
  // silently removes nothing.
  if (auto r = libreria_riga_richiedi(c, "library_device", id); !r) return fallisce(r.error());
  // A device that appears as a member (device_id) of any link is refused. Being a composite itself
  // (parent_id) is no obstacle.
  auto membro = c.intero("SELECT COUNT(*) FROM library_component WHERE device_id = ?1", {id});
  if (!membro) return fallisce(membro.error());
  if (*membro > 0) return fallisce(errore_crea("library.device_in_composite"));
  return in_transazione(c, [&]() -> EsitoVuoto {
    if (auto r = sql_esegui_con_id(c, "DELETE FROM library_device WHERE id = ?1", id); !r) return fallisce(r.error());
    // This runs after the delete, in the same transaction, so it removes any content that no
    // remaining library_document row names.
    if (auto r = libreria_blob_orfani_elimina(c); !r) return fallisce(r.error());
    return {};
  });
}

EsitoVuoto libreria_componente_elimina(Connessione& c, std::int64_t id) {
  // The link is read before the delete because its parent_id is still needed once the row is gone.
  auto riga = libreria_riga_richiedi(c, "library_component", id);
  if (!riga) return fallisce(riga.error());
  return in_transazione(c, [&]() -> EsitoVuoto {
    if (auto r = sql_esegui_con_id(c, "DELETE FROM library_component WHERE id = ?1", id); !r)
      return fallisce(r.error());
    // `true` makes the parent drop the values it had taken from its members before deriving again.
    // A missing parent_id becomes 0, and libreria_composito_ricalcola does nothing when no device
    // has that id.
    return libreria_composito_ricalcola(c, campo_intero_leggi(*riga, "parent_id").value_or(0), true);
  });
}

// The inner JOIN leaves out links whose device row is missing. The device_ aliases keep the
// device's columns apart from c.*, which has its own id and device_id.
Esito<std::vector<RigaJson>> libreria_componenti_elenca(Connessione& c, std::int64_t padre) {
  return righe_json_leggi(c,
                          "SELECT c.*, d.manufacturer AS device_manufacturer, d.model AS device_model, "
                          "d.device_type AS device_device_type, d.global_uid AS device_global_uid "
                          "FROM library_component c JOIN library_device d ON d.id = c.device_id "
                          "WHERE c.parent_id = ?1 ORDER BY c.sort_order, c.id",
                          padre);
}

Esito<std::optional<calc::RisultatoMoon>> libreria_dettaglio_composito_esegui(Connessione& c, std::int64_t id) {
  return dettaglio_composito_calcola(c, TABELLE_LIBRERIA, id);
}

}  // namespace qrv::db
