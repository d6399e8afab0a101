// Speed of opening a project with the full open-time upkeep when nothing is out of date, of opening it
// again when nothing changed since this process last opened it, and of the generic list of devices, each
// printed beside a plain SQLite open or read measured in the same run.
//
// Project: 1,000 SIFs, 5,000 devices (200 composites of 4 members each), 20,000 other rows. Targets:
// upkeep under 100 ms writing nothing; opening an unchanged file under 5 ms; the list of 5,000 devices
// under 50 ms.
#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/progetto_grande.h"

using namespace qrv;
using namespace qrv::db;
using namespace qrv::bench;

namespace {

// Every device row: the floor that any list stands on.
std::size_t lettura_semplice(Connessione& c) {
  return bench::lettura_semplice(c, "SELECT * FROM device ORDER BY manufacturer, model, id");
}

}  // namespace

int main() {
  const auto cartella = std::filesystem::temp_directory_path() / ("qrv-bench-" + uuid_v4_genera());
  std::filesystem::create_directories(cartella);
  const auto percorso = cartella / "bench.quorvel";
  auto t0 = Orologio::now();
  progetto_grande_costruisci(percorso);
  std::printf("project built in %.0f ms\n", ms(t0, Orologio::now()));

  // First open after building: anything the upkeep would still change shows up here.
  std::int64_t scritture = 0;
  {
    auto c = ok(progetto_file_apri(percorso), "open");
    scritture = sqlite3_total_changes(c.handle());
  }
  // A new modification time makes the file one this process has not seen, so each open is a full one.
  auto ritocca = [&] {
    std::filesystem::last_write_time(percorso, std::filesystem::file_time_type::clock::now());
  };
  std::int64_t scritture_dopo = 0;
  const double apertura = mediana(15, ritocca, [&] {
    auto c = ok(progetto_file_apri(percorso), "open");
    scritture_dopo += sqlite3_total_changes(c.handle());
  });
  const double apertura_piano = mediana(15, [] {}, [&] {
    auto c = ok(Connessione::apri(percorso), "plain open");
    (void)lettura_semplice(c);
  });
  // Nothing changed since the last open above: the checks and the upkeep are skipped.
  const double apertura_nota = mediana(51, [] {}, [&] {
    auto c = ok(progetto_file_apri(percorso), "open");
    scritture_dopo += sqlite3_total_changes(c.handle());
  });
  const double apertura_schema = mediana(51, [] {}, [&] {
    auto c = ok(Connessione::apri(percorso), "plain open");
    (void)ok(c.intero("SELECT COUNT(*) FROM project"), "schema");
  });

  auto c = ok(progetto_file_apri(percorso), "open");
  std::size_t righe = 0;
  // Each list is freed after the clock stops: what is timed is producing it.
  std::vector<double> tempi;
  for (int i = 0; i < 15; ++i) {
    auto a = Orologio::now();
    auto elenco = ok(entita_elenca(c, "device"), "list");
    tempi.push_back(ms(a, Orologio::now()));
    righe = elenco.size();
  }
  std::sort(tempi.begin(), tempi.end());
  const double elenco = tempi[tempi.size() / 2];
  const double elenco_piano = mediana(15, [] {}, [&] { (void)lettura_semplice(c); });

  std::printf("open with upkeep, nothing to do: %.2f ms (target < 100 ms); plain open + read of the devices: %.2f ms; "
              "ratio %.1f\n",
              apertura, apertura_piano, apertura / apertura_piano);
  std::printf("open when nothing changed since this process opened it: %.2f ms (target < 5 ms); plain open + "
              "schema parse: %.2f ms; ratio %.1f\n",
              apertura_nota, apertura_schema, apertura_nota / apertura_schema);
  std::printf("rows written by the upkeep: first open %lld, next 66 opens %lld (target 0)\n",
              static_cast<long long>(scritture), static_cast<long long>(scritture_dopo));
  std::printf("generic list of %zu devices: %.2f ms (target < 50 ms); plain read of the same rows: %.2f ms; ratio %.1f\n",
              righe, elenco, elenco_piano, elenco / elenco_piano);
  if (!std::getenv("QRV_BENCH_KEEP")) std::filesystem::remove_all(cartella);
  else std::printf("kept %s\n", percorso.c_str());
  const bool bene = apertura < 100 && apertura_nota < 5 && scritture == 0 && scritture_dopo == 0 && elenco < 50;
  std::printf("%s\n", bene ? "targets met" : "TARGETS MISSED");
  return bene ? 0 : 1;
}
