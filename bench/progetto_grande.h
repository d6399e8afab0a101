// The large project that the benchmarks open: 1,000 SIFs, 5,000 devices (200 composites of 4 members
// each) and 20,000 other rows, nothing out of date and no change marks; the checks that end a benchmark
// at its first failure; and the timing helpers and the plain SQLite read that the figures stand beside.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "qrv-base/json.h"
#include "qrv-base/uuid.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/libreria/dispositivi.h"
#include "qrv-db/progetto/progetto_file.h"

namespace qrv::bench {

using namespace qrv::db;

[[noreturn]] inline void muori(const char* dove, const ErroreApp& e) {
  std::fprintf(stderr, "%s: %s\n", dove, json_scrivi(errore_in_json(e)).c_str());
  std::exit(1);
}

template <typename T>
T ok(Esito<T> r, const char* dove) {
  if (!r) muori(dove, r.error());
  return std::move(*r);
}
inline void ok(EsitoVuoto r, const char* dove) {
  if (!r) muori(dove, r.error());
}

using Orologio = std::chrono::steady_clock;

inline double ms(Orologio::time_point a, Orologio::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Median of `volte` runs of `f`, each after an untimed `prima`.
template <typename P, typename F>
double mediana(int volte, P prima, F f) {
  std::vector<double> t;
  for (int i = 0; i < volte; ++i) {
    prima();
    auto a = Orologio::now();
    f();
    t.push_back(ms(a, Orologio::now()));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// A project file `nome` built by `costruisci` in a fresh folder under the temporary directory, with the
// time it took printed; the folder goes with progetto_bench_rimuovi.
template <typename F>
std::filesystem::path progetto_bench_crea(const char* nome, F costruisci) {
  const auto cartella = std::filesystem::temp_directory_path() / ("qrv-bench-" + uuid_v4_genera());
  std::filesystem::create_directories(cartella);
  const auto percorso = cartella / nome;
  auto t0 = Orologio::now();
  costruisci(percorso);
  std::printf("project built in %.0f ms\n", ms(t0, Orologio::now()));
  return percorso;
}
// Removes the project's folder, unless QRV_BENCH_KEEP asks to keep it for a look.
inline void progetto_bench_rimuovi(const std::filesystem::path& percorso) {
  if (!std::getenv("QRV_BENCH_KEEP")) std::filesystem::remove_all(percorso.parent_path());
  else std::printf("kept %s\n", percorso.c_str());
}

// Reads every column of every row of `sql` (with `valori` bound) with plain SQLite calls: the floor that a
// reading command stands on. Returns the bytes read, so the work cannot be left out.
inline std::size_t lettura_semplice(Connessione& c, const char* sql, const std::vector<ValoreSql>& valori = {}) {
  auto st = ok(c.prepara(sql), "prepare");
  ok(st.lega_tutti(valori), "bind");
  std::size_t byte = 0;
  while (ok(st.passo(), "step")) {
    for (int i = 0; i < st.colonne(); ++i) {
      if (st.tipo(i) == SQLITE_TEXT) byte += st.testo(i).size();
      else byte += sizeof(double);
    }
  }
  return byte;
}

inline void progetto_grande_costruisci(const std::filesystem::path& percorso) {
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

}  // namespace qrv::bench
