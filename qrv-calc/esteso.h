// The extended model: PFDavg and PFH as averages over the mission time of a time-dependent unavailability
// and failure frequency, with proof-test coverage, detected failures repaired within the MTTR and a
// separate common-cause factor for detected failures. Gauss-Legendre quadrature on each proof-test
// interval.
//
// The work is bounded whatever the input: a voting group may hold at most GRUPPO_ESTESO_MAX channels, and
// the number of integration intervals (mission time / proof-test interval) is capped so that one
// integration stays within a fixed budget of elementary steps.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "qrv-calc/ingresso.h"
#include "qrv-calc/risultati.h"

namespace qrv::calc {

inline constexpr std::uint64_t GRUPPO_ESTESO_MAX = 256;
// Proof-test intervals over the mission time: a century of monthly tests at most, and no more intervals
// than fit in a century (a mission far beyond a plant's life is an input error).
inline constexpr std::uint64_t INTERVALLI_ESTESO_MAX = 1300;
inline constexpr double ORE_MISSIONE_ESTESO_MAX = 100 * 8760.0;
// Elementary steps one integration may take: intervals x nodes x the steps of one node (about the table
// cells a node updates), some tens of milliseconds on one core at most.
inline constexpr double LAVORO_ESTESO_MAX = 2e7;

// One channel: rates per hour and proof-test coverage 0..1. `molteplicita` identical channels in one
// record, so that devices in series of large quantity are never copied per unit.
struct CanaleEsteso {
  double lambda_du = 0, lambda_dd = 0, copertura = 1;
  std::uint64_t molteplicita = 1;
};

struct ParametriEsteso {
  std::vector<CanaleEsteso> canali;
  double beta = 0, beta_d = 0;
  double t_prova = 0;          // proof-test interval T, hours
  double tempo_missione = 0;   // MT, hours
  double mttr = 0;             // hours
  std::uint32_t m = 1, n = 1;  // applied voting
};

// (independent term, common-cause term) of PFDavg.
EsitoCalcolo<std::pair<double, double>> esteso_pfd_integra(const ParametriEsteso& p);
// (independent term, common-cause term) of PFH, per hour.
EsitoCalcolo<std::pair<double, double>> esteso_pfh_integra(const ParametriEsteso& p);

// n (node, weight) pairs on -1..1.
std::vector<std::pair<double, double>> gauss_legendre_nodi(unsigned n);

// Replaces the probability terms of a computed subsystem (index 0..2) by the extended model's.
EsitoCalcolo<void> esteso_calcola(RisultatoSottosistema& r, const IngressoSottosistema& s, const IngressoSif& sif,
                                  int indice);

}  // namespace qrv::calc
