// The accounts of a project file as the user screens manage them: the list with roles, creation,
// profile update and password reset. The callers check the acting user's rights first; these bodies
// check the data, keep the last active administrator and mark the rows they change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

// One account with the role keys it holds.
struct UtenteConRuoli {
  std::int64_t id = 0;
  std::string global_uid, uid, nome, email, job_title, department, phone;
  bool attivo = false;
  bool ha_password = false;
  std::vector<std::string> ruoli;
};

// All rows of user_profile ordered by display name without regard to ASCII letter case, each with its
// role keys in ascending order.
Esito<std::vector<UtenteConRuoli>> utenti_con_ruoli_elenca(Connessione& c);

// Creates an account from `dati` (texts trimmed, roles as given) with a hash of `password`, marking the
// new rows as changed; gives the new id. The data, the password's length and the login name are checked
// before anything is written ("user.uid_required", "user.name_required", "user.roles_required",
// "user.unknown_role" {role}, "auth.password_too_short" {min}, "user.uid_taken" {uid}); the rows are
// written in one transaction.
Esito<std::int64_t> utente_crea(Connessione& c, const DatiUtente& dati, std::string_view password);

// Replaces the profile, activity and roles of account `id` (password and global uid stay), in one
// transaction that is undone when no active administrator would be left ("user.last_admin") or the
// account does not exist ("user.not_found").
EsitoVuoto utente_aggiorna(Connessione& c, std::int64_t id, const DatiUtente& dati);

// Sets a new password without asking for the old one; the hash gets no change mark.
// "auth.password_too_short" {min}, "user.not_found".
EsitoVuoto utente_password_reimposta(Connessione& c, std::int64_t id, std::string_view nuova);

}  // namespace qrv::db
