// Validation rules through the generic insert and update: one table of cases per rule set.
#include <gtest/gtest.h>

#include "qrv-base/regex.h"
#include "qrv-base/tempo.h"
#include "qrv-db/regole/regole.h"
#include "qrv-db/tests/entita_supporto.h"

using namespace qrv;
using namespace qrv::db;
using qrv::test::J;

namespace {

// One insert: the expected error key ("ok" for success) and, on success, expected stored values.
struct Caso {
  // Table name handed to entita_crea_in_transazione; it is also printed in the trace of each case.
  const char* tabella;
  // JSON text of the row, parsed by J before the insert.
  const char* riga;
  // Compared with chiave(r) of the insert result, so it holds either "ok" or the exact error key,
  // such as "validation.duplicate_code".
  const char* atteso;
  // Every key here is compared with the same key of the returned row; keys left out are not
  // checked, so the default "{}" checks nothing.
  const char* valori = "{}";  // subset of the stored row
  // Compared as text with json_scrivi of the error's params, so it must match that output exactly,
  // key order included; left null, params are not checked at all.
  const char* parametri = nullptr;  // expected error params, when given
};

// Cases run against the connection c_ and the actor admin_ of qrv::test::ProgettoTest, so all
// cases of one test share one database.
class Regole : public qrv::test::ProgettoTest {
 protected:
  // Cases run in order on the same connection, and a successful case leaves its row behind:
  // duplicate-code cases rely on an earlier case, or an earlier insert, having stored the code
  // first.
  void esegui(const std::vector<Caso>& casi) {
    for (const auto& caso : casi) {
      // A failing case does not stop the loop, so each failure is tagged with its table and row
      // text to tell the cases apart.
      SCOPED_TRACE(std::string(caso.tabella) + " " + caso.riga);
      auto r = entita_crea_in_transazione(c_, admin_, caso.tabella, J(caso.riga));
      // On failure the whole error, key and params, is appended to the message.
      EXPECT_EQ(chiave(r), caso.atteso) << (r ? "" : json_scrivi(errore_in_json(r.error())));
      // Params are checked only for a failed insert whose case gives them.
      if (!r && caso.parametri) {
        EXPECT_EQ(json_scrivi(errore_in_json(r.error())["params"]), caso.parametri);
      }
      // A failed insert returns no row, so there are no stored values to compare.
      if (!r) continue;
      auto attesi = J(caso.valori);
      // The returned row shows what the rules rewrote, e.g. " hz001 " coming back as "HZ001".
      for (auto it = attesi.begin(); it != attesi.end(); ++it) EXPECT_EQ((*r)[it.key()], *it) << it.key();
    }
  }
  // Returns "ok" or the full error as JSON text, so a single string comparison checks key and
  // params together.
  std::string aggiorna(std::string_view tabella, std::int64_t id, std::string_view dati) {
    auto r = entita_aggiorna_in_transazione(c_, admin_, tabella, id, J(dati));
    return r ? "ok" : json_scrivi(errore_in_json(r.error()));
  }
};

}  // namespace

// Only the srs row goes through rule checks here; the comment row is stored as given.
TEST_F(Regole, TablesWithoutRulesAreWrittenUnchanged) {
  auto s = sif();
  // The SRS row exists only to be the parent of the comment below.
  auto srs_id = inserisci("srs", R"({"sif_id":)" + std::to_string(s) +
                                     R"(,"document_number":"SRS-1","title":"t","sil_requirement":2,"pfd_target":0.01,
                                        "response_time_requirement":1,"proof_test_interval":12})");
  // The spaces around "  x  " survive, unlike codes in tables with rules, which are trimmed.
  esegui({{"srs_comment", (R"({"srs_id":)" + std::to_string(srs_id) + R"(,"comment":"  x  "})").c_str(), "ok",
           R"({"comment":"  x  "})"}});
}

TEST_F(Regole, HazardAnalysisAndCauseEffect) {
  // Gives the one risk cell the hazard cases hit: severity 3 with likelihood 4 yields risk "high"
  // and SIL target 2.
  matrice_rischio(3, 4, "high", 2);
  // Severity 4 maps to target frequency 1e-5, which scenario L1 below takes when it brings none.
  ASSERT_TRUE(c_.esegui_con("INSERT INTO lopa_target_frequency (global_uid, severity, target_frequency) VALUES (?1, 4, 1e-5)",
                            {uuid_v7_genera()}));
  // Two studies and one node under S1; node number N1 may be repeated under S2 but not under S1.
  auto studio1 = inserisci("hazop_study", R"({"study_id":"S1","title":"t"})");
  auto studio2 = inserisci("hazop_study", R"({"study_id":"S2","title":"t"})");
  auto nodo = inserisci("hazop_node", R"({"study_id":)" + std::to_string(studio1) + R"(,"node_number":"N1","name":"n"})");
  const std::string n = std::to_string(nodo), s1 = std::to_string(studio1), s2 = std::to_string(studio2);
  // Left open so each case appends its own fields and closes the brace.
  const std::string entry = R"({"node_id":)" + n + R"(,"parameter":"flow","guide_word":"no")";
  // " hz001 " is trimmed and upper-cased to HZ001 and the matrix cell replaces the caller's "low"
  // and 0; the next HZ001 then collides. Severity "x" is read as 0, so the missing cell is
  // reported as severity 0, likelihood 2. A HAZOP deviation is composed from guide word and
  // parameter ("No / Not Flow") unless given; without both severity and likelihood the caller's
  // risk values are dropped. L2 keeps its explicit 0 and L3's text "1e-3" is stored as a number. A
  // pfd of 0 counts as given. CE1 takes SIL 2 from hazard 1.
  esegui({
      // hazard: code normalised, cell overrides the caller's values
      {"hazard", R"({"hazard_id":" hz001 ","title":"t","severity":3,"likelihood":4,"risk_level":"low","sil_target":0})",
       "ok", R"({"hazard_id":"HZ001","risk_level":"high","sil_target":2})"},
      {"hazard", R"({"hazard_id":"HZ001","title":"t","severity":3,"likelihood":4})", "validation.duplicate_code",
       "{}", R"({"field":"hazard_id","value":"HZ001"})"},
      {"hazard", R"({"hazard_id":"HZ1","title":"t","severity":3,"likelihood":4})", "validation.hazard_id_format", "{}",
       R"({"value":"HZ1"})"},
      {"hazard", R"({"hazard_id":"HZ0001","title":"t","severity":3,"likelihood":4})", "validation.hazard_id_format"},
      {"hazard", R"({"hazard_id":"HZ003","title":"t","severity":"x","likelihood":2})", "validation.risk_matrix_cell_missing",
       "{}", R"({"likelihood":2,"severity":0})"},
      {"hazard", R"({"hazard_id":"HZ004","title":" ","severity":1,"likelihood":1})", "validation.required", "{}",
       R"({"field":"title"})"},
      // studies and nodes: node numbers are unique per study only
      {"hazop_study", R"({"study_id":"S1","title":"t"})", "validation.duplicate_code"},
      {"hazop_node", (R"({"study_id":)" + s2 + R"(,"node_number":"N1","name":"n"})").c_str(), "ok"},
      {"hazop_node", (R"({"study_id":)" + s1 + R"(,"node_number":"N1","name":"n"})").c_str(), "validation.duplicate_code"},
      // HAZOP entries: composed deviation, cell only with both values
      {"hazop_entry", (entry + "}").c_str(), "ok", R"({"deviation":"No / Not Flow","risk_level":"","sil_target":null})"},
      {"hazop_entry", (entry + R"(,"severity":3,"risk_level":"low","sil_target":1})").c_str(), "ok",
       R"({"risk_level":"","sil_target":null})"},
      {"hazop_entry", (entry + R"(,"severity":3,"likelihood":4,"deviation":"mine"})").c_str(), "ok",
       R"({"deviation":"mine","risk_level":"high","sil_target":2})"},
      {"hazop_entry", (R"({"node_id":)" + n + R"(,"guide_word":"no"})").c_str(), "validation.required"},
      // LOPA: target frequency by severity when none is given
      {"lopa_scenario", R"({"scenario_id":"L1","title":"t","severity":4,"initiating_event_frequency":0.1})", "ok",
       R"({"target_frequency":1e-5})"},
      {"lopa_scenario", R"({"scenario_id":"L2","title":"t","severity":2,"initiating_event_frequency":0.1,"target_frequency":0})",
       "ok", R"({"target_frequency":0.0})"},
      {"lopa_scenario", R"({"scenario_id":"L3","title":"t","severity":4,"initiating_event_frequency":0.1,"target_frequency":"1e-3"})",
       "ok", R"({"target_frequency":1e-3})"},
      {"lopa_scenario", R"({"scenario_id":"L1","title":"t","severity":4,"initiating_event_frequency":0.1})",
       "validation.duplicate_code"},
      {"lopa_layer", R"({"scenario_id":1,"layer_type":"bpcs"})", "validation.required", "{}", R"({"field":"pfd"})"},
      {"lopa_layer", R"({"scenario_id":1,"layer_type":"bpcs","pfd":0})", "ok"},
      // cause and effect: votings, SIL target from the hazard
      {"ce_matrix", R"({"matrix_id":"CE1","hazard_id":1,"sil_target":0,"input_voting_required":" 2oo3 "})", "ok",
       R"({"sil_target":2,"input_voting_required":" 2oo3 ","logic_voting_required":"1oo1","output_voting_required":"1oo1"})"},
      {"ce_matrix", R"({"matrix_id":"CE3","sil_target":3})", "ok", R"({"sil_target":3})"},
      {"ce_matrix", R"({"matrix_id":"CE4","output_voting_required":"3oo2"})", "validation.voting", "{}",
       R"({"field":"output_voting_required","value":"3oo2"})"},
      {"ce_io", R"({"matrix_id":1,"io_type":"input"})", "validation.required", "{}", R"({"field":"tag_number"})"},
  });
  // Risk values are protected from the front end; other writers (imports) may bring their own when the
  // matrix has no cell for them.
  auto h = inserisci("hazard", R"({"hazard_id":"HZ002","title":"t","severity":1,"likelihood":1,"risk_level":"high","sil_target":1})");
  // Severity 1 with likelihood 1 has no cell, so the "high" brought through inserisci is kept
  // rather than recomputed.
  EXPECT_EQ(carica("hazard", h)["risk_level"], "high");
  // Same for a HAZOP entry: no cell for 1 and 1, so its own SIL target 1 stays.
  auto e = inserisci("hazop_entry", entry + R"(,"severity":1,"likelihood":1,"risk_level":"low","sil_target":1})");
  EXPECT_EQ(carica("hazop_entry", e)["sil_target"], 1);
  // A matrix pointing at a hazard that has no row takes SIL target 0.
  auto ce = J(R"({"matrix_id":"CE9","hazard_id":77})");
  // regole_applica rewrites ce in place, so the derived value is read back from the same object.
  ASSERT_TRUE(regole_applica(c_, "ce_matrix", nullptr, ce));
  EXPECT_EQ(ce["sil_target"], 0);
  // An update that keeps the code passes; moving the node into the other study collides there.
  EXPECT_EQ(aggiorna("hazard", 1, R"({"title":"new"})"), "ok");
  // The node moves into S2, where the case list already stored an N1, so the update collides even
  // though the node keeps its own number.
  EXPECT_EQ(aggiorna("hazop_node", nodo, R"({"study_id":)" + s2 + "}"),
            R"({"key":"validation.duplicate_code","params":{"field":"node_number","value":"N1"}})");
}

TEST_F(Regole, DevicesSifsVerificationsAndProofTests) {
  // Holding SIF001 here makes "sif001" a duplicate in the cases below.
  auto s = sif("SIF001");
  // A device of type "input"; the sif_device cases check subsystems against this type.
  auto ingresso = dispositivo("input");
  // With an interval of 1, a test on 2024-01-31 is next due on 2024-02-29: one calendar month on,
  // clamped to the end of February.
  ASSERT_TRUE(c_.esegui_con("UPDATE sif SET proof_test_interval = 1 WHERE id = ?1", {s}));
  // Interval 24 puts the next test two years on, at 2026-01-31.
  auto s24 = inserisci("sif", R"({"sif_id":"SIF024","title":"t","sil_target":1,"proof_test_interval":24})");
  // An interval of 0 gives the same next date as 1 month, 2024-02-29.
  auto s0 = inserisci("sif", R"({"sif_id":"SIF000","title":"t","sil_target":1,"proof_test_interval":0})");
  // With no interval the next test comes 12 months on, at 2025-01-31.
  auto snull = inserisci("sif", R"({"sif_id":"SIF099","title":"t","sil_target":1})");
  // Builds a proof test dated 2024-01-31 for the given SIF; resto starts with a comma and adds
  // fields.
  auto prova = [](std::int64_t sif_id, const std::string& resto) {
    return R"({"sif_id":)" + std::to_string(sif_id) + R"(,"test_date":"2024-01-31")" + resto + "}";
  };
  const std::string sid = std::to_string(s), dev = std::to_string(ingresso);
  // The last two texts set the partial tests: with only sensor and final element passed, the
  // caller's result 1 becomes 0; with all three set, through 1, "1" and true, the result becomes
  // 1.
  std::vector<std::string> testi = {prova(s, ""), prova(s24, ""), prova(snull, ""), prova(s0, ""),
                                    prova(s, R"(,"test_result":1,"sensor_trigger_test_ok":1,"final_element_trigger_test_ok":1)"),
                                    prova(s, R"(,"sensor_trigger_test_ok":1,"final_element_trigger_test_ok":"1","loop_sicurezza_test_ok":true)")};
  // The SIF code is trimmed and upper-cased, and votings default to 1oo1; "sif001" collides with
  // SIF001 after upper-casing. A voting count of 4294967296 is refused with validation.voting. A
  // device of type input cannot sit in the logic subsystem, and device 999 is reported as not
  // found. In the proof tests a day-first date is refused, while a full timestamp is accepted and
  // an explicit next date is kept.
  esegui({
      {"sif", R"({"sif_id":" u100-a2-sif014 ","title":"t","sil_target":2})", "ok",
       R"({"sif_id":"U100-A2-SIF014","input_voting":"1oo1","logic_voting":"1oo1","output_voting":"1oo1"})"},
      {"sif", R"({"sif_id":"SIF14","title":"t","sil_target":2})", "validation.sif_id_format", "{}", R"({"value":"SIF14"})"},
      {"sif", R"({"sif_id":"A-SIF015","title":"t","sil_target":2})", "validation.sif_id_format"},
      {"sif", R"({"sif_id":"sif001","title":"t","sil_target":2})", "validation.duplicate_code"},
      {"sif", R"({"sif_id":"SIF015","title":"t","sil_target":2,"logic_voting":"1oo4294967296"})", "validation.voting"},
      {"sif", R"({"sif_id":"SIF016","title":"t"})", "validation.required", "{}", R"({"field":"sil_target"})"},
      {"sif_device", (R"({"sif_id":)" + sid + R"(,"device_id":)" + dev + R"(,"subsystem":"logic"})").c_str(),
       "validation.device_subsystem_mismatch", "{}", R"({"deviceType":"input","subsystem":"logic"})"},
      {"sif_device", (R"({"sif_id":)" + sid + R"(,"device_id":999,"subsystem":"input"})").c_str(), "db.not_found", "{}",
       R"({"entity":"device"})"},
      {"sif_device", (R"({"sif_id":)" + sid + R"(,"device_id":)" + dev + R"(,"subsystem":"input"})").c_str(), "ok"},
      // proof tests: next date by calendar months, clamped; result from the three partial tests
      {"proof_test", testi[0].c_str(), "ok", R"({"next_test_date":"2024-02-29","test_result":0})"},
      {"proof_test", testi[1].c_str(), "ok", R"({"next_test_date":"2026-01-31"})"},
      {"proof_test", testi[2].c_str(), "ok", R"({"next_test_date":"2025-01-31"})"},
      {"proof_test", testi[3].c_str(), "ok", R"({"next_test_date":"2024-02-29"})"},
      {"proof_test", testi[4].c_str(), "ok", R"({"test_result":0})"},
      {"proof_test", testi[5].c_str(), "ok", R"({"test_result":1})"},
      {"proof_test", (R"({"sif_id":)" + sid + R"(,"test_date":"31/01/2024"})").c_str(), "validation.date", "{}",
       R"({"field":"test_date"})"},
      {"proof_test", (R"({"sif_id":)" + sid + R"(,"test_date":"2024-01-31T10:00:00Z","next_test_date":"2030-01-01"})").c_str(),
       "ok", R"({"next_test_date":"2030-01-01"})"},
      {"device_component", R"({"parent_id":1})", "validation.required", "{}", R"({"field":"device_id"})"},
  });
  // A revision that is no longer current can only be made current again; the current one may change.
  ASSERT_TRUE(c_.esegui_con(
      "INSERT INTO sil_verification (global_uid, sif_id, is_current, revision_number, pfd_calculated, sil_achieved, "
      "verification_date, assumptions, pfd_input, created_at, updated_at) VALUES "
      "(?1, ?2, 0, 1, 0.001, 2, '2024-01-01', 'a', 0.5, 'x', 'x'), (?3, ?2, 1, 2, 0.001, 2, '2024-01-01', 'a', 0.5, 'x', 'x')",
      {uuid_v7_genera(), s, uuid_v7_genera()}));
  // Revision 1 is not current, so even a change to assumptions is refused.
  EXPECT_EQ(aggiorna("sil_verification", 1, R"({"assumptions":"b"})"), R"({"key":"sif.verification_not_current","params":{}})");
  // Values equal once converted to the column's type are not a change (2 for 2.0, "0.5" for 0.5).
  ASSERT_TRUE(entita_modifica(c_, admin_, "sil_verification", 1, J(R"({"pfd_input":"0.5","sil_achieved":"2"})")));
  // Making revision 1 current again is the change it still accepts.
  EXPECT_EQ(aggiorna("sil_verification", 1, R"({"is_current":1})"), "ok");
  // Revision 2 is current and takes a content change.
  EXPECT_EQ(aggiorna("sil_verification", 2, R"({"assumptions":"b"})"), "ok");
}

TEST_F(Regole, SrsDocumentsAndSettings) {
  // Each SRS case appends its document number or override and closes the brace.
  auto s = sif();
  const std::string srs = R"({"sif_id":)" + std::to_string(s) +
                          R"(,"title":"t","sil_requirement":2,"pfd_target":0.01,"response_time_requirement":1,"proof_test_interval":12)";
  // A fixed clock makes the default revision date of a document predictable: 2026-05-04 at
  // midnight.
  orologio_imposta([] { return Istante(std::chrono::sys_days{std::chrono::year{2026} / 5 / 4}); });
  // " SRS-1 " is trimmed before the uniqueness check. A null pfd_target counts as missing. A blank
  // document number is replaced by a generated one, checked below. Document numbers are stored as
  // given, spaces included (" D-2 "), yet compared trimmed, so " D-1 " collides with "D-1" and is
  // reported as "D-1". Subtype rows must point at a document of the matching type: document 1 is
  // p_id, and the absent document 99 gets the same mismatch key.
  esegui({
      {"srs", (srs + R"(,"document_number":"SRS-1"})").c_str(), "ok"},
      {"srs", (srs + R"(,"document_number":" SRS-1 "})").c_str(), "validation.duplicate_code", "{}",
       R"({"field":"document_number","value":"SRS-1"})"},
      {"srs", (srs + R"(,"document_number":"SRS-2","pfd_target":null})").c_str(), "validation.required"},
      {"document", R"({"title":"t","document_type":"p_id","document_number":"  "})", "ok"},
      {"document", R"({"title":"t","document_type":"fsmp","document_number":" D-2 "})", "ok",
       R"({"document_number":" D-2 ","revision_date":"2026-05-04T00:00:00.000000Z"})"},
      {"document", R"({"title":"t","document_type":"other","document_number":"D-1"})", "ok"},
      {"document", R"({"title":"t","document_type":"fsmp","document_number":" D-1 "})", "validation.duplicate_code", "{}",
       R"({"field":"document_number","value":"D-1"})"},
      {"document_fsmp", R"({"document_id":2})", "ok"},
      {"document_fsmp", R"({"document_id":1})", "validation.document_subtype_mismatch", "{}", R"({"expected":"fsmp"})"},
      {"document_procedure", R"({"document_id":99,"procedure_type":"x"})", "validation.document_subtype_mismatch", "{}",
       R"({"expected":"procedure"})"},
      {"setting", R"({"config_type":"report"})", "validation.required", "{}", R"({"field":"key"})"},
  });
  // The clock goes back before the remaining checks of this test.
  orologio_ripristina();
  // Document 1 is the p_id document saved with a blank number.
  auto numero = carica("document", 1)["document_number"].get<std::string>();
  // The generated number is "PID-" followed by 15 upper-case letters or digits.
  EXPECT_TRUE(Regex(R"(^PID-[A-Z0-9]{15}$)").corrisponde_tutto(numero)) << numero;
  // Set directly in SQL, outside the rules, to lock every SRS row.
  ASSERT_TRUE(c_.esegui("UPDATE srs SET status = 'approved'"));
  // An approved SRS keeps its content but may move through its workflow.
  EXPECT_EQ(aggiorna("srs", 1, R"({"title":"other"})"), R"({"key":"srs.not_editable","params":{"status":"approved"}})");
  // Passes because besides workflow fields it only repeats stored values: "0.01" and 2.0 convert
  // to the stored 0.01 and 2.
  ASSERT_TRUE(entita_modifica(c_, admin_, "srs", 1,
                              J(R"({"status":"implemented","implemented_by":1,"implementation_date":"2026-01-01",
                                   "implementation_notes":"done","pfd_target":"0.01","sil_requirement":2.0})")));
}

TEST_F(Regole, SafetyManagementRegisters) {
  // The clock is real in this test, so expected default dates are built from today's date at run
  // time.
  const std::string oggi = data_oggi();
  // Numbers 001 and 007 and one with a non-ASCII digit; the next generated number follows 007.
  inserisci("fs_audit", R"({"title":"a","audit_number":"AUD-001"})");
  inserisci("fs_audit", R"({"title":"a","audit_number":"AUD-007"})");
  inserisci("fs_audit", R"({"title":"a","audit_number":"AUD-٣"})");
  // P1 with version 1.0 makes " P1 " with 1.0 a duplicate below.
  auto programma = inserisci("application_program", R"({"code":"P1","name":"n","version":"1.0"})");
  // Released directly in SQL, so links to it and updates of it are refused.
  auto rilasciato = inserisci("application_program", R"({"code":"P2","name":"n"})");
  ASSERT_TRUE(c_.esegui_con("UPDATE application_program SET status = 'released' WHERE id = ?1", {rilasciato}));
  auto s = sif();
  // Link bodies for the open program and the released one, reused across cases.
  const std::string link = R"({"application_program_id":)" + std::to_string(programma) + R"(,"sif_id":)" + std::to_string(s) + "}";
  const std::string link_ril = R"({"application_program_id":)" + std::to_string(rilasciato) + R"(,"sif_id":)" + std::to_string(s) + "}";
  // A completed assessment or audit needs an outcome, and the passing assessment gets today as its
  // date; 2024-02-30 is not a date. Audit numbers are generated (AUD-008) or trimmed, then
  // collide. Closing an audit needs a closed date, and major findings also need corrective
  // actions. A follow-up date before today's audit date breaks the order. MOC-001 is generated
  // with today's request date. Code and version collide together as "P1 1.0", while two P3 with
  // empty version both pass. A repeated link is refused, as is any link to the released program.
  esegui({
      {"fs_assessment", R"({"stage":"1","title":"t","status":"completed"})", "fsa.outcome_required"},
      {"fs_assessment", R"({"stage":"1","title":"t","status":"completed","outcome":"passed"})", "ok",
       (R"({"assessment_date":")" + oggi + R"("})").c_str()},
      {"fs_assessment", R"({"stage":"1","title":"t","planned_date":"2024-02-30"})", "validation.date", "{}",
       R"({"field":"planned_date"})"},
      // audits: the next number counts only ASCII digits
      {"fs_audit", R"({"title":"a"})", "ok", R"({"audit_number":"AUD-008"})"},
      {"fs_audit", R"({"title":"a","audit_number":" AUD-020 "})", "ok", R"({"audit_number":"AUD-020"})"},
      {"fs_audit", R"({"title":"a","audit_number":"AUD-020"})", "validation.duplicate_code", "{}",
       R"({"field":"audit_number","value":"AUD-020"})"},
      {"fs_audit", R"({"title":"a","status":"closed","outcome":"major_findings"})", "audit.closed_date_required"},
      {"fs_audit", R"({"title":"a","status":"closed","outcome":"major_findings","closed_date":"2099-01-01"})",
       "audit.corrective_actions_required"},
      {"fs_audit", R"({"title":"a","status":"closed","outcome":"compliant","closed_date":"2099-01-01"})", "ok",
       (R"({"audit_date":")" + oggi + R"("})").c_str()},
      {"fs_audit", R"({"title":"a","status":"completed"})", "audit.outcome_required"},
      {"fs_audit", R"({"title":"a","status":"completed","outcome":"compliant","follow_up_date":"2000-01-01"})",
       "validation.date_order", "{}", R"({"after":"audit_date","field":"follow_up_date"})"},
      {"competence_record", R"({"person_name":"p","assessment_date":"2024-05-10","next_review_date":"2024-05-09"})",
       "validation.date_order", "{}", R"({"after":"assessment_date","field":"next_review_date"})"},
      // modification requests
      {"modification_request", R"({"title":"m"})", "ok", (R"({"request_number":"MOC-001","request_date":")" + oggi + R"("})").c_str()},
      {"modification_request", R"({"title":"m","request_number":" MOC-001 "})", "validation.duplicate_code", "{}",
       R"({"field":"request_number","value":"MOC-001"})"},
      // application programs and their links
      {"application_program", R"({"code":" P1 ","name":"n","version":"1.0"})", "validation.duplicate_code", "{}",
       R"({"field":"version","value":"P1 1.0"})"},
      {"application_program", R"({"code":"P3","name":"n"})", "ok", R"({"version":""})"},
      {"application_program", R"({"code":"P3","name":"n"})", "ok"},
      {"application_program", R"({"code":"P4","name":"n","test_date":"x"})", "validation.date"},
      {"application_program_sif", link.c_str(), "ok"},
      {"application_program_sif", link.c_str(), "application_program.sif_already_linked"},
      {"application_program_sif", link_ril.c_str(), "application_program.not_editable", "{}", R"({"status":"released"})"},
  });
  // Released programs refuse content updates through the generic path.
  EXPECT_EQ(aggiorna("application_program", rilasciato, R"({"description":"x"})"),
            R"({"key":"application_program.not_editable","params":{"status":"released"}})");
  // Its status is the workflow's to change (the generic update drops it as a protected column).
  ASSERT_TRUE(entita_modifica(c_, admin_, "application_program", rilasciato, J(R"({"status":"superseded","name":"n"})")));
  // approval_date 2024-01-01 falls before request_date 2024-02-01, which the rules refuse.
  EXPECT_EQ(chiave(entita_inserisci(c_, admin_, "modification_request",
                                    J(R"({"title":"m","request_date":"2024-02-01","approval_date":"2024-01-01"})"))),
            "validation.date_order");
  // Moving a link away from a released program is refused.
  ASSERT_TRUE(c_.esegui_con("INSERT INTO application_program_sif (global_uid, application_program_id, sif_id) VALUES (?1, ?2, ?3)",
                            {uuid_v7_genera(), rilasciato, s}));
  // Read right after the raw insert, before any other write changes the last rowid.
  const std::int64_t link_fermo = c_.ultimo_rowid();
  // The program was made superseded just above, and that status locks its links as released does.
  EXPECT_EQ(aggiorna("application_program_sif", link_fermo, R"({"application_program_id":)" + std::to_string(programma) + "}"),
            R"({"key":"application_program.not_editable","params":{"status":"superseded"}})");
  // Saved again as it is, it changes nothing and passes, like the program row itself.
  EXPECT_EQ(aggiorna("application_program_sif", link_fermo, "{}"), "ok");
  // A request past its analysis is locked outside its workflow columns; an update never fills the date.
  auto moc = inserisci("modification_request", R"({"title":"m2","request_number":"MOC-010"})");
  // Approved in SQL with the request date cleared, to see whether an update fills it again.
  ASSERT_TRUE(c_.esegui_con("UPDATE modification_request SET status = 'approved', request_date = NULL WHERE id = ?1", {moc}));
  // Outside its workflow columns the approved request refuses changes.
  EXPECT_EQ(aggiorna("modification_request", moc, R"({"description":"x"})"),
            R"({"key":"moc.not_editable","params":{"status":"approved"}})");
  // Status and implementation date are workflow columns, so the update passes.
  EXPECT_EQ(aggiorna("modification_request", moc, R"({"status":"implemented","implementation_date":"2026-01-01"})"), "ok");
  // An insert fills request_date with today (MOC-001 above), but an update leaves it null.
  EXPECT_TRUE(carica("modification_request", moc)["request_date"].is_null());
}

TEST_F(Regole, OperationRecordsAndCyber) {
  // The cell severity 3, likelihood 3 gives "medium"; cyber_risk defaults both values to 3 and
  // lands on it.
  matrice_rischio(3, 3, "medium", 1);
  auto s = sif();
  auto d = dispositivo("output");
  const std::string sid = std::to_string(s), did = std::to_string(d);
  // Gives the device tag "XV-1" on this SIF, which failures with a blank tag take.
  inserisci("sif_device", R"({"sif_id":)" + sid + R"(,"device_id":)" + did + R"(,"subsystem":"output","tag_numbers":"XV-1"})");
  // Failure prefix on that SIF and device, closed by each case.
  const std::string guasto = R"({"sif_id":)" + sid + R"(,"device_id":)" + did + R"(,"detected_date":"2024-01-01","failure_mode":"dangerous_detected","detected_by":"demand")";
  // Month 13 is refused. A bypass with an end date is stored closed whatever status it brings;
  // without one it is active; a planned end before the start is refused. A blank failure tag takes
  // XV-1 from the sif_device row; a given tag is kept. A missing device gives db.foreign_key here,
  // not db.not_found, and closing before detection breaks the order. Zone codes are trimmed and
  // unique. Cyber risks are numbered CR-001, CR-002; the caller's "low" becomes the computed
  // "medium", residual level stays empty without residual values, and severity 7 is invalid.
  esegui({
      {"sif_demand", (R"({"sif_id":)" + sid + R"(,"event_date":"2024-13-01","event_type":"real"})").c_str(),
       "validation.date", "{}", R"({"field":"event_date"})"},
      {"sif_bypass", (R"({"sif_id":)" + sid + R"(,"start_date":"2024-01-02","end_date":"2024-01-03","status":"active"})").c_str(),
       "ok", R"({"status":"closed"})"},
      {"sif_bypass", (R"({"sif_id":)" + sid + R"(,"start_date":"2024-01-02","planned_end_date":"2024-01-01"})").c_str(),
       "validation.date_order", "{}", R"({"after":"start_date","field":"planned_end_date"})"},
      {"sif_bypass", (R"({"sif_id":)" + sid + R"(,"start_date":"2024-01-02"})").c_str(), "ok", R"({"status":"active"})"},
      {"sif_failure", (guasto + R"(,"tag_number":"  "})").c_str(), "ok", R"({"tag_number":"XV-1"})"},
      {"sif_failure", (guasto + R"(,"tag_number":"own"})").c_str(), "ok", R"({"tag_number":"own"})"},
      {"sif_failure", (R"({"sif_id":)" + sid + R"(,"device_id":999,"detected_date":"2024-01-01","failure_mode":"dangerous_detected","detected_by":"demand"})").c_str(),
       "db.foreign_key"},
      {"sif_failure", (guasto + R"(,"closed_date":"2023-12-31"})").c_str(), "validation.date_order"},
      {"cyber_zone", R"({"code":" Z1 ","name":"n"})", "ok", R"({"code":"Z1"})"},
      {"cyber_zone", R"({"code":"Z1","name":"n"})", "validation.duplicate_code", "{}", R"({"field":"code","value":"Z1"})"},
      {"cyber_risk", R"({"threat":"t","risk_level":"low"})", "ok",
       R"({"risk_number":"CR-001","likelihood":3,"severity":3,"risk_level":"medium","residual_risk_level":""})"},
      {"cyber_risk", R"({"threat":"t","severity":5,"likelihood":5,"residual_severity":1,"residual_likelihood":2})", "ok",
       R"({"risk_number":"CR-002","risk_level":"very_high","residual_risk_level":"low"})"},
      {"cyber_risk", R"({"threat":"t","severity":7})", "db.invalid_value"},
  });
  // Clearing the end date reopens the bypass.
  EXPECT_EQ(aggiorna("sif_bypass", 1, R"({"end_date":null})"), "ok");
  // Bypass 1 is the first case, stored closed; with its end date gone the status is computed again
  // as active.
  EXPECT_EQ(carica("sif_bypass", 1)["status"], "active");
}

TEST_F(Regole, CodesSharedAfterAPullStayEditable) {
  // Rows that arrive with the same code (as a pull may bring them) are not written through the rules.
  struct Tabella {
    // Table written to and then updated.
    const char* nome;
    // Raw insert that skips the rules; only ?1 is bound, to a new global id each time, so both
    // rows carry the same code.
    const char* sql;
    // Update on a non-code field of the second copy.
    const char* modifica;
  } tabelle[] = {
      {"sif", "INSERT INTO sif (global_uid, sif_id, title, sil_target, created_at, updated_at) VALUES (?1, 'SIF001', 't', 1, 'x', 'x')",
       R"({"description":"edited"})"},
      {"fs_audit", "INSERT INTO fs_audit (global_uid, audit_number, title, created_at, updated_at) VALUES (?1, 'AUD-001', 't', 'x', 'x')",
       R"({"scope":"edited"})"},
      {"cyber_zone", "INSERT INTO cyber_zone (global_uid, code, name, created_at, updated_at) VALUES (?1, 'Z', 'n', 'x', 'x')",
       R"({"name":"edited"})"},
      {"modification_request",
       "INSERT INTO modification_request (global_uid, request_number, title, created_at, updated_at) VALUES (?1, 'MOC-001', 't', 'x', 'x')",
       R"({"description":"edited"})"},
      {"application_program",
       "INSERT INTO application_program (global_uid, code, version, name, created_at, updated_at) VALUES (?1, 'P', '1', 'n', 'x', 'x')",
       R"({"description":"edited"})"},
  };
  // Each table gets two rows with the same code; the update targets id 2, the second copy, and
  // must pass though its code equals row 1's.
  for (const auto& t : tabelle) {
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(c_.esegui_con(t.sql, {uuid_v7_genera()})) << t.nome;
    EXPECT_EQ(aggiorna(t.nome, 2, t.modifica), "ok") << t.nome;
  }
  // Changing the code to one that another row holds is still refused.
  EXPECT_EQ(chiave(entita_aggiorna_in_transazione(c_, admin_, "cyber_zone", 1, J(R"({"code":" Z "})"))), "ok");
  // Zone Y becomes row 3, after the two Z rows.
  ASSERT_TRUE(c_.esegui_con("INSERT INTO cyber_zone (global_uid, code, name, created_at, updated_at) VALUES (?1, 'Y', 'n', 'x', 'x')",
                            {uuid_v7_genera()}));
  // Row 3 changes its code to Z, held by rows 1 and 2, so the uniqueness check applies once the
  // code actually changes; row 1 above only re-saved its own code, " Z " trimmed to Z.
  EXPECT_EQ(chiave(entita_aggiorna_in_transazione(c_, admin_, "cyber_zone", 3, J(R"({"code":"Z"})"))),
            "validation.duplicate_code");
}
