// The example project: a new project file filled with a fictitious gas compression unit (Unit 100) in
// English or Italian, built through the same entity operations and workflows that users run, and saved
// as its first version.
//
// The file is built under a hidden temporary name beside the final path and renamed into place, without
// replacing anything, only when it is complete: a failure or a crash never leaves a half-built file at the
// path, and nothing that the build did not create is removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-db/esempio/contesto.h"

namespace qrv::db {

struct RisultatoEsempio {
  std::string nomeProgetto;
  std::string codiceProgetto;
  std::vector<std::pair<std::string, std::int64_t>> conteggi;  // non-empty synchronised tables, ascending
  std::vector<std::string> utentiSenzaPassword;
  std::optional<std::string> versionUid;
};

// The Attore of the account with that login name; "user.not_found".
Esito<Attore> utente_per_uid_leggi(Connessione& c, std::string_view uid);

// " it " and "it" choose Italian; anything else English.
bool esempio_lingua_italiana(std::string_view lingua);

// Creates the example at `percorso` (used as given: the caller forms the extension). "project.file_exists"
// {path} when anything is at the path; otherwise the first error of any step, after the temporary file is
// removed. Every date of the example derives from today's UTC date of the process clock.
Esito<RisultatoEsempio> progetto_esempio_crea(const std::filesystem::path& percorso, bool italiano);

// The build on a freshly created project file: every step in its fixed order, stopping at the first error.
EsitoVuoto esempio_popola(ContestoEsempio& ctx);

// The builders of the steps, in build order.
EsitoVuoto esempio_progetto_impostazioni(ContestoEsempio& ctx);  // project row and report settings
EsitoVuoto esempio_analisi_rischi(ContestoEsempio& ctx);         // HAZOP, hazards, LOPA scenarios
EsitoVuoto esempio_matrici_ce(ContestoEsempio& ctx);
EsitoVuoto esempio_dispositivi(ContestoEsempio& ctx);
EsitoVuoto esempio_sif(ContestoEsempio& ctx);
EsitoVuoto esempio_strati_lopa(ContestoEsempio& ctx);
EsitoVuoto esempio_srs(ContestoEsempio& ctx);
EsitoVuoto esempio_verifiche_validazioni(ContestoEsempio& ctx);
EsitoVuoto esempio_proof_test(ContestoEsempio& ctx);
EsitoVuoto esempio_documenti(ContestoEsempio& ctx);
EsitoVuoto esempio_documenti_sicurezza(ContestoEsempio& ctx);
EsitoVuoto esempio_gestione_sicurezza(ContestoEsempio& ctx);  // assessments, competence, MOC-002/003, audits
EsitoVuoto esempio_eventi_esercizio(ContestoEsempio& ctx);    // demands, bypasses, failures
EsitoVuoto esempio_cybersecurity(ContestoEsempio& ctx);
EsitoVuoto esempio_programma_applicativo(ContestoEsempio& ctx);

// One line of a safety document template to fill: the phrase that finds the line and what replaces its
// markers, in order.
struct VoceDaCompletare {
  std::string ancora;
  std::vector<std::string> valori;
};
struct TestoCompilato {
  std::string testo;
  std::vector<std::string> non_usate;  // anchors of the entries that matched no line, in list order
};
// Fills the "to be completed" markers of the language: each marker line takes the first entry whose anchor
// it contains, and its values replace the line's markers from the left. Lines end at line feeds (a carriage
// return before one is dropped); a final line feed is kept. Never fails.
TestoCompilato marcatori_compila(std::string_view testo, bool italiano, const std::vector<VoceDaCompletare>& voci);
// The fill entries of the functional safety management plan (32) and of the overall SRS (21), dated.
std::vector<VoceDaCompletare> piano_sicurezza_voci(bool italiano, const std::string& data);
std::vector<VoceDaCompletare> srs_generale_voci(bool italiano, const std::string& data);

// Records a verification revision of the SIF registered under `sif` as `autore`, with the standard
// checklist and the approval of `approvatore` when there is one, dated `mesi` months from `oggi`.
Esito<std::int64_t> esempio_verifica_registra(ContestoEsempio& ctx, std::string_view sif, const Attore& autore,
                                              const Attore* approvatore, std::int64_t mesi);

}  // namespace qrv::db
