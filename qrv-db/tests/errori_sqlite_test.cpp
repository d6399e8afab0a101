// The conversion of SQLite failures into message keys, checked against failures that real statements
// raise on the project schema (constraints, the audit-log trigger, busy and locked files, errors).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "qrv-db/migrations/database.h"
#include "qrv-db/tests/supporto.h"

using namespace qrv;

namespace {

// Profile row with id 1. It lets the role insert in the CHECK case find its user, so that
// statement fails only on the role value.
constexpr const char* PROFILO =
    "INSERT INTO user_profile (id, global_uid, user_uid, display_name) VALUES (1, 'u1', 'anna', 'Anna');";
// Three rows: a device, a SIF and the row that links the two. The link keeps the device
// referenced, so deleting the device fails on the foreign key and not on anything else.
constexpr const char* DISPOSITIVO =
    "INSERT INTO device (id, global_uid, device_type, manufacturer, model, sil_capable, created_at, updated_at)"
    " VALUES (1, 'd1', 'input', 'M', 'X', 2, 't', 't');"
    "INSERT INTO sif (id, global_uid, sif_id, title, sil_target, created_at, updated_at)"
    " VALUES (1, 's1', 'SIF001', 'T', 2, 't', 't');"
    "INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem) VALUES ('sd1', 1, 1, 'input');";
// A version and one audit-log entry that names it. Deleting the version then breaks a reference,
// and the entry gives the audit log's triggers a row to refuse on delete and update.
constexpr const char* REGISTRO =
    "INSERT INTO version (version_uid, created_at, author) VALUES ('v1', 't', 'a');"
    "INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, action) VALUES ('t', 'a', 'v1', 'sif', 1, 'create');";

// Gives each case a fresh in-memory project database with foreign keys switched on before the
// schema is applied. Without that switch the foreign-key cases would succeed instead of failing.
// Failures here are reported with EXPECT because a helper that returns a value cannot use ASSERT.
Connessione progetto_memoria() {
  auto c = Connessione::apri_memoria();
  EXPECT_TRUE(c);
  EXPECT_TRUE(foreign_keys_imposta(*c, true));
  EXPECT_TRUE(database_apri(*c, SchemaProgetto));
  return std::move(*c);
}

}  // namespace

// Table-driven: each case runs a preparation, then one statement that must fail, and compares the
// error key and the SQLite message kept as the only parameter "detail". By these cases, a UNIQUE
// message maps to db.unique, NOT NULL to db.required, CHECK (or exactly "CHECK") to
// db.invalid_value, FOREIGN KEY to db.foreign_key, and any other message, even an empty one, to
// db.constraint.
TEST(ErroriSqlite, ConstraintFailuresMapByMessagePrefix) {
  struct Caso {
    const char* preparazione;
    const char* istruzione;
    const char* chiave;
    const char* dettaglio;  // exact detail, or nullptr to check only the prefix below
    // Required start of the detail, used where the full CHECK text is not pinned; nullptr when the
    // exact detail is checked instead.
    const char* inizio;
  } casi[] = {
      {"INSERT INTO hazard_category (global_uid, name) VALUES ('g', 'A');",
       "INSERT INTO hazard_category (global_uid, name) VALUES ('g', 'B')", "db.unique",
       "UNIQUE constraint failed: hazard_category.global_uid", nullptr},
      {"INSERT INTO setting (global_uid, config_type, key) VALUES ('s1', 'report', 'logo_sha256');",
       "INSERT INTO setting (global_uid, config_type, key) VALUES ('s2', 'report', 'logo_sha256')", "db.unique",
       "UNIQUE constraint failed: setting.config_type, setting.key", nullptr},
      {"", "INSERT INTO hazard_category (global_uid, name) VALUES ('g', NULL)", "db.required",
       "NOT NULL constraint failed: hazard_category.name", nullptr},
      {PROFILO, "INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (1, 'guest', 'r')",
       "db.invalid_value", nullptr, "CHECK constraint failed: "},
      {"", "INSERT INTO project (global_uid, name, project_code, progress_percentage, created_at, updated_at)"
           " VALUES ('p', 'n', 'c', 101, 't', 't')",
       "db.invalid_value", "CHECK constraint failed: progress_percentage BETWEEN 0 AND 100", nullptr},
      {"", "INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (99, 'team_member', 'r')",
       "db.foreign_key", "FOREIGN KEY constraint failed", nullptr},
      // A reference without ON DELETE action, and one with RESTRICT.
      {REGISTRO, "DELETE FROM version", "db.foreign_key", "FOREIGN KEY constraint failed", nullptr},
      {DISPOSITIVO, "DELETE FROM device WHERE id = 1", "db.foreign_key", "FOREIGN KEY constraint failed", nullptr},
      // The audit log's triggers: the message matches no prefix.
      {REGISTRO, "DELETE FROM audit_log", "db.constraint", "audit_log is append-only", nullptr},
      {REGISTRO, "UPDATE audit_log SET ts = ts", "db.constraint", "audit_log is append-only", nullptr},
      // Trigger messages that are exactly "CHECK" or empty.
      {"CREATE TEMP TRIGGER t1 BEFORE INSERT ON temp.tt BEGIN SELECT RAISE(ABORT, 'CHECK'); END;",
       "INSERT INTO temp.tt VALUES (1)", "db.invalid_value", "CHECK", nullptr},
      {"CREATE TEMP TRIGGER t1 BEFORE INSERT ON temp.tt BEGIN SELECT RAISE(ABORT, ''); END;",
       "INSERT INTO temp.tt VALUES (1)", "db.constraint", "", nullptr},
  };
  // Each case gets its own database, so a row inserted by one preparation, such as hazard category
  // 'g', cannot clash with a later case.
  for (const auto& caso : casi) {
    Connessione c = progetto_memoria();
    // The temporary table only serves the two trigger cases; every other case leaves it empty and
    // unused.
    ASSERT_TRUE(c.esegui("CREATE TEMP TABLE tt (x)"));
    ASSERT_TRUE(c.esegui(caso.preparazione)) << caso.preparazione;
    // The failing statement runs alone, after its preparation has succeeded, so the error can only
    // come from it.
    auto r = c.esegui_con(caso.istruzione, {});
    ASSERT_FALSE(r) << caso.istruzione;
    EXPECT_EQ(r.error().key, caso.chiave) << caso.istruzione;
    const std::string dettaglio = r.error().params.at("detail").get<std::string>();
    if (caso.dettaglio) {
      EXPECT_EQ(dettaglio, caso.dettaglio) << caso.istruzione;
    }
    if (caso.inizio) {
      EXPECT_TRUE(dettaglio.starts_with(caso.inizio)) << dettaglio;
    }
    // Exactly one parameter: the mapping adds nothing besides the SQLite detail.
    EXPECT_EQ(r.error().params.size(), 1u);
  }
}

// Of the audit log's columns, only the package that pushed an entry and the entity's global uid
// may change after insert. The package row is created first so that the value written into
// pushed_in_package names an existing package.
TEST(ErroriSqlite, AuditLogKeepsOnlyPushBookkeepingWritable) {
  Connessione c = progetto_memoria();
  ASSERT_TRUE(c.esegui(REGISTRO));
  ASSERT_TRUE(c.esegui("INSERT INTO sync_package (package_uid, project_fingerprint, created_at, content_hash,"
                       " signature) VALUES ('pk', 'f', 't', 'h', 's')"));
  EXPECT_TRUE(c.esegui("UPDATE audit_log SET pushed_in_package = 'pk'"));
  EXPECT_TRUE(c.esegui("UPDATE audit_log SET entity_global_uid = 'g'"));
  for (const char* col : {"ts", "user", "user_global_uid", "version_uid", "entity", "entity_id", "action",
                          "before_json", "after_json", "local_seq"}) {
    // Each column is assigned its own value, and the update still fails. The refusal therefore
    // depends on the column being named, not on its value changing.
    auto r = c.esegui(std::string("UPDATE audit_log SET ") + col + " = " + col);
    ASSERT_FALSE(r) << col;
    // The whole error must match, key and single detail, not just the key.
    EXPECT_EQ(r.error(), errore_crea("db.constraint").con("detail", "audit_log is append-only")) << col;
  }
}

TEST(ErroriSqlite, BusyLockedAndOtherFailures) {
  qrv::test::CartellaTemp dir;
  const auto p = dir / "busy.db";
  auto a = database_connessione_crea(p);
  auto b = database_connessione_apri(p);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->esegui("CREATE TABLE t (x); INSERT INTO t VALUES (1), (2);"));
  // Connection a takes the write lock at once. Connection b, with a 20 ms busy timeout, waits that
  // long for it and then fails with db.busy.
  ASSERT_TRUE(a->esegui("BEGIN IMMEDIATE"));
  ASSERT_TRUE(b->esegui("PRAGMA busy_timeout = 20"));
  auto occupato = b->esegui("INSERT INTO t VALUES (3)");
  ASSERT_FALSE(occupato);
  EXPECT_EQ(occupato.error(), errore_crea("db.busy"));
  // Rolling back releases the lock, so a can write again in the steps below.
  ASSERT_TRUE(a->esegui("ROLLBACK"));

  // Dropping a table that a statement of the same connection is still reading: SQLITE_LOCKED.
  auto lettura = a->prepara("SELECT x FROM t");
  // The statement is stepped to its first row and left open, so table t is still being read on
  // connection a.
  ASSERT_TRUE(lettura && *lettura->passo());
  auto bloccato = a->esegui("DROP TABLE t");
  ASSERT_FALSE(bloccato);
  // SQLITE_LOCKED gets the same key as SQLITE_BUSY.
  EXPECT_EQ(bloccato.error(), errore_crea("db.busy"));
  // Resetting the statement ends the read, so t can be written below.
  lettura->azzera();

  // Failures that are neither constraints nor busy or locked become db.error, with SQLite's
  // message as the detail; here it is a syntax error.
  auto sintassi = a->esegui("SELEC 1");
  ASSERT_FALSE(sintassi);
  EXPECT_EQ(sintassi.error().key, "db.error");
  EXPECT_NE(sintassi.error().params.at("detail").get<std::string>().find("syntax error"), std::string::npos);

  ASSERT_TRUE(a->esegui("DELETE FROM t"));
  // A single-value query that finds no row is an error too, with the same key.
  auto nessuna = a->intero("SELECT x FROM t");
  ASSERT_FALSE(nessuna);
  EXPECT_EQ(nessuna.error().key, "db.error");
}

// A writing transaction that reads before it writes waits for another writer's lock (up to the busy
// timeout) instead of failing at its first write. The holder sits on its lock in another thread with its
// own connection, as another process would.
TEST(ErroriSqlite, WritingTransactionWaitsForAnotherWriter) {
  qrv::test::CartellaTemp dir;
  const auto p = dir / "attesa.db";
  {
    auto c = database_connessione_crea(p);
    ASSERT_TRUE(c && c->esegui("CREATE TABLE t (x)"));
  }
  std::promise<void> preso;
  // The other thread opens its own connection, takes the write lock, inserts and only then
  // signals. It keeps the lock for 200 ms and then commits.
  std::thread altro([&] {
    auto a = database_connessione_apri(p);
    EXPECT_TRUE(a && a->esegui("BEGIN IMMEDIATE; INSERT INTO t VALUES (1)"));
    preso.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(a->esegui("COMMIT"));
  });
  // Waiting on the promise ensures the lock is already held when b starts. Otherwise b could
  // finish first and the test would show nothing.
  preso.get_future().wait();
  auto b = database_connessione_apri(p);
  ASSERT_TRUE(b);
  // The transaction reads before it writes. Success means it waited out the 200 ms hold rather
  // than failing at the insert, which relies on b's busy timeout being longer than that hold.
  auto r = in_transazione(*b, [&]() -> EsitoVuoto {
    auto n = b->intero("SELECT COUNT(*) FROM t");
    if (!n) return fallisce(n.error());
    return b->esegui("INSERT INTO t VALUES (2)");
  });
  // Joining first ensures the other thread's commit and its own checks are done before the result
  // is judged.
  altro.join();
  EXPECT_TRUE(r) << (r ? "" : r.error().key);
  // Two rows: the other thread's 1 and this transaction's 2.
  EXPECT_EQ(*b->intero("SELECT COUNT(*) FROM t"), 2);
}
