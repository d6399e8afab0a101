// Writing the items of a Norvik import. `voce_norvik_scrivi` writes one row (value mapping, entity
// insert, values that follow the insert, count); `voce_norvik_importa` is the item protocol around it:
// one savepoint per item, and a failing item rolled back, its own warnings and counts taken back and
// reported as "skipped" while the run goes on. Every row of the import is written through these two.
//
// Also the small operations the steps share around their items: the objects of an array, hazard codes in
// use, changed codes, missing references, rows found or created by name, and user-id columns.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/importa_norvik/stato.h"

namespace qrv::db {

// Maps and inserts the row as the state's author, writes `dopo` onto the new row and counts it. Any
// failure is returned; rolling back is the caller's business.
Esito<std::int64_t> voce_norvik_scrivi(ImportazioneNorvik& s, std::string_view tabella, RigaJson riga,
                                       RigaJson dopo, std::string_view etichetta);

// Writes values onto an existing row by rowid, without the entity rules: keys that are not columns go
// silently, values the table refuses go with "invalid_value_ignored", the rest is converted by the
// column's declared type. Nothing left: no statement and no change mark.
EsitoVuoto voce_norvik_aggiorna(ImportazioneNorvik& s, std::string_view tabella, std::int64_t rowid, RigaJson dopo,
                                std::string_view etichetta);

// What a step writes for an item after its row, inside the item's savepoint (given the new row's id).
using SeguitoVoce = std::function<EsitoVuoto(std::int64_t)>;

// The item protocol: the new id, or none when the item was skipped (warning "skipped" raised). An error
// is fatal for the run: a savepoint statement failed.
Esito<std::optional<std::int64_t>> voce_norvik_importa(ImportazioneNorvik& s, std::string_view tabella,
                                                       RigaJson riga, RigaJson dopo, std::string_view etichetta,
                                                       const SeguitoVoce& seguito = {});

// The same frame around any body that writes the item and returns its id: the body's warnings, counts,
// codes and rows go when it fails, and "skipped" {entity: tabella, code: etichetta} says why.
using CorpoVoce = std::function<Esito<std::int64_t>()>;
Esito<std::optional<std::int64_t>> voce_norvik_cornice(ImportazioneNorvik& s, std::string_view tabella,
                                                       std::string_view etichetta, const CorpoVoce& corpo);

// The object elements of an array, in order; nothing for an absent value or a non-array.
std::vector<const Json*> oggetti_norvik_elenca(const Json* valore);

// Adds the code and returns false, or returns true when the set held it already.
bool codice_in_uso_aggiungi(std::unordered_set<std::string>& codici, std::string_view codice);

// "code_changed" {entity, from, to} unless the trimmed export code equals the stored one.
void codice_cambiato_segnala(ImportazioneNorvik& s, std::string_view entita, std::string_view da,
                             std::string_view a);

// "missing_reference" {entity, code, target, ref}.
void riferimento_mancante_segnala(ImportazioneNorvik& s, std::string_view entita, std::string_view codice,
                                  std::string_view destinazione, std::string_view riferimento);

// The id of the row of `tabella` (a table with a `name` column) whose trimmed, lower-cased name equals
// the name's, created through the item writer when there is none; null for a blank name. Asks the
// database at most once per table and name in a run.
Esito<RigaJson> riga_per_nome_trova(ImportazioneNorvik& s, std::string_view tabella, std::string_view nome);

// (column, export key) pairs whose export value names a user of the run, as column = user id.
using ColonneUtente = std::initializer_list<std::pair<std::string_view, std::string_view>>;
RigaJson utenti_colonne_norvik(const ImportazioneNorvik& s, const Json& voce, ColonneUtente coppie);

}  // namespace qrv::db
