// The whole safety dossier of a large project: the standard print "project" composed through
// report_componi_esegui in a process of its own (pages, PDF size, wall time, peak resident memory, and the
// time of each section's function called alone); then the renderer beside reportlab on the same table
// document of 10,000 rows. Targets: the dossier under 5 s and 300 MB and at least 1,500 pages per second;
// the renderer at least 5 times faster than reportlab. The exit status is 1 when a target is missed or reportlab is missing.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "bench/progetto_grande.h"
#include "qrv-base/tempo.h"
#include "qrv-db/sif/anteprima.h"
#include "qrv-pdf/render.h"
#include "qrv-report/catalogo.h"
#include "qrv-report/composizione.h"

extern char** environ;

using namespace qrv;
using namespace qrv::bench;

namespace {

constexpr double kDossierMassimoMs = 5000;
constexpr double kDossierMassimoMb = 300;
constexpr double kPagineSecondoMinime = 1500;
constexpr double kRapportoMinimo = 5;
constexpr int kRigheTabella = 10000;
const char* const kFont = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// User and system CPU time of this process so far: beside the wall time, what a loaded machine leaves out.
double cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto t = [](const timeval& v) { return static_cast<double>(v.tv_sec) * 1000.0 + static_cast<double>(v.tv_usec) / 1000.0; };
  return t(u.ru_utime) + t(u.ru_stime);
}

double picco_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Page objects of a PDF without object streams, as the renderer writes it.
int pagine_conta(std::string_view pdf) {
  int n = 0;
  for (std::size_t p = pdf.find("/Type /Page"); p != std::string_view::npos; p = pdf.find("/Type /Page", p + 1)) {
    if (p + 11 >= pdf.size() || pdf[p + 11] != 's') ++n;
  }
  return n;
}

int esegui(const std::vector<std::string>& argomenti) {
  std::vector<char*> argv;
  for (const auto& a : argomenti) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The child: composes the dossier once, then times each section's function alone on the same connection.
int dossier_componi(const char* percorso) {
  auto c = ok(progetto_file_apri(percorso), "open");
  db::Attore admin;
  admin.id = ok(c.intero("SELECT id FROM user_profile"), "admin");
  admin.uid = "admin";
  admin.nome = "Administrator";
  admin.ruoli = {"amministratore"};
  report::Selezione selezione;
  for (auto& s : report::stampe_standard(Lingua::en)) {
    if (s.id == "project") selezione = s.selezione;
  }
  // QRV_BENCH_PDF names a file for the dossier, composed at a fixed instant: two builds can then be
  // compared byte for byte.
  const char* uscita = std::getenv("QRV_BENCH_PDF");
  if (uscita) {
    orologio_imposta([] { return Istante{} + std::chrono::seconds(1'781'000'000); });
  }
  // What else the machine was running: the dossier's wall time is only comparable at a like load.
  double carico[1] = {-1};
  (void)getloadavg(carico, 1);
  const double cpu0 = cpu_ms();
  const auto t0 = Orologio::now();
  const std::string pdf = ok(report::report_componi_esegui(c, admin, selezione), "compose");
  const double tempo = ms(t0, Orologio::now());
  const double cpu = cpu_ms() - cpu0;
  if (uscita) std::ofstream(uscita, std::ios::binary) << pdf;
  const double picco = picco_mb();
  const int pagine = pagine_conta(pdf);
  const double al_secondo = tempo > 0 ? pagine / (tempo / 1000.0) : 0;
  std::printf("dossier \"project\": %d pages, %.1f MB PDF, %.0f ms wall (target < %.0f ms; CPU %.0f ms), %.0f pages/s "
              "(target >= %.0f), peak resident %.0f MB (target < %.0f MB)\n",
              pagine, static_cast<double>(pdf.size()) / (1024.0 * 1024.0), tempo, kDossierMassimoMs, cpu, al_secondo,
              kPagineSecondoMinime, picco, kDossierMassimoMb);
  std::printf("  load average over the last minute when the dossier started: %.2f\n", carico[0]);
  report::ContestoSezione ctx{c, Lingua::en, Lingua::en};
  double somma = 0;
  for (const auto& s : selezione.sezioni) {
    const auto* voce = report::sezione_catalogo_trova(s.id);
    const auto a = Orologio::now();
    auto r = voce->genera(ctx, s.params);
    const double t = ms(a, Orologio::now());
    if (!r) muori(s.id.c_str(), r.error());
    somma += t;
    std::printf("  section %-32s %8.1f ms\n", std::string(s.id).c_str(), t);
  }
  std::printf("  sections alone, summed: %.0f ms (each computing its own SIF calculations, which the composition "
              "shares)\n",
              somma);
  // The calculation that the SIF report and the SRS document each run once per SIF.
  const auto a = Orologio::now();
  int sif = 0;
  auto st = ok(c.prepara("SELECT id FROM sif"), "sif");
  std::vector<std::int64_t> ids;
  while (ok(st.passo(), "sif")) ids.push_back(st.intero(0));
  for (auto id : ids) {
    (void)db::verifica_calcola(c, id);
    ++sif;
  }
  std::printf("  verifica_calcola of the %d SIFs: %.0f ms\n", sif, ms(a, Orologio::now()));
  return tempo < kDossierMassimoMs && picco < kDossierMassimoMb && al_secondo >= kPagineSecondoMinime ? 0 : 1;
}

const char* const kReportlab = R"PY(
import io, sys, time
try:
    from reportlab.lib import colors
    from reportlab.lib.pagesizes import A4
    from reportlab.lib.units import mm
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.platypus import SimpleDocTemplate, Table, TableStyle
except ImportError as e:
    print("reportlab is missing (%s): install python3-reportlab, as scripts/install-deps does" % e)
    sys.exit(3)
font, righe = sys.argv[1], int(sys.argv[2])
pdfmetrics.registerFont(TTFont("LiberationSans", font))
dati = [["Column %d" % c for c in range(8)]] + [["Row %d cell %d" % (r, c) for c in range(8)] for r in range(righe)]
stile = [("FONT", (0, 0), (-1, -1), "LiberationSans", 8),
         ("BACKGROUND", (0, 0), (-1, 0), colors.HexColor("#0f172a")),
         ("TEXTCOLOR", (0, 0), (-1, 0), colors.white),
         ("ROWBACKGROUNDS", (0, 1), (-1, -1), [colors.white, colors.HexColor("#f8fafc")]),
         ("GRID", (0, 0), (-1, -1), 0.25, colors.HexColor("#94a3b8"))]
for r in range(1, righe + 1, 7):
    stile.append(("BACKGROUND", (3, r), (3, r), colors.HexColor("#f8d7da")))
    stile.append(("BACKGROUND", (5, r), (5, r), colors.HexColor("#d4edda")))
t0 = time.perf_counter()
uscita = io.BytesIO()
doc = SimpleDocTemplate(uscita, pagesize=A4, leftMargin=15 * mm, rightMargin=15 * mm, topMargin=20 * mm,
                        bottomMargin=18 * mm)
tabella = Table(dati, repeatRows=1, colWidths=[22.5 * mm] * 8)
tabella.setStyle(TableStyle(stile))
doc.build([tabella])
print("%.1f %d" % ((time.perf_counter() - t0) * 1000, len(uscita.getvalue())))
)PY";

// The same table through the renderer: header repeated on every page, alternate fills, coloured cells.
pdf::DocumentoPdf tabella_documento() {
  pdf::DocumentoPdf d = pdf::documento_pdf_nuovo();
  d.titolo = "Table";
  pdf::blocco::Tabella t;
  for (int c = 0; c < 8; ++c) t.intestazioni.push_back("Column " + std::to_string(c));
  for (int r = 0; r < kRigheTabella; ++r) {
    std::vector<std::string> riga;
    for (int c = 0; c < 8; ++c) riga.push_back("Row " + std::to_string(r) + " cell " + std::to_string(c));
    t.righe.push_back(std::move(riga));
    std::vector<std::optional<pdf::Colore>> sfondi(8);
    if (r % 7 == 0) {
      sfondi[3] = pdf::Colore{0xf8, 0xd7, 0xda};
      sfondi[5] = pdf::Colore{0xd4, 0xed, 0xda};
    }
    t.sfondi.push_back(std::move(sfondi));
  }
  pdf::SezionePdf s;
  s.titolo = "Table";
  s.blocchi.push_back(std::move(t));
  d.sezioni.push_back(std::move(s));
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--componi") return dossier_componi(argv[2]);

  const auto percorso = progetto_bench_crea("dossier.quorvel", progetto_dossier_costruisci);
  std::fflush(stdout);  // the child writes to the same output
  const int dossier = esegui({"/proc/self/exe", "--componi", percorso.string()});
  progetto_bench_rimuovi(percorso);

  // The renderer: best of three.
  const auto documento = tabella_documento();
  double renderer = 1e18;
  std::size_t byte = 0;
  int pagine = 0;
  for (int i = 0; i < 3; ++i) {
    const auto a = Orologio::now();
    auto pdf = pdf::documento_pdf_genera(documento);
    renderer = std::min(renderer, ms(a, Orologio::now()));
    if (!pdf) {
      std::fprintf(stderr, "renderer failed\n");
      return 1;
    }
    byte = pdf->size();
    pagine = pagine_conta(*pdf);
  }
  // reportlab under Debian's interpreter, which has python3-reportlab whatever python3 comes first.
  const auto script = std::filesystem::temp_directory_path() / ("qrv-bench-reportlab-" + uuid_v4_genera() + ".py");
  std::ofstream(script) << kReportlab;
  const std::string comando = "/usr/bin/python3 " + script.string() + " " + kFont + " " + std::to_string(kRigheTabella);
  FILE* p = ::popen(comando.c_str(), "r");
  char riga[512] = {};
  std::string uscita;
  while (p && std::fgets(riga, sizeof riga, p)) uscita += riga;
  const int stato = p ? ::pclose(p) : -1;
  std::filesystem::remove(script);
  double reportlab = 0;
  std::size_t byte_reportlab = 0;
  if (stato != 0 || std::sscanf(uscita.c_str(), "%lf %zu", &reportlab, &byte_reportlab) != 2) {
    std::fprintf(stderr, "reportlab comparison failed: %s\n", uscita.empty() ? "no output from /usr/bin/python3" : uscita.c_str());
    return 1;
  }
  const double rapporto = reportlab / renderer;
  std::printf("table of %d rows x 8 text columns: renderer %.0f ms (%d pages, %.1f MB), reportlab %.0f ms (%.1f MB); "
              "reportlab / renderer = %.1f (target >= %.0f)\n",
              kRigheTabella, renderer, pagine, static_cast<double>(byte) / 1048576.0, reportlab,
              static_cast<double>(byte_reportlab) / 1048576.0, rapporto, kRapportoMinimo);
  const bool bene = dossier == 0 && rapporto >= kRapportoMinimo;
  std::printf("%s\n", bene ? "targets met" : "TARGETS MISSED");
  return bene ? 0 : 1;
}
