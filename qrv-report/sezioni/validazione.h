// Section "tool.validation": the six-chapter dossier of the calculation engine's validation catalogue.
// The dossier is built from a list of results, so it prints whatever run it is given; the section runs
// the whole catalogue anew on every call and reads no project data.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "qrv-calc/validazione.h"
#include "qrv-report/sezioni/comuni.h"

namespace qrv::report {

std::vector<pdf::SezionePdf> dossier_validazione(Lingua testi, Lingua numeri,
                                                 const std::vector<calc::EsitoValidazione>& esiti);

// The Italian inputs and derivation of a catalogue case, numbers with the decimal point; none for a case
// without Italian texts.
std::optional<std::pair<std::string_view, std::string_view>> testi_caso_it(std::string_view id);

Esito<std::vector<pdf::SezionePdf>> sezione_tool_validation(const ContestoSezione& ctx, const Json& params);

}  // namespace qrv::report
