// Number texts, device names and error texts of the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qrv-calc/compat.h"

using namespace qrv::calc;

// The expected texts show d decimals and an exponent of at least two digits, widened to three when
// needed. NaN and the infinities are spelled "NaN", "inf" and "-inf".
TEST(Compat, ExponentialText) {
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    double x;
    int d;
    const char* atteso;
  } casi[] = {{4.38e-3, 3, "4.380e-03"}, {5, 3, "5.000e+00"},   {0, 3, "0.000e+00"},
              {1e-6, 1, "1.0e-06"},      {-0.0015, 2, "-1.50e-03"}, {1e-100, 3, "1.000e-100"},
              {1.5e300, 2, "1.50e+300"}, {std::nan(""), 3, "NaN"}, {inf, 2, "inf"},
              {-inf, 2, "-inf"}};
  for (const auto& c : casi) EXPECT_EQ(numero_esponenziale_formatta(c.x, c.d), c.atteso) << c.x;
}

// Magnitudes from 0.001 up to below 100000 print plainly, with at most four decimals and no
// trailing zeros. Outside that range the text is exponential with two decimals. 99999.99999 rounds
// to a plain "100000", and negative zero keeps its sign.
TEST(Compat, ParameterNumberText) {
  struct {
    double x;
    const char* atteso;
  } casi[] = {{0.0005, "5.00e-04"}, {250000, "2.50e+05"},    {0.5, "0.5"},         {12, "12"},
              {0, "0"},             {1234.56789, "1234.5679"}, {0.001, "0.001"},   {99999.99999, "100000"},
              {-0.0, "-0"},         {100000, "1.00e+05"},    {0.00099, "9.90e-04"}, {std::nan(""), "NaN"},
              {-std::numeric_limits<double>::infinity(), "-inf"}};
  for (const auto& c : casi) EXPECT_EQ(numero_formatta(c.x), c.atteso) << c.x;
  EXPECT_EQ(intero_con_segno_testo(-42), "-42");
  EXPECT_EQ(sil_testo(2), "SIL 2");
}

// Manufacturer and model are joined by one space. No-break, ideographic and em spaces count as
// white space at the ends, while a zero-width space does not. An empty part leaves no joining
// space behind.
TEST(Compat, DeviceNameTrimsUnicodeWhiteSpace) {
  IngressoDispositivo d;
  d.manufacturer = "  Alpha";
  d.model = "TX-1 ";
  EXPECT_EQ(dispositivo_nome(d), "Alpha TX-1");
  d.model = "";
  EXPECT_EQ(dispositivo_nome(d), "Alpha");
  d.manufacturer = "\u00a0\u3000Beta\u2003";
  d.model = "";
  EXPECT_EQ(dispositivo_nome(d), "Beta");
  d.manufacturer = "";
  d.model = " M\u200b";  // a zero-width space is not white space
  EXPECT_EQ(dispositivo_nome(d), "M\u200b");
  // Only the ends of the whole name are trimmed: blanks next to the joining one stay.
  d.manufacturer = " Alpha\u00a0";
  d.model = "\u2003TX-1 ";
  EXPECT_EQ(dispositivo_nome(d), "Alpha\u00a0 \u2003TX-1");
  d.manufacturer = "Alpha ";
  d.model = "\u3000";
  EXPECT_EQ(dispositivo_nome(d), "Alpha");
}

// Duplicate device names are dropped and the rest sorted. Subsystem index 1 is named "logic", and
// with no index the message names no subsystem.
TEST(Compat, ErrorTextNamesSortedDevicesOnce) {
  auto e = errore_calcolo_crea(TipoErroreCalcolo::DatiPfhMancanti, 1, {"B x", "A y", "A y"});
  EXPECT_EQ(errore_calcolo_testo(e),
            "Missing PFH data for High Demand calculation in logic subsystem. Configure PFH Value (HDM) for: A y, B x");
  EXPECT_EQ(errore_calcolo_testo(errore_calcolo_crea(TipoErroreCalcolo::LambdaNegativo, std::nullopt)),
            "λ values cannot be negative.");
}

// An absent quantity, or any quantity below 2, counts as one channel.
TEST(Compat, ChannelCountRule) {
  EXPECT_EQ(canali_elemento(std::nullopt), 1u);
  for (std::int64_t q : {0, 1, -3}) EXPECT_EQ(canali_elemento(q), 1u) << q;
  EXPECT_EQ(canali_elemento(3), 3u);
}
