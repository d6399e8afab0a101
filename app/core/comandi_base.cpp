// Handlers of the core commands: version, preferences, session, project files, users, generic entities
// and saved versions. Those whose work needs the project database answer "command.not_implemented"
// after reading their arguments until that layer is part of the build.
#include "app/core/comandi.h"
#include "app/core/record_argomenti.h"
#include "app/core/record_risposte.h"

namespace qrv::app::comandi {

// ---- preferences and version ----

RispostaComando versione(StatoApp&, const Argomenti&) { return risposta_json(Json(std::string(VERSIONE_PROGRAMMA))); }

RispostaComando preferenze(StatoApp& stato, const Argomenti&) {
  return risposta_da(preferenze_serializza(stato.preferenze_copia()));
}

RispostaComando imposta_preferenze(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(lingua, a.opzionale("lingua", leggi_testo));
  QRV_ARG(tema, a.opzionale("tema", leggi_testo));
  QRV_ARG(libreria, a.opzionale("libreria", leggi_percorso));
  stato.con_preferenze([&](Preferenze& p) {
    if (lingua) p.lingua = *lingua;
    if (tema) p.tema = *tema;
    // Null counts as absent, so this command never returns the library to the default file.
    if (libreria) p.libreria = *libreria;
  });
  // A failed save keeps the new values in memory; the next successful save writes them.
  if (auto r = preferenze_salva(stato); !r) return risposta_errore(r.error());
  return risposta_da(preferenze_serializza(stato.preferenze_copia()));
}

// ---- session ----

RispostaComando sessione(StatoApp& stato, const Argomenti& a) {
  DatiSessione s = stato.sessione_copia();
  // With a user signed in the reply counts the unsaved changes of the open file, which needs the project
  // database.
  if (s.percorso_progetto && s.attore) return non_implementato(a);
  return risposta_da(sessione_serializza(s.percorso_progetto, s.attore, 0));
}

RispostaComando accedi(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(uid, a.testo("uid"));
  QRV_ARG(password, a.testo("password"));
  // Signing in needs an open project but nobody signed in.
  if (auto p = sessione_percorso_copia(stato); !p) return risposta_errore(p.error());
  return non_implementato(a);
}

RispostaComando esci(StatoApp& stato, const Argomenti&) {
  stato.con_sessione([](DatiSessione& s) { s.attore.reset(); });
  return risposta_null();
}

RispostaComando cambia_password(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(attuale, a.testo("attuale"));
  QRV_ARG(nuova, a.testo("nuova"));
  return progetto_non_implementato(stato, a);
}

// ---- project files ----

RispostaComando progetto_crea(StatoApp&, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  QRV_ARG(dati, a.richiesto("dati", nuovo_progetto_leggi));
  return non_implementato(a);
}

RispostaComando progetto_apri(StatoApp&, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  return non_implementato(a);
}

RispostaComando progetto_chiudi(StatoApp& stato, const Argomenti&) {
  stato.con_sessione([](DatiSessione& s) {
    s.percorso_progetto.reset();
    s.attore.reset();
  });
  return risposta_null();
}

RispostaComando progetto_esporta_copia(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  return progetto_non_implementato(stato, a);
}

// ---- users ----

RispostaComando utenti_elenco(StatoApp& stato, const Argomenti& a) { return progetto_non_implementato(stato, a); }

RispostaComando utente_crea(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(dati, a.richiesto("dati", dati_utente_leggi));
  QRV_ARG(password, a.testo("password"));
  return progetto_non_implementato(stato, a);
}

RispostaComando utente_aggiorna(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(dati, a.richiesto("dati", dati_utente_leggi));
  return progetto_non_implementato(stato, a);
}

RispostaComando utente_reimposta_password(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(nuova, a.testo("nuova"));
  return progetto_non_implementato(stato, a);
}

// ---- generic entities ----

RispostaComando entita_elenco(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tabella, a.testo("tabella"));
  QRV_ARG(filtri, a.opzionale("filtri", leggi_valore));
  return progetto_non_implementato(stato, a);
}

RispostaComando entita_leggi(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tabella, a.testo("tabella"));
  QRV_ARG(id, a.intero("id"));
  return progetto_non_implementato(stato, a);
}

RispostaComando entita_crea(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tabella, a.testo("tabella"));
  QRV_ARG(dati, a.richiesto("dati", leggi_valore));
  return progetto_non_implementato(stato, a);
}

RispostaComando entita_aggiorna(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tabella, a.testo("tabella"));
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(dati, a.richiesto("dati", leggi_valore));
  return progetto_non_implementato(stato, a);
}

RispostaComando entita_elimina(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tabella, a.testo("tabella"));
  QRV_ARG(id, a.intero("id"));
  return progetto_non_implementato(stato, a);
}

RispostaComando storia_entita(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tabella, a.testo("tabella"));
  QRV_ARG(id, a.intero("id"));
  return progetto_non_implementato(stato, a);
}

// ---- versions ----

RispostaComando versione_salva(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(messaggio, a.testo("messaggio"));
  return progetto_non_implementato(stato, a);
}

RispostaComando versioni_elenco(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(limite, a.opzionale("limite", leggi_intero));
  return progetto_non_implementato(stato, a);
}

RispostaComando versione_dettaglio(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(version_uid, a.testo("versionUid"));
  return progetto_non_implementato(stato, a);
}

}  // namespace qrv::app::comandi
