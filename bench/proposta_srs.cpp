// Speed of the SRS proposal of one SIF beside a floor that runs the same statements with plain SQLite calls
// (each prepared, bound and read to its last column, as many times as the proposal runs it) in the same run.
//
// SIF: 30 devices (6 composites of 4 members), 200 C&E I/O rows, 30 HAZOP entries in the study (the
// schema lets one of them name the matrix's hazard), 20 LOPA scenarios, programs and documents. Target:
// a median under 20 ms.
#include "qrv-db/documenti/proposta_srs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/progetto_grande.h"

using namespace qrv;
using namespace qrv::db;
using namespace qrv::bench;

namespace {

// Fixed timestamp written into every created_at and updated_at column, so every row of the fixture
// carries the same instant.
const std::string ORA = "2026-01-01T00:00:00.000000Z";

// Builds one INSERT whose first column is always global_uid bound to ?1, with column i bound to
// ?(i+2). For example, columns {"a", "b"} give "global_uid, a, b" and "?1, ?2, ?3". valori must
// hold one value per column, in the same order. Returns the rowid of the new row, which callers
// use as a foreign key for later rows.
std::int64_t inserisci_sql(Connessione& c, const std::string& tabella, const std::vector<std::string>& colonne,
                           std::vector<ValoreSql> valori) {
  std::string nomi = "global_uid", segnaposti = "?1";
  // valori is taken by value, so prepending the new UUID here changes only this copy and keeps it
  // aligned with ?1.
  valori.insert(valori.begin(), uuid_v7_genera());
  for (std::size_t i = 0; i < colonne.size(); ++i) {
    nomi += ", " + colonne[i];
    segnaposti += ", ?" + std::to_string(i + 2);
  }
  // Table and column names are pasted into the SQL text; only the values go through placeholders.
  ok(c.esegui_con("INSERT INTO " + tabella + " (" + nomi + ") VALUES (" + segnaposti + ")", valori), "insert");
  return c.ultimo_rowid();
}

// Creates the project file and fills one SIF with its matrix, devices, LOPA scenarios, programs
// and documents. Returns the sif row id that both timed runs query. The connection is closed when
// this returns, so main opens a new one.
std::int64_t sif_costruisci(const std::filesystem::path& percorso) {
  auto c = ok(progetto_file_crea(percorso, NuovoProgetto{"Bench", "B", "", "", "", "en"}), "create");
  // Every insert below runs inside this one transaction, which ends with the COMMIT before the
  // return.
  ok(c.esegui("BEGIN"), "begin");
  // This single hazard h is referenced by the first HAZOP entry, by the C&E matrix and by the
  // odd-numbered LOPA scenarios.
  const auto h =
      inserisci_sql(c, "hazard",
                    {"hazard_id", "title", "description", "location", "severity", "likelihood", "risk_level",
                     "sil_target", "created_at", "updated_at"},
                    {std::string("HAZ-1"), std::string("Overpressure"), std::string("Blow-by"), std::string("Unit 1"),
                     std::int64_t{4}, std::int64_t{3}, std::string("high"), std::int64_t{2}, ORA, ORA});
  const auto studio = inserisci_sql(c, "hazop_study", {"study_id", "title", "created_at", "updated_at"},
                                    {std::string("HS-1"), std::string("Study"), ORA, ORA});
  // Thirty nodes with one entry each. Only the entry with i == 0 names the hazard, so the HAZOP
  // query keyed on h matches exactly one row.
  for (int i = 0; i < 30; ++i) {
    const auto nodo =
        inserisci_sql(c, "hazop_node",
                      {"study_id", "node_number", "name", "description", "design_intent", "created_at", "updated_at"},
                      {studio, "N" + std::to_string(i), std::string("Node"), std::string("Vessel"),
                       std::string("Hold 30 bar"), ORA, ORA});
    inserisci_sql(c, "hazop_entry",
                  {"node_id", "parameter", "guide_word", "possible_causes", "consequences", "hazard_record_id",
                   "created_at", "updated_at"},
                  {nodo, std::string("pressure"), std::string("more"), std::string("Valve fails"),
                   std::string("Rupture"), i == 0 ? ValoreSql{h} : ValoreSql{nullptr}, ORA, ORA});
  }
  // The matrix points at h. That is how the proposal and the floor reach the hazard from the SIF:
  // sif to ce_matrix to hazard.
  const auto m = inserisci_sql(
      c, "ce_matrix",
      {"hazard_id", "matrix_id", "cause_description", "effect_description", "input_description",
       "safe_state_description", "response_time_required", "related_drawings", "related_procedures", "created_at",
       "updated_at"},
      {h, std::string("CE-1"), std::string("High pressure"), std::string("Close inlet"), std::string("Transmitters"),
       std::string("Closed"), 2.0, std::string("P&ID 1"), std::string("OP-1"), ORA, ORA});
  // The first 100 rows are inputs tagged PT-0 to PT-99 and the rest are outputs tagged XV-0 to
  // XV-99, since tags use i % 100. For example, i = 150 gives XV-50 with trip_value 160.0.
  for (int i = 0; i < 200; ++i) {
    const bool ingresso = i < 100;
    inserisci_sql(
        c, "ce_io",
        {"matrix_id", "io_type", "tag_number", "description", "manufacturer", "model", "signal_type", "normal_position",
         "fail_safe_position", "trip_condition", "trip_value", "units", "input_range", "accuracy", "action_description",
         "action_type", "created_at", "updated_at"},
        {m, std::string(ingresso ? "input" : "output"), (ingresso ? "PT-" : "XV-") + std::to_string(i % 100),
         std::string("Point"), std::string("Maker"), std::string("M-1"), std::string("4-20 mA"), std::string("open"),
         std::string("closed"), std::string(">="), 10.0 + i, std::string("bar"), std::string("0-50 bar"),
         std::string("0.1 %"), std::string("Close"), std::string("close"), ORA, ORA});
  }
  const auto s = inserisci_sql(
      c, "sif",
      {"ce_matrix_id", "sif_id", "title", "description", "sil_target", "input_voting", "output_voting", "input_beta_d",
       "mttr_hours", "created_at", "updated_at"},
      {m, std::string("SIF-1"), std::string("Trip"), std::string("Close on high pressure, de-energise to trip"),
       std::int64_t{2}, std::string("2oo3"), std::string("1oo2"), 0.02, 8.0, ORA, ORA});
  // Inserts one device row. A composite device gets a NULL systematic_capability, while a plain
  // device gets 2. All devices share the same failure rates.
  auto dispositivo = [&](const std::string& tipo, int n, bool composito) {
    return inserisci_sql(
        c, "device",
        {"device_type", "manufacturer", "model", "description", "is_composite", "lambda_sd", "lambda_su", "lambda_dd",
         "lambda_du", "systematic_capability", "proof_test_coverage", "sil_capable", "created_at", "updated_at"},
        {tipo, std::string("Maker"), "M-" + std::to_string(n), "Device " + std::to_string(n),
         std::int64_t{composito ? 1 : 0}, 100.0, 50.0, 300.0, 50.0,
         composito ? ValoreSql{nullptr} : ValoreSql{std::int64_t{2}}, 90.0, std::int64_t{3}, ORA, ORA});
  };
  // Devices 0 to 9 are input, 10 to 14 logic and 15 to 29 output. The composites are i = 4, 9, 14,
  // 19, 24 and 29. Their four members are numbered 100 + i*4 + k; for example, i = 4 gives 116 to
  // 119. Members sit only in device_component and are never linked to the SIF directly.
  for (int i = 0; i < 30; ++i) {
    const std::string sotto = i < 10 ? "input" : i < 15 ? "logic" : "output";
    const bool composito = i % 5 == 4;  // six of the thirty
    const auto d = dispositivo(sotto, i, composito);
    if (composito) {
      for (int k = 0; k < 4; ++k) {
        inserisci_sql(c, "device_component", {"parent_id", "device_id", "sort_order"},
                      {d, dispositivo(sotto, 100 + i * 4 + k, false), std::int64_t{k}});
      }
    }
    // The tag prefix follows the subsystem (PT-, PLC- or XV-), and sort_order keeps the insertion
    // order within each subsystem.
    inserisci_sql(c, "sif_device", {"sif_id", "device_id", "subsystem", "tag_numbers", "safe_state", "sort_order"},
                  {s, d, sotto,
                   (sotto == "output"  ? "XV-"
                    : sotto == "logic" ? "PLC-"
                                       : "PT-") +
                       std::to_string(i),
                   std::string("closed"), std::int64_t{i}});
  }
  // Odd scenarios carry hazard h, and even scenarios get an SIS layer linked to the SIF. Each of
  // the 20 scenarios therefore meets exactly one branch of the LOPA query's WHERE clause, and all
  // 20 are returned.
  for (int i = 0; i < 20; ++i) {
    const auto sc =
        inserisci_sql(c, "lopa_scenario",
                      {"scenario_id", "title", "hazard_id", "initiating_cause", "initiating_event_frequency",
                       "consequence_description", "severity", "target_frequency", "created_at", "updated_at"},
                      {"L-" + std::to_string(i), std::string("Scenario"), i % 2 ? ValoreSql{h} : ValoreSql{nullptr},
                       std::string("Valve fails"), 0.1, std::string("Rupture"), std::int64_t{4}, 1e-5, ORA, ORA});
    if (i % 2 == 0) {
      inserisci_sql(c, "lopa_layer", {"scenario_id", "layer_type", "pfd", "linked_sif_id", "created_at", "updated_at"},
                    {sc, std::string("sis"), 0.01, s, ORA, ORA});
    }
  }
  for (int i = 0; i < 3; ++i) {
    const auto p = inserisci_sql(c, "application_program", {"code", "name", "version", "created_at", "updated_at"},
                                 {"AP-" + std::to_string(i), std::string("Logic"), std::string("1.0"), ORA, ORA});
    inserisci_sql(c, "application_program_sif", {"application_program_id", "sif_id"}, {p, s});
  }
  const char* tipi_documento[] = {"procedure", "p_id", "drawing", "photo", "datasheet"};
  // Ten documents cycle through the five types, so each type appears twice.
  for (int i = 0; i < 10; ++i) {
    const auto d = inserisci_sql(
        c, "document", {"document_number", "title", "document_type", "revision_date", "created_at", "updated_at"},
        {"DOC-" + std::to_string(i), std::string("Document"), std::string(tipi_documento[i % 5]),
         std::string("2026-01-01"), ORA, ORA});
    inserisci_sql(c, "document_sif", {"document_id", "sif_id"}, {d, s});
  }
  ok(c.esegui("COMMIT"), "commit");
  return s;
}

// The proposal's statements, run as often as it runs them, with nothing composed from their rows.
std::size_t floor_esegui(Connessione& c, std::int64_t s) {
  // b sums what each read returns, giving the timed body a result that main accumulates.
  std::size_t b = lettura_semplice(c, "SELECT * FROM sif WHERE id = ?1", {s});
  b += lettura_semplice(c, "SELECT project_code FROM project ORDER BY id LIMIT 1", {});
  // The matrix id is read with its own statement rather than taken from the sif row above.
  const auto m = ok(c.intero("SELECT ce_matrix_id FROM sif WHERE id = ?1", {s}), "matrix");
  b += lettura_semplice(c, "SELECT * FROM ce_matrix WHERE id = ?1", {m});
  b += lettura_semplice(
      c,
      "SELECT io_type, tag_number, description, manufacturer, model, signal_type, normal_position, "
      "fail_safe_position, trip_condition, trip_value, units, input_range, accuracy, action_description, "
      "action_type FROM ce_io WHERE matrix_id = ?1 ORDER BY io_type, id",
      {m});
  // h feeds the hazard row, the HAZOP join and the LOPA query's ?2.
  const auto h = ok(c.intero("SELECT hazard_id FROM ce_matrix WHERE id = ?1", {m}), "hazard");
  b += lettura_semplice(c, "SELECT * FROM hazard WHERE id = ?1", {h});
  b += lettura_semplice(
      c,
      "SELECT n.node_number, n.name, n.description, n.design_intent, e.parameter, e.guide_word, "
      "e.deviation, e.possible_causes, e.consequences, e.existing_safeguards FROM hazop_entry e JOIN "
      "hazop_node n ON n.id = e.node_id WHERE e.hazard_record_id = ?1 ORDER BY n.sort_order, n.id, e.id",
      {h});
  b += lettura_semplice(c,
                        "SELECT p.code, p.version, p.name, p.logic_solver FROM application_program p JOIN "
                        "application_program_sif l ON l.application_program_id = p.id WHERE l.sif_id = ?1 AND p.status "
                        "<> 'superseded' ORDER BY p.code, p.id",
                        {s});
  b += lettura_semplice(
      c,
      "SELECT d.document_type, d.document_number, d.title FROM document d JOIN document_sif l ON "
      "l.document_id = d.id WHERE l.sif_id = ?1 AND d.status <> 'obsolete' ORDER BY d.document_number, "
      "d.id",
      {s});
  // The CASE orders input before logic before every other subsystem, then by sort_order and id.
  auto st = ok(c.prepara("SELECT sd.subsystem, sd.tag_numbers, sd.trip_value, sd.trip_condition, "
                         "sd.logic_description, sd.safe_state, sd.device_id, d.is_composite FROM sif_device sd "
                         "JOIN device d ON d.id = sd.device_id WHERE sd.sif_id = ?1 ORDER BY CASE sd.subsystem WHEN "
                         "'input' THEN 0 WHEN 'logic' THEN 1 ELSE 2 END, sd.sort_order, sd.id"),
               "prepare");
  ok(st.lega_tutti({s}), "bind");
  std::vector<std::pair<std::int64_t, bool>> dispositivi;
  while (ok(st.passo(), "step")) {
    // Only the text columns 0, 1, 3, 4 and 5 are counted. Column 2 (trip_value) is selected but
    // never read here.
    b += st.testo(0).size() + st.testo(1).size() + st.testo(3).size() + st.testo(4).size() + st.testo(5).size();
    // The ids and composite flags are collected first, and the per-device reads start only after
    // this statement has been stepped to its end.
    dispositivi.emplace_back(st.intero(6), st.intero(7) == 1);
  }
  // Each device gets two device reads and one component read, and each composite gets one more
  // component read. With 30 devices, of which 6 are composites, that is 96 statements.
  for (const auto& [id, composito] : dispositivi) {
    b += lettura_semplice(c, "SELECT * FROM device WHERE id = ?1", {id});
    b += lettura_semplice(
        c, "SELECT d.description FROM device_component c JOIN device d ON d.id = c.device_id WHERE c.parent_id = ?1",
        {id});
    b += lettura_semplice(c, "SELECT * FROM device WHERE id = ?1", {id});
    if (composito) {
      b +=
          lettura_semplice(c,
                           "SELECT d.systematic_capability FROM device_component c JOIN device d ON d.id = c.device_id "
                           "WHERE c.parent_id = ?1",
                           {id});
    }
  }
  // ?2 IS NOT NULL keeps the hazard branch from matching when h is NULL. The EXISTS column marks
  // the scenarios reached through an SIS layer of this SIF: here the 10 even ones.
  b += lettura_semplice(
      c,
      "SELECT s.scenario_id, s.title, s.initiating_cause, s.initiating_event_frequency, "
      "s.consequence_description, EXISTS (SELECT 1 FROM lopa_layer l WHERE l.scenario_id = s.id AND "
      "l.layer_type = 'sis' AND l.linked_sif_id = ?1) FROM lopa_scenario s WHERE s.id IN (SELECT "
      "scenario_id FROM lopa_layer WHERE layer_type = 'sis' AND linked_sif_id = ?1) OR (?2 IS NOT NULL "
      "AND s.hazard_id = ?2) ORDER BY s.scenario_id, s.id",
      {s, h});
  return b;
}

}  // namespace

int main() {
  // A fresh directory named with a random UUID keeps separate runs from sharing a file.
  const auto cartella = std::filesystem::temp_directory_path() / ("qrv-bench-" + uuid_v4_genera());
  std::filesystem::create_directories(cartella);
  const auto percorso = cartella / "bench.quorvel";
  const auto s = sif_costruisci(percorso);
  auto c = ok(Connessione::apri(percorso), "open");

  std::size_t colonne = 0, byte = 0;
  // mediana is given 51, an empty first callable and the timed body. The body keeps the proposal's
  // column count for the report.
  const double proposta = mediana(
      51, [] {},
      [&] {
        const auto riga = ok(srs_proposta_da_sif(c, s, "it"), "proposal");
        colonne = riga.size();
      });
  // byte accumulates across every floor run. It is printed only when the file is kept.
  const double pavimento = mediana(
      51, [] {}, [&] { byte += floor_esegui(c, s); });

  std::printf(
      "SRS proposal of a SIF with 30 devices, 200 C&E rows, 20 LOPA scenarios (%zu columns): %.2f ms "
      "(target < 20 ms); plain SQLite of the same statements: %.2f ms; ratio %.1f\n",
      colonne, proposta, pavimento, proposta / pavimento);
  // With QRV_BENCH_KEEP set, the directory stays on disk and its path is printed; otherwise it is
  // deleted.
  if (!std::getenv("QRV_BENCH_KEEP"))
    std::filesystem::remove_all(cartella);
  else
    std::printf("kept %s (%zu bytes read by the floor)\n", percorso.c_str(), byte);
  // Only the 20 ms proposal target sets the exit status; the ratio to the floor is printed but not
  // checked.
  const bool bene = proposta < 20;
  std::printf("%s\n", bene ? "targets met" : "TARGETS MISSED");
  return bene ? 0 : 1;
}
