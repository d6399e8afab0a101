// Spurious trip rate of a subsystem and of a SIF.
#include "qrv-calc/spurio.h"

#include <algorithm>
#include <cmath>

#include "qrv-calc/matematica.h"
#include "qrv-calc/sif.h"

namespace qrv::calc {

// Each device contributes its safe FIT, plus its dangerous-detected FIT when detected failures
// trip. That sum is weighted by quantity and divided by 1e9 to give a rate per hour. `c` counts
// the channels.
void spurio_calcola(RisultatoSottosistema& r, bool guasti_rilevati_intervento, double mttr) {
  if (!r.disponibile) {
    r.spurio.reset();
    return;
  }
  double s = 0, c = 0;
  for (const auto& d : r.dispositivi) {
    double tasso = d.lambdaSafeFit + (guasti_rilevati_intervento ? d.lambdaDdFit : 0.0);
    double q = static_cast<double>(d.quantita);
    s += q * tasso / 1e9;
    c += q;
  }
  SpurioSottosistema sp;
  sp.m = r.m;
  sp.n = r.n;
  sp.beta = r.beta;
  // In redundant votings the rate is per channel. Example: two devices of 1000 FIT each give s =
  // 2e-6 and c = 2, so the rate is 1e-6 per hour.
  sp.lambdaSOra = r.n >= 2 && c >= 1 ? s / c : s;
  if (r.n < 2) {
    sp.strOra = sp.lambdaSOra;
  } else {
    // m is clamped into the range 1..n.
    std::uint32_t m = std::min(std::max<std::uint32_t>(r.m, 1), r.n);
    // N! / ((m-1)! (N-m)!) = m C(N, m), kept finite by the falling product or log space.
    double coeff = m * binomiale(r.n, m);
    auto log_coeff = [&] { return std::log(static_cast<double>(m)) + log_binomiale(r.n, m); };
    // Rate = βλ + m·C(N,m)·MTTR^(m−1)·((1−β)λ)^m. Example 1oo2: m = 1 gives a coefficient of 2 and
    // MTTR^0 = 1, so βλ + 2(1−β)λ.
    sp.strOra = r.beta * sp.lambdaSOra +
                prodotto_potenze(coeff, log_coeff,
                                 {{std::max(mttr, 0.0), m - 1.0}, {(1 - r.beta) * sp.lambdaSOra, static_cast<double>(m)}});
  }
  r.spurio = sp;
}

std::expected<double, std::string> spurio_annuo_valuta(const IngressoSif& sif) {
  auto r = sif_calcola(sif);
  if (!r) return std::unexpected(errore_calcolo_testo(r.error()));
  if (!r->spurio) return std::unexpected(std::string("spurious trip rate absent"));
  return r->spurio->totaleAnno;
}

}  // namespace qrv::calc
