// Handlers of the SIF verification commands: calculation preview and recording, checklist, approval and
// revocation of the current revision, validation status, SIF codes, SIFs from matrices and matrix
// copies, SIF copies, HAZOP promotion and LOPA evaluation. The bodies live in qrv-db/sif; each handler
// reads its arguments, passes the session gate, runs the body on a connection of its own and closes that
// connection before it answers.
#include "app/core/comandi.h"
#include "app/core/record_argomenti.h"
#include "app/core/sessione.h"
#include "qrv-db/sif/anteprima.h"
#include "qrv-db/sif/codici.h"
#include "qrv-db/sif/copia.h"
#include "qrv-db/sif/hazop.h"
#include "qrv-db/sif/lopa.h"
#include "qrv-db/sif/matrici.h"
#include "qrv-db/sif/validazione.h"
#include "qrv-db/sif/verifica.h"

namespace qrv::app::comandi {

// Computes the verification for preview; unlike sif_calcola_verifica, the body is given no actor.
RispostaComando sif_anteprima_calcolo(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(sif_id, a.intero("sifId"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    auto r = db::verifica_calcola(ctx.connessione, sif_id);
    // A failed calculation is passed on with its own error; only a success is turned into JSON.
    if (!r) return fallisce(r.error());
    return db::anteprima_json(*r);
  });
}

RispostaComando sif_calcola_verifica(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(sif_id, a.intero("sifId"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    // Unlike the preview, the body receives the actor as well as the SIF id.
    auto r = db::verifica_registra(ctx.connessione, ctx.attore, sif_id);
    if (!r) return fallisce(r.error());
    return db::verifica_registrata_json(*r);
  });
}

RispostaComando sif_verifica_aggiorna(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  // Checklist data are required here and are read before progetto_esegui is called, so the data
  // are read before any project context is opened.
  QRV_ARG(dati, a.richiesto("dati", dati_checklist_leggi));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    // Only the outcome of the update is answered, through nullo.
    return nullo(db::verifica_checklist_aggiorna(ctx.connessione, ctx.attore, id, dati));
  });
}

RispostaComando sif_verifica_approva(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  // Optional on approval, whereas sif_verifica_aggiorna requires it; the optional is passed on as
  // it is.
  QRV_ARG(dati, a.opzionale("dati", dati_checklist_leggi));
  return progetto_esegui(stato,
                [&](ContestoProgetto& ctx) { return nullo(db::verifica_approva(ctx.connessione, ctx.attore, id, dati)); });
}

RispostaComando sif_verifica_revoca(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  return progetto_esegui(stato,
                [&](ContestoProgetto& ctx) { return nullo(db::verifica_revoca(ctx.connessione, ctx.attore, id)); });
}

RispostaComando sif_validazione_stato(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  // The new status is free text at this layer and reaches validazione_stato_cambia unchecked.
  QRV_ARG(nuovo, a.testo("nuovo"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    return nullo(db::validazione_stato_cambia(ctx.connessione, ctx.attore, id, nuovo));
  });
}

RispostaComando sif_prossimo_codice(StatoApp& stato, const Argomenti&) {
  // Takes no arguments; the next code is read through the project connection.
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) { return esito_in_json(db::sif_codice_prossimo(ctx.connessione, "")); });
}

RispostaComando sif_da_matrice(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(ce_matrix_id, a.intero("ceMatrixId"));
  QRV_ARG(dati, a.opzionale("dati", leggi_valore));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    // Checked inside the lambda, so errors from the session gate come before this shape error; a
    // value that is present but not an object is refused.
    if (dati && !dati->is_object()) return fallisce(errore_crea("json.object_expected"));
    // No data gives an empty object row, so the body always receives an object.
    const db::RigaJson riga = dati ? db::RigaJson(*dati) : db::RigaJson::object();
    return esito_in_json(db::sif_da_matrice_crea(ctx.connessione, ctx.attore, ce_matrix_id, riga));
  });
}

RispostaComando ce_matrice_copia(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(ce_matrix_id, a.intero("ceMatrixId"));
  return progetto_esegui(stato,
                [&](ContestoProgetto& ctx) { return esito_in_json(db::ce_matrice_duplica(ctx.connessione, ctx.attore, ce_matrix_id)); });
}

// The copy is made with the signed-in actor and its result is answered through esito_in_json.
RispostaComando sif_copia(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(sif_id, a.intero("sifId"));
  return progetto_esegui(stato,
                [&](ContestoProgetto& ctx) { return esito_in_json(db::sif_duplica(ctx.connessione, ctx.attore, sif_id)); });
}

RispostaComando hazop_promuovi(StatoApp& stato, const Argomenti& a) {
  // Only the entry id is read; the hazard is created from that HAZOP entry with the actor
  // attached.
  QRV_ARG(entry_id, a.intero("entryId"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    return esito_in_json(db::hazard_da_hazop_crea(ctx.connessione, ctx.attore, entry_id));
  });
}

RispostaComando lopa_valuta(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(scenario_id, a.intero("scenarioId"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    // Evaluation takes only the connection and the scenario id, with no actor.
    auto r = db::lopa_scenario_valuta(ctx.connessione, scenario_id);
    if (!r) return fallisce(r.error());
    return db::lopa_valutazione_json(*r);
  });
}

}  // namespace qrv::app::comandi
