// Sections "doc.fsmp" and "doc.srs_overall": a Markdown safety document printed with its placeholders
// filled, one report section per level-one heading, and its document data at the start.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qrv-report/sezioni/comuni.h"

namespace qrv::report {

// The title of a chapter from the text after "# ": trimmed, and without a leading chapter number
// ("1. Scope", "12 Definitions" -> the words; "123 Plan" and "1.2 Roles" stay as they are).
std::string capitolo_titolo(std::string_view testo);

// The sections of the project's document of the kind ("fsmp" or "srs_overall").
Esito<std::vector<pdf::SezionePdf>> documento_sicurezza_sezioni(const ContestoSezione& ctx, std::string_view kind);

Esito<std::vector<pdf::SezionePdf>> sezione_doc_fsmp(const ContestoSezione& ctx, const Json& params);
Esito<std::vector<pdf::SezionePdf>> sezione_doc_srs_overall(const ContestoSezione& ctx, const Json& params);

}  // namespace qrv::report
