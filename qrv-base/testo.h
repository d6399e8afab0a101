// Unicode text helpers over UTF-8 strings (ICU, root locale; nothing depends on the process locale).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qrv {

// Removes leading and trailing characters with the Unicode White_Space property.
std::string_view testo_trim(std::string_view s);
// The words of the text: the pieces between runs of White_Space characters, none empty.
std::vector<std::string_view> testo_parole(std::string_view s);
// True when nothing is left after trimming.
bool testo_vuoto(std::string_view s);
// Number of Unicode scalar values (invalid bytes count one each).
std::size_t testo_conta_scalari(std::string_view s);
// The text itself when it has at most `massimo` scalar values; else its first `massimo` scalar values
// (never cutting inside a UTF-8 sequence) followed by "…". Only the kept prefix is examined.
std::string testo_accorcia(std::string_view s, std::size_t massimo);
// Full upper-casing (one character may become several: "ß" -> "SS"), root locale.
std::string testo_maiuscolo(std::string_view s);
// Full lower-casing, root locale.
std::string testo_minuscolo(std::string_view s);
// Full Unicode case folding, for comparisons that ignore letter case ("SIF" and "sif" fold alike).
std::string testo_piega(std::string_view s);

bool utf8_valido(std::string_view s);
// Each maximal invalid subsequence becomes U+FFFD.
std::string utf8_sostituisci_invalidi(std::string_view s);

}  // namespace qrv
