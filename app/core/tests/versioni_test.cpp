// Tests of the history readers: the row label, the changed fields, and the version list and entries read
// from a small fixture of `version` and `audit_log`.
#include <gtest/gtest.h>

#include "app/core/versioni.h"
#include "qrv-db/migrations/database.h"

using namespace qrv;
using namespace qrv::app;

namespace {

// Parses fixture text written by hand in the tests. The broken-image case goes through RigaAudit
// and voce_storia_serializza instead of here.
Json j(const char* testo) { return Json::parse(testo); }

// Turns the optional texts into images, where null means no image as for a create or a delete. It
// runs storia_campi and prints each change as a [field, before, after] triple, so a whole result
// is checked as one JSON string.
std::string campi(const char* prima, const char* dopo) {
  std::optional<Json> p, d;
  if (prima) p = j(prima);
  if (dopo) d = j(dopo);
  Json out = Json::array();
  // The optionals keep the parsed images alive for the whole call; only their addresses are
  // passed, or null when no text was given.
  for (auto& c : storia_campi(p ? &*p : nullptr, d ? &*d : nullptr)) {
    out.push_back(Json::array({c.campo, c.prima, c.dopo}));
  }
  return json_scrivi(out);
}

std::string etichetta(const char* prima, const char* dopo) {
  std::optional<Json> p, d;
  if (prima) p = j(prima);
  if (dopo) d = j(dopo);
  return storia_etichetta(p ? &*p : nullptr, d ? &*d : nullptr);
}

}  // namespace

TEST(Storia, LabelFromTheFirstTwoKeysThatHoldText) {
  // hazard_id is the first listed key holding text and title is the next one, so name is never
  // reached.
  EXPECT_EQ(etichetta(nullptr, R"({"hazard_id":"HZ001","title":"Overpressure","name":"x"})"), "HZ001 \u2014 Overpressure");
  // Numbers never count toward the label, so ids stored as integers give an empty one.
  EXPECT_EQ(etichetta(nullptr, R"({"sif_id":7,"id":7})"), "");
  // study_id is a number and is skipped; deviation is last in the key list and has nothing after
  // it.
  EXPECT_EQ(etichetta(nullptr, R"({"deviation":"No Flow","study_id":5})"), "No Flow");
  // title comes before deviation in the key list, so it leads even though the object lists
  // deviation first.
  EXPECT_EQ(etichetta(nullptr, R"({"deviation":"No Flow","title":"t"})"), "t \u2014 No Flow");
  // An empty title does not count, so name and model take the two places.
  EXPECT_EQ(etichetta(nullptr, R"({"title":"","name":"Pump","model":"X1"})"), "Pump \u2014 X1");
  EXPECT_EQ(etichetta(nullptr, R"({"key":"k","deviation":"More Flow"})"), "k \u2014 More Flow");
  EXPECT_EQ(etichetta(R"({"tag_number":"PT-101"})", nullptr), "PT-101");  // a deletion: the before image
  // With both images present, the after image wins.
  EXPECT_EQ(etichetta(R"({"tag_number":"PT-101"})", R"({"tag_number":"PT-102"})"), "PT-102");
  // An image that is not an object gives no label.
  EXPECT_EQ(etichetta(nullptr, "[1,2]"), "");
}

TEST(Storia, ChangedFieldsLeaveOutIdentityAndEmptyToEmpty) {
  // id and global_uid are identity columns. notes and x are empty on both sides, because a missing
  // key reads as null. n=0 is not empty and stays. Keys come out sorted.
  EXPECT_EQ(campi(nullptr, R"({"id":1,"global_uid":"g","title":"T","notes":"","x":null,"n":0})"), R"([["n",null,0],["title",null,"T"]])");
  EXPECT_EQ(campi(R"({"id":1,"title":"T","n":2})", nullptr), R"([["n",2,null],["title","T",null]])");
  // null and "" are both empty, so this counts as no change.
  EXPECT_EQ(campi(R"({"notes":null})", R"({"notes":""})"), "[]");
  EXPECT_EQ(campi(R"({"notes":""})", R"({"notes":"a"})"), R"([["notes","","a"]])");
  // updated_at and updated_by are dropped even when they differ, and b is equal.
  EXPECT_EQ(campi(R"({"updated_at":"1","updated_by":1,"b":1})", R"({"updated_at":"2","updated_by":2,"b":1})"), "[]");
  // Byte order puts "B" before "a"; arrays are compared by value.
  EXPECT_EQ(campi(R"({"b":1,"a":[1]})", R"({"b":1,"a":[2],"B":true})"), R"([["B",null,true],["a",[1],[2]]])");
}

TEST(Storia, EntryFromAStoredRowToleratesBrokenImages) {
  RigaAudit r;
  r.id = 8;
  r.ts = "2026-03-01T09:15:02+01:00";
  r.user = "Mario";
  r.entity = "hazard";
  r.entity_id = 3;
  r.action = "update";
  // Unparseable text counts as no image, so each field shows a null before value and the label
  // comes from the after image.
  r.before_json = "{not json";
  r.after_json = R"({"hazard_id":"HZ003","title":"T"})";
  EXPECT_EQ(json_scrivi(voce_storia_serializza(r)),
            R"({"id":8,"ts":"2026-03-01T09:15:02+01:00","utente":"Mario","versionUid":null,"entity":"hazard","entityId":3,)"
            R"("entityGlobalUid":null,"azione":"update","etichetta":"HZ003 — T","campi":[{"campo":"hazard_id","prima":null,)"
            R"("dopo":"HZ003"},{"campo":"title","prima":null,"dopo":"T"}]})");
}

class StoriaDb : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs before every test, so each one starts from a fresh in-memory database and the
    // same fixture.
    auto c = Connessione::apri_memoria();
    ASSERT_TRUE(c);
    db_ = std::move(*c);
    // The project file's own schema, so the queries meet the real tables and constraints.
    ASSERT_TRUE(foreign_keys_imposta(db_, true));
    ASSERT_TRUE(database_apri(db_, SchemaProgetto));
    // Hazard 1 gets a create, an update and a delete across v1 to v3. v3 also holds a sif row, and
    // v4 holds none.
    ASSERT_TRUE(db_.esegui(R"(
      INSERT INTO sync_package (package_uid, project_fingerprint, created_at, content_hash, signature) VALUES
        ('p1', 'f', 't', 'h', 's'), ('p2', 'f', 't', 'h', 's');
      INSERT INTO version (version_uid, created_at, author, message, origin) VALUES
        ('v1', 't1', 'Mario', 'prima', 'locale'),
        ('v2', 't2', 'Anna', '', 'pull'),
        ('v3', 't3', 'Mario', 'terza', 'locale'),
        ('v4', 't4', 'Mario', 'vuota', 'locale');
      INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, action, before_json, after_json, pushed_in_package) VALUES
        ('t1', 'Mario', 'v1', 'hazard', 1, 'create', NULL, '{"hazard_id":"HZ001"}', 'p1'),
        ('t2', 'Anna', 'v2', 'hazard', 1, 'update', '{"hazard_id":"HZ001"}', '{"hazard_id":"HZ001","title":"T"}', NULL),
        ('t3', 'Mario', 'v3', 'hazard', 1, 'delete', '{"hazard_id":"HZ001","title":"T"}', NULL, 'p2'),
        ('t3', 'Mario', 'v3', 'sif', 4, 'create', NULL, '{"sif_id":"SIF001"}', NULL);
    )"));
  }
  // Prints each version as uid:changes followed by s when sent or n when not, so order, counts and
  // flags compare as one string.
  std::string elenco(std::optional<std::int64_t> limite) {
    auto v = versioni_elenca(db_, limite);
    EXPECT_TRUE(v);
    std::string out;
    for (const auto& r : *v) out += r.version_uid + ":" + std::to_string(r.modifiche) + (r.inviata ? "s" : "n") + " ";
    return out;
  }
  Connessione db_;
};

TEST_F(StoriaDb, VersionListNewestFirstWithLimitAndSentFlag) {
  // v4 has no rows (sent, 0); v3 has an unpushed row; v2 came by pull; v1 is pushed.
  EXPECT_EQ(elenco(std::nullopt), "v4:0s v3:2n v2:1s v1:1s ");
  EXPECT_EQ(elenco(1), "v4:0s ");
  // A zero limit returns no versions; a negative one reaches SQLite, which treats it as no limit.
  EXPECT_EQ(elenco(0), "");
  EXPECT_EQ(elenco(-1), "v4:0s v3:2n v2:1s v1:1s ");
  // With limit 1 the only row is v4, the newest.
  auto v = versioni_elenca(db_, 1);
  EXPECT_EQ(json_scrivi(riga_versione_serializza(v->front())),
            R"({"versionUid":"v4","creataIl":"t4","autore":"Mario","messaggio":"vuota","origine":"locale","modifiche":0,"inviata":true})");
}

TEST_F(StoriaDb, EntriesOfAVersionAndOfARow) {
  // v3 holds a delete, so the label and fields come from the before image, with null after values.
  auto voci = voci_versione_leggi(db_, "v3");
  ASSERT_TRUE(voci);
  ASSERT_EQ(voci->size(), 2u);
  EXPECT_EQ((*voci)[0]["entity"], "hazard");
  EXPECT_EQ((*voci)[0]["etichetta"], "HZ001 \u2014 T");
  EXPECT_EQ(json_scrivi((*voci)[0]["campi"]), R"([{"campo":"hazard_id","prima":"HZ001","dopo":null},{"campo":"title","prima":"T","dopo":null}])");
  EXPECT_EQ((*voci)[1]["entity"], "sif");
  // An unknown uid gives an empty array rather than an error.
  EXPECT_EQ(json_scrivi(*voci_versione_leggi(db_, "sconosciuta")), "[]");

  auto storia = voci_entita_leggi(db_, "hazard", 1);
  ASSERT_TRUE(storia);
  ASSERT_EQ(storia->size(), 3u);
  // Rows are sorted by audit id descending; the three rows of hazard 1 were inserted in create,
  // update, delete order.
  EXPECT_EQ((*storia)[0]["azione"], "delete");  // newest first
  EXPECT_EQ((*storia)[2]["azione"], "create");
  EXPECT_EQ(json_scrivi(*voci_entita_leggi(db_, "hazard", 99)), "[]");
}
