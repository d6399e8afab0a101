// Users, roles and permission checks of a project file: the signed-in user record (Attore), the
// permission check every data-changing operation runs first, the new-password rule, user-data checks, role replacement with change marks, and the sign-in attempt log.
//
// Permissions are always read from the file, never from the Attore, so a deactivation or a change of
// roles takes effect on the user's next command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/utenti/password.h"

namespace qrv::db {

inline constexpr std::string_view RUOLO_AMMINISTRATORE = "amministratore";
inline constexpr std::string_view RUOLO_PROJECT_MANAGER = "project_manager";
inline constexpr std::string_view RUOLO_SAFETY_ENGINEER = "safety_engineer";
inline constexpr std::string_view RUOLO_TEAM_MEMBER = "team_member";
bool ruolo_valido(std::string_view ruolo);

// The signed-in user; roles are a snapshot taken at sign-in.
struct Attore {
  std::int64_t id = 0;
  std::string uid;
  std::string nome;
  std::string global_uid;
  std::vector<std::string> ruoli;
  // Signed in as an administrator with the initial password and not changed since: the front end asks
  // for a new password before anything else.
  bool password_iniziale = false;
  bool operator==(const Attore&) const = default;
};
// {"id", "uid", "nome", "globalUid", "ruoli", "passwordIniziale"}
Json attore_json(const Attore& a);

// The `dati` of user creation and update.
struct DatiUtente {
  std::string uid;
  std::string nome;
  std::optional<std::string> email;
  std::optional<std::string> department;
  std::optional<std::string> job_title;
  std::optional<std::string> phone;
  bool attivo = true;
  std::vector<std::string> ruoli;
};

// "auth.user_not_active" when the user has no row or is inactive; "auth.forbidden" {roles} when the
// user holds none of `ruoli` (listed in the caller's order, joined by ", ").
EsitoVuoto permesso_verifica(Connessione& c, std::int64_t utente_id, const std::vector<std::string_view>& ruoli);
// "auth.user_not_active" unless the user exists and is active (for commands that only read).
EsitoVuoto utente_attivo_verifica(Connessione& c, std::int64_t utente_id);
Esito<std::vector<std::string>> utente_ruoli_leggi(Connessione& c, std::int64_t utente_id);

// "auth.password_too_short" {min: 4} below four Unicode scalar values (nothing trimmed).
EsitoVuoto password_nuova_verifica(std::string_view password);
EsitoVuoto utente_dati_verifica(const DatiUtente& dati);
// True when another account already uses the login name (exact comparison).
Esito<bool> utente_uid_libero(Connessione& c, std::string_view uid, std::optional<std::int64_t> escluso);
std::int64_t ultimo_id_inserito(Connessione& c);
// Makes the user's role rows equal to `ruoli`, touching only what differs, with change marks.
EsitoVuoto utente_ruoli_imposta(Connessione& c, std::int64_t utente_id, const std::vector<std::string>& ruoli);
Esito<std::int64_t> amministratori_attivi_conta(Connessione& c);
// Records a sign-in attempt outside any transaction; the reason is empty on success.
EsitoVuoto accesso_registra(Connessione& c, std::string_view uid, bool successo, std::string_view motivo);

}  // namespace qrv::db
