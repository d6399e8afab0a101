// The command dispatcher: finds a command by the exact bytes of its name in a fixed table and hands the
// request to its handler. A name outside the table is not handled; the shell then refuses it itself.
#include <algorithm>

#include "app/core/comandi.h"
#include "app/core/richiesta.h"
#include "qrv-base/testo.h"

namespace qrv::app {
namespace {

namespace c = comandi;

// Sorted by name (byte order), so a lookup is a binary search over static storage: nothing is allocated.
constexpr VoceComando TABELLA[] = {
    {"accedi", c::accedi},
    {"bypass_chiudi", c::bypass_chiudi},
    {"cambia_password", c::cambia_password},
    {"ce_matrice_copia", c::ce_matrice_copia},
    {"dispositivo_aggiorna_da_libreria", c::dispositivo_aggiorna_da_libreria},
    {"dispositivo_confronta_libreria", c::dispositivo_confronta_libreria},
    {"dispositivo_da_libreria", c::dispositivo_da_libreria},
    {"dispositivo_dettaglio_composito", c::dispositivo_dettaglio_composito},
    {"dispositivo_importa_documenti", c::dispositivo_importa_documenti},
    {"docmd_espandi", c::docmd_espandi},
    {"docmd_leggi", c::docmd_leggi},
    {"docmd_ripristina_modello", c::docmd_ripristina_modello},
    {"docmd_salva", c::docmd_salva},
    {"docmd_segnaposti", c::docmd_segnaposti},
    {"docmd_transizione", c::docmd_transizione},
    {"documento_accessi", c::documento_accessi},
    {"documento_aggiorna", c::documento_aggiorna},
    {"documento_apri_file", c::documento_apri_file},
    {"documento_carica_file", c::documento_carica_file},
    {"documento_crea", c::documento_crea},
    {"documento_dettaglio", c::documento_dettaglio},
    {"documento_esporta_file", c::documento_esporta_file},
    {"documento_imposta_hazard", c::documento_imposta_hazard},
    {"documento_imposta_sif", c::documento_imposta_sif},
    {"documento_transizione", c::documento_transizione},
    {"entita_aggiorna", c::entita_aggiorna},
    {"entita_crea", c::entita_crea},
    {"entita_elenco", c::entita_elenco},
    {"entita_elimina", c::entita_elimina},
    {"entita_leggi", c::entita_leggi},
    {"esci", c::esci},
    {"esercizio_statistiche", c::esercizio_statistiche},
    {"excel_esporta", c::excel_esporta},
    {"fsa_indipendenza", c::fsa_indipendenza},
    {"guasto_chiudi", c::guasto_chiudi},
    {"hazop_promuovi", c::hazop_promuovi},
    {"imposta_preferenze", c::imposta_preferenze},
    {"libreria_aggiorna", c::libreria_aggiorna},
    {"libreria_anteprima_zip", c::libreria_anteprima_zip},
    {"libreria_componente_aggiorna", c::libreria_componente_aggiorna},
    {"libreria_componente_crea", c::libreria_componente_crea},
    {"libreria_componente_elimina", c::libreria_componente_elimina},
    {"libreria_componenti", c::libreria_componenti},
    {"libreria_crea", c::libreria_crea},
    {"libreria_dettaglio_composito", c::libreria_dettaglio_composito},
    {"libreria_documenti", c::libreria_documenti},
    {"libreria_documento_aggiorna", c::libreria_documento_aggiorna},
    {"libreria_documento_apri", c::libreria_documento_apri},
    {"libreria_documento_carica", c::libreria_documento_carica},
    {"libreria_documento_elimina", c::libreria_documento_elimina},
    {"libreria_documento_esporta", c::libreria_documento_esporta},
    {"libreria_elenco", c::libreria_elenco},
    {"libreria_elimina", c::libreria_elimina},
    {"libreria_esporta_csv", c::libreria_esporta_csv},
    {"libreria_esporta_zip", c::libreria_esporta_zip},
    {"libreria_importa_csv", c::libreria_importa_csv},
    {"libreria_importa_zip", c::libreria_importa_zip},
    {"libreria_info", c::libreria_info},
    {"libreria_leggi", c::libreria_leggi},
    {"libreria_scegli", c::libreria_scegli},
    {"lopa_valuta", c::lopa_valuta},
    {"moc_prossimo_numero", c::moc_prossimo_numero},
    {"moc_transizione", c::moc_transizione},
    {"norvik_anteprima", c::norvik_anteprima},
    {"norvik_importa", c::norvik_importa},
    {"preferenze", c::preferenze},
    {"progetto_apri", c::progetto_apri},
    {"progetto_chiudi", c::progetto_chiudi},
    {"progetto_crea", c::progetto_crea},
    {"progetto_crea_esempio", c::progetto_crea_esempio},
    {"progetto_esporta_copia", c::progetto_esporta_copia},
    {"programma_nuova_versione", c::programma_nuova_versione},
    {"programma_transizione", c::programma_transizione},
    {"registri2_riepilogo", c::registri2_riepilogo},
    {"report_componi", c::report_componi},
    {"report_imposta_logo", c::report_imposta_logo},
    {"report_salva", c::report_salva},
    {"report_sezioni", c::report_sezioni},
    {"report_stampe_standard", c::report_stampe_standard},
    {"sessione", c::sessione},
    {"sif_anteprima_calcolo", c::sif_anteprima_calcolo},
    {"sif_calcola_verifica", c::sif_calcola_verifica},
    {"sif_copia", c::sif_copia},
    {"sif_da_matrice", c::sif_da_matrice},
    {"sif_prossimo_codice", c::sif_prossimo_codice},
    {"sif_validazione_stato", c::sif_validazione_stato},
    {"sif_verifica_aggiorna", c::sif_verifica_aggiorna},
    {"sif_verifica_approva", c::sif_verifica_approva},
    {"sif_verifica_revoca", c::sif_verifica_revoca},
    {"srs_aggiorna", c::srs_aggiorna},
    {"srs_allegato_apri", c::srs_allegato_apri},
    {"srs_allegato_crea", c::srs_allegato_crea},
    {"srs_allegato_esporta", c::srs_allegato_esporta},
    {"srs_allegato_sostituisci", c::srs_allegato_sostituisci},
    {"srs_campi_da_completare", c::srs_campi_da_completare},
    {"srs_completa", c::srs_completa},
    {"srs_crea_da_sif", c::srs_crea_da_sif},
    {"srs_dati_sif", c::srs_dati_sif},
    {"srs_risolvi_commento", c::srs_risolvi_commento},
    {"srs_sif_disponibili", c::srs_sif_disponibili},
    {"srs_transizione", c::srs_transizione},
    {"storia_entita", c::storia_entita},
    {"sync_anteprima_pull", c::sync_anteprima_pull},
    {"sync_applica_pull", c::sync_applica_pull},
    {"sync_clona", c::sync_clona},
    {"sync_collega", c::sync_collega},
    {"sync_pubblica", c::sync_pubblica},
    {"sync_push", c::sync_push},
    {"sync_stato", c::sync_stato},
    {"utente_aggiorna", c::utente_aggiorna},
    {"utente_crea", c::utente_crea},
    {"utente_reimposta_password", c::utente_reimposta_password},
    {"utenti_elenco", c::utenti_elenco},
    {"validazione_strumento", c::validazione_strumento},
    {"versione", c::versione},
    {"versione_dettaglio", c::versione_dettaglio},
    {"versione_salva", c::versione_salva},
    {"versioni_elenco", c::versioni_elenco},
};

// Checks at compile time that each name is strictly below the next; a strict test rejects a
// duplicate as well as a misplacement, so a repeated name fails the build just as an unsorted one
// does.
constexpr bool tabella_ordinata() {
  for (std::size_t i = 1; i < std::size(TABELLA); ++i) {
    // Names compare byte by byte, so a prefix sorts first and the lower byte wins at the first
    // difference: "versione" precedes "versione_dettaglio", and "docmd_transizione" precedes
    // "documento_accessi" because 'm' is below 'u' at the fourth byte.
    if (!(TABELLA[i - 1].nome < TABELLA[i].nome)) return false;
  }
  return true;
}
static_assert(tabella_ordinata(), "the command table must stay sorted and free of duplicates");
// Pins the entry count: adding or removing a command must change this number too, or the build
// fails.
static_assert(std::size(TABELLA) == 118);

// Bounds taken from the table: "esci" is the shortest name at 4 bytes and
// "dispositivo_aggiorna_da_libreria" the longest at 32. Nothing checks them against the table, so
// a new name outside these bounds would never be found.
constexpr std::size_t NOME_MINIMO = 4;
constexpr std::size_t NOME_MASSIMO = 32;

const VoceComando* trova(std::string_view nome) {
  // Out-of-range lengths are refused before any search, so an empty or very long name costs no
  // comparison.
  if (nome.size() < NOME_MINIMO || nome.size() > NOME_MASSIMO) return nullptr;
  // The binary search holds only because the static_assert above keeps the table sorted; the
  // comparator lets a table entry be compared with a plain string_view.
  auto it = std::lower_bound(std::begin(TABELLA), std::end(TABELLA), nome,
                             [](const VoceComando& v, std::string_view n) { return v.nome < n; });
  // lower_bound yields the first entry not below the name, which need not be equal: "sync_x" lands
  // on "utente_aggiorna", fails the equality test and gives null.
  if (it == std::end(TABELLA) || it->nome != nome) return nullptr;
  // The pointer refers to static storage and stays valid for the whole run.
  return it;
}

}  // namespace

// A view over the static table in its sorted order; nothing is copied.
std::span<const VoceComando> comandi_tabella() { return TABELLA; }

// Returns nullopt for an unknown name, so the caller decides how to refuse it; otherwise the
// handler's reply is passed back unchanged.
std::optional<RispostaComando> comando_instrada(StatoApp& stato, std::string_view nome, Json argomenti) {
  const VoceComando* voce = trova(nome);
  if (!voce) return std::nullopt;
  // The entry's own name is handed to Argomenti rather than the caller's view, so it refers to
  // static storage; the arguments are moved in.
  Argomenti a(voce->nome, std::move(argomenti));
  return voce->gestore(stato, a);
}

// The name is echoed cut, as error parameters are: a hostile name is never sent back whole.
std::string comando_sconosciuto_testo(std::string_view nome) {
  return "Command " + testo_accorcia(nome, PARAMETRO_ERRORE_MAX) + " not found";
}

}  // namespace qrv::app
