// Hashing and randomness through OpenSSL's libcrypto: SHA-256, HMAC-SHA-256, random bytes, constant-time
// comparison, and hex text. The random source is injectable for tests.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qrv {

using Sha256 = std::array<unsigned char, 32>;

Sha256 sha256(std::string_view dati);
Sha256 sha256(const void* dati, std::size_t n);

// Incremental SHA-256 for streamed contents.
class Sha256Flusso {
 public:
  Sha256Flusso();
  ~Sha256Flusso();
  Sha256Flusso(const Sha256Flusso&) = delete;
  Sha256Flusso& operator=(const Sha256Flusso&) = delete;
  void aggiungi(const void* dati, std::size_t n);
  Sha256 fine();

 private:
  void* ctx_;
};

Sha256 hmac_sha256(std::string_view chiave, std::string_view dati);

// Lower-case hex of bytes.
std::string esadecimale(const unsigned char* dati, std::size_t n);
inline std::string esadecimale(const Sha256& h) { return esadecimale(h.data(), h.size()); }
// True for exactly 64 lower-case hex digits.
bool sha256_esadecimale_valido(std::string_view s);

// Fills `n` bytes from the process random source (OpenSSL's CSPRNG unless a test replaced it).
void byte_casuali(unsigned char* out, std::size_t n);
void fonte_casuale_imposta(std::function<void(unsigned char*, std::size_t)> fonte);
void fonte_casuale_ripristina();

// Compares in time independent of where the inputs differ (lengths are not secret).
bool confronto_costante(std::string_view a, std::string_view b);

}  // namespace qrv
