// LOPA evaluation, default risk matrix and default tolerable frequencies.
#include <gtest/gtest.h>

#include <cmath>

#include "qrv-calc/lopa.h"

using namespace qrv::calc;

// Each case gives the initial frequency, the layer PFDs, the target, and the expected state,
// additional PFD and required SIL. The required PFD is the target divided by the mitigated
// frequency. For example, with 0.5 and one layer of 0.1 the mitigated frequency is 0.05, and a
// target of 1e-3 gives 0.02, which is SIL 1. A PFD of exactly 0.1 gives SIL 0, since band upper
// limits are excluded.
TEST(Lopa, Scenarios) {
  struct {
    double f0;
    std::vector<double> layer;
    double target;
    StatoLopa stato;
    std::optional<double> pfd;
    int sil;
  } casi[] = {
      {0.1, {0.1, 0.01}, 1e-4, StatoLopa::accettabile, std::nullopt, 0},  // one ulp above the target
      {1, {0.1}, 1e-5, StatoLopa::non_accettabile, 1e-4, 3},
      {0.5, {0.1}, 1e-3, StatoLopa::non_accettabile, 0.02, 1},
      {1, {}, 0.1, StatoLopa::non_accettabile, 0.1, 0},
      {1, {}, 5e-5, StatoLopa::non_accettabile, 5e-5, 4},
      {1, {0.5}, 0, StatoLopa::non_valutabile, std::nullopt, 0},
      {1e-3 * (1 + 5e-10), {}, 1e-3, StatoLopa::accettabile, std::nullopt, 0},
  };
  // The first and last cases sit a hair above the target, the last by a relative 5e-10, and still
  // count as acceptable. A target of 0 cannot be evaluated and yields neither a PFD nor a SIL.
  for (const auto& c : casi) {
    RisultatoLopa r = lopa_calcola({c.f0, c.target, c.layer});
    EXPECT_EQ(r.stato, c.stato) << c.f0 << " " << c.target;
    EXPECT_EQ(r.sil_richiesto, c.sil) << c.f0 << " " << c.target;
    ASSERT_EQ(r.pfd_aggiuntiva.has_value(), c.pfd.has_value());
    if (c.pfd) {
      EXPECT_NEAR(*r.pfd_aggiuntiva, *c.pfd, *c.pfd * 1e-12);
    }
  }
  // The RRF is the initial frequency over the mitigated one: 0.1 / 1e-4 = 1000. With no layers it
  // is 1, and with a zero initial frequency there is no RRF.
  RisultatoLopa r = lopa_calcola({0.1, 1e-4, {0.1, 0.01}});
  EXPECT_NEAR(r.frequenza_mitigata, 1e-4, 1e-16);
  EXPECT_NEAR(*r.rrf, 1000, 1e-9);
  EXPECT_EQ(*lopa_calcola({0.3, 0, {}}).rrf, 1);
  EXPECT_FALSE(lopa_calcola({0, 0, {}}).rrf);
}

// The default matrix is indexed row-major by severity, then likelihood, both from 1 to 5. Cells
// outside that range give an error text or an empty result.
TEST(Lopa, DefaultMatrixAndFrequencies) {
  EXPECT_EQ(*cella_rischio_testo(5, 5), "very_high / SIL 4");
  EXPECT_EQ(*cella_rischio_testo(1, 1), "low / SIL 0");
  EXPECT_EQ(*cella_rischio_testo(2, 4), "medium / SIL 2");
  EXPECT_EQ(*cella_rischio_testo(2, 5), "high / SIL 2");
  EXPECT_EQ(cella_rischio_testo(0, 3).error(), "cell not found");
  EXPECT_FALSE(matrice_rischio_cella(3, 6));
  for (int s = 1; s <= 5; ++s)
    for (int l = 1; l <= 5; ++l) {
      const auto& c = MATRICE_RISCHIO_PREDEFINITA[(s - 1) * 5 + (l - 1)];
      EXPECT_EQ(c.severita, s);
      EXPECT_EQ(c.probabilita, l);
    }
  EXPECT_STREQ(MATRICE_RISCHIO_PREDEFINITA[24].colore, "#dc3545");
  EXPECT_STREQ(MATRICE_RISCHIO_PREDEFINITA[2].colore, "#6f42c1");
  // The default tolerable frequencies are ordered by severity, so index 3 holds severity 4.
  EXPECT_EQ(FREQUENZE_TARGET_PREDEFINITE[3].severita, 4);
  EXPECT_EQ(FREQUENZE_TARGET_PREDEFINITE[3].frequenza, 1e-4);
  EXPECT_EQ(FREQUENZE_TARGET_PREDEFINITE[2].frequenza, 0.001);
  EXPECT_STREQ(FREQUENZE_TARGET_PREDEFINITE[4].descrizione, "Catastrophic consequence — strict tolerable frequency");
}
