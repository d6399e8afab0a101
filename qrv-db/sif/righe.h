// Readers of single values of a stored row as the SIF records take them, the row copy used when a row is
// duplicated, and the integer-list query they share.
//
// Unlike the tolerant field readers of the entity layer (which accept numbers written as text, because
// they read what a user typed), these readers take stored rows as they are: a value of the wrong JSON kind
// counts as absent and nothing is parsed. They never fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"

namespace qrv::db {

// The string's text trimmed of Unicode White_Space; empty for any other value or a missing key.
std::string riga_testo(const RigaJson& riga, std::string_view colonna);
// A number's integral value (a real cut toward zero and held to the 64-bit range, NaN as 0); booleans as
// 1 and 0; none for null, text, lists, objects and a missing key.
std::optional<std::int64_t> riga_intero(const RigaJson& riga, std::string_view colonna);
// A number as a real; none for anything else.
std::optional<double> riga_reale(const RigaJson& riga, std::string_view colonna);
// riga_intero when it lies in 0..255.
std::optional<std::uint8_t> riga_piccolo_intero(const RigaJson& riga, std::string_view colonna);
// The same readers on one value already found (null pointer: a missing key).
std::optional<std::int64_t> json_intero(const RigaJson* v);
std::optional<std::uint8_t> json_piccolo_intero(const RigaJson* v);

// The row without id, global_uid, created_at, updated_at, created_by and updated_by, ready to be inserted
// as a new row (the entity layer fills those anew).
RigaJson riga_copia_senza_identita(const RigaJson& riga);

// The first column of every row of a statement with one parameter ?1, as integers in row order. A NULL or
// non-integer value fails like any database error.
Esito<std::vector<std::int64_t>> elenco_interi_leggi(Connessione& c, std::string_view sql, std::int64_t parametro);

}  // namespace qrv::db
