// The hazard analysis and cause and effect sections of the report catalogue: project and hazard summary,
// risk matrix, hazards detail, HAZOP worksheet, LOPA scenarios, C&E grid and C&E matrices; and the C&E
// grid record that the spreadsheet export builds its grid sheet from.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qrv-report/sezioni/comuni.h"

namespace qrv::report {

Esito<std::vector<pdf::SezionePdf>> sezione_project_summary(const ContestoSezione& ctx, const Json& params);
Esito<std::vector<pdf::SezionePdf>> sezione_hazards_summary(const ContestoSezione& ctx, const Json& params);
Esito<std::vector<pdf::SezionePdf>> sezione_risk_matrix(const ContestoSezione& ctx, const Json& params);
Esito<std::vector<pdf::SezionePdf>> sezione_hazards_detail(const ContestoSezione& ctx, const Json& params);
Esito<std::vector<pdf::SezionePdf>> sezione_hazop_worksheet(const ContestoSezione& ctx, const Json& params);
Esito<std::vector<pdf::SezionePdf>> sezione_lopa_scenarios(const ContestoSezione& ctx, const Json& params);
Esito<std::vector<pdf::SezionePdf>> sezione_ce_grid(const ContestoSezione& ctx, const Json& params);
Esito<std::vector<pdf::SezionePdf>> sezione_ce_matrices(const ContestoSezione& ctx, const Json& params);

// The display name of the user whose id the column holds; "" when unset or unknown.
std::string utente_colonna_nome(const RigaJson& riga, const std::map<std::int64_t, std::string>& utenti,
                                std::string_view colonna);

// One effect column of the grid: the plain texts of the first output that carried the tag.
struct EffettoGriglia {
  std::string tag, descrizione, tipo_azione;
};
struct RigaGriglia {
  std::vector<std::string> celle;              // 10 texts, in the order of the headers
  std::vector<std::optional<std::int64_t>> segni;  // per effect: the matrix's SIL target, or none
};
// A plain record, not a PDF block: the C&E workbook draws its grid sheet from it too.
struct GrigliaCe {
  std::vector<std::string> intestazioni;
  std::vector<EffettoGriglia> effetti;
  std::vector<RigaGriglia> righe;
};
Esito<GrigliaCe> griglia_ce_costruisci(const ContestoSezione& ctx, const Righe& matrici);

// The blocks of one matrix: key facts, requirements, long texts, inputs and outputs.
Esito<std::vector<pdf::BloccoPdf>> matrice_ce_blocchi_costruisci(const ContestoSezione& ctx, const RigaJson& matrice,
                                                                 const std::map<std::int64_t, std::string>& pericoli);
// The inputs ("input") or outputs table of a matrix's ce_io rows, or the note "No items." without rows.
pdf::BloccoPdf io_ce_tabella_costruisci(const ContestoSezione& ctx, const Righe& righe, std::string_view tipo);

}  // namespace qrv::report
