// The generic entity layer: reads and writes rows of the entity registry's tables as RigaJson, building
// its SQL from the table's own columns. Inserts and updates pass the table's validation rules, get their
// bookkeeping columns from the layer, mark the written row as changed and recompute the composite devices
// the write can affect. Deleting applies the guards the schema lacks and marks every row that the
// schema's ON DELETE actions will remove or change, then lets SQLite delete.
//
// entita_inserisci, entita_modifica and entita_rimuovi run inside the caller's transaction and check no
// rights; the *_in_transazione bodies of the generic commands check the user's rights and own their
// transaction. Reads never return the project's sync secret.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

// Returns the new row's rowid.
Esito<std::int64_t> entita_inserisci(Connessione& c, const Attore& attore, std::string_view tabella, RigaJson riga);
// Writes the columns whose value, converted to the column's type, differs from the stored one, then
// refreshes updated_at / updated_by and marks the row.
EsitoVuoto entita_modifica(Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t rowid,
                           RigaJson modifiche);
Esito<std::optional<RigaJson>> entita_trova(Connessione& c, std::string_view tabella, std::int64_t rowid);
// "db.not_found" {entity, id} when there is no such row.
Esito<RigaJson> entita_carica(Connessione& c, std::string_view tabella, std::int64_t rowid);
// Every row matching the filters (column = value, null as IS NULL), in the registry's order.
Esito<std::vector<RigaJson>> entita_elenca(Connessione& c, std::string_view tabella, const RigaJson* filtri = nullptr);
// The same rows written straight from the statement as the JSON text of an array, byte for byte what
// json_scrivi writes for the rows of entita_elenca; no row object is built.
Esito<RigheTestoJson> entita_elenca_testo(Connessione& c, std::string_view tabella, const RigaJson* filtri = nullptr);

// The caller's data reduced to what it may set: unknown keys fail with "db.unknown_field" {field};
// bookkeeping and protected columns are dropped.
Esito<RigaJson> campi_filtra(std::span<const std::string_view> protetti, const std::vector<ColonnaTabella>& colonne,
                             const RigaJson& dati);

// Bodies of the generic create, update and delete commands.
Esito<RigaJson> entita_crea_in_transazione(Connessione& c, const Attore& attore, std::string_view tabella,
                                           const RigaJson& dati);
Esito<RigaJson> entita_aggiorna_in_transazione(Connessione& c, const Attore& attore, std::string_view tabella,
                                               std::int64_t rowid, const RigaJson& dati);
EsitoVuoto entita_elimina_in_transazione(Connessione& c, const Attore& attore, std::string_view tabella,
                                         std::int64_t rowid);

// Deletes one row after the guards (released application programs, devices in use) and the marking walk.
EsitoVuoto entita_rimuovi(Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t rowid);
// Marks the row and every row its deletion cascades to or sets to null; deletes nothing.
EsitoVuoto entita_dipendenti_elimina(Connessione& c, std::string_view tabella, std::int64_t rowid);

// After a write: a member link recomputes every composite; a device recomputes the composites holding it.
// `precedente` is the row as it was before a modification or deletion: the composite a member link leaves
// then derives its values again from its own data when it has no member left.
EsitoVuoto compositi_collegati_ricalcola(Connessione& c, const Attore& attore, std::string_view tabella,
                                         std::int64_t rowid, const RigaJson* precedente = nullptr);

}  // namespace qrv::db
