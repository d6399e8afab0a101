// JSON values, a strict reader and the program's one JSON writer.
//
// `Json` keeps object members in insertion order, so reply records are written in their declared order;
// callers that need sorted keys (rows, error parameters) insert them sorted. The reader refuses duplicate
// keys and caps nesting depth, so hostile input gives an error value, never a crash. The writer prints
// reals with the shared number writer (numero.h), never through the library's own dump().
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace qrv {

using Json = nlohmann::ordered_json;
// A JSON object whose keys are always kept in ascending byte order (table rows travel this way).
using JsonOrdinato = nlohmann::json;

struct ErroreApp;

inline constexpr int JSON_PROFONDITA_MASSIMA = 256;

// Parses one JSON document. Duplicate keys in one object, nesting deeper than `profondita_massima` and
// trailing garbage are refused with "json.error" (detail with line and column where known).
std::expected<Json, ErroreApp> json_analizza(std::string_view testo, int profondita_massima = JSON_PROFONDITA_MASSIMA);

// Compact JSON: no spaces or line breaks; non-finite reals as null; reals in the shortest form that reads
// back to the same value, always with a fraction or an exponent; strings escape only the quote, the
// backslash and control characters; invalid UTF-8 in strings is replaced with U+FFFD.
std::string json_scrivi(const Json& valore);
std::string json_scrivi(const JsonOrdinato& valore);
void json_scrivi_in(std::string& out, const Json& valore);

// Compact, keys in ascending byte order at every depth, reals in the canonical number form
// (numero_testo_canonico): the bytes that signed change packages hash.
void json_scrivi_canonico_in(std::string& out, const JsonOrdinato& valore);

// Indented form (two spaces, "key": value) for files meant to be read by people, such as preferences.
std::string json_scrivi_indentato(const Json& valore);

// Equality of values as synchronisation compares rows, in place of the library's `==` (where 1 == 1.0):
// an integer equals an integer of the same value whether it was read as signed or unsigned, and never a
// real; reals by value; strings byte for byte; arrays element by element; objects with the same keys and
// equal values, in any order.
bool json_uguali(const Json& a, const Json& b);
bool json_uguali(const JsonOrdinato& a, const JsonOrdinato& b);

// Appends `s` as a JSON string literal.
void json_stringa_scrivi(std::string& out, std::string_view s);

}  // namespace qrv
