// Speed of building the example project: progetto_esempio_crea in English and in Italian, each printed
// beside progetto_file_crea of an empty project measured in the same run (the creation every example
// starts with).
//
//   bench_esempio_progetto
//
// Target: each language under 3 s. Medians of three runs; the exit status is 1 when a target is missed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "qrv-base/json.h"
#include "qrv-db/esempio/esempio.h"
#include "qrv-db/progetto/progetto_file.h"

namespace {

namespace fs = std::filesystem;
using namespace qrv;
using namespace qrv::db;
using Orologio = std::chrono::steady_clock;

constexpr double OBIETTIVO_S = 3.0;
constexpr int GIRI = 3;

[[noreturn]] void muori(const std::string& perche) {
  std::fprintf(stderr, "bench_esempio_progetto: %s\n", perche.c_str());
  std::exit(2);
}

template <typename F>
double mediana_s(F&& passo) {
  std::vector<double> tempi;
  for (int i = 0; i < GIRI; ++i) {
    const auto inizio = Orologio::now();
    passo(i);
    tempi.push_back(std::chrono::duration<double>(Orologio::now() - inizio).count());
  }
  std::sort(tempi.begin(), tempi.end());
  return tempi[tempi.size() / 2];
}

}  // namespace

int main() {
  const fs::path cartella = fs::temp_directory_path() / ("qrv-bench-esempio-" + std::to_string(::getpid()));
  fs::create_directories(cartella);
  bool mancato = false;
  for (bool italiano : {false, true}) {
    const char* lingua = italiano ? "it" : "en";
    const double vuoto = mediana_s([&](int i) {
      auto c = progetto_file_crea(cartella / (std::string("vuoto-") + lingua + std::to_string(i) + ".quorvel"),
                                  NuovoProgetto{"P", "P1", "", "", "", lingua});
      if (!c) muori(json_scrivi(errore_in_json(c.error())));
    });
    const double esempio = mediana_s([&](int i) {
      auto r = progetto_esempio_crea(cartella / (std::string("esempio-") + lingua + std::to_string(i) + ".quorvel"),
                                     italiano);
      if (!r) muori(json_scrivi(errore_in_json(r.error())));
    });
    const bool ok = esempio < OBIETTIVO_S;
    mancato = mancato || !ok;
    std::printf("progetto_crea_esempio %s: %.3f s (empty project %.3f s, %.1fx; target < %.1f s) %s\n", lingua, esempio,
                vuoto, esempio / vuoto, OBIETTIVO_S, ok ? "ok" : "MISSED");
  }
  fs::remove_all(cartella);
  return mancato ? 1 : 0;
}
