// Signing in to a project file and changing one's own password: the account lookup, the attempt log and
// the password checks behind the commands `accedi` and `cambia_password`.
#pragma once

#include <cstdint>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

// Signs in the account whose login name is `uid` (trimmed of Unicode white space, then compared exactly)
// with `password` (never trimmed), and gives it as an Attore with its roles. Every attempt is recorded in
// login_attempt on its own; every refusal is "auth.invalid_credentials", recorded with the reason
// "unknown_user", "inactive" or "wrong_password". Exactly one password verification runs whatever the
// outcome, so the time taken does not tell which login names exist.
Esito<Attore> accesso_esegui(Connessione& c, std::string_view uid, std::string_view password);

// Whether an account with roles `ruoli` that signs in with (or changes to) `password` is an administrator
// using the initial password, which every project shares and the manual publishes.
bool password_iniziale_di_amministratore(const std::vector<std::string>& ruoli, std::string_view password);

// Whether the administrator account (login name "admin", active) still has the initial password: one
// password verification against its stored hash. False when there is no such active account. The answer
// tells only that; neither the password nor its hash leaves this function.
Esito<bool> amministratore_password_iniziale_in_uso(Connessione& c);

// Changes the password of account `utente_id` after confirming `attuale`. The new password's length is
// judged first ("auth.password_too_short" {min}); an unconfirmed current password (no account, no hash,
// mismatch) gives "auth.wrong_current_password"; a new password equal to the confirmed current one gives
// "auth.password_unchanged". Neither activity nor roles are checked.
EsitoVuoto password_cambia(Connessione& c, std::int64_t utente_id, std::string_view attuale, std::string_view nuova);

// Stores a password hash outside any transaction and without a change mark: hashes never enter saved
// versions or change packages. "user.not_found" when there is no such account.
EsitoVuoto password_hash_scrivi(Connessione& c, std::int64_t utente_id, const std::string& hash);

}  // namespace qrv::db
