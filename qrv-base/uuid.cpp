// UUID v4/v7/v8. Version 7 keeps a per-process monotonic counter in the random bits following the
// timestamp (RFC 9562 method 1), so ids from one process are strictly increasing.
#include "qrv-base/uuid.h"

#include <chrono>
#include <mutex>

#include "qrv-base/cripto.h"
#include "qrv-base/tempo.h"

namespace qrv {

std::string uuid_testo(const std::array<unsigned char, 16>& b) {
  std::string hex = esadecimale(b.data(), b.size());
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

std::string uuid_v4_genera() {
  std::array<unsigned char, 16> b{};
  byte_casuali(b.data(), b.size());
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  return uuid_testo(b);
}

std::string uuid_v7_genera() {
  static std::mutex m;
  static std::uint64_t ultimo_ms = 0;
  static std::uint16_t contatore = 0;  // 12 bits in rand_a

  std::array<unsigned char, 16> b{};
  byte_casuali(b.data(), b.size());
  auto ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(adesso().time_since_epoch()).count());
  {
    std::lock_guard l(m);
    if (ms <= ultimo_ms) {
      ms = ultimo_ms;
      if (++contatore > 0x0fff) {
        // Counter exhausted within one millisecond: borrow the next millisecond.
        ++ms;
        contatore = static_cast<std::uint16_t>(b[6] & 0x03);
      }
    } else {
      // Start low in the 12-bit range so many ids fit in the same millisecond.
      contatore = static_cast<std::uint16_t>(((b[6] & 0x03) << 8) | b[7]);
    }
    ultimo_ms = ms;
  }
  for (int i = 0; i < 6; ++i) b[static_cast<std::size_t>(i)] = static_cast<unsigned char>(ms >> (40 - 8 * i));
  b[6] = static_cast<unsigned char>(0x70 | ((contatore >> 8) & 0x0f));
  b[7] = static_cast<unsigned char>(contatore & 0xff);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  return uuid_testo(b);
}

std::string uuid_v8_da_byte(std::array<unsigned char, 16> b) {
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x80);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  return uuid_testo(b);
}

bool uuid_valido(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace qrv
