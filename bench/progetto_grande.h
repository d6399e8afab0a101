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

// Prints where the failure happened and the error as JSON, then ends the process with status 1, so
// no benchmark goes on from a failed step.
[[noreturn]] inline void muori(const char* dove, const ErroreApp& e) {
  std::fprintf(stderr, "%s: %s\n", dove, json_scrivi(errore_in_json(e)).c_str());
  std::exit(1);
}

// Unwraps a result or dies. The value is moved out to the caller.
template <typename T>
T ok(Esito<T> r, const char* dove) {
  if (!r) muori(dove, r.error());
  return std::move(*r);
}
// The same check for results that carry no value.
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
    // prima runs before the clock starts, so setup such as recreating an empty file stays untimed.
    prima();
    auto a = Orologio::now();
    f();
    t.push_back(ms(a, Orologio::now()));
  }
  std::sort(t.begin(), t.end());
  // The middle of the sorted times: index 2 of 5 or index 1 of 3. For an even count it is the
  // upper of the two middle times.
  return t[t.size() / 2];
}

// A project file `nome` built by `costruisci` in a fresh folder under the temporary directory, with the
// time it took printed; the folder goes with progetto_bench_rimuovi.
template <typename F>
std::filesystem::path progetto_bench_crea(const char* nome, F costruisci) {
  // A fresh uuid per call, so concurrent runs never share a folder.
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
  // Removes the whole parent folder, so anything written beside the project goes with it.
  if (!std::getenv("QRV_BENCH_KEEP")) std::filesystem::remove_all(percorso.parent_path());
  else std::printf("kept %s\n", percorso.c_str());
}

// Reads every column of every row of `sql` (with `valori` bound) with plain SQLite calls: the floor that a
// reading command stands on. Returns the bytes read, so the work cannot be left out.
inline std::size_t lettura_semplice(Connessione& c, const char* sql, const std::vector<ValoreSql>& valori = {}) {
  auto st = ok(c.prepara(sql), "prepare");
  ok(st.lega_tutti(valori), "bind");
  std::size_t byte = 0;
  // Loops while the unwrapped step result is true. A step error ends the process.
  while (ok(st.passo(), "step")) {
    for (int i = 0; i < st.colonne(); ++i) {
      // A text column counts its length. Any other column, null included, counts sizeof(double), 8
      // bytes.
      if (st.tipo(i) == SQLITE_TEXT) byte += st.testo(i).size();
      else byte += sizeof(double);
    }
  }
  return byte;
}

inline void progetto_grande_costruisci(const std::filesystem::path& percorso) {
  auto c = ok(progetto_file_crea(percorso, NuovoProgetto{"Bench", "B", "", "", "", "en"}), "create");
  Attore admin;
  // The actor for the entity inserts takes its id from the user_profile row of the new file.
  admin.id = ok(c.intero("SELECT id FROM user_profile"), "admin");
  // Every insert below runs in this one transaction, committed at the end.
  ok(c.esegui("BEGIN"), "begin");
  const char* tipi[] = {"input", "logic", "output"};
  std::vector<std::int64_t> semplici, compositi;
  // The first 200 devices are composites without rates. The other 4,800 get rates, SIL,
  // architecture and route cycling with i, so the values vary without randomness. Types cycle
  // input, logic, output by i % 3.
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
    // Composite k takes simple devices 4k to 4k+3, so the 200 composites use the first 800 simple
    // devices and share none. The fourth member has quantity 2 voted 1oo2; the others have
    // quantity 1 voted 1oo1.
    for (int m = 0; m < 4; ++m) {
      ok(c.esegui_con("INSERT INTO device_component (global_uid, parent_id, device_id, quantity, voting, sort_order) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                      {uuid_v7_genera(), compositi[k], semplici[k * 4 + m], std::int64_t{m == 3 ? 2 : 1},
                       std::string(m == 3 ? "1oo2" : "1oo1"), std::int64_t{m}}),
         "component");
    }
  }
  // Each composite is recomputed once, after all its member rows exist.
  for (auto id : compositi) ok(composito_ricalcola(c, admin, id), "composite");
  // SIFs and other rows by SQL: the upkeep reads them, the entity layer's rules are not what is measured.
  const std::string ora = "2026-01-01T00:00:00.000000Z";
  // SIF codes run from SIF1000 to SIF1999. Odd s is high demand with a PFH total of 1e-8; even s
  // is low demand with a null PFH.
  for (int s = 0; s < 1000; ++s) {
    ok(c.esegui_con("INSERT INTO sif (global_uid, sif_id, title, sil_target, demand_mode, pfh_total, created_at, updated_at) "
                    "VALUES (?1, ?2, 'Bench', 2, ?3, ?4, ?5, ?5)",
                    {uuid_v7_genera(), "SIF" + std::to_string(1000 + s), std::string(s % 2 ? "high" : "low"),
                     s % 2 ? ValoreSql{1e-8} : ValoreSql{nullptr}, ora}),
       "sif");
    // The new SIF's row id, read right after its INSERT and before any other insert.
    const std::int64_t sif_id = c.ultimo_rowid();
    ok(c.esegui_con("INSERT INTO sil_verification (global_uid, sif_id, is_current, revision_number, pfd_calculated, "
                    "sil_achieved, verification_date, demand_mode, probability_metric_value, created_at, updated_at) "
                    "VALUES (?1, ?2, 1, 1, 0.001, 2, '2026-01-01', ?3, 1e-8, ?4, ?4)",
                    {uuid_v7_genera(), sif_id, std::string(s % 2 ? "high" : "low"), ora}),
       "verification");
    for (int d = 0; d < 3; ++d) {
      // Takes simple devices in order. Only 3,000 of the 4,800 are used, so the modulo never
      // wraps, and the subsystem matches each device's type. For s = 0, d = 0, semplici[0] is
      // device 200, typed tipi[200 % 3] = output, and the subsystem is tipi[(0 + 200) % 3], also
      // output.
      ok(c.esegui_con("INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem, sort_order) VALUES (?1, ?2, ?3, ?4, ?5)",
                      {uuid_v7_genera(), sif_id, semplici[(s * 3 + d) % semplici.size()], std::string(tipi[(s * 3 + d + 200) % 3]),
                       std::int64_t{d}}),
         "sif_device");
    }
    // Six proof tests and six demands per SIF. Together with the verifications, the links and the
    // hazards this gives the 20,000 other rows: 1,000 + 3,000 + 6,000 + 6,000 + 4,000.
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
  // Clears whatever rows the inserts and recomputes above left in dirty_entity, so the project
  // starts with no marks.
  ok(c.esegui("DELETE FROM dirty_entity"), "marks");
  ok(c.esegui("COMMIT"), "commit");
}

}  // namespace qrv::bench

namespace qrv::bench {

// The project of the dossier benchmark: 500 SIFs of 6 to 10 devices each (one SRS each with two
// revisions and two cross references, two verification revisions), 300 hazards, 500 C&E matrices with
// 2,500 input/output rows whose output tags come from 200 final elements, HAZOP studies, LOPA scenarios,
// 2,000 proof tests, 1,000 documents and rows in every register. Rows go through the entity layer (its
// rules keep them realistic), verifications by SQL as the calculation would leave them.
inline void progetto_dossier_costruisci(const std::filesystem::path& percorso) {
  auto c = ok(progetto_file_crea(percorso, NuovoProgetto{"Dossier", "D", "", "", "", "en"}), "create");
  Attore admin;
  admin.id = ok(c.intero("SELECT id FROM user_profile"), "admin");
  admin.ruoli = {"amministratore"};
  // Inserts one row through the entity layer and returns its id, dying with the table name on
  // failure.
  auto ins = [&](const char* tabella, RigaJson r) { return ok(entita_inserisci(c, admin, tabella, std::move(r)), tabella); };
  // Pads to three digits after the prefix, so n("HZ", 7) gives HZ007 and n("Person ", 5) gives
  // Person 005.
  auto n = [](const char* prefisso, int i) {
    char b[32];
    std::snprintf(b, sizeof b, "%s%03d", prefisso, i);
    return std::string(b);
  };
  ok(c.esegui("BEGIN"), "begin");
  const char* tipi[] = {"input", "logic", "output"};
  std::vector<std::int64_t> dispositivi[3];
  // Of the 360 devices, indices 0 to 119 are input, 120 to 159 logic and 160 to 359 output. Each
  // type goes into its own pool for the SIF links below.
  for (int i = 0; i < 360; ++i) {
    const int t = i < 120 ? 0 : i < 160 ? 1 : 2;
    dispositivi[t].push_back(ins("device", {{"device_type", tipi[t]}, {"manufacturer", "Maker " + std::to_string(i % 23)},
                                            {"model", n("M-", i)}, {"sil_capable", 3}, {"lambda_du", 50.0 + i % 300},
                                            {"lambda_dd", 100.0}, {"lambda_sd", 50.0}, {"lambda_su", 50.0},
                                            {"test_interval", 12}, {"systematic_capability", 3}}));
  }
  std::vector<std::int64_t> pericoli;
  for (int h = 0; h < 300; ++h) {
    pericoli.push_back(ins("hazard", {{"hazard_id", n("HZ", h)}, {"title", "Loss of containment " + std::to_string(h)},
                                      {"severity", 1 + h % 5}, {"likelihood", 1 + (h / 5) % 5},
                                      {"description", "Release of **flammable** liquid from vessel V-" + std::to_string(h)}}));
  }
  std::vector<std::int64_t> matrici;
  for (int m = 0; m < 500; ++m) {
    // Matrix m points at hazard m % 300, so hazards 0 to 199 get two matrices and hazards 200 to
    // 299 get one.
    const auto id = ins("ce_matrix", {{"matrix_id", n("CE-", m)}, {"hazard_id", pericoli[m % 300]}, {"sil_target", 1 + m % 3},
                                      {"cause_description", "High pressure in V-" + std::to_string(m)}});
    matrici.push_back(id);
    ins("ce_io", {{"matrix_id", id}, {"io_type", "input"}, {"tag_number", n("PT-", m)}, {"description", "Pressure"},
                  {"units", "bar"}, {"trip_condition", "HH"}, {"trip_value", 12.5}});
    ins("ce_io", {{"matrix_id", id}, {"io_type", "input"}, {"tag_number", n("TT-", m)}, {"trip_condition", "H"}, {"trip_value", 80}});
    // Three output rows per matrix, tagged XV-(3m + o) % 200, so 1,500 output rows share 200 tags.
    // With the two inputs per matrix, that makes 2,500 rows.
    for (int o = 0; o < 3; ++o) {
      ins("ce_io", {{"matrix_id", id}, {"io_type", "output"}, {"tag_number", n("XV-", (m * 3 + o) % 200)},
                    {"action_type", o % 2 ? "open" : "close"}});
    }
  }
  // Five studies of ten nodes with six entries each: 300 HAZOP entries.
  for (int s = 0; s < 5; ++s) {
    const auto studio = ins("hazop_study", {{"study_id", n("HS-", s)}, {"title", "Unit " + std::to_string(s)}});
    for (int k = 0; k < 10; ++k) {
      const auto nodo = ins("hazop_node", {{"study_id", studio}, {"node_number", n("N", k)}, {"name", "Node " + std::to_string(k)}});
      for (int e = 0; e < 6; ++e) {
        ins("hazop_entry", {{"node_id", nodo}, {"parameter", "pressure"}, {"guide_word", e % 2 ? "more" : "less"},
                            {"severity", 1 + e % 5}, {"likelihood", 2}, {"consequences", "Vessel rupture"},
                            {"recommendation", "Add a SIF"}});
      }
    }
  }
  for (int l = 0; l < 300; ++l) {
    ins("lopa_scenario", {{"scenario_id", n("LS-", l)}, {"title", "Overfill " + std::to_string(l)}, {"severity", 1 + l % 5},
                          {"initiating_event_frequency", 0.1}, {"target_frequency", 1e-4}});
  }
  const std::string ora = "2026-01-01T00:00:00.000000Z";
  std::vector<std::int64_t> sif;
  for (int s = 0; s < 500; ++s) {
    // SIF s uses matrix s. Every fifth SIF is high demand and every third is in design.
    const auto id = ins("sif", {{"sif_id", n("SIF", s)}, {"title", "Trip " + std::to_string(s)}, {"sil_target", 1 + s % 3},
                                {"ce_matrix_id", matrici[s]}, {"demand_mode", s % 5 ? "low" : "high"},
                                {"status", s % 3 ? "operational" : "design"}, {"input_voting", "1oo2"}});
    sif.push_back(id);
    // Each SIF has 6 to 10 devices: three inputs, one logic solver and the rest outputs. An output
    // link carries an XV tag; the others carry the SIF's PT tag.
    const int quanti = 6 + s % 5;
    for (int d = 0; d < quanti; ++d) {
      const int t = d < 3 ? 0 : d == 3 ? 1 : 2;
      const auto& pool = dispositivi[t];
      // The pool index (7s + d) wraps at the pool's size, so the 40 logic devices are shared
      // across many SIFs.
      ins("sif_device", {{"sif_id", id}, {"device_id", pool[(s * 7 + d) % pool.size()]}, {"subsystem", tipi[t]},
                         {"tag_numbers", t == 2 ? n("XV-", (s * 3 + d) % 200) : n("PT-", s)}, {"sort_order", d}});
    }
    // std::int64_t{v == 2} is 1 only for revision 2, the current one.
    for (int v = 1; v <= 2; ++v) {
      ok(c.esegui_con("INSERT INTO sil_verification (global_uid, sif_id, is_current, revision_number, pfd_calculated, "
                      "sil_achieved, verification_date, demand_mode, probability_metric_value, created_at, updated_at) "
                      "VALUES (?1, ?2, ?3, ?4, 0.001, 2, '2026-01-01', 'low', 1e-3, ?5, ?5)",
                      {uuid_v7_genera(), id, std::int64_t{v == 2}, std::int64_t{v}, ora}),
         "verification");
    }
    const auto srs = ins("srs", {{"sif_id", id}, {"document_number", n("SRS-", s)}, {"title", "Trip " + std::to_string(s)},
                                 {"sil_requirement", 1 + s % 3}, {"pfd_target", 1e-2}, {"response_time_requirement", 2},
                                 {"proof_test_interval", 12},
                                 {"safety_function_description", "Close **XV-" + std::to_string(s % 200) + "** on high pressure."}});
    for (int r = 1; r <= 2; ++r) {
      ins("srs_revision", {{"srs_id", srs}, {"revision_number", "0" + std::to_string(r)},
                           {"revision_date", "2025-0" + std::to_string(r) + "-01"}, {"description", "Issue"}});
    }
    ins("srs_cross_reference", {{"srs_id", srs}, {"reference_type", "pid"}, {"reference_number", n("P&ID-", s)},
                                {"reference_title", "Feed drum"}});
    ins("srs_cross_reference", {{"srs_id", srs}, {"reference_type", "hazard_analysis"}, {"reference_number", n("HZ", s % 300)},
                                {"reference_title", "Hazard"}});
    // Four proof tests per SIF, 2,000 in all.
    for (int p = 0; p < 4; ++p) {
      ins("proof_test", {{"sif_id", id}, {"test_date", "202" + std::to_string(2 + p) + "-01-10"},
                         {"next_test_date", "202" + std::to_string(3 + p) + "-01-10"}});
    }
    ins("sif_demand", {{"sif_id", id}, {"event_date", "2025-0" + std::to_string(1 + s % 9) + "-01"},
                       {"event_type", s % 2 ? "real_demand" : "spurious_trip"}, {"outcome", "success"}});
    // Every fifth SIF, 100 in all, also gets a bypass and a failure on one of the 120 input
    // devices.
    if (s % 5 == 0) {
      ins("sif_bypass", {{"sif_id", id}, {"bypassed_items", n("PT-", s)}, {"reason", "Calibration"},
                         {"start_date", "2026-01-01"}, {"planned_end_date", "2026-01-02"}});
      ins("sif_failure", {{"sif_id", id}, {"device_id", dispositivi[0][s % 120]}, {"tag_number", n("PT-", s)},
                          {"detected_date", "2025-06-01"}, {"failure_mode", "dangerous_undetected"}, {"detected_by", "proof_test"}});
    }
  }
  for (int d = 0; d < 1000; ++d) {
    ins("document", {{"document_number", n("DOC-", d)}, {"title", "Document " + std::to_string(d)},
                     {"document_type", d % 2 ? "procedure" : "drawing"}, {"revision_date", "2025-01-01"}});
  }
  for (int f = 1; f <= 5; ++f) {
    ins("fs_assessment", {{"stage", f}, {"title", "Stage " + std::to_string(f)}, {"planned_date", "2026-0" + std::to_string(f) + "-01"},
                          {"findings", "No finding."}});
  }
  for (int k = 0; k < 40; ++k) {
    ins("competence_record", {{"person_name", n("Person ", k)}, {"lifecycle_role", "Engineer"}, {"next_review_date", "2026-06-01"}});
    // Request k links to SIF k, so the 40 requests cover the first 40 SIFs.
    ins("modification_request", {{"request_number", n("MOC-", k)}, {"title", "Change " + std::to_string(k)}, {"sif_id", sif[k]},
                                 {"reason", "Obsolete part."}});
    ins("fs_audit", {{"audit_number", n("AU-", k)}, {"title", "Audit " + std::to_string(k)}, {"planned_date", "2025-10-01"},
                     {"findings", "None."}});
  }
  std::vector<std::int64_t> zone;
  for (int z = 0; z < 20; ++z) {
    zone.push_back(ins("cyber_zone", {{"code", n("Z", z)}, {"name", "Zone " + std::to_string(z)}, {"security_level_target", 2},
                                      {"security_level_achieved", z % 3}}));
  }
  for (int r = 0; r < 60; ++r) {
    // Risk r falls in zone r % 20, three risks per zone.
    ins("cyber_risk", {{"risk_number", n("CR-", r)}, {"zone_id", zone[r % 20]}, {"threat", "Remote access"}, {"likelihood", 1 + r % 5},
                       {"severity", 1 + r % 4}, {"review_date", "2026-0" + std::to_string(1 + r % 9) + "-01"},
                       {"consequence", "Trip logic changed."}});
  }
  for (int p = 0; p < 30; ++p) {
    const auto ap = ins("application_program", {{"code", n("AP-", p)}, {"name", "Logic " + std::to_string(p)}, {"version", "1.0"},
                                                {"checksum", "0xBEEF"}});
    // Program p covers SIFs 5p to 5p+4, so the 30 programs cover the first 150 SIFs with no SIF in
    // two programs.
    for (int k = 0; k < 5; ++k) ins("application_program_sif", {{"application_program_id", ap}, {"sif_id", sif[p * 5 + k]}});
  }
  // One commit for the whole build. Any earlier failure has already ended the process through ok.
  ok(c.esegui("COMMIT"), "commit");
}

}  // namespace qrv::bench
