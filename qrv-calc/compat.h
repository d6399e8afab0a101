// Number texts that the engine writes into its results and compliance parameters, and the device and
// SIL names. All locale-independent (std::to_chars).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qrv-calc/ingresso.h"

namespace qrv::calc {

// Scientific notation with `cifre` digits after the point and a signed exponent of at least two digits:
// 4.38e-3 with 3 digits gives "4.380e-03". NaN gives "NaN", infinities "inf" and "-inf".
std::string numero_esponenziale_formatta(double x, int cifre);

// The number text of compliance parameters: below 0.001 or from 100000 in magnitude (0 aside) the
// exponential form with 2 digits, otherwise at most 4 decimals without trailing zeros.
std::string numero_formatta(double x);

// Fixed notation with exactly `decimali` decimals; NaN and infinities as above.
std::string numero_fisso_formatta(double x, int decimali);

std::string intero_con_segno_testo(std::int64_t n);

// "SIL {n}".
std::string sil_testo(unsigned n);

// Manufacturer and model joined by one blank, Unicode white space trimmed from the whole; when one of
// the two is empty, the other alone.
std::string dispositivo_nome(const IngressoDispositivo& d);

// Length in bytes of the Unicode White_Space character that starts at s[i], 0 when there is none.
std::size_t spazio_lunghezza(std::string_view s, std::size_t i);

// Removes Unicode White_Space from both ends of a UTF-8 text.
std::string_view testo_rifila(std::string_view s);

}  // namespace qrv::calc
