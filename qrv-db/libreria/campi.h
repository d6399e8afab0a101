// Readers of single fields of a row with the program's tolerant rules (numbers as JSON numbers or as
// text with a decimal comma or blanks around them), the date checks built on them, and the helper that
// adds a text parameter to an error. Device library, validation rules and registers all use these, so a
// field reads the same way everywhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-db/entita/riga_json.h"

namespace qrv::db {

// The readers below on one value already found (null: absent).
std::optional<std::int64_t> valore_intero_leggi(const RigaJson* v);
std::optional<double> valore_reale_leggi(const RigaJson* v);
std::string valore_testo_leggi(const RigaJson* v);

std::optional<std::int64_t> campo_intero_leggi(const RigaJson* riga, std::string_view campo);
inline std::optional<std::int64_t> campo_intero_leggi(const RigaJson& riga, std::string_view campo) {
  return campo_intero_leggi(&riga, campo);
}
std::optional<double> campo_reale_leggi(const RigaJson* riga, std::string_view campo);
inline std::optional<double> campo_reale_leggi(const RigaJson& riga, std::string_view campo) {
  return campo_reale_leggi(&riga, campo);
}
// The trimmed text; empty when absent or not a text.
std::string campo_testo_leggi(const RigaJson& riga, std::string_view campo);
// None for an empty text; "validation.date" {field} when the first ten characters are not a real
// "%Y-%m-%d" date (anything after them is ignored, so a timestamp gives its date).
Esito<std::optional<std::chrono::sys_days>> campo_data_leggi(const RigaJson& riga, std::string_view campo);
// "validation.date_order" {field: secondo, after: primo} when the second date is earlier than the first.
EsitoVuoto date_ordine_verifica(const RigaJson& riga, std::string_view primo, std::string_view secondo);

ErroreApp errore_parametro_aggiungi(ErroreApp e, std::string nome, std::string testo);

}  // namespace qrv::db
