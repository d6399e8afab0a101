// Voting texts, device values, architectural SIL, composite devices and subsystem formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qrv-calc/matematica.h"
#include "qrv-calc/moon.h"
#include "qrv-calc/sif.h"
#include "prova.h"

using namespace qrv::calc;
using namespace qrv::calc::prova;

namespace {
// The tolerance is relative to the expected value, so an expected 0 demands exact equality.
void vicino(double ottenuto, double atteso, const char* cosa = "") {
  EXPECT_NEAR(ottenuto, atteso, std::fabs(atteso) * 1e-9) << cosa;
}
}  // namespace

// Spacing, case and non-breaking spaces around "oo" are tolerated. An M above N is lowered to N,
// and an M of 0 becomes 1. Any text that cannot be read in full, including trailing characters, an
// N of 0 or an oversized N, falls back to 1ooD, where D is the default, itself raised to 1 when it
// is 0.
TEST(Voting, ReadsMooNAndFallsBack) {
  struct {
    const char* testo;
    std::uint64_t predefinito;
    std::uint32_t m, n;
  } casi[] = {{"2oo3", 1, 2, 3},  {" 2 OO 3 ", 1, 2, 3}, {"3oo2", 1, 2, 2},       {"0oo2", 1, 1, 2},
              {"2oo0", 4, 1, 4},  {"abc", 3, 1, 3},      {"1oo2", 5, 1, 2},       {"", 3, 1, 3},
              {"x", 0, 1, 1},     {"2oo3x", 2, 1, 2},    {"1oo99999999999", 2, 1, 2}, {"2\u00a0oo\u00a03", 1, 2, 3}};
  for (const auto& c : casi) {
    auto [m, n] = voting_analizza(c.testo, c.predefinito);
    EXPECT_EQ(m, c.m) << c.testo;
    EXPECT_EQ(n, c.n) << c.testo;
  }
  // Unlike voting_analizza, the strict reader has no fallback and returns nothing for these texts.
  EXPECT_FALSE(voting_leggi("2of3"));
  EXPECT_FALSE(voting_leggi("2oo0"));
}

// 100 FIT is 1e-7 per hour and the default interval is 12 months of 720 h, so the PFD is 1e-7 ×
// 8640 / 2 = 4.32e-4. λD adds λDU and λDD, the MTBF is its reciprocal, and the high-demand PFH
// follows λDU unless λDU_hdm is given.
TEST(Dispositivo, DerivedValues) {
  IngressoDispositivo d;
  d.lambda_du = 100;
  ASSERT_TRUE(dispositivo_derivati_calcola(d, false, false));
  vicino(d.pfd_value, 4.32e-4);
  vicino(*d.lambda_d, 1e-7);
  vicino(*d.mtbf_hours, 1e7);
  vicino(*d.pfh_value_hdm, 1e-7);

  IngressoDispositivo u;
  u.lambda_dd = 300;
  u.lambda_du = 100;
  // A 36-month interval is 25920 h, giving 1e-7 × 25920 / 2 = 1.296e-3. With λDD 300 and λDU 100,
  // λD is 4e-7 and the MTBF is 2.5e6 h.
  u.test_interval = 36;
  u.lambda_du_hdm = 50;
  ASSERT_TRUE(dispositivo_derivati_calcola(u, false, false));
  vicino(*u.lambda_d, 4e-7);
  vicino(*u.mtbf_hours, 2.5e6);
  vicino(*u.pfh_value_hdm, 5e-8);
  vicino(u.pfd_value, 1.296e-3);

  IngressoDispositivo manuale = u;
  manuale.pfd_value = 0.5;
  manuale.pfh_value_hdm = 0.25;
  // With both flags set, the PFD and PFH already on the device are kept rather than recomputed
  // from the rates.
  ASSERT_TRUE(dispositivo_derivati_calcola(manuale, true, true));
  EXPECT_EQ(manuale.pfd_value, 0.5);
  EXPECT_EQ(*manuale.pfh_value_hdm, 0.25);
}

// Each corruption must be refused with its own error type, and the device must be left as it was.
// A NaN λSD is reported as a negative rate.
TEST(Dispositivo, RefusesNegativeDataWithoutChangingIt) {
  struct {
    void (*guasta)(IngressoDispositivo&);
    TipoErroreCalcolo atteso;
  } casi[] = {
      {[](IngressoDispositivo& d) { d.lambda_dd = -1; }, TipoErroreCalcolo::LambdaNegativo},
      {[](IngressoDispositivo& d) { d.lambda_sd = std::nan(""); }, TipoErroreCalcolo::LambdaNegativo},
      {[](IngressoDispositivo& d) { d.lambda_du_hdm = -1; }, TipoErroreCalcolo::LambdaDuHdmNegativo},
      {[](IngressoDispositivo& d) { d.diagnostic_test_interval_hours_hdm = -8; },
       TipoErroreCalcolo::IntervalloDiagnosticoNegativo},
  };
  for (const auto& c : casi) {
    IngressoDispositivo d;
    d.lambda_du = 100;
    c.guasta(d);
    IngressoDispositivo prima = d;
    auto r = dispositivo_derivati_calcola(d, false, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().tipo, c.atteso);
    EXPECT_EQ(d.pfd_value, prima.pfd_value);
    EXPECT_FALSE(d.lambda_d);
  }
}

// Once every rate is cleared, λD is 0 and no MTBF remains, since 1/0 has no meaning. A value from
// the earlier call must not survive.
TEST(Dispositivo, ClearedRatesClearStaleMtbf) {
  IngressoDispositivo d;
  d.lambda_du = 100;
  ASSERT_TRUE(dispositivo_derivati_calcola(d, false, false));
  ASSERT_TRUE(d.mtbf_hours);
  d.lambda_du.reset();
  d.lambda_du_hdm.reset();
  ASSERT_TRUE(dispositivo_derivati_calcola(d, false, false));
  EXPECT_EQ(*d.lambda_d, 0);
  EXPECT_FALSE(d.mtbf_hours) << "an MTBF left from the old rates";
}

// In route 1H, type A at HFT 0 moves from SIL 1 to 2 at an SFF of 0.6 and to 3 at 0.9. An absent
// SFF reads as the lowest band, where type B at HFT 0 is not allowed (0). An HFT of 3 or -1 gives
// 1 in route 1H, while in route 2H an HFT of 5 gives 4 and the SFF is ignored.
TEST(Dispositivo, ArchitecturalSil) {
  struct {
    TipoArchitettura tipo;
    Route route;
    std::int64_t hft;
    std::optional<double> sff;
    std::uint8_t sil;
  } casi[] = {
      {TipoArchitettura::A, Route::R1H, 0, 0.599, 1}, {TipoArchitettura::A, Route::R1H, 0, 0.6, 2},
      {TipoArchitettura::A, Route::R1H, 0, 0.9, 3},   {TipoArchitettura::A, Route::R1H, 0, std::nullopt, 1},
      {TipoArchitettura::B, Route::R1H, 0, std::nullopt, 0}, {TipoArchitettura::B, Route::R1H, 3, 0.95, 1},
      {TipoArchitettura::B, Route::R1H, -1, 0.95, 1}, {TipoArchitettura::B, Route::R2H, 0, std::nullopt, 2},
      {TipoArchitettura::A, Route::R2H, 1, 0.1, 3},   {TipoArchitettura::B, Route::R2H, 5, std::nullopt, 4},
      {TipoArchitettura::B, Route::R1H, 0, 0.6, 1},   {TipoArchitettura::B, Route::R1H, 0, 0.99, 3},
      {TipoArchitettura::B, Route::R1H, 2, 0.95, 4},  {TipoArchitettura::A, Route::R1H, 1, 0.599, 2},
  };
  for (const auto& c : casi) {
    IngressoDispositivo d;
    d.arch_type = c.tipo;
    d.route = c.route;
    d.hft = c.hft;
    d.sff_hft0 = c.sff;
    EXPECT_EQ(dispositivo_sil_architetturale(d), c.sil) << int(c.tipo) << " " << int(c.route) << " " << c.hft;
  }
}

TEST(Moon, MemberGroups) {
  auto d = dispositivo(300);
  RisultatoMoon r = sottosistema_moon_calcola({elemento(d, 2, "1oo2", 0.1)});
  ASSERT_EQ(r.righe.size(), 1u);
  vicino(r.righe[0].pfdRiga, std::pow(0.9 * 3e-7 * 8640, 2) / 3 + 0.1 * 3e-7 * 8640 / 2);
  vicino(r.pfd, 1.3141398528e-4);
  EXPECT_EQ(r.righe[0].kPfh, 2u);

  // Two channels voted 1oo1 are one channel for the PFD but twice the rates.
  RisultatoMoon s = sottosistema_moon_calcola({elemento(d, 2, "1oo1", 0.1)});
  // Voted 1oo1, the pair is a single channel without beta, yet its λDU is summed to 600 FIT.
  EXPECT_EQ(s.righe[0].n, 1u);
  EXPECT_EQ(s.righe[0].betaApplicato, 0);
  vicino(s.pfd, 3e-7 * 8640 / 2);
  EXPECT_EQ(s.lambda_du, 600);
}

// The type A member at SFF 0.95 reaches SIL 3. The type B pair voted 1oo2 has an effective HFT of
// 1 and SFF SIL 2, which makes it the limiting row. The composite then takes type B, SFF SIL 2 and
// HFT 0 from its members, and a 12-month test interval.
TEST(Moon, CompositeArchitecture) {
  auto membro = [](TipoArchitettura tipo, double sff) {
    IngressoDispositivo d = dispositivo(10, 4);
    d.arch_type = tipo;
    d.sff_hft0 = sff;
    return d;
  };
  IngressoDispositivo c;
  c.is_composite = true;
  std::vector<IngressoComponente> membri = {elemento(membro(TipoArchitettura::A, 0.95), 1, "1oo1", 0.1),
                                            elemento(membro(TipoArchitettura::B, 0.70), 2, "1oo2", 0.1)};
  RisultatoMoon r = sottosistema_moon_calcola(membri);
  EXPECT_EQ(r.architettura[0].sffSil, 3);
  EXPECT_EQ(r.architettura[1].hftEffettiva, 1);
  EXPECT_EQ(r.architettura[1].sffSil, 2);
  EXPECT_TRUE(r.architettura[1].limitante);
  // The call writes its results into the composite passed by reference.
  dispositivo_composito_calcola(c, membri);
  EXPECT_EQ(c.arch_type, TipoArchitettura::B);
  EXPECT_EQ(*c.sff_sil, 2);
  EXPECT_EQ(c.hft, 0);
  EXPECT_EQ(*c.sil_capable, 4);
  EXPECT_EQ(*c.test_interval, 12);
  EXPECT_FALSE(c.proof_test_coverage) << "no member has a coverage";
  EXPECT_FALSE(c.limite_alta_domanda);

  // A route 2H member of HFT 0 caps the composite in high demand; voted 1oo2 it does not.
  IngressoDispositivo r2h = dispositivo(10, 4);
  r2h.route = Route::R2H;
  IngressoDispositivo c2;
  c2.is_composite = true;
  dispositivo_composito_calcola(c2, {elemento(r2h, 1, "1oo1", 0.1)});
  EXPECT_EQ(c2.limite_alta_domanda, std::optional<std::uint8_t>(1));
  IngressoDispositivo c3;
  c3.is_composite = true;
  dispositivo_composito_calcola(c3, {elemento(r2h, 2, "1oo2", 0.1)});
  EXPECT_FALSE(c3.limite_alta_domanda);

  // Coverage weighted by λDU x q, a member without one counting as 100 %; a manual SIL is kept.
  IngressoDispositivo a = dispositivo(100), b = dispositivo(300);
  a.proof_test_coverage = 60;
  IngressoDispositivo c4;
  c4.is_composite = true;
  c4.sff_sil_manual = true;
  c4.sff_sil = 1;
  dispositivo_composito_calcola(c4, {elemento(a, 1, "1oo1"), elemento(b, 1, "1oo1")});
  vicino(*c4.proof_test_coverage, (100 * 60 + 300 * 100) / 400.0);
  EXPECT_EQ(*c4.sff_sil, 1);
  // Not a composite, or no members: nothing happens.
  IngressoDispositivo semplice = dispositivo(5);
  dispositivo_composito_calcola(semplice, membri);
  EXPECT_EQ(*semplice.lambda_du, 5);
}

// 500 FIT over 8640 h gives 5e-7 × 8640 / 2 = 2.16e-3. A single channel counts as series, with k =
// 1.
TEST(Sottosistema, Formulas) {
  // One device, 500 FIT, 12 months.
  auto r = sottosistema_calcola(0, sottosistema("1oo1", {dispositivo(500)}), ModalitaDomanda::bassa, 12);
  ASSERT_TRUE(r);
  vicino(r->pfdSottosistema, 2.16e-3);
  EXPECT_TRUE(r->inSerie);
  EXPECT_EQ(r->kPfh, 1u);
  EXPECT_EQ(r->espansionePfh->indipendenteSimbolica(), "λDU");
  EXPECT_EQ(r->espansionePfh->totaleNumerica(), "5.000e-07 + 0.000*5.000e-07");
  EXPECT_EQ(r->espansionePfh->settimo(), "8.640e+03");

  // Two devices in series: rates add, beta is not applied.
  r = sottosistema_calcola(0, sottosistema("1oo1", {dispositivo(300), dispositivo(100)}, 0.1), ModalitaDomanda::bassa, 12);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->n, 1u);
  EXPECT_EQ(r->beta, 0);
  vicino(r->lambdaDuFit, 400);
  vicino(r->pfdSottosistema, 1.728e-3);

  // 1oo2 with beta, and its written-out formulas.
  r = sottosistema_calcola(0, sottosistema("1oo2", {dispositivo(300), dispositivo(300)}, 0.1), ModalitaDomanda::bassa, 12);
  ASSERT_TRUE(r);
  vicino(r->pfdSottosistema, 1.3141398528e-4);
  EXPECT_EQ(r->espansionePfd->indipendenteSimbolica(), "C(2,2) * [(1-β)*λDU*T]^2 / (2+1)");
  EXPECT_EQ(r->espansionePfd->indipendenteNumerica(), "1 * ((1-0.100)*3.000e-07*8640.0)^2 / 3");
  EXPECT_EQ(r->espansionePfd->comuneNumerica(), "0.100*3.000e-07*8640.0/2");
  EXPECT_EQ(r->espansionePfd->settimo(), "qind = (1-0.100)*3.000e-07*8640.0/2");
  EXPECT_EQ(r->espansionePfd->comuneSimbolica(), "β*λDU*T/2");
  EXPECT_EQ(r->espansionePfd->totaleNumerica(),
            "1 * ((1-0.100)*3.000e-07*8640.0)^2 / 3 + 0.100*3.000e-07*8640.0/2");
  // In this call, the figure printed at the MTTR position is 8.640e+03.
  EXPECT_EQ(r->espansionePfh->indipendenteSimbolica(), "[2!/0!]*((1-β)*λDU)^2*MTTR^1");
  EXPECT_EQ(r->espansionePfh->indipendenteNumerica(), "2*((1-0.100)*3.000e-07)^2*8.640e+03^1");
  EXPECT_EQ(r->espansionePfh->totaleSimbolica(), "[2!/0!]*((1-β)*λDU)^2*MTTR^1 + β*λDU");
  EXPECT_EQ(r->espansionePfh->settimo(), "8.640e+03");

  // 2oo3: k = 2, C = 3, PFH coefficient 3!/1! = 6.
  r = sottosistema_calcola(0, sottosistema("2oo3", {dispositivo(100), dispositivo(100), dispositivo(100)}, 0.1),
                           ModalitaDomanda::bassa, 12);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kPfh, 2u);
  EXPECT_EQ(r->espansionePfd->indipendenteNumerica().substr(0, 4), "3 * ");
  EXPECT_EQ(r->espansionePfh->indipendenteNumerica().substr(0, 2), "6*");

  // A PFD without λDU and without interval stands for 2 x PFD / 8640 h.
  IngressoDispositivo p;
  p.pfd_value = 4.32e-4;
  r = sottosistema_calcola(0, sottosistema("1oo1", {p}), ModalitaDomanda::bassa, std::nullopt);
  ASSERT_TRUE(r);
  vicino(r->lambdaDuFit, 100);

  // The SIF's interval replaces the device's; an interval of 0 does not.
  r = sottosistema_calcola(0, sottosistema("1oo1", {dispositivo(100)}), ModalitaDomanda::bassa, 24);
  vicino(r->intervalloTestOre, 17280);
  r = sottosistema_calcola(0, sottosistema("1oo1", {dispositivo(100)}), ModalitaDomanda::bassa, 0);
  vicino(r->intervalloTestOre, 8640);

  // An empty subsystem is no error.
  r = sottosistema_calcola(2, sottosistema("1oo1", {}, 0.2), ModalitaDomanda::bassa, 12);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->disponibile);
  EXPECT_EQ(r->beta, 0.2);
  EXPECT_FALSE(r->espansionePfd);
}

// The diagnostic interval stands in the repair-time slot: 2 × (0.95e-7)^2 × 8 + 0.05 × 1e-7.
TEST(Sottosistema, HighDemand) {
  auto hdm = [](double pfh, std::optional<double> diag) {
    IngressoDispositivo d = dispositivo(100);
    d.pfh_value_hdm = pfh;
    d.diagnostic_test_interval_hours_hdm = diag;
    return d;
  };
  auto r = sottosistema_calcola(0, sottosistema("1oo2", {hdm(1e-7, 8), hdm(1e-7, 8)}, 0.05), ModalitaDomanda::alta, 12);
  ASSERT_TRUE(r);
  vicino(r->pfhSottosistema, 2 * std::pow(0.95e-7, 2) * 8 + 0.05e-7);

  IngressoDispositivo senza_pfh = dispositivo(100, 3, "P");
  IngressoDispositivo senza_diag = hdm(1e-7, std::nullopt);
  // Both devices lack something, but only the one without a PFH is listed, so missing PFH data is
  // reported ahead of a missing diagnostic interval.
  r = sottosistema_calcola(1, sottosistema("1oo2", {senza_diag, senza_pfh}), ModalitaDomanda::alta, 12);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().tipo, TipoErroreCalcolo::DatiPfhMancanti);
  EXPECT_EQ(r.error().dispositivi, std::vector<std::string>{"T P"});
  EXPECT_EQ(r.error().sottosistema, 1);
  r = sottosistema_calcola(1, sottosistema("1oo2", {senza_diag}), ModalitaDomanda::alta, 12);
  EXPECT_EQ(r.error().tipo, TipoErroreCalcolo::IntervalloDiagnosticoMancante);
}

// ---- mended faults ----

TEST(Sottosistema, DeviceWithoutFailureDataIsAnErrorInLowDemand) {
  // A device with neither λDU nor PFD is reported by its manufacturer label, not treated as a
  // device that never fails.
  IngressoDispositivo vuoto;
  vuoto.manufacturer = "X";
  auto r = sottosistema_calcola(0, sottosistema("1oo2", {dispositivo(100), vuoto}), ModalitaDomanda::bassa, 12);
  ASSERT_FALSE(r) << "a device without λDU or PFD counted as a perfect device";
  EXPECT_EQ(r.error().tipo, TipoErroreCalcolo::DatiPfdMancanti);
  EXPECT_EQ(r.error().dispositivi, std::vector<std::string>{"X"});
}

// Each corruption is applied to B alone. In both demand modes B must be reported as missing data,
// and the whole SIF must fail. A value must never be computed from it.
TEST(Sottosistema, UnusableDeviceValuesAreMissingDataNotNumbers) {
  // λDU 1000 FIT beside a PFD of -0.004 in 1oo2 once summed to a few FIT and read as SIL 4.
  using L = std::numeric_limits<double>;
  struct Caso {
    const char* nome;
    void (*guasta)(IngressoDispositivo&);
  } casi[] = {
      {"negative PFD", [](IngressoDispositivo& d) { d.lambda_du.reset(); d.pfd_value = -0.004; }},
      {"NaN PFD", [](IngressoDispositivo& d) { d.lambda_du.reset(); d.pfd_value = L::quiet_NaN(); }},
      {"negative λDU beside a PFD", [](IngressoDispositivo& d) { d.lambda_du = -100; d.pfd_value = 4e-4; }},
      {"infinite λDU", [](IngressoDispositivo& d) { d.lambda_du = L::infinity(); }},
      {"negative λDD", [](IngressoDispositivo& d) { d.lambda_dd = -1; }},
      {"negative PFH", [](IngressoDispositivo& d) { d.pfh_value_hdm = -1e-7; }},
      {"NaN diagnostic interval", [](IngressoDispositivo& d) { d.diagnostic_test_interval_hours_hdm = L::quiet_NaN(); }},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    IngressoDispositivo a = dispositivo(1000, 3, "A"), b = dispositivo(100, 3, "B");
    for (auto* d : {&a, &b}) {
      d->pfh_value_hdm = 1e-7;
      d->diagnostic_test_interval_hours_hdm = 8;
    }
    c.guasta(b);

    auto bassa = sottosistema_calcola(0, sottosistema("1oo2", {a, b}), ModalitaDomanda::bassa, 12);
    ASSERT_FALSE(bassa) << "PFD " << bassa->pfdSottosistema;
    EXPECT_EQ(bassa.error().tipo, TipoErroreCalcolo::DatiPfdMancanti);
    EXPECT_EQ(bassa.error().dispositivi, std::vector<std::string>{"T B"});
    auto alta = sottosistema_calcola(0, sottosistema("1oo2", {a, b}), ModalitaDomanda::alta, 12);
    ASSERT_FALSE(alta);
    EXPECT_EQ(alta.error().tipo, TipoErroreCalcolo::DatiPfhMancanti);
    EXPECT_EQ(alta.error().dispositivi, std::vector<std::string>{"T B"});
    auto v = sif_valuta(prova::sif(sottosistema("1oo2", {a, b})));
    EXPECT_FALSE(v) << "SIL " << int(v->silLoop);
  }

  // A composite with such a member: its sums are no numbers, and a SIF using it answers missing data.
  IngressoDispositivo membro = dispositivo(-500, 3, "M");
  RisultatoMoon m = sottosistema_moon_calcola({elemento(dispositivo(1000), 1, "1oo1"), elemento(membro, 1, "1oo1")});
  EXPECT_TRUE(std::isnan(m.pfd) && std::isnan(m.pfh) && std::isnan(m.lambda_du));
  EXPECT_FALSE(m.sff);
  IngressoDispositivo k;
  k.manufacturer = "K";
  k.is_composite = true;
  dispositivo_composito_calcola(k, {elemento(dispositivo(1000), 1, "1oo1"), elemento(membro, 1, "1oo1")});
  auto r = sottosistema_calcola(0, sottosistema("1oo1", {k}), ModalitaDomanda::bassa, 12);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().dispositivi, std::vector<std::string>{"K"});
}

// Negative intervals are treated as absent. With both the device (-6) and the SIF (-12) negative,
// 8640 h applies. With the device at 24 months and the SIF negative, the device's 17280 h applies.
TEST(Sottosistema, IntervalBelowOneMonthIsAbsent) {
  IngressoDispositivo d = dispositivo(100);
  d.test_interval = -6;
  auto r = sottosistema_calcola(0, sottosistema("1oo1", {d}), ModalitaDomanda::bassa, -12);
  ASSERT_TRUE(r);
  vicino(r->pfdSottosistema, 1e-7 * 8640 / 2);
  d.test_interval = 24;
  r = sottosistema_calcola(0, sottosistema("1oo1", {d}), ModalitaDomanda::bassa, -12);
  vicino(r->pfdSottosistema, 1e-7 * 17280 / 2);
  IngressoDispositivo negativo = dispositivo(100);
  negativo.test_interval = -1;
  RisultatoMoon m = sottosistema_moon_calcola({elemento(negativo, 1, "1oo1")});
  EXPECT_EQ(m.righe[0].intervalloTestOre, 8640);
  EXPECT_FALSE(m.intervallo_minimo);
}

// Each device uses its own interval: 3e-7 × 25920 / 2 + 1e-7 × 8640 / 2 = 3.888e-3 + 4.32e-4 =
// 4.32e-3. The subsystem PFD must equal that sum. 400 FIT over the mean interval of 17280 h would
// give only 3.456e-3.
TEST(Sottosistema, SeriesWithDifferentIntervalsAddsDevicePfds) {
  IngressoDispositivo lento = dispositivo(300), rapido = dispositivo(100);
  lento.test_interval = 36;
  auto r = sottosistema_calcola(0, sottosistema("1oo1", {lento, rapido}), ModalitaDomanda::bassa, std::nullopt);
  ASSERT_TRUE(r);
  double somma = 3e-7 * 36 * 720 / 2 + 1e-7 * 12 * 720 / 2;
  vicino(r->dispositivi[0].pfdDispositivo + r->dispositivi[1].pfdDispositivo, somma);
  vicino(r->pfdSottosistema, somma, "plain mean interval under-estimates");
}

// λDU is recovered from the device's own 12 months as 100 FIT. The SIF's 24 months then gives 1e-7
// × 17280 / 2 = 8.64e-4.
TEST(Sottosistema, PfdGivenDeviceUsesItsOwnInterval) {
  IngressoDispositivo p;
  p.manufacturer = "P";
  p.pfd_value = 4.32e-4;  // 100 FIT tested every 12 months
  p.test_interval = 12;
  auto r = sottosistema_calcola(0, sottosistema("1oo1", {p}), ModalitaDomanda::bassa, 24);
  ASSERT_TRUE(r);
  vicino(r->lambdaDuFit, 100);
  vicino(r->pfdSottosistema, 1e-7 * 17280 / 2);

  // A composite of a 1oo2 pair enters by its PFD, not by the sum of its members' λDU.
  IngressoDispositivo c;
  c.is_composite = true;
  // The composite's PFD of 1.314e-4 is used, rather than 600 FIT in series.
  dispositivo_composito_calcola(c, {elemento(dispositivo(300), 2, "1oo2", 0.1)});
  r = sottosistema_calcola(0, sottosistema("1oo1", {c}), ModalitaDomanda::bassa, 12);
  ASSERT_TRUE(r);
  vicino(r->pfdSottosistema, 1.3141398528e-4);
}

TEST(Sottosistema, HugeGroupsStayFinite) {
  // C(2000, 1001) overflows a double; the term it multiplies is tiny.
  IngressoSottosistema s;
  s.voting = "1000oo2000";
  s.beta = 0.1;
  IngressoDispositivo d = dispositivo(100);
  d.lambda_sd = 100;
  s.dispositivi.push_back(elemento(d, 2000));
  auto r = sottosistema_calcola(0, s, ModalitaDomanda::bassa, 12);
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::isfinite(r->termineIndipendente)) << r->termineIndipendente;
  EXPECT_TRUE(std::isfinite(r->pfhTermineIndipendente));
  vicino(r->pfdSottosistema, 0.1 * 1e-7 * 8640 / 2);
  // Log space reproduces a large finite value where the direct product overflows.
  double x = 0.3, atteso = std::exp(log_binomiale(2000, 1001) + 1001 * std::log(x)) / 1002;
  double c = binomiale(2000, 1001);
  EXPECT_TRUE(std::isinf(c));
  // Given an infinite coefficient, prodotto_potenze falls back to the logarithm supplied by the
  // lambda, and the result must match the log-space value.
  vicino(prodotto_potenze(c, [] { return log_binomiale(2000, 1001); }, {{x, 1001}}) / 1002, atteso);
  // At C(60, 30) the direct binomial is still exact in a double.
  EXPECT_EQ(binomiale(60, 30), 118264581564861424.0);

  IngressoSif sif = prova::sif(s);
  auto v = sif_valuta(sif);
  ASSERT_TRUE(v) << errore_calcolo_testo(v.error());
  // m C(N, m) MTTR^(m-1) ((1-β)λS)^m: an infinite coefficient times a vanishing power.
  vicino(v->dettaglio.spurio->totaleOra, 0.1 * 1e-7);
}

// Index 2 names the output subsystem in the message. An unreadable voting is refused with an error
// rather than read with a fallback. An empty subsystem with an empty voting is accepted.
TEST(Sottosistema, UnreadableVotingIsAnInputError) {
  auto r = sottosistema_calcola(2, sottosistema("2of3", {dispositivo(100), dispositivo(100), dispositivo(100)}),
                                ModalitaDomanda::bassa, 12);
  ASSERT_FALSE(r) << "read as 1oo3";
  EXPECT_EQ(r.error().tipo, TipoErroreCalcolo::VotingNonValido);
  EXPECT_EQ(errore_calcolo_testo(r.error()), "Invalid voting \"2of3\" in output subsystem.");
  EXPECT_TRUE(sottosistema_calcola(2, sottosistema("", {}), ModalitaDomanda::bassa, 12)) << "empty subsystem";
}
