// Handlers of the hub synchronisation commands. The bodies live in qrv-sync; each handler reads its
// arguments, passes the session gate, runs the body on the gate's connection and closes it before it
// answers. Publishing, connecting, cloning, pushing and pulling answer "command.not_implemented" after
// reading their arguments until their bodies are built.
#include "app/core/comandi.h"
#include "app/core/record_argomenti.h"
#include "app/core/record_risposte.h"
#include "qrv-sync/collegamento.h"

namespace qrv::app::comandi {

namespace {

Lettura<std::vector<Risoluzione>> leggi_risoluzioni(const Json& v) { return leggi_lista(v, risoluzione_leggi); }
Lettura<std::vector<EntitaEsclusa>> leggi_esclusioni(const Json& v) { return leggi_lista(v, entita_esclusa_leggi); }

}  // namespace

RispostaComando sync_stato(StatoApp& stato, const Argomenti&) {
  // Any role may ask; the gate also refuses a user deactivated since sign-in.
  Esito<sync::StatoSync> esito = [&]() -> Esito<sync::StatoSync> {
    auto ctx = progetto_contesto_apri(stato);
    if (!ctx) return fallisce(ctx.error());
    return sync::stato_sync_leggi(ctx->connessione);
  }();
  if (!esito) return risposta_errore(esito.error());
  return risposta_json(stato_sync_serializza(*esito));
}

RispostaComando sync_pubblica(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(cartella, a.percorso("cartella"));
  return progetto_non_implementato(stato, a);
}

RispostaComando sync_collega(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(cartella, a.percorso("cartella"));
  return progetto_non_implementato(stato, a);
}

RispostaComando sync_push(StatoApp& stato, const Argomenti& a) { return progetto_non_implementato(stato, a); }
RispostaComando sync_anteprima_pull(StatoApp& stato, const Argomenti& a) { return progetto_non_implementato(stato, a); }

RispostaComando sync_applica_pull(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(risoluzioni, a.richiesto("risoluzioni", leggi_risoluzioni));
  QRV_ARG(escludi, a.richiesto("escludi", leggi_esclusioni));
  return progetto_non_implementato(stato, a);
}

RispostaComando sync_clona(StatoApp&, const Argomenti& a) {
  QRV_ARG(cartella, a.percorso("cartella"));
  QRV_ARG(destinazione, a.percorso("destinazione"));
  return non_implementato(a);
}

}  // namespace qrv::app::comandi
