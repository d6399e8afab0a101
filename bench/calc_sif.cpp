// Speed of the SIL calculation engine: SIF evaluations per second in the simplified model (3 subsystems
// of 4 devices, one of them a 2oo3 group), against the floor of 200,000 per second on one core.
#include <ctime>
#include <cstdio>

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

}  // namespace

int main() {
  std::printf("(times are CPU time of one thread)\n");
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
