// Speed of the workbook export: a project of 10,000 documents exported as "documents" (10 columns) by the
// command's body in process, from the rows read to the file in place, beside openpyxl writing the same
// 10,000 rows of texts with the same formats, widths, frozen panes and filter (timed inside Python, from
// the new workbook to the saved file), in the same run; goal at least 5x faster. Also prints the time of
// the "operations" workbook over 10,000 demand records.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/progetto_grande.h"
#include "qrv-base/json.h"
#include "qrv-report/excel/esporta.h"
#include "qrv-report/testi/testi.h"

namespace {

using namespace qrv;
using namespace qrv::bench;
namespace fs = std::filesystem;

constexpr int kRighe = 10000;
constexpr double kRapportoObiettivo = 5.0;

// The peer: the same rows as text with the conventions of a table sheet, timed from the new workbook to
// the saved file. Prints milliseconds.
const char* PEER = R"PY(
import json, sys, time
from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.utils import get_column_letter
righe = json.load(open(sys.argv[1], encoding="utf-8"))
inizio = time.perf_counter()
wb = Workbook()
ws = wb.active
ws.title = "Documents"
lato = Side(style="thin", color="B0BEC5")
bordo = Border(left=lato, right=lato, top=lato, bottom=lato)
testa_font = Font(name="Calibri", size=11, bold=True, color="FFFFFF")
testa_fill = PatternFill("solid", fgColor="1A3A5C")
testa_al = Alignment(horizontal="center", vertical="center", wrap_text=True)
cella_font = Font(name="Calibri", size=11)
cella_al = Alignment(vertical="center", wrap_text=True)
larghezze = [22, 40, 16, 12, 10, 14, 12, 12, 12, 30]
for j, t in enumerate(righe[0]):
    c = ws.cell(row=2, column=j + 1, value=t)
    c.font, c.fill, c.alignment, c.border = testa_font, testa_fill, testa_al, bordo
    ws.column_dimensions[get_column_letter(j + 1)].width = larghezze[j]
ws.row_dimensions[2].height = 40
for i, r in enumerate(righe[1:]):
    for j, t in enumerate(r):
        c = ws.cell(row=3 + i, column=j + 1, value=t)
        c.font, c.alignment, c.border = cella_font, cella_al, bordo
ws.freeze_panes = "A3"
ws.auto_filter.ref = f"A2:J{len(righe) + 1}"
wb.save(sys.argv[2])
print((time.perf_counter() - inizio) * 1000)
)PY";

void documenti_inserisci(Connessione& c) {
  const std::string ora = "2026-01-01T00:00:00.000000Z";
  const char* tipi[] = {"calculation", "certificate", "datasheet"};
  ok(c.esegui("BEGIN"), "begin");
  for (int i = 0; i < kRighe; ++i) {
    ok(c.esegui_con("INSERT INTO document (global_uid, document_number, title, document_type, status, is_controlled, "
                    "confidentiality_level, effective_date, expiry_date, next_review_date, file_name, revision_date, created_at, "
                    "updated_at) VALUES (?1, ?2, ?3, ?4, 'approved', ?5, 'internal', '2026-01-05', '2028-01-05', "
                    "'2027-01-05', ?6, '2026-01-05', ?7, ?7)",
                    {uuid_v7_genera(), "DOC-" + std::to_string(100000 + i),
                     "Safety requirement document for unit " + std::to_string(i), std::string(tipi[i % 3]),
                     std::int64_t{i % 2}, "doc-" + std::to_string(i) + ".pdf", ora}),
       "document");
  }
  for (int i = 0; i < 50; ++i) {
    ok(c.esegui_con("INSERT INTO sif (global_uid, sif_id, title, sil_target, created_at, updated_at) VALUES (?1, ?2, 't', 2, ?3, ?3)",
                    {uuid_v7_genera(), "SIF" + std::to_string(1000 + i), ora}),
       "sif");
  }
  const char* eventi[] = {"real_demand", "spurious_trip", "manual_trip", "test"};
  for (int i = 0; i < kRighe; ++i) {
    ok(c.esegui_con("INSERT INTO sif_demand (global_uid, sif_id, event_date, event_type, outcome, created_at, "
                    "updated_at) VALUES (?1, ?2, ?3, ?4, 'success', ?5, ?5)",
                    {uuid_v7_genera(), std::int64_t{1 + i % 50}, "2025-" + std::string(i % 12 < 9 ? "0" : "") +
                                                                     std::to_string(1 + i % 12) + "-15",
                     std::string(eventi[i % 4]), ora}),
       "demand");
  }
  ok(c.esegui("COMMIT"), "commit");
}

}  // namespace

int main() {
  const fs::path cartella = fs::temp_directory_path() / ("qrv-bench-excel-" + uuid_v4_genera());
  fs::create_directories(cartella);
  const fs::path progetto = cartella / "p.quorvel";
  NuovoProgetto dati;
  dati.name = "Bench";
  dati.projectCode = "B";
  auto c = ok(progetto_file_crea(progetto, dati), "progetto");
  documenti_inserisci(c);

  // Ours: rows read, workbook built and the file in place.
  const fs::path nostro = cartella / "ours.xlsx";
  double t_nostro = mediana(3, [] {}, [&] { ok(report::excel::excel_esporta_esegui(c, "documents", Json(), "en", nostro), "export"); });

  // The same texts for the peer, read back from our own workbook's rows so both write identical cells.
  auto righe = ok(db::entita_elenca(c, "document"), "rows");
  report::ContestoSezione ctx{c, Lingua::en, Lingua::en};
  Json tabella = Json::array();
  const char* colonne[] = {"document_number", "title", "document_type", "status", "is_controlled",
                           "confidentiality_level", "effective_date", "expiry_date", "next_review_date", "file_name"};
  Json testa = Json::array();
  for (auto col : colonne) testa.push_back(report::testo_traduci(Lingua::en, std::string("field.document.") + col));
  tabella.push_back(testa);
  for (const auto& r : righe) {
    Json riga = Json::array();
    for (auto col : colonne) riga.push_back(report::campo_testo(ctx, "document", r, col));
    tabella.push_back(riga);
  }
  std::ofstream(cartella / "rows.json") << json_scrivi(tabella);
  std::ofstream(cartella / "peer.py") << PEER;
  const std::string comando = "/usr/bin/python3 " + (cartella / "peer.py").string() + " " +
                              (cartella / "rows.json").string() + " " + (cartella / "peer.xlsx").string();
  double t_peer = 1e18;
  for (int i = 0; i < 3; ++i) {
    FILE* p = popen(comando.c_str(), "r");
    char buf[64] = {};
    if (!p || !std::fgets(buf, sizeof buf, p)) {
      std::fprintf(stderr, "openpyxl peer failed\n");
      return 1;
    }
    pclose(p);
    t_peer = std::min(t_peer, std::strtod(buf, nullptr));
  }
  std::printf("documents workbook, %d rows: ours %.1f ms, openpyxl %.1f ms, ratio %.1fx (goal >= %.0fx) %s\n", kRighe,
              t_nostro, t_peer, t_peer / t_nostro, kRapportoObiettivo,
              t_peer / t_nostro >= kRapportoObiettivo ? "ok" : "BELOW GOAL");

  const fs::path ops = cartella / "ops.xlsx";
  double t_ops = mediana(3, [] {}, [&] { ok(report::excel::excel_esporta_esegui(c, "operations", Json(), "en", ops), "operations"); });
  std::printf("operations workbook, %d demand records: %.1f ms\n", kRighe, t_ops);
  fs::remove_all(cartella);
  return 0;
}
