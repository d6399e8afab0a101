// Deleting rows: guards, the cascade and set-null marks, and the recomputation after a member link goes.
#include <gtest/gtest.h>

#include <algorithm>

#include "qrv-db/tests/entita_supporto.h"
#include "qrv-db/versioni.h"

using namespace qrv;
using namespace qrv::db;
using qrv::test::J;

namespace {

class Rimuovi : public qrv::test::ProgettoTest {
 protected:
  // Returns "ok" or the refusal written as JSON, so each test compares key and params as one
  // string. The actor is admin_ unless another is given.
  std::string elimina(std::string_view tabella, std::int64_t id, const Attore* chi = nullptr) {
    auto r = entita_elimina_in_transazione(c_, chi ? *chi : admin_, tabella, id);
    return r ? "ok" : json_scrivi(errore_in_json(r.error()));
  }
  // Sorting makes the comparison independent of the order in which marks were made.
  std::vector<std::string> marchi_ordinati() {
    auto m = marchi();
    std::sort(m.begin(), m.end());
    return m;
  }
  // Builds the "table:id" form that the sorted marks are compared with.
  static std::string m(const char* t, std::int64_t id) { return std::string(t) + ":" + std::to_string(id); }
};

}  // namespace

TEST_F(Rimuovi, SifDeletionMarksCascadeAndSetNullRows) {
  auto s = sif();
  auto altro = sif("SIF002");
  auto d = dispositivo("input");
  const std::string sid = std::to_string(s);
  auto sd = inserisci("sif_device", R"({"sif_id":)" + sid + R"(,"device_id":)" + std::to_string(d) + R"(,"subsystem":"input"})");
  auto srs = inserisci("srs", R"({"sif_id":)" + sid + R"(,"document_number":"S1","title":"t","sil_requirement":2,
      "pfd_target":0.01,"response_time_requirement":1,"proof_test_interval":12})");
  auto rev = inserisci("srs_revision", R"({"srs_id":)" + std::to_string(srs) + R"(,"revision_number":"A","revision_date":"2024-01-01"})");
  auto scen = inserisci("lopa_scenario", R"({"scenario_id":"L1","title":"t","severity":1,"initiating_event_frequency":1,"target_frequency":1})");
  auto strato = inserisci("lopa_layer", R"({"scenario_id":)" + std::to_string(scen) + R"(,"layer_type":"bpcs","pfd":0.1,"linked_sif_id":)" + sid + "}");
  auto moc = inserisci("modification_request", R"({"title":"m","sif_id":)" + sid + "}");
  auto dem = inserisci("sif_demand", R"({"sif_id":)" + sid + R"(,"event_date":"2024-01-01","event_type":"test"})");
  // This demand belongs to the other SIF, so it must survive: the count below stays at 1.
  inserisci("sif_demand", R"({"sif_id":)" + std::to_string(altro) + R"(,"event_date":"2024-01-01","event_type":"test"})");
  // Clears the marks left by setup, so only the deletion's own marks are compared.
  marchi_azzera();
  // A row marked before the walk keeps a single mark.
  ASSERT_TRUE(entita_modifica(c_, admin_, "sif", s, J(R"({"title":"x"})")));
  EXPECT_EQ(elimina("sif", s), "ok");
  // The cascade marks the SIF and each row it deletes: device links, the SRS and, through the SRS,
  // its revision, and the SIF's demand. The LOPA layer and the modification request are marked
  // too, though they stay with their link set to null.
  std::vector<std::string> attesi = {m("sif", s),          m("sif_device", sd),   m("srs", srs),
                                     m("srs_revision", rev), m("lopa_layer", strato), m("modification_request", moc),
                                     m("sif_demand", dem)};
  std::sort(attesi.begin(), attesi.end());
  EXPECT_EQ(marchi_ordinati(), attesi);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM sif_device") + conta("SELECT COUNT(*) FROM srs") +
                conta("SELECT COUNT(*) FROM srs_revision"),
            0);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM sif_demand"), 1);
  EXPECT_TRUE(carica("lopa_layer", strato)["linked_sif_id"].is_null());
  EXPECT_TRUE(carica("modification_request", moc)["sif_id"].is_null());
}

TEST_F(Rimuovi, HazardDeletionMarksLinksAndReferences) {
  ASSERT_TRUE(c_.esegui_con("INSERT INTO hazard (global_uid, hazard_id, title, severity, likelihood, risk_level, sil_target, created_at, updated_at) "
                            "VALUES (?1, 'HZ001', 't', 1, 1, 'low', 0, 'x', 'x')", {uuid_v7_genera()}));
  auto ce = inserisci("ce_matrix", R"({"matrix_id":"CE1","hazard_id":1})");
  auto doc = inserisci("document", R"({"title":"t","document_type":"other"})");
  auto link = inserisci("document_hazard", R"({"document_id":)" + std::to_string(doc) + R"(,"hazard_id":1})");
  marchi_azzera();
  // The hazard inserted by raw SQL is the table's first row, which is why id 1 is used for it and
  // for the links.
  EXPECT_EQ(elimina("hazard", 1), "ok");
  std::vector<std::string> attesi = {m("ce_matrix", ce), m("document_hazard", link), m("hazard", 1)};
  EXPECT_EQ(marchi_ordinati(), attesi);
  EXPECT_TRUE(carica("ce_matrix", ce)["hazard_id"].is_null());
}

TEST_F(Rimuovi, DeviceGuardsAndFailureReferences) {
  auto s = sif();
  auto usato = dispositivo("input");
  auto membro = dispositivo("input");
  auto k = dispositivo("input", R"(,"is_composite":1)");
  auto solo_guasti = dispositivo("output");
  inserisci("sif_device", R"({"sif_id":)" + std::to_string(s) + R"(,"device_id":)" + std::to_string(usato) + R"(,"subsystem":"input"})");
  auto comp = inserisci("device_component", R"({"parent_id":)" + std::to_string(k) + R"(,"device_id":)" + std::to_string(membro) + "}");
  auto guasto = inserisci("sif_failure", R"({"sif_id":)" + std::to_string(s) + R"(,"device_id":)" + std::to_string(solo_guasti) +
                                             R"(,"detected_date":"2024-01-01","failure_mode":"dangerous_detected","detected_by":"demand"})");
  marchi_azzera();
  // A device used by a SIF and a device that is a member of a composite are both refused as in
  // use, and neither refusal leaves a mark.
  EXPECT_EQ(elimina("device", usato), R"({"key":"device.in_use","params":{}})");
  EXPECT_EQ(elimina("device", membro), R"({"key":"device.in_use","params":{}})");
  EXPECT_TRUE(marchi().empty());
  // A device referenced only by a failure record is deleted. The failure is marked and keeps its
  // row with device_id set to null.
  EXPECT_EQ(elimina("device", solo_guasti), "ok");
  EXPECT_EQ(marchi_ordinati(), (std::vector<std::string>{m("device", solo_guasti), m("sif_failure", guasto)}));
  EXPECT_TRUE(carica("sif_failure", guasto)["device_id"].is_null());
  // Removing the member link recomputes the composite, which then has no member values left to follow.
  ASSERT_TRUE(entita_modifica(c_, admin_, "device", membro, J(R"({"lambda_du":100})")));
  // The member's new value is carried into the composite, which shows the link was active before
  // it is removed.
  EXPECT_EQ(carica("device", k)["lambda_du"], 100.0);
  marchi_azzera();
  EXPECT_EQ(elimina("device_component", comp), "ok");
  // Only the link itself is marked; the composite's recomputation leaves no mark on the device
  // row.
  EXPECT_EQ(marchi_ordinati(), (std::vector<std::string>{m("device_component", comp)}));
  // The composite used by nothing may go, with its member rows.
  EXPECT_EQ(elimina("device", k), "ok");
}

TEST_F(Rimuovi, ApplicationProgramGuards) {
  auto s = sif();
  auto p = inserisci("application_program", R"({"code":"P","name":"n"})");
  auto l = inserisci("application_program_sif", R"({"application_program_id":)" + std::to_string(p) + R"(,"sif_id":)" + std::to_string(s) + "}");
  // In released and superseded states, both the program and its SIF link are refused, each error
  // carrying the current status.
  for (const char* stato : {"released", "superseded"}) {
    ASSERT_TRUE(c_.esegui_con("UPDATE application_program SET status = ?1", {std::string(stato)}));
    EXPECT_EQ(elimina("application_program", p),
              std::string(R"({"key":"application_program.not_deletable","params":{"status":")") + stato + "\"}}");
    EXPECT_EQ(elimina("application_program_sif", l),
              std::string(R"({"key":"application_program.not_editable","params":{"status":")") + stato + "\"}}");
  }
  ASSERT_TRUE(c_.esegui("UPDATE application_program SET status = 'tested'"));
  // Once the status is tested, the link can go and then the program.
  EXPECT_EQ(elimina("application_program_sif", l), "ok");
  EXPECT_EQ(elimina("application_program", p), "ok");
}

TEST_F(Rimuovi, RefusalsInOrderAndNothingChanges) {
  auto s = sif();
  marchi_azzera();
  // A missing id is reported as not found, and the entity name is matched case-sensitively.
  EXPECT_EQ(elimina("sif", 999), R"({"key":"db.not_found","params":{"entity":"sif","id":999}})");
  EXPECT_EQ(elimina("Sif", s), R"({"key":"db.unknown_entity","params":{"entity":"Sif"}})");
  for (auto t : {"project", "risk_matrix", "lopa_target_frequency", "safety_document"}) {
    // These tables are refused as not deletable even for membro_, before the role check that
    // refuses membro_ on sif below.
    EXPECT_EQ(elimina(t, 1, &membro_), std::string(R"({"key":"db.delete_not_allowed","params":{"entity":")") + t + "\"}}");
  }
  EXPECT_EQ(elimina("sif", s, &membro_), R"({"key":"auth.forbidden","params":{"roles":"amministratore, safety_engineer"}})");
  // After all the refusals, no row is marked and the SIF is still there.
  EXPECT_TRUE(marchi().empty());
  EXPECT_EQ(conta("SELECT COUNT(*) FROM sif"), 1);
}

TEST_F(Rimuovi, CascadeOfAFileIsNotTakenFromAnOlderFileDeletedInFirst) {
  // A file at version 1 has no sif_demand table yet, so it knows no foreign key to the SIF from there.
  Connessione vecchio = *Connessione::apri_memoria();
  const SchemaFile solo_uno{SchemaProgetto.migrazioni.first(1), SchemaProgetto.application_id};
  ASSERT_TRUE(database_apri(vecchio, solo_uno));
  // This runs the dependent deletion on a version-1 file, whose schema has no sif_demand foreign
  // key, before the real deletion on c_.
  ASSERT_TRUE(entita_dipendenti_elimina(vecchio, "sif", 1));

  auto s = sif();
  auto dem = inserisci("sif_demand", R"({"sif_id":)" + std::to_string(s) + R"(,"event_date":"2024-01-01","event_type":"test"})");
  // Saving versions before and after the deletion lets the audit log show what the deletion
  // recorded.
  ASSERT_TRUE(versione_crea(c_, admin_, "before"));
  EXPECT_EQ(elimina("sif", s), "ok");
  ASSERT_TRUE(versione_crea(c_, admin_, "after"));
  // The saved version holds the cascaded deletion as well as the SIF's own.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM audit_log WHERE action = 'delete' AND entity = 'sif_demand' AND entity_id = " +
                  std::to_string(dem)),
            1);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM audit_log WHERE action = 'delete' AND entity = 'sif'"), 1);
}
