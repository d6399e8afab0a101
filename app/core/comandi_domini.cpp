// Handlers of the commands whose work belongs to the domain subsystems (SIF verification, device library,
// documents and SRS, reports, workbooks, import, example project; hub synchronisation is in comandi_sync.cpp,
// registers in comandi_registri.cpp).
// Each reads its arguments with their kinds and records now, so a request is refused or accepted exactly
// as it will be; the work itself answers "command.not_implemented" until its subsystem is built.
#include "app/core/comandi.h"
#include "app/core/record_argomenti.h"

namespace qrv::app::comandi {

namespace {

// The many commands on the open project that take one integer id and nothing else.
RispostaComando solo_id(StatoApp& stato, const Argomenti& a, std::string_view chiave) {
  QRV_ARG(id, a.intero(chiave));
  return progetto_non_implementato(stato, a);
}

}  // namespace

// ---- documents and SRS ----

RispostaComando documento_dettaglio(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(registra_vista, a.opzionale("registraVista", leggi_booleano));
  return progetto_non_implementato(stato, a);
}

RispostaComando documento_crea(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(dati, a.richiesto("dati", dati_documento_leggi));
  QRV_ARG(percorso_file, a.opzionale("percorsoFile", leggi_percorso));
  return progetto_non_implementato(stato, a);
}

RispostaComando documento_aggiorna(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(dati, a.richiesto("dati", dati_documento_leggi));
  return progetto_non_implementato(stato, a);
}

RispostaComando documento_imposta_sif(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(ids, a.richiesto("ids", leggi_lista_interi));
  return progetto_non_implementato(stato, a);
}

RispostaComando documento_imposta_hazard(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(ids, a.richiesto("ids", leggi_lista_interi));
  return progetto_non_implementato(stato, a);
}

RispostaComando documento_carica_file(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(percorso, a.percorso("percorso"));
  return progetto_non_implementato(stato, a);
}

RispostaComando documento_esporta_file(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(destinazione, a.percorso("destinazione"));
  return progetto_non_implementato(stato, a);
}

RispostaComando documento_apri_file(StatoApp& stato, const Argomenti& a) { return solo_id(stato, a, "id"); }

RispostaComando documento_transizione(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(azione, a.richiesto("azione", leggi_enum<AzioneDocumento>));
  QRV_ARG(commenti, a.opzionale("commenti", leggi_testo));
  return progetto_non_implementato(stato, a);
}

RispostaComando documento_accessi(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(limite, a.opzionale("limite", leggi_intero));
  return progetto_non_implementato(stato, a);
}

RispostaComando srs_sif_disponibili(StatoApp& stato, const Argomenti& a) { return progetto_non_implementato(stato, a); }

RispostaComando srs_crea_da_sif(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(sif_id, a.intero("sifId"));
  QRV_ARG(dati, a.opzionale("dati", leggi_valore));
  QRV_ARG(lingua, a.opzionale("lingua", leggi_testo));
  return progetto_non_implementato(stato, a);
}

RispostaComando srs_campi_da_completare(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(lingua, a.testo("lingua"));
  return progetto_non_implementato(stato, a);
}

RispostaComando srs_completa(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(lingua, a.testo("lingua"));
  QRV_ARG(campi, a.richiesto("campi", leggi_lista_testi));
  return progetto_non_implementato(stato, a);
}

RispostaComando srs_aggiorna(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(dati, a.opzionale("dati", leggi_valore));
  return progetto_non_implementato(stato, a);
}

RispostaComando srs_transizione(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(azione, a.richiesto("azione", leggi_enum<AzioneSrs>));
  QRV_ARG(commenti, a.opzionale("commenti", leggi_testo));
  return progetto_non_implementato(stato, a);
}

RispostaComando srs_dati_sif(StatoApp& stato, const Argomenti& a) { return solo_id(stato, a, "id"); }

RispostaComando srs_risolvi_commento(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(stato_commento, a.testo("statoCommento"));
  QRV_ARG(risoluzione, a.opzionale("risoluzione", leggi_testo));
  return progetto_non_implementato(stato, a);
}

RispostaComando srs_allegato_crea(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(srs_id, a.intero("srsId"));
  QRV_ARG(dati, a.opzionale("dati", leggi_valore));
  QRV_ARG(percorso, a.percorso("percorso"));
  return progetto_non_implementato(stato, a);
}

RispostaComando srs_allegato_sostituisci(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(percorso, a.percorso("percorso"));
  return progetto_non_implementato(stato, a);
}

RispostaComando srs_allegato_esporta(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(destinazione, a.percorso("destinazione"));
  return progetto_non_implementato(stato, a);
}

RispostaComando srs_allegato_apri(StatoApp& stato, const Argomenti& a) { return solo_id(stato, a, "id"); }

RispostaComando docmd_leggi(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tipo, a.testo("tipo"));
  return progetto_non_implementato(stato, a);
}

RispostaComando docmd_salva(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tipo, a.testo("tipo"));
  QRV_ARG(dati, a.richiesto("dati", dati_documento_sicurezza_leggi));
  return progetto_non_implementato(stato, a);
}

RispostaComando docmd_espandi(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tipo, a.testo("tipo"));
  QRV_ARG(contenuto, a.opzionale("contenuto", leggi_testo));
  return progetto_non_implementato(stato, a);
}

RispostaComando docmd_transizione(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tipo, a.testo("tipo"));
  QRV_ARG(azione, a.richiesto("azione", leggi_enum<AzioneDocmd>));
  QRV_ARG(commenti, a.opzionale("commenti", leggi_testo));
  return progetto_non_implementato(stato, a);
}

RispostaComando docmd_ripristina_modello(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tipo, a.testo("tipo"));
  QRV_ARG(lingua, a.testo("lingua"));
  return progetto_non_implementato(stato, a);
}

RispostaComando docmd_segnaposti(StatoApp&, const Argomenti& a) { return non_implementato(a); }

// ---- reports and workbooks ----

RispostaComando validazione_strumento(StatoApp&, const Argomenti& a) { return non_implementato(a); }

RispostaComando excel_esporta(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tipo, a.testo("tipo"));
  QRV_ARG(params, a.opzionale("params", leggi_mappa));
  QRV_ARG(lingua, a.testo("lingua"));
  QRV_ARG(percorso, a.percorso("percorso"));
  return progetto_non_implementato(stato, a);
}

// ---- import, example ----

RispostaComando progetto_crea_esempio(StatoApp&, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  QRV_ARG(lingua, a.testo("lingua"));
  return non_implementato(a);
}

}  // namespace qrv::app::comandi
