// Speed of opening a project with the full open-time upkeep when nothing is out of date, and of the
// generic list of devices, each printed beside a plain SQLite read of the same rows.
//
// Project: 1,000 SIFs, 5,000 devices (200 composites of 4 members each), 20,000 other rows. Targets:
// upkeep under 100 ms writing nothing; the list of 5,000 devices under 50 ms.
#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "qrv-base/json.h"
#include "qrv-base/uuid.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/libreria/dispositivi.h"
#include "qrv-db/progetto/progetto_file.h"

using namespace qrv;
using namespace qrv::db;

namespace {

using Orologio = std::chrono::steady_clock;

double ms(Orologio::time_point a, Orologio::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

[[noreturn]] void muori(const char* dove, const ErroreApp& e) {
  std::fprintf(stderr, "%s: %s\n", dove, json_scrivi(errore_in_json(e)).c_str());
  std::exit(1);
}

template <typename T>
T ok(Esito<T> r, const char* dove) {
  if (!r) muori(dove, r.error());
  return std::move(*r);
}
void ok(EsitoVuoto r, const char* dove) {
  if (!r) muori(dove, r.error());
}

void costruisci(const std::filesystem::path& percorso) {
  auto c = ok(progetto_file_crea(percorso, NuovoProgetto{"Bench", "B", "", "", "", "en"}), "create");
  Attore admin;
  admin.id = ok(c.intero("SELECT id FROM user_profile"), "admin");
  ok(c.esegui("BEGIN"), "begin");
  const char* tipi[] = {"input", "logic", "output"};
  std::vector<std::int64_t> semplici, compositi;
  for (int i = 0; i < 5000; ++i) {
    RigaJson r = RigaJson::object();
    r["device_type"] = tipi[i % 3];
    r["manufacturer"] = "Maker " + std::to_string(i % 37);
    r["model"] = "M-" + std::to_string(i);
    if (i < 200) {
      r["is_composite"] = 1;
    } else {
      r["sil_capable"] = 1 + i % 3;
      r["lambda_du"] = 10.0 + i % 90;
      r["lambda_dd"] = 100.0 + i % 50;
      r["lambda_sd"] = 200.0;
      r["sff_hft0"] = 0.5 + (i % 50) / 100.0;
      r["arch_type"] = i % 2 ? "A" : "B";
      r["route"] = i % 7 == 0 ? "2H" : "1H";
      r["hft"] = i % 3;
    }
    auto id = ok(entita_inserisci(c, admin, "device", std::move(r)), "device");
    (i < 200 ? compositi : semplici).push_back(id);
  }
  // Member links by SQL, then each composite recomputed once through the entity layer.
  for (std::size_t k = 0; k < compositi.size(); ++k) {
    for (int m = 0; m < 4; ++m) {
      ok(c.esegui_con("INSERT INTO device_component (global_uid, parent_id, device_id, quantity, voting, sort_order) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                      {uuid_v7_genera(), compositi[k], semplici[k * 4 + m], std::int64_t{m == 3 ? 2 : 1},
                       std::string(m == 3 ? "1oo2" : "1oo1"), std::int64_t{m}}),
         "component");
    }
  }
  for (auto id : compositi) ok(composito_ricalcola(c, admin, id), "composite");
  // SIFs and other rows by SQL: the upkeep reads them, the entity layer's rules are not what is measured.
  const std::string ora = "2026-01-01T00:00:00.000000Z";
  for (int s = 0; s < 1000; ++s) {
    ok(c.esegui_con("INSERT INTO sif (global_uid, sif_id, title, sil_target, demand_mode, pfh_total, created_at, updated_at) "
                    "VALUES (?1, ?2, 'Bench', 2, ?3, ?4, ?5, ?5)",
                    {uuid_v7_genera(), "SIF" + std::to_string(1000 + s), std::string(s % 2 ? "high" : "low"),
                     s % 2 ? ValoreSql{1e-8} : ValoreSql{nullptr}, ora}),
       "sif");
    const std::int64_t sif_id = c.ultimo_rowid();
    ok(c.esegui_con("INSERT INTO sil_verification (global_uid, sif_id, is_current, revision_number, pfd_calculated, "
                    "sil_achieved, verification_date, demand_mode, probability_metric_value, created_at, updated_at) "
                    "VALUES (?1, ?2, 1, 1, 0.001, 2, '2026-01-01', ?3, 1e-8, ?4, ?4)",
                    {uuid_v7_genera(), sif_id, std::string(s % 2 ? "high" : "low"), ora}),
       "verification");
    for (int d = 0; d < 3; ++d) {
      ok(c.esegui_con("INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem, sort_order) VALUES (?1, ?2, ?3, ?4, ?5)",
                      {uuid_v7_genera(), sif_id, semplici[(s * 3 + d) % semplici.size()], std::string(tipi[(s * 3 + d + 200) % 3]),
                       std::int64_t{d}}),
         "sif_device");
    }
    for (int p = 0; p < 6; ++p) {
      ok(c.esegui_con("INSERT INTO proof_test (global_uid, sif_id, test_date, next_test_date, created_at, updated_at) "
                      "VALUES (?1, ?2, '2025-01-01', '2026-01-01', ?3, ?3)",
                      {uuid_v7_genera(), sif_id, ora}),
         "proof_test");
      ok(c.esegui_con("INSERT INTO sif_demand (global_uid, sif_id, event_date, event_type, created_at, updated_at) "
                      "VALUES (?1, ?2, '2025-01-01', 'test', ?3, ?3)",
                      {uuid_v7_genera(), sif_id, ora}),
         "sif_demand");
    }
  }
  for (int h = 0; h < 4000; ++h) {
    ok(c.esegui_con("INSERT INTO hazard (global_uid, hazard_id, title, severity, likelihood, risk_level, sil_target, created_at, updated_at) "
                    "VALUES (?1, ?2, 'Bench', 3, 3, 'medium', 2, ?3, ?3)",
                    {uuid_v7_genera(), "HZ" + std::to_string(h), ora}),
       "hazard");
  }
  ok(c.esegui("DELETE FROM dirty_entity"), "marks");
  ok(c.esegui("COMMIT"), "commit");
}

template <typename F>
double mediana(int volte, F f) {
  std::vector<double> t;
  for (int i = 0; i < volte; ++i) {
    auto a = Orologio::now();
    f();
    t.push_back(ms(a, Orologio::now()));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Reads every column of every device row with plain SQLite calls: the floor that any list stands on.
std::size_t lettura_semplice(Connessione& c) {
  auto st = ok(c.prepara("SELECT * FROM device ORDER BY manufacturer, model, id"), "prepare");
  std::size_t byte = 0;
  while (ok(st.passo(), "step")) {
    for (int i = 0; i < st.colonne(); ++i) {
      if (st.tipo(i) == SQLITE_TEXT) byte += st.testo(i).size();
      else byte += sizeof(double);
    }
  }
  return byte;
}

}  // namespace

int main() {
  const auto cartella = std::filesystem::temp_directory_path() / ("qrv-bench-" + uuid_v4_genera());
  std::filesystem::create_directories(cartella);
  const auto percorso = cartella / "bench.quorvel";
  auto t0 = Orologio::now();
  costruisci(percorso);
  std::printf("project built in %.0f ms\n", ms(t0, Orologio::now()));

  // First open after building: anything the upkeep would still change shows up here.
  std::int64_t scritture = 0;
  {
    auto c = ok(progetto_file_apri(percorso), "open");
    scritture = sqlite3_total_changes(c.handle());
  }
  std::int64_t scritture_dopo = 0;
  const double apertura = mediana(15, [&] {
    auto c = ok(progetto_file_apri(percorso), "open");
    scritture_dopo += sqlite3_total_changes(c.handle());
  });
  const double apertura_piano = mediana(15, [&] {
    auto c = ok(Connessione::apri(percorso), "plain open");
    (void)lettura_semplice(c);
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
  const double elenco_piano = mediana(15, [&] { (void)lettura_semplice(c); });

  std::printf("open with upkeep, nothing to do: %.2f ms (target < 100 ms); plain open + read of the devices: %.2f ms; "
              "ratio %.1f\n",
              apertura, apertura_piano, apertura / apertura_piano);
  std::printf("rows written by the upkeep: first open %lld, next 15 opens %lld (target 0)\n",
              static_cast<long long>(scritture), static_cast<long long>(scritture_dopo));
  std::printf("generic list of %zu devices: %.2f ms (target < 50 ms); plain read of the same rows: %.2f ms; ratio %.1f\n",
              righe, elenco, elenco_piano, elenco / elenco_piano);
  if (!std::getenv("QRV_BENCH_KEEP")) std::filesystem::remove_all(cartella);
  else std::printf("kept %s\n", percorso.c_str());
  const bool bene = apertura < 100 && scritture == 0 && scritture_dopo == 0 && elenco < 50;
  std::printf("%s\n", bene ? "targets met" : "TARGETS MISSED");
  return bene ? 0 : 1;
}
