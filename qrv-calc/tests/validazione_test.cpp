// The validation catalogue and the rules of its runner.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "qrv-calc/validazione.h"

using namespace qrv::calc;

TEST(Validazione, EveryCasePassesInCatalogueOrder) {
  auto esiti = validazione_esegui();
  // 129 is the sum of the group counts below.
  ASSERT_EQ(esiti.size(), 129u);
  EXPECT_STREQ(esiti.front().caso.id, "PFD-01");
  EXPECT_STREQ(esiti.back().caso.id, "SPUR-07");
  const char* prefissi[] = {"PFD-", "PFH-", "SIF-", "UNIT-", "BAND-", "ARCH-", "LOPA-", "RISK-", "HFT-", "SC-", "EXT-", "SPUR-"};
  const int conteggi[] = {15, 6, 10, 5, 11, 45, 8, 5, 7, 3, 7, 7};
  std::size_t i = 0;
  for (int g = 0; g < 12; ++g)
    for (int n = 1; n <= conteggi[g]; ++n, ++i) {
      char id[16];
      // Ids are the group prefix followed by a two-digit serial that restarts at 01 in each group.
      std::snprintf(id, sizeof id, "%s%02d", prefissi[g], n);
      ASSERT_STREQ(esiti[i].caso.id, id);
    }
  std::set<std::string> aree;
  for (const auto& e : esiti) {
    aree.insert(area_validazione_testo(e.caso.area));
    // On failure the message shows the case's error and, for numeric cases, the deviation.
    EXPECT_TRUE(e.superato) << e.caso.id << " " << e.errore.value_or("")
                            << (e.scarto ? " deviation " + std::to_string(*e.scarto) : "");
    // Numeric cases use a 1e-9 tolerance and text cases use 0.
    EXPECT_EQ(e.caso.tolleranza, std::holds_alternative<double>(e.caso.atteso) ? 1e-9 : 0.0) << e.caso.id;
  }
  // There are twelve prefixes but only eleven area texts.
  EXPECT_EQ(aree.size(), 11u);
  EXPECT_TRUE(aree.count("bande"));
  EXPECT_EQ(std::string(esiti[0].caso.derivazione), "λDU·T1/2 = 1.0E-6 × 8760 / 2 = 4.380E-3");
  EXPECT_STREQ(esiti[1].caso.descrizioneIt, "PFDavg 1oo2 senza cause comuni");
}

TEST(Validazione, RunnerRules) {
  auto caso = [](ValoreValidazione atteso, std::expected<ValoreValidazione, std::string> ottenuto, double tolleranza) {
    // calcola returns the fixed value captured by copy, so each call tests only the runner's
    // comparison.
    CasoValidazione c{atteso, "X-01", "", "", "", "", "", [=] { return ottenuto; }, tolleranza, AreaValidazione::pfd};
    return validazione_caso_esegui(c);
  };
  // Zero expected value: the deviation is absolute.
  auto e = caso(0.0, 0.0, 0);
  EXPECT_TRUE(e.superato);
  EXPECT_EQ(*e.scarto, 0);
  // -0.0 compares equal to zero, so the absolute deviation of 1e-12 is within 1e-9.
  e = caso(-0.0, 1e-12, 1e-9);
  EXPECT_EQ(*e.scarto, 1e-12);
  EXPECT_TRUE(e.superato);
  // The limit itself passes, above it fails.
  EXPECT_TRUE(caso(4.0, 5.0, 0.25).superato);
  EXPECT_FALSE(caso(4.0, 5.0, 0.2499).superato);
  // A deviation that is not a number fails.
  e = caso(1.0, std::nan(""), 1e-9);
  EXPECT_FALSE(e.superato);
  EXPECT_TRUE(std::isnan(*e.scarto));
  // Texts compare byte for byte.
  EXPECT_TRUE(caso(std::string("SIL 2"), std::string("SIL 2"), 0).superato);
  EXPECT_FALSE(caso(std::string("SIL 2"), std::string("SIL 2 "), 0).superato);
  EXPECT_FALSE(caso(std::string("SIL 2"), std::string("sil 2"), 0).superato);
  // Type mismatch fails without deviation, with the obtained value reported.
  e = caso(1.0, std::string("1"), 1);
  EXPECT_FALSE(e.superato);
  EXPECT_FALSE(e.scarto);
  EXPECT_EQ(std::get<std::string>(*e.ottenuto), "1");
  EXPECT_FALSE(caso(std::string("1"), 1.0, 1).superato);
  // A failing function.
  e = caso(1.0, std::unexpected(std::string("none")), 1);
  EXPECT_FALSE(e.superato);
  EXPECT_FALSE(e.ottenuto);
  EXPECT_FALSE(e.scarto);
  EXPECT_EQ(e.errore, "none");
}

TEST(Validazione, Fixtures) {
  IngressoDispositivo d = dispositivo_prova_crea(3, 500);
  EXPECT_EQ(d.model, "D500");
  EXPECT_EQ(dispositivo_prova_crea(2, 20).model, "D20");
  // Model names use the shortest text of the rate: 500 becomes D500 and 2.5 becomes D2.5.
  EXPECT_EQ(dispositivo_prova_crea(2, 2.5).model, "D2.5");
  // An empty component list leaves sff_sil unset, so the result is the error "none".
  EXPECT_EQ(*composito_prova_descrivi({}).error().c_str(), 'n');
}
