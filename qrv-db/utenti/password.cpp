// Argon2id password hashing and verification through libargon2.
#include "qrv-db/utenti/password.h"

#include <argon2.h>

#include <array>
#include <vector>

#include "qrv-base/cripto.h"

namespace qrv {

namespace {

constexpr std::uint32_t PASSAGGI = 2;
constexpr std::uint32_t MEMORIA_KIB = 19456;
constexpr std::uint32_t CORSIE = 1;
constexpr std::size_t SALE_BYTE = 16;
constexpr std::size_t HASH_BYTE = 32;

}  // namespace

Esito<std::string> password_hash_crea(std::string_view password) {
  std::array<unsigned char, SALE_BYTE> sale{};
  byte_casuali(sale.data(), sale.size());
  const std::size_t lunghezza =
      argon2_encodedlen(PASSAGGI, MEMORIA_KIB, CORSIE, SALE_BYTE, HASH_BYTE, Argon2_id);
  std::vector<char> codificato(lunghezza + 1, '\0');
  int rc = argon2id_hash_encoded(PASSAGGI, MEMORIA_KIB, CORSIE, password.data(), password.size(), sale.data(),
                                 sale.size(), HASH_BYTE, codificato.data(), codificato.size());
  if (rc != ARGON2_OK) return fallisce(errore_crea("auth.hash_failed").con("detail", argon2_error_message(rc)));
  return std::string(codificato.data());
}

bool password_verifica(const std::optional<std::string>& hash, std::string_view password) {
  if (!hash) return false;
  const std::string& h = *hash;
  argon2_type tipo;
  if (h.starts_with("$argon2id$")) {
    tipo = Argon2_id;
  } else if (h.starts_with("$argon2i$")) {
    tipo = Argon2_i;
  } else if (h.starts_with("$argon2d$")) {
    tipo = Argon2_d;
  } else {
    return false;
  }
  // The parameters come from the stored string, so hashes made with other settings still verify.
  return argon2_verify(h.c_str(), password.data(), password.size(), tipo) == ARGON2_OK;
}

}  // namespace qrv
