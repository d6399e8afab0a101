// SHA-256, HMAC and random bytes over libcrypto.
#include "qrv-base/cripto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <mutex>

namespace qrv {

Sha256 sha256(const void* dati, std::size_t n) {
  Sha256 out{};
  unsigned int len = 0;
  // Any libcrypto failure aborts the process instead of returning. The digest fills all 32 bytes
  // of `out`.
  if (EVP_Digest(dati, n, out.data(), &len, EVP_sha256(), nullptr) != 1) std::abort();
  return out;
}

Sha256 sha256(std::string_view dati) { return sha256(dati.data(), dati.size()); }

// ctx_ is kept as void* and cast back to EVP_MD_CTX in each method. A failed allocation or
// initialisation aborts.
Sha256Flusso::Sha256Flusso() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1) std::abort();
}
Sha256Flusso::~Sha256Flusso() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }
void Sha256Flusso::aggiungi(const void* dati, std::size_t n) {
  if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), dati, n) != 1) std::abort();
}
Sha256 Sha256Flusso::fine() {
  Sha256 out{};
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), out.data(), &len) != 1) std::abort();
  return out;
}

Sha256 hmac_sha256(std::string_view chiave, std::string_view dati) {
  Sha256 out{};
  unsigned int len = 0;
  // The key length is passed as int. A null result from HMAC means failure and aborts.
  if (!HMAC(EVP_sha256(), chiave.data(), static_cast<int>(chiave.size()),
            reinterpret_cast<const unsigned char*>(dati.data()), dati.size(), out.data(), &len)) {
    std::abort();
  }
  return out;
}

// Each byte gives two characters, the high nibble first, so 0xA5 becomes "a5". With n = 0 the
// result is empty.
std::string esadecimale(const unsigned char* dati, std::size_t n) {
  static const char* HEX = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = HEX[dati[i] >> 4];
    out[2 * i + 1] = HEX[dati[i] & 15];
  }
  return out;
}

// Upper-case digits are refused, so a digest written as "AB..." is not valid here.
bool sha256_esadecimale_valido(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

namespace {
std::mutex& mutex_casuale() {
  static std::mutex m;
  return m;
}
std::function<void(unsigned char*, std::size_t)>& fonte_corrente() {
  static std::function<void(unsigned char*, std::size_t)> f;
  return f;
}
}  // namespace

// The injected source runs while the mutex is held, so it must not call byte_casuali or
// fonte_casuale_imposta: std::mutex is not recursive. RAND_bytes runs after the lock is released.
void byte_casuali(unsigned char* out, std::size_t n) {
  {
    std::lock_guard l(mutex_casuale());
    if (auto& f = fonte_corrente()) {
      f(out, n);
      return;
    }
  }
  // n is cast to int for RAND_bytes.
  if (RAND_bytes(out, static_cast<int>(n)) != 1) std::abort();
}

void fonte_casuale_imposta(std::function<void(unsigned char*, std::size_t)> fonte) {
  std::lock_guard l(mutex_casuale());
  fonte_corrente() = std::move(fonte);
}
// An empty function makes byte_casuali go back to RAND_bytes.
void fonte_casuale_ripristina() { fonte_casuale_imposta(nullptr); }

bool confronto_costante(std::string_view a, std::string_view b) {
  // Only inputs of equal length are compared in constant time. Different lengths return at once.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace qrv
