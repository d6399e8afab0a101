// Section "tool.validation": the six-chapter dossier of the calculation engine's validation catalogue.
// The dossier is built from a list of results, so it prints whatever run it is given; the section runs
// the whole catalogue anew on every call and reads no project data.
#pragma once

#include <vector>

#include "qrv-calc/validazione.h"
#include "qrv-report/sezioni/comuni.h"

namespace qrv::report {

std::vector<pdf::SezionePdf> dossier_validazione(Lingua testi, Lingua numeri,
                                                 const std::vector<calc::EsitoValidazione>& esiti);

Esito<std::vector<pdf::SezionePdf>> sezione_tool_validation(const ContestoSezione& ctx, const Json& params);

}  // namespace qrv::report
