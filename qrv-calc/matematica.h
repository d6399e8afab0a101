// Counting and power terms of the MooN formulas, kept finite where the true value is: binomial
// coefficients by falling products (exact while they fit 128 bits), and products of large coefficients
// with small powers evaluated in log space when the direct product overflows or underflows.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <initializer_list>
#include <utility>

namespace qrv::calc {

// A probability as a result gives it: a finite value above 1 (the simplified formulas grow without bound
// with rate and interval) is 1, the certainty of failure; infinities and NaN pass unchanged, so that the
// callers' checks still refuse them.
inline double probabilita_limita(double p) { return std::isfinite(p) && p > 1 ? 1.0 : p; }

// C(n, k): exact in unsigned 128-bit integers while it fits, then the same falling product in double
// precision (which stops once it reaches infinity). 0 when k > n.
double binomiale(std::uint64_t n, std::uint64_t k);

// Natural logarithm of C(n, k) (k <= n) and of k!.
double log_binomiale(std::uint64_t n, std::uint64_t k);
double log_fattoriale(std::uint64_t k);

// k! as a product in double precision (infinity from 171 on).
double fattoriale(std::uint64_t k);

// coefficiente x prod(base^esponente) for non-negative bases. When the direct product is not finite, or
// underflows to 0 although no factor is 0, the value is taken from log space with `log_coefficiente`
// giving ln(coefficiente). A result that is still infinite stays infinite (the caller reports it).
// The logarithm is asked for only in that case: `log_coefficiente` is a callable returning it.
template <typename LogCoefficiente>
double prodotto_potenze(double coefficiente, LogCoefficiente&& log_coefficiente,
                        std::initializer_list<std::pair<double, double>> fattori) {
  double r = coefficiente;
  bool fattore_nullo = coefficiente == 0;
  for (auto [base, esponente] : fattori) {
    if (std::isnan(base) || std::isnan(esponente)) return std::numeric_limits<double>::quiet_NaN();
    r *= std::pow(base, esponente);
    if (base == 0 && esponente > 0) fattore_nullo = true;
  }
  if (fattore_nullo) return 0;
  if (std::isfinite(r) && r != 0) return r;
  double l = log_coefficiente();
  for (auto [base, esponente] : fattori)
    if (esponente != 0) l += esponente * std::log(base);
  return std::exp(l);
}

}  // namespace qrv::calc
