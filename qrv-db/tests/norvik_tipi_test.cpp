// Tests of the Norvik import of devices, SIFs, HAZOP studies and LOPA scenarios: whole runs over small
// exports written here, on an in-memory project seeded as a new file is.
#include <gtest/gtest.h>

#include "qrv-db/importa_norvik/importa.h"
#include "qrv-db/importa_norvik/importatori.h"
#include "qrv-db/tests/norvik_supporto.h"

using namespace qrv;
using namespace qrv::db;

namespace {

// Whole-run fixture: each test writes a small export, runs the full import over it, then reads
// tables and warnings back.
class NorvikTipi : public test::NorvikTest {
 protected:
  // Runs every step over the export text; the warnings are read with avvisi().
  void importa(std::string_view dati) {
    // stato() parses the text into dati_, builds a fresh run state over the fixture's archive and
    // opens a transaction when none is open, so every step writes inside it.
    auto& s = stato(dati);
    // A hard failure prints its error key; skipped items are not failures and show up only as
    // warnings.
    auto r = dati_norvik_importa(s);
    ASSERT_TRUE(r) << r.error().key;
  }
  // The rows of a query as "a|b" texts joined by ",".
  std::string righe(const std::string& sql) {
    // The inner query must name its single column r. group_concat joins the rows in the inner
    // order, and with no rows it yields NULL, which testo() returns as "<null>".
    return testo("SELECT group_concat(r, ',') FROM (" + sql + ")");
  }
};

}  // namespace

// Of the two PT1 library entries only the first is used, so every PT1 row carries "first". The
// "unused" model is never written and raises no warning, while BAD is skipped for its missing
// sil_capable when SIF002 uses it. " Acme " matches after trimming but "ACME" does not, so
// matching ignores outer spaces and keeps case. Each subsystem that uses a model gets its own
// device row, typed by that subsystem.
TEST_F(NorvikTipi, LibraryDevicesAreImportedOncePerSubsystemTheyAreUsedIn) {
  importa(R"({"project":{},
    "device_library":[
      {"manufacturer":"Acme","model":"PT1","device_type":"input","sil_capable":2,"description":"first"},
      {"manufacturer":"Acme","model":"PT1","device_type":"input","sil_capable":2,"description":"second"},
      {"manufacturer":"Acme","model":"LS","is_composite":true,"sil_capable":3},
      {"manufacturer":"Acme","model":"N1","device_type":"logic","is_composite":1,"sil_capable":3},
      {"manufacturer":"Acme","model":"unused","device_type":"input","sil_capable":1},
      {"manufacturer":"Acme","model":"BAD","device_type":"input"}],
    "sifs":[
      {"sif_id":"SIF001","title":"a","sil_target":1,
       "input_devices":[{"device_manufacturer":" Acme ","device_model":"PT1"},{"device_manufacturer":"ACME","device_model":"PT1"}],
       "logic_devices":[{"device_manufacturer":"Acme","device_model":"LS"},{"device_manufacturer":"Acme","device_model":"N1"}],
       "output_devices":[{"device_manufacturer":"Acme","device_model":"PT1"},{"device_manufacturer":"Acme","device_model":"LS"}]},
      {"sif_id":"SIF002","title":"b","sil_target":1,
       "input_devices":[{"device_manufacturer":"Acme","device_model":"BAD"},{"device_manufacturer":"Acme","device_model":"PT1"}]}]})");
  // PT1 and LS each appear twice, once for their first subsystem and once for output. An empty
  // description shows as empty text, since a NULL would drop the whole row from the concatenation.
  EXPECT_EQ(righe("SELECT model || '|' || device_type || '|' || description AS r FROM device ORDER BY id"),
            "PT1|input|first,LS|logic|,N1|logic|,PT1|output|first,LS|output|");
  // LS has no type, so it takes logic and later output, each time with a change warning. The PT1
  // copy for output is a type change as well. Every device warning, including the BAD skip met in
  // SIF002, comes before the device_not_found lines of the links.
  EXPECT_EQ(avvisi(), (std::vector<std::string>{
      R"(device_type_changed {"from":"","manufacturer":"Acme","model":"LS","to":"logic"})",
      R"(composite_without_components {"manufacturer":"Acme","model":"LS"})",
      R"(device_type_changed {"from":"input","manufacturer":"Acme","model":"PT1","to":"output"})",
      R"(device_type_changed {"from":"","manufacturer":"Acme","model":"LS","to":"output"})",
      R"(skipped {"code":"Acme BAD","entity":"device","error":"validation.required","errorParams":{"field":"sil_capable"}})",
      R"(device_not_found {"code":"SIF001","manufacturer":"ACME","model":"PT1"})",
      R"(device_not_found {"code":"SIF002","manufacturer":"Acme","model":"BAD"})"}));
  // Positions count every entry of a subsystem, matched or not.
  EXPECT_EQ(righe("SELECT s.sif_id || '|' || d.subsystem || '|' || d.sort_order || '|' || v.model AS r FROM sif_device d"
                  " JOIN sif s ON s.id = d.sif_id JOIN device v ON v.id = d.device_id ORDER BY d.id"),
            "SIF001|input|0|PT1,SIF001|logic|0|LS,SIF001|logic|1|N1,SIF001|output|0|PT1,SIF001|output|1|LS,"
            "SIF002|input|1|PT1");
}

// A valid code is kept when first seen. A repeated or invalid one takes the next number above the
// highest used under its prefix: U1-S2-SIF010 gives U1-S2-SIF011. When SIF999 is taken it gets the
// lowest free number instead. A prefix is kept even when its tail is no number, "" gets a plain
// code and SIF000 is kept. The lowercase u1-s2-sif004 is renumbered without its prefix.
TEST_F(NorvikTipi, SifCodesAreKeptOrRenumberedByPrefix) {
  // Exported codes in order, and the code each one ends with; nullopt means no code could be
  // given.
  struct Caso {
    std::vector<std::string> da;
    std::vector<std::optional<std::string>> attesi;
  } casi[] = {
      {{"SIF001", "SIF001", "bad"}, {"SIF001", "SIF002", "SIF003"}},
      {{"U1-S2-SIF010", "U1-S2-X"}, {"U1-S2-SIF010", "U1-S2-SIF011"}},
      {{"X1-B2-anything", "SIF005"}, {"X1-B2-SIF001", "SIF005"}},
      {{"SIF999", "x"}, {"SIF999", "SIF001"}},
      {{"", "SIF000"}, {"SIF001", "SIF000"}},
      {{"u1-s2-sif004"}, {"SIF001"}},
  };
  // Printing da[0] tells which case failed.
  for (const auto& c : casi) EXPECT_EQ(codici_sif_assegna(c.da), c.attesi) << c.da[0];

  // Every plain number from 1 to 999 is taken, which leaves "bad" nothing under the plain prefix.
  std::vector<std::string> pieni;
  for (int n = 1; n <= 999; ++n) pieni.push_back(codice_sif("", static_cast<unsigned>(n)));
  pieni.push_back("bad");
  pieni.push_back("P1-Q2-bad");
  auto finali = codici_sif_assegna(pieni);
  // The 999th code is kept as written.
  EXPECT_EQ(finali[998], "SIF999");
  // No free number gives nullopt, which a whole run turns into a skip, as the next test shows.
  EXPECT_EQ(finali[999], std::nullopt);
  EXPECT_EQ(finali[1000], "P1-Q2-SIF001");  // another prefix has numbers of its own
}

// 999 SIFs keep their codes, and the one left without a code is skipped with norvik.no_free_code,
// so it is the only warning.
TEST_F(NorvikTipi, ASifWithoutAFreeCodeIsSkipped) {
  std::string sifs;
  // Each entry ends with a comma. The last one is appended without one, so the array stays valid
  // JSON.
  for (int n = 1; n <= 999; ++n) sifs += R"({"sif_id":")" + codice_sif("", static_cast<unsigned>(n)) + R"(","title":"t","sil_target":1},)";
  importa(R"({"project":{},"sifs":[)" + sifs + R"({"sif_id":"bad","title":"t","sil_target":1}]})");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM sif"), 999);
  EXPECT_EQ(avvisi(), std::vector<std::string>{R"(skipped {"code":"bad","entity":"sif","error":"norvik.no_free_code"})"});
}

// The first SIF001 is skipped for its missing title, yet the next SIF001 still becomes SIF002, as
// codici_sif_assegna gives codes over the whole list. A valid voting is kept as written, inner
// spaces included. An invalid one becomes 1oo1 with a warning, and an empty one becomes 1oo1
// silently. A matrix goes to the first SIF written with it; later SIFs warn and get none.
TEST_F(NorvikTipi, SifsLinkMatricesOnceAndWarnInOrder) {
  importa(R"({"project":{},
    "cne_matrices":[{"matrix_id":"CE-1"},{"matrix_id":"CE-2"}],
    "device_library":[{"manufacturer":"Acme","model":"PT1","device_type":"input","sil_capable":2}],
    "sifs":[
      {"sif_id":"SIF001","sil_target":9,"cause_effect_matrix_id":"CE-1"},
      {"sif_id":"SIF001","cause_effect_matrix_id":"CE-1","title":"a","sil_target":2,"input_voting":" 1 oo 2 ",
       "logic_voting":"2oo1","output_voting":""},
      {"sif_id":"bad","cause_effect_matrix_id":"CE-1","title":"b","sil_target":1,"input_voting":"1OO2",
       "input_devices":[{"device_manufacturer":"Acme","device_model":"X"}]},
      {"sif_id":"SIF001","cause_effect_matrix_id":"CE-9","title":"c","sil_target":1}],
    "lopa_scenarios":[{"scenario_id":"L1","title":"l","initiating_event_frequency":0.1,"severity":3,"target_frequency":0.001,
      "layers":[{"layer_type":"sis","pfd":0.01,"linked_sif_id":"SIF001"},{"layer_type":"sis","pfd":0.01,"linked_sif_id":"bad"}]}]})");
  // SIF002 holds CE-1 because the skipped SIF001 never linked it. SIF003 gets no matrix, and
  // SIF004 names an unknown one.
  EXPECT_EQ(righe("SELECT s.sif_id || '|' || s.title || '|' || ifnull(m.matrix_id, '-') || '|' || input_voting || '|' ||"
                  " logic_voting || '|' || output_voting AS r FROM sif s LEFT JOIN ce_matrix m ON m.id = s.ce_matrix_id ORDER BY s.id"),
            "SIF002|a|CE-1| 1 oo 2 |1oo1|1oo1,SIF003|b|-|1oo1|1oo1|1oo1,SIF004|c|-|1oo1|1oo1|1oo1");
  // The failed first SIF leaves the matrix free, and none of its value warnings.
  EXPECT_EQ(avvisi(), (std::vector<std::string>{
      R"(skipped {"code":"SIF001","entity":"sif","error":"validation.required","errorParams":{"field":"title"}})",
      R"(code_changed {"entity":"sif","from":"SIF001","to":"SIF002"})",
      R"(invalid_voting {"code":"SIF002","entity":"sif","field":"logic_voting","value":"2oo1"})",
      R"(code_changed {"entity":"sif","from":"bad","to":"SIF003"})",
      R"(matrix_already_linked {"code":"SIF003","matrix":"CE-1"})",
      R"(invalid_voting {"code":"SIF003","entity":"sif","field":"input_voting","value":"1OO2"})",
      R"(device_not_found {"code":"SIF003","manufacturer":"Acme","model":"X"})",
      R"(code_changed {"entity":"sif","from":"SIF001","to":"SIF004"})",
      R"(missing_reference {"code":"SIF004","entity":"sif","ref":"CE-9","target":"ce_matrix"})"}));
  // A repeated exported code resolves to the first SIF written with it; a renumbered one still resolves.
  EXPECT_EQ(righe("SELECT s.sif_id AS r FROM lopa_layer l JOIN sif s ON s.id = l.linked_sif_id ORDER BY l.id"),
            "SIF002,SIF003");
}

// The second HAZ-01 study becomes HAZ-01-2, and HAZ-02, having no title, is skipped along with its
// node. Inside HAZ-01 a repeated node number becomes N1-2, a missing one IMPORTED, and a null
// order gives 0. Entries are labelled "study/node: deviation". An invalid parameter, guide word or
// severity is replaced with a warning. A hazard links to one entry only, and the skipped third
// entry leaves HZ002 free for the fifth.
TEST_F(NorvikTipi, HazopStudiesNodesAndEntries) {
  importa(R"({"project":{"project_manager":"Anna"},
    "hazards":[{"hazard_id":"HZ001","title":"h1","severity":2,"likelihood":2},
               {"hazard_id":"HZ002","title":"h2","severity":2,"likelihood":2}],
    "hazop_studies":[
      {"study_id":"HAZ-01","title":"S","status":"open","nodes":[
        {"node_number":"N1","name":"n","order":3,"entries":[
          {"parameter":"speed","guide_word":"faster","deviation":"Fast","severity":7,"likelihood":2,"hazard_id":"HZ001",
           "action_owner":"Anna"},
          {"parameter":"flow","guide_word":"no","deviation":"None","hazard_id":"HZ001","risk_level":"extreme"},
          {"guide_word":"no","action_status":"bogus","hazard_id":"HZ002","deviation":"Lost"},
          {"parameter":"flow","guide_word":"more","hazard_id":"HZ404"},
          {"parameter":"flow","guide_word":"less","hazard_id":"HZ002","deviation":null}]},
        {"node_number":"N1","name":"m","order":null},
        {"name":"no number"}]},
      {"study_id":"HAZ-01","title":"T","nodes":[{"node_number":"N1","name":"k"}]},
      {"study_id":"HAZ-02","nodes":[{"node_number":"N1","name":"never"}]}]})");
  // The status "open" is replaced by draft, and a study given no status is draft with no warning.
  EXPECT_EQ(righe("SELECT study_id || '|' || status AS r FROM hazop_study ORDER BY id"), "HAZ-01|draft,HAZ-01-2|draft");
  // HAZ-01-2 may reuse N1, since node codes are unique only within their study.
  EXPECT_EQ(righe("SELECT s.study_id || '/' || n.node_number || '|' || n.sort_order AS r FROM hazop_node n"
                  " JOIN hazop_study s ON s.id = n.study_id ORDER BY n.id"),
            "HAZ-01/N1|3,HAZ-01/N1-2|0,HAZ-01/IMPORTED|0,HAZ-01-2/N1|0");
  // The empty field after the severity shows risk_level stored as empty text, both for the ignored
  // "extreme" and where none was given. The action owner resolves by user name to Anna.
  EXPECT_EQ(righe("SELECT parameter || '|' || guide_word || '|' || quote(e.severity) || '|' || e.risk_level || '|' ||"
                  " ifnull(h.hazard_id, '-') || '|' || ifnull(u.user_uid, '-') AS r FROM hazop_entry e"
                  " LEFT JOIN hazard h ON h.id = e.hazard_record_id LEFT JOIN user_profile u ON u.id = e.action_owner_id"
                  " ORDER BY e.id"),
            "other|no|NULL||HZ001|Anna,flow|no|NULL||-|-,flow|more|NULL||-|-,flow|less|NULL||HZ002|-");
  // Each entry's warnings follow its node in order. The N1-2 code change comes after the first
  // node's entries, and the study's code change after all of HAZ-01's nodes.
  auto v = avvisi();
  EXPECT_EQ(v, (std::vector<std::string>{
      R"(invalid_value {"code":"HAZ-01","entity":"hazop_study","field":"status","replacement":"draft","value":"open"})",
      R"(invalid_value {"code":"HAZ-01/N1: Fast","entity":"hazop_entry","field":"guide_word","replacement":"no","value":"faster"})",
      R"(invalid_value {"code":"HAZ-01/N1: Fast","entity":"hazop_entry","field":"parameter","replacement":"other","value":"speed"})",
      R"(invalid_value {"code":"HAZ-01/N1: Fast","entity":"hazop_entry","field":"severity","replacement":"","value":7.0})",
      R"(hazard_already_linked {"code":"HAZ-01/N1: None","hazard":"HZ001"})",
      R"(invalid_value_ignored {"code":"HAZ-01/N1: None","entity":"hazop_entry","field":"risk_level","value":"extreme"})",
      R"(skipped {"code":"HAZ-01/N1: Lost","entity":"hazop_entry","error":"validation.required","errorParams":{"field":"parameter"}})",
      R"(missing_reference {"code":"HAZ-01/N1: ","entity":"hazop_entry","ref":"HZ404","target":"hazard"})",
      R"(code_changed {"entity":"hazop_node","from":"N1","to":"N1-2"})",
      R"(code_changed {"entity":"hazop_node","from":"","to":"IMPORTED"})",
      R"(code_changed {"entity":"hazop_study","from":"HAZ-01","to":"HAZ-01-2"})",
      R"(skipped {"code":"HAZ-02","entity":"hazop_study","error":"validation.required","errorParams":{"field":"title"}})"}));
}

// Unlike SIF codes, a scenario code is taken only when written. The first LOPA-7 is skipped for
// its title, so the second keeps LOPA-7 and only the trimmed third becomes LOPA-7-2. References go
// through the renumbering: hazard "7" reaches the hazard exported as 7 and renumbered HZ001, and
// "sif 4" reaches the SIF renumbered SIF001. A layers value that is an object writes no layers and
// raises no warning.
TEST_F(NorvikTipi, LopaCodesLayersAndReferences) {
  importa(R"({"project":{},
    "hazards":[{"hazard_id":7,"title":"h","severity":2,"likelihood":2}],
    "sifs":[{"sif_id":"sif 4","title":"s","sil_target":1}],
    "lopa_scenarios":[
      {"scenario_id":"LOPA-7","initiating_event_frequency":0.1,"severity":3,"target_frequency":0.001,
       "layers":[{"layer_type":"sis","pfd":0.1}]},
      {"scenario_id":"LOPA-7","title":"a","initiating_event_frequency":0.1,"severity":3,"target_frequency":0.001,
       "hazard_id":"7","layers":[
         {"layer_type":"bpcs","pfd":0.1,"order":5,"linked_sif_id":"sif 4"},
         {"pfd":0.1,"linked_sif_id":"SIF404"},
         {"layer_type":"alarm_operator","pfd":0.5}]},
      {"scenario_id":" LOPA-7 ","title":"b","initiating_event_frequency":0.1,"severity":3,"target_frequency":0.001,
       "hazard_id":"HZ404","layers":{}},
      {"title":"c","initiating_event_frequency":0.1,"severity":3,"target_frequency":0.001},
      {"title":"d","initiating_event_frequency":0.1,"severity":3,"target_frequency":0.001}]})");
  // hazard_id holds the row id of HZ001, here 1.
  EXPECT_EQ(righe("SELECT scenario_id || '|' || ifnull(hazard_id, '-') AS r FROM lopa_scenario ORDER BY id"),
            "LOPA-7|1,LOPA-7-2|-,IMPORTED|-,IMPORTED-2|-");
  // The first scenario's layer goes with its skip. The typeless layer warns for SIF404 and then is
  // skipped, and a missing order stores 0.
  EXPECT_EQ(righe("SELECT layer_type || '|' || sort_order || '|' || ifnull(linked_sif_id, '-') AS r FROM lopa_layer ORDER BY id"),
            "bpcs|5|1,alarm_operator|0|-");
  // Per scenario: its code, its hazard, the write; then per layer its reference and its write.
  EXPECT_EQ(avvisi(), (std::vector<std::string>{
      R"(code_changed {"entity":"hazard","from":"7","to":"HZ001"})",
      R"(code_changed {"entity":"sif","from":"sif 4","to":"SIF001"})",
      R"(skipped {"code":"LOPA-7","entity":"lopa_scenario","error":"validation.required","errorParams":{"field":"title"}})",
      R"(missing_reference {"code":"LOPA-7","entity":"lopa_layer","ref":"SIF404","target":"sif"})",
      R"(skipped {"code":"LOPA-7","entity":"lopa_layer","error":"validation.required","errorParams":{"field":"layer_type"}})",
      R"(code_changed {"entity":"lopa_scenario","from":"LOPA-7","to":"LOPA-7-2"})",
      R"(missing_reference {"code":"LOPA-7-2","entity":"lopa_scenario","ref":"HZ404","target":"hazard"})",
      R"(code_changed {"entity":"lopa_scenario","from":"","to":"IMPORTED"})",
      R"(code_changed {"entity":"lopa_scenario","from":"","to":"IMPORTED-2"})"}));
}
