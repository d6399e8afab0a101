// Small builders shared by the engine's tests: devices, elements and SIFs with plain defaults.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qrv-calc/ingresso.h"

namespace qrv::calc::prova {

// A type B, route 1H device with λDU in FIT, SIL capability and SIL from SFF both `sil`.
inline IngressoDispositivo dispositivo(double lambda_du, std::uint8_t sil = 3, std::string modello = "D") {
  IngressoDispositivo d;
  d.manufacturer = "T";
  d.model = std::move(modello);
  d.lambda_du = lambda_du;
  d.test_interval = 12;
  d.sil_capable = sil;
  d.sff_sil = sil;
  return d;
}

inline IngressoElemento elemento(IngressoDispositivo d, std::int64_t quantita = 1, std::string voting = "",
                                 double beta = 0) {
  IngressoElemento e;
  e.dispositivo = std::move(d);
  e.quantita = quantita;
  e.voting = std::move(voting);
  e.beta = beta;
  return e;
}

inline IngressoSottosistema sottosistema(std::string voting, std::vector<IngressoDispositivo> dispositivi,
                                         double beta = 0) {
  IngressoSottosistema s;
  s.voting = std::move(voting);
  s.beta = beta;
  for (auto& d : dispositivi) s.dispositivi.push_back(elemento(std::move(d)));
  return s;
}

// Low demand, 12 months, simplified model, detected failures trip, target SIL 2; logic and output empty.
inline IngressoSif sif(IngressoSottosistema ingresso) {
  IngressoSif s;
  s.proof_test_interval = 12;
  s.ingresso = std::move(ingresso);
  s.logica.voting = "1oo1";
  s.uscita.voting = "1oo1";
  s.detected_failures_trip = true;
  s.sil_target = 2;
  return s;
}

}  // namespace qrv::calc::prova
