// The shared text functions of the SRS proposal and of the placeholder tables, as tables of cases.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "qrv-db/documenti/testi_proposta.h"

using namespace qrv;
using namespace qrv::db;

// Strings come back trimmed, while numbers keep their JSON spelling ("4.0" stays "4.0" and "1e-7"
// stays "1e-7"). Null, booleans, arrays, objects and absent keys all give an empty text.
TEST(TestiProposta, FieldAsTextByKind) {
  const RigaJson riga = RigaJson::parse(
      R"({"t":"  Pump A \n","i":12,"r":4.0,"h":0.5,"p":1e-7,"n":null,"b":true,"l":[1],"o":{"a":1}})");
  const std::pair<const char*, const char*> casi[] = {
      {"t", "Pump A"}, {"i", "12"}, {"r", "4.0"}, {"h", "0.5"}, {"p", "1e-7"},
      {"n", ""},       {"b", ""},   {"l", ""},    {"o", ""},    {"missing", ""},
  };
  // Streaming the key names the failing case in the test output.
  for (const auto& [campo, atteso] : casi) EXPECT_EQ(campo_testo_esatto(riga, campo), atteso) << campo;
  // A row whose top level is an array instead of an object also gives an empty text.
  EXPECT_EQ(campo_testo_esatto(RigaJson::parse("[1]"), "t"), "");
}

TEST(TestiProposta, JoinLeavesOutBlankPieces) {
  // Each piece is trimmed, and blank pieces are dropped before joining, so the separator only goes
  // between kept pieces.
  EXPECT_EQ(testi_unisci({"  ", " Valve B  "}, " — "), "Valve B");
  EXPECT_EQ(testi_unisci({" a", "", "b ", "\t", "c"}, ", "), "a, b, c");
  EXPECT_EQ(testi_unisci({" ", ""}, "; "), "");
  EXPECT_EQ(testi_unisci({}, "; "), "");

  // The number and title follow the same rule: a blank side leaves the other side alone, with no
  // separator.
  EXPECT_EQ(numero_titolo_unisci(" DOC-1 ", " Plan ", " — "), "DOC-1 — Plan");
  EXPECT_EQ(numero_titolo_unisci("DOC-1", "  ", " — "), "DOC-1");
  EXPECT_EQ(numero_titolo_unisci(" ", "Plan", " — "), "Plan");
  EXPECT_EQ(numero_titolo_unisci("", " ", " — "), "");
}

// Lines are trimmed before the duplicate check. Blank lines are skipped. The match is
// case-sensitive, so the lowercase "trip" line is kept as a third entry.
TEST(TestiProposta, UniqueLinesKeepFirstComeOrder) {
  std::vector<std::string> elenco;
  for (const char* t : {"Trip on high level", "  Trip on high level ", "", "   ", "Close valve", "trip on high level",
                        "Close valve"}) {
    testo_aggiungi_unico(elenco, t);
  }
  EXPECT_EQ(elenco, (std::vector<std::string>{"Trip on high level", "Close valve", "trip on high level"}));
}

// The comparison trims both sides and folds ASCII case. Inner spaces and punctuation still count,
// and an extra character makes the texts differ.
TEST(TestiProposta, EquivalenceFoldsAsciiLettersOnly) {
  EXPECT_TRUE(testi_equivalenti(" PT-101A ", "pt-101a"));
  EXPECT_TRUE(testi_equivalenti("", "  "));
  EXPECT_FALSE(testi_equivalenti("PT-101", "PT-1010"));
  EXPECT_FALSE(testi_equivalenti("PT 101", "PT-101"));
  // Non-ASCII letters compare exactly: "É" and "é" differ.
  EXPECT_FALSE(testi_equivalenti("\xC3\x89tat", "\xC3\xA9tat"));
  // Both sides start with a lowercase é, so only the ASCII "TAT"/"tat" part needs folding.
  EXPECT_TRUE(testi_equivalenti("\xC3\xA9TAT", "\xC3\xA9tat"));
}

TEST(TestiProposta, CodeTranslation) {
  // Each entry holds a code, its English text and its Italian text. An empty Italian text is
  // returned as empty and does not fall back to English.
  static constexpr VoceCodice tabella[] = {
      {"high", "High", "Alta"},
      {"none", "None", ""},
  };
  EXPECT_EQ(codice_traduci(false, tabella, "high"), "High");
  EXPECT_EQ(codice_traduci(true, tabella, "high"), "Alta");
  EXPECT_EQ(codice_traduci(true, tabella, "none"), "");
  EXPECT_EQ(codice_traduci(false, tabella, "none"), "None");
  // Lookup is exact: "High" is not the code "high", so the input comes back unchanged, as any
  // unknown code does.
  EXPECT_EQ(codice_traduci(true, tabella, "High"), "High");  // exact lookup
  EXPECT_EQ(codice_traduci(false, tabella, "very_high"), "very_high");
  EXPECT_EQ(codice_traduci(true, {}, ""), "");
}

namespace {
// One number with its expected English and Italian spellings.
struct CasoNumero {
  double valore;
  const char* inglese;
  const char* italiano;
};
// The cases show the rule: magnitudes from 0.001 up to below 1e6 print with at most four decimals
// and no trailing zeros. Others use two decimals and an uppercase E exponent with no plus sign or
// padding. Zero and -0 both print "0". Italian swaps the decimal point for a comma. Example:
// 0.00099999 is below 0.001, so it takes the exponent form and rounds to 1.00E-3.
const CasoNumero CASI_NUMERO[] = {
    {0.5, "0.5", "0,5"},
    {12, "12", "12"},
    {0, "0", "0"},
    {-0.0, "0", "0"},
    {92.5, "92.5", "92,5"},
    {0.12346, "0.1235", "0,1235"},
    {-3.25, "-3.25", "-3,25"},
    {0.001, "0.001", "0,001"},
    {0.00099999, "1.00E-3", "1,00E-3"},
    {0.0009, "9.00E-4", "9,00E-4"},
    {1e-7, "1.00E-7", "1,00E-7"},
    {1.5e-5, "1.50E-5", "1,50E-5"},
    {-1.5e-5, "-1.50E-5", "-1,50E-5"},
    {999999.99996, "1000000", "1000000"},  // below the bound: four-decimal form, rounded up
    {999999.5, "999999.5", "999999,5"},
    {1e6, "1.00E6", "1,00E6"},
    {2500000, "2.50E6", "2,50E6"},
    {1.23456e123, "1.23E123", "1,23E123"},
    {5e-324, "4.94E-324", "4,94E-324"},
    {std::numeric_limits<double>::quiet_NaN(), "NaN", "NaN"},
    {std::numeric_limits<double>::infinity(), "inf", "inf"},
    {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
};

// Shared by both number tests, so the locale test reruns exactly the same table.
void numeri_verifica() {
  for (const CasoNumero& caso : CASI_NUMERO) {
    EXPECT_EQ(numero_testo_formatta(false, caso.valore), caso.inglese) << caso.valore;
    EXPECT_EQ(numero_testo_formatta(true, caso.valore), caso.italiano) << caso.valore;
  }
}
}  // namespace

TEST(TestiProposta, NumberFormsInBothLanguages) { numeri_verifica(); }

// An Italian desktop locale must not turn "0.5" into "0,5" in English texts.
TEST(TestiProposta, NumberFormsIgnoreTheProcessLocale) {
  // The locale name is copied into a string before setlocale is called again, because the returned
  // pointer may be overwritten by that call.
  const std::string prima = std::setlocale(LC_ALL, nullptr);
  // Machines without the Italian locale skip the test instead of failing it.
  if (!std::setlocale(LC_ALL, "it_IT.UTF-8")) GTEST_SKIP() << "it_IT.UTF-8 is not installed";
  numeri_verifica();
  std::setlocale(LC_ALL, prima.c_str());
}

TEST(TestiProposta, PairsWithoutEmptyTexts) {
  // Each value is trimmed and stripped of trailing dots, then trimmed again: " XV-1 . . " becomes
  // "XV-1 .". Pairs left empty, such as "...", are dropped, and the rest are joined as "label:
  // value" with "; ".
  EXPECT_EQ(coppie_testo_unisci({{"Input", " PT-101. "}, {"Logic", "..."}, {"Output", " XV-1 . . "}, {"Notes", ""}}),
            "Input: PT-101; Output: XV-1 .");
  EXPECT_EQ(coppie_testo_unisci({{"Logic", " ... "}}), "");
  EXPECT_EQ(coppie_testo_unisci({}), "");
}
