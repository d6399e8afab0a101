// Unicode helpers built on ICU's UTF-8 macros and case mapping with the root locale.
#include "qrv-base/testo.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace qrv {
namespace {

// Decodes the code point starting at i; invalid sequences give a negative value and advance one unit.
UChar32 prossimo(std::string_view s, int32_t& i) {
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
  return c;
}

}  // namespace

namespace {
// A byte below 0x80 is always a whole scalar value of its own.
bool ascii_non_bianco(char ch) { return ch > ' ' && ch < 0x7F; }
}  // namespace

std::string_view testo_trim(std::string_view s) {
  // Most texts begin and end with a visible ASCII character: nothing to remove, no walk through the text.
  if (s.empty() || (ascii_non_bianco(s.front()) && ascii_non_bianco(s.back()))) return s;
  int32_t i = 0;
  const int32_t n = static_cast<int32_t>(s.size());
  int32_t inizio = n;
  int32_t fine = 0;
  while (i < n) {
    int32_t prima = i;
    UChar32 c = prossimo(s, i);
    if (c < 0 || !u_isUWhiteSpace(c)) {
      if (inizio == n) inizio = prima;
      fine = i;
    }
  }
  if (inizio >= fine) return s.substr(0, 0);
  return s.substr(static_cast<std::size_t>(inizio), static_cast<std::size_t>(fine - inizio));
}

bool testo_vuoto(std::string_view s) { return testo_trim(s).empty(); }

std::size_t testo_conta_scalari(std::string_view s) {
  std::size_t n = 0;
  int32_t i = 0;
  while (i < static_cast<int32_t>(s.size())) {
    prossimo(s, i);
    ++n;
  }
  return n;
}

std::string testo_accorcia(std::string_view s, std::size_t massimo) {
  // Every scalar value takes at least one byte, so a text this short needs no walk.
  if (s.size() <= massimo) return std::string(s);
  std::size_t i = 0;
  for (std::size_t n = 0; n < massimo && i < s.size(); ++n) {
    // Decoded through a window of one sequence, so the offsets stay small whatever the text's length.
    int32_t j = 0;
    std::string_view resto = s.substr(i, 4);
    prossimo(resto, j);
    i += static_cast<std::size_t>(j);
  }
  if (i >= s.size()) return std::string(s);
  return std::string(s.substr(0, i)) + "\u2026";
}

bool utf8_valido(std::string_view s) {
  int32_t i = 0;
  while (i < static_cast<int32_t>(s.size())) {
    if (static_cast<unsigned char>(s[static_cast<std::size_t>(i)]) < 0x80) {
      ++i;
      continue;
    }
    if (prossimo(s, i) < 0) return false;
  }
  return true;
}

std::string utf8_sostituisci_invalidi(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  int32_t i = 0;
  while (i < static_cast<int32_t>(s.size())) {
    int32_t prima = i;
    UChar32 c = prossimo(s, i);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s.substr(static_cast<std::size_t>(prima), static_cast<std::size_t>(i - prima)));
    }
  }
  return out;
}

std::string testo_maiuscolo(std::string_view s) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string testo_minuscolo(std::string_view s) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string testo_piega(std::string_view s) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.foldCase();
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace qrv
