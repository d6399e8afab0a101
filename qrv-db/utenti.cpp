// Users, roles, passwords and permission checks.
#include "qrv-db/utenti.h"

#include <argon2.h>

#include <array>
#include <charconv>

#include "qrv-base/cripto.h"
#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-base/uuid.h"
#include "qrv-db/entita/modifiche.h"

namespace qrv::db {

namespace {

// Cost of every new hash: 19456 KiB of memory, 2 passes, 1 lane, with a 16-byte salt and a 32-byte
// output.
constexpr std::uint32_t ARGON2_MEMORIA_KIB = 19456;
constexpr std::uint32_t ARGON2_PASSAGGI = 2;
constexpr std::uint32_t ARGON2_CORSIE = 1;
constexpr std::size_t ARGON2_SALE = 16;
constexpr std::size_t ARGON2_HASH = 32;

// Bounds on the cost parameters read from a stored hash: a damaged or hostile hash must not make a
// sign-in allocate gigabytes or run for minutes.
constexpr std::uint64_t ARGON2_MEMORIA_MASSIMA_KIB = 262144;  // 256 MiB
constexpr std::uint64_t ARGON2_PASSAGGI_MASSIMI = 16;
constexpr std::uint64_t ARGON2_CORSIE_MASSIME = 16;
// Limits memory times passes to 19456 × 16 = 311296. The new-hash default, 19456 × 2, fits.
// m=262144 with t=2 gives 524288, which is refused even though each value alone is within its own
// bound.
constexpr std::uint64_t ARGON2_LAVORO_MASSIMO = ARGON2_MEMORIA_KIB * 16ull;  // memory x passes

// Reads the decimal number after a fixed prefix. At most ten digits are accepted, which keeps the
// value far from overflow, and any trailing non-digit rejects the whole part.
std::optional<std::uint64_t> numero_dopo(std::string_view parte, std::string_view prefisso) {
  if (parte.substr(0, prefisso.size()) != prefisso) return std::nullopt;
  parte.remove_prefix(prefisso.size());
  if (parte.empty() || parte.size() > 10) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(parte.data(), parte.data() + parte.size(), v);
  if (ec != std::errc() || p != parte.data() + parte.size()) return std::nullopt;
  return v;
}

// Splits on every separator and keeps empty pieces, so the result always has at least one piece. A
// leading "$" gives an empty first piece, and "a$$b" gives "a", "" and "b".
std::vector<std::string_view> dividi(std::string_view s, char sep) {
  std::vector<std::string_view> parti;
  std::size_t inizio = 0;
  for (;;) {
    auto pos = s.find(sep, inizio);
    parti.push_back(s.substr(inizio, pos == std::string_view::npos ? std::string_view::npos : pos - inizio));
    if (pos == std::string_view::npos) break;
    inizio = pos + 1;
  }
  return parti;
}

}  // namespace

// Exact, case-sensitive match against the four role constants.
bool ruolo_valido(std::string_view r) {
  return r == RUOLO_AMMINISTRATORE || r == RUOLO_PROJECT_MANAGER || r == RUOLO_SAFETY_ENGINEER ||
         r == RUOLO_TEAM_MEMBER;
}

Json attore_json(const Attore& a) {
  Json j = Json::object();
  j["id"] = a.id;
  j["uid"] = a.uid;
  j["nome"] = a.nome;
  j["globalUid"] = a.global_uid;
  j["ruoli"] = a.ruoli;
  return j;
}

// A missing row and a row with active = 0 give the same error.
EsitoVuoto utente_attivo_verifica(Connessione& c, std::int64_t utente_id) {
  auto st = c.prepara("SELECT active FROM user_profile WHERE id = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({utente_id}); !r) return r;
  auto p = st->passo();
  if (!p) return fallisce(p.error());
  if (!*p || st->intero(0) == 0) return fallisce(errore_crea("auth.user_not_active"));
  return {};
}

// Activity is checked before roles, so an inactive user gets user_not_active even when holding a
// matching role. Access is granted as soon as any own role equals any requested role.
EsitoVuoto permesso_verifica(Connessione& c, std::int64_t utente_id, const std::vector<std::string_view>& ruoli) {
  if (auto r = utente_attivo_verifica(c, utente_id); !r) return r;
  auto propri = utente_ruoli_leggi(c, utente_id);
  if (!propri) return fallisce(propri.error());
  for (const auto& p : *propri) {
    for (auto r : ruoli) {
      if (p == r) return {};
    }
  }
  std::string elenco;
  for (auto r : ruoli) {
    if (!elenco.empty()) elenco += ", ";
    elenco += r;
  }
  return fallisce(errore_crea("auth.forbidden").con("roles", elenco));
}

// Roles come back sorted by name. A user with no roles gets an empty list, not an error.
Esito<std::vector<std::string>> utente_ruoli_leggi(Connessione& c, std::int64_t utente_id) {
  auto st = c.prepara("SELECT role FROM user_role WHERE user_profile_id = ?1 ORDER BY role");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({utente_id}); !r) return fallisce(r.error());
  std::vector<std::string> ruoli;
  for (;;) {
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (!*p) break;
    ruoli.push_back(st->testo(0));
  }
  return ruoli;
}

// A fresh random salt is drawn on each call, so the same password hashes to different texts.
Esito<std::string> password_hash_crea(std::string_view password) {
  std::array<unsigned char, ARGON2_SALE> sale{};
  byte_casuali(sale.data(), sale.size());
  std::size_t lunghezza = argon2_encodedlen(ARGON2_PASSAGGI, ARGON2_MEMORIA_KIB, ARGON2_CORSIE, ARGON2_SALE,
                                            ARGON2_HASH, Argon2_id);
  // argon2_encodedlen counts the terminating NUL as well. The library writes a NUL-terminated text
  // into the buffer, and the resize below cuts the string at that NUL.
  std::string codificato(lunghezza, '\0');
  int rc = argon2id_hash_encoded(ARGON2_PASSAGGI, ARGON2_MEMORIA_KIB, ARGON2_CORSIE, password.data(), password.size(),
                                 sale.data(), sale.size(), ARGON2_HASH, codificato.data(), codificato.size());
  if (rc != ARGON2_OK) return fallisce(errore_crea("auth.hash_failed").con("detail", argon2_error_message(rc)));
  codificato.resize(codificato.find('\0'));
  return codificato;
}

bool password_verifica(const std::optional<std::string>& hash, std::string_view password) {
  if (!hash) return false;
  // "$argon2id$v=19$m=19456,t=2,p=1$<salt>$<hash>"; the version part is optional in the PHC form.
  auto parti = dividi(*hash, '$');
  // "$argon2id$v=19$m=…$salt$hash" splits into six parts, and the form without "v=" into five. The
  // first part must be empty because the text starts with "$".
  if (parti.size() < 5 || !parti[0].empty()) return false;
  argon2_type tipo;
  if (parti[1] == "argon2id") {
    tipo = Argon2_id;
  } else if (parti[1] == "argon2i") {
    tipo = Argon2_i;
  } else if (parti[1] == "argon2d") {
    tipo = Argon2_d;
  } else {
    return false;
  }
  // With a version part the parameters are in part 3 and exactly six parts are required. Without
  // it they are in part 2 and exactly five parts are required.
  std::size_t indice_parametri = parti[2].substr(0, 2) == "v=" ? 3 : 2;
  if (parti.size() != indice_parametri + 3) return false;
  auto parametri = dividi(parti[indice_parametri], ',');
  if (parametri.size() != 3) return false;
  auto m = numero_dopo(parametri[0], "m=");
  auto t = numero_dopo(parametri[1], "t=");
  auto p = numero_dopo(parametri[2], "p=");
  // Parameters are checked before any Argon2 work, so an out-of-range cost fails at once. Zero
  // passes or zero lanes are also refused. The product m × t cannot overflow, since m is at most
  // 262144 and t at most 16.
  if (!m || !t || !p || *m > ARGON2_MEMORIA_MASSIMA_KIB || *t > ARGON2_PASSAGGI_MASSIMI || *t == 0 ||
      *p > ARGON2_CORSIE_MASSIME || *p == 0 || *m * *t > ARGON2_LAVORO_MASSIMO) {
    return false;
  }
  // argon2_verify reads the salt and costs again from the stored text, which lets hashes made with
  // other accepted settings still verify.
  return argon2_verify(hash->c_str(), password.data(), password.size(), tipo) == ARGON2_OK;
}

EsitoVuoto password_nuova_verifica(std::string_view password) {
  // The length is counted in scalars, not bytes: "àèì" is six bytes but three scalars, so it
  // fails.
  if (testo_conta_scalari(password) < 4) return fallisce(errore_crea("auth.password_too_short").con("min", 4));
  return {};
}

// Checks run in order and return the first failure. Duplicate roles are not rejected here.
EsitoVuoto utente_dati_verifica(const DatiUtente& d) {
  if (testo_vuoto(d.uid)) return fallisce(errore_crea("user.uid_required"));
  if (testo_vuoto(d.nome)) return fallisce(errore_crea("user.name_required"));
  if (d.ruoli.empty()) return fallisce(errore_crea("user.roles_required"));
  for (const auto& r : d.ruoli) {
    if (!ruolo_valido(r)) return fallisce(errore_crea("user.unknown_role").con("role", r));
  }
  return {};
}

Esito<bool> utente_uid_libero(Connessione& c, std::string_view uid, std::optional<std::int64_t> escluso) {
  // When no id is excluded, "id IS NOT NULL" holds for every row, so no row is left out of the
  // count.
  auto n = c.intero("SELECT COUNT(*) FROM user_profile WHERE user_uid = ?1 AND id IS NOT ?2",
                    {std::string(uid), escluso ? ValoreSql{*escluso} : ValoreSql{nullptr}});
  if (!n) return fallisce(n.error());
  return *n > 0;
}

std::int64_t ultimo_id_inserito(Connessione& c) { return c.ultimo_rowid(); }

// Rows whose role is still wanted are kept untouched, keeping their rowid and global uid. Each
// removed row is marked as modified before its DELETE, and each new row right after its INSERT. A
// role listed twice is inserted twice, since the skip list holds only kept roles.
EsitoVuoto utente_ruoli_imposta(Connessione& c, std::int64_t utente_id, const std::vector<std::string>& ruoli) {
  auto st = c.prepara("SELECT rowid, role FROM user_role WHERE user_profile_id = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({utente_id}); !r) return r;
  std::vector<std::pair<std::int64_t, std::string>> esistenti;
  for (;;) {
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (!*p) break;
    esistenti.emplace_back(st->intero(0), st->testo(1));
  }
  // Linear search, used both for the wanted list and for the kept list.
  auto contiene = [](const auto& elenco, const std::string& r) {
    for (const auto& e : elenco) {
      if (e == r) return true;
    }
    return false;
  };
  std::vector<std::string> tenuti;
  for (const auto& [rowid, ruolo] : esistenti) {
    if (contiene(ruoli, ruolo)) {
      tenuti.push_back(ruolo);
      continue;
    }
    if (auto r = entita_segna_modificata(c, "user_role", rowid); !r) return r;
    if (auto r = c.esegui_con("DELETE FROM user_role WHERE rowid = ?1", {rowid}); !r) return fallisce(r.error());
  }
  for (const auto& ruolo : ruoli) {
    if (contiene(tenuti, ruolo)) continue;
    auto r = c.esegui_con("INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (?1, ?2, ?3)",
                          {utente_id, ruolo, uuid_v7_genera()});
    if (!r) return fallisce(r.error());
    if (auto m = entita_segna_modificata(c, "user_role", c.ultimo_rowid()); !m) return m;
  }
  return {};
}

Esito<std::int64_t> amministratori_attivi_conta(Connessione& c) {
  // Counts the joined rows where the profile is active and the role is the administrator constant.
  return c.intero(
      "SELECT COUNT(*) FROM user_profile u JOIN user_role r ON r.user_profile_id = u.id\n"
      "WHERE u.active = 1 AND r.role = ?1",
      {std::string(RUOLO_AMMINISTRATORE)});
}

EsitoVuoto accesso_registra(Connessione& c, std::string_view uid, bool successo, std::string_view motivo) {
  // The timestamp comes from the current time in RFC 3339 form. success is stored as 1 or 0.
  auto r = c.esegui_con("INSERT INTO login_attempt (user_uid, ts, success, failure_reason) VALUES (?1, ?2, ?3, ?4)",
                        {std::string(uid), adesso_rfc3339(), std::int64_t{successo ? 1 : 0}, std::string(motivo)});
  if (!r) return fallisce(r.error());
  return {};
}

}  // namespace qrv::db
