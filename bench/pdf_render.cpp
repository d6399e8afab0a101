// Rendering speed and memory of the PDF renderer on a synthetic report of about 2,000 pages: headings,
// paragraphs, long tables that break across pages and an image (the logo) on every page. Prints pages per
// second and the process's peak resident memory against the floors the renderer must meet (500 pages per
// second, under 300 MB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <iostream>
#include <string>
#include <zlib.h>

#include "qrv-base/numero.h"
#include "qrv-pdf/render.h"

namespace {

using namespace qrv::pdf;

// Limits printed beside the results in main; they do not change the exit status.
constexpr double kPagineAlSecondoMinime = 500;
constexpr double kMemoriaMassimaMb = 300;
constexpr int kPagineObiettivo = 2000;

// A 320 x 100 RGB PNG made with zlib alone, so the benchmark needs no image library of its own.
std::string logo_png() {
  const std::uint32_t w = 320, h = 100;
  std::string grezzo;
  // Each scanline starts with a filter-type byte of 0, followed by three bytes per pixel. The
  // rectangle x 21 to 199, y 31 to 69 gets one fixed colour, and the rest varies with x and y.
  for (std::uint32_t y = 0; y < h; ++y) {
    grezzo.push_back(0);
    for (std::uint32_t x = 0; x < w; ++x) {
      bool banda = y > 30 && y < 70 && x > 20 && x < 200;
      grezzo.push_back(static_cast<char>(banda ? 220 : 15));
      grezzo.push_back(static_cast<char>(banda ? 38 : 23 + x % 40));
      grezzo.push_back(static_cast<char>(banda ? 38 : 42 + y));
    }
  }
  // compressBound gives the worst-case size to allocate. compress2 at level 6 writes the real
  // length back into n, and the buffer is cut to that length.
  uLongf n = compressBound(static_cast<uLong>(grezzo.size()));
  std::string idat(n, '\0');
  compress2(reinterpret_cast<Bytef*>(idat.data()), &n, reinterpret_cast<const Bytef*>(grezzo.data()),
            static_cast<uLong>(grezzo.size()), 6);
  idat.resize(n);
  auto be32 = [](std::string& s, std::uint32_t v) {
    for (int k = 3; k >= 0; --k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  };
  std::string png = "\x89PNG\r\n\x1a\n";
  // A PNG chunk is its data length in big-endian, then the type and the data, then the CRC-32 of
  // type plus data.
  auto chunk = [&](const std::string& tipo, const std::string& dati) {
    be32(png, static_cast<std::uint32_t>(dati.size()));
    std::string c = tipo + dati;
    png += c;
    be32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(c.data()), static_cast<uInt>(c.size()))));
  };
  std::string ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  chunk("IHDR", ihdr);
  chunk("IDAT", idat);
  chunk("IEND", "");
  return png;
}

// One section: about two and a half pages of mixed content.
SezionePdf sezione(int k, const std::string& logo) {
  SezionePdf s;
  s.titolo = "Safety function " + std::to_string(k);
  // Every fourth section (k = 0, 4, 8, ...) starts on a new page.
  s.nuova_pagina = k % 4 == 0;
  s.blocchi.push_back(blocco::Titolo{"Overview of SIF-" + std::to_string(k), 2});
  s.blocchi.push_back(blocco::Immagine{logo, "Plant logo"});
  for (int p = 0; p < 3; ++p) {
    s.blocchi.push_back(blocco::Paragrafo{
        {{"The safety instrumented function ", false, false},
         {"SIF-" + std::to_string(k), true, false},
         {" closes the feed valve on high pressure in the separator. Proof tests are due every twelve "
          "months; the demand rate is taken from the LOPA scenario and the achieved SIL follows from the "
          "PFDavg of the three subsystems and from their architectural constraints.",
          false, false}}});
  }
  s.blocchi.push_back(blocco::Campi{{{"SIL target", "2"}, {"Mode", "Low demand"}, {"PFDavg", "2.31E-03"},
                                      {"RRF", "433"}, {"Proof test", "12 months"}, {"Owner", "Operations"}}});
  blocco::Tabella t;
  t.intestazioni = {"Tag", "Description", "Type", "Lambda DU", "DC", "Status"};
  t.allineamenti = {0, 0, 0, 1, 1, 0};
  t.larghezze = {1, 3, 1, 1, 1, 1};
  // Seventy rows with two-line descriptions make the table longer than a page, so it must break.
  // Every fifth row gets status due and a background on its last cell only.
  for (int r = 0; r < 70; ++r) {
    t.righe.push_back({"PT-" + std::to_string(k * 100 + r), "Pressure transmitter on line " + std::to_string(r) +
                                                                  "\nvoted 2oo3",
                       "Sensor", "1.20E-07", "60%", r % 5 == 0 ? "due" : "ok"});
    t.sfondi.push_back({std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        r % 5 == 0 ? std::optional<Colore>(Colore{0xff, 0xf3, 0xcd}) : std::nullopt});
  }
  s.blocchi.push_back(std::move(t));
  s.blocchi.push_back(blocco::Elenco{{"Bypass requires a permit", "Trip setpoint **5.0 barg**"}});
  return s;
}

DocumentoPdf documento(int sezioni, const std::string& logo) {
  DocumentoPdf d = documento_pdf_nuovo();
  d.titolo = "Synthetic report";
  d.copertina = true;
  d.indice = true;
  d.organizzazione = "Benchmark Plant";
  d.piede = "**Confidential** - benchmark";
  d.logo = logo;
  for (int k = 0; k < sezioni; ++k) d.sezioni.push_back(sezione(k, logo));
  return d;
}

int pagine_di(const std::string& pdf) {
  // Reads the /Count that follows the page tree's /Kids. The 7 skips "/Count " itself, so /Count
  // 2013 gives 2013. A missing tree or an unreadable number gives 0.
  auto p = pdf.find("/Type /Pages /Kids");
  if (p == std::string::npos) return 0;
  auto c = pdf.find("/Count ", p) + 7;
  auto fine = pdf.find_first_not_of("0123456789", c);
  auto n = qrv::numero_intero_leggi(std::string_view(pdf).substr(c, fine - c));
  return n ? static_cast<int>(*n) : 0;
}

double memoria_massima_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // KiB on Linux
}

// Sections needed for at least kPagineObiettivo pages, grown from a short trial until the target is met.
int sezioni_per_obiettivo(const std::string& logo) {
  // Scales by each trial's pages with a 1% margin plus one. For example, 20 sections making 50
  // pages give 20 x 2000 / 50 x 1.01 + 1 = 809 sections. The loop stops once a trial reaches the
  // target or yields no pages, or after six trials.
  int sezioni = 20;
  for (int tentativo = 0; tentativo < 6; ++tentativo) {
    auto prova = documento_pdf_genera(documento(sezioni, logo));
    int pagine = prova ? pagine_di(*prova) : 0;
    if (pagine >= kPagineObiettivo || pagine <= 0) break;
    sezioni = static_cast<int>(static_cast<double>(sezioni) * kPagineObiettivo / pagine * 1.01) + 1;
  }
  return sezioni;
}

// Written during the benchmark run and by the reporter; read by main afterwards.
double g_pagine_al_secondo = 0;
int g_pagine = 0;

void BM_DocumentoPdf(benchmark::State& state) {
  const std::string logo = logo_png();
  // Built once outside the timed loop, so only generation is timed.
  const DocumentoPdf d = documento(sezioni_per_obiettivo(logo), logo);
  std::size_t byte = 0;
  for (auto _ : state) {
    auto pdf = documento_pdf_genera(d);
    if (!pdf) {
      state.SkipWithError(pdf.error().testo.c_str());
      return;
    }
    // Counted from the produced PDF itself, so the rate follows the pages actually rendered.
    g_pagine = pagine_di(*pdf);
    byte = pdf->size();
    benchmark::DoNotOptimize(pdf->data());
  }
  state.counters["pages"] = g_pagine;
  // kIsRate divides the pages of all iterations by elapsed time, which is wall time because of
  // UseRealTime.
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(g_pagine) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["MB out"] = static_cast<double>(byte) / 1e6;
}
BENCHMARK(BM_DocumentoPdf)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Captures the measured rate so that main can print it against the floor.
class Riporto : public benchmark::ConsoleReporter {
 public:
  // Keeps the last pages/s value, already a rate at this point. It then forwards the runs so the
  // usual console table still prints.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      auto it = r.counters.find("pages/s");
      if (it != r.counters.end()) g_pagine_al_secondo = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Riporto riporto;
  benchmark::RunSpecifiedBenchmarks(&riporto);
  benchmark::Shutdown();
  // The peak of the whole process, so it includes building the document and every iteration.
  const double mb = memoria_massima_mb();
  auto n = [](double v, unsigned decimali) { return qrv::numero_decimali_testo(v, decimali, qrv::Lingua::en); };
  std::cout << "\npdf: " << g_pagine << " pages, " << n(g_pagine_al_secondo, 0) << " pages/s (floor "
            << n(kPagineAlSecondoMinime, 0) << ", ratio " << n(g_pagine_al_secondo / kPagineAlSecondoMinime, 2)
            << "), peak memory " << n(mb, 1) << " MB (ceiling " << n(kMemoriaMassimaMb, 0) << ", ratio "
            << n(mb / kMemoriaMassimaMb, 2) << ")\n";
  return 0;
}
