// SIF totals, SIL bands, loop SIL and spurious trip rate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qrv-calc/moon.h"
#include "qrv-calc/sif.h"
#include "qrv-calc/spurio.h"
#include "prova.h"

using namespace qrv::calc;
using namespace qrv::calc::prova;

namespace {
// The tolerance is relative, 1e-9 of the expected value, so an expected 0 must match exactly.
void vicino(double ottenuto, double atteso) { EXPECT_NEAR(ottenuto, atteso, std::fabs(atteso) * 1e-9); }

// Input 1oo2 2 x 300 FIT, logic 1oo1 10 FIT with the given SIL, output 1oo1 200 FIT; beta 0.1 each.
IngressoSif sif_tre(std::uint8_t sil_logica) {
  // The expected totals below take the 12 months as 8640 h. This 1oo2 input gives 0.1·300e-9·4320
  // = 1.296e-4 for the common cause plus (0.9·300e-9)²·8640²/3 = 1.81398528e-6 for the independent
  // part, which sums to 1.3141398528e-4.
  IngressoSif s = sif(sottosistema("1oo2", {dispositivo(300), dispositivo(300)}, 0.1));
  // At 10 FIT this gives 10e-9·4320 = 4.32e-5. The device's SIL sets the architectural SIL of the
  // logic, and that is what the cases vary.
  s.logica = sottosistema("1oo1", {dispositivo(10, sil_logica)}, 0.1);
  // 200e-9·4320 = 8.64e-4, which makes this output the largest of the three terms.
  s.uscita = sottosistema("1oo1", {dispositivo(200)}, 0.1);
  return s;
}
}  // namespace

TEST(Bande, SilByMetric) {
  struct {
    double v;
    ModalitaDomanda modo;
    int sil;
  } casi[] = {{0.1, ModalitaDomanda::bassa, 0},    {0.01, ModalitaDomanda::bassa, 1},
              {9.99e-3, ModalitaDomanda::bassa, 2}, {1e-4, ModalitaDomanda::bassa, 3},
              {9.99e-5, ModalitaDomanda::bassa, 4}, {5e-6, ModalitaDomanda::bassa, 4},
              {1e-5, ModalitaDomanda::alta, 0},     {1e-6, ModalitaDomanda::alta, 1},
              {1e-8, ModalitaDomanda::alta, 3},     {9.99e-9, ModalitaDomanda::alta, 4},
              {std::nan(""), ModalitaDomanda::bassa, 0}, {-1e-3, ModalitaDomanda::bassa, 0},
              {std::numeric_limits<double>::infinity(), ModalitaDomanda::alta, 0}};
  // Each case streams its value, so a failing row names its input. NaN, negative and infinite
  // metrics all give SIL 0.
  for (const auto& c : casi) EXPECT_EQ(sil_da_metrica(c.v, c.modo), c.sil) << c.v;
  // Rounding just below a limit never buys a higher SIL (0.01 through rate and back); a real margin does.
  EXPECT_EQ(sil_da_metrica(0.009999999999999998, ModalitaDomanda::bassa), 1);
  EXPECT_EQ(sil_da_metrica(9.9999999999999974e-7, ModalitaDomanda::alta), 1);
  EXPECT_EQ(sil_da_metrica(0.01 * (1 - 1e-9), ModalitaDomanda::bassa), 2);
  // Band texts print both limits with one decimal of mantissa and the metric's name between them.
  EXPECT_EQ(banda_sil_testo(3, ModalitaDomanda::bassa), "1.0e-04 <= PFDavg < 1.0e-03");
  EXPECT_EQ(banda_sil_testo(1, ModalitaDomanda::alta), "1.0e-06 <= PFH < 1.0e-05");
  // SIL 0 has no band, so its text is empty rather than a range.
  EXPECT_EQ(banda_sil_testo(0, ModalitaDomanda::alta), "");
  EXPECT_EQ(banda_sil_limite_testo(2, ModalitaDomanda::alta), "< 1.0e-06");
  // A SIL outside the defined bands gets the text N/A instead of a limit.
  EXPECT_EQ(banda_sil_limite_testo(5, ModalitaDomanda::bassa), "N/A");
}

TEST(Sif, TotalsAndLoopSil) {
  // The total of about 1.0386e-3 falls in the low-demand SIL 2 band, below the SIL 3 that every
  // device supports.
  auto v = sif_valuta(sif_tre(3));
  ASSERT_TRUE(v);
  vicino(v->dettaglio.pfdTotale, 1.3141398528e-4 + 4.32e-5 + 8.64e-4);
  EXPECT_EQ(v->valoreMetrica, v->dettaglio.pfdTotale);
  EXPECT_EQ(v->etichettaMetrica, "PFDavg");
  EXPECT_EQ(v->silProbabilistico, 2);
  EXPECT_EQ(v->silArchitetturale, 3);
  EXPECT_EQ(v->silLoop, 2);
  EXPECT_EQ(v->vincoloDeterminante, VincoloDeterminante::probability);
  EXPECT_EQ(v->misuraTarget, 1e-2);
  EXPECT_EQ(v->intervalloRichiesto, "1.0e-03 <= PFDavg < 1.0e-02");

  // With a SIL 1 logic device the architecture now sets the loop SIL below the probabilistic SIL
  // 2.
  v = sif_valuta(sif_tre(1));
  EXPECT_EQ(v->silLoop, 1);
  EXPECT_EQ(v->vincoloDeterminante, VincoloDeterminante::architecture);

  // 500e-9·4320 = 2.16e-3 gives SIL 2, equal to the device's SIL 2, so neither constraint alone
  // decides.
  IngressoSif pari = sif(sottosistema("1oo1", {dispositivo(500, 2)}, 0.1));
  // With a target of 0, misuraTarget stays empty and the required-range text is "".
  pari.sil_target = 0;
  v = sif_valuta(pari);
  vicino(v->valoreMetrica, 2.16e-3);
  EXPECT_EQ(v->silLoop, 2);
  EXPECT_EQ(v->vincoloDeterminante, VincoloDeterminante::tie);
  EXPECT_FALSE(v->misuraTarget);
  EXPECT_EQ(v->intervalloRichiesto, "");

  // A not-allowed architecture is not lifted by the capability; no SIL at all leaves probability alone.
  IngressoDispositivo vietato = dispositivo(500, 3);
  vietato.sff_sil = 0;
  v = sif_valuta(sif(sottosistema("1oo1", {vietato})));
  EXPECT_EQ(v->silArchitetturale, 0);
  IngressoDispositivo senza = dispositivo(500);
  senza.sil_capable.reset();
  senza.sff_sil.reset();
  // When the architectural SIL is absent, the loop SIL equals the probabilistic one.
  v = sif_valuta(sif(sottosistema("1oo1", {senza})));
  EXPECT_FALSE(v->silArchitetturale);
  EXPECT_EQ(v->silLoop, 2);
  EXPECT_EQ(v->vincoloDeterminante, VincoloDeterminante::probability);
}

TEST(Sif, HighDemandCapsRoute2hHft0) {
  IngressoDispositivo d = dispositivo(0, 3);
  d.route = Route::R2H;
  d.sff_sil = 2;
  d.pfh_value_hdm = 1e-8;
  d.diagnostic_test_interval_hours_hdm = 8;
  // The input subsystem is left empty, so the logic device alone decides the architecture.
  IngressoSif s = sif(sottosistema("1oo1", {}));
  s.logica = sottosistema("1oo1", {d});
  s.modalita_domanda = ModalitaDomanda::alta;
  auto v = sif_valuta(s);
  ASSERT_TRUE(v);
  // In high demand this route 2H device at the default HFT is held at 1, one below its sff_sil of
  // 2.
  EXPECT_EQ(v->silArchitetturale, 1);
  EXPECT_EQ(v->etichettaMetrica, "PFH");
  EXPECT_EQ(v->unitaMetrica, "1/h");
  EXPECT_EQ(sif_ingresso_completo(s), (std::pair<bool, std::uint8_t>{true, 1}));
  s.modalita_domanda = ModalitaDomanda::bassa;
  // In low demand the same SIF reports 2.
  EXPECT_EQ(sif_ingresso_completo(s).second, 2);
}

TEST(Sif, ErrorOfAnySubsystemIsTheResult) {
  IngressoSif s = sif_tre(3);
  s.modalita_domanda = ModalitaDomanda::alta;
  // The emptied input has nothing to check, so logic, index 1, is the first subsystem whose
  // devices lack PFH data in high demand.
  s.ingresso.dispositivi.clear();
  auto r = sif_calcola(s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().tipo, TipoErroreCalcolo::DatiPfhMancanti);
  EXPECT_EQ(r.error().sottosistema, 1);
}

TEST(Sif, NonFiniteOrNegativeTotalIsAnError) {
  IngressoSif nan_beta = sif(sottosistema("1oo2", {dispositivo(100), dispositivo(100)}, std::nan("")));
  IngressoDispositivo negativo;
  negativo.pfd_value = -1e-3;
  IngressoSif pfd_negativa = sif(sottosistema("1oo1", {negativo}));
  IngressoSif enorme = sif(sottosistema("1oo1", {dispositivo(1e308), dispositivo(1e308)}));
  for (const IngressoSif* s : {&nan_beta, &pfd_negativa, &enorme}) {
    auto v = sif_valuta(*s);
    // The message runs only when the assertion fails, that is when v does hold a value, so the
    // dereference is valid.
    ASSERT_FALSE(v) << "SIL " << int(v->silLoop);
    // A device value below zero is unusable data of that device, found before any total.
    EXPECT_EQ(v.error().tipo,
              s == &pfd_negativa ? TipoErroreCalcolo::DatiPfdMancanti : TipoErroreCalcolo::RisultatoNonValido);
    // Each of the three faults lies in the input subsystem.
    EXPECT_EQ(v.error().sottosistema, 0);
  }
}

TEST(Sif, NoPfdIsEverAboveOne) {
  // 10^9 FIT tested every 100 years: λ·T/2 is 438, far beyond a probability.
  IngressoDispositivo d = dispositivo(1e9);
  d.test_interval = 1200;
  IngressoDispositivo derivato = d;
  // Both derived PFDs are clamped to exactly 1.
  ASSERT_TRUE(dispositivo_derivati_calcola(derivato, false, false));
  EXPECT_EQ(derivato.pfd_value, 1);
  // And so is 1e308 FIT, the value an unchecked file could hold.
  IngressoDispositivo estremo = dispositivo(1e308);
  ASSERT_TRUE(dispositivo_derivati_calcola(estremo, false, false));
  EXPECT_EQ(estremo.pfd_value, 1);

  // A 2oo3 group of these devices is clamped at both the row level and the group level.
  RisultatoMoon gruppo = sottosistema_moon_calcola({elemento(d, 3, "2oo3", 0.1)});
  ASSERT_EQ(gruppo.righe.size(), 1u);
  EXPECT_EQ(gruppo.righe[0].pfdRiga, 1);
  EXPECT_EQ(gruppo.pfd, 1);

  for (auto modello : {ModelloCalcolo::simplified, ModelloCalcolo::extended}) {
    IngressoSif s = sif(sottosistema("1oo1", {estremo}));
    s.proof_test_interval.reset();
    s.logica = sottosistema("1oo1", {d});
    s.uscita = sottosistema("2oo3", {d, d, d}, 0.1);
    s.modello = modello;
    s.mission_time_years = 10;
    // Both calculation models must respect the clamp for every subsystem and every device row.
    auto v = sif_valuta(s);
    ASSERT_TRUE(v) << modello_testo(modello);
    for (int i = 0; i < 3; ++i) {
      EXPECT_LE(v->dettaglio.sottosistema(i).pfdSottosistema, 1) << modello_testo(modello) << " " << i;
      for (const auto& riga : v->dettaglio.sottosistema(i).dispositivi) EXPECT_LE(riga.pfdDispositivo, 1);
    }
    EXPECT_EQ(v->dettaglio.pfdTotale, 1) << modello_testo(modello);
    EXPECT_EQ(v->valoreMetrica, 1);
    EXPECT_EQ(v->silProbabilistico, 0);
  }

  // Three subsystems each likely to fail add up to more than one: the SIF's PFD is still 1.
  IngressoDispositivo meta = dispositivo(1e5);  // 0.432 each over 12 months
  IngressoSif tre = sif(sottosistema("1oo1", {meta}));
  tre.logica = sottosistema("1oo1", {meta});
  tre.uscita = sottosistema("1oo1", {meta});
  auto v = sif_valuta(tre);
  ASSERT_TRUE(v);
  vicino(v->dettaglio.ingresso.pfdSottosistema, 0.432);
  // 3 × 0.432 = 1.296, but the total is capped at 1.
  EXPECT_EQ(v->dettaglio.pfdTotale, 1);
}

TEST(Sif, NoDeviceAtAllReachesSilZero) {
  IngressoSif vuota = sif(sottosistema("1oo1", {}));
  auto v = sif_valuta(vuota);
  ASSERT_TRUE(v);
  // The metric is 0 here, which would read as the best band if it were not forced to SIL 0.
  EXPECT_EQ(v->valoreMetrica, 0);
  EXPECT_EQ(v->silProbabilistico, 0) << "nothing computed must not read as SIL 4";
  EXPECT_EQ(v->silLoop, 0);
  // An empty subsystem beside a computed one adds 0.
  v = sif_valuta(sif(sottosistema("1oo1", {dispositivo(500)})));
  vicino(v->valoreMetrica, 2.16e-3);
  EXPECT_FALSE(v->dettaglio.logica.disponibile);
}

TEST(Spurio, SubsystemRates) {
  struct {
    std::uint32_t m, n;
    double atteso;
  } casi[] = {{1, 1, 2e-6},
              {1, 2, 2 * 0.9 * 2e-6 + 0.1 * 2e-6},
              {2, 2, 2 * std::pow(0.9 * 2e-6, 2) * 8 + 0.1 * 2e-6},
              {2, 3, 6 * std::pow(0.9 * 2e-6, 2) * 8 + 0.1 * 2e-6},
              {3, 3, 3 * std::pow(0.9 * 2e-6, 3) * 64 + 0.1 * 2e-6}};
  // The expected values follow C(n,m)·m·((1−β)λS)^m·MTTR^(m−1) + βλS with MTTR 8 h. For 2oo3 that
  // is 3·2·(0.9·2e-6)²·8 + 0.1·2e-6.
  for (const auto& c : casi) {
    RisultatoSottosistema r;
    r.disponibile = true;
    r.m = c.m;
    r.n = c.n;
    r.beta = c.n >= 2 ? 0.1 : 0;
    RisultatoDispositivo d;
    d.quantita = c.n;
    // With the true argument λS counts λDD together with the safe rate: 1500 + 500 FIT = 2e-6/h in
    // every case.
    d.lambdaSafeFit = 1500;
    d.lambdaDdFit = 500;
    r.dispositivi.push_back(d);
    spurio_calcola(r, true, 8);
    ASSERT_TRUE(r.spurio);
    vicino(r.spurio->strOra, c.atteso);
    vicino(r.spurio->lambdaSOra, 2e-6);
  }
  RisultatoSottosistema vuoto;
  // A default subsystem is not available and gets no spurious result.
  spurio_calcola(vuoto, true, 8);
  EXPECT_FALSE(vuoto.spurio);
}

TEST(Spurio, SifRatePerYear) {
  IngressoDispositivo d = dispositivo(100);
  d.lambda_sd = 200;
  d.lambda_su = 100;
  d.lambda_dd = 300;
  IngressoSif s = sif(sottosistema("1oo1", {d}));
  // Detected failures that trip add λDD: (200+100+300) FIT = 6e-7/h. Without them only 3e-7/h
  // counts, and the yearly rate is the hourly rate × 8760.
  vicino(*spurio_annuo_valuta(s), 6e-7 * 8760);
  s.detected_failures_trip = false;
  vicino(*spurio_annuo_valuta(s), 3e-7 * 8760);

  IngressoDispositivo t = dispositivo(100);
  t.lambda_sd = 300;
  t.lambda_su = 200;
  t.lambda_dd = 500;
  IngressoSif due3 = sif(sottosistema("2oo3", {t, t, t}, 0.1));
  due3.detected_failures_trip = false;
  due3.mttr_hours = 24;
  // λS = (300+200) FIT = 5e-7/h, since λDD does not count here, and MTTR is 24 h.
  vicino(*spurio_annuo_valuta(due3), (6 * std::pow(0.9 * 5e-7, 2) * 24 + 0.1 * 5e-7) * 8760);

  auto r = sif_calcola(sif(sottosistema("1oo1", {dispositivo(100)})));
  // A device with no safe or detected rates makes the rate not calculable, and the total stays 0.
  EXPECT_FALSE(r->spurio->calcolabile);
  EXPECT_EQ(r->spurio->totaleOra, 0);
  // A SIF with no device at all has no rate, and the result is this error text.
  EXPECT_EQ(spurio_annuo_valuta(sif(sottosistema("1oo1", {}))).error(), "spurious trip rate absent");
}
