// Rows as JSON, column value conversion, tolerant comparison and field readers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qrv-base/limiti.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/tests/supporto.h"

using namespace qrv;
using namespace qrv::db;

namespace {
// Parses a JSON literal into a RigaJson so the case tables below can be written as plain JSON
// text.
RigaJson J(const char* testo) { return RigaJson::parse(testo); }
}  // namespace

TEST(RigaJson, EverySqliteTypeMapsAndKeysAreSorted) {
  auto c = Connessione::apri_memoria();
  ASSERT_TRUE(c);
  auto st = c->prepara("SELECT NULL AS z_null, 7 AS id, 2.5 AS r, 9e999 AS inf, 'txt' AS t, "
                       "CAST(x'61ff62' AS TEXT) AS bad, x'0102' AS b, 1 AS dup, 2 AS dup, 'sec' AS sync_secret");
  ASSERT_TRUE(st);
  auto righe = righe_json_tutte(*st, false);
  ASSERT_TRUE(righe);
  ASSERT_EQ(righe->size(), 1u);
  // Keys come out sorted, not in select order. Of the two columns named dup, the later value 2 is
  // kept. 9e999 overflows to infinity and is written as null. The 0xff byte in the cast text
  // becomes the replacement character EF BF BD. The blob is written as the placeholder "<blob>",
  // not as its bytes.
  EXPECT_EQ(json_scrivi(righe->front()), R"({"b":"<blob>","bad":"a)"
                                         "\xEF\xBF\xBD"
                                         R"(b","dup":2,"id":7,"inf":null,"r":2.5,"sync_secret":"sec","t":"txt","z_null":null})");
  // The first read stepped the statement to its end. Resetting it lets the same row be read again,
  // this time with the flag that leaves out sync_secret.
  st->azzera();
  auto senza = righe_json_tutte(*st, true);
  ASSERT_TRUE(senza);
  ASSERT_EQ(senza->size(), 1u);
  EXPECT_FALSE(senza->front().contains("sync_secret"));
  // A statement without rows gives none.
  auto vuota = c->prepara("SELECT 1 AS id WHERE 0");
  ASSERT_TRUE(vuota);
  auto fine = righe_json_tutte(*vuota, false);
  ASSERT_TRUE(fine);
  EXPECT_TRUE(fine->empty());
}

// The text written straight from the statement is the text of the rows built and then written.
TEST(RigaJson, RowsWrittenAsTextMatchTheBuiltRowsByteForByte) {
  auto c = Connessione::apri_memoria();
  ASSERT_TRUE(c);
  // The column names add a non-ASCII key, a key with an embedded quote and an upper-case key. This
  // exercises key escaping and sorting, where "A" sorts before the lower-case names.
  ASSERT_TRUE(c->esegui(R"(CREATE TABLE t (id INTEGER PRIMARY KEY, v, "é", "q""uote", "A"))"));
  const double inf = std::numeric_limits<double>::infinity();
  // The values cover the int64 extremes, doubles that need shortest round-trip text (0.1, 1e16,
  // 123456789012345678.0, the subnormal 5e-324), -0.0, both infinities, NaN, text needing escapes
  // and control characters, multi-byte text, invalid UTF-8, empty text, NULL and a blob.
  const std::vector<ValoreSql> valori{
      std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(), std::int64_t{0},
      0.1, 1e-300, 1e16, 123456789012345678.0, -0.0, 2.0, 1e-6, 5e-324, inf, -inf,
      std::numeric_limits<double>::quiet_NaN(), std::string("say \"hi\" \\ /"), std::string("\x01\x1f\b\f\n\r\t\x7f"),
      std::string("Ölwerk 測定 🚀"), std::string("a\xff\xc3" "b\xed\xa0\x80"), std::string(), nullptr,
      Byte{0x00, 0xff}};
  for (const auto& v : valori) {
    // Each value is bound once as ?1 and stored in three columns, while the quoted column always
    // gets 'x'.
    ASSERT_TRUE(c->esegui_con(R"(INSERT INTO t (v, "é", "q""uote", "A") VALUES (?1, ?1, 'x', ?1))", {v}));
  }
  // A stored NaN reads back as NULL; a REAL infinity stays and is written as null.
  for (const char* sql : {"SELECT * FROM t ORDER BY id", "SELECT v AS dup, *, id AS dup, 'later' AS v FROM t",
                          "SELECT CAST(x'61ff62' AS TEXT) AS \"k\xff\", 9e999 AS i, -9e999 AS j",
                          "SELECT * FROM t WHERE id < 0", "SELECT v AS sync_secret, * FROM t"}) {
    // Each query is compared both with the secret column kept and with it left out.
    for (bool senza_segreto : {false, true}) {
      SCOPED_TRACE(std::string(sql) + (senza_segreto ? " without the secret" : ""));
      auto a = c->prepara(sql);
      // Two statements are prepared from the same SQL so that each writer steps its own from the
      // first row.
      auto b = c->prepara(sql);
      ASSERT_TRUE(a && b);
      auto righe = righe_json_tutte(*a, senza_segreto);
      ASSERT_TRUE(righe);
      auto testo = righe_json_testo(*b, senza_segreto);
      ASSERT_TRUE(testo);
      // The text writer reports its row count in righe. Its json must equal the built rows wrapped
      // in an array and written, byte for byte.
      EXPECT_EQ(testo->righe, righe->size());
      EXPECT_EQ(testo->json, json_scrivi(RigaJson(*righe)));
    }
  }
  auto st = c->prepara("SELECT 1 AS b, 9223372036854775807 AS a, -0.0 AS c, 1e16 AS d, 0.1 AS e, x'00' AS f, 2 AS b");
  ASSERT_TRUE(st);
  auto testo = righe_json_testo(*st);
  ASSERT_TRUE(testo);
  // The fixed text pins the number formats both paths share: int64 max written in full, -0.0 with
  // its sign, 1e16 in exponent form and 0.1 in its short form. It also pins the later b winning
  // and the blob placeholder.
  EXPECT_EQ(testo->json, R"([{"a":9223372036854775807,"b":2,"c":-0.0,"d":1e16,"e":0.1,"f":"<blob>"}])");
}

// A statement kept by its connection is prepared again by SQLite at its first step when another connection
// has changed the table meanwhile: the rows are written under the columns of that moment, never under names
// read before the step (a column dropped before the secret would put the secret under its neighbour's name).
TEST(RigaJson, AKeptStatementWritesTheColumnsOfNow) {
  test::CartellaTemp dir;
  auto [nostra, altra_] = test::file_e_due_connessioni(dir / "t.db",
                                                       "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, sync_secret TEXT, w TEXT);"
                                                       "INSERT INTO t VALUES (1, 'v1', 'secret', 'w1');");
  Connessione* c = &nostra;
  Connessione* altra = &altra_;
  const char* sql = "SELECT * FROM t ORDER BY id";
  for (bool testo : {true, false}) {
    SCOPED_TRACE(testo ? "written as text" : "built as rows");
    // Each pass rebuilds the four-column table, so the text path and the row path both start from
    // the same layout.
    ASSERT_TRUE(altra->esegui("DROP TABLE t; CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, sync_secret TEXT, w TEXT);"
                              "INSERT INTO t VALUES (1, 'v1', 'secret', 'w1');"));
    { ASSERT_TRUE(c->prepara(sql)); }  // prepared and kept with the four columns
    // After v is dropped and m added, the column order is id, sync_secret, w, m. So row 2 stores
    // 'other' as its secret, 'w2' as w and 'm2' as m, and row 1 takes m's default 'm1'.
    ASSERT_TRUE(altra->esegui("ALTER TABLE t DROP COLUMN v; ALTER TABLE t ADD COLUMN m TEXT DEFAULT 'm1';"
                              "INSERT INTO t VALUES (2, 'other', 'w2', 'm2');"));
    auto st = c->prepara(sql);
    ASSERT_TRUE(st);
    // With the secret left out, only id, m and w remain. If 'other' or 'secret' appeared under any
    // name, the columns would have been read before the step.
    const std::string atteso = R"([{"id":1,"m":"m1","w":"w1"},{"id":2,"m":"m2","w":"w2"}])";
    if (testo) {
      auto righe = righe_json_testo(*st, true);
      ASSERT_TRUE(righe);
      EXPECT_EQ(righe->json, atteso);
    } else {
      auto righe = righe_json_tutte(*st, true);
      ASSERT_TRUE(righe);
      EXPECT_EQ(json_scrivi(RigaJson(*righe)), atteso);
    }
  }
}

TEST(RigaJson, ColumnConversionTable) {
  // The third flag, set only on testo_nn, makes a JSON null become empty text instead of NULL, as
  // the two null cases below show.
  ColonnaTabella reale{"r", "REAL", false, false}, intero{"i", "INTEGER", false, false},
      testo{"t", "TEXT", false, false}, testo_nn{"t", "TEXT", true, false};
  // For REAL columns, a comma is accepted as the decimal mark, but grouped thousands, booleans,
  // NaN, infinities, hex and arrays are refused, and blank text gives NULL. For INTEGER columns, a
  // whole number 2.0 passes but the text "2.0" does not, and the range is exactly int64 whether
  // given as a number or as text. TEXT columns keep strings untrimmed and turn other JSON into
  // compact JSON text.
  struct Caso {
    const ColonnaTabella* col;
    const char* json;
    std::optional<ValoreSql> atteso;  // none: db.not_a_number
  } casi[] = {
      {&reale, R"("1,5")", ValoreSql{1.5}},
      {&reale, R"("1.000,5")", std::nullopt},
      {&reale, R"(" 2 ")", ValoreSql{2.0}},
      {&reale, R"("  ")", ValoreSql{nullptr}},
      {&reale, R"(true)", std::nullopt},
      {&reale, R"(3)", ValoreSql{3.0}},
      {&reale, R"("nan")", std::nullopt},
      {&reale, R"("-Infinity")", std::nullopt},
      {&reale, R"("1e-6")", ValoreSql{1e-6}},
      {&reale, R"("0x10")", std::nullopt},
      {&reale, R"([1])", std::nullopt},
      {&intero, R"(2.0)", ValoreSql{std::int64_t{2}}},
      {&intero, R"(2.5)", std::nullopt},
      {&intero, R"("2.0")", std::nullopt},
      {&intero, R"("+7")", ValoreSql{std::int64_t{7}}},
      {&intero, R"(false)", ValoreSql{std::int64_t{0}}},
      {&intero, R"(9223372036854775807)", ValoreSql{std::numeric_limits<std::int64_t>::max()}},
      {&intero, R"(-9223372036854775808)", ValoreSql{std::numeric_limits<std::int64_t>::min()}},
      {&intero, R"(9223372036854775808)", std::nullopt},
      {&intero, R"(1e19)", std::nullopt},
      {&intero, R"(-1e19)", std::nullopt},
      {&intero, R"("9223372036854775808")", std::nullopt},
      {&intero, R"("")", ValoreSql{nullptr}},
      {&intero, R"({})", std::nullopt},
      {&testo_nn, R"(null)", ValoreSql{std::string()}},
      {&testo, R"(null)", ValoreSql{nullptr}},
      {&testo, R"(3)", ValoreSql{std::string("3")}},
      {&testo, R"(0.5)", ValoreSql{std::string("0.5")}},
      {&testo, R"([1, 2])", ValoreSql{std::string("[1,2]")}},
      {&testo, R"(" a ")", ValoreSql{std::string(" a ")}},
      {&testo, R"(true)", ValoreSql{std::string("true")}},
  };
  for (const auto& c : casi) {
    auto r = valore_colonna_converti(*c.col, J(c.json));
    // Every refusal in the table carries the same key and names the column in its field parameter.
    if (!c.atteso) {
      ASSERT_FALSE(r) << c.col->tipo << " " << c.json;
      EXPECT_EQ(r.error().key, "db.not_a_number");
      EXPECT_EQ(r.error().params.at("field"), c.col->nome);
    } else {
      ASSERT_TRUE(r) << c.col->tipo << " " << c.json;
      EXPECT_EQ(*r, *c.atteso) << c.col->tipo << " " << c.json;
    }
  }
}

TEST(RigaJson, TextsAboveTheLimitAreRefusedWhateverTheColumn) {
  const std::string al_limite(TESTO_LUNGO_MAX, 'x'), oltre(TESTO_LUNGO_MAX + 1, 'x');
  const ErroreApp troppo = errore_crea("io.too_large").con("max", std::int64_t{1048576});
  // The length check comes before any type conversion, so REAL and INTEGER columns also give
  // io.too_large rather than db.not_a_number.
  for (const char* tipo : {"TEXT", "REAL", "INTEGER"}) {
    ColonnaTabella col{"c", tipo, false, false};
    auto r = valore_colonna_converti(col, RigaJson(oltre));
    ASSERT_FALSE(r) << tipo;
    EXPECT_EQ(r.error(), troppo) << tipo;
  }
  ColonnaTabella testo{"t", "TEXT", false, false};
  EXPECT_EQ(valore_colonna_converti(testo, RigaJson(al_limite)), ValoreSql{al_limite});
  // An array stored as its JSON text is bounded by that text.
  RigaJson lista = RigaJson::array({RigaJson(std::string(TESTO_LUNGO_MAX - 4, 'x'))});
  EXPECT_TRUE(valore_colonna_converti(testo, lista));
  lista[0] = std::string(TESTO_LUNGO_MAX - 3, 'x');
  EXPECT_EQ(valore_colonna_converti(testo, lista).error(), troppo);
}

TEST(RigaJson, TolerantComparison) {
  struct Caso {
    const char* a;
    const char* b;
    bool uguali;
  } casi[] = {
      {"null", R"("")", true},        {"null", R"("  ")", true},       {"null", "0", false},
      {"5", R"("5")", true},          {"1", "true", true},             {"0", R"("0,0")", true},
      {R"("5")", R"("5.0")", false},  {"1e12", "1000000000000.5", true}, {"1e-13", "0", false},
      {R"("nan")", "1", false},       {R"("nan")", "true", false},     {R"("nan")", R"("nan")", true},
      {"5", R"("abc")", false},       {"[1,2]", "[1,2]", true},        {R"({"a":1})", R"({"a":2})", false},
  };
  for (const auto& c : casi) {
    RigaJson a = J(c.a), b = J(c.b);
    EXPECT_EQ(valori_json_confronta(&a, &b), c.uguali) << c.a << " vs " << c.b;
    // Each pair is also checked in reverse order, so the comparison must be symmetric.
    EXPECT_EQ(valori_json_confronta(&b, &a), c.uguali) << c.b << " vs " << c.a;
  }
  RigaJson vuoto = "";
  // A missing value (null pointer) is treated like JSON null, so it matches empty text.
  EXPECT_TRUE(valori_json_confronta(nullptr, &vuoto));
}

TEST(RigaJson, RequiredFieldAndRunners) {
  RigaJson r = J(R"({"zero":0,"falso":false,"vuoto":" ","nullo":null})");
  // Zero and false are present values; only blank text, null and an absent key count as missing.
  EXPECT_TRUE(campo_obbligatorio_verifica(r, "zero"));
  EXPECT_TRUE(campo_obbligatorio_verifica(r, "falso"));
  for (const char* campo : {"vuoto", "nullo", "assente"}) {
    auto e = campo_obbligatorio_verifica(r, campo);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), errore_crea("validation.required").con("field", campo));
  }

  auto c = Connessione::apri_memoria();
  ASSERT_TRUE(c->esegui("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT NOT NULL)"));
  // The result is the number of rows changed, here 2 for the two-row insert.
  EXPECT_EQ(*sql_esegui_con_valori(*c, "INSERT INTO t(v) VALUES (?), (?)", {std::string("a"), std::string("b")}), 2);
  // Binding more values than the statement has placeholders is refused as db.error.
  auto troppi = sql_esegui_con_valori(*c, "INSERT INTO t(v) VALUES (?)", {std::string("a"), std::string("b")});
  ASSERT_FALSE(troppi);
  EXPECT_EQ(troppi.error().key, "db.error");
  // An integer query that returns no row gives db.error instead of a default value.
  auto vuota = c->intero("SELECT id FROM t WHERE id = 99");
  ASSERT_FALSE(vuota);
  EXPECT_EQ(vuota.error().key, "db.error");
  // The id is bound to ?1, and the result counts the one row deleted.
  EXPECT_EQ(*sql_esegui_con_id(*c, "DELETE FROM t WHERE id = ?1", 1), 1);
  // After id 1 is deleted, only the row holding "b" is left to read.
  auto righe = righe_json_leggi(*c, "SELECT * FROM t WHERE id >= ?1", 0);
  ASSERT_TRUE(righe);
  ASSERT_EQ(righe->size(), 1u);
  EXPECT_EQ((*righe)[0]["v"], "b");
  auto colonne = colonne_pragma_leggi(*c, "t");
  ASSERT_TRUE(colonne);
  ASSERT_EQ(colonne->size(), 2u);
  EXPECT_TRUE((*colonne)[0].chiave);
  EXPECT_TRUE((*colonne)[1].non_nullo);
  EXPECT_EQ((*colonne)[1].tipo, "TEXT");
}

TEST(Campi, IntegerRealTextReaders) {
  RigaJson r = J(R"({"t":true,"n7":7,"r7":7.0,"r75":7.5,"s":" +12 ","sc":"12,0","meno":"-","nul":null,
                     "over":"9223372036854775808","big":1e30,"rs":" 3,5 ","rsb":true,"nan":"NaN",
                     "mil":"1.000,5","cent":"0,05","num":5})");
  // The integer reader reads true as 1 and accepts 7.0 but not 7.5. It trims and accepts "+12",
  // refuses "12,0" and a lone "-", and returns nothing for null, absent keys and a null row. Text
  // above int64 is refused, while the number 1e30 is clamped to int64 max.
  EXPECT_EQ(campo_intero_leggi(r, "t"), 1);
  EXPECT_EQ(campo_intero_leggi(r, "n7"), 7);
  EXPECT_EQ(campo_intero_leggi(r, "r7"), 7);
  EXPECT_EQ(campo_intero_leggi(r, "r75"), std::nullopt);
  EXPECT_EQ(campo_intero_leggi(r, "s"), 12);
  EXPECT_EQ(campo_intero_leggi(r, "sc"), std::nullopt);
  EXPECT_EQ(campo_intero_leggi(r, "meno"), std::nullopt);
  EXPECT_EQ(campo_intero_leggi(r, "nul"), std::nullopt);
  EXPECT_EQ(campo_intero_leggi(r, "assente"), std::nullopt);
  EXPECT_EQ(campo_intero_leggi(r, "over"), std::nullopt);
  EXPECT_EQ(campo_intero_leggi(r, "big"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(campo_intero_leggi(nullptr, "big"), std::nullopt);
  // The real reader trims text and takes a decimal comma (" 3,5 " gives 3.5, "0,05" gives 0.05).
  // Unlike the integer reader, it refuses true. It refuses grouped thousands and lets "NaN"
  // through as NaN.
  EXPECT_EQ(campo_reale_leggi(r, "rs"), 3.5);
  EXPECT_EQ(campo_reale_leggi(r, "rsb"), std::nullopt);
  EXPECT_TRUE(std::isnan(*campo_reale_leggi(r, "nan")));
  EXPECT_EQ(campo_reale_leggi(r, "mil"), std::nullopt);
  EXPECT_EQ(campo_reale_leggi(r, "cent"), 0.05);
  // The text reader gives empty text for a non-string value and trims strings, so " +12 " gives
  // "+12".
  EXPECT_EQ(campo_testo_leggi(r, "num"), "");
  EXPECT_EQ(campo_testo_leggi(r, "s"), "+12");
}

TEST(Campi, Dates) {
  using namespace std::chrono;
  RigaJson r = J(R"({"bad":"2024-02-30","short":"2024-2-9","ts":"2024-02-29T10:00:00+01:00","sp":"   ",
                     "a":"2024-05-10","b":"2024-05-09","c":""})");
  // An impossible day and an unpadded date are both refused with validation.date naming the field.
  for (const char* f : {"bad", "short"}) {
    auto e = campo_data_leggi(r, f);
    ASSERT_FALSE(e) << f;
    EXPECT_EQ(e.error(), errore_crea("validation.date").con("field", f));
  }
  // A timestamp with an offset yields its own calendar date. Blank text succeeds with no date.
  EXPECT_EQ(*campo_data_leggi(r, "ts"), sys_days{year{2024} / 2 / 29});
  EXPECT_EQ(*campo_data_leggi(r, "sp"), std::nullopt);
  // When b is earlier than a, the error names the later field b and the earlier field a. Equal
  // dates and an empty second date both pass.
  auto ordine = date_ordine_verifica(r, "a", "b");
  ASSERT_FALSE(ordine);
  EXPECT_EQ(ordine.error(), errore_crea("validation.date_order").con("field", "b").con("after", "a"));
  EXPECT_TRUE(date_ordine_verifica(r, "a", "c"));
  EXPECT_TRUE(date_ordine_verifica(r, "a", "a"));
}
