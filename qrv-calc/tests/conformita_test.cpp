// Compliance checks: minimum HFT, systematic capability, SRS values and spurious trip rate.
#include <gtest/gtest.h>

#include <functional>

#include "qrv-calc/conformita.h"
#include "qrv-calc/sif.h"
#include "prova.h"

using namespace qrv::calc;
using namespace qrv::calc::prova;

namespace {

// The default is a 1oo1 input built from `dispositivo(100)`, with no SRS. `sc` holds the
// capability list per subsystem: 3 for the input's first device, and empty for logic and output.
struct Scenario {
  IngressoSif sif = prova::sif(sottosistema("1oo1", {dispositivo(100)}));
  std::optional<RequisitiSrs> srs;
  CapacitaDispositivi sc{{{3}, {}, {}}};
};

// The base SRS is meant to pass its checks. Example: a response time of 1.5 against a process
// safety time of 3 is exactly half, which the table below expects as ok.
RequisitiSrs srs_base() {
  RequisitiSrs s;
  s.sil_requirement = 2;
  s.pfd_target = 1e-2;
  s.proof_test_interval = 12;
  s.response_time_requirement = 1.5;
  s.process_safety_time = 3;
  s.demand_rate = 0.1;
  s.max_spurious_trip_rate = 1;
  return s;
}

// The SIF is computed and then checked against the scenario's capability list and optional SRS.
Conformita esegui(const Scenario& s) {
  auto r = sif_calcola(s.sif);
  EXPECT_TRUE(r) << errore_calcolo_testo(r.error());
  return conformita_verifica(s.sif, *r, s.sc, s.srs);
}

// Codes such as "hft_minima" repeat once per subsystem, so this returns the first match, the
// input's.
const Controllo* trova(const Conformita& c, const std::string& codice) {
  for (const auto& k : c.controlli)
    if (k.codice == codice) return &k;
  return nullptr;
}

}  // namespace

// Each case starts from a fresh default scenario, changes it, and checks the outcome and message
// code of the first matching check. The overall outcome must be at least as severe as that check.
TEST(Conformita, EdgeCases) {
  struct Caso {
    const char* nome;
    std::function<void(Scenario&)> prepara;
    const char* codice;
    Esito esito;
    const char* messaggio;
  };
  auto sil3 = [](Scenario& s) { s.sif.sil_target = 3; };
  // Target SIL 3, input 1oo2 of SC 2 devices declared independent, with the given justification.
  auto sc_ridondante = [](std::string giustificazione) {
    return [giustificazione](Scenario& s) {
      s.sif.sil_target = 3;
      s.sif.ingresso = sottosistema("1oo2", {dispositivo(100), dispositivo(100)}, 0.1);
      s.sif.ingresso.sc_independence = true;
      s.sif.sc_justification = giustificazione;
      // Both input devices get SC 2, one below the target.
      s.sc[0] = {2, 2};
    };
  };
  // Each SRS case changes a single field of the base SRS.
  auto con_srs = [](std::function<void(RequisitiSrs&)> f) {
    return [f](Scenario& s) {
      s.srs = srs_base();
      f(*s.srs);
    };
  };
  Caso casi[] = {
      {"2oo3 for SIL 3",
       [](Scenario& s) {
         // The parameters test below shows 2oo3 contributing a voting HFT of 1, which meets the
         // required HFT of 1 for SIL 3.
         s.sif.sil_target = 3;
         s.sif.ingresso = sottosistema("2oo3", {dispositivo(100), dispositivo(100), dispositivo(100)}, 0.1);
       },
       "hft_minima", Esito::ok, "hft_ok"},
      {"1oo1 SIL 2 device for SIL 3",
       [](Scenario& s) {
         s.sif.sil_target = 3;
         s.sif.ingresso = sottosistema("1oo1", {dispositivo(100, 2)});
       },
       "hft_minima", Esito::non_conforme, "hft_insufficiente"},
      {"1oo1 SIL 3 device for SIL 3", sil3, "hft_minima", Esito::avviso, "hft_via_61508"},
      {"SIL 2 high demand needs HFT 1",
       [](Scenario& s) {
         // High demand needs the PFH value and the diagnostic interval, or the calculation fails
         // before any check runs.
         s.sif.modalita_domanda = ModalitaDomanda::alta;
         s.sif.ingresso.dispositivi[0].dispositivo.pfh_value_hdm = 1e-8;
         s.sif.ingresso.dispositivi[0].dispositivo.diagnostic_test_interval_hours_hdm = 8;
         s.sif.ingresso.dispositivi[0].dispositivo.sff_sil = 1;
       },
       "hft_minima", Esito::non_conforme, "hft_insufficiente"},
      {"SIL 2 low demand needs HFT 0", [](Scenario&) {}, "hft_minima", Esito::ok, "hft_ok"},
      {"empty subsystem", [](Scenario& s) { s.sif.ingresso.dispositivi.clear(); }, "hft_minima", Esito::da_verificare,
       "sottosistema_vuoto"},
      {"SC 3 for SIL 3", sil3, "capacita_sistematica", Esito::ok, "sc_ok"},
      {"SC absent", [](Scenario& s) { s.sc[0] = {std::nullopt}; }, "capacita_sistematica", Esito::da_verificare,
       "sc_mancante"},
      {"SC 2 in 1oo1 for SIL 3",
       [](Scenario& s) {
         s.sif.sil_target = 3;
         // A single SC 2 device with no redundancy cannot reach SIL 3.
         s.sc[0] = {2};
       },
       "capacita_sistematica", Esito::non_conforme, "sc_non_conforme"},
      {"SC 2 in 1oo2, independence and justification", sc_ridondante(" diverse technology "), "capacita_sistematica",
       Esito::avviso, "sc_n_piu_1"},
      {"SC 2 in 1oo2 without justification", sc_ridondante(" \u00a0"), "capacita_sistematica", Esito::avviso,
       "sc_n_piu_1_senza_giustificazione"},
      {"no SRS", [](Scenario&) {}, "srs_presente", Esito::da_verificare, "srs_assente"},
      {"SRS SIL differs", con_srs([](RequisitiSrs& r) { r.sil_requirement = 3; }), "srs_sil", Esito::non_conforme,
       "srs_sil_diverso"},
      {"SRS 12 months, SIF 24",
       [](Scenario& s) {
         s.srs = srs_base();
         // A SIF interval longer than the SRS interval is expected as a warning, while the reverse
         // is not conforming.
         s.sif.proof_test_interval = 24;
       },
       "srs_proof_test", Esito::avviso, "srs_pt_conservativo"},
      {"SRS 24 months, SIF 12", con_srs([](RequisitiSrs& r) { r.proof_test_interval = 24; }), "srs_proof_test",
       Esito::non_conforme, "srs_pt_diverso"},
      {"SIF without interval",
       [](Scenario& s) {
         s.srs = srs_base();
         // With no interval on the SIF, the proof-test check only warns.
         s.sif.proof_test_interval.reset();
       },
       "srs_proof_test", Esito::avviso, "srs_pt_sif_assente"},
      {"response 1.5 of 3", con_srs([](RequisitiSrs&) {}), "srs_tempo_risposta", Esito::ok, "tempo_risposta_ok"},
      {"response 2 of 3", con_srs([](RequisitiSrs& r) { r.response_time_requirement = 2; }), "srs_tempo_risposta",
       Esito::avviso, "tempo_risposta_oltre_meta"},
      {"response 3 of 3", con_srs([](RequisitiSrs& r) { r.response_time_requirement = 3; }), "srs_tempo_risposta",
       Esito::avviso, "tempo_risposta_oltre_pst"},
      {"no process safety time", con_srs([](RequisitiSrs& r) { r.process_safety_time = 0; }), "srs_tempo_risposta",
       Esito::da_verificare, "pst_mancante"},
      {"no response time", con_srs([](RequisitiSrs& r) { r.response_time_requirement = 0; }), "srs_tempo_risposta",
       Esito::da_verificare, "tempo_risposta_mancante"},
      {"target 1e-3 for SIL 3",
       [](Scenario& s) {
         s.sif.sil_target = 3;
         s.srs = srs_base();
         // This is slightly above the SIL 3 limit of 1e-3, yet still expected as ok: a relative
         // excess of 1e-10 is tolerated.
         s.srs->pfd_target = 1e-3 * (1 + 1e-10);
       },
       "srs_misura_target", Esito::ok, "misura_target_ok"},
      {"target 5e-5 for SIL 3",
       [](Scenario& s) {
         s.sif.sil_target = 3;
         s.srs = srs_base();
         // A target stricter than the SIL 3 band is expected as a warning.
         s.srs->pfd_target = 5e-5;
       },
       "srs_misura_target", Esito::avviso, "misura_target_piu_severa"},
      {"target 2e-3 for SIL 3",
       [](Scenario& s) {
         s.sif.sil_target = 3;
         s.srs = srs_base();
         // A target of 2e-3 lies in the SIL 2 band, outside SIL 3, so it is not conforming.
         s.srs->pfd_target = 2e-3;
       },
       "srs_misura_target", Esito::non_conforme, "misura_target_fuori_banda"},
      {"demand 1 in low demand", con_srs([](RequisitiSrs& r) { r.demand_rate = 1; }), "modo_domanda", Esito::ok,
       "modo_domanda_ok"},
      {"demand 2 in low demand", con_srs([](RequisitiSrs& r) { r.demand_rate = 2; }), "modo_domanda", Esito::avviso,
       "domanda_alta_in_bassa"},
      {"demand 1 in high demand",
       [](Scenario& s) {
         s.sif.modalita_domanda = ModalitaDomanda::alta;
         s.sif.ingresso.dispositivi[0].dispositivo.pfh_value_hdm = 1e-8;
         s.sif.ingresso.dispositivi[0].dispositivo.diagnostic_test_interval_hours_hdm = 8;
         s.srs = srs_base();
         s.srs->demand_rate = 1;
         // The high-demand target is set to 1e-6 so the SRS measure matches the SIL 2 PFH band
         // limit.
         s.srs->pfd_target = 1e-6;
       },
       "modo_domanda", Esito::info, "domanda_bassa_in_alta"},
      {"no demand rate", con_srs([](RequisitiSrs& r) { r.demand_rate.reset(); }), "modo_domanda", Esito::da_verificare,
       "frequenza_domanda_mancante"},
      {"no safe failure rates", [](Scenario&) {}, "intervento_spurio", Esito::da_verificare, "str_non_calcolabile"},
      {"trip rate within the maximum",
       [](Scenario& s) {
         // 1000 FIT is 1e-6 per hour. With 1oo1 that gives 1e-6 × 8760 = 0.00876 trips per year,
         // within the maximum of 1.
         s.sif.ingresso.dispositivi[0].dispositivo.lambda_su = 1000;
         s.srs = srs_base();
       },
       "intervento_spurio", Esito::ok, "str_ok"},
      {"trip rate above the maximum",
       [](Scenario& s) {
         s.sif.ingresso.dispositivi[0].dispositivo.lambda_su = 1000;
         s.srs = srs_base();
         // 0.00876 per year exceeds 1e-3.
         s.srs->max_spurious_trip_rate = 1e-3;
       },
       "intervento_spurio", Esito::avviso, "str_oltre_massimo"},
      {"no maximum trip rate",
       [](Scenario& s) {
         s.sif.ingresso.dispositivi[0].dispositivo.lambda_su = 1000;
         s.srs = srs_base();
         // A maximum of 0 reads as missing, not as a limit.
         s.srs->max_spurious_trip_rate = 0;
       },
       "intervento_spurio", Esito::da_verificare, "str_massimo_mancante"},
  };
  for (const auto& c : casi) {
    Scenario s;
    c.prepara(s);
    Conformita conf = esegui(s);
    const Controllo* k = trova(conf, c.codice);
    // Without the check, the later lines would dereference a null pointer, so the test stops here.
    ASSERT_TRUE(k) << c.nome;
    EXPECT_EQ(k->esito, c.esito) << c.nome;
    EXPECT_EQ(k->messaggio, c.messaggio) << c.nome;
    EXPECT_GE(conf.esito, k->esito) << c.nome;
  }
}

TEST(Conformita, ParametersAndOverallOutcome) {
  Scenario s;
  s.sif.sil_target = 3;
  s.sif.ingresso = sottosistema("2oo3", {dispositivo(100), dispositivo(100), dispositivo(100)}, 0.1);
  // The tag is set on the second device so that the capability check is expected at device index
  // 1.
  s.sif.ingresso.dispositivi[1].tag = "PT-102";
  s.sc[0] = {3, 3};
  Conformita c = esegui(s);
  // The expected parameters give hft 1 as internal 0 plus voting 1, against a required 1.
  const Controllo* h = trova(c, "hft_minima");
  EXPECT_EQ(h->sottosistema, "input");
  EXPECT_EQ(h->parametri, (std::map<std::string, std::string>{{"hft", "1"}, {"hftInterno", "0"}, {"hftVoting", "1"},
                                                              {"m", "2"}, {"n", "3"}, {"richiesta", "1"},
                                                              {"silArchitetturale", "3"}, {"silTarget", "3"},
                                                              {"voting", "2oo3"}}));
  // The logic and output subsystems are empty; the third device has no capability (beyond the list).
  EXPECT_EQ(c.controlli[1].messaggio, "sottosistema_vuoto");
  // The checks are expected in this order: "hft_minima" for the three subsystems first, then
  // "capacita_sistematica" for each input device from index 3 on.
  EXPECT_EQ(c.controlli[1].sottosistema, "logic");
  const Controllo& sc = c.controlli[4];
  EXPECT_EQ(sc.codice, "capacita_sistematica");
  EXPECT_EQ(sc.indiceDispositivo, 1u);
  EXPECT_EQ(sc.parametri.at("tag"), "PT-102");
  EXPECT_EQ(sc.parametri.at("dispositivo"), "T D");
  // The device without a capability shows "—" and must be verified, and that outcome also becomes
  // the overall outcome.
  EXPECT_EQ(c.controlli[5].parametri.at("sc"), "\u2014");
  EXPECT_EQ(c.controlli[5].esito, Esito::da_verificare);
  EXPECT_EQ(c.esito, Esito::da_verificare);

  // Target SIL 0 without SRS: one "srs_presente", no target measure.
  Scenario zero;
  // SIL 0 has no band, so no target-measure check appears even after an SRS is added.
  zero.sif.sil_target = 0;
  Conformita z = esegui(zero);
  int presenti = 0;
  for (const auto& k : z.controlli) presenti += k.codice == "srs_presente";
  EXPECT_EQ(presenti, 1);
  EXPECT_FALSE(trova(z, "srs_misura_target"));
  zero.srs = srs_base();
  EXPECT_FALSE(trova(esegui(zero), "srs_misura_target"));

  // Calculable trip rate without SRS: no check. Outcome of a list: the most severe; none gives ok.
  Scenario calcolabile;
  // Unlike the "no safe failure rates" case, a calculable trip rate with no SRS gives no trip-rate
  // check at all.
  calcolabile.sif.ingresso.dispositivi[0].dispositivo.lambda_su = 1000;
  EXPECT_FALSE(trova(esegui(calcolabile), "intervento_spurio"));
  Conformita vuota;
  EXPECT_EQ(vuota.esito, Esito::ok);
  // An empty subsystem text leaves the check without a subsystem.
  controllo_aggiungi(vuota, "x", "", Esito::info, "m", {});
  EXPECT_EQ(vuota.controlli.back().sottosistema, std::nullopt);
  EXPECT_STREQ(esito_testo(Esito::da_verificare), "da_verificare");
}

TEST(Conformita, SubsystemHft) {
  RisultatoSottosistema r;
  r.m = 1;
  r.n = 2;
  RisultatoDispositivo a, b;
  a.hft = 1;
  b.hft = 0;
  r.dispositivi = {a, b};
  // With no devices, and in the case of the large quantity below, the expected values equal n − m:
  // 2 − 1 = 1, 4 − 1 = 3, and 1 − 1 = 0.
  EXPECT_EQ(hft_sottosistema_calcola(r), 2u);  // (0 + 1) + (1 + 1) - 1
  r.dispositivi.clear();
  EXPECT_EQ(hft_sottosistema_calcola(r), 1u);
  // Large quantities are counted, not copied.
  RisultatoDispositivo molti;
  molti.quantita = 4'000'000'000'000;
  molti.hft = 0;
  r.dispositivi = {molti};
  r.m = 1;
  r.n = 4;
  EXPECT_EQ(hft_sottosistema_calcola(r), 3u);
  r.n = 1;
  EXPECT_EQ(hft_sottosistema_calcola(r), 0u);
  // This shows SIL 2 needing HFT 1 in high demand and HFT 0 in low demand.
  EXPECT_EQ(hft_richiesta(2, ModalitaDomanda::alta), 1u);
  EXPECT_EQ(hft_richiesta(2, ModalitaDomanda::bassa), 0u);
}
