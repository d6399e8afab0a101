// The lifecycle and document register sections: the SIL verification overview, the proof test register
// and the document register, each one table over its register. They take no parameter and write nothing.
#pragma once

#include <vector>

#include "qrv-report/sezioni/comuni.h"

namespace qrv::report {

Esito<std::vector<pdf::SezionePdf>> sezione_verifications_overview(const ContestoSezione& ctx, const Json& params);
Esito<std::vector<pdf::SezionePdf>> sezione_proof_tests_register(const ContestoSezione& ctx, const Json& params);
Esito<std::vector<pdf::SezionePdf>> sezione_documents_register(const ContestoSezione& ctx, const Json& params);

}  // namespace qrv::report
