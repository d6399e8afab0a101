// Account list, creation, update and password reset.
#include "qrv-db/utenti/profili.h"

#include "qrv-base/testo.h"
#include "qrv-base/uuid.h"
#include "qrv-db/entita/modifiche.h"
#include "qrv-db/utenti/accesso.h"
#include "qrv-db/utenti/password.h"

namespace qrv::db {

namespace {

// The profile texts as stored: trimmed of Unicode white space; roles exactly as sent.
DatiUtente dati_rifiniti(DatiUtente d) {
  auto rifinisci = [](std::string& t) { t = std::string(testo_trim(t)); };
  // An absent optional text becomes an empty string, so every optional field holds a value after
  // this and valori_profilo can dereference them.
  auto rifinisci_opz = [&](std::optional<std::string>& t) {
    if (t) rifinisci(*t);
    else t = std::string();
  };
  rifinisci(d.uid);
  rifinisci(d.nome);
  rifinisci_opz(d.email);
  rifinisci_opz(d.job_title);
  rifinisci_opz(d.department);
  rifinisci_opz(d.phone);
  return d;
}

// Gives login name, display name, email, job title, department, phone and active as 1 or 0, in
// that order; the callers' placeholders depend on it. The data must already have been through
// dati_rifiniti.
std::vector<ValoreSql> valori_profilo(const DatiUtente& d) {
  return {d.uid, d.nome, *d.email, *d.job_title, *d.department, *d.phone, std::int64_t{d.attivo ? 1 : 0}};
}

// The trimmed data once checked, with the login name free for account `escluso` (none for a new one).
Esito<DatiUtente> dati_verificati(Connessione& c, const DatiUtente& dati_dati, std::optional<std::int64_t> escluso,
                                  const std::string_view* password) {
  DatiUtente dati = dati_rifiniti(dati_dati);
  if (auto r = utente_dati_verifica(dati); !r) return fallisce(r.error());
  if (password) {
    if (auto r = password_nuova_verifica(*password); !r) return fallisce(r.error());
  }
  // utente_uid_libero answers true when another account already holds the login name, so true here
  // is a refusal. The checks run as data, then password, then name; the first failure is returned
  // and nothing is written.
  auto occupato = utente_uid_libero(c, dati.uid, escluso);
  if (!occupato) return fallisce(occupato.error());
  if (*occupato) return fallisce(errore_crea("user.uid_taken").con("uid", dati.uid));
  return dati;
}

}  // namespace

Esito<std::vector<UtenteConRuoli>> utenti_con_ruoli_elenca(Connessione& c) {
  // ha_password comes from the expression `password_hash IS NOT NULL`, so the hash itself is never
  // read into the list.
  auto st = c.prepara(
      "SELECT id, global_uid, user_uid, display_name, email, job_title, department, phone, active,\n"
      "password_hash IS NOT NULL\n"
      "FROM user_profile ORDER BY display_name COLLATE NOCASE");
  if (!st) return fallisce(st.error());
  std::vector<UtenteConRuoli> out;
  while (true) {
    auto riga = st->passo();
    if (!riga) return fallisce(riga.error());
    if (!*riga) break;
    UtenteConRuoli u;
    u.id = st->intero(0);
    u.global_uid = st->testo(1);
    u.uid = st->testo(2);
    u.nome = st->testo(3);
    u.email = st->testo(4);
    u.job_title = st->testo(5);
    u.department = st->testo(6);
    u.phone = st->testo(7);
    u.attivo = st->intero(8) != 0;
    u.ha_password = st->intero(9) != 0;
    out.push_back(std::move(u));
  }
  // Roles are read after the profile statement has been stepped to its end, one query per account;
  // any failure discards the whole list.
  for (auto& u : out) {
    auto ruoli = utente_ruoli_leggi(c, u.id);
    if (!ruoli) return fallisce(ruoli.error());
    u.ruoli = std::move(*ruoli);
  }
  return out;
}

Esito<std::int64_t> utente_crea(Connessione& c, const DatiUtente& dati_dati, std::string_view password) {
  auto dati = dati_verificati(c, dati_dati, std::nullopt, &password);
  if (!dati) return fallisce(dati.error());
  // The hash is computed before the transaction opens, so a hashing failure writes nothing.
  auto hash = password_hash_crea(password);
  if (!hash) return fallisce(hash.error());
  return in_transazione(c, [&]() -> Esito<std::int64_t> {
    std::vector<ValoreSql> valori{uuid_v7_genera()};
    for (auto& v : valori_profilo(*dati)) valori.push_back(std::move(v));
    // Puts the hash before the last element: the vector holds global uid, login name, display
    // name, email, job title, department, phone and active; afterwards the hash is eighth and
    // active ninth, matching ?8 and ?9.
    valori.insert(valori.end() - 1, *hash);
    auto r = c.esegui_con(
        "INSERT INTO user_profile (global_uid, user_uid, display_name, email, job_title, department, phone, password_hash, active)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        valori);
    if (!r) return fallisce(r.error());
    // Read right after the profile INSERT, before the role inserts change the last rowid.
    std::int64_t nuovo = ultimo_id_inserito(c);
    if (auto m = entita_segna_modificata(c, "user_profile", nuovo); !m) return fallisce(m.error());
    if (auto m = utente_ruoli_imposta(c, nuovo, dati->ruoli); !m) return fallisce(m.error());
    return nuovo;
  });
}

EsitoVuoto utente_aggiorna(Connessione& c, std::int64_t id, const DatiUtente& dati_dati) {
  auto dati = dati_verificati(c, dati_dati, id, nullptr);
  if (!dati) return fallisce(dati.error());
  return in_transazione(c, [&]() -> EsitoVuoto {
    // The id comes first so it binds to ?1, and the profile values bind to ?2 through ?8.
    std::vector<ValoreSql> valori{id};
    for (auto& v : valori_profilo(*dati)) valori.push_back(std::move(v));
    auto cambiate = c.esegui_con(
        "UPDATE user_profile SET user_uid = ?2, display_name = ?3, email = ?4, job_title = ?5,\n"
        "department = ?6, phone = ?7, active = ?8\n"
        "WHERE id = ?1",
        valori);
    if (!cambiate) return fallisce(cambiate.error());
    // Zero changed rows means no account has this id; the error undoes the transaction.
    if (*cambiate == 0) return fallisce(errore_crea("user.not_found"));
    if (auto m = entita_segna_modificata(c, "user_profile", id); !m) return m;
    if (auto m = utente_ruoli_imposta(c, id, dati->ruoli); !m) return m;
    // Counted after activity and roles are written, inside the transaction, so it sees the new
    // state: the only active administrator deactivating themselves or dropping the role leaves 0,
    // and the error undoes every write above.
    auto amministratori = amministratori_attivi_conta(c);
    if (!amministratori) return fallisce(amministratori.error());
    if (*amministratori == 0) return fallisce(errore_crea("user.last_admin"));
    return {};
  });
}

EsitoVuoto utente_password_reimposta(Connessione& c, std::int64_t id, std::string_view nuova) {
  // The length is judged before the hashing; no transaction is opened, and password_hash_scrivi
  // writes the hash without a change mark.
  if (auto r = password_nuova_verifica(nuova); !r) return r;
  auto hash = password_hash_crea(nuova);
  if (!hash) return fallisce(hash.error());
  return password_hash_scrivi(c, id, *hash);
}

}  // namespace qrv::db
