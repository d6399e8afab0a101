// The device library's CSV file: exporting every device as one record of 30 columns, and importing such
// a file, each record creating or updating the device named by its manufacturer and model. Components,
// documents, global uids and timestamps are not part of the file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"

namespace qrv::db {

// The 30 columns of the file, in the order the export writes them.
inline constexpr std::array<std::string_view, 30> COLONNE_CSV_LIBRERIA{
    "device_type", "manufacturer", "model", "description", "part_number", "firmware_version", "is_composite",
    "arch_type", "route", "hft", "sff_hft0", "sff_sil", "sff_sil_manual", "pfd_value", "lambda_d", "lambda_sd",
    "lambda_su", "lambda_dd", "lambda_du", "test_interval", "mtbf_hours", "lambda_du_hdm",
    "diagnostic_test_interval_hours_hdm", "pfh_value_hdm", "sil_capable", "certification", "certificate_number",
    "certification_body", "systematic_capability", "proof_test_coverage"};

// Largest CSV file the import reads: 256 MiB.
inline constexpr std::uint64_t CSV_LIBRERIA_MASSIMO_BYTE = 268'435'456;

// True exactly for "1", "s", "y", "si", "yes" and "true" (trimmed, in any letter case).
bool testo_booleano_leggi(std::string_view testo);
// A finite decimal number; the text is trimmed and a decimal comma accepted ("0,05").
std::optional<double> testo_numero_leggi(std::string_view testo);

// Writes every device (manufacturer, then model) to `percorso` atomically; the number written. A
// database file of the process or its journals are refused as destinations (file.h).
Esito<std::int64_t> libreria_csv_esporta(Connessione& c, const std::filesystem::path& percorso);

struct ErroreRigaCsv {
  std::int64_t riga = 0;  // record position in the file, the header being 1
  ErroreApp errore;
};
struct EsitoImportCsv {
  std::int64_t creati = 0, aggiornati = 0, saltati = 0;
  std::vector<ErroreRigaCsv> errori;
};
// Imports the file in one transaction, each record in a savepoint of its own: a record whose write fails
// is rolled back alone and listed. A failure of the command leaves the library as it was.
Esito<EsitoImportCsv> libreria_csv_importa(Connessione& c, const std::filesystem::path& percorso);

}  // namespace qrv::db
