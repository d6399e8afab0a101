// Walking UTF-8 text one scalar value at a time, for measuring and breaking text. Any invalid or truncated
// sequence yields U+FFFD and advances one byte, so no input can read past the text.
#pragma once

#include <cstddef>
#include <string_view>

namespace qrv::pdf {

inline char32_t utf8_prossimo(std::string_view s, std::size_t& i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size();
  unsigned c = p[i];
  if (c < 0x80) {
    ++i;
    return c;
  }
  std::size_t lunghezza;
  char32_t cp;
  char32_t minimo;
  if ((c & 0xE0) == 0xC0) {
    lunghezza = 2, cp = c & 0x1F, minimo = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    lunghezza = 3, cp = c & 0x0F, minimo = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    lunghezza = 4, cp = c & 0x07, minimo = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + lunghezza > n) {
    ++i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < lunghezza; ++k) {
    unsigned b = p[i + k];
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += lunghezza;
  return cp;
}

// Unicode White_Space, line feed aside (text is split at line feeds before it is broken into words).
inline bool spazio_bianco(char32_t c) {
  switch (c) {
    case 0x09: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace qrv::pdf
