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
#include "qrv-db/regole/regole.h"
#include "qrv-db/sif/matrici.h"
#include "qrv-db/tests/supporto.h"

namespace qrv::db {
namespace {
namespace fs = std::filesystem;

std::size_t voci_cartella(const fs::path& d) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator()));
}

class Esempio : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cartella_ = new test::CartellaTemp();
    orologio_avvia_da(*rfc3339_leggi("2025-08-31T10:00:00Z"));
    for (bool italiano : {false, true}) {
      auto r = progetto_esempio_crea(percorso(italiano), italiano);
      ASSERT_TRUE(r) << json_scrivi(errore_in_json(r.error()));
      (italiano ? risultato_it_ : risultato_en_) = std::move(*r);
    }
    orologio_ripristina();
  }
  static void TearDownTestSuite() { delete cartella_; }
  static fs::path percorso(bool italiano) { return cartella_->percorso() / (italiano ? "it.quorvel" : "en.quorvel"); }

  void SetUp() override {
    en_ = std::move(*Connessione::apri(percorso(false)));
    it_ = std::move(*Connessione::apri(percorso(true)));
  }

  // Each row of the query as "a|b|c" (null as "-"), in order.
  static std::vector<std::string> righe(Connessione& c, const std::string& sql) {
    std::vector<std::string> out;
    auto st = c.prepara(sql);
    EXPECT_TRUE(st) << sql;
    if (!st) return out;
    while (true) {
      auto r = st->passo();
      EXPECT_TRUE(r) << sql;
      if (!r || !*r) break;
      std::string riga;
      for (int i = 0; i < st->colonne(); ++i) riga += (i ? "|" : "") + test::testo_di(*st, i);
      out.push_back(riga);
    }
    return out;
  }
  static std::string uno(Connessione& c, const std::string& sql) {
    auto r = righe(c, sql);
    return r.size() == 1 ? r[0] : "<" + std::to_string(r.size()) + " rows>";
  }

  static inline test::CartellaTemp* cartella_ = nullptr;
  static inline RisultatoEsempio risultato_en_, risultato_it_;
  Connessione en_, it_;
};

TEST_F(Esempio, ResultUsersSettingsAndProject) {
  EXPECT_EQ(risultato_en_.nomeProgetto, "Gas compression unit — Unit 100 (example)");
  EXPECT_EQ(risultato_it_.nomeProgetto, "Unità di compressione gas — Unità 100 (esempio)");
  EXPECT_EQ(risultato_en_.codiceProgetto, "EX-U100");
  EXPECT_EQ(risultato_en_.utentiSenzaPassword, (std::vector<std::string>{"pserra", "cvalli", "tbrandt", "lfini"}));
  EXPECT_TRUE(risultato_en_.versionUid && !risultato_en_.versionUid->empty());
  std::map<std::string, std::int64_t> conteggi(risultato_en_.conteggi.begin(), risultato_en_.conteggi.end());
  EXPECT_TRUE(std::is_sorted(risultato_en_.conteggi.begin(), risultato_en_.conteggi.end()));
  for (const auto& [t, n] : risultato_en_.conteggi) EXPECT_GT(n, 0) << t;
  const std::map<std::string, std::int64_t> attesi = {
      {"user_profile", 5}, {"project", 1},     {"hazop_study", 1},  {"hazop_study_member", 4}, {"hazop_node", 3},
      {"hazop_entry", 7},  {"hazard", 8},      {"lopa_scenario", 4}, {"lopa_layer", 7},        {"ce_matrix", 6},
      {"ce_io", 18},       {"device", 12},     {"device_component", 3}, {"sif", 6},            {"sif_device", 19},
      {"sil_verification", 7}, {"modification_request", 1}, {"sil_validation", 3}, {"proof_test", 4},
      {"srs", 6}, {"srs_cross_reference", 5}, {"srs_attachment", 1}, {"srs_comment", 3}};
  for (const auto& [t, n] : attesi) EXPECT_EQ(conteggi[t], n) << t;
  EXPECT_FALSE(conteggi.contains("bypass_log"));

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
  EXPECT_EQ(uno(it_, "SELECT job_title FROM user_profile WHERE user_uid = 'tbrandt'"),
            "Ingegnere di sicurezza funzionale (verificatore)");
  EXPECT_EQ(uno(en_, "SELECT COUNT(*) FROM user_profile WHERE password_hash IS NOT NULL"), "1");

  EXPECT_EQ(righe(en_, "SELECT key, value, config_type, description FROM setting WHERE config_type = 'report' "
                       "ORDER BY id"),
            (std::vector<std::string>{"organization_name|Sample Engineering (fictitious)|report|",
                                      "header_lines|Unit 100 gas compression — example project\nNot for real use|report|",
                                      "footer_text|Quorvel example project — invented data|report|"}));
  EXPECT_EQ(uno(it_, "SELECT value FROM setting WHERE key = 'header_lines'"),
            "Unità 100 compressione gas — progetto di esempio\nNon per uso reale");
  EXPECT_EQ(uno(en_, "SELECT m.user_uid, s.user_uid, p.start_date, p.target_completion_date, p.status, "
                     "p.progress_percentage FROM project p JOIN user_profile m ON m.id = p.project_manager_id "
                     "JOIN user_profile s ON s.id = p.safety_engineer_id"),
            "pserra|cvalli|2023-02-28|2026-02-28|active|75");
  // Saved as the first version: nothing left unsaved, and normal durability again.
  EXPECT_EQ(uno(en_, "SELECT COUNT(*) FROM dirty_entity"), "0");
  EXPECT_EQ(uno(en_, "SELECT COUNT(*) || '|' || max(message) FROM version"), "1|Example project");
  EXPECT_EQ(uno(it_, "SELECT max(message) FROM version"), "Progetto di esempio");
  EXPECT_EQ(uno(en_, "PRAGMA journal_mode"), "delete");
}

TEST_F(Esempio, HazardAnalysis) {
  EXPECT_EQ(uno(en_, "SELECT h.title, c.name, h.status, r.user_uid, a.user_uid, h.approval_date, h.operating_conditions "
                     "FROM hazard h JOIN hazard_category c ON c.id = h.category_id "
                     "JOIN user_profile r ON r.id = h.reviewed_by JOIN user_profile a ON a.id = h.approved_by "
                     "WHERE h.hazard_id = 'HZ001'"),
            "Overpressure of compressor K-100 discharge piping|Fire & Explosion|approved|tbrandt|pserra|2023-04-30|"
            "Normal operation, start-up");
  EXPECT_EQ(righe(en_, "SELECT hazard_id, status, reviewed_by IS NOT NULL, approved_by IS NOT NULL, approval_date "
                       "FROM hazard ORDER BY hazard_id"),
            (std::vector<std::string>{"HZ001|approved|1|1|2023-04-30", "HZ002|approved|1|1|2023-04-30",
                                      "HZ003|approved|1|1|2023-04-30", "HZ004|approved|1|1|2023-04-30",
                                      "HZ005|approved|1|1|2023-04-30", "HZ006|approved|1|1|2023-04-30",
                                      "HZ007|draft|0|0|-", "HZ008|review|1|0|-"}));
  EXPECT_EQ(uno(en_, "SELECT recommendation, action_required, action_owner_id, action_due_date FROM hazop_entry "
                     "WHERE parameter = 'pressure' AND guide_word = 'less'"),
            "|0|-|-");
  EXPECT_EQ(uno(en_, "SELECT u.user_uid, e.action_due_date FROM hazop_entry e JOIN user_profile u "
                     "ON u.id = e.action_owner_id WHERE e.parameter = 'temperature'"),
            "cvalli|2025-09-30");
  EXPECT_EQ(uno(it_, "SELECT deviation FROM hazop_entry WHERE parameter = 'composition'"),
            "Composizione diversa da quella di progetto");
  EXPECT_NE(uno(en_, "SELECT deviation FROM hazop_entry WHERE parameter = 'composition'"),
            "Composizione diversa da quella di progetto");
  EXPECT_EQ(righe(en_, "SELECT node_number, drawing_reference, sort_order FROM hazop_node ORDER BY id"),
            (std::vector<std::string>{"N1|U100-PID-002|0", "N2|U100-PID-001|1", "N3|U100-PID-003|2"}));
  EXPECT_EQ(uno(en_, "SELECT study_date || '|' || status FROM hazop_study"), "2023-03-31|approved");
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

TEST_F(Esempio, MatricesAndDevices) {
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
  EXPECT_EQ(righe(en_, "SELECT tag_number, trip_condition, trip_value, units, input_range FROM ce_io "
                       "WHERE tag_number LIKE 'BE-%' ORDER BY id"),
            (std::vector<std::string>{"BE-2001A|=|0.0||", "BE-2001B|=|0.0||"}));
  EXPECT_EQ(uno(en_, "SELECT COUNT(*) FROM ce_io i JOIN ce_matrix m ON m.id = i.matrix_id WHERE i.io_type = 'output' "
                     "AND (i.trip_value IS NOT NULL OR i.accuracy <> '' OR i.action_description <> m.safe_state_description)"),
            "0");
  EXPECT_EQ(uno(en_, "SELECT COUNT(*) FROM ce_io WHERE io_type = 'input' AND (action_description <> '' "
                     "OR normal_position <> '' OR fail_safe_position <> '' OR device_type <> 'Transmitter')"),
            "0");
  EXPECT_EQ(uno(it_, "SELECT group_concat(DISTINCT device_type) FROM ce_io"), "Trasmettitore,Elemento finale");
  EXPECT_EQ(uno(it_, "SELECT group_concat(DISTINCT cause_type) FROM ce_matrix"), "Deviazione di processo");

  const auto pt = righe(en_, "SELECT sff_hft0, certificate_number, certification_body, certificate_expiry FROM device "
                             "WHERE model = 'PT-S2'");
  ASSERT_EQ(pt.size(), 1u);
  auto sff = en_.intero("SELECT abs(sff_hft0 - 480.0 / 520.0) < 1e-12 FROM device WHERE model = 'PT-S2'");
  EXPECT_EQ(sff.value_or(0), 1);
  EXPECT_TRUE(pt[0].ends_with("|EX-PT-S2-0001|Sample Certification Body (fictitious)|2027-02-28")) << pt[0];
  EXPECT_EQ(uno(en_, "SELECT certificate_number, certification_body, certificate_expiry, systematic_capability, "
                     "sff_hft0 FROM device WHERE model = 'PS-E1'"),
            "||-|-|0.25");
  EXPECT_EQ(righe(en_, "SELECT model, firmware_version FROM device WHERE test_interval = 120"),
            (std::vector<std::string>{"LS-1oo2D|3.2.1"}));
  EXPECT_EQ(uno(en_, "SELECT is_composite FROM device WHERE model = 'SDV-ASSY'"), "1");
  EXPECT_EQ(righe(en_, "SELECT d.model, c.voting, c.quantity, c.sort_order FROM device_component c "
                       "JOIN device d ON d.id = c.device_id JOIN device p ON p.id = c.parent_id "
                       "WHERE p.model = 'SDV-ASSY' ORDER BY c.sort_order"),
            (std::vector<std::string>{"BV-T|1oo1|1|0", "SRA-P|1oo1|1|1", "SOV-32|1oo1|1|2"}));
}

TEST_F(Esempio, SifsAndTheirDevices) {
  EXPECT_EQ(righe(en_, "SELECT s.sif_id, m.matrix_id, (SELECT group_concat(d.subsystem || ':' || d.sort_order) FROM "
                       "(SELECT * FROM sif_device WHERE sif_id = s.id ORDER BY sort_order) d) FROM sif s "
                       "JOIN ce_matrix m ON m.id = s.ce_matrix_id ORDER BY s.id"),
            (std::vector<std::string>{"SIF001|CE-001|input:0,logic:1,output:2,output:3",
                                      "SIF002|CE-002|input:0,logic:1,output:2", "SIF003|CE-003|input:0,logic:1,output:2",
                                      "SIF004|CE-004|input:0,logic:1,output:2", "SIF005|CE-005|input:0,logic:1,output:2",
                                      "SIF006|CE-006|input:0,logic:1,output:2"}));
  EXPECT_EQ(uno(en_, "SELECT demand_mode, rrf_required FROM sif WHERE sif_id = 'SIF005'"), "high|-");
  EXPECT_EQ(uno(en_, "SELECT pfd_model, mission_time_years, mttr_hours, input_beta_d FROM sif WHERE sif_id = 'SIF003'"),
            "extended|20.0|8.0|0.05");
  EXPECT_EQ(uno(en_, "SELECT COUNT(*) FROM sif_device WHERE (subsystem = 'input' AND (safe_state <> 'Trip' OR "
                     "logic_description <> '')) OR (subsystem = 'logic' AND (logic_description = '' OR safe_state <> '')) "
                     "OR (subsystem <> 'input' AND (trip_value IS NOT NULL OR trip_condition <> ''))"),
            "0");
  EXPECT_EQ(uno(it_, "SELECT group_concat(DISTINCT safe_state) FROM sif_device WHERE subsystem = 'input'"), "Intervento");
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

TEST_F(Esempio, VerificationsChangeRequestValidationsAndProofTests) {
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
  EXPECT_EQ(uno(en_, "SELECT probabilistic_constraint_confirmed || architecture_constraint_confirmed || "
                     "device_data_confirmed || '|' || device_data_notes FROM sil_verification v JOIN sif s "
                     "ON s.id = v.sif_id WHERE s.sif_id = 'SIF005'"),
            "100|Waiting for the flame detector safety manual (revision C).");
  EXPECT_EQ(righe(en_, "SELECT sif_id, status, input_beta_factor FROM sif ORDER BY sif_id"),
            (std::vector<std::string>{"SIF001|operational|0.05", "SIF002|operational|0.05", "SIF003|validation|0.1",
                                      "SIF004|verification|0.05", "SIF005|verification|0.1", "SIF006|design|0.05"}));
  EXPECT_EQ(uno(en_, "SELECT m.request_number, m.status, m.request_date, m.approval_date, m.implementation_date, "
                     "a.user_uid, m.verification_notes FROM modification_request m "
                     "JOIN user_profile a ON a.id = m.approved_by"),
            "MOC-001|verified|2023-06-05|2023-06-10|2023-06-30|pserra|"
            "Installation checked on site; SIL verification revision 2 approved.");
  EXPECT_EQ(righe(en_, "SELECT s.sif_id, v.status, v.validation_result, v.factory_acceptance_test_date, "
                       "v.design_review_date, v.installation_review_date, v.commissioning_review_date, "
                       "v.proof_testing_date, v.functional_testing_date, v.validation_date FROM sil_validation v "
                       "JOIN sif s ON s.id = v.sif_id ORDER BY s.sif_id"),
            (std::vector<std::string>{
                "SIF001|completed|1|2023-06-30|2023-05-31|2023-08-11|2023-08-21|2023-08-26|2023-08-29|2023-08-31",
                "SIF002|completed|1|2023-06-30|2023-05-31|2023-08-11|2023-08-21|2023-08-26|2023-08-29|2023-08-31",
                "SIF003|in_progress|-|2025-06-30|2025-06-05|2025-07-31|-|-|-|-"}));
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
  EXPECT_EQ(uno(en_, "SELECT r.functional_requirement FROM srs r JOIN sif f ON f.id = r.sif_id WHERE f.sif_id = 'SIF002'"),
            "On demand the function shall: Open the motor breaker.");
  EXPECT_EQ(uno(en_, "SELECT r.functional_requirement || '|' || (SELECT COUNT(*) FROM srs_revision WHERE srs_id = r.id) "
                     "FROM srs r JOIN sif f ON f.id = r.sif_id WHERE f.sif_id = 'SIF001'"),
            "On demand the function shall close SDV-1014 within 3 s and open the K-100-M breaker; either action alone "
            "brings the process to the safe state.|1");
  EXPECT_EQ(righe(en_, "SELECT f.sif_id, x.reference_type, x.reference_number FROM srs_cross_reference x "
                       "JOIN srs r ON r.id = x.srs_id JOIN sif f ON f.id = r.sif_id ORDER BY x.id"),
            (std::vector<std::string>{"SIF001|hazard_analysis|U100-REP-001", "SIF001|pid|U100-PID-001",
                                      "SIF001|operating_procedure|U100-PRO-002", "SIF001|standard|IEC 61511-1:2016",
                                      "SIF003|other_srs|SRS-EX-U100-SIF001"}));
  EXPECT_EQ(uno(en_, "SELECT a.file_name, a.attachment_type, a.version, a.file_size, a.title FROM srs_attachment a"),
            "U100-LOOP-1012.pdf|drawing|B|" + std::to_string(esempio_schema_loop_pdf(false).size()) +
                "|Loop diagram PT-1012A/B");
  EXPECT_EQ(righe(en_, "SELECT f.sif_id, c.comment_type, c.priority, c.status, u.user_uid, c.resolution, "
                       "c.resolved_date IS NOT NULL FROM srs_comment c JOIN srs r ON r.id = c.srs_id "
                       "JOIN sif f ON f.id = r.sif_id LEFT JOIN user_profile u ON u.id = c.resolved_by ORDER BY c.id"),
            (std::vector<std::string>{
                "SIF003|clarification|medium|resolved|cvalli|Yes, local reset at the valve after the control room "
                "reset.|1",
                "SIF004|clarification|low|open|-||0", "SIF004|change_request|high|open|-||0"}));
  EXPECT_EQ(uno(it_, "SELECT title FROM srs WHERE document_number = 'SRS-EX-U100-SIF003'"),
            "Specifica dei requisiti di sicurezza — SIF003");
}

// Every stored row, submitted unchanged as an edit, passes its table's rules.
TEST_F(Esempio, EveryRowPassesItsRulesAsAnEdit) {
  for (Connessione* c : {&en_, &it_}) {
    for (const auto& d : REGISTRO_ENTITA) {
      auto tutte = entita_elenca(*c, d.tabella);
      ASSERT_TRUE(tutte) << d.tabella;
      for (const auto& riga : *tutte) {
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

TEST_F(Esempio, ItalianBuildLeavesNoEnglishProse) {
  // Prose: two words of three letters or more, the second in lower case, separated by one space.
  const std::regex prosa("[A-Za-z][a-z]{2,} [a-z]{3,}");
  std::set<std::string> trovati;
  // Every new project file gets the same seed rows in these tables, whatever its language.
  const std::set<std::string_view> semi = {"hazard_category", "lopa_target_frequency", "risk_matrix"};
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
      if (!*pa || !*pb) break;
      for (int i = 0; i < a->colonne(); ++i) {
        if (a->tipo(i) != SQLITE_TEXT || b->tipo(i) != SQLITE_TEXT) continue;
        const std::string testo = a->testo(i);
        if (testo != b->testo(i) || UGUALI_AMMESSI.contains(testo)) continue;
        if (std::regex_search(testo, prosa)) trovati.insert(std::string(tabella) + "." + a->nome_colonna(i) + ": " + testo);
      }
    }
  }
  for (const auto& t : trovati) ADD_FAILURE() << t;
}

TEST(EsempioErrori, LookupsAndWriters) {
  ContestoEsempio ctx;
  auto mancante = esempio_id(ctx, "sif9");
  ASSERT_FALSE(mancante);
  EXPECT_EQ(json_scrivi(errore_in_json(mancante.error())),
            R"({"key":"internal.error","params":{"detail":"riferimento interno mancante: sif9"}})");
  for (std::string_view l : {"it", " it ", "\tit\n"}) EXPECT_TRUE(esempio_lingua_italiana(l)) << l;
  for (std::string_view l : {"IT", "en", "", "fr", "i t"}) EXPECT_FALSE(esempio_lingua_italiana(l)) << l;

  test::CartellaTemp d;
  auto c = progetto_file_crea(d / "p.quorvel", NuovoProgetto{"P", "P1", "", "", "", "en"});
  ASSERT_TRUE(c);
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
  auto negato = esempio_riga_crea(*c, *tm, "ce_matrix", Json{{"matrix_id", "CE-9"}});
  ASSERT_FALSE(negato);
  EXPECT_EQ(negato.error().key, "auth.forbidden");
  EXPECT_EQ(utente_per_uid_leggi(*c, "nobody").error().key, "user.not_found");
}

// A path where anything exists is refused before any work and left as it was.
TEST(EsempioErrori, ExistingPathStaysUntouched) {
  test::CartellaTemp d;
  const fs::path p = d / "demo.quorvel";
  { std::ofstream(p) << "mine"; }
  auto r = progetto_esempio_crea(p, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(json_scrivi(errore_in_json(r.error())),
            json_scrivi(errore_in_json(errore_crea("project.file_exists").con("path", p.string()))));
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
    VfsGuasti vfs;
    vfs.fallisci_al(0, false, static_cast<unsigned>(ChiamataVfs::scrittura));
    auto r = progetto_esempio_crea(p, false);
    ASSERT_TRUE(r);
    scritture = vfs.chiamate();
  }
  ASSERT_GT(scritture, 1000);
  fs::remove(p);
  for (std::int64_t n : {std::int64_t{1}, scritture / 5, scritture / 2, scritture * 4 / 5, scritture - 1, scritture}) {
    for (bool persistente : {false, true}) {
      VfsGuasti vfs;
      vfs.fallisci_al(n, persistente, static_cast<unsigned>(ChiamataVfs::scrittura));
      auto r = progetto_esempio_crea(p, false);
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
  AmbienteFileInstallato installato(guasti);
  for (std::int64_t n = 1;; ++n) {
    ASSERT_LT(n, 20) << "the example never completes";
    guasti.fallisci_al(n);
    auto r = progetto_esempio_crea(p, false);
    if (!guasti.colpito() || r) {
      EXPECT_TRUE(r) << guasti.passo_fallito();
      EXPECT_EQ(d.voci(), std::vector<std::string>{"demo.quorvel"});
      break;
    }
    EXPECT_EQ(voci_cartella(d.percorso()), 0u) << guasti.passo_fallito();
  }
}


}  // namespace
}  // namespace qrv::db
