// The example project as built: the state each builder leaves (English build with today 2025-08-31), every
// row accepted again by its table's rules, no English prose left in the Italian build, and the failure
// paths that must leave neither the file nor its temporary file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "qrv-base/ambiente_guasti.h"
#include "qrv-base/tempo.h"
#include "qrv-base/vfs_guasti.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/entita/registro.h"
#include "qrv-db/esempio/allegati.h"
#include "qrv-db/esempio/esempio.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-db/registri/esercizio.h"
#include "qrv-db/regole/regole.h"
#include "qrv-db/sif/matrici.h"
#include "qrv-db/tests/supporto.h"

namespace qrv::db {
namespace {
namespace fs = std::filesystem;

// Counts every entry in the folder, files and subfolders alike. A temporary file left beside the
// project file therefore shows up as an extra entry.
std::size_t voci_cartella(const fs::path& d) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator()));
}

// Builds the English and the Italian example file once for the whole suite, with the clock fixed
// so every date derived from the current day is the same on each run. Each test then opens its own
// connections to the two files, reads them through the row helpers below, and compares rows as
// "|"-joined text.
class Esempio : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cartella_ = new test::CartellaTemp();
    // The clock is fixed before either build and restored after both, so the two files share one
    // current day and the tests afterwards see the real clock.
    orologio_avvia_da(*rfc3339_leggi("2025-08-31T10:00:00Z"));
    for (bool italiano : {false, true}) {
      // A failed build stops the suite's set-up, with the error written out as JSON in the
      // message.
      auto r = progetto_esempio_crea(percorso(italiano), italiano);
      ASSERT_TRUE(r) << json_scrivi(errore_in_json(r.error()));
      (italiano ? risultato_it_ : risultato_en_) = std::move(*r);
    }
    orologio_ripristina();
  }
  static void TearDownTestSuite() { delete cartella_; }
  // Both files live in the suite's temporary folder, under a name chosen by language.
  static fs::path percorso(bool italiano) { return cartella_->percorso() / (italiano ? "it.quorvel" : "en.quorvel"); }

  // Fresh connections for every test, so a statement or setting left on a connection by one test
  // cannot reach the next.
  void SetUp() override {
    en_ = std::move(*Connessione::apri(percorso(false)));
    it_ = std::move(*Connessione::apri(percorso(true)));
  }

  // Each row of the query as "a|b|c" (null as "-"), in order.
  static std::vector<std::string> righe(Connessione& c, const std::string& sql) {
    std::vector<std::string> out;
    auto st = c.prepara(sql);
    // A statement that fails to prepare is reported with its SQL and yields no rows, so the
    // comparison that follows fails as well.
    EXPECT_TRUE(st) << sql;
    if (!st) return out;
    while (true) {
      auto r = st->passo();
      EXPECT_TRUE(r) << sql;
      // Stops at the end of the result, or at a step error, which has already been reported.
      if (!r || !*r) break;
      std::string riga;
      for (int i = 0; i < st->colonne(); ++i) riga += (i ? "|" : "") + test::testo_di(*st, i);
      out.push_back(riga);
    }
    return out;
  }
  // Returns the only row, or "<n rows>" when the count is not one. A mismatch then shows how many
  // rows came back instead of an arbitrary first row.
  static std::string uno(Connessione& c, const std::string& sql) {
    auto r = righe(c, sql);
    return r.size() == 1 ? r[0] : "<" + std::to_string(r.size()) + " rows>";
  }

  // Created in SetUpTestSuite and deleted in TearDownTestSuite, so the folder and both built files
  // last across every test of the suite.
  static inline test::CartellaTemp* cartella_ = nullptr;
  // Build results kept from set-up; tests read the project name and code, the users without a
  // password, the version and the per-table row counts from them.
  static inline RisultatoEsempio risultato_en_, risultato_it_;
  // Per-test connections to the English and the Italian file, opened in SetUp.
  Connessione en_, it_;
};

// Checks the build's summary and the rows that belong to the whole project: people and roles,
// report settings, the project row and the saved version.
TEST_F(Esempio, ResultUsersSettingsAndProject) {
  EXPECT_EQ(risultato_en_.nomeProgetto, "Gas compression unit — Unit 100 (example)");
  EXPECT_EQ(risultato_it_.nomeProgetto, "Unità di compressione gas — Unità 100 (esempio)");
  EXPECT_EQ(risultato_en_.codiceProgetto, "EX-U100");
  EXPECT_EQ(risultato_en_.utentiSenzaPassword, (std::vector<std::string>{"pserra", "cvalli", "tbrandt", "lfini"}));
  EXPECT_TRUE(risultato_en_.versionUid && !risultato_en_.versionUid->empty());
  // The counts come back ordered by table name. The comparison below is between whole vectors, so
  // both the order and each number must match.
  EXPECT_TRUE(std::is_sorted(risultato_en_.conteggi.begin(), risultato_en_.conteggi.end()));
  // Every non-empty synchronised table, the same in both languages. The seeded reference tables
  // (categories, risk matrix, LOPA targets) and the two safety documents come with every new file.
  const std::vector<std::pair<std::string, std::int64_t>> attesi = {
      {"application_program", 2}, {"application_program_sif", 7}, {"ce_io", 18}, {"ce_matrix", 6},
      {"competence_record", 5}, {"cyber_risk", 4}, {"cyber_zone", 4}, {"device", 12}, {"device_component", 3},
      {"document", 8}, {"document_category", 3}, {"document_certificate", 1}, {"document_distribution", 2},
      {"document_drawing", 1}, {"document_hazard", 10}, {"document_io_list", 1}, {"document_manual", 1},
      {"document_procedure", 2}, {"document_sif", 32}, {"fs_assessment", 5}, {"fs_audit", 3}, {"hazard", 8},
      {"hazard_category", 8}, {"hazop_entry", 7}, {"hazop_node", 3}, {"hazop_study", 1}, {"hazop_study_member", 4},
      {"lopa_layer", 7}, {"lopa_scenario", 4}, {"lopa_target_frequency", 5}, {"modification_request", 3},
      {"project", 1}, {"proof_test", 4}, {"risk_matrix", 25}, {"safety_document", 2}, {"setting", 3}, {"sif", 6},
      {"sif_bypass", 2}, {"sif_demand", 4}, {"sif_device", 19}, {"sif_failure", 3}, {"sil_validation", 3},
      {"sil_verification", 7}, {"srs", 6}, {"srs_attachment", 1}, {"srs_comment", 3}, {"srs_cross_reference", 5},
      {"srs_revision", 1}, {"user_profile", 5}, {"user_role", 5}};
  // The same counts in both languages: the two builds differ only in their texts.
  EXPECT_EQ(risultato_en_.conteggi, attesi);
  EXPECT_EQ(risultato_it_.conteggi, attesi);
  // Six document files and the SRS attachment, each stored once.
  EXPECT_EQ(uno(en_, "SELECT COUNT(*) FROM blob"), "7");
  EXPECT_EQ(uno(it_, "SELECT COUNT(*) FROM blob"), "7");

  // The four people: no password, one role, e-mail in the example domain, empty phone, job title by language.
  EXPECT_EQ(righe(en_, "SELECT u.user_uid, u.display_name, u.email, u.job_title, u.department, u.phone, "
                       "u.password_hash IS NULL, u.active, group_concat(r.role) FROM user_profile u "
                       "JOIN user_role r ON r.user_profile_id = u.id WHERE u.user_uid <> 'admin' "
                       "GROUP BY u.id ORDER BY u.id"),
            (std::vector<std::string>{
                "pserra|Paolo Serra|pserra@example.com|Project manager|Riverbend Gas Processing||1|1|project_manager",
                "cvalli|Chiara Valli|cvalli@example.com|SIS lead engineer|Sample Engineering||1|1|safety_engineer",
                "tbrandt|Thomas Brandt|tbrandt@example.com|Functional safety engineer (verifier)|Sample "
                "Engineering||1|1|safety_engineer",
                "lfini|Laura Fini|lfini@example.com|Operations and maintenance supervisor|Riverbend Gas "
                "Processing||1|1|team_member"}));
  // Job titles are translated in the Italian build; names stay as they are.
  EXPECT_EQ(uno(it_, "SELECT job_title FROM user_profile WHERE user_uid = 'tbrandt'"),
            "Ingegnere di sicurezza funzionale (verificatore)");
  // The admin account, left out of the query above, is the only profile with a password.
  EXPECT_EQ(uno(en_, "SELECT COUNT(*) FROM user_profile WHERE password_hash IS NOT NULL"), "1");

  // The three report settings in insertion order; the description column is empty in each of them.
  EXPECT_EQ(righe(en_, "SELECT key, value, config_type, description FROM setting WHERE config_type = 'report' "
                       "ORDER BY id"),
            (std::vector<std::string>{"organization_name|Sample Engineering (fictitious)|report|",
                                      "header_lines|Unit 100 gas compression — example project\nNot for real use|report|",
                                      "footer_text|Quorvel example project — invented data|report|"}));
  // A multi-line setting value keeps its line feed in the Italian build too.
  EXPECT_EQ(uno(it_, "SELECT value FROM setting WHERE key = 'header_lines'"),
            "Unità 100 compressione gas — progetto di esempio\nNon per uso reale");
  // The project's manager and safety engineer are both profile ids, hence the two joins to
  // user_profile. Progress is stored as 75.
  EXPECT_EQ(uno(en_, "SELECT m.user_uid, s.user_uid, p.start_date, p.target_completion_date, p.status, "
                     "p.progress_percentage FROM project p JOIN user_profile m ON m.id = p.project_manager_id "
                     "JOIN user_profile s ON s.id = p.safety_engineer_id"),
            "pserra|cvalli|2023-02-28|2026-02-28|active|75");
  // Saved as the first version: nothing left unsaved, and normal durability again.
  EXPECT_EQ(uno(en_, "SELECT COUNT(*) FROM dirty_entity"), "0");
  // A single version row, carrying the build's save message.
  EXPECT_EQ(uno(en_, "SELECT COUNT(*) || '|' || max(message) FROM version"), "1|Example project");
  EXPECT_EQ(uno(it_, "SELECT max(message) FROM version"), "Progetto di esempio");
  // "delete" is SQLite's default rollback-journal mode, read back from the saved file.
  EXPECT_EQ(uno(en_, "PRAGMA journal_mode"), "delete");
}

// Hazards, HAZOP entries and LOPA scenarios, with their review and approval chains.
TEST_F(Esempio, HazardAnalysis) {
  // The first hazard, with its category, its reviewer and approver, and its operating conditions.
  EXPECT_EQ(uno(en_, "SELECT h.title, c.name, h.status, r.user_uid, a.user_uid, h.approval_date, h.operating_conditions "
                     "FROM hazard h JOIN hazard_category c ON c.id = h.category_id "
                     "JOIN user_profile r ON r.id = h.reviewed_by JOIN user_profile a ON a.id = h.approved_by "
                     "WHERE h.hazard_id = 'HZ001'"),
            "Overpressure of compressor K-100 discharge piping|Fire & Explosion|approved|tbrandt|pserra|2023-04-30|"
            "Normal operation, start-up");
  // Six hazards are approved, each with a reviewer, an approver and a date. HZ007 is a draft with
  // none of these, and HZ008 is in review with a reviewer but no approver yet.
  EXPECT_EQ(righe(en_, "SELECT hazard_id, status, reviewed_by IS NOT NULL, approved_by IS NOT NULL, approval_date "
                       "FROM hazard ORDER BY hazard_id"),
            (std::vector<std::string>{"HZ001|approved|1|1|2023-04-30", "HZ002|approved|1|1|2023-04-30",
                                      "HZ003|approved|1|1|2023-04-30", "HZ004|approved|1|1|2023-04-30",
                                      "HZ005|approved|1|1|2023-04-30", "HZ006|approved|1|1|2023-04-30",
                                      "HZ007|draft|0|0|-", "HZ008|review|1|0|-"}));
  // An entry that asks for no action: an empty recommendation, flag 0, and no owner or due date
  // (nulls shown as "-").
  EXPECT_EQ(uno(en_, "SELECT recommendation, action_required, action_owner_id, action_due_date FROM hazop_entry "
                     "WHERE parameter = 'pressure' AND guide_word = 'less'"),
            "|0|-|-");
  // The one temperature entry that asks for an action names its owner and a due date.
  EXPECT_EQ(uno(en_, "SELECT u.user_uid, e.action_due_date FROM hazop_entry e JOIN user_profile u "
                     "ON u.id = e.action_owner_id WHERE e.parameter = 'temperature'"),
            "cvalli|2025-09-30");
  // Free text is written per language: the Italian deviation appears only in the Italian build, as
  // the next check confirms.
  EXPECT_EQ(uno(it_, "SELECT deviation FROM hazop_entry WHERE parameter = 'composition'"),
            "Composizione diversa da quella di progetto");
  EXPECT_NE(uno(en_, "SELECT deviation FROM hazop_entry WHERE parameter = 'composition'"),
            "Composizione diversa da quella di progetto");
  // Node order is kept in sort_order, which follows row id. The drawing references are not in
  // numeric order, so sorting by them would give a different sequence.
  EXPECT_EQ(righe(en_, "SELECT node_number, drawing_reference, sort_order FROM hazop_node ORDER BY id"),
            (std::vector<std::string>{"N1|U100-PID-002|0", "N2|U100-PID-001|1", "N3|U100-PID-003|2"}));
  // The study's date and status joined in SQL into one value.
  EXPECT_EQ(uno(en_, "SELECT study_date || '|' || status FROM hazop_study"), "2023-03-31|approved");
  // Scenario LOPA-004 has no HAZOP entry behind it, is still in progress, and holds only its
  // control-system layer.
  EXPECT_EQ(uno(en_, "SELECT s.hazop_entry_id IS NULL, s.status, group_concat(l.layer_type) FROM lopa_scenario s "
                     "JOIN lopa_layer l ON l.scenario_id = s.id WHERE s.scenario_id = 'LOPA-004'"),
            "1|in_progress|bpcs");
  // The SIS layers come after each scenario's own layer and name their SIF.
  EXPECT_EQ(righe(en_, "SELECT s.scenario_id, l.layer_type, l.pfd, l.sort_order, f.sif_id FROM lopa_layer l "
                       "JOIN lopa_scenario s ON s.id = l.scenario_id LEFT JOIN sif f ON f.id = l.linked_sif_id "
                       "ORDER BY s.scenario_id, l.sort_order"),
            (std::vector<std::string>{"LOPA-001|alarm_operator|0.1|0|-", "LOPA-001|sis|0.003|9|SIF001",
                                      "LOPA-002|alarm_operator|0.1|0|-", "LOPA-002|sis|0.02|9|SIF002",
                                      "LOPA-003|alarm_operator|0.1|0|-", "LOPA-003|sis|0.003|9|SIF003",
                                      "LOPA-004|bpcs|0.1|0|-"}));
}

// Cause-and-effect matrices and their I/O rows, and the device catalogue with certificates,
// failure fractions and a composite assembly.
TEST_F(Esempio, MatricesAndDevices) {
  // Five matrices are approved with reviewer, approver and date. CE-006 is a draft, so those
  // columns and its process safety time are null. The last column counts each matrix's I/O rows.
  EXPECT_EQ(righe(en_, "SELECT m.matrix_id, m.status, r.user_uid, a.user_uid, m.approval_date, "
                       "m.process_safety_time, (SELECT COUNT(*) FROM ce_io WHERE matrix_id = m.id) FROM ce_matrix m "
                       "LEFT JOIN user_profile r ON r.id = m.reviewed_by LEFT JOIN user_profile a ON a.id = m.approved_by "
                       "ORDER BY m.id"),
            (std::vector<std::string>{"CE-001|approved|tbrandt|pserra|2023-05-31|10.0|4",
                                      "CE-002|approved|tbrandt|pserra|2023-05-31|120.0|2",
                                      "CE-003|approved|tbrandt|pserra|2023-05-31|60.0|4",
                                      "CE-004|approved|tbrandt|pserra|2023-05-31|300.0|2",
                                      "CE-005|approved|tbrandt|pserra|2023-05-31|4.0|4",
                                      "CE-006|draft|-|-|-|-|2"}));
  // The two flame detector inputs trip on equality with 0.0 and have empty units and input range.
  EXPECT_EQ(righe(en_, "SELECT tag_number, trip_condition, trip_value, units, input_range FROM ce_io "
                       "WHERE tag_number LIKE 'BE-%' ORDER BY id"),
            (std::vector<std::string>{"BE-2001A|=|0.0||", "BE-2001B|=|0.0||"}));
  // Counts output rows that break the output rules. Outputs carry no trip value and no accuracy,
  // and their action text equals the matrix's safe state description, so the count must be zero.
  EXPECT_EQ(uno(en_, "SELECT COUNT(*) FROM ce_io i JOIN ce_matrix m ON m.id = i.matrix_id WHERE i.io_type = 'output' "
                     "AND (i.trip_value IS NOT NULL OR i.accuracy <> '' OR i.action_description <> m.safe_state_description)"),
            "0");
  // Input rows leave the action and both positions blank, and all have device type 'Transmitter'.
  EXPECT_EQ(uno(en_, "SELECT COUNT(*) FROM ce_io WHERE io_type = 'input' AND (action_description <> '' "
                     "OR normal_position <> '' OR fail_safe_position <> '' OR device_type <> 'Transmitter')"),
            "0");
  // The Italian build holds exactly two device types and one cause type, all translated.
  EXPECT_EQ(uno(it_, "SELECT group_concat(DISTINCT device_type) FROM ce_io"), "Trasmettitore,Elemento finale");
  EXPECT_EQ(uno(it_, "SELECT group_concat(DISTINCT cause_type) FROM ce_matrix"), "Deviazione di processo");

  const auto pt = righe(en_, "SELECT sff_hft0, certificate_number, certification_body, certificate_expiry FROM device "
                             "WHERE model = 'PT-S2'");
  ASSERT_EQ(pt.size(), 1u);
  // The safe failure fraction is compared as a number against 480/520 within 1e-12, so the check
  // does not depend on how the float prints as text.
  auto sff = en_.intero("SELECT abs(sff_hft0 - 480.0 / 520.0) < 1e-12 FROM device WHERE model = 'PT-S2'");
  EXPECT_EQ(sff.value_or(0), 1);
  // Only the tail after the fraction is compared as text; the fraction itself was checked above.
  EXPECT_TRUE(pt[0].ends_with("|EX-PT-S2-0001|Sample Certification Body (fictitious)|2027-02-28")) << pt[0];
  // PS-E1 has no certificate: empty number and body, null expiry and systematic capability, and a
  // fraction of 0.25.
  EXPECT_EQ(uno(en_, "SELECT certificate_number, certification_body, certificate_expiry, systematic_capability, "
                     "sff_hft0 FROM device WHERE model = 'PS-E1'"),
            "||-|-|0.25");
  // Only the logic solver has a test interval of 120, and it carries a firmware version.
  EXPECT_EQ(righe(en_, "SELECT model, firmware_version FROM device WHERE test_interval = 120"),
            (std::vector<std::string>{"LS-1oo2D|3.2.1"}));
  // The valve assembly is a composite device. Its three parts follow in sort order, each 1oo1 with
  // quantity 1.
  EXPECT_EQ(uno(en_, "SELECT is_composite FROM device WHERE model = 'SDV-ASSY'"), "1");
  EXPECT_EQ(righe(en_, "SELECT d.model, c.voting, c.quantity, c.sort_order FROM device_component c "
                       "JOIN device d ON d.id = c.device_id JOIN device p ON p.id = c.parent_id "
                       "WHERE p.model = 'SDV-ASSY' ORDER BY c.sort_order"),
            (std::vector<std::string>{"BV-T|1oo1|1|0", "SRA-P|1oo1|1|1", "SOV-32|1oo1|1|2"}));
}

// Each SIF links to its own matrix. The inner subquery sorts a SIF's devices by sort_order before
// group_concat, so each list reads input, logic, then outputs. SIF001 has two outputs.
TEST_F(Esempio, SifsAndTheirDevices) {
  EXPECT_EQ(righe(en_, "SELECT s.sif_id, m.matrix_id, (SELECT group_concat(d.subsystem || ':' || d.sort_order) FROM "
                       "(SELECT * FROM sif_device WHERE sif_id = s.id ORDER BY sort_order) d) FROM sif s "
                       "JOIN ce_matrix m ON m.id = s.ce_matrix_id ORDER BY s.id"),
            (std::vector<std::string>{"SIF001|CE-001|input:0,logic:1,output:2,output:3",
                                      "SIF002|CE-002|input:0,logic:1,output:2", "SIF003|CE-003|input:0,logic:1,output:2",
                                      "SIF004|CE-004|input:0,logic:1,output:2", "SIF005|CE-005|input:0,logic:1,output:2",
                                      "SIF006|CE-006|input:0,logic:1,output:2"}));
  // SIF005 is in high demand mode and has no required risk reduction factor.
  EXPECT_EQ(uno(en_, "SELECT demand_mode, rrf_required FROM sif WHERE sif_id = 'SIF005'"), "high|-");
  // SIF003 uses the extended PFD model with its own mission time, repair time and input beta.
  EXPECT_EQ(uno(en_, "SELECT pfd_model, mission_time_years, mttr_hours, input_beta_d FROM sif WHERE sif_id = 'SIF003'"),
            "extended|20.0|8.0|0.05");
  // Counts device rows that break the per-subsystem rules, so zero means all rows follow them.
  // Input rows have safe state 'Trip' and no logic text, logic rows have logic text and no safe
  // state, and only input rows carry a trip value or condition.
  EXPECT_EQ(uno(en_, "SELECT COUNT(*) FROM sif_device WHERE (subsystem = 'input' AND (safe_state <> 'Trip' OR "
                     "logic_description <> '')) OR (subsystem = 'logic' AND (logic_description = '' OR safe_state <> '')) "
                     "OR (subsystem <> 'input' AND (trip_value IS NOT NULL OR trip_condition <> ''))"),
            "0");
  // The input safe state as the Italian build writes it.
  EXPECT_EQ(uno(it_, "SELECT group_concat(DISTINCT safe_state) FROM sif_device WHERE subsystem = 'input'"), "Intervento");
  // Both detector tags sit in a single input row, joined by ", ".
  EXPECT_EQ(righe(en_, "SELECT d.tag_numbers, d.trip_condition, d.trip_value FROM sif_device d JOIN sif s "
                       "ON s.id = d.sif_id WHERE s.sif_id = 'SIF005' AND d.subsystem = 'input'"),
            (std::vector<std::string>{"BE-2001A, BE-2001B|=|0.0"}));
  // Each matrix holds its SIF already.
  auto cvalli = utente_per_uid_leggi(en_, "cvalli");
  ASSERT_TRUE(cvalli);
  auto ce1 = en_.intero("SELECT id FROM ce_matrix WHERE matrix_id = 'CE-001'");
  auto di_nuovo = sif_da_matrice_crea(en_, *cvalli, *ce1, RigaJson::object());
  ASSERT_FALSE(di_nuovo);
  EXPECT_EQ(di_nuovo.error().key, "sif.ce_matrix_already_linked");
}

// SIL verifications, SIF statuses, the verified change request, validations and proof tests.
TEST_F(Esempio, VerificationsChangeRequestValidationsAndProofTests) {
  // SIF001 has two verification revisions, and only the second is current. SIF004 to SIF006 are
  // verified but not approved, shown as "-". Timestamps carry microseconds and a Z suffix.
  EXPECT_EQ(righe(en_, "SELECT s.sif_id, v.revision_number, a.user_uid, p.user_uid, v.verification_date, "
                       "v.approved_date, v.is_current FROM sil_verification v JOIN sif s ON s.id = v.sif_id "
                       "JOIN user_profile a ON a.id = v.verified_by LEFT JOIN user_profile p ON p.id = v.approved_by "
                       "ORDER BY s.sif_id, v.revision_number"),
            (std::vector<std::string>{
                "SIF001|1|cvalli|tbrandt|2023-05-31T09:00:00.000000Z|2023-06-03T15:00:00.000000Z|0",
                "SIF001|2|cvalli|tbrandt|2023-06-30T09:00:00.000000Z|2023-07-03T15:00:00.000000Z|1",
                "SIF002|1|cvalli|tbrandt|2023-05-31T09:00:00.000000Z|2023-06-03T15:00:00.000000Z|1",
                "SIF003|1|tbrandt|cvalli|2025-05-31T09:00:00.000000Z|2025-06-03T15:00:00.000000Z|1",
                "SIF004|1|cvalli|-|2025-08-31T09:00:00.000000Z|-|1",
                "SIF005|1|cvalli|-|2025-07-31T09:00:00.000000Z|-|1",
                "SIF006|1|cvalli|-|2025-07-31T09:00:00.000000Z|-|1"}));
  // The three confirmation flags joined as text: "100" means the probabilistic constraint is
  // confirmed, and the architecture constraint and the device data are not. The note gives the
  // reason for the open device data.
  EXPECT_EQ(uno(en_, "SELECT probabilistic_constraint_confirmed || architecture_constraint_confirmed || "
                     "device_data_confirmed || '|' || device_data_notes FROM sil_verification v JOIN sif s "
                     "ON s.id = v.sif_id WHERE s.sif_id = 'SIF005'"),
            "100|Waiting for the flame detector safety manual (revision C).");
  // Each SIF's lifecycle status, from operational down to design, with its input beta factor.
  EXPECT_EQ(righe(en_, "SELECT sif_id, status, input_beta_factor FROM sif ORDER BY sif_id"),
            (std::vector<std::string>{"SIF001|operational|0.05", "SIF002|operational|0.05", "SIF003|validation|0.1",
                                      "SIF004|verification|0.05", "SIF005|verification|0.1", "SIF006|design|0.05"}));
  // The one change request that has an approver, with its full chain of dates and the verification
  // note.
  EXPECT_EQ(uno(en_, "SELECT m.request_number, m.status, m.request_date, m.approval_date, m.implementation_date, "
                     "a.user_uid, m.verification_notes FROM modification_request m "
                     "JOIN user_profile a ON a.id = m.approved_by"),
            "MOC-001|verified|2023-06-05|2023-06-10|2023-06-30|pserra|"
            "Installation checked on site; SIL verification revision 2 approved.");
  // Two validations are completed with every step date filled. SIF003 is in progress, with only
  // the factory test, design review and installation review dates and no result.
  EXPECT_EQ(righe(en_, "SELECT s.sif_id, v.status, v.validation_result, v.factory_acceptance_test_date, "
                       "v.design_review_date, v.installation_review_date, v.commissioning_review_date, "
                       "v.proof_testing_date, v.functional_testing_date, v.validation_date FROM sil_validation v "
                       "JOIN sif s ON s.id = v.sif_id ORDER BY s.sif_id"),
            (std::vector<std::string>{
                "SIF001|completed|1|2023-06-30|2023-05-31|2023-08-11|2023-08-21|2023-08-26|2023-08-29|2023-08-31",
                "SIF002|completed|1|2023-06-30|2023-05-31|2023-08-11|2023-08-21|2023-08-26|2023-08-29|2023-08-31",
                "SIF003|in_progress|-|2025-06-30|2025-06-05|2025-07-31|-|-|-|-"}));
  // Proof tests in insertion order. The second SIF001 test failed at the sensor trigger while the
  // final element and the loop passed. Every next test date is one year after its test, and
  // performer and creator are different people.
  EXPECT_EQ(righe(en_, "SELECT s.sif_id, p.test_date, p.test_result, p.sensor_trigger_test_ok, "
                       "p.final_element_trigger_test_ok, p.loop_sicurezza_test_ok, p.next_test_date, w.user_uid, "
                       "c.user_uid FROM proof_test p JOIN sif s ON s.id = p.sif_id "
                       "JOIN user_profile w ON w.id = p.performed_by JOIN user_profile c ON c.id = p.created_by "
                       "ORDER BY p.id"),
            (std::vector<std::string>{"SIF001|2023-09-30|1|1|1|1|2024-09-30|lfini|cvalli",
                                      "SIF001|2024-09-30|0|0|1|1|2025-09-30|lfini|cvalli",
                                      "SIF002|2023-08-31|1|1|1|1|2024-08-31|lfini|cvalli",
                                      "SIF002|2024-07-31|1|1|1|1|2025-07-31|lfini|cvalli"}));
}

TEST_F(Esempio, SafetyRequirementsSpecifications) {
  // Only SIF004 and SIF005 are sent a demand rate; SIF001 to SIF003 keep the one their proposal takes from
  // the LOPA scenario. SIF004's review date is the one its review step recorded.
  EXPECT_EQ(righe(en_, "SELECT f.sif_id, r.document_number, r.title, r.status, r.revision, substr(r.review_date, 1, 10), "
                       "r.approval_date, r.implementation_date, r.energize_to_trip, r.mttr_hours, r.demand_rate "
                       "FROM srs r JOIN sif f ON f.id = r.sif_id ORDER BY f.sif_id"),
            (std::vector<std::string>{
                "SIF001|SRS-EX-U100-SIF001|Safety Requirements Specification — SIF001|implemented|02|2023-05-31|"
                "2023-06-02|2023-08-31|0|8.0|0.2",
                "SIF002|SRS-EX-U100-SIF002|Safety Requirements Specification — SIF002|implemented|01|2023-05-31|"
                "2023-06-02|2023-08-31|0|8.0|0.3",
                "SIF003|SRS-EX-U100-SIF003|Safety Requirements Specification — SIF003|approved|01|2023-05-31|"
                "2023-06-02|-|0|8.0|0.2",
                "SIF004|SRS-EX-U100-SIF004|Safety Requirements Specification — SIF004|review|01|2025-08-31|-|-|0|8.0|"
                "0.1",
                "SIF005|SRS-EX-U100-SIF005|Safety Requirements Specification — SIF005|approved|01|2023-05-31|"
                "2023-06-02|-|0|8.0|4.0",
                "SIF006|SRS-EX-U100-SIF006|Safety Requirements Specification — SIF006|draft|01|-|-|-|0|-|-"}));
  // SIF002's functional requirement is built from a fixed lead-in, a colon and the output's action
  // text.
  EXPECT_EQ(uno(en_, "SELECT r.functional_requirement FROM srs r JOIN sif f ON f.id = r.sif_id WHERE f.sif_id = 'SIF002'"),
            "On demand the function shall: Open the motor breaker.");
  // SIF001 has its own requirement text and one revision row, matching its revision 02 above.
  EXPECT_EQ(uno(en_, "SELECT r.functional_requirement || '|' || (SELECT COUNT(*) FROM srs_revision WHERE srs_id = r.id) "
                     "FROM srs r JOIN sif f ON f.id = r.sif_id WHERE f.sif_id = 'SIF001'"),
            "On demand the function shall close SDV-1014 within 3 s and open the K-100-M breaker; either action alone "
            "brings the process to the safe state.|1");
  // Cross references in insertion order. SIF003's only reference points to SIF001's SRS by its
  // document number.
  EXPECT_EQ(righe(en_, "SELECT f.sif_id, x.reference_type, x.reference_number FROM srs_cross_reference x "
                       "JOIN srs r ON r.id = x.srs_id JOIN sif f ON f.id = r.sif_id ORDER BY x.id"),
            (std::vector<std::string>{"SIF001|hazard_analysis|U100-REP-001", "SIF001|pid|U100-PID-001",
                                      "SIF001|operating_procedure|U100-PRO-002", "SIF001|standard|IEC 61511-1:2016",
                                      "SIF003|other_srs|SRS-EX-U100-SIF001"}));
  // The stored file size must equal the length of the loop diagram as generated now, so the
  // attachment row and the generator stay in step.
  EXPECT_EQ(uno(en_, "SELECT a.file_name, a.attachment_type, a.version, a.file_size, a.title FROM srs_attachment a"),
            "U100-LOOP-1012.pdf|drawing|B|" + std::to_string(esempio_schema_loop_pdf(false).size()) +
                "|Loop diagram PT-1012A/B");
  // The one resolved comment has a resolver, a resolution and a date; the two open ones have none
  // of these.
  EXPECT_EQ(righe(en_, "SELECT f.sif_id, c.comment_type, c.priority, c.status, u.user_uid, c.resolution, "
                       "c.resolved_date IS NOT NULL FROM srs_comment c JOIN srs r ON r.id = c.srs_id "
                       "JOIN sif f ON f.id = r.sif_id LEFT JOIN user_profile u ON u.id = c.resolved_by ORDER BY c.id"),
            (std::vector<std::string>{
                "SIF003|clarification|medium|resolved|cvalli|Yes, local reset at the valve after the control room "
                "reset.|1",
                "SIF004|clarification|low|open|-||0", "SIF004|change_request|high|open|-||0"}));
  // SRS titles are translated in the Italian build.
  EXPECT_EQ(uno(it_, "SELECT title FROM srs WHERE document_number = 'SRS-EX-U100-SIF003'"),
            "Specifica dei requisiti di sicurezza — SIF003");
}

// Document categories, the register with its review and approval chain, links to SIFs and hazards,
// and the subtype rows.
TEST_F(Esempio, DocumentRegister) {
  // Category names are translated; colors and display order are the same in both languages.
  EXPECT_EQ(righe(it_, "SELECT name, color_code, display_order FROM document_category ORDER BY id"),
            (std::vector<std::string>{"Ingegneria|#2563eb|0", "Esercizio e manutenzione|#16a34a|1",
                                      "Documenti dei fornitori|#9333ea|2"}));
  // Author, reviewer and approver by person; approved ones back-dated; the review of U100-PID-001 today.
  EXPECT_EQ(righe(en_, "SELECT d.document_number, d.status, c.name, a.user_uid, r.user_uid, substr(d.review_date, 1, 10), "
                       "p.user_uid, d.approval_date, d.effective_date, d.file_name, d.revision_date, d.review_comments, "
                       "d.approval_comments FROM document d JOIN document_category c ON c.id = d.category_id "
                       "JOIN user_profile a ON a.id = d.author_id LEFT JOIN user_profile r ON r.id = d.reviewed_by "
                       "LEFT JOIN user_profile p ON p.id = d.approved_by ORDER BY d.id"),
            (std::vector<std::string>{
                "U100-PRO-001|active|Operation & maintenance|cvalli|tbrandt|2023-08-02|pserra|2023-08-05|2023-08-31|"
                "U100-PRO-001.pdf|2023-07-31|Checked.|Approved for use.",
                "U100-PRO-002|approved|Operation & maintenance|pserra|tbrandt|2023-08-02|pserra|2023-08-05|-||"
                "2023-07-31|Checked.|Approved for use.",
                "U100-IOL-001|approved|Engineering|cvalli|tbrandt|2023-08-02|pserra|2023-08-05|-|U100-IOL-001.csv|"
                "2023-07-31|Checked.|Approved for use.",
                "U100-CERT-001|active|Vendor documents|tbrandt|cvalli|2023-08-02|pserra|2023-08-05|2022-10-31|"
                "U100-CERT-001.pdf|2023-07-31|Checked.|Approved for use.",
                "U100-MAN-001|approved|Vendor documents|cvalli|tbrandt|2023-08-02|pserra|2023-08-05|-|"
                "U100-MAN-001.pdf|2023-07-31|Checked.|Approved for use.",
                "U100-PID-001|review|Engineering|cvalli|tbrandt|2025-08-31|-|-|-|U100-PID-001.pdf|2023-07-31|"
                "Checked.|",
                "U100-REP-001|approved|Engineering|cvalli|tbrandt|2023-08-02|pserra|2023-08-05|-|U100-REP-001.pdf|"
                "2023-07-31|Checked.|Approved for use.",
                "U100-CAL-001|draft|Engineering|tbrandt|-|-|-|-|-||2023-07-31||"}));
  // Each document's linked SIFs, hazards and access grants, each gathered by a subquery. A
  // document with no link of a kind shows "-", because group_concat over no rows is null.
  EXPECT_EQ(righe(en_, "SELECT d.document_number, (SELECT group_concat(s.sif_id) FROM document_sif x JOIN sif s "
                       "ON s.id = x.sif_id WHERE x.document_id = d.id), (SELECT group_concat(h.hazard_id) FROM "
                       "document_hazard x JOIN hazard h ON h.id = x.hazard_id WHERE x.document_id = d.id), "
                       "(SELECT group_concat(a.access_type || ':' || a.user_uid) FROM document_access a "
                       "WHERE a.document_id = d.id) FROM document d WHERE d.document_number IN "
                       "('U100-PRO-001', 'U100-CERT-001', 'U100-PID-001', 'U100-REP-001', 'U100-CAL-001') ORDER BY d.id"),
            (std::vector<std::string>{"U100-PRO-001|SIF001,SIF002|HZ001,HZ002|approve:pserra",
                                      "U100-CERT-001|SIF001|-|approve:pserra", "U100-PID-001|SIF001,SIF004|HZ001,HZ004|-",
                                      "U100-REP-001|SIF001,SIF002,SIF003|HZ001,HZ002,HZ003,HZ004,HZ005,HZ006|approve:pserra",
                                      "U100-CAL-001|SIF001,SIF002,SIF003,SIF004,SIF005,SIF006|-|-"}));
  // Six approve grants, one for each document that is approved or active above. The document in
  // review and the draft have none.
  EXPECT_EQ(uno(en_, "SELECT COUNT(*) FROM document_access WHERE access_type = 'approve'"), "6");
  // The certificate's end of validity is also the document's expiry date.
  EXPECT_EQ(uno(en_, "SELECT d.expiry_date, c.issue_date, c.valid_until, c.certificate_number FROM document d "
                     "JOIN document_certificate c ON c.document_id = d.id"),
            "2025-10-15|2022-10-31|2025-10-15|EX-PT-S2-0001");
  // Both procedures are controlled, with their review frequency and next review date. Only the
  // testing procedure has a training frequency.
  EXPECT_EQ(righe(en_, "SELECT d.document_number, d.is_controlled, d.review_frequency, d.next_review_date, "
                       "p.procedure_type, p.training_frequency FROM document d JOIN document_procedure p "
                       "ON p.document_id = d.id ORDER BY d.id"),
            (std::vector<std::string>{"U100-PRO-001|1|24|2025-10-10|testing|24", "U100-PRO-002|1|36|2026-10-31|operating|-"}));
  // Each of these two tables holds a single row, so the cross join gives one line.
  EXPECT_EQ(uno(it_, "SELECT m.language || '|' || g.discipline FROM document_manual m, document_drawing g"),
            "Italiano|Processo");
  // The printed copy's receipt is confirmed with a date; the copy sent through the portal still
  // awaits its receipt.
  EXPECT_EQ(righe(en_, "SELECT d.document_number, u.user_uid, x.distribution_date, x.distribution_method, "
                       "x.receipt_required, x.receipt_confirmed, x.receipt_date FROM document_distribution x "
                       "JOIN document d ON d.id = x.document_id JOIN user_profile u ON u.id = x.recipient_id ORDER BY x.id"),
            (std::vector<std::string>{"U100-PRO-001|lfini|2023-08-31|print|1|1|2023-09-02",
                                      "U100-PRO-002|lfini|2023-08-31|portal|1|0|-"}));
}

// The attached files as stored: the I/O list and the English PDFs pinned byte for byte, every PDF valid
// and readable in its build's language.
TEST_F(Esempio, DocumentFiles) {
  // Reads a document's stored file by file name, through the content hash that links the document
  // to its blob. A lookup that finds nothing is reported and returns an empty string.
  auto file = [](Connessione& c, const std::string& nome) {
    auto st = c.prepara("SELECT b.content FROM document d JOIN blob b ON b.sha256 = d.file_sha256 WHERE d.file_name = ?1");
    EXPECT_TRUE(st && st->lega(1, nome) && st->passo().value_or(false)) << nome;
    const Byte b = st ? st->blob(0) : Byte{};
    return std::string(b.begin(), b.end());
  };
  // One line per I/O row, with fields separated by semicolons. Output rows leave the trip columns
  // empty and carry an action; input rows do the reverse.
  const std::string csv =
      "matrix;io_type;tag;model;signal;trip_condition;trip_value;units;action\n"
      "CE-001;input;PT-1012A;PT-S2;4-20 mA HART;>;50;barg;\n"
      "CE-001;input;PT-1012B;PT-S2;4-20 mA HART;>;50;barg;\n"
      "CE-001;output;K-100-M;MCB-UV;24 VDC DO;;;;TRIP\n"
      "CE-001;output;SDV-1014;BV-T/SRA-P/SOV-32;24 VDC DO;;;;CLOSE\n"
      "CE-002;input;LT-1001;LT-R2;4-20 mA HART;>=;80;%;\n"
      "CE-002;output;K-100-M;MCB-UV;24 VDC DO;;;;TRIP\n"
      "CE-003;input;LT-1101A;LT-R2;4-20 mA HART;<=;10;%;\n"
      "CE-003;input;LT-1101B;LT-R2;4-20 mA HART;<=;10;%;\n"
      "CE-003;input;LT-1101C;LT-R2;4-20 mA HART;<=;10;%;\n"
      "CE-003;output;SDV-1104;BV-T/SRA-P/SOV-32;24 VDC DO;;;;CLOSE\n"
      "CE-004;input;TT-1022;TT-S2;4-20 mA HART;>;165;°C;\n"
      "CE-004;output;K-100-M;MCB-UV;24 VDC DO;;;;TRIP\n"
      "CE-005;input;BE-2001A;FD-UVIR;4-20 mA HART;=;0;;\n"
      "CE-005;input;BE-2001B;FD-UVIR;4-20 mA HART;=;0;;\n"
      "CE-005;output;XV-2011;SSOV-A;24 VDC DO;;;;CLOSE\n"
      "CE-005;output;XV-2012;SSOV-A;24 VDC DO;;;;CLOSE\n"
      "CE-006;input;PS-1301;PS-E1;4-20 mA HART;<;1.2;barg;\n"
      "CE-006;output;K-100-M;MCB-UV;24 VDC DO;;;;TRIP\n";
  // The I/O list is identical in both builds.
  EXPECT_EQ(file(en_, "U100-IOL-001.csv"), csv);
  EXPECT_EQ(file(it_, "U100-IOL-001.csv"), csv);

  struct Atteso {
    const char* file;
    const char* titolo_en;
    const char* frase_en;
    const char* titolo_it;
    const char* frase_it;
  } attesi[] = {
      {"U100-PRO-001.pdf", "U100-PRO-001 Proof test procedure (example)",
       "4. Verify closure of SDV-1014 within 3 s and opening of K-100-M.",
       "U100-PRO-001 Procedura di proof test (esempio)",
       "4. Verificare la chiusura di SDV-1014 entro 3 s e l'apertura di K-100-M."},
      {"U100-CERT-001.pdf", "SIL certificate EX-PT-S2-0001 (fictitious)",
       "This document is part of the Quorvel example and has no validity.", "Certificato SIL EX-PT-S2-0001 (fittizio)",
       "Capacità sistematica SC 2; idoneo SIL 2 con HFT 0."},
      {"U100-MAN-001.pdf", "Safety manual LS-1oo2D (example extract)",
       "A detected internal fault switches to the 1oo1D mode with alarm.",
       "Manuale di sicurezza LS-1oo2D (estratto di esempio)", "Intervallo di proof test del logic solver: 10 anni."},
      {"U100-PID-001.pdf", "P&ID U100-PID-001 rev. C (placeholder sheet)",
       "K-100 discharge line with PT-1012A, PT-1012B, SDV-1014 and PSV-1015.",
       "P&ID U100-PID-001 rev. C (foglio segnaposto)", "Contenuto del disegno omesso nell'esempio."},
      {"U100-REP-001.pdf", "HAZOP and LOPA report U100-REP-001 (summary)",
       "LOPA-001 and LOPA-003 require SIL 2, LOPA-002 and LOPA-004 SIL 1.",
       "Rapporto HAZOP e LOPA U100-REP-001 (sintesi)", "I fogli di lavoro dettagliati sono conservati in Quorvel."},
  };
  // Each PDF is written here so the external tools can read it.
  test::CartellaTemp cartella;
  for (const auto& a : attesi) {
    const std::string en = file(en_, a.file);
    // The English file must match its reference file, named "esempio_" followed by the file name.
    EXPECT_EQ(en, test::file_byte(fs::path(QRV_TEST_DATA) / ("esempio_" + std::string(a.file)))) << a.file;
    for (bool italiano : {false, true}) {
      const fs::path p = cartella / ((italiano ? "it-" : "en-") + std::string(a.file));
      { std::ofstream(p, std::ios::binary) << (italiano ? file(it_, a.file) : en); }
      EXPECT_EQ(std::system(("qpdf --check '" + p.string() + "' > /dev/null").c_str()), 0) << p;
      // Plain text extraction here; whitespace is collapsed before the phrases are searched.
      ASSERT_EQ(std::system(("pdftotext -enc UTF-8 '" + p.string() + "' '" + p.string() + ".txt'").c_str()), 0);
      const std::string testo = test::spazi_riduci(test::file_byte(p.string() + ".txt"));
      for (const char* frase : {italiano ? a.titolo_it : a.titolo_en, italiano ? a.frase_it : a.frase_en}) {
        EXPECT_NE(testo.find(frase), std::string::npos) << frase << "\n" << testo;
      }
    }
  }
}

// The plan and the overall SRS: their review and approval chains, the markers left after filling,
// and sample filled lines.
TEST_F(Esempio, SafetyDocuments) {
  // The plan approved, back-dated to three and five days after it was prepared; the SRS reviewed today.
  EXPECT_EQ(righe(en_, "SELECT s.kind, s.status, s.revision, r.user_uid, substr(s.review_date, 1, 10), "
                       "s.review_comments, a.user_uid, s.approval_date, s.approval_comments FROM safety_document s "
                       "LEFT JOIN user_profile r ON r.id = s.reviewed_by LEFT JOIN user_profile a "
                       "ON a.id = s.approved_by ORDER BY s.kind"),
            (std::vector<std::string>{
                "fsmp|approved|01|tbrandt|2023-04-03|Consistent with the project organisation.|pserra|2023-04-05|"
                "Approved.",
                "srs_overall|review|01|tbrandt|2025-08-31"
                    "|To be approved after the SRS of SIF004 and SIF006 are completed.|-|-|"}));
  EXPECT_EQ(uno(it_, "SELECT approval_comments FROM safety_document WHERE kind = 'fsmp'"), "Approvato.");
  // Every stored safety document keeps exactly one marker in its own language after filling.
  for (auto [c, marcatore] : {std::pair{&en_, "**[to be completed]**"}, std::pair{&it_, "**[da completare]**"}}) {
    for (const auto& contenuto : righe(*c, "SELECT content FROM safety_document ORDER BY kind")) {
      EXPECT_EQ(test::occorrenze_conta(contenuto, marcatore), 1u) << contenuto.substr(0, 80);
    }
  }
  // Filled table rows in the English plan: a role row and the "prepared by" row with its date.
  const std::string piano = uno(en_, "SELECT content FROM safety_document WHERE kind = 'fsmp'");
  EXPECT_NE(piano.find("| Cybersecurity responsible | OT security officer | Riverbend Gas Processing |"), std::string::npos);
  EXPECT_NE(piano.find("| Prepared by | Chiara Valli | 2023-03-31 |"), std::string::npos);
  // The Italian overall SRS holds its filled revision row and a demand-rate sentence written with
  // a decimal comma.
  const std::string srs = uno(it_, "SELECT content FROM safety_document WHERE kind = 'srs_overall'");
  EXPECT_NE(srs.find("| 01 | 2023-05-31 | Prima emissione |"), std::string::npos);
  EXPECT_NE(srs.find("0,1 /anno per ogni SIF salvo diversa indicazione nella sua SRS."), std::string::npos);
}

// Functional safety assessments, competence records, the change requests other than MOC-001, and
// audits.
TEST_F(Esempio, AssessmentsCompetenceChangesAndAudits) {
  // Assessments in id order. Only the in-progress one, by an independent person, is linked to a
  // user profile and to a SIF; the others name an outside lead assessor.
  EXPECT_EQ(righe(en_, "SELECT stage, status, outcome, planned_date, assessment_date, independence, lead_assessor, "
                       "(SELECT user_uid FROM user_profile WHERE id = assessor_user_id), "
                       "(SELECT sif_id FROM sif WHERE id = fs_assessment.sif_id) FROM fs_assessment ORDER BY id"),
            (std::vector<std::string>{
                "1|completed|passed_with_actions|2023-04-30|2023-05-05|independent_organization|Ingrid Vogel "
                "(Independent FS Assessors, fictitious)|-|-",
                "2|completed|passed_with_actions|2023-05-31|2023-06-05|independent_organization|Ingrid Vogel "
                "(Independent FS Assessors, fictitious)|-|-",
                "3|completed|passed|2023-08-31|2023-09-05|independent_organization|Ingrid Vogel "
                "(Independent FS Assessors, fictitious)|-|-",
                "3|in_progress||2025-09-20|-|independent_person|Thomas Brandt|tbrandt|SIF003",
                "4|planned||2025-10-31|-|independent_organization|Ingrid Vogel (Independent FS Assessors, "
                "fictitious)|-|-"}));
  // Record 3 is past its review date.
  EXPECT_EQ(righe(en_, "SELECT c.person_name, u.user_uid, c.assessment_date, c.next_review_date, "
                       "c.next_review_date < '2025-08-31' FROM competence_record c "
                       "LEFT JOIN user_profile u ON u.id = c.user_profile_id ORDER BY c.id"),
            (std::vector<std::string>{"Paolo Serra|pserra|2024-08-31|2026-08-31|0",
                                      "Chiara Valli|cvalli|2025-02-28|2027-02-28|0",
                                      "Thomas Brandt|tbrandt|2023-07-31|2025-07-31|1",
                                      "Laura Fini|lfini|2024-10-31|2025-10-31|0", "Ingrid Vogel|-|2023-12-31|2026-12-31|0"}));
  // MOC-002 lists its affected items; MOC-003 lists none.
  EXPECT_EQ(righe(en_, "SELECT m.request_number, m.status, m.request_date, s.sif_id, u.user_uid, m.affected_items "
                       "FROM modification_request m JOIN sif s ON s.id = m.sif_id "
                       "JOIN user_profile u ON u.id = m.requested_by WHERE m.request_number <> 'MOC-001' ORDER BY m.id"),
            (std::vector<std::string>{"MOC-002|analysis|2025-08-11|SIF006|cvalli|PS-1301, SIF006, SIS-U100",
                                      "MOC-003|requested|2025-08-26|SIF002|lfini|"}));
  // Only the closed audit has a closed date. The completed one has a follow-up date but no close,
  // and the planned one has only its planned date.
  EXPECT_EQ(righe(en_, "SELECT audit_number, status, outcome, planned_date, audit_date, follow_up_date, closed_date "
                       "FROM fs_audit ORDER BY id"),
            (std::vector<std::string>{"AUD-001|closed|minor_findings|2024-07-31|2024-07-31|2024-08-21|2024-08-31",
                                      "AUD-002|completed|minor_findings|2025-07-31|2025-07-31|2025-08-26|-",
                                      "AUD-003|planned||2026-01-31|-|-|-"}));
  // Audit titles are translated.
  EXPECT_EQ(uno(it_, "SELECT title FROM fs_audit WHERE status = 'planned'"), "Audit FSM annuale");
}

// SIF demands, bypasses and failures, and the operation statistics computed from them.
TEST_F(Esempio, OperationRecords) {
  // Demand events in insertion order, all reported by the same person: real demands, a spurious
  // trip and a manual trip, each with success.
  EXPECT_EQ(righe(en_, "SELECT s.sif_id, d.event_date, d.event_type, d.outcome, u.user_uid FROM sif_demand d "
                       "JOIN sif s ON s.id = d.sif_id JOIN user_profile u ON u.id = d.reported_by ORDER BY d.id"),
            (std::vector<std::string>{"SIF002|2024-05-31|real_demand|success|lfini",
                                      "SIF001|2024-12-31|real_demand|success|lfini",
                                      "SIF002|2025-02-28|spurious_trip|success|lfini",
                                      "SIF001|2025-05-31|manual_trip|success|lfini"}));
  // Bypass 2 ended three days after its planned end.
  EXPECT_EQ(righe(en_, "SELECT s.sif_id, b.status, b.start_date, b.planned_end_date, b.end_date, u.user_uid "
                       "FROM sif_bypass b JOIN sif s ON s.id = b.sif_id JOIN user_profile u ON u.id = b.authorized_by "
                       "ORDER BY b.id"),
            (std::vector<std::string>{"SIF002|active|2025-08-29|2025-09-03|-|pserra",
                                      "SIF001|closed|2025-03-31|2025-04-01|2025-04-04|pserra"}));
  // Three failures. Only the SIF003 one has no closed date.
  EXPECT_EQ(righe(en_, "SELECT s.sif_id, d.model, f.tag_number, f.detected_date, f.failure_mode, f.closed_date "
                       "FROM sif_failure f JOIN sif s ON s.id = f.sif_id JOIN device d ON d.id = f.device_id ORDER BY f.id"),
            (std::vector<std::string>{"SIF001|PT-S2|PT-1012A|2024-09-30|dangerous_undetected|2024-10-05",
                                      "SIF002|LT-R2|LT-1001|2025-02-28|safe_detected|2025-03-02",
                                      "SIF003|LT-R2|LT-1101C|2025-08-21|dangerous_detected|-"}));
  // The statistics count the two real demands and the spurious trip; the manual trip is neither.
  auto statistiche = esercizio_statistiche_calcola(en_, {});
  ASSERT_TRUE(statistiche);
  std::int64_t reali = 0, spuri = 0, manuali = 0, aperti = 0;
  for (const auto& s : *statistiche) {
    reali += s.domande_reali;
    spuri += s.interventi_spuri;
    manuali += s.interventi_manuali;
    for (const auto& g : s.guasti) aperti += g.aperti;
  }
  EXPECT_EQ(reali, 2);
  EXPECT_EQ(spuri, 1);
  EXPECT_EQ(manuali, 1);
  EXPECT_EQ(aperti, 1);
}

// Cyber zones, conduit and risks, and the two versions of the application program.
TEST_F(Esempio, CybersecurityAndApplicationProgram) {
  // Three zones and one conduit; only the conduit lists the zones it connects.
  EXPECT_EQ(righe(en_, "SELECT code, kind, connections, security_level_target, security_level_achieved, includes_sis "
                       "FROM cyber_zone ORDER BY id"),
            (std::vector<std::string>{"Z-SIS|zone||2|2|1", "Z-BPCS|zone||2|2|0", "Z-EWS|zone||2|1|1",
                                      "C-01|conduit|Z-SIS ↔ Z-BPCS|2|2|1"}));
  // The conduit's name as the Italian build writes it.
  EXPECT_EQ(uno(it_, "SELECT name FROM cyber_zone WHERE kind = 'conduit'"), "Condotto SIS–BPCS");
  // Risks in insertion order. The open risk has no residual likelihood or severity yet.
  EXPECT_EQ(righe(en_, "SELECT z.code, r.risk_number <> '', r.risk_level <> '', r.threat_source, r.likelihood, "
                       "r.severity, r.residual_likelihood, r.residual_severity, r.status, r.review_date, r.owner "
                       "FROM cyber_risk r JOIN cyber_zone z ON z.id = r.zone_id ORDER BY r.id"),
            (std::vector<std::string>{"Z-EWS|1|1|malware|4|4|2|4|mitigated|2026-02-28|OT security officer",
                                      "C-01|1|1|external|2|5|1|5|mitigated|2025-12-31|OT security officer",
                                      "Z-EWS|1|1|supplier|3|4|-|-|open|2025-08-16|OT security officer",
                                      "Z-SIS|1|1|insider_accidental|3|3|2|3|accepted|2026-05-31|OT security officer"}));
  // Verified, tested and released by three people; the new version opened for MOC-002 with SIF006 added.
  EXPECT_EQ(righe(en_, "SELECT p.code, p.version, p.status, v.user_uid, p.verification_date, p.test_result, "
                       "p.test_date, r.user_uid, p.release_date, p.checksum, m.request_number, "
                       "(SELECT group_concat(s.sif_id) FROM application_program_sif l JOIN sif s ON s.id = l.sif_id "
                       "WHERE l.application_program_id = p.id) FROM application_program p "
                       "LEFT JOIN user_profile v ON v.id = p.verified_by LEFT JOIN user_profile r ON r.id = p.released_by "
                       "LEFT JOIN modification_request m ON m.id = p.modification_request_id ORDER BY p.id"),
            (std::vector<std::string>{
                "SIS-U100|1.0|released|cvalli|2023-06-30|passed|2023-07-10|pserra|2025-08-31|0x5A3C91E7|-|"
                "SIF001,SIF002,SIF003",
                "SIS-U100|1.1|development|-|-||-|-|-||MOC-002|SIF001,SIF002,SIF003,SIF006"}));
  // Test notes of the released program version.
  EXPECT_EQ(uno(en_, "SELECT test_notes FROM application_program WHERE version = '1.0'"),
            "Tested during FAT with simulated I/O; all C&E lines passed.");
  // The development version's description in the Italian build names the change request it belongs
  // to.
  EXPECT_EQ(uno(it_, "SELECT description FROM application_program WHERE version = '1.1'"),
            "Aggiunge la logica di SIF006 con il nuovo trasmettitore di pressione olio (MOC-002).");
}

// Every stored row, submitted unchanged as an edit, passes its table's rules.
TEST_F(Esempio, EveryRowPassesItsRulesAsAnEdit) {
  // Both builds, every entity table listed in the registry.
  for (Connessione* c : {&en_, &it_}) {
    for (const auto& d : REGISTRO_ENTITA) {
      auto tutte = entita_elenca(*c, d.tabella);
      ASSERT_TRUE(tutte) << d.tabella;
      for (const auto& riga : *tutte) {
        // The stored row is passed as the old state and a copy as the new one, so the edit changes
        // nothing. regole_applica writes into the copy, never into the stored row itself.
        RigaJson copia = riga;
        auto r = regole_applica(*c, d.tabella, &riga, copia);
        EXPECT_TRUE(r) << d.tabella << " " << json_scrivi(riga) << " -> " << (r ? "" : json_scrivi(errore_in_json(r.error())));
      }
    }
  }
}

// Texts the two builds share on purpose: names, codes, standards and units.
const std::set<std::string> UGUALI_AMMESSI = {
    "Sample Engineering (fictitious)", "Riverbend Gas Processing", "Sample Engineering", "Project manager",
    "IEC 61508 SIL 2 (example)", "IEC 61508 SIL 3 (example)", "Sample Certification Body (fictitious)",
    "Paolo Serra", "Chiara Valli", "Thomas Brandt", "Laura Fini", "Administrator",
};

// Looks for English prose left untranslated in the Italian build by comparing it row by row with
// the English one.
TEST_F(Esempio, ItalianBuildLeavesNoEnglishProse) {
  // Prose: two words of three letters or more, the second in lower case, separated by one space.
  const std::regex prosa("[A-Za-z][a-z]{2,} [a-z]{3,}");
  std::set<std::string> trovati;
  // Every new project file gets the same seed rows in these tables, whatever its language.
  const std::set<std::string_view> semi = {"hazard_category", "lopa_target_frequency", "risk_matrix"};
  // Reads each synchronised table except the seed tables from both builds in rowid order, stepping
  // the two results together so that each row of one build meets the matching row of the other.
  for (std::string_view tabella : TABELLE_SINCRONIZZATE) {
    if (semi.contains(tabella)) continue;
    const std::string sql = "SELECT * FROM \"" + std::string(tabella) + "\" ORDER BY rowid";
    auto a = en_.prepara(sql);
    auto b = it_.prepara(sql);
    ASSERT_TRUE(a && b) << tabella;
    while (true) {
      auto pa = a->passo();
      auto pb = b->passo();
      ASSERT_TRUE(pa && pb);
      // Stops at the end of either result; both builds hold the same number of rows per table.
      if (!*pa || !*pb) break;
      for (int i = 0; i < a->colonne(); ++i) {
        // Only columns that hold text in both rows are compared.
        if (a->tipo(i) != SQLITE_TEXT || b->tipo(i) != SQLITE_TEXT) continue;
        const std::string testo = a->testo(i);
        // Text that differs between builds counts as translated. Identical text is a finding only
        // if it looks like prose and is not on the shared list.
        if (testo != b->testo(i) || UGUALI_AMMESSI.contains(testo)) continue;
        // "Open the breaker" would be found at "Open the", while "SIF001 PT-1012A" would not,
        // since neither word is made only of letters.
        if (std::regex_search(testo, prosa)) trovati.insert(std::string(tabella) + "." + a->nome_colonna(i) + ": " + testo);
      }
    }
  }
  // Each finding is reported on its own, so one run lists them all.
  for (const auto& t : trovati) ADD_FAILURE() << t;
}

// Error paths of the build's helpers: internal reference lookups, the language check, hazard
// category lookup, the write-role check and an unknown user.
TEST(EsempioErrori, LookupsAndWriters) {
  ContestoEsempio ctx;
  // A context with nothing in it lacks every reference. The missing name comes back as an internal
  // error, with the name in the detail.
  auto mancante = esempio_id(ctx, "sif9");
  ASSERT_FALSE(mancante);
  EXPECT_EQ(json_scrivi(errore_in_json(mancante.error())),
            R"({"key":"internal.error","params":{"detail":"riferimento interno mancante: sif9"}})");
  // A step's own registry (the document categories) answers a missing key the same way.
  auto categoria = esempio_riferimento_cerca({{"ing", 1}}, "om");
  ASSERT_FALSE(categoria);
  EXPECT_EQ(categoria.error().key, "internal.error");
  EXPECT_EQ(*esempio_riferimento_cerca({{"ing", 1}}, "ing"), 1);
  // The language check trims surrounding whitespace and is case-sensitive, so only "it" with
  // nothing else passes. A space inside, as in "i t", fails.
  for (std::string_view l : {"it", " it ", "\tit\n"}) EXPECT_TRUE(esempio_lingua_italiana(l)) << l;
  for (std::string_view l : {"IT", "en", "", "fr", "i t"}) EXPECT_FALSE(esempio_lingua_italiana(l)) << l;

  test::CartellaTemp d;
  // A new English project file, created without the example, comes with the seeded hazard
  // categories.
  auto c = progetto_file_crea(d / "p.quorvel", NuovoProgetto{"P", "P1", "", "", "", "en"});
  ASSERT_TRUE(c);
  // An unknown category name is not an error: the lookup returns a JSON null.
  auto nessuna = categoria_hazard_id(*c, "No such category");
  ASSERT_TRUE(nessuna);
  EXPECT_TRUE(nessuna->is_null());
  auto meccanica = categoria_hazard_id(*c, "Mechanical");
  ASSERT_TRUE(meccanica);
  EXPECT_TRUE(meccanica->is_number_integer());
  // A writer acting as someone without the table's write role stops with the permission error.
  ASSERT_TRUE(c->esegui("INSERT INTO user_profile (global_uid, user_uid, display_name, active) "
                        "VALUES ('g-t', 'tm', 'T M', 1); INSERT INTO user_role (user_profile_id, role, global_uid) "
                        "VALUES (last_insert_rowid(), 'team_member', 'g-r')"));
  auto tm = utente_per_uid_leggi(*c, "tm");
  ASSERT_TRUE(tm);
  EXPECT_EQ(tm->ruoli, std::vector<std::string>{"team_member"});
  // Writing a C&E matrix row as that user is refused with auth.forbidden.
  auto negato = esempio_riga_crea(*c, *tm, "ce_matrix", Json{{"matrix_id", "CE-9"}});
  ASSERT_FALSE(negato);
  EXPECT_EQ(negato.error().key, "auth.forbidden");
  // An unknown user id is an error of its own, distinct from the permission error.
  EXPECT_EQ(utente_per_uid_leggi(*c, "nobody").error().key, "user.not_found");
}

// A path where anything exists is refused before any work and left as it was.
TEST(EsempioErrori, ExistingPathStaysUntouched) {
  test::CartellaTemp d;
  const fs::path p = d / "demo.quorvel";
  { std::ofstream(p) << "mine"; }
  // The existing file makes the build fail with project.file_exists, and the path is given as a
  // parameter.
  auto r = progetto_esempio_crea(p, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(json_scrivi(errore_in_json(r.error())),
            json_scrivi(errore_in_json(errore_crea("project.file_exists").con("path", p.string()))));
  // The file keeps its own content, and no other entry appears beside it.
  EXPECT_EQ(test::file_byte(p), "mine");
  EXPECT_EQ(voci_cartella(d.percorso()), 1u);
}

// A write that fails anywhere in the build, or a disk that is gone from some point on, leaves no file at
// the path and no temporary file beside it.
TEST(EsempioErrori, FailedBuildLeavesNothing) {
  test::CartellaTemp d;
  const fs::path p = d / "demo.quorvel";
  std::int64_t scritture = 0;
  {
    // Counting run: the build must succeed with the injector set to position 0, and the number of
    // writes it counted then sets the points to fail at.
    VfsGuasti vfs;
    vfs.fallisci_al(0, false, static_cast<unsigned>(ChiamataVfs::scrittura));
    auto r = progetto_esempio_crea(p, false);
    ASSERT_TRUE(r);
    scritture = vfs.chiamate();
  }
  // More than a thousand writes, so the fractions below fall on distinct points spread through the
  // build.
  ASSERT_GT(scritture, 1000);
  // The counting run's file is removed, so each failing run starts from an empty folder.
  fs::remove(p);
  // With 2000 writes, for example, the failing points are the writes numbered 1, 400, 1000, 1600,
  // 1999 and 2000.
  for (std::int64_t n : {std::int64_t{1}, scritture / 5, scritture / 2, scritture * 4 / 5, scritture - 1, scritture}) {
    // Each point fails once only, or on that write and every one after it.
    for (bool persistente : {false, true}) {
      VfsGuasti vfs;
      vfs.fallisci_al(n, persistente, static_cast<unsigned>(ChiamataVfs::scrittura));
      auto r = progetto_esempio_crea(p, false);
      // The fault must actually be reached and the build must report the failure. The folder must
      // then be empty: no project file and no temporary file.
      EXPECT_TRUE(vfs.colpito()) << n;
      EXPECT_FALSE(r) << n << (persistente ? " from then on" : "");
      EXPECT_EQ(voci_cartella(d.percorso()), 0u) << n;
    }
  }
}

// Each file step after the build (sync, rename into place) failed in turn: until the example is in place,
// a failure leaves nothing in the folder; the folder's own sync comes after the rename and is not a failure.
TEST(EsempioErrori, FailedFileStepsLeaveNothing) {
  test::CartellaTemp d;
  const fs::path p = d / "demo.quorvel";
  AmbienteFileGuasti guasti;
  // Installs the fault-injecting file environment for the lifetime of this object, so the builds
  // below go through it.
  AmbienteFileInstallato installato(guasti);
  // Fails file step 1, then step 2, and so on. A build that still fails after 19 steps breaks the
  // bound of 20.
  for (std::int64_t n = 1;; ++n) {
    ASSERT_LT(n, 20) << "the example never completes";
    guasti.fallisci_al(n);
    auto r = progetto_esempio_crea(p, false);
    // The loop ends on the first run where the fault was not reached or the build succeeded
    // anyway. That run must have succeeded, leaving only the finished file in the folder.
    if (!guasti.colpito() || r) {
      EXPECT_TRUE(r) << guasti.passo_fallito();
      EXPECT_EQ(d.voci(), std::vector<std::string>{"demo.quorvel"});
      break;
    }
    // A run that did fail must have left the folder empty.
    EXPECT_EQ(voci_cartella(d.percorso()), 0u) << guasti.passo_fallito();
  }
}


}  // namespace
}  // namespace qrv::db
