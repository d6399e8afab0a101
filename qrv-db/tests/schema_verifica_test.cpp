// Tests of the schema check: files of every older version and new files pass, and a file whose schema
// was edited outside the program is refused with the kind's key, the first difference and no change.
#include <gtest/gtest.h>

#include "qrv-db/migrations/database.h"
#include "qrv-db/migrations/schema_verifica.h"
#include "qrv-db/tests/supporto.h"

using namespace qrv;
using qrv::test::CartellaTemp;
using qrv::test::file_byte;

namespace {

// A file of `schema` brought to `versione` by the first migrations only, as an older program made it.
void file_versione(const std::filesystem::path& p, const SchemaFile& schema, std::size_t versione) {
  Connessione c = *database_connessione_crea(p);
  const SchemaFile vecchio{schema.migrazioni.first(versione), schema.application_id};
  ASSERT_TRUE(database_apri(c, vecchio));
}

std::string chiave_e_dettaglio(const EsitoVuoto& r) {
  if (r) return "ok";
  auto d = r.error().params.find("detail");
  return r.error().key + " " + (d == r.error().params.end() ? std::string("-") : d->second.get<std::string>());
}

}  // namespace

TEST(SchemaVerifica, OlderAndNewFilesOfBothKindsPass) {
  struct Tipo {
    const SchemaFile* schema;
    std::size_t ultima;
  } tipi[] = {{&SchemaProgetto, 6}, {&SchemaLibreria, 4}};
  for (const auto& tipo : tipi) {
    // Version 0 is a new empty file; the older versions were changed by ADD COLUMN and, from version 4 on,
    // by a table rebuilt under a new name and renamed, which rewrite the CREATE text each in its own way.
    for (std::size_t v = 0; v < tipo.ultima; ++v) {
      SCOPED_TRACE(std::to_string(tipo.schema->application_id) + " from version " + std::to_string(v));
      CartellaTemp dir;
      const auto p = dir / "f.db";
      file_versione(p, *tipo.schema, v);
      Connessione c = *database_connessione_apri(p);
      ASSERT_EQ(chiave_e_dettaglio(database_apri(c, *tipo.schema)), "ok");
      EXPECT_EQ(*c.intero("PRAGMA user_version"), static_cast<std::int64_t>(tipo.ultima));
      EXPECT_EQ(chiave_e_dettaglio(schema_verifica(c, *tipo.schema, static_cast<std::int64_t>(tipo.ultima), "k")), "ok");
    }
  }
}

TEST(SchemaVerifica, EditedSchemaIsRefusedWithItsFirstDifferenceAndLeftAsItWas) {
  struct Caso {
    const char* nome;
    std::size_t versione;  // of the project file that gets the edit
    const char* sql;
    const char* dettaglio;
  } casi[] = {
      {"extra view", 5, "CREATE VIEW riepilogo AS SELECT name FROM project", "unexpected view riepilogo on riepilogo"},
      {"table replaced by a view", 5,
       "ALTER TABLE project RENAME TO vero; CREATE VIEW project AS SELECT * FROM vero",
       "project: expected `table project`, found `view project on project`"},
      {"extra trigger", 5,
       "CREATE TRIGGER promuovi AFTER INSERT ON login_attempt BEGIN "
       "INSERT INTO user_role (user_profile_id, role, global_uid) SELECT id, 'amministratore', 'x' FROM user_profile; END",
       "unexpected trigger promuovi on login_attempt"},
      {"trigger with another body", 5,
       "DROP TRIGGER audit_log_no_delete; CREATE TRIGGER audit_log_no_delete BEFORE DELETE ON audit_log BEGIN SELECT 1; END",
       "audit_log_no_delete: expected `sql create trigger audit_log_no_delete before delete on audit_log begin select raise "
       "( abort , 'audit_log is append-only' ) ; end`, found `sql create trigger audit_log_no_delete before delete on "
       "audit_log begin select 1 ; end`"},
      {"added column", 5, "ALTER TABLE user_role ADD COLUMN nota TEXT",
       "user_role: unexpected `column 3 nota TEXT notnull=0 default=- pk=0 hidden=0`"},
      {"dropped index", 5, "DROP INDEX idx_sif_code", "missing index idx_sif_code on sif"},
      {"extra index", 5, "CREATE INDEX idx_x ON hazard (title)", "unexpected index idx_x on hazard"},
      // An older file is checked against its own version, before any migration runs on it.
      {"older file with a trigger", 2,
       "CREATE TRIGGER riattiva AFTER UPDATE OF active ON user_profile BEGIN "
       "UPDATE user_profile SET active = 1 WHERE id = new.id; END",
       "unexpected trigger riattiva on user_profile"},
      {"older file with a newer table", 2, "CREATE TABLE fs_audit (id INTEGER PRIMARY KEY)",
       "unexpected table fs_audit"},
  };
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.nome);
    CartellaTemp dir;
    const auto p = dir / "p.quorvel";
    file_versione(p, SchemaProgetto, caso.versione);
    { ASSERT_TRUE(database_connessione_apri(p)->esegui(caso.sql)); }
    const std::string prima = file_byte(p);
    {
      Connessione c = *database_connessione_apri(p);
      EXPECT_EQ(chiave_e_dettaglio(database_apri(c, SchemaProgetto)),
                std::string("project.not_a_project_file ") + caso.dettaglio);
    }
    EXPECT_EQ(file_byte(p), prima);
  }
}

TEST(SchemaVerifica, LibraryFilesAreRefusedWithTheirOwnKey) {
  CartellaTemp dir;
  const auto p = dir / "l.qrvlib";
  file_versione(p, SchemaLibreria, 4);
  { ASSERT_TRUE(database_connessione_apri(p)->esegui("CREATE VIEW v AS SELECT 1")); }
  Connessione c = *database_connessione_apri(p);
  EXPECT_EQ(chiave_e_dettaglio(database_apri(c, SchemaLibreria)), "file.wrong_type unexpected view v on v");
}

TEST(SchemaVerifica, StatisticsOfAnalyzeAreAccepted) {
  // ANALYZE (run by any SQLite tool) adds sqlite_stat1 and, in builds that have it, sqlite_stat4; they
  // steer only the query planner, so a file with them is still ours.
  CartellaTemp dir;
  const auto p = dir / "p.quorvel";
  file_versione(p, SchemaProgetto, 5);
  {
    Connessione c = *database_connessione_apri(p);
    ASSERT_TRUE(c.esegui("INSERT INTO hazard_category (global_uid, name) VALUES ('a', 'b'); ANALYZE"));
    ASSERT_EQ(*c.intero("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_stat1'"), 1);
  }
  Connessione c = *database_connessione_apri(p);
  EXPECT_EQ(chiave_e_dettaglio(database_apri(c, SchemaProgetto)), "ok");
}

TEST(SchemaVerifica, NormalisedSqlIgnoresLayoutCaseAndQuotesButNotLiterals) {
  EXPECT_EQ(sql_normalizza("CREATE  TRIGGER \"T\" -- note\n BEFORE /* x */ DELETE ON [Audit] BEGIN SELECT 'It''s A'; END"),
            "create trigger t before delete on audit begin select 'It''s A' ; end");
  EXPECT_NE(sql_normalizza("SELECT 'a'"), sql_normalizza("SELECT 'A'"));
}
