// Speed of the operating statistics of every SIF without a filter, beside a plain SQLite read of the same
// tables once in the same run.
//
// Project: 500 SIFs with 20,000 demands, 5,000 failures (on 1,500 devices), 5,000 bypasses and 2,000
// proof tests. Targets: a median under 300 ms, and at most 3 times the plain read.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/progetto_grande.h"
#include "qrv-db/registri/esercizio.h"

using namespace qrv;
using namespace qrv::db;
using namespace qrv::bench;

namespace {

// Turns a day offset into a calendar date, so day 0 gives 2018-01-01 and day 31 gives 2018-02-01.
// The callers wrap offsets with a modulus, so the dates stay within a few thousand days of that
// start.
std::string data(int giorno) {
  // Days from 2018-01-01, as a calendar date.
  const std::chrono::sys_days d = std::chrono::sys_days{std::chrono::year{2018} / 1 / 1} + std::chrono::days{giorno};
  return data_iso_formatta(d);
}

// Fills a new project in one transaction. The literal SIF ids 1 + i % 500 used later depend on the
// 500 SIFs taking rowids 1 to 500 in this fresh file.
void costruisci(const std::filesystem::path& percorso) {
  auto c = ok(progetto_file_crea(percorso, NuovoProgetto{"Bench", "B", "", "", "", "en"}), "create");
  ok(c.esegui("BEGIN"), "begin");
  const std::string ora = "2026-01-01T00:00:00.000000Z";
  const char* tipi[] = {"input", "logic", "output"};
  // With s % 4, every fourth SIF (s = 0, 4, 8, …) is "high" demand, which makes 125 high and 375
  // low.
  for (int s = 0; s < 500; ++s) {
    ok(c.esegui_con("INSERT INTO sif (global_uid, sif_id, title, sil_target, demand_mode, created_at, updated_at) "
                    "VALUES (?1, ?2, 'Bench', 2, ?3, ?4, ?4)",
                    {uuid_v7_genera(), "SIF" + std::to_string(1000 + s), std::string(s % 4 ? "low" : "high"), ora}),
       "sif");
    // This is read before the SRS insert, because that insert would replace the last rowid.
    const std::int64_t sif = c.ultimo_rowid();
    ok(c.esegui_con("INSERT INTO srs (global_uid, sif_id, document_number, title, sil_requirement, pfd_target, "
                    "response_time_requirement, proof_test_interval, demand_rate, max_spurious_trip_rate, created_at, "
                    "updated_at) VALUES (?1, ?2, ?3, 't', 2, 0.001, 1.0, 12, 0.5, 0.2, ?4, ?4)",
                    {uuid_v7_genera(), sif, "SRS-" + std::to_string(s), ora}),
       "srs");
    for (int k = 0; k < 3; ++k) {
      ok(c.esegui_con("INSERT INTO device (global_uid, device_type, manufacturer, model, sil_capable, lambda_du, "
                      "created_at, updated_at) VALUES (?1, ?2, 'Maker', ?3, 2, ?4, ?5, ?5)",
                      {uuid_v7_genera(), std::string(tipi[k]), "M-" + std::to_string(s * 3 + k), 50.0 + k, ora}),
         "device");
      // The last rowid here is the device just inserted. The quantity alternates 1, 2, 1 across
      // the input, logic and output rows.
      ok(c.esegui_con("INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem, quantity) VALUES (?1, ?2, ?3, ?4, ?5)",
                      {uuid_v7_genera(), sif, c.ultimo_rowid(), std::string(tipi[k]), std::int64_t{1 + k % 2}}),
         "sif_device");
    }
    ok(c.esegui_con("INSERT INTO sil_validation (global_uid, sif_id, status, validation_date, created_at, updated_at) "
                    "VALUES (?1, ?2, 'completed', ?3, ?4, ?4)",
                    {uuid_v7_genera(), sif, data(s % 300), ora}),
       "validation");
  }
  const char* eventi[] = {"real_demand", "spurious_trip", "manual_trip", "test"};
  const char* esiti[] = {"success", "partial", "failure"};
  // The id 1 + i % 500 spreads the demands round-robin, giving each SIF 40. Event type and outcome
  // cycle with periods 4 and 3, so every combination occurs.
  for (int i = 0; i < 20000; ++i) {
    ok(c.esegui_con("INSERT INTO sif_demand (global_uid, sif_id, event_date, event_type, outcome, created_at, updated_at) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
                    {uuid_v7_genera(), std::int64_t{1 + i % 500}, data(i % 3000), std::string(eventi[i % 4]),
                     std::string(esiti[i % 3]), ora}),
       "demand");
  }
  const char* modi[] = {"dangerous_detected", "dangerous_undetected", "safe_detected", "safe_undetected"};
  for (int i = 0; i < 5000; ++i) {
    // For each SIF, devices were inserted three at a time, so (sif - 1) * 3 + 1 + i % 3 is one of
    // that SIF's own devices. For example, i = 7 gives SIF 8 and device 23. When i is a multiple
    // of 5, the failure has no device. Only odd i get a closed date, set 10 days after detection.
    const std::int64_t sif = 1 + i % 500;
    ok(c.esegui_con("INSERT INTO sif_failure (global_uid, sif_id, device_id, tag_number, detected_date, failure_mode, "
                    "detected_by, closed_date, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'proof_test', ?7, ?8, ?8)",
                    {uuid_v7_genera(), sif, i % 5 ? ValoreSql{(sif - 1) * 3 + 1 + i % 3} : ValoreSql{nullptr},
                     "TAG-" + std::to_string(i % 7), data(i % 2900), std::string(modi[i % 4]),
                     i % 2 ? ValoreSql{data(i % 2900 + 10)} : ValoreSql{nullptr}, ora}),
       "failure");
  }
  // Every tenth bypass stays "active" with no end date. The rest close 7 days after they start, 2
  // days past the planned end.
  for (int i = 0; i < 5000; ++i) {
    ok(c.esegui_con("INSERT INTO sif_bypass (global_uid, sif_id, start_date, planned_end_date, end_date, status, "
                    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)",
                    {uuid_v7_genera(), std::int64_t{1 + i % 500}, data(i % 3000), data(i % 3000 + 5),
                     i % 10 ? ValoreSql{data(i % 3000 + 7)} : ValoreSql{nullptr},
                     std::string(i % 10 ? "closed" : "active"), ora}),
       "bypass");
  }
  // This gives four proof tests per SIF, each with its next test due 365 days later.
  for (int i = 0; i < 2000; ++i) {
    ok(c.esegui_con("INSERT INTO proof_test (global_uid, sif_id, test_date, next_test_date, created_at, updated_at) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?5)",
                    {uuid_v7_genera(), std::int64_t{1 + i % 500}, data(i % 3000), data(i % 3000 + 365), ora}),
       "proof test");
  }
  ok(c.esegui("COMMIT"), "commit");
}

// Every column of every row of the tables the statistics read.
std::size_t lettura_tabelle(Connessione& c) {
  // Each table is read in full once. The statistics time is then compared to a single pass over
  // the same data.
  std::size_t byte = 0;
  for (const char* sql : {"SELECT * FROM sif", "SELECT * FROM sif_demand", "SELECT * FROM sif_failure",
                          "SELECT * FROM sif_bypass", "SELECT * FROM proof_test", "SELECT * FROM sil_validation",
                          "SELECT * FROM srs", "SELECT * FROM device", "SELECT * FROM sif_device"}) {
    byte += lettura_semplice(c, sql);
  }
  return byte;
}

}  // namespace

int main() {
  const auto percorso = progetto_bench_crea("esercizio.quorvel", costruisci);

  auto c = ok(progetto_file_apri(percorso), "open");
  std::size_t voci = 0;
  // The default filter means no filter, so the result should hold one entry per SIF, and the
  // verdict checks for 500.
  const double statistiche = mediana(15, [] {}, [&] { voci = ok(esercizio_statistiche_calcola(c, FiltroEsercizio{}), "stats").size(); });
  const double piano = mediana(15, [] {}, [&] { (void)lettura_tabelle(c); });

  std::printf("statistics of %zu SIFs without a filter: %.2f ms (target < 300 ms); plain read of the same tables: "
              "%.2f ms; ratio %.1f (target <= 3)\n",
              voci, statistiche, piano, statistiche / piano);
  progetto_bench_rimuovi(percorso);
  // All three must hold: every SIF reported, the absolute time under 300 ms, and the time within 3
  // times the plain read. Otherwise the exit status is 1.
  const bool bene = voci == 500 && statistiche < 300 && statistiche <= 3 * piano;
  std::printf("%s\n", bene ? "targets met" : "TARGETS MISSED");
  return bene ? 0 : 1;
}
