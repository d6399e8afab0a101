// Worked examples printed in the IEC guide, recomputed by the engine so that the printed digits stay true.
#include <gtest/gtest.h>

#include <cmath>

#include "qrv-calc/lopa.h"
#include "qrv-calc/moon.h"
#include "qrv-calc/sif.h"
#include "prova.h"

using namespace qrv::calc;
using namespace qrv::calc::prova;

namespace {
// The guide prints three or four significant digits; the engine must round to them.
void come_stampato(double ottenuto, double stampato, int cifre) {
  double scala = std::pow(10.0, cifre - 1 - std::floor(std::log10(std::fabs(stampato))));
  EXPECT_DOUBLE_EQ(std::round(ottenuto * scala) / scala, stampato) << ottenuto;
}

// The transmitter of the example on DC, SFF and HFT: 200/100/400/100 FIT, tested every 12 months.
IngressoDispositivo trasmettitore(TipoArchitettura tipo) {
  IngressoDispositivo d = dispositivo(100);
  d.lambda_sd = 200;
  d.lambda_su = 100;
  d.lambda_dd = 400;
  d.sff_hft0 = 0.875;  // the SFF the device's data give, which selects the row of the route 1H table
  d.arch_type = tipo;
  return d;
}
}  // namespace

TEST(GuidaEsempi, TransmitterSffHftAndArchitecture) {
  for (auto [tipo, sil_atteso] : {std::pair{TipoArchitettura::B, 1}, std::pair{TipoArchitettura::A, 2}}) {
    RisultatoMoon r = sottosistema_moon_calcola({elemento(trasmettitore(tipo), 1, "1oo1")});
    ASSERT_TRUE(r.sff.has_value());
    come_stampato(*r.sff, 0.875, 3);
    come_stampato(r.lambda_d, 5.0e-7, 2);
    ASSERT_TRUE(r.mtbf.has_value());
    come_stampato(*r.mtbf, 2.0e6, 2);
    come_stampato(r.pfd, 4.32e-4, 3);
    EXPECT_EQ(r.sil, sil_atteso);
  }

  // Alone in a SIF: SIL 3 by probability, SIL 1 by architecture, and the architecture governs.
  IngressoDispositivo d = trasmettitore(TipoArchitettura::B);
  d.sff_sil = dispositivo_sil_architetturale(d);
  auto v = sif_valuta(sif(sottosistema("1oo1", {d})));
  ASSERT_TRUE(v);
  come_stampato(v->valoreMetrica, 4.32e-4, 3);
  EXPECT_EQ(v->silProbabilistico, 3);
  EXPECT_EQ(v->silArchitetturale, 1);
  EXPECT_EQ(v->silLoop, 1);
  EXPECT_EQ(v->vincoloDeterminante, VincoloDeterminante::architecture);
}

TEST(GuidaEsempi, LopaLossOfCooling) {
  RisultatoLopa r = lopa_calcola({0.5, 1e-5, {0.1, 0.01}});
  come_stampato(r.frequenza_mitigata, 5.0e-4, 2);
  ASSERT_TRUE(r.rrf.has_value());
  come_stampato(*r.rrf, 1000, 4);
  EXPECT_EQ(r.stato, StatoLopa::non_accettabile);
  ASSERT_TRUE(r.pfd_aggiuntiva.has_value());
  come_stampato(*r.pfd_aggiuntiva, 0.02, 1);
  come_stampato(1 / *r.pfd_aggiuntiva, 50, 2);
  EXPECT_EQ(r.sil_richiesto, 1);

  // The SIF of PFDavg 0.01 as a third layer closes the gap.
  RisultatoLopa con_sif = lopa_calcola({0.5, 1e-5, {0.1, 0.01, 0.01}});
  come_stampato(con_sif.frequenza_mitigata, 5.0e-6, 2);
  EXPECT_EQ(con_sif.stato, StatoLopa::accettabile);
}
