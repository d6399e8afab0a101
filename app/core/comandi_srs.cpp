// Handlers of the SRS commands: the SIFs without an SRS, creation and completion from the proposal,
// updates, the workflow and review comments, the attached files and the SIF data beside a record. The bodies live in qrv-db/documenti/srs.h.
#include "app/core/comandi.h"
#include "app/core/record_argomenti.h"
#include "app/core/record_risposte.h"
#include "qrv-db/documenti/srs.h"
#include "qrv-db/file_allegato.h"

namespace qrv::app::comandi {

// Takes no arguments; the whole list comes from the project connection.
RispostaComando srs_sif_disponibili(StatoApp& stato, const Argomenti&) {
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    return esito_in_json(db::srs_sif_disponibili_leggi(ctx.connessione));
  });
}

RispostaComando srs_crea_da_sif(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(sif_id, a.intero("sifId"));
  // Data and language are both optional; the data are turned into fields only after the gate
  // opens.
  QRV_ARG(dati, a.opzionale("dati", leggi_valore));
  QRV_ARG(lingua, a.opzionale("lingua", leggi_testo));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    // Absent data are handed to campi_dati_leggi as they are; a shape error fails the command
    // before anything is created.
    auto campi = campi_dati_leggi(dati);
    if (!campi) return fallisce(campi.error());
    // An absent language falls back to "en".
    return esito_in_json(
        db::srs_crea_da_sif_e_leggi(ctx.connessione, ctx.attore, sif_id, *campi, lingua.value_or("en")));
  });
}

RispostaComando srs_campi_da_completare(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  // Here the language is required, unlike in srs_crea_da_sif.
  QRV_ARG(lingua, a.testo("lingua"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    auto campi = db::srs_campi_mancanti(ctx.connessione, id, lingua);
    if (!campi) return fallisce(campi.error());
    // Each missing field is written by campo_srs_serializza, in the order the body returns them.
    return lista_serializza(*campi, campo_srs_serializza);
  });
}

RispostaComando srs_completa(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(lingua, a.testo("lingua"));
  QRV_ARG(campi, a.richiesto("campi", leggi_lista_testi));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    return esito_in_json(db::srs_completa_esegui(ctx.connessione, ctx.attore, id, lingua, campi));
  });
}

RispostaComando srs_aggiorna(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(dati, a.opzionale("dati", leggi_valore));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    // Fields are parsed inside the lambda, so a refused session is reported before a bad data
    // value.
    auto campi = campi_dati_leggi(dati);
    if (!campi) return fallisce(campi.error());
    return esito_in_json(db::srs_aggiorna_esegui(ctx.connessione, ctx.attore, id, *campi));
  });
}

RispostaComando srs_dati_sif(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    auto d = db::srs_dati_sif_leggi(ctx.connessione, id);
    if (!d) return fallisce(d.error());
    // The SIF data beside the record are written by dati_sif_srs_serializza rather than
    // esito_in_json.
    return dati_sif_srs_serializza(*d);
  });
}

RispostaComando srs_transizione(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  // The action must match an AzioneSrs value, and it is read before the gate is reached.
  QRV_ARG(azione, a.richiesto("azione", leggi_enum<AzioneSrs>));
  QRV_ARG(commenti, a.opzionale("commenti", leggi_testo));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    return esito_in_json(
        db::srs_transizione_esegui(ctx.connessione, ctx.attore, id, azione, commenti.value_or(std::string())));
  });
}

RispostaComando srs_risolvi_commento(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(stato_commento, a.testo("statoCommento"));
  QRV_ARG(risoluzione, a.opzionale("risoluzione", leggi_testo));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    // A missing resolution is sent as an empty string, while the comment status is required text.
    return esito_in_json(db::srs_risolvi_commento_esegui(ctx.connessione, ctx.attore, id, stato_commento,
                                                         risoluzione.value_or(std::string())));
  });
}

RispostaComando srs_allegato_crea(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(srs_id, a.intero("srsId"));
  QRV_ARG(dati, a.opzionale("dati", leggi_valore));
  // The path is read as an argument here, but the file itself is opened only inside the lambda,
  // after the gate.
  QRV_ARG(percorso, a.percorso("percorso"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    // The file's own errors come before anything else.
    auto file = db::file_allegato_leggi(percorso);
    if (!file) return fallisce(file.error());
    // Data fields are read only once the file has been read, so a bad file together with bad data
    // reports the file's error.
    auto campi = campi_dati_leggi(dati);
    if (!campi) return fallisce(campi.error());
    return esito_in_json(db::srs_allegato_crea_e_leggi(ctx.connessione, ctx.attore, srs_id, *campi, *file));
  });
}

// Only the file is read; no data fields are taken, unlike srs_allegato_crea.
RispostaComando srs_allegato_sostituisci(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(percorso, a.percorso("percorso"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    auto file = db::file_allegato_leggi(percorso);
    if (!file) return fallisce(file.error());
    return esito_in_json(db::srs_allegato_sostituisci_esegui(ctx.connessione, ctx.attore, id, *file));
  });
}

RispostaComando srs_allegato_esporta(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(destinazione, a.percorso("destinazione"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    // Export gives the body no actor, only the attachment id and the destination.
    return nullo(db::srs_allegato_esporta_esegui(ctx.connessione, id, destinazione));
  });
}

RispostaComando srs_allegato_apri(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    // The attachment is fetched from the project first; a read failure stops before
    // file_apri_con_sistema is called.
    auto file = db::srs_allegato_file_leggi(ctx.connessione, id);
    if (!file) return fallisce(file.error());
    // The reply carries only the outcome of opening, through nullo.
    return nullo(db::file_apri_con_sistema(*file));
  });
}

}  // namespace qrv::app::comandi
