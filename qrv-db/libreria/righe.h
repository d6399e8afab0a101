// The row layer of the device library: reading a library row by id, preparing command data, checking and
// writing rows of `library_device`, `library_component` and `library_document`, recomputing the
// composites a change touches, removing contents no document uses, and projecting a row onto a fixed
// column list. Every library command reads, inserts and updates library rows only through it.
//
// Columns are read from the file itself at every call (no schema cache), so a writer always follows the
// file's schema; column names enter SQL double-quoted. Everything runs on the caller's connection and,
// for writes, inside the caller's transaction: nothing here begins or commits.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"

namespace qrv::db {

// The 35 device columns that a library device and a project device share, in this fixed order.
inline constexpr std::array<std::string_view, 35> COLONNE_DISPOSITIVO_LIBRERIA{
    "device_type", "manufacturer", "model", "description", "part_number", "firmware_version", "is_composite",
    "arch_type", "route", "hft", "lambda_sd", "lambda_su", "lambda_dd", "lambda_du", "sff_hft0", "sff_sil",
    "sff_sil_manual", "operational_years", "operational_hours", "confidence_level", "proven_in_use_standard",
    "pfd_value", "lambda_d", "test_interval", "mtbf_hours", "lambda_du_hdm", "diagnostic_test_interval_hours_hdm",
    "pfh_value_hdm", "sil_capable", "certification", "certificate_number", "certification_body",
    "certificate_expiry", "systematic_capability", "proof_test_coverage"};
inline constexpr std::array<std::string_view, 4> COLONNE_COMPONENTE_LIBRERIA{"quantity", "voting", "beta_factor",
                                                                             "sort_order"};
inline constexpr std::array<std::string_view, 7> COLONNE_DOCUMENTO_LIBRERIA{
    "document_type", "title", "description", "certificate_number", "issuing_authority", "issue_date", "valid_until"};
inline constexpr std::array<std::string_view, 2> COLONNE_TIMESTAMP{"created_at", "updated_at"};

// Command data as a row: an object as given, null as an empty object, anything else
// "json.object_expected".
Esito<RigaJson> libreria_dati_leggi(const RigaJson& dati);

// Columns of one of the three library tables; "db.unknown_entity" {entity} for any other name.
Esito<std::vector<ColonnaTabella>> libreria_colonne_leggi(Connessione& c, std::string_view tabella);
Esito<std::optional<RigaJson>> libreria_riga_leggi(Connessione& c, std::string_view tabella, std::int64_t id);
// "db.not_found" {entity: tabella, id} when there is no such row.
Esito<RigaJson> libreria_riga_richiedi(Connessione& c, std::string_view tabella, std::int64_t id);
// Command data fit for writing: keys in ascending order, the first that is no column fails with
// "db.unknown_field" {field}; id, global_uid, created_at and updated_at are dropped.
Esito<RigaJson> libreria_campi_filtra(Connessione& c, std::string_view tabella, const RigaJson& dati);
// The row check of the table (devices: checks and derived values; member links: the composite rules;
// documents: device_id, title, file_name, file_sha256 required). May change `riga`.
EsitoVuoto libreria_riga_valida(Connessione& c, std::string_view tabella, const RigaJson* memorizzata,
                                RigaJson& riga);
// The composites that hold each member device, read from the member links at once. Bulk writers that
// change no link pass it to the three operations below in place of a look-up of the links per row.
using PadriDispositivi = std::map<std::int64_t, std::vector<std::int64_t>>;
Esito<PadriDispositivi> libreria_padri_leggi(Connessione& c);
// Checks and inserts the row (a non-blank global_uid text is kept, else a new UUID v7; timestamps now),
// recomputes the composites it touches and returns the new id.
Esito<std::int64_t> libreria_riga_inserisci(Connessione& c, std::string_view tabella, RigaJson riga,
                                            const PadriDispositivi* padri = nullptr);
// The same check and insert without recomputing the composites: for bulk writers that write all the member
// links of a composite and then recompute it once (each recomputation rewrites the composite's row).
Esito<std::int64_t> libreria_riga_inserisci_senza_ricalcolo(Connessione& c, std::string_view tabella, RigaJson riga);
// Merges the changes into the stored row, checks it, rewrites the whole row with a new updated_at and
// recomputes the composites the change touches.
EsitoVuoto libreria_riga_modifica(Connessione& c, std::string_view tabella, std::int64_t id, const RigaJson& modifiche,
                                  const PadriDispositivi* padri = nullptr);
// The composites a change of the row touches, recomputed in ascending id order: a device's parents (from
// `padri` when given, else from the links), or a member link's former and current parent.
EsitoVuoto libreria_compositi_ricalcola(Connessione& c, std::string_view tabella, std::int64_t id,
                                        const RigaJson* memorizzata, const PadriDispositivi* padri = nullptr);
// Writes the derived values of one composite that differ from the stored ones; nothing when none does or
// there is no such device. `membro_tolto` when a member link of it has just been removed or moved away.
EsitoVuoto libreria_composito_ricalcola(Connessione& c, std::int64_t id, bool membro_tolto = false);
// Deletes every blob that no library document names; the number deleted.
Esito<std::int64_t> libreria_blob_orfani_elimina(Connessione& c);
// The entries of the row whose key is in the list.
RigaJson riga_colonne_scegli(const RigaJson& riga, std::span<const std::string_view> colonne);
// The proposed global uid when it is not blank and unused in the table, else a new UUID v7.
Esito<std::string> libreria_uid_disponibile(Connessione& c, std::string_view tabella, std::string_view proposto);

}  // namespace qrv::db
