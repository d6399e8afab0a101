// Section "srs.document": the safety requirements specification of each SRS record, and the pieces it is
// made of (the requirement groups, the long-text rule, the workflow pairs).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-report/sezioni/comuni.h"

namespace qrv::report {

// One requirement group: its title key and its srs columns in print order.
struct GruppoSrs {
  std::string_view titolo;
  std::vector<std::string_view> colonne;
};
// The 14 groups in print order.
const std::vector<GruppoSrs>& gruppi_srs();

// Whether an srs column holds a long free text (a heading and Markdown) rather than a label/value pair.
bool campo_testo_lungo(std::string_view colonna);

// ("field.srs.<utente>", the user's display name and the date's cell text, trimmed).
pdf::CoppiaTesto voce_approvazione(const ContestoSezione& ctx, const RigaJson& srs,
                                   const std::map<std::int64_t, std::string>& utenti, std::string_view utente,
                                   std::string_view data);

Esito<std::vector<pdf::SezionePdf>> sezione_srs_document(const ContestoSezione& ctx, const Json& params);

}  // namespace qrv::report
