// Tests of building push packages and applying their rows: versions saved in one copy of a project,
// packaged, signed, read back and applied to a copy taken before them leave the same rows; the cascade of
// a SIF delete; the error keys and value conversions; lists settled by conflict choices; a failed
// application leaves the file as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "qrv-base/tests/supporto.h"
#include "qrv-base/vfs_guasti.h"
#include "qrv-db/entita/registro.h"
#include "qrv-db/tests/entita_supporto.h"
#include "qrv-db/versioni.h"
#include "qrv-base/tempo.h"
#include "qrv-sync/applica.h"
#include "qrv-sync/collegamento.h"
#include "qrv-sync/costruisci.h"

using namespace qrv;
using namespace qrv::sync;
using qrv::test::J;
namespace fs = std::filesystem;

namespace {

const std::string SEGRETO = "segreto-del-progetto-0123456789";

class Applica : public qrv::test::ProgettoTest {
 protected:
  void SetUp() override {
    ProgettoTest::SetUp();
    ASSERT_TRUE(c_.esegui(
        "INSERT INTO project (global_uid, name, project_code, sync_secret, sync_fingerprint, created_at, updated_at) "
        "VALUES ('g-progetto', 'P', 'C', '" + SEGRETO + "', 'fp', 't', 't');"
        "INSERT INTO sync_package (package_uid, project_fingerprint, created_at, content_hash, signature) "
        "VALUES ('p0', 'fp', 't', 'h', 's');"));
  }

  // Saves a version of the marks and fails the test when nothing was saved.
  void salva(const std::string& messaggio) {
    auto v = db::versione_crea(c_, admin_, messaggio);
    ASSERT_TRUE(v) << json_scrivi(errore_in_json(v.error()));
    // A call can succeed and still return no version_uid; that case is treated the same as nothing
    // being saved.
    ASSERT_TRUE(v->version_uid);
  }
  // Everything saved so far counts as pushed; the copy taken now is the other workstation.
  Connessione copia() {
    // Everything A holds so far is marked as sent in package p0, and that happens before the file
    // copy. The copy therefore inherits rows already counted as pushed, so package_costruisci on
    // either copy sees only later changes.
    EXPECT_TRUE(db::audit_log_segna_inviati(c_, "p0", 1 << 30));
    // Each call makes a new file: copia1.quorvel, then copia2.quorvel, and so on. The tests that
    // reopen a copy by path depend on the first copy being named copia1.quorvel.
    const fs::path p = cartella_ / ("copia" + std::to_string(++copie_) + ".quorvel");
    // VACUUM INTO from an in-memory database writes into memory too; the backup API writes the file.
    {
      auto nuova = Connessione::crea(p);
      EXPECT_TRUE(nuova);
      // The backup copies every page of A's main database into the new file. Passing -1 to the
      // step copies all pages in one call, so it must return SQLITE_DONE.
      sqlite3_backup* copia = sqlite3_backup_init(nuova->handle(), "main", c_.handle(), "main");
      EXPECT_EQ(sqlite3_backup_step(copia, -1), SQLITE_DONE);
      EXPECT_EQ(sqlite3_backup_finish(copia), SQLITE_OK);
    }
    // The copy is reopened by path so that B is its own file-backed connection. Foreign keys are
    // switched on for this connection because the cascade, SET NULL and RESTRICT cases depend on
    // them.
    auto b = Connessione::apri(p);
    EXPECT_TRUE(b);
    EXPECT_TRUE(b->esegui("PRAGMA foreign_keys = ON"));
    return std::move(*b);
  }
  // The package of A's unpushed rows, signed, written as a file, read back and verified.
  Package package_da_a() {
    // package_costruisci reads A's unpushed audit rows and returns them together with the versions
    // they belong to.
    auto righe = package_costruisci(c_);
    EXPECT_TRUE(righe) << json_scrivi(errore_in_json(righe.error()));
    // The meta carries the fingerprint "fp", which is the one in the project row and the one
    // package_verifica checks below. The version list and rows come straight from the build.
    Package p{{"01890a5d-ac96-774b-bcce-b302099a8057", "fp", 0, "g-admin", "t", 1}, righe->versioni, righe->righe};
    // The package goes through signing, file text and parsing before it is used. The rows applied
    // are therefore those a reader of the file would get, not the in-memory originals.
    auto letto = package_firmato_leggi(package_file_testo(package_firma(std::move(p), SEGRETO)));
    EXPECT_TRUE(letto);
    EXPECT_TRUE(package_verifica(*letto, SEGRETO, "fp"));
    return letto->package;
  }
  static Esito<std::uint64_t> applica(Connessione& b, const Package& p, const FiltroApplicazione& f = {}) {
    // The transaction means a failing row leaves B unchanged. On success the result is the number
    // of rows actually applied, and skipped rows do not count.
    return in_transazione(b, [&] { return righe_package_applica(b, p.versioni, p.righe, f); });
  }
  // Every row of every synchronised table, portable and keyed by table and global uid.
  static std::map<std::string, RigaJson> righe_portabili(Connessione& c) {
    std::map<std::string, RigaJson> out;
    for (auto t : db::TABELLE_SINCRONIZZATE) {
      auto st = c.prepara("SELECT rowid FROM " + std::string(t));
      EXPECT_TRUE(st);
      std::vector<std::int64_t> ids;
      while (*st->passo()) ids.push_back(st->intero(0));
      for (auto id : ids) {
        auto r = db::riga_per_rowid_leggi(c, t, id);
        auto p = riga_portabile(c, t, std::move(**r));
        EXPECT_TRUE(p);
        // The key assumes global uids are unique within a table; a duplicate would overwrite the
        // earlier entry.
        out[std::string(t) + "/" + (*p)["global_uid"].get<std::string>()] = *p;
      }
    }
    return out;
  }
  // The check runs both ways: each key of A must be in B with equal JSON, and each key of B must
  // also be in A.
  static void uguali(Connessione& a, Connessione& b) {
    auto ra = righe_portabili(a), rb = righe_portabili(b);
    for (const auto& [k, v] : ra) {
      auto it = rb.find(k);
      if (it == rb.end()) ADD_FAILURE() << "missing in B: " << k;
      else EXPECT_TRUE(json_uguali(v, it->second)) << k << "\nA " << json_scrivi(v) << "\nB " << json_scrivi(it->second);
    }
    for (const auto& [k, v] : rb) EXPECT_TRUE(ra.contains(k)) << "only in B: " << k;
  }
  // Reads the global_uid of row id in table t of copy A, through the fixture's carica.
  std::string guid(std::string_view t, std::int64_t id) { return carica(t, id)["global_uid"].get<std::string>(); }
  // Returns "entity:action" strings in audit id order. The where text is pasted into the SQL and
  // only ever receives test literals.
  static std::vector<std::string> audit(Connessione& c, const std::string& where) {
    std::vector<std::string> out;
    auto st = c.prepara("SELECT entity || ':' || action FROM audit_log WHERE " + where + " ORDER BY id");
    while (*st->passo()) out.push_back(st->testo(0));
    return out;
  }

  // Temporary folder that holds the file copies made by copia().
  prova::CartellaTemporanea cartella_;
  // Counter used to number the copies' file names.
  int copie_ = 0;
};

// The argument order puts after before prima. The sequence number is 0, and rows fall into version
// "v" unless another is given.
RigaPackage riga(std::string entita, std::optional<std::string> guid, std::string azione,
                 std::optional<RigaJson> dopo, std::optional<RigaJson> prima = std::nullopt, std::string versione = "v") {
  return RigaPackage{0, std::move(versione), std::move(entita), std::move(guid), std::move(azione), std::move(prima),
                     std::move(dopo)};
}

}  // namespace

// B is copied after the "base" version, so the package holds only the versions "primo" and
// "secondo".
TEST_F(Applica, SavedVersionsAppliedToAnEarlierCopyLeaveEqualRows) {
  auto s1 = sif("SIF001");
  auto d1 = dispositivo("input");
  inserisci("sif_device", R"({"sif_id":)" + std::to_string(s1) + R"(,"device_id":)" + std::to_string(d1) + R"(,"subsystem":"input"})");
  auto scen = inserisci("lopa_scenario", R"({"scenario_id":"L1","title":"t","severity":1,"initiating_event_frequency":1,"target_frequency":1})");
  inserisci("lopa_layer", R"({"scenario_id":)" + std::to_string(scen) + R"(,"layer_type":"bpcs","pfd":0.1,"linked_sif_id":)" + std::to_string(s1) + "}");
  inserisci("modification_request", R"({"title":"m","sif_id":)" + std::to_string(s1) + "}");
  salva("base");
  Connessione b = copia();

  // First version: a new SIF using the device, a changed title, a project rename; second: the first SIF
  // deleted with everything that hangs on it.
  auto s2 = sif("SIF002");
  inserisci("sif_device", R"({"sif_id":)" + std::to_string(s2) + R"(,"device_id":)" + std::to_string(d1) + R"(,"subsystem":"input"})");
  ASSERT_TRUE(db::entita_modifica(c_, admin_, "sif", s2, J(R"({"title":"Nuovo"})")));
  // The rename bypasses the entity layer. The dirty_entity row flags project id 1 so that the next
  // saved version records it.
  ASSERT_TRUE(c_.esegui("UPDATE project SET name = 'P2'; INSERT INTO dirty_entity VALUES ('project', 1);"));
  salva("primo");
  ASSERT_TRUE(db::entita_rimuovi(c_, admin_, "sif", s1));
  salva("secondo");

  const Package p = package_da_a();
  // One version each for "primo" and "secondo".
  ASSERT_EQ(p.versioni.size(), 2u);
  auto applicate = applica(b, p);
  ASSERT_TRUE(applicate) << json_scrivi(errore_in_json(applicate.error()));
  // Every row: the sif_device delete goes in before the delete of the SIF it hangs on.
  EXPECT_EQ(*applicate, p.righe.size());
  // After the pull, B's portable rows must match A's exactly.
  uguali(c_, b);

  // Pulled versions, audit rows without local_seq, the cascade recorded in the version of the delete.
  EXPECT_EQ(*b.intero("SELECT COUNT(*) FROM version WHERE origin = 'pull'"), 2);
  // Pulled audit rows carry no local_seq, which is why the build at the end finds nothing to push
  // from B.
  EXPECT_EQ(*b.intero("SELECT COUNT(*) FROM audit_log WHERE version_uid IN (SELECT version_uid FROM version "
                      "WHERE origin = 'pull') AND local_seq IS NOT NULL"), 0);
  // These are B's audit rows for the version that deleted SIF001.
  auto cancellazione = audit(b, "version_uid = '" + p.versioni[1].versionUid + "'");
  std::sort(cancellazione.begin(), cancellazione.end());
  // The rows that referred to the deleted SIF show up as updates, because their reference was
  // emptied. The sif_device row shows up as a delete.
  EXPECT_EQ(cancellazione, (std::vector<std::string>{"lopa_layer:update", "modification_request:update",
                                                      "sif:delete", "sif_device:delete"}));
  // The secret never travels into the other copy's log, and the copy keeps its own identity columns.
  EXPECT_EQ(*b.intero("SELECT COUNT(*) FROM audit_log WHERE instr(COALESCE(before_json, '') || COALESCE(after_json, ''), ?1) > 0",
                      {SEGRETO}), 0);
  // The project row's audit entry carries a redaction marker where the secret would be.
  EXPECT_EQ(*b.intero("SELECT COUNT(*) FROM audit_log WHERE entity = 'project' AND after_json LIKE '%<redacted>%'"), 1);
  // B keeps its own secret; the incoming project update does not overwrite it.
  EXPECT_EQ(*b.testo_opzionale("SELECT sync_secret FROM project"), std::optional<std::string>(SEGRETO));
  // Nothing pulled is pushed again.
  auto da_b = package_costruisci(b);
  ASSERT_TRUE(da_b);
  EXPECT_TRUE(da_b->righe.empty());
}

// B is copied before the study exists, and the study is deleted in A before the package is built.
// The node's creation must therefore still name the study.
TEST_F(Applica, AReferenceToARowGoneLocallyTravelsAsItsGlobalUid) {
  Connessione b = copia();
  auto studio = inserisci("hazop_study", R"({"study_id":"H1","title":"t"})");
  auto nodo = inserisci("hazop_node", R"({"study_id":)" + std::to_string(studio) + R"(,"node_number":"1","name":"n"})");
  const std::string g_studio = guid("hazop_study", studio);
  const std::string g_nodo = guid("hazop_node", nodo);
  salva("crea");
  ASSERT_TRUE(db::entita_rimuovi(c_, admin_, "hazop_study", studio));
  salva("elimina");
  const Package p = package_da_a();
  const RigaPackage* creazione = nullptr;
  for (const auto& r : p.righe) {
    // When several rows match, the last one is kept.
    if (r.entity == "hazop_node" && r.action == "create") creazione = &r;
  }
  ASSERT_TRUE(creazione);
  // The reference is written as the study's global uid, even though the study no longer exists in
  // A.
  EXPECT_EQ((*creazione->after)["study_id"], g_studio);
  // Portable rows carry no local id.
  EXPECT_FALSE(creazione->after->contains("id"));
  ASSERT_TRUE(applica(b, p));
  uguali(c_, b);
  // Each change of the list applied alone, as a conflict choice may leave it, applies too.
  Connessione b2 = copia();
  // Only the first two rows of the list are applied, without the deletes. The node must then exist
  // in B2.
  ASSERT_TRUE(applica(b2, Package{p.meta, p.versioni, {p.righe[0], p.righe[1]}}));
  EXPECT_EQ(*b2.intero("SELECT COUNT(*) FROM hazop_node WHERE global_uid = ?1", {g_nodo}), 1);
}

// B is copied after one SIF, one device and a sif_device link are created. The later cases use
// these rows to trigger collisions, RESTRICT and NOT NULL.
TEST_F(Applica, ErrorKeysAndSkippedRows) {
  auto s = sif();
  auto d = dispositivo();
  inserisci("sif_device", R"({"sif_id":)" + std::to_string(s) + R"(,"device_id":)" + std::to_string(d) + R"(,"subsystem":"input"})");
  Connessione b = copia();
  const std::string gs = guid("sif", s), gd = guid("device", d);
  // Each case is one list of rows and the outcome expected for it.
  struct Caso {
    const char* nome;
    std::vector<RigaPackage> righe;
    std::string atteso;  // "n applied" or the error as JSON
  } casi[] = {
      {"no global uid", {riga("sif", std::nullopt, "create", J(R"({"sif_id":"X","title":"t","sil_target":1})"))}, "0 applied"},
      {"delete of a missing row", {riga("sif", "nope", "delete", std::nullopt, J("{}"))}, "0 applied"},
      {"create without after", {riga("sif", "nuova", "create", std::nullopt)}, "0 applied"},
      {"update equal to before", {riga("sif", gs, "update", J(R"({"title":"A"})"), J(R"({"title":"A"})"))}, "0 applied"},
      {"identity and secret columns only", {riga("project", "g-progetto", "update", J(R"({"id":5,"global_uid":"x","sync_secret":"s","sync_fingerprint":"f"})"))}, "0 applied"},
      {"unknown table", {riga("sqlite_master", "g", "create", J("{}"))}, R"({"key":"sync.unknown_entity","params":{"entity":"sqlite_master"}})"},
      {"unknown column", {riga("sif", gs, "update", J(R"({"nessuna":1})"))}, R"({"key":"sync.unknown_column","params":{"column":"nessuna","table":"sif"}})"},
      {"missing cascade reference", {riga("sif_device", "sd", "create", J(R"({"sif_id":"nope","device_id":")" + gd + R"(","subsystem":"input"})"))},
       R"({"key":"sync.missing_reference","params":{"column":"sif_id","table":"sif_device"}})"},
      {"array value", {riga("sif", gs, "update", J(R"({"title":[1]})"))}, R"({"key":"sync.invalid_value","params":{"column":"title","table":"sif"}})"},
      {"a path as attachment digest", {riga("document", "doc", "create", J(R"({"title":"t","file_sha256":"../../etc/passwd"})"))},
       R"({"key":"file.hash_mismatch","params":{"sha256":"../../etc/passwd"}})"},
      {"unique collision", {riga("user_profile", "altro-admin", "create", J(R"({"user_uid":"admin","display_name":"x"})"))},
       R"({"key":"sync.unique_collision","params":{"column":"user_uid","entityGlobalUid":"altro-admin","table":"user_profile"}})"},
      {"delete refused by RESTRICT", {riga("device", gd, "delete", std::nullopt, J("{}"))}, "db.foreign_key"},
      {"not null", {riga("sif", gs, "update", J(R"({"title":null})"))}, "db.required"},
  };
  // All cases run against the same B. A case that fails must roll back so that it cannot disturb
  // the next one.
  for (auto& c : casi) {
    const std::int64_t audit_prima = *b.intero("SELECT COUNT(*) FROM audit_log");
    // The package has empty meta and no version list; only the rows matter here.
    auto r = applica(b, Package{{}, {}, c.righe});
    std::string visto = r ? std::to_string(*r) + " applied" : json_scrivi(errore_in_json(r.error()));
    // An expected text not starting with '{' is compared with the error key alone. One starting
    // with '{' is compared with the key and parameters, which leaves the message out of the
    // comparison.
    if (!r && c.atteso.front() != '{') visto = r.error().key;
    if (!r && c.atteso.front() == '{' ) visto = json_scrivi(Json{{"key", r.error().key}, {"params", errore_parametri_json(r.error())}});
    EXPECT_EQ(visto, c.atteso) << c.nome;
    // Neither a skipped case nor a failed case adds any audit rows.
    EXPECT_EQ(*b.intero("SELECT COUNT(*) FROM audit_log"), audit_prima) << c.nome;
  }
  // A create refused for a unique value that a later row of the same list moves away from gets overtaken.
  auto r = applica(b, Package{{}, {}, {riga("user_profile", "altro", "create", J(R"({"user_uid":"admin","display_name":"x"})")),
                                       riga("user_profile", "altro", "update", J(R"({"user_uid":"admin2","display_name":"x"})"),
                                            J(R"({"user_uid":"admin","display_name":"x"})"))}});
  // The create alone would collide on user_uid 'admin'. The later update of the same row moves it
  // to 'admin2', so the list as a whole succeeds.
  ASSERT_TRUE(r) << r.error().key;
  // The final row holds the value from the later update.
  EXPECT_EQ(*b.intero("SELECT COUNT(*) FROM user_profile WHERE global_uid = 'altro' AND user_uid = 'admin2'"), 1);
  // A SET NULL reference to an unknown row is written as null; a number in a reference column too.
  ASSERT_TRUE(applica(b, Package{{}, {}, {riga("sif", gs, "update", J(R"({"created_by":"nope","updated_by":7})"))}}));
  // 'nope' names no row and 7 is a number rather than a uid. Both become null, so created_by and
  // updated_by are both NULL.
  EXPECT_EQ(*b.intero("SELECT COUNT(*) FROM sif WHERE created_by IS NULL AND updated_by IS NULL"), 1);
}

TEST_F(Applica, ValuesBecomeTheirSqlKinds) {
  struct Caso {
    const char* json;
    ValoreSql atteso;
  } casi[] = {
      {"18446744073709551615", ValoreSql(18446744073709551615.0)},
      {"-5", ValoreSql(std::int64_t{-5})},
      {"9223372036854775807", ValoreSql(std::int64_t{9223372036854775807})},
      {"true", ValoreSql(std::int64_t{1})},
      {"false", ValoreSql(std::int64_t{0})},
      {"1.5", ValoreSql(1.5)},
      {"null", ValoreSql(nullptr)},
      {R"("t")", ValoreSql(std::string("t"))},
  };
  for (const auto& c : casi) {
    // Each JSON value is converted for column sif.title. Integers that fit in int64 stay integers,
    // including -5 and the int64 maximum. A value past that maximum becomes a real. true and false
    // become 1 and 0, and 1.5 stays a real.
    auto v = valore_sql_da_json(c_, "sif", "title", RigaJson::parse(c.json));
    ASSERT_TRUE(v) << c.json;
    EXPECT_TRUE(*v == c.atteso) << c.json;
  }
  // An object cannot be stored in a column, so it is refused with sync.invalid_value.
  EXPECT_EQ(valore_sql_da_json(c_, "sif", "title", J("{}")).error().key, "sync.invalid_value");
}

TEST_F(Applica, UpdatesWriteOnlyWhatTheOtherSideChanged) {
  auto s = sif();
  Connessione b = copia();
  const std::string gs = guid("sif", s);
  // These are B's own local edits, which the cases below must keep or overwrite.
  ASSERT_TRUE(b.esegui("UPDATE sif SET description = 'locale', title = 'locale'"));
  // Reads one text column of B's only SIF.
  auto v = [&](const char* col) { return *b.testo_opzionale(std::string("SELECT ") + col + " FROM sif"); };
  // Only status changed on the other side: the local description survives.
  ASSERT_TRUE(applica(b, Package{{}, {}, {riga("sif", gs, "update", J(R"({"status":"operational","description":"D"})"),
                                              J(R"({"status":"design","description":"D"})"))}}));
  // status differs between before and after, so it is written.
  EXPECT_EQ(v("status"), std::optional<std::string>("operational"));
  // description is equal in before and after, so B's local value is left alone.
  EXPECT_EQ(v("description"), std::optional<std::string>("locale"));
  // The whole row when chosen, except a column kept as mine.
  FiltroApplicazione f;
  f.righe_loro.insert({"sif", gs});
  f.campi_mio.insert({"sif", gs, "title"});
  ASSERT_TRUE(applica(b, Package{{}, {}, {riga("sif", gs, "update", J(R"({"title":"T","description":"D"})"),
                                              J(R"({"title":"T","description":"D"})"))}}, f));
  // The row was chosen whole, so description is written even though it is unchanged in the
  // incoming row.
  EXPECT_EQ(v("description"), std::optional<std::string>("D"));
  // title was kept as mine, so the local value stays.
  EXPECT_EQ(v("title"), std::optional<std::string>("locale"));
  // An excluded row is not applied, even when it would fail.
  f = {};
  // An excluded row is skipped before its columns are checked. The update to the unknown column
  // therefore yields 0 rows applied rather than an error.
  f.escluse.insert({"sif", gs});
  EXPECT_EQ(*applica(b, Package{{}, {}, {riga("sif", gs, "update", J(R"({"nessuna":1})"))}}, f), 0u);
}

TEST_F(Applica, ListsThatCreateThenDeleteOrDeleteThenRecreateOneRow) {
  auto s = sif();
  inserisci("sif_device", R"({"sif_id":)" + std::to_string(s) + R"(,"device_id":)" + std::to_string(dispositivo()) +
                              R"(,"subsystem":"input"})");
  Connessione b = copia();
  const std::string gs = guid("sif", s);
  // These values are used both as the create's after and as the delete's before.
  const RigaJson nuova = J(R"({"sif_id":"SIF009","title":"t","sil_target":1,"created_at":"t","updated_at":"t"})");
  // Created and deleted again in one list (across versions): nothing, and no version row.
  auto r = applica(b, Package{{}, {}, {riga("sif", "g-nuova", "create", nuova, std::nullopt, "v1"),
                                       riga("sif", "g-nuova", "delete", std::nullopt, nuova, "v2")}});
  ASSERT_TRUE(r) << r.error().key;
  // A create followed by a delete of the same uid cancels out.
  EXPECT_EQ(*b.intero("SELECT COUNT(*) FROM sif WHERE global_uid = 'g-nuova'"), 0);
  // Neither v1 nor v2 gets a version row, because no row was written for them.
  EXPECT_EQ(*b.intero("SELECT COUNT(*) FROM version WHERE origin = 'pull'"), 0);
  // Deleted and created again: the row stands with the values of the re-creation.
  const RigaJson di_nuovo = J(R"({"sif_id":"SIF001","title":"ancora","sil_target":2})");
  // Both rows are in the same version. The delete is followed by a re-creation of the same uid.
  r = applica(b, Package{{}, {}, {riga("sif", gs, "delete", std::nullopt, J("{}"), "v1"), riga("sif", gs, "create", di_nuovo, std::nullopt, "v1")}});
  ASSERT_TRUE(r) << r.error().key;
  EXPECT_EQ(*b.testo_opzionale("SELECT title FROM sif WHERE global_uid = ?1", {gs}), std::optional<std::string>("ancora"));
  // The existing row was not deleted, so its sif_device link survives.
  EXPECT_EQ(*b.intero("SELECT COUNT(*) FROM sif_device"), 1);  // the delete's cascade never ran
  // A child listed before its parent goes in once the parent is there.
  r = applica(b, Package{{}, {}, {riga("hazop_node", "g-nodo", "create", J(R"({"study_id":"g-studio","node_number":"1","name":"n","created_at":"t","updated_at":"t"})"), std::nullopt, "v1"),
                                  riga("hazop_study", "g-studio", "create", J(R"({"study_id":"H","title":"t","created_at":"t","updated_at":"t"})"), std::nullopt, "v2")}});
  ASSERT_TRUE(r) << r.error().key;
  EXPECT_EQ(*r, 2u);
  // The study is written before the node, even though the list has them the other way round.
  EXPECT_EQ(audit(b, "entity LIKE 'hazop%'"), (std::vector<std::string>{"hazop_study:create", "hazop_node:create"}));
  // The node's audit row keeps its own version, v1, not the study's v2.
  EXPECT_EQ(*b.testo_opzionale("SELECT version_uid FROM audit_log WHERE entity = 'hazop_node'"), std::optional<std::string>("v1"));
  // A reference that a delete would empty (SET NULL) to a row listed later still names that row: the
  // row it needs goes in first.
  const RigaJson pericolo = J(R"({"hazard_id":"H1","title":"t","category_id":"g-cat","severity":1,"likelihood":1,)"
                              R"("risk_level":"low","sil_target":0,"created_at":"t","updated_at":"t"})");
  // category_id names a category created later in the list. The category is inserted first, so the
  // reference resolves rather than becoming null.
  r = applica(b, Package{{}, {}, {riga("hazard", "g-pericolo", "create", pericolo, std::nullopt, "v5"),
                                  riga("hazard_category", "g-cat", "create", J(R"({"name":"C"})"), std::nullopt, "v5")}});
  ASSERT_TRUE(r) << r.error().key;
  EXPECT_EQ(*b.intero("SELECT COUNT(*) FROM hazard JOIN hazard_category c ON c.id = hazard.category_id"
                      " WHERE c.global_uid = 'g-cat'"), 1);
  // A version the package does not list gets its row with empty author and message.
  EXPECT_EQ(*b.testo_opzionale("SELECT author || '|' || message || '|' || origin FROM version WHERE version_uid = 'v1'"),
            std::optional<std::string>("||pull"));
  // Two runs of one version, separated by another: one version row, both runs' audit rows name it.
  r = applica(b, Package{{}, {{"v3", "c3", "Ada", std::nullopt, "m"}},
                         {riga("sif", gs, "update", J(R"({"title":"uno"})"), std::nullopt, "v3"),
                          riga("sif", gs, "update", J(R"({"title":"due"})"), std::nullopt, "v4"),
                          riga("sif", gs, "update", J(R"({"title":"tre"})"), std::nullopt, "v3")}});
  ASSERT_TRUE(r);
  // v3 appears twice in the list, split by a run of v4, but it still gets only one version row.
  EXPECT_EQ(*b.intero("SELECT COUNT(*) FROM version WHERE version_uid = 'v3' AND author = 'Ada' AND created_at = 'c3'"), 1);
  // Both v3 updates are audited with the listed time and author.
  EXPECT_EQ(*b.intero("SELECT COUNT(*) FROM audit_log WHERE version_uid = 'v3' AND ts = 'c3' AND user = 'Ada'"), 2);
}

TEST_F(Applica, AttachmentsReferencedByAfterRows) {
  // These are three 64-character digests; B is upper case.
  const std::string a(64, 'a'), B(64, 'B');
  std::vector<RigaPackage> righe{
      riga("document", "1", "update", J(R"({"file_sha256":")" + a + R"(","file_name":"uno.pdf"})"), J(R"({"file_sha256":")" + std::string(64, 'c') + R"("})")),
      riga("document", "2", "update", J(R"({"file_sha256":")" + B + R"("})")),
      riga("document", "3", "update", J(R"({"file_sha256":")" + std::string(63, 'd') + R"(","x_sha256":5,"sha256":")" + a + R"("})")),
      riga("document", "4", "update", J(R"({"logo_sha256":")" + a + R"(","file_name":"due.pdf"})")),
  };
  // Only after rows count, so the digest in row 1's before is not collected. A field ending in
  // "_sha256" with a 64-character text is collected, while a 63-character text, a number, or a
  // field named just "sha256" is not. Row 2 has no file name, so its value is "". Digest a appears
  // in rows 1 and 4, and the later name, due.pdf, wins.
  EXPECT_EQ(allegati_riferiti_raccogli(righe), (std::map<std::string, std::string>{{B, ""}, {a, "due.pdf"}}));
}

TEST_F(Applica, AFailedApplicationLeavesTheFileAsItWas) {
  auto s = sif();
  Connessione b0 = copia();
  const fs::path percorso = cartella_ / "copia1.quorvel";
  // Assigning an empty connection closes the copy's file, so each attempt below reopens it from
  // disk.
  b0 = Connessione();
  ASSERT_TRUE(db::entita_modifica(c_, admin_, "sif", s, J(R"({"title":"Nuovo"})")));
  sif("SIF002");
  salva("v");
  const Package p = package_da_a();
  // These are the copy's rows before any attempt; every failed attempt must leave exactly these.
  const auto prima = [&] {
    auto b = Connessione::apri(percorso);
    return righe_portabili(*b);
  }();
  // Each attempt makes the n-th file operation fail. n grows until an attempt runs without
  // reaching the fault, and that attempt must fully succeed and match A.
  VfsGuasti vfs;
  for (int n = 1;; ++n) {
    vfs.fallisci_al(n);
    bool fallita = false;
    {
      auto b = Connessione::apri(percorso);
      if (b && b->esegui("PRAGMA foreign_keys = ON")) fallita = !applica(*b, p);
      else fallita = true;
    }
    const bool colpito = vfs.colpito();
    vfs.disarma();
    auto b = Connessione::apri(percorso);
    ASSERT_TRUE(b);
    if (!colpito) {
      ASSERT_FALSE(fallita);
      uguali(c_, *b);
      break;
    }
    // After a failed attempt the file must hold the same rows as before, and no pulled version.
    if (fallita) {
      auto ora = righe_portabili(*b);
      EXPECT_EQ(ora.size(), prima.size()) << n;
      for (const auto& [k, v] : prima) EXPECT_TRUE(ora.contains(k) && json_uguali(v, ora[k])) << n << " " << k;
      EXPECT_EQ(*b->intero("SELECT COUNT(*) FROM version WHERE origin = 'pull'"), 0) << n;
    }
    // This bounds the loop in case the fault never stops being reached.
    ASSERT_LT(n, 2000);
  }
}

TEST_F(Applica, BuildingReadsEveryUnpushedRowAsStored) {
  // Copying marks everything so far as pushed, so the first build is empty.
  copia();  // everything so far counts as pushed
  EXPECT_TRUE(package_costruisci(c_)->righe.empty());
  // The fixed clock makes the createdAt of the version-less group predictable.
  orologio_imposta([] { return Istante(std::chrono::seconds(1772356502)); });
  // Three rows have a local_seq and one does not. The one without is never read, which leaves
  // three package rows.
  ASSERT_TRUE(c_.esegui(R"(
    INSERT INTO version (version_uid, created_at, author, author_global_uid, message) VALUES ('v2', 'c2', 'Bea', NULL, 'm2');
    INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, entity_global_uid, action, before_json, after_json, local_seq) VALUES
      ('t', 'a', 'v2', 'sif', 1, NULL, 'delete', '{"global_uid":"g-da-prima","id":1}', NULL, 100),
      ('t', 'a', NULL, 'sif', 2, NULL, 'update', 'null', '{"global_uid":5}', 101),
      ('t', 'a', 'v2', 'sif', 3, 'g-3', 'update', '[1]', '{"id":3,"created_by":999999,"title":"x"}', 102),
      ('t', 'a', 'v2', 'sif', 4, 'g-4', 'create', NULL, NULL, NULL);
  )"));
  auto r = package_costruisci(c_);
  orologio_ripristina();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->righe.size(), 3u);
  // The delete row has no entity_global_uid, so the uid is taken from the global_uid in before.
  EXPECT_EQ(r->righe[0].entityGlobalUid, std::optional<std::string>("g-da-prima"));
  // The local id is removed from before.
  EXPECT_EQ(json_scrivi(*r->righe[0].before), R"({"global_uid":"g-da-prima"})");
  EXPECT_FALSE(r->righe[1].entityGlobalUid);  // a number under global_uid
  EXPECT_FALSE(r->righe[1].before);           // stored as the JSON text null
  EXPECT_EQ(r->righe[1].versionUid, "");
  EXPECT_FALSE(r->righe[2].before);  // an array
  // id is removed, and created_by 999999 names no user, so it becomes null.
  EXPECT_EQ(json_scrivi(*r->righe[2].after), R"({"created_by":null,"title":"x"})");  // no such user, ever
  // One version comes from v2 and one is the empty-uid group of row 101.
  ASSERT_EQ(r->versioni.size(), 2u);
  EXPECT_EQ(r->versioni[0].versionUid, "v2");
  EXPECT_EQ(r->versioni[0].author, "Bea");
  EXPECT_EQ(r->versioni[1].versionUid, "");
  EXPECT_EQ(r->versioni[1].createdAt, "2026-03-01T09:15:02.000000Z");

  // The after_json text is cut off, so it is not valid JSON.
  ASSERT_TRUE(c_.esegui(R"(INSERT INTO audit_log (ts, user, entity, entity_id, action, after_json, local_seq)
                          VALUES ('t', 'a', 'sif', 5, 'update', '{"title":', 103))"));
  EXPECT_EQ(package_costruisci(c_).error().key, "json.error");
  // This row's local_seq of 99 comes before the broken row's 103. Its unknown-entity error is the
  // one reported, even though the broken JSON row is still present.
  ASSERT_TRUE(c_.esegui(R"(INSERT INTO audit_log (ts, user, entity, entity_id, action, local_seq)
                          VALUES ('t', 'a', 'sqlite_master', 5, 'update', 99))"));
  EXPECT_EQ(package_costruisci(c_).error(), errore_crea("sync.unknown_entity").con("entity", "sqlite_master"));
}

TEST_F(Applica, EveryRowBeatsTheLockHoldersHeart) {
  auto s = sif();
  Connessione b = copia();
  const std::string gs = guid("sif", s);
  int battiti = 0;
  // The last argument of righe_package_applica is called once for each row it handles.
  auto r = in_transazione(b, [&] {
    return righe_package_applica(b, {}, {riga("sif", gs, "update", J(R"({"title":"a"})")), riga("sif", gs, "update", J(R"({"title":"b"})"))},
                                 {}, [&] { ++battiti; });
  });
  ASSERT_TRUE(r);
  // Two rows give two calls.
  EXPECT_EQ(battiti, 2);
}

// The hub record and the sync time are written inside one transaction, under the same
// fault-injection loop as before.
TEST_F(Applica, ConnectionRecordWritesAreAllOrNothing) {
  copia();
  // This is the first copy made in this test, named by the copia() counter.
  const fs::path percorso = cartella_ / "copia1.quorvel";
  VfsGuasti vfs;
  for (int n = 1;; ++n) {
    vfs.fallisci_al(n);
    bool fallita = true;
    {
      auto b = Connessione::apri(percorso);
      if (b) {
        fallita = !in_transazione(*b, [&]() -> EsitoVuoto {
          if (auto r = collegamento_hub_registra(*b, "/hub", 3); !r) return r;
          // The hub record is first registered with revision 3, and this call then records 4. Only
          // 4 is read back on success.
          return sync_ora_registra(*b, 4, MomentoSync::push);
        });
      }
    }
    const bool colpito = vfs.colpito();
    vfs.disarma();
    auto b = Connessione::apri(percorso);
    ASSERT_TRUE(b);
    auto riga = collegamento_hub_leggi(*b);
    ASSERT_TRUE(riga);
    if (!colpito) {
      ASSERT_FALSE(fallita);
      ASSERT_TRUE(*riga);
      EXPECT_EQ((*riga)->last_known_hub_revision, 4);
      EXPECT_EQ((*riga)->hub_folder, std::optional<std::string>("/hub"));
      break;
    }
    if (fallita) {
      // A failed attempt must leave no hub record at all, not half of one.
      EXPECT_FALSE(*riga) << n;
    }
    ASSERT_LT(n, 2000);
  }
}
