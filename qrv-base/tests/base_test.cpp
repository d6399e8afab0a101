// Tests of the platform layers: number writer, JSON reader/writer, text, UUIDs, time, hashing, regex,
// atomic writes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>

#include "qrv-base/cripto.h"
#include "qrv-base/errore.h"
#include "qrv-base/file.h"
#include "qrv-base/json.h"
#include "qrv-base/numero.h"
#include "qrv-base/regex.h"
#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-base/uuid.h"

using namespace qrv;

// The shortest digits that read back to the same double, always with a fraction or an exponent.
// Plain notation runs up to 1e15 and down to 0.00001, and beyond that an unsigned exponent is
// used. The second loop checks the round trip, including the smallest denormal and the largest
// double.
TEST(Numero, ShortestFormWithFractionOrExponent) {
  struct Caso {
    double v;
    const char* atteso;
  } casi[] = {
      {2.0, "2.0"},          {0.00001, "0.00001"},   {0.000001, "1e-6"},     {1e-9, "1e-9"},
      {0.1, "0.1"},          {1.5, "1.5"},           {-2.5, "-2.5"},         {0.0, "0.0"},
      {-0.0, "-0.0"},        {100.0, "100.0"},       {1e15, "1000000000000000.0"},
      {1e16, "1e16"},                 {1e17, "1e17"},         {1.5e300, "1.5e300"},
      {123456.789, "123456.789"},                    {0.0001, "0.0001"},     {2.5e-5, "0.000025"},
      {1.25e-7, "1.25e-7"},  {8760.0, "8760.0"},     {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
  };
  for (const auto& c : casi) EXPECT_EQ(numero_testo(c.v), c.atteso) << c.v;
  for (const auto& c : casi) EXPECT_EQ(*numero_reale_leggi(numero_testo(c.v)), c.v);
}

// Same thresholds as numero_testo, but positive exponents carry '+' (1e21 gives "1e+21"), and
// infinity and NaN are written as null.
TEST(Numero, CanonicalFormSignsEveryExponent) {
  struct Caso {
    double v;
    const char* atteso;
  } casi[] = {
      {0.1, "0.1"},     {100.0, "100.0"}, {1e21, "1e+21"},   {1e16, "1e+16"},   {0.00001, "0.00001"},
      {0.000001, "1e-6"}, {2.5e-7, "2.5e-7"}, {123.25, "123.25"}, {0.00012, "0.00012"}, {0.0, "0.0"},
      {-0.0, "-0.0"},   {1e15, "1000000000000000.0"},       {-1.5e300, "-1.5e+300"},
      {std::numeric_limits<double>::infinity(), "null"},  {std::nan(""), "null"},
  };
  for (const auto& c : casi) EXPECT_EQ(numero_testo_canonico(c.v), c.atteso) << c.v;
}

// Exponent notation starts only below 0.0001 (0.00005 gives "5e-5"), and positive exponents carry
// no '+'.
TEST(Numero, CsvFormTakesTheExponentBelowOneTenThousandth) {
  struct Caso {
    double v;
    const char* atteso;
  } casi[] = {
      {250.0, "250.0"}, {0.0001, "0.0001"}, {0.00005, "5e-5"}, {1.5e-7, "1.5e-7"}, {2.5, "2.5"},
      {1e16, "1e16"},   {9e15, "9000000000000000.0"}, {0.0, "0.0"}, {-0.00012, "-0.00012"}, {100000.0, "100000.0"},
  };
  for (const auto& c : casi) EXPECT_EQ(numero_testo_csv(c.v), c.atteso) << c.v;
  for (const auto& c : casi) EXPECT_EQ(*numero_reale_leggi(numero_testo_csv(c.v)), c.v);
}

// Never uses an exponent, and whole numbers get no ".0". The smallest denormal expands to 323
// zeros before the 5, and the largest double is 309 integer digits. Infinity gives "inf".
TEST(Numero, DecimalFormHasNoExponentNorTrailingZeroFraction) {
  struct Caso {
    double v;
    const char* atteso;
  } casi[] = {
      {50.0, "50"},       {1.2, "1.2"},       {0.0, "0"},           {-0.0, "-0"},        {-3.5, "-3.5"},
      {0.000001, "0.000001"}, {2.5e-7, "0.00000025"}, {1e20, "100000000000000000000"}, {1e16, "10000000000000000"},
  };
  for (const auto& c : casi) EXPECT_EQ(numero_testo_decimale(c.v), c.atteso) << c.v;
  for (const auto& c : casi) EXPECT_EQ(*numero_reale_leggi(numero_testo_decimale(c.v)), c.v) << c.v;
  EXPECT_EQ(numero_testo_decimale(4.9e-324), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(numero_testo_decimale(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(numero_testo_decimale(1.7976931348623157e308).size(), 309u);
}

// Integers and reals are never equal (1 vs 1.0), and false is not 0. An unsigned and a signed
// integer compare by value, so the largest unsigned 64-bit value differs from -1. Object key order
// is ignored, array order is not, and a key holding null differs from a missing key.
TEST(Json, EqualityKeepsIntegersApartFromReals) {
  auto j = [](const char* t) { return *json_analizza(t); };
  // The reader gives unsigned integers for non-negative literals; a built value is signed.
  EXPECT_TRUE(json_uguali(j("1"), Json(std::int64_t{1})));
  EXPECT_TRUE(json_uguali(j("18446744073709551615"), j("18446744073709551615")));
  EXPECT_FALSE(json_uguali(j("18446744073709551615"), Json(std::int64_t{-1})));
  EXPECT_FALSE(json_uguali(j("1"), j("1.0")));
  EXPECT_FALSE(json_uguali(j("0"), j("false")));
  EXPECT_TRUE(json_uguali(j("1.5"), j("1.5")));
  EXPECT_TRUE(json_uguali(j(R"({"a":[1,"x"],"b":null})"), j(R"({"b":null,"a":[1,"x"]})")));
  EXPECT_FALSE(json_uguali(j(R"({"a":1})"), j(R"({"a":1,"b":null})")));
  EXPECT_FALSE(json_uguali(j(R"([1,2])"), j(R"([2,1])")));
  EXPECT_TRUE(json_uguali(JsonOrdinato::parse("[-3]"), JsonOrdinato::array({std::int64_t{-3}})));
}

// A leading '+' is accepted, and the int64 minimum reads while the maximum plus one does not.
// Whitespace, hex and fractions are refused. The real reader accepts "-.5", and an overflowing
// literal gives infinity, not a failure.
TEST(Numero, ReadersAreStrict) {
  EXPECT_EQ(numero_intero_leggi("+7"), 7);
  EXPECT_EQ(numero_intero_leggi("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  for (const char* t : {"", "+", "-", "2.0", "9223372036854775808", " 1", "1 ", "+-1", "0x10"}) {
    EXPECT_FALSE(numero_intero_leggi(t)) << t;
  }
  EXPECT_EQ(numero_reale_leggi("1e3"), 1000.0);
  EXPECT_EQ(numero_reale_leggi("-.5"), -0.5);
  EXPECT_FALSE(numero_reale_leggi("1.0.0"));
  EXPECT_FALSE(numero_reale_leggi("1,5"));
  EXPECT_TRUE(std::isinf(*numero_reale_leggi("1e999")));
}

TEST(Json, WriterFormsAndEscapes) {
  Json v = Json::object();
  v["b"] = 2.0;
  v["a"] = std::numeric_limits<double>::quiet_NaN();
  v["s"] = std::string("q\"\\\n\x01\x7f\xc3\xa8");
  v["i"] = -3;
  v["l"] = Json::array({1, 0.000001, nullptr, true});
  EXPECT_EQ(json_scrivi(v), "{\"b\":2.0,\"a\":null,\"s\":\"q\\\"\\\\\\n\\u0001\x7f\xc3\xa8\",\"i\":-3,"
                            "\"l\":[1,1e-6,null,true]}");
  Json bad = std::string("a\xff" "b");
  // An invalid byte in a string is replaced by U+FFFD on output rather than failing the write.
  EXPECT_EQ(json_scrivi(bad), "\"a\xEF\xBF\xBD" "b\"");
  // The indented form uses two spaces and ": ", and an empty object stays "{}".
  EXPECT_EQ(json_scrivi_indentato(Json::parse(R"({"a":[1],"b":{}})")), "{\n  \"a\": [\n    1\n  ],\n  \"b\": {}\n}");
}

TEST(Json, ReaderRefusesDuplicatesDepthAndGarbage) {
  auto ok = json_analizza(R"({"a":{"x":1,"y":[1,2]},"b":"t"})");
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)["a"]["y"][1], 2);

  auto dup = json_analizza("{\"a\":1,\n \"b\":{\"c\":1,\"c\":2}}");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().key, "json.error");
  // Our own refusals name the place too: just after the repeated key.
  EXPECT_EQ(dup.error().params.at("detail"), "duplicate key \"c\" at line 2 column 15");

  // The same key in sibling objects is fine.
  EXPECT_TRUE(json_analizza(R"([{"c":1},{"c":2}])"));

  // 100000 brackets exceed the 256-level limit. The refusal names column 257, the first bracket
  // past the limit, so the reader stops there instead of recursing through the whole text.
  std::string profondo(100000, '[');
  profondo += std::string(100000, ']');
  auto deep = json_analizza(profondo);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().key, "json.error");
  EXPECT_EQ(deep.error().params.at("detail"), "nesting deeper than 256 levels at line 1 column 257");

  // Anything after the top-level value is refused, and the position points into the second line.
  auto garbage = json_analizza("{\"a\":1}\n x");
  ASSERT_FALSE(garbage);
  EXPECT_NE(garbage.error().params.at("detail").get<std::string>().find(" at line 2 column "), std::string::npos)
      << garbage.error().params.at("detail");
}

TEST(Errore, JsonDetailPositionAndIo) {
  // A line and column of zero add no position to the detail.
  EXPECT_EQ(errore_da_json("bad", 0, 0).params.at("detail"), "bad");
  EXPECT_EQ(errore_da_json("bad", 3, 7).params.at("detail"), "bad at line 3 column 7");
  auto io = errore_da_io_errno(ENOENT);
  EXPECT_EQ(io.key, "io.error");
  EXPECT_EQ(io.params.at("detail"), "No such file or directory (os error 2)");
  // A repeated key overwrites the earlier value (b becomes 2), and params are written in key
  // order, a before b.
  auto e = errore_crea("x.y").con("b", 1).con("a", "t").con("b", 2);
  EXPECT_EQ(json_scrivi(errore_in_json(e)), R"({"key":"x.y","params":{"a":"t","b":2}})");
}

// Only the serialized params are cut, to PARAMETRO_ERRORE_MAX scalar values plus an ellipsis,
// including strings inside arrays. Short strings and numbers pass unchanged.
TEST(Errore, LongTextParametersAreCutOnTheWayOut) {
  const std::string lungo(50u << 20, 'x');
  std::string accenti;
  for (int i = 0; i < 300; ++i) accenti += "\xC3\xA8";  // 300 two-byte letters
  auto e = errore_crea("x.y").con("value", lungo).con("path", accenti).con("field", "breve").con("n", 7)
               .con("elenco", Json::array({lungo, 1}));
  Json p = errore_in_json(e)["params"];
  const std::string puntini = "\xE2\x80\xA6";
  EXPECT_EQ(p["value"], std::string(PARAMETRO_ERRORE_MAX, 'x') + puntini);
  // Cut between characters, never inside one.
  EXPECT_EQ(p["path"], accenti.substr(0, 2 * PARAMETRO_ERRORE_MAX) + puntini);
  EXPECT_EQ(p["elenco"][0], std::string(PARAMETRO_ERRORE_MAX, 'x') + puntini);
  EXPECT_EQ(p["field"], "breve");
  EXPECT_EQ(p["n"], 7);
  EXPECT_EQ(e.params.at("value").get_ref<const std::string&>().size(), lungo.size());  // the value itself is kept

  // The cut in a table: at most `massimo` scalar values are kept, the length in bytes does not count.
  struct Caso {
    std::string testo;
    std::size_t massimo;
    std::string atteso;
  };
  // A four-byte character counts as one scalar value. Each invalid byte counts as one and is kept
  // as it is. With massimo 0, an empty text stays empty without an ellipsis.
  for (const auto& [testo, massimo, atteso] : std::vector<Caso>{
           {"abc", 3, "abc"},
           {"abcd", 3, "abc" + puntini},
           {"\xC3\xA8\xC3\xA8\xC3\xA8", 3, "\xC3\xA8\xC3\xA8\xC3\xA8"},
           {"a\xF0\x9F\x98\x80" "b", 2, "a\xF0\x9F\x98\x80" + puntini},
           {"\xFF\xFE" "abc", 2, "\xFF\xFE" + puntini},
           {"", 0, ""},
       }) {
    EXPECT_EQ(testo_accorcia(testo, massimo), atteso) << testo;
  }
}

TEST(Testo, TrimCountCase) {
  // Trimming stops at the first and last character without White_Space, so the space inside "a b"
  // stays.
  EXPECT_EQ(testo_trim("\xC2\xA0\t a b \xE3\x80\x80\n"), "a b");
  EXPECT_EQ(testo_trim("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");  // zero-width space is not White_Space
  // Texts with one visible ASCII end and white space or a multi-byte character at the other.
  for (const auto& [testo, atteso] : std::initializer_list<std::pair<const char*, const char*>>{
           {"a b", "a b"}, {"a ", "a"}, {" a", "a"}, {"x\xC2\xA0", "x"}, {"\xC2\x85x", "x"}, {"x\x85", "x\x85"},
           {"\x7F", "\x7F"}, {"a\xE2\x80\x8B", "a\xE2\x80\x8B"}}) {
    EXPECT_EQ(testo_trim(testo), atteso) << testo;
  }
  EXPECT_TRUE(testo_vuoto(" \xE2\x80\xA8 "));
  EXPECT_EQ(testo_conta_scalari("h\xC3\xA9llo\xF0\x9F\x98\x80"), 6u);
  // Full upper-casing lets one letter grow to two, which is why "SSE" has one character more than
  // the input.
  EXPECT_EQ(testo_maiuscolo("stra\xC3\x9F" "e i"), "STRASSE I");
  EXPECT_EQ(utf8_sostituisci_invalidi("a\xC3"), "a\xEF\xBF\xBD");
  EXPECT_FALSE(utf8_valido("\xED\xA0\x80"));  // surrogate
}

// Each identifier has 36 characters, hyphens at 8, 13, 18 and 23, version 7 at index 14 and a
// variant digit from 8 to b at index 19. Twenty thousand generated in a row must rise strictly as
// strings and all differ.
TEST(Uuid, V7WellFormedAndOrdered) {
  std::string prima;
  std::set<std::string> visti;
  for (int i = 0; i < 20000; ++i) {
    auto u = uuid_v7_genera();
    ASSERT_EQ(u.size(), 36u);
    ASSERT_EQ(u[8], '-');
    ASSERT_EQ(u[13], '-');
    ASSERT_EQ(u[18], '-');
    ASSERT_EQ(u[23], '-');
    ASSERT_EQ(u[14], '7');
    ASSERT_NE(std::string("89ab").find(u[19]), std::string::npos);
    ASSERT_LT(prima, u);
    prima = u;
    visti.insert(u);
  }
  EXPECT_EQ(visti.size(), 20000u);
  auto v4 = uuid_v4_genera();
  EXPECT_EQ(v4[14], '4');
  std::array<unsigned char, 16> b{};
  // All-zero bytes show only the version and variant bits that are forced in.
  EXPECT_EQ(uuid_v8_da_byte(b), "00000000-0000-8000-8000-000000000000");
}

// A fixed clock is installed to check both "now" texts, then the system clock is restored. The
// +01:00 parse lands on the same instant as t. 2024 is a leap year and 2023 is not, and a
// one-digit month is refused.
TEST(Tempo, Rfc3339AndDates) {
  using namespace std::chrono;
  Istante t = sys_days{year{2026} / 3 / 1} + hours{9} + minutes{15} + seconds{2} + microseconds{123456};
  EXPECT_EQ(rfc3339_utc(t), "2026-03-01T09:15:02.123456Z");
  orologio_imposta([t] { return t; });
  EXPECT_EQ(adesso_rfc3339(), "2026-03-01T09:15:02.123456Z");
  EXPECT_EQ(data_oggi(), "2026-03-01");
  orologio_ripristina();
  EXPECT_EQ(*rfc3339_leggi("2026-03-01T10:15:02.123456+01:00"), t);
  EXPECT_TRUE(data_iso_leggi("2024-02-29"));
  EXPECT_FALSE(data_iso_leggi("2023-02-29"));
  EXPECT_FALSE(data_iso_leggi("2023-2-01"));
}

TEST(Cripto, KnownVectors) {
  EXPECT_EQ(esadecimale(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(esadecimale(hmac_sha256("key", "The quick brown fox jumps over the lazy dog")),
            "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
  // Feeding the input in pieces must give the same digest as hashing it in one call.
  Sha256Flusso f;
  f.aggiungi("a", 1);
  f.aggiungi("bc", 2);
  EXPECT_EQ(f.fine(), sha256("abc"));
  EXPECT_TRUE(confronto_costante("abc", "abc"));
  EXPECT_FALSE(confronto_costante("abc", "abd"));
}

// Character classes are Unicode-aware: \d takes non-ASCII digits and \s takes a two-byte space.
// Capture groups are numbered from 1, and a bad pattern makes compila fail.
TEST(Regex, UnicodeClassesAndAnchoring) {
  Regex r(R"(^\d{3}$)");
  EXPECT_TRUE(r.corrisponde_tutto("123"));
  EXPECT_TRUE(r.corrisponde_tutto("\xD9\xA1\xD9\xA2\xD9\xA3"));  // Arabic-Indic digits are \d
  EXPECT_FALSE(r.corrisponde_tutto("12"));
  Regex s(R"(a\sb)");
  EXPECT_TRUE(s.trova("xa\xC2\xA0" "by"));
  auto g = Regex(R"((\w+)-(\d+))").cattura("MOC-042");
  ASSERT_TRUE(g);
  EXPECT_EQ((*g)[2], "042");
  EXPECT_FALSE(Regex::compila("(unclosed"));
}

TEST(Regex, EveryMatchOfAValidSubjectAndNoneOfAnInvalidOne) {
  Regex r(R"(\{\{\s*([a-z]+)\s*\}\})");
  using Corrispondenze = std::vector<std::pair<std::size_t, std::size_t>>;
  // Matches after characters of two, three and four bytes start where they should.
  EXPECT_EQ(r.tutte("{{a}}\xC3\xA9{{ b }}\xE2\x82\xAC\xF0\x9F\x98\x80{{c}}"), (Corrispondenze{{0, 5}, {7, 7}, {21, 5}}));
  // Invalid UTF-8 anywhere, even after the first matches, gives no match at all.
  EXPECT_TRUE(r.tutte("{{a}}{{b}}\xC3{{c}}").empty());
  EXPECT_TRUE(r.tutte("{{a}}{{b}}\xED\xA0\x80").empty());  // a surrogate
  // Empty matches step over whole characters.
  EXPECT_EQ(Regex("x*").tutte("\xC3\xA9x"), (Corrispondenze{{0, 0}, {2, 1}, {3, 0}}));
}

TEST(File, AtomicWriteReplacesAndLeavesNoTemp) {
  auto dir = std::filesystem::temp_directory_path() / ("qrv-file-" + uuid_v4_genera());
  std::filesystem::create_directories(dir);
  auto p = dir / "out.json";
  ASSERT_TRUE(file_scrivi_atomico(p, "one"));
  ASSERT_TRUE(file_scrivi_atomico(p, "two"));
  EXPECT_EQ(*file_leggi(p), "two");
  // The callback writes to the temporary path and then fails. The old content must survive, and
  // the directory count of 1 shows that the temporary file was removed.
  auto fallita = file_scrivi_atomico_con(p, [](const std::filesystem::path& tmp) -> EsitoVuoto {
    EXPECT_TRUE(file_scrivi_atomico(tmp, "partial"));
    return fallisce(errore_crea("io.error"));
  });
  EXPECT_FALSE(fallita);
  EXPECT_EQ(*file_leggi(p), "two");
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) (void)e, ++n;
  EXPECT_EQ(n, 1);
  // A size limit of 2 on a 3-byte file gives io.too_large.
  EXPECT_EQ(file_leggi(p, 2).error().key, "io.too_large");
  std::filesystem::remove_all(dir);
}
