// The two text catalogues built into the library as JSON texts: the label catalogue (field and enum
// labels, boolean columns) and the report-text catalogue. Both live for the whole process.
#pragma once

#include <string_view>

namespace qrv::report {

std::string_view catalogo_etichette_json();
std::string_view catalogo_report_json();

}  // namespace qrv::report
