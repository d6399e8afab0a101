// The account list with roles.
#include "app/core/utenti.h"

#include "qrv-db/utenti/utenti.h"

namespace qrv::app {

// The profile statement is stepped to its end before any role query runs. Roles are then read with
// one query per user, and any failure drops the whole list.
Esito<std::vector<UtenteConRuoli>> utenti_con_ruoli_elenca(Connessione& c) {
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
  for (auto& u : out) {
    auto ruoli = db::utente_ruoli_leggi(c, u.id);
    if (!ruoli) return fallisce(ruoli.error());
    u.ruoli = std::move(*ruoli);
  }
  return out;
}

}  // namespace qrv::app
