// Worked examples printed in the IEC guide, recomputed by the engine so that the printed digits stay true.
#include <gtest/gtest.h>

#include <cmath>

#include "qrv-calc/conformita.h"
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

  // A SIF inside the SIL 1 band but above the required 0.02 leaves the scenario unacceptable.
  RisultatoLopa sif_debole = lopa_calcola({0.5, 1e-5, {0.1, 0.01, 0.05}});
  come_stampato(sif_debole.frequenza_mitigata, 2.5e-5, 2);
  EXPECT_EQ(sif_debole.stato, StatoLopa::non_accettabile);
}

TEST(GuidaEsempi, CompositeValveWithRedundantSolenoids) {
  IngressoDispositivo valvola = dispositivo(50);
  valvola.arch_type = TipoArchitettura::A;
  valvola.sff_hft0 = 0.95;
  IngressoDispositivo elettrovalvola = dispositivo(300);
  elettrovalvola.sff_hft0 = 0.70;

  RisultatoMoon r =
      sottosistema_moon_calcola({elemento(valvola, 1, "1oo1"), elemento(elettrovalvola, 2, "1oo2", 0.1)});
  ASSERT_EQ(r.righe.size(), 2u);
  come_stampato(r.righe[0].pfdRiga, 2.16e-4, 3);
  come_stampato(r.righe[1].pfdRiga, 1.314e-4, 4);
  come_stampato(r.pfd, 3.474e-4, 4);
  ASSERT_EQ(r.architettura.size(), 2u);
  EXPECT_EQ(r.architettura[0].hftEffettiva, 0);
  EXPECT_EQ(r.architettura[1].hftEffettiva, 1);
  EXPECT_EQ(r.architettura[0].sffSil, 3);
  EXPECT_EQ(r.architettura[1].sffSil, 2);
  EXPECT_TRUE(r.tipo_b);
  EXPECT_EQ(r.hft, 0);
  EXPECT_EQ(r.sil, 2);
}

TEST(GuidaEsempi, TransmittersOneOutOfTwo) {
  auto v = sif_valuta(sif(sottosistema("1oo2", {dispositivo(300), dispositivo(300)}, 0.1)));
  ASSERT_TRUE(v);
  const RisultatoSottosistema& ingresso = v->dettaglio.ingresso;
  come_stampato(2 * ingresso.qInd, 2.333e-3, 4);  // (1 - β) λ T
  come_stampato(ingresso.termineIndipendente, 1.814e-6, 4);
  come_stampato(ingresso.termineCausaComune, 1.296e-4, 4);
  come_stampato(ingresso.pfdSottosistema, 1.314e-4, 4);
}

TEST(GuidaEsempi, SubsystemSumAndLoopSil) {
  IngressoSif s = sif(sottosistema("1oo2", {dispositivo(300), dispositivo(300)}, 0.1));
  s.logica = sottosistema("1oo1", {dispositivo(10)});
  s.uscita = sottosistema("1oo1", {dispositivo(200)});
  auto v = sif_valuta(s);
  ASSERT_TRUE(v);
  come_stampato(v->dettaglio.ingresso.pfdSottosistema, 1.3141e-4, 5);
  come_stampato(v->dettaglio.logica.pfdSottosistema, 4.32e-5, 3);
  come_stampato(v->dettaglio.uscita.pfdSottosistema, 8.64e-4, 3);
  come_stampato(v->dettaglio.pfdTotale, 1.0386e-3, 5);
  EXPECT_EQ(v->silProbabilistico, 2);
  EXPECT_EQ(v->silLoop, 2);
  EXPECT_EQ(v->vincoloDeterminante, VincoloDeterminante::probability);
  EXPECT_EQ(std::lround(100 * v->dettaglio.uscita.pfdSottosistema / v->dettaglio.pfdTotale), 83);
}

TEST(GuidaEsempi, ProofTestIntervalTable) {
  struct {
    std::int64_t mesi;
    double uno, indipendente, comune, totale;
  } righe[] = {{6, 2.16e-4, 4.535e-7, 6.48e-5, 6.525e-5},
               {12, 4.32e-4, 1.814e-6, 1.296e-4, 1.314e-4},
               {24, 8.64e-4, 7.256e-6, 2.592e-4, 2.665e-4}};
  for (const auto& r : righe) {
    IngressoSif singolo = sif(sottosistema("1oo1", {dispositivo(100)}));
    singolo.proof_test_interval = r.mesi;
    auto a = sif_valuta(singolo);
    IngressoSif coppia = sif(sottosistema("1oo2", {dispositivo(300), dispositivo(300)}, 0.1));
    coppia.proof_test_interval = r.mesi;
    auto b = sif_valuta(coppia);
    ASSERT_TRUE(a && b) << r.mesi;
    come_stampato(a->dettaglio.pfdTotale, r.uno, 3);
    come_stampato(b->dettaglio.ingresso.termineIndipendente, r.indipendente, 4);
    come_stampato(b->dettaglio.ingresso.termineCausaComune, r.comune, 4);
    come_stampato(b->dettaglio.pfdTotale, r.totale, 4);
  }
}

TEST(GuidaEsempi, SpuriousTripsOfRedundantTransmitters) {
  auto trasmettitore = [] {
    IngressoDispositivo d = dispositivo(100);
    d.lambda_sd = 2000;  // 2.0E-6 per hour
    return d;
  };
  struct {
    const char* voting;
    int canali;
    double ora, anno;
    int cifre_ora;
  } casi[] = {{"1oo2", 2, 3.8e-6, 3.329e-2, 2}, {"2oo3", 3, 2.0016e-7, 1.753e-3, 5}};
  for (const auto& c : casi) {
    std::vector<IngressoDispositivo> dispositivi(c.canali, trasmettitore());
    IngressoSif s = sif(sottosistema(c.voting, dispositivi, 0.1));
    s.mttr_hours = 8;
    auto v = sif_valuta(s);
    ASSERT_TRUE(v) << c.voting;
    ASSERT_TRUE(v->dettaglio.spurio.has_value());
    come_stampato(v->dettaglio.spurio->totaleOra, c.ora, c.cifre_ora);
    come_stampato(v->dettaglio.spurio->totaleAnno, c.anno, 4);
  }
}

TEST(GuidaEsempi, EndToEndHighPressureSif) {
  IngressoSif s = sif(sottosistema("2oo3", {dispositivo(300), dispositivo(300), dispositivo(300)}, 0.05));
  s.logica = sottosistema("1oo1", {dispositivo(10)});
  s.uscita = sottosistema("1oo2", {dispositivo(500), dispositivo(500)}, 0.1);
  auto v = sif_valuta(s);
  ASSERT_TRUE(v);
  const RisultatoSif& d = v->dettaglio;
  come_stampato(d.ingresso.termineIndipendente, 6.063e-6, 4);
  come_stampato(d.ingresso.pfdSottosistema, 7.086e-5, 4);
  come_stampato(d.logica.pfdSottosistema, 4.32e-5, 3);
  come_stampato(d.uscita.termineIndipendente, 5.039e-6, 4);
  come_stampato(d.uscita.pfdSottosistema, 2.210e-4, 4);
  come_stampato(d.pfdTotale, 3.351e-4, 4);
  EXPECT_EQ(std::lround(1 / d.pfdTotale), 2984);
  EXPECT_EQ(std::lround(100 * d.uscita.pfdSottosistema / d.pfdTotale), 66);
  EXPECT_EQ(v->silProbabilistico, 3);
  EXPECT_EQ(v->silLoop, 3);
  EXPECT_EQ(v->vincoloDeterminante, VincoloDeterminante::tie);

  // Against the SRS sheet of the same SIF: HFT 1, 0 and 1 meet the minimum for SIL 2 in low demand,
  // capability 3 meets the target, and the SRS values agree with the design.
  RequisitiSrs srs{.process_safety_time = 60,
                   .demand_rate = 0.05,
                   .max_spurious_trip_rate = 0.1,
                   .pfd_target = 5e-3,
                   .proof_test_interval = 12,
                   .response_time_requirement = 30,
                   .sil_requirement = 2};
  CapacitaDispositivi capacita{std::vector<std::optional<std::uint8_t>>(3, 3), {3}, {3, 3}};
  Conformita c = conformita_verifica(s, d, capacita, srs);
  std::vector<std::string> hft, srs_ok;
  int sc_ok = 0;
  for (const Controllo& k : c.controlli) {
    if (k.codice == "hft_minima") {
      EXPECT_EQ(k.esito, Esito::ok) << *k.sottosistema;
      hft.push_back(k.parametri.at("hft"));
    } else if (k.codice == "capacita_sistematica") {
      sc_ok += k.esito == Esito::ok;
    } else if (k.esito == Esito::ok) {
      srs_ok.push_back(k.codice);
    }
  }
  EXPECT_EQ(hft, (std::vector<std::string>{"1", "0", "1"}));
  EXPECT_EQ(sc_ok, 6);
  EXPECT_EQ(srs_ok, (std::vector<std::string>{"srs_sil", "srs_proof_test", "srs_tempo_risposta", "srs_misura_target",
                                              "modo_domanda"}));
}

TEST(GuidaEsempi, DetectedFailuresInTheExtendedModel) {
  IngressoDispositivo d = dispositivo(100);
  d.lambda_dd = 400;
  IngressoSif s = sif(sottosistema("1oo1", {d}));
  s.detected_failures_trip = false;
  s.mttr_hours = 8;
  auto semplificato = sif_valuta(s);
  s.modello = ModelloCalcolo::extended;
  auto esteso = sif_valuta(s);
  ASSERT_TRUE(semplificato && esteso);
  come_stampato(semplificato->dettaglio.pfdTotale, 4.32e-4, 3);
  come_stampato(esteso->dettaglio.pfdTotale, 4.352e-4, 4);

  // A month to repair a detected failure: the detected term alone is 2.88E-4.
  s.mttr_hours = 720;
  auto lento = sif_valuta(s);
  ASSERT_TRUE(lento);
  come_stampato(lento->dettaglio.pfdTotale - 4.32e-4, 2.88e-4, 3);
}

TEST(GuidaEsempi, SimplifiedFormulasOfTheCommonArchitectures) {
  // The closed forms of the table of simplified formulas, against the engine's general MooN formula.
  const double lambda = 3e-7, T = 8640, beta = 0.1, x = (1 - beta) * lambda * T, ccf = beta * lambda * T / 2;
  struct {
    const char* voting;
    int canali;
    double pfd;
  } casi[] = {{"1oo1", 1, lambda * T / 2},
              {"1oo2", 2, x * x / 3 + ccf},
              {"2oo2", 2, x + ccf},
              {"2oo3", 3, x * x + ccf},
              {"1oo3", 3, x * x * x / 4 + ccf}};
  for (const auto& c : casi) {
    auto v = sif_valuta(sif(sottosistema(c.voting, std::vector<IngressoDispositivo>(c.canali, dispositivo(300)), beta)));
    ASSERT_TRUE(v) << c.voting;
    EXPECT_NEAR(v->dettaglio.pfdTotale, c.pfd, c.pfd * 1e-12) << c.voting;
  }
}

TEST(GuidaEsempi, UntestedShareOverTheMissionTime) {
  // One channel tested every 12 months over a mission of exactly 15 intervals; the extended model is
  // linear in the coverage, so the untested share is (1 - c) PFD(c = 0) / PFD(c).
  auto pfd = [](double copertura, double lambda_dd) {
    IngressoDispositivo d = dispositivo(100);
    d.proof_test_coverage = copertura;
    d.lambda_dd = lambda_dd;
    IngressoSif s = sif(sottosistema("1oo1", {d}));
    s.modello = ModelloCalcolo::extended;
    s.mission_time_years = 15 * 8640 / 8760.0;
    s.mttr_hours = 8;
    auto v = sif_valuta(s);
    EXPECT_TRUE(v);
    return v ? v->dettaglio.pfdTotale : 0.0;
  };
  const double T = 8640, TM = 15 * T, lambda = 1e-7;
  const double mai = pfd(0, 0), sempre = pfd(100, 0);
  EXPECT_NEAR(sempre, lambda * T / 2, 1e-15);
  EXPECT_NEAR(mai, lambda * TM / 2, 1e-14);
  struct {
    double copertura, quota;
  } righe[] = {{95, 44.1}, {90, 62.5}, {70, 86.5}};
  for (const auto& r : righe) {
    double c = r.copertura / 100, p = pfd(r.copertura, 0);
    EXPECT_NEAR(p, c * sempre + (1 - c) * mai, p * 1e-9);
    come_stampato(100 * (1 - c) * mai / p, r.quota, 3);
  }
  // The single-channel form with detected failures: λDD MTTR + PTC λDU T1 / 2 + (1 - PTC) λDU TM / 2.
  double atteso = 4e-7 * 8 + 0.9 * lambda * T / 2 + 0.1 * lambda * TM / 2;
  EXPECT_NEAR(pfd(90, 400), atteso, atteso * 1e-9);
}

TEST(GuidaEsempi, Route1hTableAndRoute2h) {
  // Rows by SFF band (a value inside each band, and an absent SFF read as the first), columns type A
  // HFT 0..2 then type B HFT 0..2; 0 is "not allowed".
  struct {
    std::optional<double> sff;
    int sil[6];
  } righe[] = {{std::nullopt, {1, 2, 3, 0, 1, 2}}, {0.59, {1, 2, 3, 0, 1, 2}}, {0.60, {2, 3, 4, 1, 2, 3}},
               {0.899, {2, 3, 4, 1, 2, 3}},        {0.90, {3, 4, 4, 2, 3, 4}},  {0.99, {3, 4, 4, 3, 4, 4}}};
  for (const auto& r : righe)
    for (int colonna = 0; colonna < 6; ++colonna) {
      IngressoDispositivo d;
      d.arch_type = colonna < 3 ? TipoArchitettura::A : TipoArchitettura::B;
      d.hft = colonna % 3;
      d.sff_hft0 = r.sff;
      EXPECT_EQ(dispositivo_sil_architetturale(d), r.sil[colonna]) << r.sff.value_or(-1) << " " << colonna;
    }

  // An HFT outside 0 to 2 gives SIL 1 whatever the type and the SFF.
  for (std::int64_t hft : {-1, 3}) {
    IngressoDispositivo d;
    d.arch_type = TipoArchitettura::A;
    d.sff_hft0 = 0.995;
    d.hft = hft;
    EXPECT_EQ(dispositivo_sil_architetturale(d), 1) << hft;
  }

  // Route 2H: SIL 4 from element HFT 2, 3 from 1, 2 from 0, without the SFF.
  for (auto [hft, sil] : {std::pair{0, 2}, std::pair{1, 3}, std::pair{2, 4}}) {
    IngressoDispositivo d;
    d.route = Route::R2H;
    d.hft = hft;
    EXPECT_EQ(dispositivo_sil_architetturale(d), sil) << hft;
  }
}

TEST(GuidaEsempi, DefaultRiskMatrixAsPrinted) {
  // Rows from severity 5 down to 1, columns likelihood 1 to 5: risk level and SIL target.
  using L = LivelloRischio;
  const std::pair<L, int> tabella[5][5] = {
      {{L::medium, 2}, {L::high, 2}, {L::high, 3}, {L::very_high, 3}, {L::very_high, 4}},
      {{L::medium, 1}, {L::medium, 2}, {L::high, 2}, {L::high, 3}, {L::very_high, 3}},
      {{L::low, 1}, {L::medium, 1}, {L::medium, 2}, {L::high, 2}, {L::high, 3}},
      {{L::low, 0}, {L::low, 1}, {L::medium, 1}, {L::medium, 2}, {L::high, 2}},
      {{L::low, 0}, {L::low, 0}, {L::low, 1}, {L::medium, 1}, {L::medium, 2}}};
  for (int riga = 0; riga < 5; ++riga)
    for (int probabilita = 1; probabilita <= 5; ++probabilita) {
      auto cella = matrice_rischio_cella(5 - riga, probabilita);
      ASSERT_TRUE(cella);
      EXPECT_EQ(cella->first, tabella[riga][probabilita - 1].first) << 5 - riga << " " << probabilita;
      EXPECT_EQ(cella->second, tabella[riga][probabilita - 1].second) << 5 - riga << " " << probabilita;
    }
}

TEST(GuidaEsempi, SilBandsAndMinimumHftAsPrinted) {
  // Each row: SIL, the PFDavg and PFH bands (lower limit included, upper excluded), and the minimum HFT
  // in low and in high demand.
  struct {
    int sil;
    double pfd_da, pfd_a, pfh_da, pfh_a;
    std::uint64_t hft_bassa, hft_alta;
  } righe[] = {{4, 1e-5, 1e-4, 1e-9, 1e-8, 2, 2},
               {3, 1e-4, 1e-3, 1e-8, 1e-7, 1, 1},
               {2, 1e-3, 1e-2, 1e-7, 1e-6, 0, 1},
               {1, 1e-2, 1e-1, 1e-6, 1e-5, 0, 0}};
  for (const auto& r : righe) {
    EXPECT_EQ(sil_da_metrica(r.pfd_da, ModalitaDomanda::bassa), r.sil);
    EXPECT_EQ(sil_da_metrica(r.pfd_a * 0.999, ModalitaDomanda::bassa), r.sil);
    EXPECT_EQ(sil_da_metrica(r.pfh_da, ModalitaDomanda::alta), r.sil);
    EXPECT_EQ(sil_da_metrica(r.pfh_a * 0.999, ModalitaDomanda::alta), r.sil);
    EXPECT_EQ(hft_richiesta(r.sil, ModalitaDomanda::bassa), r.hft_bassa) << r.sil;
    EXPECT_EQ(hft_richiesta(r.sil, ModalitaDomanda::alta), r.hft_alta) << r.sil;
  }
}
