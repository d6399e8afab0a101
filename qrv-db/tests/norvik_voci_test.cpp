// Tests of the Norvik import's item writer and protocol, its codes and votings, and the steps for users,
// the project row, hazards and C&E matrices, on an in-memory project seeded as a new file is.
#include <gtest/gtest.h>

#include "qrv-db/blob.h"
#include "qrv-db/importa_norvik/codici.h"
#include "qrv-db/importa_norvik/esportazione.h"
#include "qrv-db/importa_norvik/passi.h"
#include "qrv-db/importa_norvik/valori.h"
#include "qrv-db/importa_norvik/voci.h"
#include "qrv-db/regole/codici.h"
#include "qrv-db/tests/norvik_supporto.h"

using namespace qrv;
using namespace qrv::db;

namespace {

// Fixture for the item writer: tests call the single-item functions directly on the state from
// stato() instead of running a whole import.
class NorvikVoci : public test::NorvikTest {
 protected:
  // A minimal hazard row: title, severity, likelihood and code.
  static RigaJson hazard(const std::string& codice) {
    // The code is pasted into the JSON text unescaped, so it must hold no quote or backslash.
    return RigaJson::parse(R"({"title":"T","severity":2,"likelihood":3,"hazard_id":")" + codice + R"("})");
  }
};

}  // namespace

// voce_norvik_importa writes one item as a unit: the row, the values set after the insert, its
// warnings and its count either all stay or all go. The outer result fails only on a hard error;
// an empty inner value means the item was skipped with a warning.
TEST_F(NorvikVoci, AFailingItemIsRolledBackWithItsOwnWarningsAndCounts) {
  auto& s = stato();
  // On the fresh project the first hazard gets id 1.
  ASSERT_EQ(*voce_norvik_importa(s, "hazard", hazard("HZ001"), RigaJson::object(), "HZ001"), 1);
  codice_cambiato_segnala(s, "hazard", "X", "HZ002");  // raised before the item: it stays
  RigaJson riga = hazard("HZ002");
  riga["status"] = "open";  // repaired inside the item, with a warning the rollback takes back
  // The value after the insert passes the mapping but not the table's foreign key: the inserted row goes
  // with it.
  auto id = voce_norvik_importa(s, "hazard", riga, RigaJson::parse(R"({"category_id":99999})"), "HZ002");
  ASSERT_TRUE(id);
  EXPECT_FALSE(*id);
  // Still 1: the rollback also takes back the skipped hazard's count.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM hazard"), 1);
  EXPECT_EQ(s.conteggi, (Conteggi{{"hazard", 1}}));
  auto v = avvisi();
  // Two warnings are left: the one raised before the item, and the skip. The status repair warning
  // was taken back.
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], R"(code_changed {"entity":"hazard","from":"X","to":"HZ002"})");
  // Only the start of the error key, up to "db.foreign_", is fixed here.
  EXPECT_EQ(v[1].substr(0, 62), R"(skipped {"code":"HZ002","entity":"hazard","error":"db.foreign_)");
  // The skip also carries the error's parameters.
  EXPECT_NE(v[1].find(R"("errorParams":{)"), std::string::npos) << v[1];

  // The first item of a table that fails leaves the table out of the counts; an empty label stays "".
  auto io = voce_norvik_importa(s, "ce_io", RigaJson::parse(R"({"matrix_id":999,"io_type":"input","tag_number":"T"})"),
                                RigaJson::object(), "");
  // matrix_id 999 names no matrix, so this item fails too.
  ASSERT_TRUE(io);
  EXPECT_FALSE(*io);
  // ce_io has no key at all rather than 0, since no ce_io item succeeded.
  EXPECT_FALSE(s.conteggi.contains("ce_io"));
  EXPECT_EQ(avvisi().back().substr(0, 40), R"(skipped {"code":"","entity":"ce_io","err)");
}

// The dopo object is applied after the insert and converted by each column's type. A null becomes
// empty text for hazard.description but NULL for ce_io.trip_value. Numeric text with spaces is
// read as a number. proof_test_interval rounds a JSON number half away from zero, 12.5 to 13 and
// -12.5 to -13, while the text "12.5" is stored as 12.5. false becomes 0, and a number or an array
// for revision is stored as its JSON text.
TEST_F(NorvikVoci, ValuesAfterTheInsertAreConvertedByTheColumnType) {
  auto& s = stato();
  struct Caso {
    const char* tabella;
    RigaJson riga;
    const char* dopo;
    const char* sql;
    const char* atteso;
  } casi[] = {
      {"hazard", hazard("HZ001"), R"({"description":null})", "SELECT quote(description) FROM hazard WHERE id = ?1", "''"},
      {"ce_io", RigaJson(), R"({"trip_value":null})", "SELECT quote(trip_value) FROM ce_io WHERE id = ?1", "NULL"},
      {"ce_io", RigaJson(), R"({"sil_rating":"2"})", "SELECT quote(sil_rating) FROM ce_io WHERE id = ?1", "2"},
      {"ce_io", RigaJson(), R"({"trip_value":" 12.5 "})", "SELECT quote(trip_value) FROM ce_io WHERE id = ?1", "12.5"},
      {"ce_matrix", RigaJson(), R"({"proof_test_interval":12.5})", "SELECT quote(proof_test_interval) FROM ce_matrix WHERE id = ?1", "13"},
      {"ce_matrix", RigaJson(), R"({"proof_test_interval":-12.5})", "SELECT quote(proof_test_interval) FROM ce_matrix WHERE id = ?1", "-13"},
      {"ce_matrix", RigaJson(), R"({"proof_test_interval":"12.5"})", "SELECT quote(proof_test_interval) FROM ce_matrix WHERE id = ?1", "12.5"},
      {"ce_matrix", RigaJson(), R"({"sif_required":false})", "SELECT quote(sif_required) FROM ce_matrix WHERE id = ?1", "0"},
      {"ce_matrix", RigaJson(), R"({"revision":7})", "SELECT quote(revision) FROM ce_matrix WHERE id = ?1", "'7'"},
      {"ce_matrix", RigaJson(), R"({"revision":[1,"a"]})", "SELECT quote(revision) FROM ce_matrix WHERE id = ?1", R"('[1,"a"]')"},
      // Not a number for a numeric column: dropped, the stored value stays.
      {"ce_matrix", RigaJson(), R"({"sil_target":"SIL 2"})", "SELECT quote(sil_target) FROM ce_matrix WHERE id = ?1", "0"},
  };
  // One matrix serves every ce_io case, since an io point needs an existing matrix_id.
  std::int64_t matrice = *voce_norvik_scrivi(s, "ce_matrix", RigaJson::parse(R"({"matrix_id":"M"})"), RigaJson::object(), "M");
  // One counter numbers both the M codes and the HZ codes, so no case repeats an earlier row's
  // code.
  int n = 0;
  for (auto& c : casi) {
    RigaJson riga = c.riga;
    // Each case's row is rebuilt here to meet the table's required fields and unique codes; c.riga
    // matters only for the hazard case, whose code is then replaced.
    if (std::string(c.tabella) == "ce_io") riga = RigaJson::parse(R"({"io_type":"input","tag_number":"T","matrix_id":)" + std::to_string(matrice) + "}");
    if (std::string(c.tabella) == "ce_matrix") riga = RigaJson::parse(R"({"matrix_id":"M)" + std::to_string(++n) + R"("})");
    if (std::string(c.tabella) == "hazard") riga["hazard_id"] = "HZ" + std::to_string(100 + ++n);
    // Every case uses the label L, which the one expected warning carries.
    auto id = voce_norvik_importa(s, c.tabella, riga, RigaJson::parse(c.dopo), "L");
    // On failure the message shows the last warning, where a skip tells why.
    ASSERT_TRUE(id && *id) << c.dopo << " " << (avvisi().empty() ? "" : avvisi().back());
    EXPECT_EQ(testo(c.sql, {**id}), c.atteso) << c.dopo;
  }
  // Only the unreadable "SIL 2" warns; every other conversion above is silent.
  EXPECT_EQ(avvisi(), std::vector<std::string>{
                          R"(invalid_value_ignored {"code":"L","entity":"ce_matrix","field":"sil_target","value":"SIL 2"})"});
}

// voce_norvik_aggiorna keeps only the keys that are columns of the table. With none left nothing
// runs and no row is marked; a real column runs the update and marks the row in dirty_entity.
TEST_F(NorvikVoci, OnlyRealColumnsReachTheUpdate) {
  auto& s = stato();
  auto id = voce_norvik_scrivi(s, "hazard", hazard("HZ001"), RigaJson::object(), "HZ001");
  ASSERT_TRUE(id);
  // dirty_entity is emptied so the counts below see only the updates.
  ASSERT_TRUE(c_.esegui("DELETE FROM dirty_entity"));
  // A key shaped to break out of the quoted name is no column: nothing runs, nothing is marked.
  ASSERT_TRUE(voce_norvik_aggiorna(s, "hazard", *id, RigaJson::parse(R"({"x\" = 1; --":"y","nope":1})"), "HZ001"));
  EXPECT_EQ(conta("SELECT COUNT(*) FROM dirty_entity"), 0);
  // The title is still the one inserted.
  EXPECT_EQ(testo("SELECT title FROM hazard WHERE id = ?1", {*id}), "T");
  // A real column is updated, and the row is marked once.
  ASSERT_TRUE(voce_norvik_aggiorna(s, "hazard", *id, RigaJson::parse(R"({"title":"U"})"), "HZ001"));
  EXPECT_EQ(conta("SELECT COUNT(*) FROM dirty_entity"), 1);
}

// codice_norvik_unico proposes a code that no row of the table holds. A blank code becomes
// IMPORTED, a code is trimmed, and a taken one gets the first free -2, -3, ... suffix. The lambda
// writes each code at once, so the next call sees it.
TEST_F(NorvikVoci, UniqueCodesFollowWritesAndRollbacks) {
  auto& s = stato();
  auto matrice = [&](const std::string& da) {
    auto c = codice_norvik_unico(s, "ce_matrix", "matrix_id", da);
    EXPECT_TRUE(c);
    EXPECT_TRUE(voce_norvik_scrivi(s, "ce_matrix", RigaJson::parse(R"({"matrix_id":")" + *c + R"("})"), RigaJson::object(), *c));
    return *c;
  };
  // Trace: "" gives IMPORTED, and the blank "  " then collides and gives IMPORTED-2. " PSV " is
  // trimmed to PSV, PSV-2 is free and kept, and a second PSV skips the taken PSV-2 to reach PSV-3.
  EXPECT_EQ(matrice(""), "IMPORTED");
  EXPECT_EQ(matrice("  "), "IMPORTED-2");
  EXPECT_EQ(matrice(" PSV "), "PSV");
  EXPECT_EQ(matrice("PSV-2"), "PSV-2");
  EXPECT_EQ(matrice("PSV"), "PSV-3");
  EXPECT_EQ(matrice("IMPORTED"), "IMPORTED-3");

  // A code whose item is rolled back is free again, also below the codes found since.
  auto c = codice_norvik_unico(s, "ce_matrix", "matrix_id", "PSV");
  // PSV, PSV-2 and PSV-3 are taken, so PSV-4.
  ASSERT_EQ(*c, "PSV-4");
  // hazard_id 99999 breaks a foreign key after the insert, so the PSV-4 row is rolled back.
  auto saltato = voce_norvik_importa(s, "ce_matrix", RigaJson::parse(R"({"matrix_id":"PSV-4"})"),
                                     RigaJson::parse(R"({"hazard_id":99999})"), "PSV-4");
  ASSERT_TRUE(saltato);
  EXPECT_FALSE(*saltato);
  EXPECT_EQ(*codice_norvik_unico(s, "ce_matrix", "matrix_id", "PSV"), "PSV-4");

  // A scope: node numbers are unique within their study only.
  auto studio = [&](const char* codice) {
    return *voce_norvik_scrivi(s, "hazop_study", RigaJson::parse(std::string(R"({"title":"S","study_id":")") + codice + R"("})"),
                               RigaJson::object(), codice);
  };
  std::int64_t a = studio("ST1"), b = studio("ST2");
  auto nodo = [&](std::int64_t st) {
    // AmbitoCodice limits the uniqueness check to rows whose study_id equals st.
    auto n = codice_norvik_unico(s, "hazop_node", "node_number", "N1", AmbitoCodice{"study_id", st});
    EXPECT_TRUE(n);
    EXPECT_TRUE(voce_norvik_scrivi(s, "hazop_node",
                                   RigaJson::parse(R"({"node_number":")" + *n + R"(","name":"N","study_id":)" + std::to_string(st) + "}"),
                                   RigaJson::object(), *n))
        << avvisi().size();
    return *n;
  };
  // N1 in study a, N1 again in study b, then N1-2 in a, where N1 is taken.
  EXPECT_EQ(nodo(a), "N1");
  EXPECT_EQ(nodo(b), "N1");
  EXPECT_EQ(nodo(a), "N1-2");
}

// An HZ code is HZ plus exactly three digits, with an optional dash suffix. numeri_hz_raccogli
// takes the number from each such code: HZ010-B gives 10, while HZ7 and XX002 give none.
// codice_hz_libero checks the exact code, so HZ7 does not block 7 but HZ007 does.
TEST(NorvikCodici, HazardNumbersAndFreeSlots) {
  std::unordered_set<std::string> presi{"HZ001", "HZ010-B", "HZ7", "XX002"};
  auto numeri = numeri_hz_raccogli(presi);
  // The set's order is unspecified, so the numbers are sorted before comparing.
  std::sort(numeri.begin(), numeri.end());
  EXPECT_EQ(numeri, (std::vector<unsigned>{1, 10}));
  EXPECT_TRUE(codice_hz_libero(presi, 7));
  presi.insert("HZ007");
  EXPECT_FALSE(codice_hz_libero(presi, 7));
  EXPECT_EQ(codice_hz(999), "HZ999");
  // Upper case and three digits are required; a suffix of three characters passes, four do not.
  for (const char* c : {"HZ007", "HZ007-A1B"}) EXPECT_TRUE(codice_hazard_regex().corrisponde_tutto(c)) << c;
  for (const char* c : {"hz007", "HZ07", "HZ0070", "HZ007-ABCD"}) EXPECT_FALSE(codice_hazard_regex().corrisponde_tutto(c)) << c;
  // codice_in_uso_aggiungi returns whether the code was already present and adds it when it was
  // not; case counts, so hz001 is new.
  std::unordered_set<std::string> insieme;
  EXPECT_FALSE(codice_in_uso_aggiungi(insieme, "HZ001"));
  EXPECT_TRUE(codice_in_uso_aggiungi(insieme, "HZ001"));
  EXPECT_FALSE(codice_in_uso_aggiungi(insieme, "hz001"));
}

// voting_norvik_normalizza checks each listed field holding non-blank text against the MooN form
// with M from 1 to N. "2oo3" and " 1 oo 2 " are kept as they are. "two", "2oo1", "0oo1", "1OO2"
// and "2oo3D" become 1oo1 with one warning each, five in all. Blank text, a number and the absent
// z are left alone.
TEST_F(NorvikVoci, VotingsOutsideMooNBecome1oo1) {
  auto& s = stato();
  RigaJson riga = RigaJson::parse(
      R"({"a":"2oo3","b":"two","c":"2oo1","d":"0oo1","e":"1OO2","f":"  ","g":3,"h":" 1 oo 2 ","i":"2oo3D"})");
  voting_norvik_normalizza(s, "ce_matrix", "CE-1", riga, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "z"});
  EXPECT_EQ(riga, RigaJson::parse(
                      R"({"a":"2oo3","b":"1oo1","c":"1oo1","d":"1oo1","e":"1oo1","f":"  ","g":3,"h":" 1 oo 2 ","i":"1oo1"})"));
  auto v = avvisi();
  ASSERT_EQ(v.size(), 5u);
  // Warnings follow the field list's order, and only the first is checked in full.
  EXPECT_EQ(v[0], R"(invalid_voting {"code":"CE-1","entity":"ce_matrix","field":"b","value":"two"})");
}

// riga_per_nome_trova trims the name and compares it without case. On a miss it inserts the
// trimmed name once and counts it. It returns the id as JSON, and JSON null for a blank name.
TEST_F(NorvikVoci, RowsByNameAreFoundCaseBlindOrCreatedOnce) {
  auto& s = stato();
  // The seeded Electrical category's id, as text for the comparison below.
  auto elettrico = testo("SELECT id FROM hazard_category WHERE name = 'Electrical'");
  auto id = riga_per_nome_trova(s, "hazard_category", "  eLECTRICAL ");
  ASSERT_TRUE(id);
  EXPECT_EQ(std::to_string(id->get<std::int64_t>()), elettrico);
  // Taken after an existing name was found, so the difference below is only the new row.
  const auto categorie = conta("SELECT COUNT(*) FROM hazard_category");
  auto nuova = riga_per_nome_trova(s, "hazard_category", " Vibrazione ");
  ASSERT_TRUE(nuova);
  EXPECT_EQ(*riga_per_nome_trova(s, "hazard_category", "VIBRAZIONE"), *nuova);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM hazard_category"), categorie + 1);
  EXPECT_EQ(testo("SELECT name FROM hazard_category WHERE id = ?1", {nuova->get<std::int64_t>()}), "Vibrazione");
  // Only the created category is counted, not the one that was found.
  EXPECT_EQ(s.conteggi, (Conteggi{{"hazard_category", 1}}));
  EXPECT_TRUE(riga_per_nome_trova(s, "hazard_category", "   ")->is_null());
}

// Fixture for the single import steps, each called on its own.
class NorvikPassi : public test::NorvikTest {};

// utenti_norvik_importa creates each user name the export mentions that the project lacks: no
// password, active, with its name as display name. Names keep case, so Bruno and bruno are two
// users. The project's manager and engineer get those roles and the other created users
// team_member; admin already exists with its own role.
TEST_F(NorvikPassi, UsersGetTheProjectsRolesAndNoPassword) {
  auto& s = stato(R"({
    "project": {"project_manager": "Anna", "safety_engineer": "Anna"},
    "hazards": [{"created_by": "Bruno", "updated_by": "bruno", "owner": "admin"}],
    "x": [{"verified_by": "Anna"}]})");
  ASSERT_TRUE(c_.esegui("DELETE FROM dirty_entity"));
  ASSERT_TRUE(utenti_norvik_importa(s));
  auto ruoli = [&](const char* uid) {
    return testo("SELECT group_concat(role, ',') FROM (SELECT role FROM user_role JOIN user_profile u ON u.id = user_profile_id"
                 " WHERE u.user_uid = ?1 ORDER BY role)", {std::string(uid)});
  };
  EXPECT_EQ(ruoli("Anna"), "project_manager,safety_engineer");
  EXPECT_EQ(ruoli("Bruno"), "team_member");
  EXPECT_EQ(ruoli("bruno"), "team_member");
  EXPECT_EQ(ruoli("admin"), "amministratore");
  // Listed in order of first mention; admin is not among them.
  EXPECT_EQ(s.utenti_creati, (std::vector<std::string>{"Anna", "Bruno", "bruno"}));
  EXPECT_EQ(s.conteggi, (Conteggi{{"user_profile", 3}}));
  EXPECT_EQ(conta("SELECT COUNT(*) FROM user_profile WHERE password_hash IS NULL AND active = 1 AND display_name = user_uid"), 3);
  // Four entries: the three created users and admin.
  EXPECT_EQ(s.mappa_utenti.size(), 4u);
  // Three profiles plus four roles: two for Anna and one each for Bruno and bruno.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM dirty_entity"), 3 + 4);

  // The administrator named as project manager gains that role once, however often it is asked.
  auto& t = stato(R"({"project": {"project_manager": "admin"}})");
  ASSERT_TRUE(c_.esegui("DELETE FROM dirty_entity"));
  ASSERT_TRUE(utenti_norvik_importa(t));
  // The second call adds nothing: the role is granted once, and nothing new is marked.
  ASSERT_TRUE(utenti_norvik_importa(t));
  EXPECT_EQ(ruoli("admin"), "amministratore,project_manager");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM dirty_entity"), 1);
  // No profile is created, so nothing is counted.
  EXPECT_TRUE(t.conteggi.empty());
}

// progetto_norvik_riga_scrivi copies the project object into the project row, naming people by
// users that must already exist, hence the user step first. progress_percentage 140 is clamped to
// 100 with a warning labelled by project_code. The numeric safety_engineer 7 leaves its column
// NULL without a warning.
TEST_F(NorvikPassi, ProjectRowTakesTheExportsValuesAndPeople) {
  auto& s = stato(R"({"project": {"project_code":"P-9","status":"on_hold","progress_percentage":140,
                      "start_date":"2024-01-02","project_manager":"Anna","safety_engineer":7},
                      "hazards": [{"created_by":"Anna"}]})");
  ASSERT_TRUE(utenti_norvik_importa(s));
  ASSERT_TRUE(progetto_norvik_riga_scrivi(s));
  EXPECT_EQ(testo("SELECT status || '|' || progress_percentage || '|' || start_date FROM project"), "on_hold|100|2024-01-02");
  EXPECT_EQ(testo("SELECT u.user_uid FROM project p JOIN user_profile u ON u.id = p.project_manager_id"), "Anna");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM project WHERE safety_engineer_id IS NULL"), 1);
  EXPECT_EQ(avvisi(), std::vector<std::string>{
                          R"(invalid_value {"code":"P-9","entity":"project","field":"progress_percentage","replacement":"100","value":140.0})"});
}

// Renumbering starts above the highest valid number in the export, counting HZ011 even though its
// item is skipped. With 2, 3, 10 and 11 in use, the repeated HZ003 gets HZ012, X1 HZ013, the
// missing code HZ014 and the lowercase hz001 HZ015. HZ001 stays unused although free. " HZ002 " is
// trimmed and kept, and HZ010-B is kept with its suffix.
TEST_F(NorvikPassi, HazardCodesAreKeptWhenValidAndFirstElseRenumbered) {
  auto& s = stato(R"({"project":{},"hazards":[
    {"hazard_id":"HZ003","title":"a","severity":2,"likelihood":2},
    {"hazard_id":"HZ003","title":"b","severity":2,"likelihood":2},
    {"hazard_id":"X1","title":"c","severity":2,"likelihood":2},
    {"title":"d","severity":2,"likelihood":2},
    {"hazard_id":"hz001","title":"e","severity":2,"likelihood":2},
    {"hazard_id":" HZ002 ","title":"f","severity":2,"likelihood":2},
    {"hazard_id":"HZ010-B","title":"g","severity":2,"likelihood":2},
    {"hazard_id":"HZ011","title":null,"severity":9,"likelihood":2}]})");
  ASSERT_TRUE(hazard_norvik_importa(s));
  EXPECT_EQ(testo("SELECT group_concat(hazard_id || ':' || title, ',') FROM (SELECT * FROM hazard ORDER BY id)"),
            "HZ003:a,HZ012:b,HZ013:c,HZ014:d,HZ015:e,HZ002:f,HZ010-B:g");
  EXPECT_EQ(avvisi(), (std::vector<std::string>{
                          R"(code_changed {"entity":"hazard","from":"HZ003","to":"HZ012"})",
                          R"(code_changed {"entity":"hazard","from":"X1","to":"HZ013"})",
                          R"(code_changed {"entity":"hazard","from":"","to":"HZ014"})",
                          R"(code_changed {"entity":"hazard","from":"hz001","to":"HZ015"})",
                          R"(skipped {"code":"HZ011","entity":"hazard","error":"validation.required","errorParams":)"
                          R"({"field":"title"}})"}));
  // A repeated exported code maps to the first hazard written with it.
  EXPECT_EQ(s.mappa_hazard.at("HZ003"), *c_.intero("SELECT id FROM hazard WHERE title = 'a'"));
  // Seven rows but six entries, as the repeated HZ003 adds none.
  EXPECT_EQ(s.mappa_hazard.size(), 6u);
  EXPECT_EQ(s.conteggi, (Conteggi{{"hazard", 7}}));
}

// With HZ999 in use nothing is left above it, so gaps are filled from HZ001 up. 001 and 005 are
// taken, the latter through HZ005-A, so X and Y get HZ002 and HZ003.
TEST_F(NorvikPassi, WhenHZ999IsTakenGapsAreFilledFromTheBottom) {
  std::string voci;
  for (const char* c : {"HZ999", "HZ001", "HZ005-A", "X", "Y"}) {
    voci += std::string(voci.empty() ? "" : ",") + R"({"title":"t","severity":1,"likelihood":1,"hazard_id":")" + c + "\"}";
  }
  auto& s = stato(R"({"hazards":[)" + voci + "]}");
  ASSERT_TRUE(hazard_norvik_importa(s));
  EXPECT_EQ(testo("SELECT group_concat(hazard_id, ',') FROM (SELECT * FROM hazard ORDER BY id)"),
            "HZ999,HZ001,HZ005-A,HZ002,HZ003");

  // All 999 numbers in use: every hazard that needs a code is skipped.
  std::string pieni;
  for (int n = 1; n <= 999; ++n) pieni += R"({"title":"t","severity":1,"likelihood":1,"hazard_id":")" + codice_hz(n) + "\"},";
  // A second state over all 999 valid codes plus one that needs a new number.
  auto& t = stato(R"({"hazards":[)" + pieni + R"({"title":"t","severity":1,"likelihood":1,"hazard_id":"nuovo"}]})");
  // Clears the first run's hazards, so the count below holds this run's rows only.
  ASSERT_TRUE(c_.esegui("DELETE FROM hazard"));
  ASSERT_TRUE(hazard_norvik_importa(t));
  // The hazard that needs a number is skipped with norvik.no_free_code.
  EXPECT_EQ(test::avvisi_testo(t.avvisi).back(), R"(skipped {"code":"nuovo","entity":"hazard","error":"norvik.no_free_code"})");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM hazard"), 999);
}

// Categories are found by trimmed, case-blind name. " ELECTRICAL " takes the seeded Electrical,
// and Nuova and NUOVA share one new category. created_by Anna resolves to her user, while the
// numeric updated_by 7 ends up as admin. The unreadable sil_target "x" is dropped with a warning;
// a valid risk_level and sil_target from the export are stored as given.
TEST_F(NorvikPassi, HazardCategoriesUsersAndComputedValues) {
  auto& s = stato(R"({"project":{},"hazards":[
    {"hazard_id":"HZ001","title":"a","severity":5,"likelihood":5,"category":" ELECTRICAL ","risk_level":null,"created_by":"Anna","updated_by":7},
    {"hazard_id":"HZ002","title":"b","severity":1,"likelihood":1,"category":"Nuova","sil_target":"x"},
    {"hazard_id":"HZ003","title":"c","severity":1,"likelihood":1,"category":"NUOVA","risk_level":"high","sil_target":3}]})");
  ASSERT_TRUE(utenti_norvik_importa(s));
  ASSERT_TRUE(hazard_norvik_importa(s));
  EXPECT_EQ(testo("SELECT c.name FROM hazard h JOIN hazard_category c ON c.id = h.category_id WHERE h.hazard_id = 'HZ001'"), "Electrical");
  EXPECT_EQ(conta("SELECT COUNT(DISTINCT category_id) FROM hazard WHERE hazard_id IN ('HZ002', 'HZ003')"), 1);
  // The shared new category is counted once.
  EXPECT_EQ(s.conteggi.at("hazard_category"), 1);
  // risk_level null keeps what the entity layer computed; the export's own values replace it.
  EXPECT_EQ(testo("SELECT risk_level FROM hazard WHERE hazard_id = 'HZ001'"),
            testo("SELECT risk_level FROM risk_matrix WHERE severity = 5 AND likelihood = 5"));
  EXPECT_EQ(testo("SELECT risk_level || sil_target FROM hazard WHERE hazard_id = 'HZ003'"), "high3");
  EXPECT_EQ(testo("SELECT u.user_uid || '/' || v.user_uid FROM hazard h JOIN user_profile u ON u.id = h.created_by"
                  " JOIN user_profile v ON v.id = h.updated_by WHERE h.hazard_id = 'HZ001'"),
            "Anna/admin");
  EXPECT_EQ(avvisi(), std::vector<std::string>{
                          R"(invalid_value_ignored {"code":"HZ002","entity":"hazard","field":"sil_target","value":"x"})"});
}

// Repeated or missing matrix codes get unique codes as codice_norvik_unico gives them. A hazard
// reference goes through the hazard map, and an empty one counts as no reference. Each io point is
// labelled matrix/tag, and an invalid io_type or is_safety_related is replaced with a warning.
// io_points given as an object write no points.
TEST_F(NorvikPassi, MatricesGetUniqueCodesHazardLinksAndTheirPoints) {
  auto& s = stato(R"({"project":{},
    "hazards":[{"hazard_id":"HZ001","title":"a","severity":1,"likelihood":1}],
    "cne_matrices":[
      {"matrix_id":"CE-001","hazard_id":"HZ001","input_voting_required":"2oo3","logic_voting_required":"two",
       "io_points":[{"io_type":"input","tag_number":"FT-101"},{"io_type":"sideways","tag_number":"FT-102"},
                    {"tag_number":"FT-103","io_type":"output","matrix_id":5,"is_safety_related":"maybe"}]},
      {"matrix_id":"CE-001","hazard_id":"HZ404","io_points":{"io_type":"input"}},
      {"hazard_id":"","status":"draft"},
      {"sil_target":"unreadable","output_voting_required":"1oo2"},
      {"matrix_id":"CE-002","sil_target":9,"revision":{"x":1},"io_points":[{"io_type":"input","tag_number":"X"}]}]})");
  // Hazards first, so the matrices can resolve HZ001.
  ASSERT_TRUE(hazard_norvik_importa(s));
  ASSERT_TRUE(matrici_norvik_importa(s));
  EXPECT_EQ(testo("SELECT group_concat(matrix_id || ':' || ifnull(hazard_id, '-') || ':' || input_voting_required || logic_voting_required, ',')"
                  " FROM (SELECT * FROM ce_matrix ORDER BY id)"),
            "CE-001:1:2oo31oo1,CE-001-2:-:1oo11oo1,IMPORTED:-:1oo11oo1,IMPORTED-2:-:1oo11oo1,CE-002:-:1oo11oo1");
  EXPECT_EQ(testo("SELECT group_concat(tag_number || ':' || io_type || is_safety_related, ',') FROM (SELECT * FROM ce_io ORDER BY id)"),
            "FT-101:input0,FT-102:input0,FT-103:output0,X:input0");
  // Keyed by exported code: CE-001 maps to the first matrix, row id 1.
  EXPECT_EQ(s.mappa_matrici.at("CE-001"), 1);
  // Counts add up across steps, so the earlier hazard is still counted.
  EXPECT_EQ(s.conteggi, (Conteggi{{"ce_io", 4}, {"ce_matrix", 5}, {"hazard", 1}}));
  // A matrix's warnings precede those of its points. CE-002's sil_target 9 is clamped to 4, while
  // its object revision and the fourth matrix's unreadable sil_target raise none.
  EXPECT_EQ(avvisi(), (std::vector<std::string>{
      R"(invalid_voting {"code":"CE-001","entity":"ce_matrix","field":"logic_voting_required","value":"two"})",
      R"(invalid_value {"code":"CE-001/FT-102","entity":"ce_io","field":"io_type","replacement":"input","value":"sideways"})",
      R"(invalid_value {"code":"CE-001/FT-103","entity":"ce_io","field":"is_safety_related","replacement":"0","value":"maybe"})",
      R"(code_changed {"entity":"ce_matrix","from":"CE-001","to":"CE-001-2"})",
      R"(missing_reference {"code":"CE-001-2","entity":"ce_matrix","ref":"HZ404","target":"hazard"})",
      R"(code_changed {"entity":"ce_matrix","from":"","to":"IMPORTED"})",
      R"(code_changed {"entity":"ce_matrix","from":"","to":"IMPORTED-2"})",
      R"(invalid_value {"code":"CE-002","entity":"ce_matrix","field":"sil_target","replacement":"4","value":9.0})"}));
}

namespace {

// Fixture that can swap in an export archive with members of its own.
class NorvikFile : public test::NorvikTest {
 protected:
  // Replaces the archive the next state reads. A state keeps the archive it was built over, so
  // this must run before stato().
  void archivio(const std::vector<std::pair<std::string, std::string>>& membri) {
    auto a = ArchivioZip::da_memoria(test::zip_di(membri));
    ASSERT_TRUE(a);
    archivio_ = std::make_unique<ArchivioZip>(std::move(*a));
  }
};

}  // namespace

// file_voce_importa reads an archive member by its exact path. It returns a reference holding the
// file name without folders, the SHA-256 and the size. Members with equal bytes share one stored
// blob, and an empty member still gets a reference with size 0. A path that differs in case is
// missing, and its file_missing warning names the entity document whatever the label.
TEST_F(NorvikFile, AttachedFilesBecomeOneBlobAndReferences) {
  archivio({{"docs/a/manual.pdf", "%PDF"}, {"copia.pdf", "%PDF"}, {"vuoto.txt", ""}});
  auto& s = stato();
  // Counted first so only this test's blobs are compared.
  const auto blob_prima = conta("SELECT COUNT(*) FROM blob");
  auto a = file_voce_importa(s, "docs/a/manual.pdf", "D-1");
  auto b = file_voce_importa(s, "copia.pdf", "D-2");
  ASSERT_TRUE(a && *a && b && *b);
  EXPECT_EQ(**a, (RiferimentoBlob{"manual.pdf", sha256_hex("%PDF"), 4}));
  EXPECT_EQ((*b)->file_sha256, (*a)->file_sha256);
  // Two members with the same content add a single blob.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM blob"), blob_prima + 1);
  auto vuoto = file_voce_importa(s, "vuoto.txt", "D-3");
  ASSERT_TRUE(vuoto && *vuoto);
  EXPECT_EQ(**vuoto, (RiferimentoBlob{"vuoto.txt", sha256_hex(""), 0}));

  // A name that differs in case is missing; the warnings name a document whatever the caller.
  auto manca = file_voce_importa(s, "docs/a/Manual.pdf", "DEV-1");
  ASSERT_TRUE(manca);
  EXPECT_FALSE(*manca);
  EXPECT_EQ(avvisi(), std::vector<std::string>{
                          R"(file_missing {"code":"DEV-1","entity":"document","path":"docs/a/Manual.pdf"})"});
}

// With importazione_reale false the reference is computed as in a real run, but no blob is stored.
// A backslash path is split too, leaving scheda.pdf.
TEST_F(NorvikFile, ThePreviewHashesWithoutStoring) {
  archivio({{"docs\\win\\scheda.pdf", "%PDF-1"}});
  auto& s = stato();
  // Marks the run as a preview.
  s.importazione_reale = false;
  const auto blob_prima = conta("SELECT COUNT(*) FROM blob");
  auto r = file_voce_importa(s, "docs\\win\\scheda.pdf", "D-1");
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(**r, (RiferimentoBlob{"scheda.pdf", sha256_hex("%PDF-1"), 6}));
  EXPECT_EQ(conta("SELECT COUNT(*) FROM blob"), blob_prima);
}

// A member one byte over ALLEGATO_MASSIMO_BYTE yields no reference and a file_too_large warning,
// while the call itself still succeeds.
TEST_F(NorvikFile, AMemberOverTheAttachmentLimitIsAWarning) {
  archivio({{"grande.bin", std::string(ALLEGATO_MASSIMO_BYTE + 1, '\0')}});
  auto& s = stato();
  auto r = file_voce_importa(s, "grande.bin", "D-9");
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_EQ(avvisi(), std::vector<std::string>{
                          R"(file_too_large {"code":"D-9","entity":"document","path":"grande.bin"})"});
}
