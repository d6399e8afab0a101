// The document register: document rows with their one-to-one subtype row, links to SIFs and hazards, one
// attached file kept in the blob store, the workstation-local access log, and the review workflow.
//
// Every operation runs on the caller's connection. Those that write check the signed-in user's roles
// first and own one transaction, except the shared steps (subtype, links, file, access row), which run
// inside the caller's transaction. The access rows of reading operations are written outside any
// transaction and kept when the operation fails afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/file_allegato.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

// The document types that keep a detail row, with its table, in the order in which the subtype rows are
// visited. The validation rule of each subtype table reads the same pairs.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> SOTTOTIPI_DOCUMENTO = {{
    {"procedure", "document_procedure"},
    {"fsmp", "document_fsmp"},
    {"io_list", "document_io_list"},
    {"certificate", "document_certificate"},
    {"manual", "document_manual"},
    {"drawing", "document_drawing"},
}};

// The roles that may write the register.
inline const std::vector<std::string_view> RUOLI_DOCUMENTO = {RUOLO_AMMINISTRATORE, RUOLO_PROJECT_MANAGER,
                                                              RUOLO_SAFETY_ENGINEER};

// The `dati` of document creation and update. Absent lists leave the links as they are.
struct DatiDocumento {
  RigaJson documento = RigaJson::object();
  std::optional<RigaJson> sottotipo;
  std::optional<std::vector<std::int64_t>> sif, hazard;
};

enum class AzioneDocumento { submit_review, review, reject, approve, activate, archive, obsolete, new_revision };
std::string_view azione_documento_nome(AzioneDocumento a);

// ---- field helpers, shared with the SRS records ----

// A text trimmed, a number as its JSON text, anything else (absent too) as "".
std::string campo_testo_copia(const RigaJson& riga, std::string_view chiave);
// Absent, null or a blank text.
bool valore_vuoto(const RigaJson* valore);
// The entries a command may write into `tabella`: without the bookkeeping columns, the registry's
// protected columns and `esclusi`. "db.unknown_entity" {entity} outside the registry.
Esito<RigaJson> campi_tabella_filtra(std::string_view tabella, const RigaJson& dati,
                                     std::initializer_list<std::string_view> esclusi);

// ---- shared steps ----

// Exact comparison of the whole type text.
std::optional<std::string_view> documento_sottotipo_tabella(std::string_view tipo);
// The type a subtype table belongs to, none for any other name.
std::optional<std::string_view> documento_tipo_di_sottotipo(std::string_view tabella);
RigaJson sottotipo_valori_predefiniti(std::string_view tabella);
// Removes the rows of other subtype tables and creates or updates the row of the document's own type.
EsitoVuoto documento_sottotipo_scrivi(Connessione& c, const Attore& attore, std::int64_t id,
                                      const std::optional<RigaJson>& sottotipo);
// Makes the document's links in `tabella` (document_sif/sif_id or document_hazard/hazard_id) those of `ids`.
EsitoVuoto documento_collegamenti_imposta(Connessione& c, const Attore& attore, std::string_view tabella,
                                          std::string_view colonna, std::int64_t id,
                                          const std::vector<std::int64_t>& ids);
Esito<std::vector<std::int64_t>> documento_dettaglio_leggi(Connessione& c, std::string_view tabella,
                                                           std::string_view colonna, std::int64_t id);
// Checks the file, stores its content once and points the row at it.
EsitoVuoto documento_file_imposta(Connessione& c, const Attore& attore, std::int64_t id, std::string_view nome,
                                  std::string_view contenuto);
// One row of the access log: "view", "download", "edit" or "approve".
EsitoVuoto documento_accesso_registra(Connessione& c, const Attore& attore, std::int64_t id,
                                      std::string_view tipo);

// ---- commands' bodies ----

Esito<std::int64_t> documento_crea_esegui(Connessione& c, const Attore& attore, const DatiDocumento& dati,
                                          const std::optional<FileAllegato>& file);
// The same, answering the new row as read inside the transaction: a failed read-back keeps nothing, so the
// command's reply never hides a committed document.
Esito<RigaJson> documento_crea_e_leggi(Connessione& c, const Attore& attore, const DatiDocumento& dati,
                                       const std::optional<FileAllegato>& file);
// Update, subtype, links and one "edit" row in one transaction; the row as read before its COMMIT.
Esito<RigaJson> documento_aggiorna_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                          const DatiDocumento& dati);
EsitoVuoto documento_collegamenti_sostituisci(Connessione& c, const Attore& attore, std::int64_t id,
                                              std::string_view tabella, std::string_view colonna,
                                              const std::vector<std::int64_t>& ids);

struct DettaglioDocumento {
  RigaJson documento;
  std::optional<std::string_view> tabella_sottotipo;
  std::optional<RigaJson> sottotipo;
  std::vector<std::int64_t> sif, hazard;
};
Esito<DettaglioDocumento> documento_dettaglio_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                                     bool registra_vista);

Esito<RigaJson> documento_transizione_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                             AzioneDocumento azione, const std::string& commenti);

// ---- the attached file and the access log ----

// The document's file; writes one "download" row first, outside any transaction.
Esito<FileAllegato> documento_file_leggi(Connessione& c, const Attore& attore, std::int64_t id);
// Attaches a file read beforehand (its errors come first); the row after the change.
Esito<RigaJson> documento_carica_file_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                             const FileAllegato& file);
// Writes the document's file to `destinazione`, atomically. The connection's own database file (with its
// journals) is never a destination.
EsitoVuoto documento_esporta_file_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                         const std::filesystem::path& destinazione);

struct AccessoDocumento {
  std::string utente, tipo, data;
};
// Newest first; a negative limit gives every row.
Esito<std::vector<AccessoDocumento>> documento_accessi_leggi(Connessione& c, std::int64_t id, std::int64_t limite);

// The body of a PDF literal string (without the parentheses) for a font in WinAnsiEncoding.
std::string testo_pdf_proteggi(std::string_view testo);

}  // namespace qrv::db
