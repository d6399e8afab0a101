// Users, roles and permission checks.
#include "qrv-db/utenti/utenti.h"

#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-base/uuid.h"
#include "qrv-db/entita/modifiche.h"

namespace qrv::db {


// Only the four role constants are accepted, compared exactly, so a key differing in case or
// spacing is refused.
bool ruolo_valido(std::string_view r) {
  return r == RUOLO_AMMINISTRATORE || r == RUOLO_PROJECT_MANAGER || r == RUOLO_SAFETY_ENGINEER ||
         r == RUOLO_TEAM_MEMBER;
}

// Serializes every Attore field under the keys shown; roles go out as a JSON array in the order
// they were read.
Json attore_json(const Attore& a) {
  Json j = Json::object();
  j["id"] = a.id;
  j["uid"] = a.uid;
  j["nome"] = a.nome;
  j["globalUid"] = a.global_uid;
  j["ruoli"] = a.ruoli;
  j["passwordIniziale"] = a.password_iniziale;
  return j;
}

// A missing account and an inactive one give the same error, "auth.user_not_active".
EsitoVuoto utente_attivo_verifica(Connessione& c, std::int64_t utente_id) {
  auto st = c.prepara("SELECT active FROM user_profile WHERE id = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({utente_id}); !r) return r;
  auto p = st->passo();
  if (!p) return fallisce(p.error());
  if (!*p || st->intero(0) == 0) return fallisce(errore_crea("auth.user_not_active"));
  return {};
}

// Passes when the account is active and holds at least one of `ruoli`. For example, an active
// account with roles {X} asked for {Y, Z} gets "auth.forbidden" with roles "Y, Z"; with {Y} it
// passes. An empty `ruoli` refuses every active account.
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

Esito<std::vector<std::string>> utente_ruoli_leggi(Connessione& c, std::int64_t utente_id) {
  // Sorted by role, so callers get the role keys in ascending order.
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

EsitoVuoto password_nuova_verifica(std::string_view password) {
  // The count from testo_conta_scalari must be at least 4: a three-scalar password such as "abc"
  // gets "auth.password_too_short" with min 4. The password is not trimmed first.
  if (testo_conta_scalari(password) < 4) return fallisce(errore_crea("auth.password_too_short").con("min", 4));
  return {};
}

// Checks run as login name, display name, roles present, then each role known; the first failure
// is returned, with the unknown role attached.
EsitoVuoto utente_dati_verifica(const DatiUtente& d) {
  if (testo_vuoto(d.uid)) return fallisce(errore_crea("user.uid_required"));
  if (testo_vuoto(d.nome)) return fallisce(errore_crea("user.name_required"));
  if (d.ruoli.empty()) return fallisce(errore_crea("user.roles_required"));
  for (const auto& r : d.ruoli) {
    if (!ruolo_valido(r)) return fallisce(errore_crea("user.unknown_role").con("role", r));
  }
  return {};
}

// True when another account holds the name. With no `escluso`, the bound NULL makes `id IS NOT
// NULL` true for every row, so all accounts count; with an id, that account's own row is skipped
// so it may keep its name.
Esito<bool> utente_uid_libero(Connessione& c, std::string_view uid, std::optional<std::int64_t> escluso) {
  auto n = c.intero("SELECT COUNT(*) FROM user_profile WHERE user_uid = ?1 AND id IS NOT ?2",
                    {std::string(uid), escluso ? ValoreSql{*escluso} : ValoreSql{nullptr}});
  if (!n) return fallisce(n.error());
  return *n > 0;
}

std::int64_t ultimo_id_inserito(Connessione& c) { return c.ultimo_rowid(); }

// Brings the account's role rows in line with `ruoli`: existing {A, B} and wanted {B, C} deletes
// A, leaves B's row untouched and unmarked, and inserts C with a fresh global uid and a change
// mark.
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
    // Marked before the DELETE, while the row still exists.
    if (auto r = entita_segna_modificata(c, "user_role", rowid); !r) return r;
    if (auto r = c.esegui_con("DELETE FROM user_role WHERE rowid = ?1", {rowid}); !r) return fallisce(r.error());
  }
  for (const auto& ruolo : ruoli) {
    if (contiene(tenuti, ruolo)) continue;
    auto r = c.esegui_con("INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (?1, ?2, ?3)",
                          {utente_id, ruolo, uuid_v7_genera()});
    if (!r) return fallisce(r.error());
    // ultimo_rowid is read right after this INSERT, so it names the new role row.
    if (auto m = entita_segna_modificata(c, "user_role", c.ultimo_rowid()); !m) return m;
  }
  return {};
}

// Counts joined rows of active accounts holding the administrator role; utente_aggiorna treats
// zero as no administrator left.
Esito<std::int64_t> amministratori_attivi_conta(Connessione& c) {
  return c.intero(
      "SELECT COUNT(*) FROM user_profile u JOIN user_role r ON r.user_profile_id = u.id\n"
      "WHERE u.active = 1 AND r.role = ?1",
      {std::string(RUOLO_AMMINISTRATORE)});
}

// Writes one row per attempt, time-stamped by adesso_rfc3339, with success stored as 1 or 0 and
// the reason as given; accesso_esegui passes an empty reason on success.
EsitoVuoto accesso_registra(Connessione& c, std::string_view uid, bool successo, std::string_view motivo) {
  auto r = c.esegui_con("INSERT INTO login_attempt (user_uid, ts, success, failure_reason) VALUES (?1, ?2, ?3, ?4)",
                        {std::string(uid), adesso_rfc3339(), std::int64_t{successo ? 1 : 0}, std::string(motivo)});
  if (!r) return fallisce(r.error());
  return {};
}

}  // namespace qrv::db
