// Extended model: agreement with closed forms, the subsystem wiring, and the bounds on its work.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "qrv-calc/esteso.h"
#include "qrv-calc/sif.h"
#include "prova.h"

using namespace qrv::calc;
using namespace qrv::calc::prova;

namespace {

void vicino(double ottenuto, double atteso, double rel = 1e-9) {
  EXPECT_NEAR(ottenuto, atteso, std::fabs(atteso) * rel);
}

IngressoSif estesa(IngressoSottosistema ingresso) {
  IngressoSif s = prova::sif(std::move(ingresso));
  s.modello = ModelloCalcolo::extended;
  return s;
}

// P(at least j of the given channels down), by enumerating every subset: the reference for the tables.
double almeno(const std::vector<double>& q, std::size_t j) {
  double p = 0;
  for (unsigned mask = 0; mask < (1u << q.size()); ++mask) {
    if (static_cast<std::size_t>(__builtin_popcount(mask)) < j) continue;
    double v = 1;
    for (std::size_t i = 0; i < q.size(); ++i) v *= (mask >> i & 1) ? q[i] : 1 - q[i];
    p += v;
  }
  return p;
}

}  // namespace

TEST(Esteso, GaussLegendreIntegratesPolynomials) {
  for (unsigned n : {4u, 7u, 32u}) {
    auto nodi = gauss_legendre_nodi(n);
    ASSERT_EQ(nodi.size(), n);
    double somma_pesi = 0, x4 = 0;
    for (auto [x, w] : nodi) {
      somma_pesi += w;
      x4 += w * std::pow(x, 4);
    }
    vicino(somma_pesi, 2, 1e-13);
    vicino(x4, 2.0 / 5, 1e-13);
  }
}

TEST(Esteso, LeaveOneOutMatchesEnumeration) {
  // Five different channels, 2oo5 and 3oo5, against the PFH written out channel by channel.
  ParametriEsteso p;
  p.canali = {{1e-6, 2e-6, 1.0, 1}, {3e-6, 0, 0.7, 1}, {5e-7, 1e-6, 0.9, 2}, {2e-6, 5e-7, 0.5, 1}};
  p.beta = 0.05;
  p.beta_d = 0.02;
  p.t_prova = 4380;
  p.tempo_missione = 4380;  // one interval: tau = t
  p.mttr = 8;
  std::vector<CanaleEsteso> c = {p.canali[0], p.canali[1], p.canali[2], p.canali[2], p.canali[3]};
  for (std::uint32_t m : {2u, 3u}) {
    p.m = m;
    p.n = 5;
    std::uint32_t k = 5 - m + 1;
    auto nodi = gauss_legendre_nodi(4);  // 5 channels: half is 2, so 4 nodes
    double atteso_pfh = 0, atteso_pfd = 0;
    for (auto [x, w] : nodi) {
      double t = 2190 + x * 2190, peso = w * 2190 / 4380;
      std::vector<double> q;
      for (const auto& ch : c)
        q.push_back(std::clamp((1 - p.beta) * ch.lambda_du * t + (1 - p.beta_d) * ch.lambda_dd * p.mttr, 0.0, 1.0));
      atteso_pfd += peso * almeno(q, k);
      for (std::size_t i = 0; i < c.size(); ++i) {
        std::vector<double> altri = q;
        altri.erase(altri.begin() + static_cast<std::ptrdiff_t>(i));
        atteso_pfh += peso * (1 - p.beta) * c[i].lambda_du * almeno(altri, k - 1);
      }
    }
    auto pfh = esteso_pfh_integra(p);
    auto pfd = esteso_pfd_integra(p);
    ASSERT_TRUE(pfh && pfd);
    vicino(pfh->first, atteso_pfh, 1e-12);
    vicino(pfd->first, atteso_pfd, 1e-12);
  }
}

TEST(Esteso, SubsystemWiring) {
  // Full coverage, no detected failures, MT = T: the simplified 1oo2 formula.
  IngressoSif s = estesa(sottosistema("1oo2", {dispositivo(2000), dispositivo(2000)}, 0.1));
  s.proof_test_interval.reset();
  auto r = sif_calcola(s);
  ASSERT_TRUE(r) << errore_calcolo_testo(r.error());
  vicino(r->ingresso.pfdSottosistema, std::pow(0.9 * 2e-6 * 8640, 2) / 3 + 0.1 * 2e-6 * 8640 / 2);
  EXPECT_EQ(r->modello, ModelloCalcolo::extended);
  EXPECT_FALSE(r->ingresso.espansionePfd);
  ASSERT_TRUE(r->ingresso.esteso);
  EXPECT_FALSE(r->ingresso.esteso->tempoMissioneDichiarato);
  EXPECT_EQ(r->ingresso.esteso->tempoMissioneOre, 8640);
  EXPECT_EQ(r->ingresso.esteso->coperturaProofTestMedia, 100);
  EXPECT_EQ(r->logica.modello, ModelloCalcolo::extended);
  EXPECT_FALSE(r->logica.esteso) << "an empty subsystem only changes its model";

  // beta_d out of 0..1 is ignored in favour of beta; a mission time of 0 counts as none.
  s.ingresso.beta_d = 1.5;
  s.mission_time_years = 0;
  r = sif_calcola(s);
  EXPECT_EQ(r->ingresso.esteso->betaD, 0.1);
  EXPECT_FALSE(r->ingresso.esteso->tempoMissioneDichiarato);
  s.mission_time_years = 2;
  r = sif_calcola(s);
  EXPECT_TRUE(r->ingresso.esteso->tempoMissioneDichiarato);
  EXPECT_EQ(r->ingresso.esteso->tempoMissioneOre, 17520);

  // Three channels voted 2oo2: two equal mean channels in the integration, three reported.
  IngressoSottosistema tre;
  tre.voting = "2oo2";
  tre.dispositivi.push_back(elemento(dispositivo(100), 3));
  r = sif_calcola(estesa(tre));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ingresso.n, 2u);
  EXPECT_EQ(r->ingresso.esteso->canali, 3u);
  EXPECT_EQ(r->ingresso.kPfh, 1u);

  // Coverage: weighted by λDU over the rows; λDD of devices in series adds up.
  IngressoDispositivo a = dispositivo(100), b = dispositivo(300);
  a.proof_test_coverage = 60;
  a.lambda_dd = 1000;
  b.lambda_dd = 500;
  r = sif_calcola(estesa(sottosistema("1oo1", {a, b})));
  vicino(r->ingresso.esteso->coperturaProofTestMedia, (100 * 60 + 300 * 100) / 400.0);
  vicino(r->ingresso.esteso->lambdaDdOra, 1.5e-6);
}

TEST(Esteso, FrequencyConstantInTimeIsItsOwnMean) {
  // A PFH entered as a round number sits on a band limit: its mean over the mission must be the number
  // itself, as in the simplified model, not a quadrature rounding just below the limit (1E-6 is SIL 1).
  IngressoDispositivo d = dispositivo(0);
  d.pfh_value_hdm = 1e-6;
  d.diagnostic_test_interval_hours_hdm = 8;
  IngressoSif s = estesa(sottosistema("1oo1", {d}));
  s.modalita_domanda = ModalitaDomanda::alta;
  s.mission_time_years = 3;
  auto v = sif_valuta(s);
  ASSERT_TRUE(v) << errore_calcolo_testo(v.error());
  EXPECT_EQ(v->dettaglio.pfhTotale, 1e-6);
  EXPECT_EQ(v->silProbabilistico, 1);

  // Constant terms of redundant groups: 2oo2 (k = 1) and the common cause of 1oo2.
  struct {
    std::uint32_t m, n;
    std::optional<double> indipendente;  // constant only when k = 1
  } casi[] = {{2, 2, 2 * ((1 - 0.1) * 1e-8)}, {1, 2, std::nullopt}};
  for (const auto& c : casi) {
    ParametriEsteso p;
    p.canali = {{1e-8, 2e-8, 1, c.n}};
    p.beta = 0.1;
    p.beta_d = 0.05;
    p.t_prova = 8640;
    p.tempo_missione = 8640 * 3;
    p.mttr = 8;
    p.m = c.m;
    p.n = c.n;
    auto r = esteso_pfh_integra(p);
    ASSERT_TRUE(r);
    if (c.indipendente) {
      EXPECT_EQ(r->first, *c.indipendente);
    }
    EXPECT_EQ(r->second, 0.05 * 2e-8 + 0.1 * 1e-8) << c.m << "oo" << c.n;
  }
}

// ---- bounds: inputs that would otherwise hang or exhaust memory ----

TEST(Esteso, MissionFarBeyondAPlantLifeIsAnInputError) {
  IngressoSif s = estesa(sottosistema("1oo2", {dispositivo(100), dispositivo(100)}, 0.1));
  s.mission_time_years = 1e9;  // a billion yearly intervals
  auto r = sif_calcola(s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().tipo, TipoErroreCalcolo::TempoMissioneEccessivo);
  EXPECT_EQ(r.error().sottosistema, 0);
  s.mission_time_years = 1000;
  EXPECT_FALSE(sif_calcola(s));
  s.mission_time_years = 20;
  s.proof_test_interval = 1;  // 240 monthly intervals
  EXPECT_TRUE(sif_calcola(s));

  ParametriEsteso p;
  p.canali = {{1e-6, 0, 0.5, 1}};
  p.t_prova = 1e-300;
  p.tempo_missione = 8760;
  auto e = esteso_pfd_integra(p);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().tipo, TipoErroreCalcolo::TempoMissioneEccessivo);
}

TEST(Esteso, LargeQuantitiesAreNotCopied) {
  IngressoSottosistema serie;
  serie.voting = "1oo1";
  serie.dispositivi.push_back(elemento(dispositivo(1e-3), 4'000'000'000'000'000));
  auto r = sif_calcola(estesa(serie));
  ASSERT_TRUE(r) << errore_calcolo_testo(r.error());
  EXPECT_EQ(r->ingresso.esteso->canali, 4'000'000'000'000'000u);
  vicino(r->ingresso.pfhSottosistema, 4e15 * 1e-12, 1e-12);

  IngressoSottosistema coppia;
  coppia.voting = "1oo2";
  coppia.dispositivi.push_back(elemento(dispositivo(100), 4'000'000'000'000'000));
  EXPECT_TRUE(sif_calcola(estesa(coppia)));
}

TEST(Esteso, GroupsBeyondTheBoundAreRefused) {
  IngressoSottosistema grande;
  grande.voting = "2oo300";
  grande.dispositivi.push_back(elemento(dispositivo(100), 300));
  auto r = sif_calcola(estesa(grande));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().tipo, TipoErroreCalcolo::GruppoTroppoGrande);
  EXPECT_EQ(r.error().valore, 300u);
  EXPECT_EQ(errore_calcolo_testo(r.error()),
            "The voting group in input subsystem has 300 channels; the extended model accepts at most 256.");

  // The largest groups accepted still evaluate: 2oo200 and 1oo256 (each a few million table steps).
  for (const char* voting : {"2oo200", "1oo256", "128oo256"}) {
    IngressoSottosistema g;
    g.voting = voting;
    std::uint32_t canali = std::string(voting) == "2oo200" ? 200 : 256;
    g.dispositivi.push_back(elemento(dispositivo(100), canali));
    g.beta = 0.05;
    auto v = sif_calcola(estesa(g));
    ASSERT_TRUE(v) << voting << " " << errore_calcolo_testo(v.error());
    EXPECT_TRUE(std::isfinite(v->ingresso.pfhSottosistema)) << voting;
  }
}
