// The session gate's copy of the session.
#include "app/core/sessione.h"

#include "qrv-db/progetto/progetto_file.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::app {

Esito<SessioneProgetto> sessione_progetto_copia(StatoApp& stato) {
  DatiSessione s = stato.sessione_copia();
  if (!s.percorso_progetto) return fallisce(errore_crea("project.none_open"));
  if (!s.attore) return fallisce(errore_crea("auth.not_logged_in"));
  return SessioneProgetto{std::move(*s.percorso_progetto), std::move(*s.attore)};
}

Esito<std::filesystem::path> sessione_percorso_copia(StatoApp& stato) {
  auto percorso = stato.con_sessione([](const DatiSessione& s) { return s.percorso_progetto; });
  if (!percorso) return fallisce(errore_crea("project.none_open"));
  return std::move(*percorso);
}

Esito<ContestoProgetto> progetto_contesto_apri(StatoApp& stato) {
  auto sessione = sessione_progetto_copia(stato);
  if (!sessione) return fallisce(sessione.error());
  // The account may have been deactivated since sign-in: such a user can do nothing in the project,
  // reading included. Checked on the command's own connection as it opens.
  const std::int64_t utente = sessione->attore.id;
  auto connessione = progetto_file_apri(sessione->percorso,
                                        [utente](Connessione& c) { return db::utente_attivo_verifica(c, utente); });
  if (!connessione) return fallisce(connessione.error());
  return ContestoProgetto{std::move(*connessione), std::move(sessione->attore)};
}

}  // namespace qrv::app
