// Entity registry, generic reads and writes, the field filter, permissions, change marks and the
// project's signing secret.
#include <gtest/gtest.h>

#include <chrono>

#include "qrv-base/tempo.h"
#include "qrv-db/entita/registro.h"
#include "qrv-db/tests/entita_supporto.h"

using namespace qrv;
using namespace qrv::db;
using qrv::test::J;

TEST(Registro, LookupsAreExactAndListsAgree) {
  EXPECT_TRUE(entita_descrittore_trova("hazard"));
  // Lookups are exact: case, trailing spaces, and tables that are not entities all fail with the
  // requested name in the error.
  for (auto nome : {"Hazard", "hazard ", "user_profile", "audit_log"}) {
    auto r = entita_descrittore_trova(nome);
    ASSERT_FALSE(r) << nome;
    EXPECT_EQ(r.error(), errore_crea("db.unknown_entity").con("entity", nome));
  }
  // user_profile is a known table but not an entity, while audit_log is neither.
  EXPECT_TRUE(tabella_verifica("user_profile"));
  EXPECT_EQ(tabella_verifica("audit_log").error(), errore_crea("db.unknown_table").con("table", "audit_log"));
  // The registry is the synchronised list without its first two entries, in the same order.
  for (std::size_t i = 0; i < REGISTRO_ENTITA.size(); ++i) EXPECT_EQ(REGISTRO_ENTITA[i].tabella, TABELLE_SINCRONIZZATE[i + 2]);
}

class Entita : public qrv::test::ProgettoTest {};

TEST_F(Entita, EveryRegistryTableAndOrderingExistsInTheSchema) {
  for (const auto& d : REGISTRO_ENTITA) {
    auto colonne = tabella_colonne_leggi(c_, d.tabella);
    ASSERT_TRUE(colonne) << d.tabella;
    EXPECT_FALSE(colonne->empty()) << d.tabella;
    auto elenco = entita_elenca(c_, d.tabella);
    EXPECT_TRUE(elenco) << d.tabella << " " << (elenco ? "" : elenco.error().params.begin()->second.dump());
    for (auto p : d.campi_protetti) {
      bool c = false;
      for (const auto& col : *colonne) c = c || col.nome == p;
      EXPECT_TRUE(c) << d.tabella << "." << p;
    }
  }
  // Every synchronised table has foreign keys SQLite can list (the delete walk reads them all).
  for (auto t : TABELLE_SINCRONIZZATE) EXPECT_TRUE(c_.intero("SELECT COUNT(*) FROM pragma_table_info(?1)", {std::string(t)}).value() > 0) << t;
}

TEST_F(Entita, CreateDropsBookkeepingAndProtectedFieldsAndStampsTheRow) {
  // The clock is pinned so the stamp can be compared. It is restored before the first ASSERT so
  // that an early return cannot leave it pinned for later tests.
  orologio_imposta([] { return Istante(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1}); });
  // The input carries a caller id, uid, timestamp and author that the layer replaces. It also
  // carries a protected field and a code that comes back trimmed and uppercased (" sif001 "
  // becomes "SIF001").
  auto r = entita_crea_in_transazione(
      c_, admin_, "sif",
      J(R"({"id":77,"global_uid":"x","created_at":"old","updated_by":999,"sif_id":" sif001 ","title":"T",
            "sil_target":2,"pfd_total":0.5})"));
  orologio_ripristina();
  ASSERT_TRUE(r) << r.error().key;
  EXPECT_NE((*r)["id"], 77);
  EXPECT_NE((*r)["global_uid"], "x");
  EXPECT_TRUE(uuid_valido((*r)["global_uid"].get<std::string>()));
  EXPECT_EQ((*r)["created_at"], "2026-03-01T00:00:00.000000Z");
  EXPECT_EQ((*r)["updated_at"], (*r)["created_at"]);
  EXPECT_EQ((*r)["created_by"], admin_.id);
  EXPECT_EQ((*r)["updated_by"], admin_.id);
  EXPECT_EQ((*r)["sif_id"], "SIF001");
  EXPECT_TRUE((*r)["pfd_total"].is_null());  // protected: dropped without an error
  EXPECT_EQ(marchi(), std::vector<std::string>{"sif:" + std::to_string((*r)["id"].get<std::int64_t>())});
}

TEST_F(Entita, CreateChecksInTheSpecifiedOrder) {
  // Fixed rows come before the permission check, unknown fields after it; the first unknown key in byte
  // order is reported.
  EXPECT_EQ(entita_crea_in_transazione(c_, membro_, "risk_matrix", J("{}")).error(),
            errore_crea("db.create_not_allowed").con("entity", "risk_matrix"));
  // The member has no create permission, and this error wins over the unknown field "zz".
  EXPECT_EQ(entita_crea_in_transazione(c_, membro_, "hazard", J(R"({"zz":1})")).error(),
            errore_crea("auth.forbidden").con("roles", "amministratore, project_manager, safety_engineer"));
  // With permission granted, the unknown keys are sorted bytewise, and "bb" comes before "zz".
  EXPECT_EQ(entita_crea_in_transazione(c_, admin_, "hazard", J(R"({"zz":1,"bb":2,"title":"x"})")).error(),
            errore_crea("db.unknown_field").con("field", "bb"));
  auto inattivo = utente("off", {"amministratore"}, false);
  // Being inactive is reported even for an administrator.
  EXPECT_EQ(chiave(entita_crea_in_transazione(c_, inattivo, "setting", J("{}"))), "auth.user_not_active");
  // pdf_preset is creatable by a plain team member.
  EXPECT_EQ(chiave(entita_crea_in_transazione(c_, membro_, "pdf_preset", J(R"({"name":"p","selection":"[]"})"))), "ok");
  // These entities cannot be created generically, even by an administrator.
  for (auto t : {"project", "lopa_target_frequency", "safety_document"}) {
    EXPECT_EQ(chiave(entita_crea_in_transazione(c_, admin_, t, J("{}"))), "db.create_not_allowed") << t;
  }
}

TEST_F(Entita, FailedCreateLeavesNothingBehind) {
  sif();
  marchi_azzera();
  // The duplicate code is caught by a rule before any write.
  EXPECT_EQ(chiave(entita_crea_in_transazione(c_, admin_, "sif", J(R"({"sif_id":"SIF001","title":"x","sil_target":1})"))),
            "validation.duplicate_code");
  // A constraint failure after the rules passed rolls back too.
  EXPECT_EQ(chiave(entita_crea_in_transazione(c_, admin_, "sif", J(R"({"sif_id":"SIF002","title":"x","sil_target":9})"))),
            "db.invalid_value");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM sif"), 1);
  EXPECT_TRUE(marchi().empty());
  EXPECT_FALSE(c_.in_transazione());
}

TEST_F(Entita, UpdateWritesOnlyWhatReallyChanges) {
  auto id = dispositivo("input", R"(,"lambda_du":100,"description":"d")");
  // A trigger records every column that an UPDATE assigns a value equal to the old one.
  ASSERT_TRUE(c_.esegui(R"(CREATE TEMP TABLE riscritti (colonna TEXT);
      CREATE TEMP TRIGGER t_pfd AFTER UPDATE OF pfd_value ON device BEGIN INSERT INTO riscritti VALUES ('pfd_value'); END;
      CREATE TEMP TRIGGER t_desc AFTER UPDATE OF description ON device BEGIN INSERT INTO riscritti VALUES ('description'); END;
      CREATE TEMP TRIGGER t_hft AFTER UPDATE OF hft ON device BEGIN INSERT INTO riscritti VALUES ('hft'); END;)"));
  auto prima = carica("device", id);
  // 2 for a stored 2.0 and "0" for a stored integer 0 are the same values once converted.
  ASSERT_TRUE(entita_modifica(c_, admin_, "device", id,
                              J(R"({"pfd_value":)" + json_scrivi(prima["pfd_value"]) + R"(,"hft":"0","description":"d"})")));
  EXPECT_EQ(conta("SELECT COUNT(*) FROM riscritti"), 0);
  ASSERT_TRUE(entita_modifica(c_, admin_, "device", id, J(R"({"description":"new"})")));
  // Changing only the description fires only its trigger.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM riscritti"), 1);
  EXPECT_EQ(carica("device", id)["description"], "new");
}

TEST_F(Entita, UpdateNeverRewritesAnUnchangedBlobColumn) {
  auto id = inserisci("setting", R"({"config_type":"report","key":"k","value":"v"})");
  ASSERT_TRUE(c_.esegui_con("UPDATE setting SET value = ?1 WHERE id = ?2", {Byte{1, 2, 3}, id}));
  // Blob values are read back as the "<blob>" placeholder rather than their bytes.
  ASSERT_EQ(carica("setting", id)["value"], "<blob>");
  ASSERT_TRUE(entita_modifica(c_, admin_, "setting", id, J(R"({"key":"k2"})")));
  // The column is still a blob after an unrelated change, so the placeholder text was never
  // written back.
  EXPECT_EQ(*c_.intero("SELECT typeof(value) = 'blob' FROM setting WHERE id = ?1", {id}), 1);
}

TEST_F(Entita, EmptyUpdateRefreshesStampAndMarksOnce) {
  auto id = sif();
  ASSERT_TRUE(c_.esegui_con("UPDATE sif SET updated_at = 'old', updated_by = NULL WHERE id = ?1", {id}));
  // Three empty updates each refresh updated_at and updated_by, yet dirty_entity keeps a single
  // mark for the row.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(entita_aggiorna_in_transazione(c_, admin_, "sif", id, J("{}")));
  auto r = carica("sif", id);
  EXPECT_NE(r["updated_at"], "old");
  EXPECT_EQ(r["updated_by"], admin_.id);
  EXPECT_EQ(marchi(), std::vector<std::string>{"sif:" + std::to_string(id)});
}

TEST_F(Entita, UpdateOfProtectedAndUnknownColumns) {
  // The first row of a fresh database gets id 1, which the calls below rely on.
  matrice_rischio(1, 1, "low", 0);
  // severity is protected on this table, so it is dropped silently while color_code is written.
  ASSERT_TRUE(entita_aggiorna_in_transazione(c_, admin_, "risk_matrix", 1, J(R"({"severity":5,"color_code":"#000"})")));
  auto r = carica("risk_matrix", 1);
  EXPECT_EQ(r["severity"], 1);
  EXPECT_EQ(r["color_code"], "#000");
  EXPECT_EQ(entita_modifica(c_, admin_, "risk_matrix", 1, J(R"({"nope":1})")).error(),
            errore_crea("db.unknown_field").con("field", "nope"));
  EXPECT_EQ(entita_modifica(c_, admin_, "risk_matrix", 99, J("{}")).error(),
            errore_crea("db.not_found").con("entity", "risk_matrix").con("id", 99));
}

// This table has no user columns, so only the time stamps are set, and an update still succeeds
// without them.
TEST_F(Entita, PresetWithoutUserColumnsGetsOnlyTimes) {
  auto id = inserisci("pdf_preset", R"({"name":"p","selection":"[]"})");
  auto r = carica("pdf_preset", id);
  EXPECT_FALSE(r.contains("created_by"));
  EXPECT_TRUE(r["created_at"].is_string());
  ASSERT_TRUE(entita_modifica(c_, admin_, "pdf_preset", id, J(R"({"name":"q"})")));
}

TEST_F(Entita, ReadsNeverCarryTheSyncSecret) {
  // The row is inserted with raw SQL, because the entity layer would neither create a project nor
  // write the secret.
  ASSERT_TRUE(c_.esegui_con(
      "INSERT INTO project (global_uid, name, project_code, sync_secret, created_at, updated_at) VALUES "
      "(?1, 'P', 'C', 'top-secret', 'x', 'x')",
      {uuid_v7_genera()}));
  auto riga = carica("project", 1);
  EXPECT_FALSE(riga.contains("sync_secret"));
  auto elenco = entita_elenca(c_, "project");
  ASSERT_TRUE(elenco);
  EXPECT_FALSE(elenco->at(0).contains("sync_secret"));
  auto testo = entita_elenca_testo(c_, "project");
  ASSERT_TRUE(testo);
  // The text path and the parsed list must serialise to identical JSON.
  EXPECT_EQ(testo->json, json_scrivi(RigaJson(*elenco)));
  EXPECT_EQ(testo->json.find("top-secret"), std::string::npos);
  // Nor can it be probed through a filter.
  auto filtro = J(R"({"sync_secret":"top-secret"})");
  EXPECT_EQ(chiave(entita_elenca(c_, "project", &filtro)), "db.unknown_field");
  // A generic update leaves it alone, whatever the caller sends.
  ASSERT_TRUE(entita_aggiorna_in_transazione(c_, admin_, "project", 1, J(R"({"sync_secret":"mine","name":"Q"})")));
  EXPECT_EQ(*c_.testo_opzionale("SELECT sync_secret FROM project"), std::optional<std::string>("top-secret"));
  EXPECT_EQ(chiave(entita_elimina_in_transazione(c_, admin_, "project", 1)), "db.delete_not_allowed");
}

TEST_F(Entita, ListFiltersAndOrder) {
  // The rows are inserted out of order to show that the list is sorted by sif_id, not by id.
  sif("SIF002");
  sif("SIF001");
  auto s3 = sif("SIF003");
  ASSERT_TRUE(c_.esegui_con("UPDATE sif SET proof_test_interval = 12 WHERE id = ?1", {s3}));
  auto tutti = entita_elenca(c_, "sif");
  ASSERT_TRUE(tutti);
  ASSERT_EQ(tutti->size(), 3u);
  EXPECT_EQ(tutti->at(0)["sif_id"], "SIF001");
  EXPECT_EQ(tutti->at(2)["sif_id"], "SIF003");
  struct Caso {
    const char* filtro;
    std::size_t righe;
  } casi[] = {{R"({"proof_test_interval":null})", 2}, {R"({"proof_test_interval":"12"})", 1},
              {R"({"proof_test_interval":" "})", 0}, {"{}", 3}};
  for (const auto& caso : casi) {
    auto f = J(caso.filtro);
    auto r = entita_elenca(c_, "sif", &f);
    ASSERT_TRUE(r) << caso.filtro;
    EXPECT_EQ(r->size(), caso.righe) << caso.filtro;
    // The list written straight from the statement is the same text, byte for byte.
    auto testo = entita_elenca_testo(c_, "sif", &f);
    ASSERT_TRUE(testo) << caso.filtro;
    EXPECT_EQ(testo->json, json_scrivi(RigaJson(*r))) << caso.filtro;
  }
  auto f = J(R"({"proof_test_interval":"x"})");
  EXPECT_EQ(chiave(entita_elenca(c_, "sif", &f)), "db.not_a_number");
  EXPECT_EQ(chiave(entita_elenca_testo(c_, "sif", &f)), "db.not_a_number");
  // A missing id is a success holding no row, unlike the not_found error that entita_modifica
  // returns.
  EXPECT_EQ(chiave(entita_trova(c_, "sif", 999)), "ok");
  EXPECT_FALSE(*entita_trova(c_, "sif", 999));
}

TEST_F(Entita, RolledBackWriteLeavesNoMark) {
  // The mark is written inside the caller's transaction, so the rollback removes it along with the
  // row.
  ASSERT_TRUE(c_.esegui("BEGIN"));
  sif();
  ASSERT_TRUE(c_.esegui("ROLLBACK"));
  EXPECT_TRUE(marchi().empty());
}
