// The command's body: the export kinds, the choice of builder and the atomic write of its bytes.
#include "qrv-report/excel/esporta.h"

#include "qrv-base/file.h"

namespace qrv::report::excel {

// Picks the builder by exact text, so "CE" or " ce" names no kind. Only ce, sif, srs, hazards and
// operations receive `params`; for the other five kinds any params given are ignored. Builders
// only read on the caller's connection and return the bytes.
Esito<std::string> excel_costruisci(Connessione& c, std::string_view tipo, const Json& params, Lingua lingua) {
  if (tipo == "ce") return excel_ce_esporta(c, lingua, params);
  if (tipo == "sif") return excel_sif_esporta(c, lingua, params);
  if (tipo == "srs") return excel_srs_esporta(c, lingua, params);
  if (tipo == "audits") return excel_audit_esporta(c, lingua);
  if (tipo == "hazards") return excel_hazard_esporta(c, lingua, params);
  if (tipo == "documents") return excel_documenti_esporta(c, lingua);
  if (tipo == "operations") return excel_esercizio_esporta(c, lingua, params);
  if (tipo == "proof_tests") return excel_prove_esporta(c, lingua);
  if (tipo == "cybersecurity") return excel_cyber_esporta(c, lingua);
  if (tipo == "application_programs") return excel_programmi_esporta(c, lingua);
  return fallisce(errore_crea("excel.unknown_export").con("type", std::string(tipo)));
}

EsitoVuoto excel_esporta_esegui(Connessione& c, std::string_view tipo, const Json& params, std::string_view lingua,
                                const std::filesystem::path& percorso) {
  // The path is written only after the whole workbook has been built, so a failed build returns
  // its error and never touches `percorso`.
  auto byte = excel_costruisci(c, tipo, params, lingua_interpreta(lingua));
  if (!byte) return fallisce(byte.error());
  return file_scrivi_atomico(percorso, *byte);
}

}  // namespace qrv::report::excel
