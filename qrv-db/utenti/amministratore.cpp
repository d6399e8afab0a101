// Seeding of the administrator account.
#include "qrv-db/utenti/amministratore.h"

#include <cstdlib>

#include "qrv-base/uuid.h"
#include "qrv-db/entita/modifiche.h"
#include "qrv-db/utenti/password.h"

namespace qrv {

namespace {
constexpr const char* PASSWORD_INIZIALE_PREDEFINITA = "qexol";
}

// Read at every call, so a change to QRV_INITIAL_ADMIN_PASSWORD is seen by the next sign-in or
// check; when the variable is unset, the built-in default is returned.
std::string amministratore_password_iniziale() {
  const char* v = std::getenv(AMMINISTRATORE_PASSWORD_VARIABILE);
  return v ? std::string(v) : std::string(PASSWORD_INIZIALE_PREDEFINITA);
}

EsitoVuoto amministratore_iniziale_crea(Connessione& c) {
  // Counts every account, inactive ones included, so any existing row stops the seeding.
  auto utenti = c.intero("SELECT COUNT(*) FROM user_profile");
  if (!utenti) return fallisce(utenti.error());
  // Seeded only into a file without any user; an existing account is never repaired or added to.
  if (*utenti > 0) return {};

  auto hash = password_hash_crea(amministratore_password_iniziale());
  if (!hash) return fallisce(hash.error());

  auto r = c.esegui_con(
      "INSERT INTO user_profile (global_uid, user_uid, display_name, password_hash, active)"
      " VALUES (?1, ?2, ?3, ?4, 1)",
      {uuid_v7_genera(), std::string(AMMINISTRATORE_UID), std::string("Administrator"), *hash});
  if (!r) return fallisce(r.error());
  // Taken right after the profile INSERT and before the role INSERT, which would replace it; the
  // role row links to this id.
  const std::int64_t profilo = c.ultimo_rowid();
  r = c.esegui_con("INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (?1, ?2, ?3)",
                   {profilo, std::string("amministratore"), uuid_v7_genera()});
  if (!r) return fallisce(r.error());
  const std::int64_t ruolo = c.ultimo_rowid();
  // Both new rows get a change mark, profile first; the first failure is returned and the second
  // mark is not attempted.
  if (auto m = entita_segna_modificata(c, "user_profile", profilo); !m) return m;
  return entita_segna_modificata(c, "user_role", ruolo);
}

}  // namespace qrv
