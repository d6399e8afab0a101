// The workbook export: the command's body (build the workbook of an export kind, then write it
// atomically to the chosen path) and one builder per export kind. Builders only read, on the caller's
// connection, and give the bytes of the XLSX file; they never write files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-base/sqlite.h"
#include "qrv-pdf/doc.h"

namespace qrv::report::excel {

// The bytes of the workbook of `tipo` (compared byte for byte); "excel.unknown_export" {type} for a
// text that names no kind. `params` is an object or null.
Esito<std::string> excel_costruisci(Connessione& c, std::string_view tipo, const Json& params, Lingua lingua);
// Builds the workbook, then writes it to `percorso` (temporary file and rename): a failure at any step
// leaves the previous file as it was.
EsitoVuoto excel_esporta_esegui(Connessione& c, std::string_view tipo, const Json& params, std::string_view lingua,
                                const std::filesystem::path& percorso);

Esito<std::string> excel_ce_esporta(Connessione& c, Lingua lingua, const Json& params);
Esito<std::string> excel_prove_esporta(Connessione& c, Lingua lingua);
Esito<std::string> excel_cyber_esporta(Connessione& c, Lingua lingua);
Esito<std::string> excel_programmi_esporta(Connessione& c, Lingua lingua);
Esito<std::string> excel_sif_esporta(Connessione& c, Lingua lingua, const Json& params);
Esito<std::string> excel_srs_esporta(Connessione& c, Lingua lingua, const Json& params);
Esito<std::string> excel_audit_esporta(Connessione& c, Lingua lingua);
Esito<std::string> excel_hazard_esporta(Connessione& c, Lingua lingua, const Json& params);
Esito<std::string> excel_documenti_esporta(Connessione& c, Lingua lingua);
Esito<std::string> excel_esercizio_esporta(Connessione& c, Lingua lingua, const Json& params);

}  // namespace qrv::report::excel
