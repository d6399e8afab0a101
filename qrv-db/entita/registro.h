// The entity registry: which project tables the generic entity layer serves, who may write them, how
// their lists are ordered, which columns the generic create and update never take from the caller and
// whether rows may be created or deleted generically; and the list of synchronised tables in dependency
// order, shared by the delete walk, the versioned reads and hub synchronisation.
//
// Both are constants of the program. A table name enters SQL text only after one of the two lookups
// below has accepted it byte for byte.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"

namespace qrv::db {

struct DescrittoreEntita {
  std::string_view tabella;
  // Role keys, in the order reported by "auth.forbidden".
  std::span<const std::string_view> ruoli_scrittura;
  // ORDER BY clause of the generic list.
  std::string_view ordinamento;
  std::span<const std::string_view> campi_protetti;
  // Rows are neither created nor deleted generically.
  bool righe_fisse = false;
};

extern const std::array<DescrittoreEntita, 50> REGISTRO_ENTITA;
extern const std::array<std::string_view, 52> TABELLE_SINCRONIZZATE;

// The registry record of the table, or "db.unknown_entity" {entity}. Exact, case-sensitive comparison.
Esito<const DescrittoreEntita*> entita_descrittore_trova(std::string_view tabella);
// Nothing when the name is a synchronised table, else "db.unknown_table" {table}.
EsitoVuoto tabella_verifica(std::string_view tabella);

// The columns of a registry table, read anew at each call; "db.unknown_entity" outside the registry.
Esito<std::vector<ColonnaTabella>> tabella_colonne_leggi(Connessione& c, std::string_view tabella);

// A table or column name as an SQL identifier in double quotes; only for names one of the lookups above
// (or a table's real columns) accepted.
std::string virgolette(std::string_view nome);

// The six bookkeeping columns that the entity layer sets itself.
bool colonna_contabile(std::string_view nome);

}  // namespace qrv::db
