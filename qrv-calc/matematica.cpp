// Binomial coefficients, factorials and overflow-safe power products for the MooN formulas.
#include "qrv-calc/matematica.h"

#include <cmath>
#include <limits>

namespace qrv::calc {

double binomiale(std::uint64_t n, std::uint64_t k) {
  if (k > n) return 0;
  std::uint64_t passi = k < n - k ? k : n - k;
  unsigned __int128 c = 1;
  bool esatto = true;
  for (std::uint64_t i = 1; i <= passi; ++i) {
    unsigned __int128 prodotto;
    if (__builtin_mul_overflow(c, static_cast<unsigned __int128>(n - i + 1), &prodotto)) {
      esatto = false;
      break;
    }
    c = prodotto / i;
  }
  if (esatto) return static_cast<double>(c);
  // C(n, i) grows with i up to n/2, so once the running value is infinite it stays so.
  double d = 1;
  for (std::uint64_t i = 1; i <= passi; ++i) {
    d = d * static_cast<double>(n - i + 1) / static_cast<double>(i);
    if (std::isinf(d)) break;
  }
  return d;
}

double log_fattoriale(std::uint64_t k) {
  int segno = 0;
  return lgamma_r(static_cast<double>(k) + 1.0, &segno);
}

double log_binomiale(std::uint64_t n, std::uint64_t k) {
  return log_fattoriale(n) - log_fattoriale(k) - log_fattoriale(n - k);
}

double fattoriale(std::uint64_t k) {
  double f = 1;
  for (std::uint64_t i = 2; i <= k; ++i) {
    f *= static_cast<double>(i);
    if (std::isinf(f)) break;
  }
  return f;
}

}  // namespace qrv::calc
