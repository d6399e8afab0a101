// Handlers of the hub synchronisation commands. The bodies live in qrv-sync; each handler reads its
// arguments, passes the session gate, runs the body on the gate's connection and closes it before it
// answers.
#include "app/core/comandi.h"
#include "app/core/progetto_file.h"
#include "app/core/record_argomenti.h"
#include "app/core/record_risposte.h"
#include "qrv-sync/anteprima.h"
#include "qrv-sync/collegamento.h"
#include "qrv-sync/pubblica.h"
#include "qrv-sync/pull.h"
#include "qrv-sync/push.h"

namespace qrv::app::comandi {

namespace {

Lettura<std::vector<Risoluzione>> leggi_risoluzioni(const Json& v) { return leggi_lista(v, risoluzione_leggi); }
Lettura<std::vector<EntitaEsclusa>> leggi_esclusioni(const Json& v) { return leggi_lista(v, entita_esclusa_leggi); }

// Runs a body that binds the project to a hub, as an administrator, and answers the status it leaves.
template <typename F>
RispostaComando sync_da_amministratore(StatoApp& stato, F corpo) {
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    if (auto r = db::permesso_verifica(ctx.connessione, ctx.attore.id, {db::RUOLO_AMMINISTRATORE}); !r) {
      return fallisce(r.error());
    }
    if (auto r = corpo(ctx); !r) return fallisce(r.error());
    auto s = sync::stato_sync_leggi(ctx.connessione);
    if (!s) return fallisce(s.error());
    return stato_sync_serializza(*s);
  });
}

// Pushing and pulling: every role that edits the project.
EsitoVuoto sync_ruolo_verifica(ContestoProgetto& ctx) {
  return db::permesso_verifica(ctx.connessione, ctx.attore.id,
                               {db::RUOLO_AMMINISTRATORE, db::RUOLO_PROJECT_MANAGER, db::RUOLO_SAFETY_ENGINEER,
                                db::RUOLO_TEAM_MEMBER});
}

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
  return sync_da_amministratore(
      stato, [&](ContestoProgetto& ctx) { return sync::hub_pubblica(ctx.connessione, ctx.attore.global_uid, cartella); });
}

RispostaComando sync_collega(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(cartella, a.percorso("cartella"));
  return sync_da_amministratore(stato, [&](ContestoProgetto& ctx) { return sync::hub_collega(ctx.connessione, cartella); });
}

RispostaComando sync_push(StatoApp& stato, const Argomenti&) {
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    if (auto r = sync_ruolo_verifica(ctx); !r) return fallisce(r.error());
    auto e = sync::push_esegui(ctx.connessione, ctx.attore.global_uid);
    if (!e) return fallisce(e.error());
    return esito_push_serializza(*e);
  });
}

RispostaComando sync_anteprima_pull(StatoApp& stato, const Argomenti&) {
  // Any signed-in user may look; the preview writes nothing.
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    auto a = sync::anteprima_pull_leggi(ctx.connessione);
    if (!a) return fallisce(a.error());
    return anteprima_pull_serializza(*a);
  });
}

RispostaComando sync_applica_pull(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(risoluzioni, a.richiesto("risoluzioni", leggi_risoluzioni));
  QRV_ARG(escludi, a.richiesto("escludi", leggi_esclusioni));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    if (auto r = sync_ruolo_verifica(ctx); !r) return fallisce(r.error());
    auto e = sync::pull_applica(ctx.connessione, ctx.attore, risoluzioni, escludi);
    if (!e) return fallisce(e.error());
    return esito_pull_serializza(*e);
  });
}

RispostaComando sync_clona(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(cartella, a.percorso("cartella"));
  QRV_ARG(destinazione, a.percorso("destinazione"));
  QRV_ESITO(finale, progetto_estensione_normalizza(destinazione));
  QRV_ESITO(conservato, percorso_da_conservare(finale));
  if (auto r = sync::hub_clona(cartella, finale); !r) return risposta_errore(r.error());
  // The clone is open with nobody signed in: its users must sign in to it.
  progetto_sessione_apri(stato, conservato);
  return risposta_json(Json(nullptr));
}

}  // namespace qrv::app::comandi
