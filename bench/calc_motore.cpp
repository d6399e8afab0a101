// Speed of the SIL calculation engine, against its floors:
// - simplified model: SIF evaluations per second (3 subsystems of 4 devices, one of them a 2oo3 group),
//   floor 200,000 per second on one core;
// - extended model: a 1oo2 group over 20 years of monthly tests (under 1 ms), a 2oo3 high-demand group,
//   and the worst input the model accepts, found by searching the group sizes (under 100 ms).
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "qrv-calc/esteso.h"
#include "qrv-calc/sif.h"

using namespace qrv::calc;

namespace {

IngressoDispositivo dispositivo(double fit) {
  IngressoDispositivo d;
  d.manufacturer = "Bench";
  d.model = "D";
  d.lambda_du = fit;
  d.lambda_dd = fit * 2;
  d.lambda_sd = fit;
  d.lambda_su = fit / 2;
  d.test_interval = 12;
  d.sil_capable = 3;
  d.sff_sil = 2;
  return d;
}

IngressoSottosistema sottosistema(const char* voting, int dispositivi, double fit) {
  IngressoSottosistema s;
  s.voting = voting;
  s.beta = 0.1;
  for (int i = 0; i < dispositivi; ++i) {
    IngressoElemento e;
    e.dispositivo = dispositivo(fit + i);
    e.tag = "TT-10" + std::to_string(i);
    s.dispositivi.push_back(e);
  }
  return s;
}

double cpu_ora() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// CPU time of this thread: on a machine shared with other work the wall clock over-counts.
template <typename F>
double secondi(F&& f) {
  double t0 = cpu_ora();
  f();
  return cpu_ora() - t0;
}


// Time of one run of both integrations, the best of `volte`.
double tempo_esteso(const ParametriEsteso& p, int volte, bool& accettato) {
  double migliore = 1e300;
  accettato = true;
  for (int i = 0; i < volte; ++i) {
    double t = secondi([&] {
      auto a = esteso_pfd_integra(p);
      auto b = a ? esteso_pfh_integra(p) : a;
      accettato = a && b;
    });
    migliore = std::min(migliore, t);
  }
  return migliore;
}

ParametriEsteso gruppo(std::uint32_t m, std::uint32_t n, double t_prova, double missione) {
  ParametriEsteso p;
  for (std::uint32_t i = 0; i < n; ++i) p.canali.push_back({1e-6 * (1 + i % 7), 2e-6, 0.9, 1});
  p.beta = 0.05;
  p.beta_d = 0.02;
  p.t_prova = t_prova;
  p.tempo_missione = missione;
  p.mttr = 8;
  p.m = m;
  p.n = n;
  return p;
}

// The largest number of monthly intervals the model accepts for a group, read from its refusal.
ParametriEsteso piu_lungo_accettato(std::uint32_t m, std::uint32_t n) {
  ParametriEsteso p = gruppo(m, n, 720, 720.0 * 1e9);
  for (int giro = 0; giro < 4; ++giro) {
    auto a = esteso_pfd_integra(p);
    auto b = a ? esteso_pfh_integra(p) : a;
    if (a && b) break;
    const ErroreCalcolo& e = a ? b.error() : a.error();
    p.tempo_missione = 720.0 * static_cast<double>(e.limite);
  }
  return p;
}

}  // namespace

int main() {
  std::printf("(times are CPU time of one thread)\n");
  bool ok = false;
  double t = tempo_esteso(gruppo(1, 2, 720, 20 * 8760.0), 20, ok);
  std::printf("extended 1oo2, 20 years, monthly tests: %.3f ms (target < 1 ms, ratio %.2f)%s\n", t * 1e3, t / 1e-3,
              ok ? "" : " REFUSED");
  ParametriEsteso alta = gruppo(2, 3, 8640, 10 * 8760.0);
  t = tempo_esteso(alta, 20, ok);
  std::printf("extended 2oo3 high-demand group, 10 years, yearly tests: %.3f ms%s\n", t * 1e3, ok ? "" : " REFUSED");

  double peggiore = 0;
  std::string quale;
  for (std::uint32_t n : {2u, 3u, 4u, 8u, 16u, 32u, 64u, 128u, 200u, 256u})
    for (std::uint32_t m : {1u, 2u, n / 4, n / 2, (3 * n) / 4, n - 1, n}) {
      if (m < 1 || m > n) continue;
      ParametriEsteso p = piu_lungo_accettato(m, n);
      double s = tempo_esteso(p, 1, ok);
      if (ok && s > peggiore) {
        peggiore = s;
        quale = std::to_string(m) + "oo" + std::to_string(n) + " over " +
                std::to_string(static_cast<long>(p.tempo_missione / 720)) + " monthly intervals";
      }
    }
  std::printf("extended worst accepted input (%s): %.1f ms (target < 100 ms, ratio %.2f)\n", quale.c_str(),
              peggiore * 1e3, peggiore / 0.1);
  t = tempo_esteso(gruppo(2, 200, 8640, 8640), 3, ok);
  std::printf("extended 2oo200, mission = proof-test interval: %.1f ms%s\n", t * 1e3, ok ? "" : " REFUSED");


  IngressoSif sif;
  sif.proof_test_interval = 12;
  sif.sil_target = 2;
  sif.detected_failures_trip = true;
  sif.ingresso = sottosistema("1oo1", 4, 100);
  sif.logica = sottosistema("1oo1", 4, 10);
  sif.uscita = sottosistema("2oo3", 4, 200);  // four devices voting 2oo3
  const int giri = 200000;
  double somma = 0;
  double s = secondi([&] {
    for (int i = 0; i < giri; ++i) {
      auto v = sif_valuta(sif);
      if (!v) std::abort();
      somma += v->valoreMetrica;
    }
  });
  double al_secondo = giri / s;
  std::printf("simplified SIF evaluations per second: %.0f (target 200000, ratio %.2f) [checksum %.3e]\n", al_secondo,
              al_secondo / 200000, somma);
  return 0;
}
