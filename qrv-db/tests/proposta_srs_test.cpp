// The SRS proposal of a SIF through its public operation: golden rows of a rich and a bare SIF in both
// languages, tables of the rules that decide single columns, the failures, and the systematic capability
// of a device that the proposal reads.
#include "qrv-db/documenti/proposta_srs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "qrv-base/json.h"
#include "qrv-base/uuid.h"
#include "qrv-base/vfs_guasti.h"
#include "qrv-db/sif/anteprima.h"
#include "qrv-db/tests/entita_supporto.h"
#include "qrv-db/tests/supporto.h"

namespace qrv::test {
namespace {

using db::RigaJson;

// Fixture for the SRS proposal tests: each helper inserts one row through grezza on the base
// fixture's connection c_ and returns its rowid, so a test builds SIFs, devices, matrices and LOPA
// scenarios by chaining those ids as foreign keys.
class PropostaSrs : public ProgettoTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first so that c_ is ready before the project row is inserted; the
    // project's code is what document_number reads, as ProjectCodeMayBeMissing shows when it is
    // blanked or deleted.
    ProgettoTest::SetUp();
    progetto_ = grezza("project", R"({"name":"Plant","project_code":"P7"})");
  }

  // Inserts a row as stored, past the entity layer and its derived values, filling the bookkeeping
  // columns the table has and the row leaves out.
  std::int64_t grezza(std::string_view tabella, std::string_view json) {
    RigaJson riga = J(json);
    // The column list is read from the table itself, so the same fill-in works for every table
    // whatever bookkeeping columns it has.
    auto colonne = db::colonne_pragma_leggi(c_, tabella);
    EXPECT_TRUE(colonne);
    for (const auto& col : *colonne) {
      // A column the JSON already names keeps the caller's value, so a test can set global_uid or
      // a timestamp itself.
      if (riga.contains(col.nome)) continue;
      if (col.nome == "global_uid") riga[col.nome] = uuid_v7_genera();
      // A fixed value rather than the current time keeps the inserted rows the same from run to
      // run.
      if (col.nome == "created_at" || col.nome == "updated_at" || col.nome == "revision_date") {
        riga[col.nome] = "2026-01-01";
      }
    }
    // Names and placeholders are built in the same pass over riga.items(), so the i-th "?" binds
    // valori[i].
    std::string nomi, segnaposti;
    std::vector<ValoreSql> valori;
    for (const auto& [k, v] : riga.items()) {
      nomi += (nomi.empty() ? "" : ", ") + db::sql_identificatore(k);
      segnaposti += (segnaposti.empty() ? "?" : ", ?");
      // JSON kinds map to SQL values: null binds NULL, true binds the integer 1, "sil_target":2
      // binds the integer 2, "target_frequency":0.0001 binds a double, and anything else is bound
      // as text.
      if (v.is_null())
        valori.emplace_back(nullptr);
      else if (v.is_boolean())
        valori.emplace_back(std::int64_t{v.get<bool>()});
      else if (v.is_number_integer())
        valori.emplace_back(v.get<std::int64_t>());
      else if (v.is_number())
        valori.emplace_back(v.get<double>());
      else
        valori.emplace_back(v.get<std::string>());
    }
    auto r =
        c_.esegui_con("INSERT INTO " + std::string(tabella) + " (" + nomi + ") VALUES (" + segnaposti + ")", valori);
    // The ternary touches r.error() only when the insert failed; the message names the table, the
    // error key and the whole error as JSON.
    EXPECT_TRUE(r) << tabella << ": " << (r ? "" : r.error().key + " " + json_scrivi(errore_in_json(r.error())));
    // The rowid of the new row, which callers pass on as the foreign key of later rows.
    return c_.ultimo_rowid();
  }

  // A minimal SIF (title Trip, SIL 2); extra must start with a comma because it is spliced in
  // after the last field, and loops pass codes such as "S1", "S2" so each case has its own sif_id.
  std::int64_t sif_nuova(const std::string& extra = "", const std::string& codice = "SIF-9") {
    return grezza("sif", R"({"sif_id":")" + codice + R"(","title":"Trip","sil_target":2)" + extra + "}");
  }
  // Every device is an Acme M with sil_capable 3 unless extra adds fields; "Acme M" is the text
  // that appears in the expected device lines.
  std::int64_t disp(const std::string& tipo, const std::string& extra = "") {
    return grezza("device", R"({"device_type":")" + tipo + R"(","manufacturer":"Acme","model":"M","sil_capable":3)" +
                                extra + "}");
  }
  // Links a device to a SIF under a subsystem ("input", "logic" or "output"); extra carries the
  // link's own tags, trip setting, safe state or sort order.
  void collega(std::int64_t sif, std::int64_t dispositivo, const std::string& sotto, const std::string& extra = "") {
    grezza("sif_device", R"({"sif_id":)" + std::to_string(sif) + R"(,"device_id":)" + std::to_string(dispositivo) +
                             R"(,"subsystem":")" + sotto + "\"" + extra + "}");
  }
  // Makes figlio a member of padre; SystematicCapabilityOfADevice shows members count only when
  // padre has is_composite set.
  void membro(std::int64_t padre, std::int64_t figlio) {
    grezza("device_component",
           R"({"parent_id":)" + std::to_string(padre) + R"(,"device_id":)" + std::to_string(figlio) + "}");
  }
  std::int64_t matrice(const std::string& extra = "") {
    return grezza("ce_matrix", R"({"matrix_id":"CE-9")" + extra + "}");
  }
  void io(std::int64_t m, const std::string& tipo, const std::string& tag, const std::string& extra = "") {
    grezza("ce_io", R"({"matrix_id":)" + std::to_string(m) + R"(,"io_type":")" + tipo + R"(","tag_number":")" + tag +
                        "\"" + extra + "}");
  }
  // Every scenario has the title "S", which is why the expected process_hazards lines read "L-1 —
  // S".
  std::int64_t scenario(const std::string& codice, const std::string& extra) {
    return grezza("lopa_scenario", R"({"scenario_id":")" + codice +
                                       R"(","title":"S","severity":3,"target_frequency":0.0001)" + extra + "}");
  }
  // A SIS layer with linked_sif_id ties the scenario to the SIF;
  // DemandFromTheLinkedLopaScenariosOnly shows this link, not a shared hazard, is what makes a
  // scenario count as a demand.
  void strato_sis(std::int64_t scenario, std::int64_t sif) {
    grezza("lopa_layer", R"({"scenario_id":)" + std::to_string(scenario) +
                             R"(,"layer_type":"sis","pfd":0.01,"linked_sif_id":)" + std::to_string(sif) + "}");
  }

  // On failure the test is marked failed and an empty object is returned, so the following column
  // checks report "-" rather than stopping the test.
  RigaJson proposta(std::int64_t sif, std::string_view lingua = "en") {
    auto r = db::srs_proposta_da_sif(c_, sif, lingua);
    EXPECT_TRUE(r) << (r ? "" : json_scrivi(errore_in_json(r.error())));
    return r ? *r : RigaJson::object();
  }
  // The column's value as JSON text, "-" when the proposal leaves it out.
  std::string colonna(const RigaJson& riga, const std::string& nome) {
    // Values come back as JSON text, so strings keep their quotes: a number column reads 1 while
    // document_number reads "SRS--SIF-9" with quotes, which is why the expected strings differ in
    // form.
    return riga.contains(nome) ? json_scrivi(riga.at(nome)) : "-";
  }

  // The rich SIF of the golden rows: every source of the proposal filled.
  std::int64_t sif_ricca() {
    // The hazard is reached both from the matrix and from a HAZOP entry, so the proposal meets the
    // same hazard along two paths.
    const auto h = grezza("hazard", R"({"hazard_id":"HAZ-01","title":"Overpressure of V-101",
      "description":"Gas blow-by into V-101","location":"Unit 100","operating_conditions":"30 bar, 80 °C",
      "environmental_conditions":"Outdoor","severity":4,"likelihood":3,"risk_level":"very_high","sil_target":2,
      "existing_safeguards":"PSV-101 relief valve"})");
    const auto studio = grezza("hazop_study", R"({"study_id":"HS-1","title":"Study"})");
    const auto n1 = grezza("hazop_node", R"({"study_id":)" + std::to_string(studio) +
                                             R"(,"node_number":"N1","name":"Separator","description":"Inlet separator",
      "design_intent":"Separate gas at 30 bar","sort_order":1})");
    // A second node of the same study with no entry of its own.
    grezza("hazop_node", R"({"study_id":)" + std::to_string(studio) + R"(,"node_number":"N2","name":"Outlet"})");
    // The blank deviation here and the padded related_procedures below are inputs whose handling
    // the golden rows fix.
    grezza("hazop_entry", R"({"node_id":)" + std::to_string(n1) + R"(,"parameter":"pressure","guide_word":"more",
      "deviation":" ","possible_causes":"PCV-100 fails open.","consequences":"Vessel rupture",
      "hazard_record_id":)" + std::to_string(h) +
                              "}");
    const auto m = grezza("ce_matrix", R"({"hazard_id":)" + std::to_string(h) + R"(,"matrix_id":"CE-01",
      "cause_description":"High pressure in V-101","cause_type":"process",
      "input_description":"Pressure transmitters on V-101","input_logic_description":"Trip on either transmitter",
      "effect_description":"Close the inlet valve XV-101","consequence_if_no_action":"Rupture of V-101",
      "output_description":"Inlet shutdown valve","safe_state_description":"Inlet valve closed",
      "response_time_required":2.5,"process_safety_time":20,"proof_test_interval":24,
      "maintenance_requirements":"Stroke test XV-101 yearly","related_drawings":"P&ID 100-01",
      "related_procedures":" OP-100 start-up "})");
    // The matrix inputs mix tags that differ only in ASCII case from the link tags (pt-101b
    // against PT-101B) and a description equal to the matrix's input text, so the golden rows
    // record how these near-duplicates are merged.
    io(m, "input", "PT-101A", R"(,"description":"Pressure transmitter","manufacturer":"Rosemount","model":"3051S",
      "signal_type":"4-20 mA","trip_condition":">=","trip_value":35.5,"units":"bar","input_range":"0-50 bar",
      "accuracy":"±0.1 %")");
    io(m, "input", "pt-101b", R"(,"description":"Pressure transmitter","signal_type":"HART","units":"bar")");
    io(m, "input", "LT-102", R"(,"description":"Pressure transmitters on V-101","manufacturer":"Vega",
      "model":"Vegabar","signal_type":"4-20 mA","trip_condition":"<=","trip_value":3.5,"units":"bar",
      "input_range":"0-10 bar")");
    // The output action repeats the matrix effect in lower case, another near-duplicate whose
    // handling the golden rows record.
    io(m, "output", "XV-101", R"(,"description":"Inlet valve","signal_type":"24 V DC","normal_position":"open",
      "fail_safe_position":"Closed","action_description":"close the inlet valve xv-101","action_type":"close")");
    io(m, "output", "SDV-102", R"(,"description":"Blowdown valve","normal_position":"closed",
      "fail_safe_position":"open","action_description":"Open to flare","action_type":"open")");

    // The SIF fills the voting, beta factors, PFD model and the systematic-capability independence
    // flags that feed the common-cause and capability columns.
    const auto s = grezza("sif", R"({"sif_id":"SIF-101","title":"High pressure trip V-101",
      "description":"Close the inlet on high pressure in V-101","sil_target":2,"demand_mode":"low",
      "ce_matrix_id":)" + std::to_string(m) +
                                     R"(,"input_voting":"1oo2","logic_voting":"1oo1","output_voting":"1oo1",
      "input_beta_factor":0.05,"input_beta_d":0.125,"pfd_formula":"iec61508_b4","pfd_model":"extended",
      "mission_time_years":20,"mttr_hours":8,"detected_failures_trip":0,"input_sc_independence":1,
      "output_sc_independence":1,"sc_justification":"Diverse transmitter models"})");

    // With λSD 100, λSU 50, λDD 300 and λDU 50, the safe-failure fraction is (100+50+300)/500 = 90
    // %.
    const auto pt = disp("input", R"(,"manufacturer":"Rosemount","model":"3051S",
      "description":"Pressure transmitter, 4-20 mA","lambda_sd":100,"lambda_su":50,"lambda_dd":300,"lambda_du":50,
      "systematic_capability":2,"proof_test_coverage":95,"diagnostic_test_interval_hours_hdm":24)");
    // All rates are zero, so the logic solver's figures can only come from sff_hft0 and hft.
    const auto plc = disp("logic", R"(,"manufacturer":"Hima","model":"HIMax","lambda_sd":0,"lambda_su":0,
      "lambda_dd":0,"lambda_du":0,"sff_hft0":0.99,"hft":1)");
    // The valve assembly has no SC of its own, so its capability is the lowest of its members,
    // min(3, 2) = 2; the members' texts carry the partial-stroke and de-energise-to-trip wording.
    const auto xv = disp("output", R"(,"model":"XV-Assembly","description":"Shutdown valve assembly",
      "is_composite":1,"lambda_sd":0,"lambda_su":0,"lambda_dd":0,"lambda_du":0,"proof_test_coverage":80)");
    const auto m1 = disp("output", R"(,"model":"A-1","description":"Actuator with partial stroke test",
      "systematic_capability":3)");
    const auto m2 = disp("output", R"(,"model":"V-2","description":"Ball valve, de-energise to trip",
      "systematic_capability":2)");
    membro(xv, m1);
    membro(xv, m2);
    collega(s, xv, "output", R"(,"tag_numbers":"XV-101","safe_state":"closed")");
    collega(s, plc, "logic", R"(,"tag_numbers":"PLC-1","logic_description":"Trip if either PT above setpoint")");
    // The same transmitter is linked twice: once with a padded tag list ending in a comma and its
    // own trip setting, and once with PT-101A and the default sort order.
    collega(s, pt, "input", R"(,"tag_numbers":" PT-101B , ","trip_condition":">=","trip_value":36,"sort_order":1)");
    collega(s, pt, "input", R"(,"tag_numbers":"PT-101A")");

    // LOPA-02 is linked through a SIS layer and so counts as a demand at 0.1 per year; LOPA-01
    // only shares the hazard and is listed among the hazards.
    const auto l2 = scenario("LOPA-02", R"(,"title":"Overpressure from PCV failure",
      "initiating_cause":"PCV-100 fails open","initiating_event_frequency":0.1,"consequence_description":"Rupture.")");
    strato_sis(l2, s);
    scenario("LOPA-01", R"(,"title":"Blocked outlet","hazard_id":)" + std::to_string(h) +
                            R"(,"initiating_event_frequency":0.05,"consequence_description":"Release to flare")");

    // A released program and a superseded one, both linked to the SIF.
    const auto p1 = grezza("application_program", R"({"code":"AP-01","name":"SIS logic","version":"2.1",
      "logic_solver":"Hima HIMax","status":"released"})");
    const auto p0 = grezza("application_program", R"({"code":"AP-00","name":"Old logic","version":"1.0",
      "status":"superseded"})");
    for (auto p : {p1, p0}) {
      grezza("application_program_sif",
             R"({"application_program_id":)" + std::to_string(p) + R"(,"sif_id":)" + std::to_string(s) + "}");
    }
    // DOC-003 appears twice with different statuses and DOC-000 is obsolete, so the golden rows
    // fix both the duplicate handling and the status filter.
    const std::pair<const char*, const char*> documenti[] = {
        {R"("DOC-003","title":"Proof test procedure","document_type":"procedure")", "active"},
        {R"("DOC-001","title":"P&ID V-101","document_type":"p_id")", "approved"},
        {R"("DOC-002","title":"Photo of V-101","document_type":"photo")", "active"},
        {R"("DOC-000","title":"Old P&ID","document_type":"drawing")", "obsolete"},
        {R"("DOC-003","title":"Proof test procedure","document_type":"procedure")", "draft"},
    };
    for (const auto& [d, stato] : documenti) {
      const auto id = grezza("document", std::string(R"({"document_number":)") + d + R"(,"status":")" + stato + "\"}");
      grezza("document_sif", R"({"document_id":)" + std::to_string(id) + R"(,"sif_id":)" + std::to_string(s) + "}");
    }
    // The first SIF inserted on a fresh fixture, which the golden test asserts is id 1.
    return s;
  }

  std::int64_t progetto_ = 0;
};

RigaJson golden_leggi(const std::string& nome) {
  // Golden files are read from the directory named by QRV_TEST_DATA.
  return RigaJson::parse(file_byte(std::filesystem::path(QRV_TEST_DATA) / nome));
}

TEST_F(PropostaSrs, GoldenRowsOfARichAndABareSif) {
  const auto ricca = sif_ricca();
  const auto nuda = grezza("sif", R"({"sif_id":"SIF-200","title":"Bare function","sil_target":3})");
  // The SIF ids are pinned because the golden files are compared column by column; inserting
  // another SIF first would shift these ids.
  ASSERT_EQ(ricca, 1);
  ASSERT_EQ(nuda, 2);
  const struct {
    std::int64_t sif;
    const char* lingua;
    const char* golden;
  } casi[] = {
      {ricca, "en", "proposta_srs_ricca_en.json"},
      {ricca, " it ", "proposta_srs_ricca_it.json"},
      {nuda, "en", "proposta_srs_nuda_en.json"},
      {nuda, "it", "proposta_srs_nuda_it.json"},
  };
  for (const auto& caso : casi) {
    const RigaJson atteso = golden_leggi(caso.golden);
    const RigaJson reale = proposta(caso.sif, caso.lingua);
    // The first loop checks every golden column is present and equal, the second that no extra
    // column appears; together they require the exact row, and each failure names the column.
    for (const auto& [k, v] : atteso.items()) {
      EXPECT_TRUE(reale.contains(k) && json_uguali(reale.at(k), v))
          << caso.golden << " " << k << "\n expected: " << json_scrivi(v) << "\n actual:   " << colonna(reale, k);
    }
    for (const auto& [k, v] : reale.items()) {
      EXPECT_TRUE(atteso.contains(k)) << caso.golden << " unexpected column " << k << ": " << json_scrivi(v);
    }
  }
}

TEST_F(PropostaSrs, ReadsOnlyAndGivesTheSameRowTwice) {
  const auto s = sif_ricca();
  // The total change count of the connection must be the same after two proposals, which shows the
  // proposal writes nothing.
  const auto prima = sqlite3_total_changes64(c_.handle());
  const std::string a = json_scrivi(proposta(s, "it"));
  EXPECT_EQ(json_scrivi(proposta(s, "it")), a);
  EXPECT_EQ(sqlite3_total_changes64(c_.handle()), prima);
  EXPECT_FALSE(c_.in_transazione());
  // Upper-case "IT" is not Italian.
  EXPECT_EQ(json_scrivi(proposta(s, "IT")), json_scrivi(proposta(s, "en")));
}

// Every read of the file failing in turn: the proposal either ends with an error or is the whole row.
TEST_F(PropostaSrs, ReadFaultsEndWithAnErrorNeverAPartialRow) {
  const auto s = sif_ricca();
  // The reference row is built once on the fixture connection, before any fault is armed.
  const std::string atteso = json_scrivi(proposta(s, "it"));
  prova::CartellaTemporanea cartella;
  const auto file = cartella / "progetto.quorvel";
  {
    // A copy of the in-memory fixture on disk, where every page is read through the file system.
    auto copia = Connessione::crea(file);
    ASSERT_TRUE(copia);
    // A step of -1 copies every page in one call; finish must return SQLITE_OK before the copy's
    // scope closes and the file is reopened.
    sqlite3_backup* b = sqlite3_backup_init(copia->handle(), "main", c_.handle(), "main");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(sqlite3_backup_step(b, -1), SQLITE_DONE);
    ASSERT_EQ(sqlite3_backup_finish(b), SQLITE_OK);
  }
  VfsGuasti vfs;
  std::int64_t falliti = 0;
  // Run n fails the n-th read and the loop grows n until a run where the fault never fires,
  // meaning every read of the proposal has been failed once; the bound of 5000 stops a loop that
  // never ends.
  for (std::int64_t n = 1;; ++n) {
    ASSERT_LT(n, 5000);
    std::optional<Esito<RigaJson>> r;
    {
      // Each run opens a fresh connection and arms the fault only after the open succeeds, so the
      // failing read belongs to the proposal.
      auto c = Connessione::apri(file);
      ASSERT_TRUE(c) << "read " << n << ": " << json_scrivi(errore_in_json(c.error()));
      vfs.fallisci_al(n, false, static_cast<unsigned>(ChiamataVfs::lettura));
      r = db::srs_proposta_da_sif(*c, s, "it");
    }
    vfs.disarma();
    // A run that still succeeds under an armed fault must give exactly the fault-free row; a run
    // that fails must carry an error key.
    if (*r) {
      EXPECT_EQ(json_scrivi(**r), atteso) << "read " << n;
    } else {
      ++falliti;
      EXPECT_FALSE(r->error().key.empty()) << "read " << n;
    }
    // When the fault was never hit, n exceeded the reads the proposal makes, so that run must
    // succeed and the search ends.
    if (!vfs.colpito()) {
      ASSERT_TRUE(*r);
      break;
    }
  }
  // At least one failed run shows the faults reached the proposal's reads.
  EXPECT_GT(falliti, 0);
}

TEST_F(PropostaSrs, FailuresGiveNoRow) {
  auto r = db::srs_proposta_da_sif(c_, 999, "en");
  ASSERT_FALSE(r);
  // An unknown SIF gives db.not_found naming the entity and the id.
  EXPECT_EQ(json_scrivi(errore_in_json(r.error())), R"({"key":"db.not_found","params":{"entity":"sif","id":999}})");

  const auto s = sif_nuova();
  collega(s, disp("input"), "input");
  // With foreign keys off the link to device 4242 can be stored; the proposal then fails naming
  // that device instead of skipping the link.
  ASSERT_TRUE(c_.esegui("PRAGMA foreign_keys = OFF"));
  collega(s, 4242, "output");
  r = db::srs_proposta_da_sif(c_, s, "en");
  ASSERT_FALSE(r);
  EXPECT_EQ(json_scrivi(errore_in_json(r.error())), R"({"key":"db.not_found","params":{"entity":"device","id":4242}})");
}

TEST_F(PropostaSrs, SilAndDemandModeDecideTheNumbers) {
  // Values outside the columns' checks, as an old file or a pull may hold them.
  ASSERT_TRUE(c_.esegui("PRAGMA ignore_check_constraints = ON"));
  // The SIL is clamped to 1..4 (0 gives 1, 7 gives 4) and also sets systematic_capability; only
  // the exact "high" switches to PFH targets with one more HFT, so "High" gives the low-demand
  // row.
  const struct {
    const char* extra;
    const char *sil, *hft, *pfd, *accettazione;
  } casi[] = {
      {R"(,"sil_target":0)", "1", "0", "0.1", "- PFDavg < 1.0e-01 (SIL 1)"},
      {R"(,"sil_target":7)", "4", "2", "0.0001", "- PFDavg < 1.0e-04 (SIL 4)"},
      {R"(,"demand_mode":"high")", "2", "1", "1e-6", "- PFH < 1.0e-06 (SIL 2)"},
      {R"(,"demand_mode":"low")", "2", "0", "0.01", "- PFDavg < 1.0e-02 (SIL 2)"},
      {R"(,"demand_mode":"High")", "2", "0", "0.01", "- PFDavg < 1.0e-02 (SIL 2)"},
      {R"(,"sil_target":3,"demand_mode":"high")", "3", "1", "1e-7", "- PFH < 1.0e-07 (SIL 3)"},
  };
  // The counter gives each case its own SIF code.
  int n = 0;
  for (const auto& caso : casi) {
    const auto riga = proposta(sif_nuova(caso.extra, "S" + std::to_string(++n)));
    EXPECT_EQ(colonna(riga, "sil_requirement"), caso.sil) << caso.extra;
    EXPECT_EQ(colonna(riga, "systematic_capability"), caso.sil) << caso.extra;
    EXPECT_EQ(colonna(riga, "hardware_fault_tolerance"), caso.hft) << caso.extra;
    EXPECT_EQ(colonna(riga, "pfd_target"), caso.pfd) << caso.extra;
    EXPECT_EQ(riga.value("acceptance_criteria", ""), caso.accettazione) << caso.extra;
  }
}

TEST_F(PropostaSrs, ResponseTimeAndProofTestFallBack) {
  ASSERT_TRUE(c_.esegui("PRAGMA ignore_check_constraints = ON"));
  // Zero or negative matrix response times fall back to 10.0 s with no acceptance line; a zero
  // process safety time is left out; the SIF's positive interval wins over the matrix's (6 over
  // 36); with neither positive the interval is 12.
  const struct {
    const char* matrice;
    const char* sif;
    const char *risposta, *sicurezza, *prova, *accettazione;
  } casi[] = {
      {R"(,"response_time_required":0,"process_safety_time":0)", "", "10.0", "-", "12", "- PFDavg < 1.0e-02 (SIL 2)"},
      {R"(,"response_time_required":-3,"proof_test_interval":0)", R"(,"proof_test_interval":-1)", "10.0", "-", "12",
       "- PFDavg < 1.0e-02 (SIL 2)"},
      {R"(,"response_time_required":1.5,"process_safety_time":6,"proof_test_interval":36)", "", "1.5", "6.0", "36",
       "- PFDavg < 1.0e-02 (SIL 2)\n- Measured response time \u2264 1.5 s"},
      {R"(,"proof_test_interval":36)", R"(,"proof_test_interval":6)", "10.0", "-", "6", "- PFDavg < 1.0e-02 (SIL 2)"},
  };
  int n = 0;
  for (const auto& caso : casi) {
    const auto m = matrice(caso.matrice);
    const auto riga =
        proposta(sif_nuova(R"(,"ce_matrix_id":)" + std::to_string(m) + caso.sif, "S" + std::to_string(++n)));
    EXPECT_EQ(colonna(riga, "response_time_requirement"), caso.risposta) << caso.matrice;
    EXPECT_EQ(colonna(riga, "process_safety_time"), caso.sicurezza) << caso.matrice;
    EXPECT_EQ(colonna(riga, "proof_test_interval"), caso.prova) << caso.matrice;
    EXPECT_EQ(riga.value("acceptance_criteria", ""), caso.accettazione) << caso.matrice;
  }
}

TEST_F(PropostaSrs, TripModeAndPartialStrokeFromTheTexts) {
  // Trip mode comes from the SIF or device texts in English or Italian, de-energise giving 0 and
  // energise giving 1; partial stroke is set only for output devices, from their own or a member's
  // description.
  const struct {
    const char* descrizione_sif;
    const char* sotto;        // subsystem of the device
    const char* descrizione;  // of the device
    const char* membro;       // description of a member, "" for a simple device
    const char *eccitazione, *corsa;
  } casi[] = {
      {"De-energise to trip; energise to trip elsewhere", "input", "", "", "0", "-"},
      {"Energise to trip", "input", "", "", "1", "-"},
      {"Closes on demand", "input", "", "", "-", "-"},
      {"", "output", "Valvola con diseccitazione", "", "0", "-"},
      {"", "output", "Bobina: eccitazione per l'intervento", "", "1", "-"},
      {"", "input", "Test di CORSA PARZIALE", "", "-", "-"},
      {"", "logic", "corsa parziale", "", "-", "-"},
      {"", "output", "Valvola", "Attuatore con Corsa Parziale", "-", "1"},
      {"", "output", "Valve, partial-stroke tested", "", "-", "1"},
      {"", "output", "Valve", "Solenoid, energize-to-trip", "1", "-"},
  };
  int n = 0;
  for (const auto& caso : casi) {
    const auto s =
        sif_nuova(R"(,"description":")" + std::string(caso.descrizione_sif) + "\"", "S" + std::to_string(++n));
    const auto d = disp(caso.sotto, R"(,"description":")" + std::string(caso.descrizione) + "\"" +
                                        (*caso.membro ? R"(,"is_composite":1)" : ""));
    if (*caso.membro) membro(d, disp(caso.sotto, R"(,"description":")" + std::string(caso.membro) + "\""));
    collega(s, d, caso.sotto);
    const auto riga = proposta(s);
    EXPECT_EQ(colonna(riga, "energize_to_trip"), caso.eccitazione) << n;
    EXPECT_EQ(colonna(riga, "partial_stroke_testing"), caso.corsa) << n;
  }
}

TEST_F(PropostaSrs, DemandFromTheLinkedLopaScenariosOnly) {
  const auto h = grezza("hazard", R"({"hazard_id":"H","title":"T","severity":1,"likelihood":1,"risk_level":"low",
    "sil_target":0})");
  const auto s = sif_nuova(R"(,"ce_matrix_id":)" + std::to_string(matrice(R"(,"hazard_id":)" + std::to_string(h))));
  // Linked and of the hazard: listed once.
  strato_sis(scenario("L-1", R"(,"initiating_cause":"Pump trip","initiating_event_frequency":0.1,"hazard_id":)" +
                                 std::to_string(h)),
             s);
  strato_sis(scenario("L-2", R"(,"initiating_event_frequency":0.05)"), s);
  // Of the hazard only: listed among the hazards, not a demand.
  scenario("L-0", R"(,"hazard_id":)" + std::to_string(h) + R"(,"initiating_event_frequency":1)");
  auto riga = proposta(s, "it");
  // Only the linked L-1 and L-2 add up, 0.1 + 0.05 = 0.15; L-0, of the hazard only, adds nothing,
  // and L-1 appears once although it is both linked and of the hazard.
  EXPECT_NEAR(riga.at("demand_rate").get<double>(), 0.15, 1e-12);
  // In Italian the frequencies use a decimal comma and the unit "/anno".
  EXPECT_EQ(riga.at("demand_source"), "LOPA L-1: Pump trip (0,1 /anno)\nLOPA L-2: (0,05 /anno)");
  EXPECT_EQ(riga.at("process_hazards"),
            "H \u2014 T\nRischio senza la funzione: gravit\u00e0 1, probabilit\u00e0 1, livello di rischio basso\n"
            "LOPA:\n- L-0 \u2014 S\n- L-1 \u2014 S \u2014 causa iniziatrice: Pump trip\n- L-2 \u2014 S");

  // A frequency stored as text passes the column's check but is no number: the rate is left out rather
  // than read as 0.
  ASSERT_TRUE(c_.esegui("UPDATE lopa_scenario SET initiating_event_frequency = 'often' WHERE scenario_id = 'L-2'"));
  // The English row uses "/yr", and the text frequency prints as NaN in the source list.
  riga = proposta(s);
  EXPECT_FALSE(riga.contains("demand_rate"));
  EXPECT_EQ(riga.at("demand_source"), "LOPA L-1: Pump trip (0.1 /yr)\nLOPA L-2: (NaN /yr)");

  // Without linked scenarios neither column.
  riga = proposta(sif_nuova("", "S-2"));
  EXPECT_FALSE(riga.contains("demand_rate"));
  EXPECT_FALSE(riga.contains("demand_source"));
}

TEST_F(PropostaSrs, WithoutAMatrixTheDevicesSpeak) {
  const auto s = sif_nuova();
  collega(s, disp("input"), "input", R"(,"tag_numbers":"PT-1","trip_condition":">=","trip_value":5)");
  collega(s, disp("output"), "output", R"(,"tag_numbers":"XV-1","safe_state":"closed")");
  collega(s, disp("output"), "output", R"(,"tag_numbers":"XV-2,XV-3","safe_state":"open")");
  collega(s, disp("output"), "output", R"(,"tag_numbers":"XV-4")");
  strato_sis(scenario("L-1", R"(,"initiating_event_frequency":0.5,"consequence_description":"Fire")"), s);
  // A scenario of some hazard: without a matrix the SIF has none, so it is not listed.
  scenario("L-9", R"(,"initiating_event_frequency":1,"hazard_id":)" +
                      std::to_string(grezza("hazard", R"({"hazard_id":"H","title":"T","severity":1,"likelihood":1,
                        "risk_level":"low","sil_target":0})")));
  const auto riga = proposta(s);
  // Without a matrix the trigger is the input link's trip setting and the actions are the output
  // links grouped by safe state: XV-2 and XV-3 share "open", and XV-4, with no safe state, is left
  // out.
  EXPECT_EQ(colonna(riga, "functional_requirement"),
            R"("On demand: PT-1 ≥ 5\nThe function shall: XV-1: closed; XV-2, XV-3: open")");
  // The fail-safe list splits a multi-tag link into one line per tag.
  EXPECT_EQ(colonna(riga, "fail_safe_state"), R"("- XV-1: closed\n- XV-2: open\n- XV-3: open")");
  EXPECT_EQ(colonna(riga, "process_hazards"), R"("LOPA:\n- L-1 — S — consequence: Fire")");
  // These columns need a matrix, so none is proposed.
  for (const char* assente : {"process_description", "process_conditions", "output_actions", "input_range"}) {
    EXPECT_EQ(colonna(riga, assente), "-") << assente;
  }

  // A matrix cause without a type stands alone.
  ASSERT_TRUE(c_.esegui_con("UPDATE sif SET ce_matrix_id = ?1 WHERE id = ?2",
                            {matrice(R"(,"cause_description":"High pressure")"), s}));
  // The matrix cause replaces the trip settings in the "On demand" part, while the actions still
  // come from the links.
  EXPECT_EQ(colonna(proposta(s), "functional_requirement"),
            R"("On demand: High pressure\nThe function shall: XV-1: closed; XV-2, XV-3: open")");
}

TEST_F(PropostaSrs, CommonCauseFollowsTheVotingAndTheDevices) {
  // A 1oo1 voting or no linked sensors gives no line; a blank voting still lists β when sensors
  // are redundant; 2oo3 with β 0.0125 prints 1.3 %, and βD 0.00049 (0.049 %) prints 0 %; the
  // independence flags give their own sentence.
  const struct {
    const char* sif;
    int sensori;
    const char* atteso;
  } casi[] = {
      {R"(,"input_voting":"1oo1")", 2, "-"},
      {R"(,"input_voting":" ","input_beta_factor":0.1)", 2,
       R"("Common cause factors of the redundant subsystems:\n- Sensors: β 10 %")"},
      {R"(,"input_voting":"2oo3","input_beta_factor":0.0125,"input_beta_d":0.00049)", 3,
       R"("Common cause factors of the redundant subsystems:\n- Sensors 2oo3: β 1.3 %, βD 0 %")"},
      {R"(,"input_voting":"1oo2")", 0, "-"},
      {R"(,"logic_sc_independence":1,"input_sc_independence":1)", 1,
       R"x("Independence of the redundant elements declared for the systematic capability (sensors, logic solver)")x"},
  };
  int n = 0;
  for (const auto& caso : casi) {
    const auto s = sif_nuova(caso.sif, "S" + std::to_string(++n));
    for (int i = 0; i < caso.sensori; ++i) collega(s, disp("input"), "input");
    EXPECT_EQ(colonna(proposta(s), "common_cause_requirements"), caso.atteso) << caso.sif;
  }
}

TEST_F(PropostaSrs, DeviceLinesOfTagsCoverageAndDiagnostics) {
  const auto m = matrice();
  io(m, "input", "tx-1", R"(,"signal_type":"HART")");  // no trip setting of its own
  const auto s = sif_nuova(R"(,"ce_matrix_id":)" + std::to_string(m) + R"(,"demand_mode":"high")");
  const auto a = disp("input", R"(,"lambda_dd":99.5,"lambda_du":0.5,"proof_test_coverage":100,
    "diagnostic_test_interval_hours_hdm":0.5)");
  const auto b = disp("input", R"(,"lambda_du":10,"proof_test_coverage":99.5,"description":"hart transmitter")");
  collega(s, a, "input", R"(,"tag_numbers":"TX-1","trip_condition":"<>","trip_value":2,"sort_order":0)");
  collega(s, b, "input", R"(,"tag_numbers":" tx-1 ,TX-2","trip_condition":"!=","sort_order":1)");
  auto riga = proposta(s, "it");
  // "<>" and "!=" both print as ≠; TX-1 is listed once although both links name it, and TX-2,
  // whose link has no trip value, shows only the operator.
  EXPECT_EQ(colonna(riga, "trip_settings"), R"("- TX-1 ≠ 2\n- TX-2 ≠")");
  // Only the second device, with coverage 99.5 % below 100 %, is listed, under its raw tags with
  // an Italian decimal comma.
  EXPECT_EQ(colonna(riga, "maintenance_procedure"),
            R"("Copertura del proof test inferiore al 100 %:\n- tx-1, TX-2: 99,5 %")");
  // Diagnostic coverage of the first device is λDD/(λDD+λDU) = 99.5/(99.5+0.5) = 99.5 %, and its
  // 0.5 h interval is shown because the SIF is in high demand.
  EXPECT_EQ(colonna(riga, "diagnostic_testing"),
            R"("- TX-1: copertura diagnostica 99,5 %, intervallo dei test diagnostici 0,5 h")");
  // The second device's description holds its signal type already; only SFF from λDU alone.
  EXPECT_EQ(
      colonna(riga, "input_description"),
      R"("Voting Sensori: 1oo1\n- TX-1 — Acme M; HFT 0, SFF 99,5 %; HART\n- tx-1, TX-2 — hart transmitter (Acme M); HFT 0, SFF 0 %")");

  // The diagnostic test interval belongs to high demand only.
  ASSERT_TRUE(c_.esegui("UPDATE sif SET demand_mode = 'low'"));
  // In low demand the same device keeps its coverage but loses the interval, and the row is in
  // English.
  riga = proposta(s);
  EXPECT_EQ(colonna(riga, "diagnostic_testing"), R"("- TX-1: diagnostic coverage 99.5 %")");
}

// Tags listed once by full Unicode upper case, signal types checked by full lower case, while the same-tag
// comparison folds ASCII letters only.
TEST_F(PropostaSrs, CaseRulesOfTagsAndSignals) {
  // ät-1 and ÄT-1 differ outside ASCII, so they are not the same tag: the matrix input stays as
  // its own line, yet the trip list, keyed by full upper case, shows the link's setting once.
  const auto m = matrice();
  io(m, "input", "ät-1", R"(,"trip_condition":"<=","trip_value":2)");
  io(m, "input", "FT-1", R"(,"signal_type":"über-bus")");
  const auto s = sif_nuova(R"(,"ce_matrix_id":)" + std::to_string(m));
  collega(s, disp("input"), "input", R"(,"tag_numbers":"ÄT-1","trip_condition":">=","trip_value":1)");
  // ft-1 matches FT-1 by ASCII folding, and the signal type über-bus, lowered in full, is found in
  // the description, so it is not appended.
  collega(s, disp("input", R"(,"description":"Sensore ÜBER-BUS")"), "input", R"(,"tag_numbers":"ft-1")");
  const auto riga = proposta(s);
  EXPECT_EQ(colonna(riga, "trip_settings"), R"("- ÄT-1 ≥ 1")");
  EXPECT_EQ(colonna(riga, "input_description"),
            R"("Voting Sensors: 1oo1\n- ÄT-1 — Acme M; HFT 0\n- ft-1 — Sensore ÜBER-BUS (Acme M); HFT 0\n- ät-1")");
}

TEST_F(PropostaSrs, ProjectCodeMayBeMissing) {
  const auto s = sif_nuova();
  ASSERT_TRUE(c_.esegui("UPDATE project SET project_code = ''"));
  // An empty project code and a missing project row give the same document number with an empty
  // code part.
  EXPECT_EQ(colonna(proposta(s), "document_number"), R"("SRS--SIF-9")");
  ASSERT_TRUE(c_.esegui("DELETE FROM project"));
  EXPECT_EQ(colonna(proposta(s), "document_number"), R"("SRS--SIF-9")");
}

TEST_F(PropostaSrs, SystematicCapabilityOfADevice) {
  ASSERT_TRUE(c_.esegui("PRAGMA ignore_check_constraints = ON"));
  // SC 2.9 and a text SC are stored only because the check constraints are ignored above.
  const auto sc1 = disp("output", R"(,"systematic_capability":1)");
  const auto sc2 = disp("output", R"(,"systematic_capability":2)");
  const auto sc3 = disp("output", R"(,"systematic_capability":3)");
  const auto nessuna = disp("output");
  const auto reale = disp("output", R"(,"systematic_capability":2.9)");
  // Builds a device from extra and attaches the given members; it runs while the case table is
  // initialised, so all devices exist before the loop.
  auto composito = [&](const std::string& extra, std::vector<std::int64_t> membri) {
    const auto c = disp("output", extra);
    for (auto m : membri) membro(c, m);
    return c;
  };
  // An own SC wins over members; otherwise a composite takes its lowest member, and any member
  // without SC, or no members, gives none; a device not marked composite ignores its members; a
  // real SC is cut toward zero (2.9 gives 2) and text gives none.
  const struct {
    const char* nome;
    std::int64_t id;
    std::optional<std::uint8_t> atteso;
  } casi[] = {
      {"own SC over members", composito(R"(,"is_composite":1,"systematic_capability":3)", {sc1, sc2}), 3},
      {"lowest member", composito(R"(,"is_composite":1)", {sc3, sc2}), 2},
      {"a member without SC", composito(R"(,"is_composite":1)", {sc3, nessuna}), std::nullopt},
      {"no members", composito(R"(,"is_composite":1)", {}), std::nullopt},
      {"simple without SC", nessuna, std::nullopt},
      {"simple with SC", sc2, 2},
      {"members of a device that is not composite", composito(R"(,"is_composite":0)", {sc2}), std::nullopt},
      {"own real cut toward zero", reale, 2},
      {"real member cut toward zero", composito(R"(,"is_composite":1)", {sc3, reale}), 2},
      {"own text", disp("output", R"(,"systematic_capability":"high")"), std::nullopt},
  };
  for (const auto& caso : casi) {
    auto v = db::capacita_sistematica_leggi(c_, caso.id);
    ASSERT_TRUE(v) << caso.nome;
    EXPECT_EQ(*v, caso.atteso) << caso.nome;
  }
  // An unknown device id is an error, not an empty capability.
  EXPECT_EQ(db::capacita_sistematica_leggi(c_, 9999).error().key, "db.not_found");
}

}  // namespace
}  // namespace qrv::test
