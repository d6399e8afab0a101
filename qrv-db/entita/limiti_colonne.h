// The limits of stored values, by column name: the one table that every row writer of the project and
// of the device library (through `valore_colonna_converti`) and the Norvik import consult.
//
// Texts: names, codes, login names and file names may hold NOME_MAX bytes, every other text
// TESTO_LUNGO_MAX. Numbers: failure rates and test intervals above what any real device has are refused,
// and so is a probability outside 0..1, so that no calculation starts from a value without physical sense. A column name means the same in
// every table that has it (`lambda_du` is always a rate in FIT, `test_interval` always months).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/limiti.h"

namespace qrv::db {

// Highest failure rate: 10^9 FIT, one failure per hour of operation.
inline constexpr std::int64_t TASSO_GUASTO_MAX_FIT = 1'000'000'000;
// Longest proof test interval: 12,000 months (1,000 years).
inline constexpr std::int64_t INTERVALLO_PROVA_MAX_MESI = 12'000;
// Longest diagnostic test interval: 8,760,000 hours (1,000 years).
inline constexpr std::int64_t INTERVALLO_DIAGNOSTICO_MAX_ORE = 8'760'000;

// The longest text, in UTF-8 bytes, that the column (or the export key of the same name) holds.
std::size_t testo_colonna_massimo(std::string_view colonna);

// The largest number the column holds; none when only the column's type bounds it.
std::optional<std::int64_t> numero_colonna_massimo(std::string_view colonna);

// Whether the column has a limit of its own on its numbers: a largest number or a range.
bool numero_colonna_limitato(std::string_view colonna);

// "validation.value_too_large" {field, max} for `valore` above the column's largest number; for a
// probability (a device's `pfd_value`) outside 0..1, the key the column has always refused a negative
// value with ("validation.pfd_negative" {field}).
std::optional<ErroreApp> numero_colonna_verifica(std::string_view colonna, double valore);

}  // namespace qrv::db
