// The program's one writer and reader of numbers as text, locale-independent (std::to_chars/from_chars).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qrv {

// Shortest decimal text that reads back to the same double, always with a fraction or an exponent:
// 2 -> "2.0", 0.00001 -> "0.00001", 0.000001 -> "1e-6", 1e16 -> "1e16", 1.5e300 -> "1.5e300".
// Plain notation is used while the decimal exponent lies in (-5, 16]. Non-finite values give "NaN",
// "inf" or "-inf"; JSON writers print null for them instead.
std::string numero_testo(double valore);
// The same digits and notation with a sign on every exponent (1e16 -> "1e+16", 1e-6 -> "1e-6"), zero as
// "0.0" and non-finite values as "null": the number form of signed change packages, which other programs
// verify byte for byte.
std::string numero_testo_canonico(double valore);
// The same digits for the device library's CSV files, which switch to an exponent already below 1e-4:
// 250 -> "250.0", 0.0001 -> "0.0001", 0.00005 -> "5e-5", 1e16 -> "1e16". Non-finite values as numero_testo.
std::string numero_testo_csv(double valore);
// The same digits never with an exponent and without a trailing ".0", for plain data files:
// 50 -> "50", 1.2 -> "1.2", -0.00001 -> "-0.00001", 1e20 -> "100000000000000000000". Non-finite values
// as numero_testo.
std::string numero_testo_decimale(double valore);

// Decimal floating-point text (optional sign, digits, fraction, exponent; also "inf"/"nan" forms that
// std::from_chars accepts). The whole text must be consumed.
std::optional<double> numero_reale_leggi(std::string_view testo);

// Decimal integer with an optional leading '+' or '-'; the whole text must be consumed and fit in 64 bits.
std::optional<std::int64_t> numero_intero_leggi(std::string_view testo);

}  // namespace qrv
