// SRS records: the SIFs still without one, updates with their revision history, the workflow from draft to
// implemented, review comments, attached files and the SIF data shown beside a record.
//
// Every operation runs on the caller's connection. Those that write check the signed-in user's roles
// first and own one transaction; reading operations open none and check no role.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/file_allegato.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

// The roles that may write SRS rows, take workflow steps, resolve comments and attach files.
inline const std::vector<std::string_view> RUOLI_SRS = {RUOLO_AMMINISTRATORE, RUOLO_SAFETY_ENGINEER};

enum class AzioneSrs { submit_review, review, approve, implement };
std::string_view azione_srs_nome(AzioneSrs a);

// ---- records and revisions ----

// {demand_mode, id, sif_id (the SIF's code), sil_target, title} of every SIF without an SRS, by code.
Esito<std::vector<RigaJson>> srs_sif_disponibili_leggi(Connessione& c);

// "srs.not_editable" {status} unless the stored status is "draft" or "review".
EsitoVuoto srs_modificabile_verifica(const RigaJson& riga);
// The revision key columns that `campi` changes against the stored row, in their fixed order.
std::vector<std::string> srs_campi_chiave_modificati(const RigaJson& campi, const RigaJson& memorizzata);
// The value as the key-column comparison reads it as text: a text trimmed, absent or null as "", any
// other value as its compact JSON text.
std::string valore_testo_confronto(const RigaJson* valore);

// Updates a draft or an SRS under review. A change of a revision key column raises the revision and
// writes one history row first; the row as read before its COMMIT.
Esito<RigaJson> srs_aggiorna_esegui(Connessione& c, const Attore& attore, std::int64_t id, const RigaJson& dati);

// ---- creation and completion from the SIF's proposal ----

// The proposal with the user's non-blank values laid over it (neither `status` nor `sif_id` can be set);
// "srs.already_exists" {id} when the SIF has an SRS. The new row as read before its COMMIT.
Esito<RigaJson> srs_crea_da_sif_e_leggi(Connessione& c, const Attore& attore, std::int64_t sif_id,
                                        const RigaJson& dati, std::string_view lingua);
Esito<std::int64_t> srs_crea_da_sif_esegui(Connessione& c, const Attore& attore, std::int64_t sif_id,
                                           const RigaJson& dati, std::string_view lingua);

// An empty column of an SRS and the value a fresh proposal has for it, unchanged.
struct CampoSrs {
  std::string campo;
  RigaJson valore;
};
// The columns still empty (absent, null or a blank text; a number never) that the proposal would fill, by
// column name. Any signed-in user, any status.
Esito<std::vector<CampoSrs>> srs_campi_mancanti(Connessione& c, std::int64_t id, std::string_view lingua);
// Fills the chosen ones of those columns through srs_aggiorna_esegui; none chosen writes nothing and
// answers the stored row.
Esito<RigaJson> srs_completa_esegui(Connessione& c, const Attore& attore, std::int64_t id, std::string_view lingua,
                                    const std::vector<std::string>& campi);

// ---- workflow and review comments ----

Esito<RigaJson> srs_transizione_esegui(Connessione& c, const Attore& attore, std::int64_t id, AzioneSrs azione,
                                       const std::string& commenti);
// `stato` must be one of "open", "addressed", "resolved", "deferred"; only "resolved" keeps who and when.
Esito<RigaJson> srs_risolvi_commento_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                            std::string_view stato, const std::string& risoluzione);

// ---- attachments ----

// Checks the file, stores its content once and inserts the attachment; the new row as read before its
// COMMIT, so a failed reply never hides a kept row or blob.
Esito<RigaJson> srs_allegato_crea_e_leggi(Connessione& c, const Attore& attore, std::int64_t srs_id,
                                          const RigaJson& dati, const FileAllegato& file);
Esito<std::int64_t> srs_allegato_crea_esegui(Connessione& c, const Attore& attore, std::int64_t srs_id,
                                             const RigaJson& dati, std::string_view nome, std::string_view contenuto);
// Points the attachment at a new file; title, description, type and version stay.
Esito<RigaJson> srs_allegato_sostituisci_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                                const FileAllegato& file);
// The stored file; "file.content_missing" {sha256} when the blob is not in the file.
Esito<FileAllegato> srs_allegato_file_leggi(Connessione& c, std::int64_t id);
// Writes the file to `destinazione` atomically; never onto the connection's own database file.
EsitoVuoto srs_allegato_esporta_esegui(Connessione& c, std::int64_t id, const std::filesystem::path& destinazione);

// ---- SIF data beside a record ----

struct RigaIoSrs {
  std::string tag, descrizione, stato_sicuro, condizione_trip;
  std::optional<double> valore_trip;
};

struct BersaglioSrs {
  std::uint8_t sil = 0;
  std::optional<double> target;
};

struct DatiSifSrs {
  std::int64_t sif_id = 0;
  std::string codice_sif, titolo_sif, demand_mode, metrica, unita;
  std::int64_t sil = 0;
  std::optional<double> target;
  std::string target_testo, intervallo_testo;
  std::vector<BersaglioSrs> bersagli;
  std::vector<RigaIoSrs> input, output;
  std::optional<std::string> matrice_ce, hazard;
};

// The input and the output devices of a SIF, one row per tag, appended in one pass over sif_device.
EsitoVuoto righe_io_srs_leggi(Connessione& c, std::int64_t sif_id, std::vector<RigaIoSrs>& input,
                              std::vector<RigaIoSrs>& output);
Esito<DatiSifSrs> srs_dati_sif_leggi(Connessione& c, std::int64_t id);

}  // namespace qrv::db
