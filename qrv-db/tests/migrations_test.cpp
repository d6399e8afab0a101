// Tests of database files: the connection recipe, kind and version checks, the migration runner (with its
// rollbacks), the uuid_v7 SQL function, the library schema, and the conversion of real SQLite failures.
#include <gtest/gtest.h>

#include "qrv-base/uuid.h"
#include "qrv-db/migrations/database.h"
#include "qrv-db/tests/supporto.h"

using namespace qrv;
using qrv::test::CartellaTemp;
using qrv::test::file_byte;

namespace {

Connessione apri(const std::filesystem::path& p) {
  auto c = std::filesystem::exists(p) ? database_connessione_apri(p) : database_connessione_crea(p);
  EXPECT_TRUE(c) << (c ? "" : c.error().key);
  return std::move(*c);
}

std::int64_t intero(Connessione& c, const std::string& sql) {
  auto v = c.intero(sql);
  EXPECT_TRUE(v) << sql;
  return v ? *v : -1;
}

// A small kind of our own for runner tests: parent/child tables, then a second migration given by the test.
constexpr std::string_view PROVA_1 = R"sql(
CREATE TABLE padre (id INTEGER PRIMARY KEY);
CREATE TABLE figlio (id INTEGER PRIMARY KEY, padre_id INTEGER NOT NULL REFERENCES padre(id));
INSERT INTO padre (id) VALUES (1);
INSERT INTO figlio (id, padre_id) VALUES (10, 1);
)sql";

Connessione file_prova(const std::filesystem::path& p) {
  static constexpr Migrazione m[] = {{PROVA_1, 1, false}};
  Connessione c = apri(p);
  EXPECT_TRUE(database_apri(c, SchemaFile{m, application_id_da_sigla("TEST")}));
  return c;
}

}  // namespace

// The file name carries "file:" and "?mode=memory", which SQLite could read as a URI for an
// in-memory database; the test requires a file at exactly that path, along with foreign keys on
// and a 5000 ms busy timeout.
TEST(Database, RecipeSetsForeignKeysBusyTimeoutAndPlainPath) {
  CartellaTemp dir;
  // A name that SQLite would read as a URI is an ordinary file name here.
  const auto p = dir / "file:x.db?mode=memory";
  Connessione c = apri(p);
  EXPECT_EQ(intero(c, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(intero(c, "PRAGMA busy_timeout"), 5000);
  // A write makes sure the database has used its file before the check that the literal path
  // exists.
  EXPECT_TRUE(c.esegui("CREATE TABLE t (x)"));
  EXPECT_TRUE(std::filesystem::exists(p));
}

TEST(Database, NewLibraryFileGetsEveryMigrationAndItsMark) {
  CartellaTemp dir;
  const auto p = dir / "lib.qrvlib";
  {
    // The connection closes at the end of this block, so the header bytes below are read from the
    // file as that connection left it.
    Connessione c = apri(p);
    ASSERT_TRUE(database_apri(c, SchemaLibreria));
    // Version 4 here and after the upgrade in the older-library test is the full library list; the
    // integrity check must report nothing but "ok".
    EXPECT_EQ(intero(c, "PRAGMA user_version"), 4);
    // SQLite stores application_id big-endian at header offset 68, which is why the same mark
    // shows up as the letters checked below.
    EXPECT_EQ(intero(c, "PRAGMA application_id"), 0x5152564C);
    EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'"), 0);
    qrv::test::schema_confronta(qrv::test::schema_descrivi(c), "schema_libreria.txt");
  }
  // The header shows the kind's letters at offset 68.
  EXPECT_EQ(file_byte(p).substr(68, 4), "QRVL");
}

// Three files are prepared: a real project file, a plain SQLite file with a table but no kind
// mark, and a library whose user_version was raised to 9. Each is opened with a schema that must
// refuse it, and its bytes must match before and after, so the refusal writes nothing.
TEST(Database, WrongKindAndNewerVersionLeaveTheFileUntouched) {
  CartellaTemp dir;
  const auto progetto = dir / "p.quorvel";
  {
    Connessione c = apri(progetto);
    ASSERT_TRUE(database_apri(c, SchemaProgetto));
  }
  const auto altro = dir / "altro.db";
  {
    Connessione c = apri(altro);
    ASSERT_TRUE(c.esegui("CREATE TABLE qualcosa (x)"));
  }
  const auto nuovo = dir / "nuovo.qrvlib";
  {
    Connessione c = apri(nuovo);
    ASSERT_TRUE(database_apri(c, SchemaLibreria));
    ASSERT_TRUE(c.esegui("PRAGMA user_version = 9"));
  }
  // nuovo appears twice: with the project schema it gets file.wrong_type rather than its version
  // 9, so a wrong kind is reported even when the version is also too new.
  struct Caso {
    std::filesystem::path file;
    const SchemaFile* schema;
    ErroreApp atteso;
  } casi[] = {
      {progetto, &SchemaLibreria, errore_crea("file.wrong_type")},
      {nuovo, &SchemaProgetto, errore_crea("file.wrong_type")},
      {altro, &SchemaProgetto, errore_crea("file.wrong_type")},
      {nuovo, &SchemaLibreria, errore_crea("file.newer_than_app").con("version", 9)},
  };
  for (const auto& caso : casi) {
    // The bytes are taken before the connection opens and compared after the inner block closes
    // it.
    const std::string prima = file_byte(caso.file);
    {
      Connessione c = apri(caso.file);
      auto r = database_apri(c, *caso.schema);
      ASSERT_FALSE(r) << caso.file;
      EXPECT_EQ(r.error(), caso.atteso) << caso.file;
    }
    EXPECT_EQ(file_byte(caso.file), prima) << caso.file;
  }
}

// The file starts at version 1 from file_prova. A second migration creates a table and inserts a
// row before a syntax error. The runner must report db.error with SQLite's message, leave no
// transaction open, keep user_version at 1 and leave the file byte for byte as before.
TEST(Database, FailingMigrationIsRolledBackAndEarlierOnesStay) {
  CartellaTemp dir;
  const auto p = dir / "prova.db";
  { file_prova(p); }
  const std::string prima = file_byte(p);
  // The failing script creates a table before its error: nothing of it may remain.
  static constexpr Migrazione m[] = {
      {PROVA_1, 1, false}, {"CREATE TABLE nuova (x); INSERT INTO padre (id) VALUES (2); SELEC 1;", 2, false}};
  {
    Connessione c = apri(p);
    auto r = database_apri(c, SchemaFile{m, application_id_da_sigla("TEST")});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().key, "db.error");
    EXPECT_NE(r.error().params.at("detail").get<std::string>().find("syntax error"), std::string::npos);
    EXPECT_FALSE(c.in_transazione());
    EXPECT_EQ(intero(c, "PRAGMA user_version"), 1);
  }
  EXPECT_EQ(file_byte(p), prima);
}

// Emptying padre orphans figlio's row 10, so the run reports one violation for version 2. Both
// starting foreign_keys settings are tried, to show the runner puts back whichever one it found.
TEST(Database, ForeignKeyFreeMigrationLeavingViolationsIsRolledBack) {
  static constexpr Migrazione m[] = {{PROVA_1, 1, false},
                                     {"DELETE FROM padre; CREATE TABLE altra (x);", 2, true}};
  const SchemaFile schema{m, application_id_da_sigla("TEST")};
  for (bool fk_prima : {true, false}) {
    CartellaTemp dir;
    const auto p = dir / "prova.db";
    { file_prova(p); }
    const std::string prima = file_byte(p);
    {
      Connessione c = apri(p);
      ASSERT_TRUE(foreign_keys_imposta(c, fk_prima));
      auto r = database_apri(c, schema);
      ASSERT_FALSE(r);
      // count 1 is figlio row 10, whose padre_id 1 no longer exists once padre is emptied.
      EXPECT_EQ(r.error(), errore_crea("file.migration_foreign_keys").con("version", 2).con("count", 1));
      // Foreign keys are back as they were, the parent row and the version are intact.
      EXPECT_EQ(intero(c, "PRAGMA foreign_keys"), fk_prima ? 1 : 0);
      EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM padre"), 1);
      EXPECT_EQ(intero(c, "PRAGMA user_version"), 1);
      EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'altra'"), 0);
    }
    EXPECT_EQ(file_byte(p), prima);
  }
}

// The usual SQLite table rebuild: a new padre_n, a copy of the ids, a drop and a rename. It is
// marked with the true flag, and after it figlio's row still joins padre and foreign_keys is 1
// again.
TEST(Database, ForeignKeyFreeMigrationThatKeepsReferencesCommits) {
  static constexpr Migrazione m[] = {{PROVA_1, 1, false},
                                     {"CREATE TABLE padre_n (id INTEGER PRIMARY KEY, extra TEXT);"
                                      "INSERT INTO padre_n (id) SELECT id FROM padre; DROP TABLE padre;"
                                      "ALTER TABLE padre_n RENAME TO padre;",
                                      2, true}};
  CartellaTemp dir;
  const auto p = dir / "prova.db";
  { file_prova(p); }
  Connessione c = apri(p);
  ASSERT_TRUE(database_apri(c, SchemaFile{m, application_id_da_sigla("TEST")}));
  EXPECT_EQ(intero(c, "PRAGMA user_version"), 2);
  EXPECT_EQ(intero(c, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM figlio JOIN padre ON padre.id = figlio.padre_id"), 1);
}

// A library is built at version 1 with devices 1 to 3, a component linking 1 and 2, and device 3
// deleted. Upgrading must keep ids 1 and 2 and the link, accept sff_sil 0 where version 1 refused
// it, and not reuse id 3.
TEST(Database, OlderLibraryRunsOnlyPendingMigrationsAndKeepsIdsAndCounter) {
  CartellaTemp dir;
  const auto p = dir / "vecchia.qrvlib";
  {
    Connessione c = apri(p);
    // first(1) keeps only the first library migration under the same application id, so the file
    // is a real library stuck at version 1.
    const SchemaFile solo_uno{SchemaLibreria.migrazioni.first(1), SchemaLibreria.application_id};
    ASSERT_TRUE(database_apri(c, solo_uno));
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(c.esegui_con(
          "INSERT INTO library_device (global_uid, device_type, manufacturer, model, sil_capable, created_at,"
          " updated_at) VALUES (?1, 'input', 'M', ?2, 2, 't', 't')",
          {uuid_v7_genera(), "model" + std::to_string(i)}));
    }
    ASSERT_TRUE(c.esegui("INSERT INTO library_component (global_uid, parent_id, device_id) VALUES ('c', 1, 2)"));
    ASSERT_TRUE(c.esegui("DELETE FROM library_device WHERE id = 3"));
    // Version 1 refuses an SFF SIL of 0.
    auto zero = c.esegui("UPDATE library_device SET sff_sil = 0 WHERE id = 1");
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().key, "db.invalid_value");
  }
  Connessione c = apri(p);
  ASSERT_TRUE(database_apri(c, SchemaLibreria));
  EXPECT_EQ(intero(c, "PRAGMA user_version"), 4);
  EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM library_device"), 2);
  EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM library_device WHERE id IN (1, 2)"), 2);
  EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM library_component WHERE parent_id = 1 AND device_id = 2"), 1);
  EXPECT_TRUE(c.esegui("UPDATE library_device SET sff_sil = 0 WHERE id = 1"));
  ASSERT_TRUE(c.esegui(
      "INSERT INTO library_device (global_uid, device_type, manufacturer, model, sil_capable, created_at,"
      " updated_at) VALUES ('n', 'input', 'M', 'nuovo', 2, 't', 't')"));
  // Worked number: the highest id left is 2, yet the new row gets 4 because 3 was already handed
  // out before the delete; the counter of used ids survived the migrations.
  EXPECT_EQ(c.ultimo_rowid(), 4);
  qrv::test::schema_confronta(qrv::test::schema_descrivi(c), "schema_libreria.txt");
  // Opening again finds nothing pending.
  ASSERT_TRUE(database_apri(c, SchemaLibreria));
}

// database_apri makes uuid_v7() callable from SQL. One query over three rows must yield three
// valid ids with the version digit 7 at index 14, in strictly increasing order, so the value is
// not computed once per statement.
TEST(Database, UuidV7FunctionGivesNewIdsPerRow) {
  Connessione c = *Connessione::apri_memoria();
  ASSERT_TRUE(database_apri(c, SchemaLibreria));
  auto st = c.prepara("SELECT uuid_v7() FROM (SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3)");
  ASSERT_TRUE(st);
  std::vector<std::string> ids;
  while (*st->passo()) ids.push_back(st->testo(0));
  ASSERT_EQ(ids.size(), 3u);
  for (const auto& id : ids) {
    EXPECT_TRUE(uuid_valido(id)) << id;
    EXPECT_EQ(id[14], '7') << id;
  }
  EXPECT_LT(ids[0], ids[1]);
  EXPECT_LT(ids[1], ids[2]);
}
