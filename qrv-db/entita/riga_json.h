// Rows as JSON and SQL values: how an SQLite result row becomes a RigaJson, how a JSON value becomes the
// SQL value of a column of a given declared type, the statement runners of the generic entity layer, the
// required-field check and the tolerant comparison of two JSON values.
//
// Nothing here holds state or begins a transaction; every operation works on a connection its caller owns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-base/sqlite.h"

namespace qrv::db {

// A table row keyed by column name; keys always iterate (and serialise) in ascending byte order.
using RigaJson = JsonOrdinato;

// One column of a table as SQLite's table information reports it.
struct ColonnaTabella {
  std::string nome;
  std::string tipo;  // declared type, upper-cased
  bool non_nullo = false;
  bool chiave = false;
};

// NULL -> null, INTEGER -> integer, finite REAL -> real, non-finite REAL -> null, TEXT -> string (invalid
// UTF-8 replaced), BLOB -> "<blob>".
RigaJson valore_json_da_sql(const Istruzione& st, int colonna);
std::vector<std::string> colonne_nomi_raccogli(const Istruzione& st);
// Steps the statement (parameters already bound) to its end: every row, optionally without sync_secret
// (the project's signing secret never leaves the entity layer). A later column of the same name wins.
Esito<std::vector<RigaJson>> righe_json_tutte(Istruzione& st, bool senza_segreto);
// Appends the value of a column of the current row as json_scrivi writes valore_json_da_sql(st, colonna).
void valore_json_scrivi(std::string& out, const Istruzione& st, int colonna);
// The rows of a statement written straight as the JSON text of an array of objects, and their number.
struct RigheTestoJson {
  std::string json;
  std::size_t righe = 0;
};
// Steps the statement (parameters already bound) to its end and writes every row as json_scrivi writes
// the rows of righe_json_tutte(st, senza_segreto), byte for byte, without building them: keys in ascending
// byte order (a later column of the same name wins), values in the shared writer's forms.
Esito<RigheTestoJson> righe_json_testo(Istruzione& st, bool senza_segreto = false);
// Every row of a query with exactly one parameter ?1 bound to `id`.
Esito<std::vector<RigaJson>> righe_json_leggi(Connessione& c, std::string_view sql, std::int64_t id);
// Every row of a query without parameters.
Esito<std::vector<RigaJson>> tabella_righe_leggi(Connessione& c, std::string_view sql);

// Columns of a table from pragma_table_info, in table order, read anew at each call. The caller must have
// accepted the table name against the entity registry (or the synchronised-table list).
Esito<std::vector<ColonnaTabella>> colonne_pragma_leggi(Connessione& c, std::string_view tabella);

// A table or column name as an SQL identifier: between double quotes, each inner quote doubled.
std::string sql_identificatore(std::string_view nome);

ErroreApp errore_non_numero_crea(std::string_view campo);
std::string virgola_in_punto(std::string_view testo);

// Reads the program's decimal number syntax: optional sign, digits with an optional point and fraction
// (a digit on at least one side), optional exponent; or inf / infinity / nan in any letter case.
std::optional<double> decimale_leggi(std::string_view testo);
// An optional sign followed by decimal digits only, within the signed 64-bit range.
std::optional<std::int64_t> intero_decimale_leggi(std::string_view testo);

// The SQL value to write into `colonna` for `valore`; "db.not_a_number" {field} when a numeric column
// gets something that is not a number, and when an INTEGER column gets a value outside the signed 64-bit
// range. Non-finite numbers are never stored in numeric columns. A text longer than TESTO_LUNGO_MAX
// bytes (or an array or object whose JSON text is) fails with "io.too_large" {max}; so does a text longer
// than the column's own limit (limiti_colonne.h: NOME_MAX for names and codes), and a number above the
// column's limit (failure rates, test intervals) fails with "validation.value_too_large" {field, max}.
Esito<ValoreSql> valore_colonna_converti(const ColonnaTabella& colonna, const RigaJson& valore);

// "validation.required" {field} when the key is absent, null or a blank text.
EsitoVuoto campo_obbligatorio_verifica(const RigaJson& riga, std::string_view campo);

// Tolerant equality: empty (absent, null, blank text) only equals empty; numbers and booleans compare as
// numbers with a relative tolerance of 1e-12; everything else by exact JSON equality.
bool valori_json_confronta(const RigaJson* a, const RigaJson* b);
std::optional<double> valore_json_numero(const RigaJson& v);

// Statement runners of the generic entity layer. Failures come back as ErroreApp already converted.
Esito<std::int64_t> sql_esegui_con_valori(Connessione& c, std::string_view sql, const std::vector<ValoreSql>& valori);
Esito<std::int64_t> sql_esegui_con_id(Connessione& c, std::string_view sql, std::int64_t id);
// Steps the prepared statement to its end and returns the first column of every row as an integer; a
// NULL or non-integer value is a failure.
Esito<std::vector<std::int64_t>> id_elenco_leggi(Istruzione& st);

}  // namespace qrv::db
