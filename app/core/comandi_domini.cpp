// Handlers of the document register, the safety documents and the workbook export; their bodies run in
// qrv-db/documenti, qrv-db/documenti_sicurezza and qrv-report/excel. Hub synchronisation is in
// comandi_sync.cpp, registers in comandi_registri.cpp, SRS records in comandi_srs.cpp.
#include "app/core/comandi.h"
#include "app/core/record_argomenti.h"
#include "app/core/record_risposte.h"
#include "qrv-db/documenti/documenti.h"
#include "qrv-db/documenti_sicurezza/documento_sicurezza.h"
#include "qrv-db/documenti_sicurezza/segnaposti.h"
#include "qrv-db/file_allegato.h"
#include "qrv-report/excel/esporta.h"

namespace qrv::app::comandi {

namespace {

// Turns the outcome of a safety-document read or write into the reply: a failure passes its error
// through unchanged, and a success is serialised by documento_sicurezza_serializza. docmd_leggi,
// docmd_salva, docmd_transizione and docmd_ripristina_modello all answer through it, so they all
// reply with the same shape.
Esito<Json> documento_sicurezza_json(const Esito<db::DocumentoSicurezza>& d) {
  if (!d) return fallisce(d.error());
  return documento_sicurezza_serializza(*d);
}

}  // namespace

// ---- documents and SRS ----

RispostaComando documento_dettaglio(StatoApp& stato, const Argomenti& a) {
  // Every argument is read before progetto_esegui is called, so the lambda can capture them by
  // reference from this frame while it runs.
  QRV_ARG(id, a.intero("id"));
  // A missing registraVista counts as false, so a plain detail read records no view unless the
  // caller asks for one.
  QRV_ARG(registra_vista, a.opzionale("registraVista", leggi_booleano));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    auto d = db::documento_dettaglio_esegui(ctx.connessione, ctx.attore, id, registra_vista.value_or(false));
    if (!d) return fallisce(d.error());
    Json o = Json::object();
    o["documento"] = Json(d->documento);
    // The sub-type table is copied into a std::string. When it is absent, it becomes JSON null, as
    // does the sub-type on the next line, so both keys are present in every successful reply.
    o["tabellaSottotipo"] = d->tabella_sottotipo ? Json(std::string(*d->tabella_sottotipo)) : Json(nullptr);
    o["sottotipo"] = d->sottotipo ? Json(*d->sottotipo) : Json(nullptr);
    o["sif"] = d->sif;
    o["hazard"] = d->hazard;
    return o;
  });
}

RispostaComando documento_crea(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(dati, a.richiesto("dati", dati_documento_leggi));
  QRV_ARG(percorso_file, a.opzionale("percorsoFile", leggi_percorso));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    // The attachment is optional, and without percorsoFile the document is created with no file.
    // When a path is given, the file is read first, and a read failure returns before
    // documento_crea_e_leggi runs, so nothing is created.
    std::optional<db::FileAllegato> file;
    if (percorso_file) {
      auto letto = db::file_allegato_leggi(*percorso_file);
      if (!letto) return fallisce(letto.error());
      file = std::move(*letto);
    }
    // The created document is read back by the same call, so the reply carries the stored record
    // rather than the input data.
    return esito_in_json(db::documento_crea_e_leggi(ctx.connessione, ctx.attore, dati, file));
  });
}

RispostaComando documento_aggiorna(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(dati, a.richiesto("dati", dati_documento_leggi));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    return esito_in_json(db::documento_aggiorna_esegui(ctx.connessione, ctx.attore, id, dati));
  });
}

RispostaComando documento_imposta_sif(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(ids, a.richiesto("ids", leggi_lista_interi));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    // The same db call serves both link kinds: it is told the link table and its column. Here
    // these are document_sif and sif_id, and documento_imposta_hazard passes document_hazard and
    // hazard_id. The ids list is passed whole, as read.
    return nullo(db::documento_collegamenti_sostituisci(ctx.connessione, ctx.attore, id, "document_sif", "sif_id", ids));
  });
}

RispostaComando documento_imposta_hazard(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(ids, a.richiesto("ids", leggi_lista_interi));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    return nullo(
        db::documento_collegamenti_sostituisci(ctx.connessione, ctx.attore, id, "document_hazard", "hazard_id", ids));
  });
}

RispostaComando documento_carica_file(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(percorso, a.percorso("percorso"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    // The file's own errors come before the user's rights.
    auto file = db::file_allegato_leggi(percorso);
    if (!file) return fallisce(file.error());
    // The attachment is read before the upload body runs, and that body is the only step that
    // receives the actor.
    return esito_in_json(db::documento_carica_file_esegui(ctx.connessione, ctx.attore, id, *file));
  });
}

RispostaComando documento_esporta_file(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(destinazione, a.percorso("destinazione"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    return nullo(db::documento_esporta_file_esegui(ctx.connessione, ctx.attore, id, destinazione));
  });
}

RispostaComando documento_apri_file(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    // The stored file is looked up with the actor first. A failed lookup returns its error, and
    // nothing is handed to the system opener.
    auto file = db::documento_file_leggi(ctx.connessione, ctx.attore, id);
    if (!file) return fallisce(file.error());
    return nullo(db::file_apri_con_sistema(*file));
  });
}

RispostaComando documento_transizione(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(azione, a.richiesto("azione", leggi_enum<AzioneDocumento>));
  QRV_ARG(commenti, a.opzionale("commenti", leggi_testo));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    return esito_in_json(
        db::documento_transizione_esegui(ctx.connessione, ctx.attore, id, azione, commenti.value_or(std::string())));
  });
}

RispostaComando documento_accessi(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(limite, a.opzionale("limite", leggi_intero));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    // When limite is absent, it defaults to 200. The value is not bounded here. Unlike the other
    // document calls, the access-log read receives no actor.
    auto righe = db::documento_accessi_leggi(ctx.connessione, id, limite.value_or(200));
    if (!righe) return fallisce(righe.error());
    Json out = Json::array();
    // Each access row becomes an object with utente, tipo and data. The array keeps the order in
    // which documento_accessi_leggi returned the rows, and no rows gives an empty array.
    for (const auto& r : *righe) {
      Json o = Json::object();
      o["utente"] = r.utente;
      o["tipo"] = r.tipo;
      o["data"] = r.data;
      out.push_back(std::move(o));
    }
    return out;
  });
}

RispostaComando docmd_leggi(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tipo, a.testo("tipo"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    // The document is chosen by its tipo text, and the read passes no actor.
    return documento_sicurezza_json(db::documento_sicurezza_leggi(ctx.connessione, tipo));
  });
}

RispostaComando docmd_salva(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tipo, a.testo("tipo"));
  QRV_ARG(dati, a.richiesto("dati", dati_documento_sicurezza_leggi));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    return documento_sicurezza_json(db::docmd_salva_esegui(ctx.connessione, ctx.attore, tipo, dati));
  });
}

RispostaComando docmd_espandi(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tipo, a.testo("tipo"));
  QRV_ARG(contenuto, a.opzionale("contenuto", leggi_testo));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) -> Esito<Json> {
    auto documento = db::documento_sicurezza_leggi(ctx.connessione, tipo);
    if (!documento) return fallisce(documento.error());
    // When contenuto is given, its placeholders are expanded instead of the stored content, so
    // unsaved text can be expanded against the stored document. The document must still be
    // readable, because its read failure returns first.
    auto testo = db::segnaposti_espandi(ctx.connessione, *documento, contenuto ? *contenuto : documento->content);
    if (!testo) return fallisce(testo.error());
    // The reply is a bare JSON string holding the expanded text.
    return Json(std::move(*testo));
  });
}

RispostaComando docmd_transizione(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tipo, a.testo("tipo"));
  QRV_ARG(azione, a.richiesto("azione", leggi_enum<AzioneDocmd>));
  QRV_ARG(commenti, a.opzionale("commenti", leggi_testo));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    return documento_sicurezza_json(
        db::docmd_transizione_esegui(ctx.connessione, ctx.attore, tipo, azione, commenti.value_or(std::string())));
  });
}

RispostaComando docmd_ripristina_modello(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tipo, a.testo("tipo"));
  QRV_ARG(lingua, a.testo("lingua"));
  return progetto_esegui(stato, [&](ContestoProgetto& ctx) {
    // Resetting the document to its template takes the language as text and answers with the
    // resulting document, in the same shape as docmd_leggi.
    return documento_sicurezza_json(db::docmd_ripristina_modello_esegui(ctx.connessione, ctx.attore, tipo, lingua));
  });
}

// Ignores both the state and the arguments and does not go through progetto_esegui, so the
// catalogue is returned with no project context opened. Each entry keeps the catalogue's order,
// with its name copied into a std::string.
RispostaComando docmd_segnaposti(StatoApp&, const Argomenti&) {
  Json elenco = Json::array();
  for (const db::Segnaposto& voce : db::segnaposti_catalogo()) {
    elenco.push_back(Json{{"nome", std::string(voce.nome)}, {"blocco", voce.blocco}});
  }
  return risposta_json(elenco);
}

// ---- reports and workbooks ----

RispostaComando excel_esporta(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tipo, a.testo("tipo"));
  QRV_ARG(params, a.opzionale("params", leggi_mappa));
  QRV_ARG(lingua, a.testo("lingua"));
  QRV_ARG(percorso, a.percorso("percorso"));
  // Unlike the other handlers, this one opens the context with progetto_contesto_apri and passes
  // only the connection to the export, with no actor. The lambda is invoked at once, so the
  // context is released before the reply is built.
  auto esito = [&]() -> EsitoVuoto {
    auto ctx = progetto_contesto_apri(stato);
    if (!ctx) return fallisce(ctx.error());
    // A missing params is sent as a default-constructed Json.
    return report::excel::excel_esporta_esegui(ctx->connessione, tipo, params ? *params : Json(), lingua, percorso);
  }();
  return risposta_esito(esito);
}

}  // namespace qrv::app::comandi
