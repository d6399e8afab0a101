// Sign-in and password change.
#include "qrv-db/utenti/accesso.h"

#include <algorithm>

#include "qrv-base/testo.h"
#include "qrv-db/utenti/amministratore.h"
#include "qrv-db/utenti/password.h"

namespace qrv::db {

namespace {

// What sign-in needs to know of an account.
struct ProfiloAccesso {
  Attore attore;
  std::optional<std::string> hash;
  bool attivo = false;
};

Esito<std::optional<ProfiloAccesso>> profilo_accesso_leggi(Connessione& c, const std::string& uid) {
  auto st = c.prepara("SELECT id, display_name, global_uid, password_hash, active FROM user_profile WHERE user_uid = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega(1, uid); !r) return fallisce(r.error());
  auto riga = st->passo();
  if (!riga) return fallisce(riga.error());
  if (!*riga) return std::optional<ProfiloAccesso>();
  ProfiloAccesso p;
  p.attore.id = st->intero(0);
  p.attore.uid = uid;
  p.attore.nome = st->testo(1);
  p.attore.global_uid = st->testo(2);
  p.hash = st->testo_opz(3);
  p.attivo = st->intero(4) != 0;
  return std::optional(std::move(p));
}

}  // namespace

Esito<Attore> accesso_esegui(Connessione& c, std::string_view uid_dato, std::string_view password) {
  const std::string uid(testo_trim(uid_dato));
  auto profilo = profilo_accesso_leggi(c, uid);
  if (!profilo) return fallisce(profilo.error());

  // The password is verified before any refusal is decided, against a stand-in hash when the account is
  // unknown or inactive, so every outcome costs the same.
  const bool usabile = *profilo && (*profilo)->attivo;
  const bool verificata = password_verifica(usabile ? (*profilo)->hash : std::nullopt, password);

  // Every attempt is recorded on its own, and every refusal answers the same key whatever its reason.
  auto rifiuta = [&](std::string_view motivo) -> Esito<Attore> {
    if (auto r = accesso_registra(c, uid, false, motivo); !r) return fallisce(r.error());
    return fallisce(errore_crea("auth.invalid_credentials"));
  };
  if (!*profilo) return rifiuta("unknown_user");
  if (!(*profilo)->attivo) return rifiuta("inactive");
  if (!verificata) return rifiuta("wrong_password");
  if (auto r = accesso_registra(c, uid, true, ""); !r) return fallisce(r.error());
  Attore attore = std::move((*profilo)->attore);
  auto ruoli = utente_ruoli_leggi(c, attore.id);
  if (!ruoli) return fallisce(ruoli.error());
  attore.ruoli = std::move(*ruoli);
  attore.password_iniziale = password_iniziale_di_amministratore(attore.ruoli, password);
  return attore;
}

bool password_iniziale_di_amministratore(const std::vector<std::string>& ruoli, std::string_view password) {
  return std::find(ruoli.begin(), ruoli.end(), RUOLO_AMMINISTRATORE) != ruoli.end() &&
         password == amministratore_password_iniziale();
}

Esito<bool> amministratore_password_iniziale_in_uso(Connessione& c) {
  auto hash = c.testo_opzionale("SELECT password_hash FROM user_profile WHERE user_uid = ?1 AND active = 1",
                                {std::string(AMMINISTRATORE_UID)});
  if (!hash) return fallisce(hash.error());
  if (!*hash) return false;
  return password_verifica(**hash, amministratore_password_iniziale());
}

EsitoVuoto password_cambia(Connessione& c, std::int64_t utente_id, std::string_view attuale, std::string_view nuova) {
  if (auto r = password_nuova_verifica(nuova); !r) return r;
  auto hash = c.testo_opzionale("SELECT password_hash FROM user_profile WHERE id = ?1", {utente_id});
  if (!hash) return fallisce(hash.error());
  if (!*hash || !password_verifica(**hash, attuale)) return fallisce(errore_crea("auth.wrong_current_password"));
  // A "change" to the password just confirmed would leave, say, the published initial password in place while
  // the user believes it replaced.
  if (nuova == attuale) return fallisce(errore_crea("auth.password_unchanged"));
  auto nuovo_hash = password_hash_crea(nuova);
  if (!nuovo_hash) return fallisce(nuovo_hash.error());
  return password_hash_scrivi(c, utente_id, *nuovo_hash);
}

EsitoVuoto password_hash_scrivi(Connessione& c, std::int64_t utente_id, const std::string& hash) {
  auto cambiate = c.esegui_con("UPDATE user_profile SET password_hash = ?2 WHERE id = ?1", {utente_id, hash});
  if (!cambiate) return fallisce(cambiate.error());
  if (*cambiate == 0) return fallisce(errore_crea("user.not_found"));
  return {};
}

}  // namespace qrv::db
