// Handlers of the register commands: modification request workflow and numbering, bypass and failure
// closing, independence of assessments, operational statistics, application program workflow and new
// versions, and the register summary. The bodies live in qrv-db/registri; each handler reads its
// arguments, passes the session gate and writes the body's result.
#include "app/core/comandi.h"
#include "app/core/record_argomenti.h"
#include "app/core/record_risposte.h"
#include "app/core/sessione.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/registri/chiusure.h"
#include "qrv-db/registri/esercizio.h"
#include "qrv-db/registri/indipendenza.h"
#include "qrv-db/registri/moc.h"
#include "qrv-db/registri/programmi.h"
#include "qrv-db/registri/riepilogo.h"
#include "qrv-db/registri/validazione.h"

namespace qrv::app::comandi {

RispostaComando moc_transizione(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(azione, a.richiesto("azione", leggi_enum<AzioneMoc>));
  // Both data and note are optional and are passed on as optionals, not defaulted, so the body can
  // tell an absent value from an empty one.
  QRV_ARG(data, a.opzionale("data", leggi_testo));
  QRV_ARG(note, a.opzionale("note", leggi_testo));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    return esito_in_json(db::moc_transizione_esegui(ctx.connessione, ctx.attore, id, azione, data, note));
  });
}

RispostaComando moc_prossimo_numero(StatoApp& stato, const Argomenti&) {
  // The number is read with the connection alone and no actor, but it still goes through
  // progetto_esegui and its gate.
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) { return esito_in_json(db::moc_numero_prossimo(ctx.connessione)); });
}

RispostaComando bypass_chiudi(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  // For closing, the date is required text, unlike the optional date of moc_transizione.
  QRV_ARG(data, a.testo("data"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    auto r = db::bypass_chiudi_esegui(ctx.connessione, ctx.attore, id, data);
    if (!r) return fallisce(r.error());
    return chiusura_bypass_serializza(*r);
  });
}

RispostaComando guasto_chiudi(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(data, a.testo("data"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    return esito_in_json(db::guasto_chiudi_esegui(ctx.connessione, ctx.attore, id, data));
  });
}

RispostaComando esercizio_statistiche(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(filtro, a.opzionale("filtro", filtro_esercizio_leggi));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    // A missing filter means a default FiltroEsercizio. Each statistics entry is serialised in the
    // order returned.
    auto r = db::esercizio_statistiche_calcola(ctx.connessione, filtro.value_or(FiltroEsercizio{}));
    if (!r) return fallisce(r.error());
    return lista_serializza(*r, [](const db::StatisticheEsercizio& s) { return statistiche_esercizio_serializza(s); });
  });
}

RispostaComando registri2_riepilogo(StatoApp& stato, const Argomenti&) {
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    // The summary needs no arguments and no actor, only the project connection.
    auto r = db::registri_riepilogo(ctx.connessione);
    if (!r) return fallisce(r.error());
    return riepilogo_registri_serializza(*r);
  });
}

RispostaComando fsa_indipendenza(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    // The assessment is loaded generically from fs_assessment, and a load failure returns before
    // the check. The check then receives the loaded entity, not its id.
    auto valutazione = db::entita_carica(ctx.connessione, "fs_assessment", id);
    if (!valutazione) return fallisce(valutazione.error());
    auto r = db::fsa_indipendenza_verifica(ctx.connessione, *valutazione);
    if (!r) return fallisce(r.error());
    return indipendenza_fsa_serializza(*r);
  });
}

RispostaComando programma_transizione(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(azione, a.richiesto("azione", leggi_enum<AzioneProgramma>));
  // The action data is required even though its content depends on the action, and it is parsed
  // with dati_azione_programma_leggi.
  QRV_ARG(dati, a.richiesto("dati", dati_azione_programma_leggi));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    return esito_in_json(db::programma_transizione_esegui(ctx.connessione, ctx.attore, id, azione, dati));
  });
}

RispostaComando programma_nuova_versione(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    // Creating a new version needs only the id and the actor, and esito_in_json converts the
    // result or its error.
    return esito_in_json(db::programma_versione_crea(ctx.connessione, ctx.attore, id));
  });
}

}  // namespace qrv::app::comandi
