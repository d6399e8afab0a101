// Tests of reading a Norvik export and of the import's values: the archive and its data member, the
// project identity, value texts, user names, the value mapping and the schema it reads.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "qrv-db/importa_norvik/esportazione.h"
#include "qrv-db/importa_norvik/schema.h"
#include "qrv-db/importa_norvik/valori.h"
#include "qrv-db/tests/norvik_supporto.h"
#include "qrv-db/tests/supporto.h"

using namespace qrv;
using namespace qrv::db;
using qrv::test::zip_di;
namespace fs = std::filesystem;

namespace {

// Turns a read result into one comparable key, "ok" on success or the error key otherwise, so one
// table of cases can hold both outcomes.
std::string chiave(const Esito<Json>& r) { return r ? std::string("ok") : r.error().key; }

// Builds an in-memory zip from name and content pairs and reads its data member. It uses
// EXPECT_TRUE because gtest's ASSERT macros can only be used in functions returning void.
Esito<Json> leggi(const std::vector<std::pair<std::string, std::string>>& membri) {
  auto a = ArchivioZip::da_memoria(zip_di(membri));
  EXPECT_TRUE(a);
  return dati_progetto_norvik_leggi(*a);
}

}  // namespace

// Only a top-level member named exactly project_data.json is accepted, and only if it holds an
// object whose "project" is an object. Other names, such as a folder path or different case, and
// other shapes give norvik.not_an_export. Trailing text, a repeated key, a 0xFF byte inside a
// string and 300 levels of nesting give norvik.json_invalid instead.
TEST(NorvikLettura, DataMemberMustBeAnObjectWithAProjectObject) {
  struct Caso {
    std::vector<std::pair<std::string, std::string>> membri;
    const char* atteso;
  } casi[] = {
      {{{"project_data.json", R"({"project":{"name":"A"},"hazards":[]})"}}, "ok"},
      {{{"altro.json", "{}"}}, "norvik.not_an_export"},
      {{{"export/project_data.json", R"({"project":{}})"}}, "norvik.not_an_export"},
      {{{"Project_Data.json", R"({"project":{}})"}}, "norvik.not_an_export"},
      {{{"project_data.json", "[]"}}, "norvik.not_an_export"},
      {{{"project_data.json", "{}"}}, "norvik.not_an_export"},
      {{{"project_data.json", R"({"project":"P"})"}}, "norvik.not_an_export"},
      {{{"project_data.json", "{\"project\":{}}\n  x"}}, "norvik.json_invalid"},
      {{{"project_data.json", R"({"project":{},"project":{}})"}}, "norvik.json_invalid"},
      {{{"project_data.json", "{\"project\":{\"name\":\"a\xff\"}}"}}, "norvik.json_invalid"},
      {{{"project_data.json", std::string(300, '[') + std::string(300, ']')}}, "norvik.json_invalid"},
  };
  // The first 40 characters of the member's content identify a failing case in the output.
  for (const auto& c : casi) EXPECT_EQ(chiave(leggi(c.membri)), c.atteso) << c.membri[0].second.substr(0, 40);
}

TEST(NorvikLettura, JsonFaultsNameLineAndColumn) {
  for (std::string testo : {std::string("{\"project\":{},\n\"a\":tru}"), std::string("{\"project\":{},\n\"project\":1}"),
                            std::string(300, '[')}) {
    auto r = leggi({{"project_data.json", testo}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().key, "norvik.json_invalid");
    EXPECT_NE(r.error().params.at("detail").get<std::string>().find(" at line "), std::string::npos)
        << r.error().params.at("detail");
  }
}

// The read gives a nested result. The outer level fails only when the limit is passed, and the
// inner value is empty when no member has that name. A limit equal to the size passes, with 100 of
// 100 bytes, while one byte less fails with file.too_large and a "max" of 99.
TEST(NorvikLettura, MemberReadsStopAtTheLimit) {
  auto a = ArchivioZip::da_memoria(zip_di({{"a.bin", std::string(100, 'x')}, {"vuoto", ""}, {"dir/b", "b"}}));
  ASSERT_TRUE(a);
  auto esatto = membro_zip_leggi(*a, "a.bin", 100);
  ASSERT_TRUE(esatto);
  EXPECT_EQ(esatto->value().size(), 100u);
  auto oltre = membro_zip_leggi(*a, "a.bin", 99);
  ASSERT_FALSE(oltre);
  EXPECT_EQ(oltre.error(), errore_crea("file.too_large").con("max", 99));
  auto vuoto = membro_zip_leggi(*a, "vuoto", 100);
  // An empty member is still found, so the inner value is present and holds "".
  ASSERT_TRUE(vuoto && *vuoto);
  EXPECT_EQ(**vuoto, "");
  // Names are matched exactly: case and folders count.
  for (const char* nome : {"A.bin", "b", "dir\\b"}) {
    auto r = membro_zip_leggi(*a, nome, 100);
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r) << nome;
  }
}

// A folder and a missing path both give norvik.file_not_found with the path as given. A file that
// exists but is not a zip gives norvik.zip_invalid.
TEST(NorvikLettura, OpeningRefusesWhatIsNoFileOrNoZip) {
  test::CartellaTemp d;
  for (fs::path p : {d.percorso(), d / "manca.zip"}) {
    auto r = export_norvik_apri(p);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), errore_crea("norvik.file_not_found").con("path", p.string()));
  }
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is opened below.
  std::ofstream(d / "testo.zip") << "not a zip at all";
  auto r = export_norvik_apri(d / "testo.zip");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "norvik.zip_invalid");
}

// A blank name falls back to the trimmed project_code. With neither, the defaults "Norvik project"
// and "NORVIK" are used. A numeric code becomes its text "42", and a null code gives "NORVIK".
// lingua stays empty in every case.
TEST(NorvikLettura, ProjectIdentityFallsBackToCodeAndDefaults) {
  struct Caso {
    const char* progetto;
    const char* nome;
    const char* codice;
  } casi[] = {
      {R"({"name":"  ","project_code":" P-1 "})", "P-1", "P-1"},
      {R"({})", "Norvik project", "NORVIK"},
      {R"({"project_code":42})", "42", "42"},
      {R"({"name":"Plant","project_code":null,"client_code":" C ","location":true})", "Plant", "NORVIK"},
  };
  for (const auto& c : casi) {
    Json dati = Json::object();
    dati["project"] = Json::parse(c.progetto);
    NuovoProgetto n = anteprima_norvik_leggi(dati);
    EXPECT_EQ(n.name, c.nome) << c.progetto;
    EXPECT_EQ(n.projectCode, c.codice) << c.progetto;
    EXPECT_EQ(n.lingua, "");
  }
  // client is trimmed, and a non-text location becomes its JSON text "true".
  NuovoProgetto n = anteprima_norvik_leggi(Json::parse(R"({"project":{"client_code":" C ","location":true}})"));
  EXPECT_EQ(n.client, "C");
  EXPECT_EQ(n.location, "true");
}

// Integers print without a decimal point, while "5.0" keeps its ".0". 1e15 is written out in full
// with ".0", but 1e16 becomes 1e+16. 1e-6 keeps exponent form, while 0.00001 stays fixed. The
// largest unsigned 64-bit value is kept digit for digit. Strings are trimmed at the ends only.
// Arrays, objects, null and a null pointer give "".
TEST(NorvikValori, TextOfAValue) {
  struct Caso {
    const char* json;
    const char* testo;
  } casi[] = {
      {"2.5", "2.5"},     {"3", "3"},          {"-0.5", "-0.5"},   {"true", "true"},   {"[]", ""},
      {"null", ""},       {"{}", ""},          {R"("  a b ")", "a b"}, {"5.0", "5.0"}, {"1e16", "1e+16"},
      {"1e-6", "1e-6"},   {"1.5e300", "1.5e+300"}, {"0.00001", "0.00001"}, {"1e15", "1000000000000000.0"},
      {"18446744073709551615", "18446744073709551615"}, {"-7", "-7"},
  };
  for (const auto& c : casi) {
    Json v = Json::parse(c.json);
    EXPECT_EQ(valore_norvik_testo(&v), c.testo) << c.json;
  }
  EXPECT_EQ(valore_norvik_testo(nullptr), "");
}

// Names are taken from reference keys at any depth, including inside arrays and unrelated objects.
// They are trimmed, and case is kept, so "Anna" and "anna" are both collected. Numbers and blank
// strings are skipped, and so is an object under a reference key such as "owner": its inner
// "Nascosto" is left out.
TEST(NorvikValori, UserNamesAreCollectedFromReferenceKeysOnly) {
  Json dati = Json::parse(R"({
    "project": {"project_manager": " Anna ", "safety_engineer": "anna"},
    "hazards": [{"created_by": "Bruno", "owner": {"created_by": "Nascosto"}},
                {"team_members": ["Carla", 5, "  ", "Bruno"], "updated_by": 7},
                [{"verified_by": "Dario"}]],
    "x": {"nested": {"action_owner": "Elena"}}})");
  std::set<std::string> nomi;
  utenti_riferiti_raccogli(dati, nomi);
  EXPECT_EQ(nomi, (std::set<std::string>{"Anna", "Bruno", "Carla", "Dario", "Elena", "anna"}));
}

// Only listed keys that are present are copied, and an explicit null is kept. A source that is not
// an object yields an empty object.
TEST(NorvikValori, CopyingListedKeys) {
  Json voce = Json::parse(R"({"a":null,"b":[1],"c":"x"})");
  EXPECT_EQ(campi_norvik_copia(voce, {"a", "b", "z"}), RigaJson::parse(R"({"a":null,"b":[1]})"));
  EXPECT_EQ(campi_norvik_copia(Json::parse("[1]"), {"a"}), RigaJson::object());
}

class NorvikAdatta : public test::NorvikTest {};

// In repair mode (the last argument false), a value outside an IN list is replaced with a listed
// one. A value outside a range is moved to the bound where the column takes it, as hazard severity
// 7 becomes 5, or set to null, as in hazop_entry. Texts are trimmed before the check, so "  review
// " passes without a warning. "9,5" is read as 9.5 and clamped to 5. "NaN" becomes null. Values of
// an unexpected type, such as true or "high", pass unchanged.
TEST_F(NorvikAdatta, RowsAreRepairedByTheTableConstraints) {
  struct Caso {
    const char* tabella;
    const char* riga;
    const char* atteso;
    std::vector<std::string> avvisi;
  } casi[] = {
      {"hazard", R"({"status":"open"})", R"({"status":"draft"})",
       {R"(invalid_value {"code":"L","entity":"hazard","field":"status","replacement":"draft","value":"open"})"}},
      {"hazard", R"({"status":"  review "})", R"({"status":"review"})", {}},
      {"hazop_entry", R"({"parameter":"speed"})", R"({"parameter":"other"})",
       {R"(invalid_value {"code":"L","entity":"hazop_entry","field":"parameter","replacement":"other","value":"speed"})"}},
      {"hazop_entry", R"({"risk_level":"extreme"})", R"({"risk_level":""})",
       {R"(invalid_value {"code":"L","entity":"hazop_entry","field":"risk_level","replacement":"","value":"extreme"})"}},
      {"hazop_entry", R"({"guide_word":"sideways"})", R"({"guide_word":"no"})",
       {R"(invalid_value {"code":"L","entity":"hazop_entry","field":"guide_word","replacement":"no","value":"sideways"})"}},
      {"hazard", R"({"severity":7})", R"({"severity":5})",
       {R"(invalid_value {"code":"L","entity":"hazard","field":"severity","replacement":"5","value":7.0})"}},
      {"hazop_entry", R"({"severity":7})", R"({"severity":null})",
       {R"(invalid_value {"code":"L","entity":"hazop_entry","field":"severity","replacement":"","value":7.0})"}},
      {"lopa_target_frequency", R"({"target_frequency":-1})", R"({"target_frequency":0.0})",
       {R"(invalid_value {"code":"L","entity":"lopa_target_frequency","field":"target_frequency","replacement":"0.0","value":-1.0})"}},
      {"hazard", R"({"severity":"3,0"})", R"({"severity":"3,0"})", {}},
      {"hazard", R"({"severity":"9,5"})", R"({"severity":5})",
       {R"(invalid_value {"code":"L","entity":"hazard","field":"severity","replacement":"5","value":9.5})"}},
      {"hazard", R"({"severity":"NaN"})", R"({"severity":null})",
       {R"(invalid_value {"code":"L","entity":"hazard","field":"severity","replacement":"","value":null})"}},
      {"hazard", R"({"severity":true,"likelihood":"high"})", R"({"severity":true,"likelihood":"high"})", {}},
      // A nullable column takes an empty text as null; a NOT NULL one without default gets a replacement
      // silently, and a null with a default is left to the default.
      {"hazop_entry", R"({"action_status":"  "})", R"({"action_status":"open"})", {}},
      {"ce_io", R"({"io_type":""})", R"({"io_type":"input"})", {}},
      {"hazard", R"({"status":null,"title":null})", R"({"title":null})", {}},
      // IN lists of numbers: a listed value passes as that number, anything else is replaced.
      {"hazop_entry", R"({"action_required":true})", R"({"action_required":1})", {}},
      {"hazop_entry", R"({"action_required":" 1 "})", R"({"action_required":1})", {}},
      {"hazop_entry", R"({"action_required":"yes"})", R"({"action_required":0})",
       {R"(invalid_value {"code":"L","entity":"hazop_entry","field":"action_required","replacement":"0","value":"yes"})"}},
      {"ce_matrix", R"({"sif_required":2})", R"({"sif_required":1})",
       {R"(invalid_value {"code":"L","entity":"ce_matrix","field":"sif_required","replacement":"1","value":"2"})"}},
  };
  for (const auto& c : casi) {
    auto& s = stato();
    RigaJson riga = RigaJson::parse(c.riga);
    // "L" is the code that each warning from this call reports.
    ASSERT_TRUE(valori_norvik_adatta(s, c.tabella, riga, "L", false));
    EXPECT_EQ(riga, RigaJson::parse(c.atteso)) << c.tabella << " " << c.riga;
    EXPECT_EQ(avvisi(), c.avvisi) << c.tabella << " " << c.riga;
  }
}

// With the last argument true, invalid values are removed from the row instead of replaced, and
// invalid_value_ignored is reported without a replacement. Valid and unknown keys, such as "x",
// stay in the row.
TEST_F(NorvikAdatta, ValuesAfterTheInsertAreDroppedInstead) {
  auto& s = stato();
  RigaJson riga = RigaJson::parse(R"({"status":"open","severity":9,"likelihood":2,"title":"t","x":"y"})");
  ASSERT_TRUE(valori_norvik_adatta(s, "hazard", riga, "HZ001", true));
  EXPECT_EQ(riga, RigaJson::parse(R"({"likelihood":2,"title":"t","x":"y"})"));
  EXPECT_EQ(avvisi(), (std::vector<std::string>{
                          R"(invalid_value_ignored {"code":"HZ001","entity":"hazard","field":"status","value":"open"})",
                          R"(invalid_value_ignored {"code":"HZ001","entity":"hazard","field":"severity","value":9.0})"}));
  RigaJson ignota = RigaJson::parse(R"({"a":1})");
  // A table missing from the schema fails with db.error instead of passing the row through.
  auto r = valori_norvik_adatta(s, "nessuna_tabella", ignota, "L", false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "db.error");
}

// The parsed schema separates text IN lists (valori_ammessi) from numeric ones (numeri_ammessi).
// It keeps min and max bounds, and a column's default as text: "open", "", none, or "0". It also
// keeps the declared type and the NOT NULL flag.
TEST_F(NorvikAdatta, SchemaOfATableIsReadOnceAndParsed) {
  auto& s = stato();
  auto t = schema_tabella_norvik_leggi(s, "hazop_entry");
  ASSERT_TRUE(t);
  const SchemaTabellaNorvik& h = **t;
  EXPECT_EQ(h.valori_ammessi.at("parameter").size(), 7u);
  EXPECT_EQ(h.valori_ammessi.at("guide_word").size(), 9u);
  EXPECT_EQ(h.valori_ammessi.at("risk_level"), (std::vector<std::string>{"", "low", "medium", "high", "very_high"}));
  EXPECT_EQ(h.limiti.at("severity").minimo, 1);
  EXPECT_EQ(h.limiti.at("likelihood").massimo, 5);
  EXPECT_EQ(h.limiti.at("sil_target").massimo, 4);
  EXPECT_FALSE(h.valori_ammessi.contains("action_required"));
  EXPECT_EQ(h.numeri_ammessi.at("action_required"), (std::vector<double>{0, 1}));
  EXPECT_EQ(h.colonna("action_status")->predefinito, "open");
  EXPECT_EQ(h.colonna("risk_level")->predefinito, "");
  EXPECT_EQ(h.colonna("severity")->predefinito, std::nullopt);
  EXPECT_EQ(h.colonna("action_required")->predefinito, "0");
  EXPECT_EQ(h.colonna("severity")->tipo, "INTEGER");
  EXPECT_TRUE(h.colonna("parameter")->non_nullo);

  auto di_nuovo = schema_tabella_norvik_leggi(s, "hazop_entry");
  ASSERT_TRUE(di_nuovo);
  // The second read returns the very same object, so the table's schema is parsed once and then
  // reused.
  EXPECT_EQ(di_nuovo->get(), t->get());

  SchemaTabellaNorvik v;
  // Only x, with its IS NULL OR BETWEEN form, and y, with >= 0.5, get bounds, so limiti holds 2
  // entries. The malformed 1.2.3, the strict > and u's IS NULL OR >= form yield none. k gives a
  // text list and f a numeric one. m mixes an unquoted word with a number and gives no numeric
  // list.
  vincoli_norvik_analizza(
      "CREATE TABLE t (x REAL CHECK (x IS NULL OR x BETWEEN 0 AND 4), y REAL CHECK (y >= 0.5), "
      "z REAL CHECK (z BETWEEN 1.2.3 AND 4), w REAL CHECK (w > 0), u REAL CHECK (u IS NULL OR u >= 0), "
      "k TEXT CHECK (k IN ('a', 'b')), f INTEGER CHECK (f IN (0, 1, 2)), m TEXT CHECK (m IN (a, 1)))",
      v);
  EXPECT_EQ(v.limiti.at("x").minimo, 0);
  EXPECT_EQ(v.limiti.at("x").massimo, 4);
  EXPECT_EQ(v.limiti.at("y").massimo, std::nullopt);
  EXPECT_EQ(v.limiti.at("y").minimo, 0.5);
  EXPECT_EQ(v.limiti.size(), 2u);
  EXPECT_EQ(v.valori_ammessi.at("k"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(v.numeri_ammessi.at("f"), (std::vector<double>{0, 1, 2}));
  EXPECT_FALSE(v.numeri_ammessi.contains("m"));
}
