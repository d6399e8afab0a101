// The four Markdown bodies of the standard safety document templates (English and Italian of the
// functional safety management plan and of the overall safety requirements specification).
#pragma once

#include <string_view>

namespace qrv {

extern const std::string_view CORPO_FSMP_EN;
extern const std::string_view CORPO_FSMP_IT;
extern const std::string_view CORPO_SRS_EN;
extern const std::string_view CORPO_SRS_IT;

}  // namespace qrv
