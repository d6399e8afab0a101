// Argon2id password hashing and verification through libargon2.
#include "qrv-db/utenti/password.h"

#include <argon2.h>

#include <array>
#include <atomic>
#include <charconv>
#include <vector>

#include "qrv-base/cripto.h"

namespace qrv {

namespace {

constexpr std::uint32_t PASSAGGI = 2;
constexpr std::uint32_t MEMORIA_KIB = 19456;
constexpr std::uint32_t CORSIE = 1;
constexpr std::size_t SALE_BYTE = 16;
constexpr std::size_t HASH_BYTE = 32;

// Bounds on the cost parameters read from a stored hash: a damaged or hostile hash must not make a
// sign-in allocate gigabytes or run for minutes. Hashes within them verify as before.
constexpr std::uint64_t MEMORIA_MASSIMA_KIB = 262144;  // 256 MiB
constexpr std::uint64_t PASSAGGI_MASSIMI = 16;
constexpr std::uint64_t CORSIE_MASSIME = 16;
constexpr std::uint64_t LAVORO_MASSIMO = MEMORIA_KIB * 16ull;  // memory x passes

// The stand-in verified when there is no usable hash: the current parameters over a random password that
// was thrown away, so it matches nothing anyone can type and costs what a real verification costs.
constexpr const char* HASH_SOSTITUTO =
    "$argon2id$v=19$m=19456,t=2,p=1$h//M814uMoGgYl8/cBocrA$N9OKRwGlGMyoUT+sfVcSHjbIDEOVNhwvrmp6SsPPN3c";

std::atomic<std::uint64_t> verifiche_contate{0};

bool argon2_confronta(const std::string& h, std::string_view password, argon2_type tipo) {
  verifiche_contate.fetch_add(1, std::memory_order_relaxed);
  return argon2_verify(h.c_str(), password.data(), password.size(), tipo) == ARGON2_OK;
}

std::optional<std::uint64_t> numero_dopo(std::string_view parte, std::string_view prefisso) {
  if (!parte.starts_with(prefisso)) return std::nullopt;
  parte.remove_prefix(prefisso.size());
  if (parte.empty() || parte.size() > 10) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(parte.data(), parte.data() + parte.size(), v);
  if (ec != std::errc() || p != parte.data() + parte.size()) return std::nullopt;
  return v;
}

// True when the "m=..,t=..,p=.." part of a PHC string names a cost within the bounds.
bool costo_accettabile(std::string_view h) {
  // $<alg>$[v=<n>$]m=<m>,t=<t>,p=<p>$<salt>$<hash>
  std::vector<std::string_view> parti;
  std::size_t inizio = 0;
  for (;;) {
    auto pos = h.find('$', inizio);
    parti.push_back(h.substr(inizio, pos == std::string_view::npos ? std::string_view::npos : pos - inizio));
    if (pos == std::string_view::npos) break;
    inizio = pos + 1;
  }
  if (parti.size() < 5) return false;
  std::string_view parametri = parti[2].starts_with("v=") ? parti[3] : parti[2];
  auto v1 = parametri.find(',');
  auto v2 = v1 == std::string_view::npos ? v1 : parametri.find(',', v1 + 1);
  if (v2 == std::string_view::npos) return false;
  auto m = numero_dopo(parametri.substr(0, v1), "m=");
  auto t = numero_dopo(parametri.substr(v1 + 1, v2 - v1 - 1), "t=");
  auto p = numero_dopo(parametri.substr(v2 + 1), "p=");
  return m && t && p && *m <= MEMORIA_MASSIMA_KIB && *t >= 1 && *t <= PASSAGGI_MASSIMI && *p >= 1 &&
         *p <= CORSIE_MASSIME && *m * *t <= LAVORO_MASSIMO;
}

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
  auto a_vuoto = [&] {
    argon2_confronta(HASH_SOSTITUTO, password, Argon2_id);
    return false;
  };
  if (!hash) return a_vuoto();
  const std::string& h = *hash;
  argon2_type tipo;
  if (h.starts_with("$argon2id$")) {
    tipo = Argon2_id;
  } else if (h.starts_with("$argon2i$")) {
    tipo = Argon2_i;
  } else if (h.starts_with("$argon2d$")) {
    tipo = Argon2_d;
  } else {
    return a_vuoto();
  }
  if (!costo_accettabile(h)) return a_vuoto();
  // The parameters come from the stored string, so hashes made with other settings still verify.
  return argon2_confronta(h, password, tipo);
}

std::uint64_t password_verifiche_contate() { return verifiche_contate.load(std::memory_order_relaxed); }

}  // namespace qrv
