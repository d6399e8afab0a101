// Speed of the Norvik preview when every matrix of an export carries the same code, printed beside the
// same export with distinct codes measured in the same run: the free code of each repeated one must not
// cost a search over all the codes given before it.
//
// Export: 20,000 C&E matrices, all coded CE-1 (stored as CE-1, CE-1-2, ... CE-1-20000) or coded CE-1 to
// CE-20000. Target: the repeated codes within 3x of the distinct ones.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "qrv-base/uuid.h"
#include "qrv-base/zip.h"
#include "qrv-db/importa_norvik/importa.h"

using namespace qrv;

namespace {

using Orologio = std::chrono::steady_clock;

constexpr int MATRICI = 20'000;

std::string export_scrivi(const std::filesystem::path& p, bool stesso_codice) {
  std::string dati = R"({"project":{"name":"Bench"},"cne_matrices":[)";
  for (int i = 1; i <= MATRICI; ++i) {
    if (i > 1) dati += ",";
    dati += R"({"matrix_id":"CE-)" + std::to_string(stesso_codice ? 1 : i) + R"(","cause_description":"c"})";
  }
  dati += "]}";
  auto w = ScrittoreZip::in_memoria();
  if (!w.aggiungi("project_data.json", dati) || !w.chiudi()) std::abort();
  std::ofstream(p, std::ios::binary) << w.contenuto();
  return p.string();
}

double anteprima_ms(const std::string& percorso) {
  auto a = Orologio::now();
  auto r = db::norvik_anteprima(percorso);
  auto b = Orologio::now();
  if (!r || r->conteggi.at("ce_matrix") != MATRICI) {
    std::fprintf(stderr, "preview failed: %s\n", r ? "wrong count" : r.error().key.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

int main() {
  const auto cartella = std::filesystem::temp_directory_path() / ("qrv-bench-" + uuid_v4_genera());
  std::filesystem::create_directories(cartella);
  const std::string distinti = export_scrivi(cartella / "distinti.zip", false);
  const std::string ripetuti = export_scrivi(cartella / "ripetuti.zip", true);
  // Alternated, so that a slower moment of the machine does not fall on one side only.
  double t_distinti = 1e300, t_ripetuti = 1e300;
  for (int i = 0; i < 3; ++i) {
    t_distinti = std::min(t_distinti, anteprima_ms(distinti));
    t_ripetuti = std::min(t_ripetuti, anteprima_ms(ripetuti));
  }
  std::filesystem::remove_all(cartella);
  std::printf("preview of %d matrices, distinct codes:   %8.1f ms\n", MATRICI, t_distinti);
  std::printf("preview of %d matrices, all coded CE-1:   %8.1f ms  (%.2fx, target within 3x)\n", MATRICI, t_ripetuti,
              t_ripetuti / t_distinti);
  return t_ripetuti <= 3 * t_distinti ? 0 : 1;
}
