// The command table and the handlers it routes to (internal to the core; the shell sees richiesta.h).
//
// Every handler reads its arguments first, in its declared order, and answers the shell's plain refusal
// at the first one that is missing or of the wrong kind ("io.too_large" {max} for a text beyond its
// bound); only then does it do any work.
#pragma once

#include <span>
#include <string_view>

#include "app/core/argomenti.h"
#include "app/core/richiesta.h"
#include "app/core/risposta.h"
#include "app/core/sessione.h"
#include "app/core/stato.h"
#include "qrv-base/versione.h"

namespace qrv::app {

using Gestore = RispostaComando (*)(StatoApp& stato, const Argomenti& argomenti);

struct VoceComando {
  std::string_view nome;
  Gestore gestore;
};

// The 118 commands in ascending byte order of their names.
std::span<const VoceComando> comandi_tabella();

// The answer to an argument that could not be read: the shell's plain refusal, or the error value of a
// value too large.
inline RispostaComando risposta_rifiuto(Argomenti::Rifiuto r) {
  return r.errore ? risposta_errore(*r.errore) : risposta_testo(std::move(r.testo));
}

// Reads one argument into `var`, or answers its refusal.
#define QRV_ARG(var, espr)                                                   \
  auto var##_letto = (espr);                                                 \
  if (!var##_letto) return risposta_rifiuto(std::move(var##_letto.error())); \
  [[maybe_unused]] auto& var = *var##_letto

// Takes the value of a step that can fail into `var`, or answers its error.
#define QRV_ESITO(var, espr)                                             \
  auto var##_esito = (espr);                                             \
  if (!var##_esito) return risposta_errore(std::move(var##_esito.error())); \
  [[maybe_unused]] auto& var = *var##_esito

// Handlers, grouped by where their work lives.
namespace comandi {

// Runs `corpo` (ContestoProgetto& -> Esito<Json>) on a fresh context and answers with its JSON value; the
// connection is gone before the reply is written. The gate also refuses a user deactivated since sign-in;
// rights are judged by the bodies that write.
template <typename F>
RispostaComando progetto_esegui(StatoApp& stato, F corpo) {
  Esito<Json> esito = [&]() -> Esito<Json> {
    auto ctx = progetto_contesto_apri(stato);
    if (!ctx) return fallisce(ctx.error());
    return corpo(*ctx);
  }();
  if (!esito) return risposta_errore(esito.error());
  return risposta_json(*esito);
}

// A body's value as the reply's JSON (rows keep their keys in ascending order).
template <typename T>
Esito<Json> esito_in_json(const Esito<T>& r) {
  if (!r) return fallisce(r.error());
  return Json(*r);
}

// A body that answers nothing, as the reply null.
inline Esito<Json> nullo(const EsitoVuoto& r) {
  if (!r) return fallisce(r.error());
  return Json(nullptr);
}

// The fields of a `filtri` or `dati` argument: none for absent or null, the members of an object,
// "json.object_expected" for any other value.
Esito<std::optional<JsonOrdinato>> campi_oggetto(const std::optional<Json>& valore);
// The same, none given as an empty object.
Esito<JsonOrdinato> campi_dati_leggi(const std::optional<Json>& valore);

// Preferences, session, project files, users, generic entities and versions.
RispostaComando versione(StatoApp&, const Argomenti&);
RispostaComando preferenze(StatoApp&, const Argomenti&);
RispostaComando imposta_preferenze(StatoApp&, const Argomenti&);
RispostaComando progetto_crea(StatoApp&, const Argomenti&);
RispostaComando progetto_apri(StatoApp&, const Argomenti&);
RispostaComando progetto_chiudi(StatoApp&, const Argomenti&);
RispostaComando progetto_esporta_copia(StatoApp&, const Argomenti&);
RispostaComando sessione(StatoApp&, const Argomenti&);
RispostaComando accedi(StatoApp&, const Argomenti&);
RispostaComando esci(StatoApp&, const Argomenti&);
RispostaComando cambia_password(StatoApp&, const Argomenti&);
RispostaComando utenti_elenco(StatoApp&, const Argomenti&);
RispostaComando utente_crea(StatoApp&, const Argomenti&);
RispostaComando utente_aggiorna(StatoApp&, const Argomenti&);
RispostaComando utente_reimposta_password(StatoApp&, const Argomenti&);
RispostaComando entita_elenco(StatoApp&, const Argomenti&);
RispostaComando entita_leggi(StatoApp&, const Argomenti&);
RispostaComando entita_crea(StatoApp&, const Argomenti&);
RispostaComando entita_aggiorna(StatoApp&, const Argomenti&);
RispostaComando entita_elimina(StatoApp&, const Argomenti&);
RispostaComando storia_entita(StatoApp&, const Argomenti&);
RispostaComando versione_salva(StatoApp&, const Argomenti&);
RispostaComando versioni_elenco(StatoApp&, const Argomenti&);
RispostaComando versione_dettaglio(StatoApp&, const Argomenti&);

// SIF verification records.
RispostaComando sif_anteprima_calcolo(StatoApp&, const Argomenti&);
RispostaComando sif_calcola_verifica(StatoApp&, const Argomenti&);
RispostaComando sif_verifica_aggiorna(StatoApp&, const Argomenti&);
RispostaComando sif_verifica_approva(StatoApp&, const Argomenti&);
RispostaComando sif_verifica_revoca(StatoApp&, const Argomenti&);
RispostaComando sif_validazione_stato(StatoApp&, const Argomenti&);
RispostaComando sif_prossimo_codice(StatoApp&, const Argomenti&);
RispostaComando sif_da_matrice(StatoApp&, const Argomenti&);
RispostaComando ce_matrice_copia(StatoApp&, const Argomenti&);
RispostaComando sif_copia(StatoApp&, const Argomenti&);
RispostaComando hazop_promuovi(StatoApp&, const Argomenti&);
RispostaComando lopa_valuta(StatoApp&, const Argomenti&);

// Device library.
RispostaComando libreria_info(StatoApp&, const Argomenti&);
RispostaComando libreria_scegli(StatoApp&, const Argomenti&);
RispostaComando libreria_elenco(StatoApp&, const Argomenti&);
RispostaComando libreria_leggi(StatoApp&, const Argomenti&);
RispostaComando libreria_crea(StatoApp&, const Argomenti&);
RispostaComando libreria_aggiorna(StatoApp&, const Argomenti&);
RispostaComando libreria_elimina(StatoApp&, const Argomenti&);
RispostaComando libreria_componenti(StatoApp&, const Argomenti&);
RispostaComando libreria_dettaglio_composito(StatoApp&, const Argomenti&);
RispostaComando libreria_componente_crea(StatoApp&, const Argomenti&);
RispostaComando libreria_componente_aggiorna(StatoApp&, const Argomenti&);
RispostaComando libreria_componente_elimina(StatoApp&, const Argomenti&);
RispostaComando libreria_documenti(StatoApp&, const Argomenti&);
RispostaComando libreria_documento_carica(StatoApp&, const Argomenti&);
RispostaComando libreria_documento_aggiorna(StatoApp&, const Argomenti&);
RispostaComando libreria_documento_elimina(StatoApp&, const Argomenti&);
RispostaComando libreria_documento_esporta(StatoApp&, const Argomenti&);
RispostaComando libreria_documento_apri(StatoApp&, const Argomenti&);
RispostaComando libreria_esporta_zip(StatoApp&, const Argomenti&);
RispostaComando libreria_anteprima_zip(StatoApp&, const Argomenti&);
RispostaComando libreria_importa_zip(StatoApp&, const Argomenti&);
RispostaComando libreria_esporta_csv(StatoApp&, const Argomenti&);
RispostaComando libreria_importa_csv(StatoApp&, const Argomenti&);
RispostaComando dispositivo_da_libreria(StatoApp&, const Argomenti&);
RispostaComando dispositivo_dettaglio_composito(StatoApp&, const Argomenti&);
RispostaComando dispositivo_confronta_libreria(StatoApp&, const Argomenti&);
RispostaComando dispositivo_importa_documenti(StatoApp&, const Argomenti&);
RispostaComando dispositivo_aggiorna_da_libreria(StatoApp&, const Argomenti&);

// Safety documents and SRS.
RispostaComando documento_dettaglio(StatoApp&, const Argomenti&);
RispostaComando documento_crea(StatoApp&, const Argomenti&);
RispostaComando documento_aggiorna(StatoApp&, const Argomenti&);
RispostaComando documento_imposta_sif(StatoApp&, const Argomenti&);
RispostaComando documento_imposta_hazard(StatoApp&, const Argomenti&);
RispostaComando documento_carica_file(StatoApp&, const Argomenti&);
RispostaComando documento_esporta_file(StatoApp&, const Argomenti&);
RispostaComando documento_apri_file(StatoApp&, const Argomenti&);
RispostaComando documento_transizione(StatoApp&, const Argomenti&);
RispostaComando documento_accessi(StatoApp&, const Argomenti&);
RispostaComando srs_sif_disponibili(StatoApp&, const Argomenti&);
RispostaComando srs_crea_da_sif(StatoApp&, const Argomenti&);
RispostaComando srs_campi_da_completare(StatoApp&, const Argomenti&);
RispostaComando srs_completa(StatoApp&, const Argomenti&);
RispostaComando srs_aggiorna(StatoApp&, const Argomenti&);
RispostaComando srs_transizione(StatoApp&, const Argomenti&);
RispostaComando srs_dati_sif(StatoApp&, const Argomenti&);
RispostaComando srs_risolvi_commento(StatoApp&, const Argomenti&);
RispostaComando srs_allegato_crea(StatoApp&, const Argomenti&);
RispostaComando srs_allegato_sostituisci(StatoApp&, const Argomenti&);
RispostaComando srs_allegato_esporta(StatoApp&, const Argomenti&);
RispostaComando srs_allegato_apri(StatoApp&, const Argomenti&);
RispostaComando docmd_leggi(StatoApp&, const Argomenti&);
RispostaComando docmd_salva(StatoApp&, const Argomenti&);
RispostaComando docmd_espandi(StatoApp&, const Argomenti&);
RispostaComando docmd_transizione(StatoApp&, const Argomenti&);
RispostaComando docmd_ripristina_modello(StatoApp&, const Argomenti&);
RispostaComando docmd_segnaposti(StatoApp&, const Argomenti&);

// Registers and operation records.
RispostaComando moc_transizione(StatoApp&, const Argomenti&);
RispostaComando moc_prossimo_numero(StatoApp&, const Argomenti&);
RispostaComando bypass_chiudi(StatoApp&, const Argomenti&);
RispostaComando guasto_chiudi(StatoApp&, const Argomenti&);
RispostaComando esercizio_statistiche(StatoApp&, const Argomenti&);
RispostaComando registri2_riepilogo(StatoApp&, const Argomenti&);
RispostaComando fsa_indipendenza(StatoApp&, const Argomenti&);
RispostaComando programma_transizione(StatoApp&, const Argomenti&);
RispostaComando programma_nuova_versione(StatoApp&, const Argomenti&);

// Reports and workbooks.
RispostaComando validazione_strumento(StatoApp&, const Argomenti&);
RispostaComando report_sezioni(StatoApp&, const Argomenti&);
RispostaComando report_stampe_standard(StatoApp&, const Argomenti&);
RispostaComando report_componi(StatoApp&, const Argomenti&);
RispostaComando report_salva(StatoApp&, const Argomenti&);
RispostaComando report_imposta_logo(StatoApp&, const Argomenti&);
RispostaComando excel_esporta(StatoApp&, const Argomenti&);

// Hub synchronisation, import and the example project.
RispostaComando sync_stato(StatoApp&, const Argomenti&);
RispostaComando sync_pubblica(StatoApp&, const Argomenti&);
RispostaComando sync_collega(StatoApp&, const Argomenti&);
RispostaComando sync_push(StatoApp&, const Argomenti&);
RispostaComando sync_anteprima_pull(StatoApp&, const Argomenti&);
RispostaComando sync_applica_pull(StatoApp&, const Argomenti&);
RispostaComando sync_clona(StatoApp&, const Argomenti&);
RispostaComando norvik_anteprima(StatoApp&, const Argomenti&);
RispostaComando norvik_importa(StatoApp&, const Argomenti&);
RispostaComando progetto_crea_esempio(StatoApp&, const Argomenti&);

}  // namespace comandi
}  // namespace qrv::app
