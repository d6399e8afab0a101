// Extended model: integration of unavailability and failure frequency over the mission time.
#include "qrv-calc/esteso.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "qrv-calc/matematica.h"

namespace qrv::calc {

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

std::uint64_t canali_totali(const std::vector<CanaleEsteso>& c) {
  std::uint64_t n = 0;
  for (const auto& x : c) n = n + x.molteplicita < n ? UINT64_MAX : n + x.molteplicita;
  return n;
}

struct Medie {
  double du = 0, dd = 0, copertura = 1;
};

// Means per channel, and the coverage weighted by λDU (plain mean when the rates add up to 0).
Medie medie(const std::vector<CanaleEsteso>& canali) {
  Medie m;
  double n = 0, s_du = 0, s_dd = 0, s_duc = 0, s_c = 0;
  for (const auto& c : canali) {
    double q = static_cast<double>(c.molteplicita);
    n += q;
    s_du += q * c.lambda_du;
    s_dd += q * c.lambda_dd;
    s_duc += q * c.lambda_du * c.copertura;
    s_c += q * c.copertura;
  }
  if (n == 0) return m;
  m.du = s_du / n;
  m.dd = s_dd / n;
  m.copertura = s_du > 0 ? s_duc / s_du : s_c / n;
  return m;
}

// Adds a channel unavailable with probability q to a table of counts 0..k-1 exact and k for "k or more".
void tabella_aggiungi(double* p, std::uint32_t k, double q) {
  p[k] += p[k - 1] * q;
  for (std::uint32_t j = k - 1; j >= 1; --j) p[j] = p[j] * (1 - q) + p[j - 1] * q;
  p[0] *= (1 - q);
}

// The quadrature frame shared by both integrations: calls valore(t, tau) -> (independent, common) at
// every node of every proof-test interval and returns the two averages over the mission time.
template <typename F>
EsitoCalcolo<std::pair<double, double>> integra(const ParametriEsteso& p, double costo_nodo, F&& valore) {
  double mt = p.tempo_missione;
  if (!std::isfinite(mt) || mt <= 0) return std::pair{0.0, 0.0};
  double dt = std::isfinite(p.t_prova) && p.t_prova > 0 ? p.t_prova : mt;
  std::uint64_t h = canali_totali(p.canali) / 2;
  unsigned nodi = static_cast<unsigned>(std::min<std::uint64_t>(std::max<std::uint64_t>(h, 2), 30)) + 2;
  double intervalli_d = std::max(std::ceil(mt / dt), 1.0);
  // Intervals: at most the hard cap, no more than fit in a century of mission, and within the work budget
  // of this group; one interval is always accepted.
  double limite = std::min({static_cast<double>(INTERVALLI_ESTESO_MAX), std::floor(ORE_MISSIONE_ESTESO_MAX / dt),
                            std::floor(LAVORO_ESTESO_MAX / (nodi * std::max(costo_nodo, 1.0)))});
  limite = std::max(limite, 1.0);
  if (!(intervalli_d <= limite)) {
    ErroreCalcolo e = errore_calcolo_crea(TipoErroreCalcolo::TempoMissioneEccessivo, std::nullopt);
    e.valore = intervalli_d >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(intervalli_d);
    e.limite = static_cast<std::uint64_t>(limite);
    return std::unexpected(e);
  }
  auto intervalli = static_cast<std::uint64_t>(intervalli_d);
  auto gl = gauss_legendre_nodi(nodi);
  double ind = 0, cc = 0;
  for (std::uint64_t i = 0; i < intervalli; ++i) {
    double a = static_cast<double>(i) * dt;
    double b = std::min(a + dt, mt);
    if (!(b > a)) continue;
    for (auto [x, w] : gl) {
      double t = (a + b) / 2 + x * (b - a) / 2;
      double peso = w * (b - a) / 2;
      auto [vi, vc] = valore(t, t - a);
      ind += peso * vi;
      cc += peso * vc;
    }
  }
  return std::pair{ind / mt, cc / mt};
}

// The channels of a redundant group one by one; refuses groups beyond the bound.
EsitoCalcolo<std::vector<CanaleEsteso>> canali_singoli(const ParametriEsteso& p) {
  std::uint64_t totale = canali_totali(p.canali);
  std::uint64_t grande = std::max<std::uint64_t>(totale, p.n);
  if (grande > GRUPPO_ESTESO_MAX) {
    ErroreCalcolo e = errore_calcolo_crea(TipoErroreCalcolo::GruppoTroppoGrande, std::nullopt);
    e.valore = grande;
    e.limite = GRUPPO_ESTESO_MAX;
    return std::unexpected(e);
  }
  std::vector<CanaleEsteso> v;
  v.reserve(totale);
  for (const auto& c : p.canali)
    for (std::uint64_t j = 0; j < c.molteplicita; ++j) v.push_back({c.lambda_du, c.lambda_dd, c.copertura, 1});
  return v;
}

// A frequency that does not change with time is its own mean over the mission: the quadrature runs only
// for its bounds and its (0, 0) on a mission that is not positive, so that no rounding of the weights
// moves a value entered on a SIL band limit to the other side of it.
EsitoCalcolo<std::pair<double, double>> media_costante(const ParametriEsteso& p, double indipendente, double comune) {
  auto r = integra(p, 1, [&](double, double) { return std::pair{indipendente, comune}; });
  if (!r || !(std::isfinite(p.tempo_missione) && p.tempo_missione > 0)) return r;
  return std::pair{indipendente, comune};
}

std::uint32_t k_di(const ParametriEsteso& p) { return (p.n > p.m ? p.n - p.m : 0) + 1; }

double indisponibilita(const CanaleEsteso& c, const ParametriEsteso& p, double t, double tau) {
  return clamp01((1 - p.beta) * c.lambda_du * c.copertura * tau + (1 - c.copertura) * (1 - p.beta) * c.lambda_du * t +
                 (1 - p.beta_d) * c.lambda_dd * p.mttr);
}

}  // namespace

std::vector<std::pair<double, double>> gauss_legendre_nodi(unsigned n) {
  // (P_n(x), P_n'(x)) by the three-term recurrence.
  auto legendre = [n](double x) {
    double p_prec = 1, p = x;
    if (n == 0) return std::pair{1.0, 0.0};
    for (unsigned j = 2; j <= n; ++j) {
      double p_nuovo = ((2.0 * j - 1) * x * p - (j - 1.0) * p_prec) / j;
      p_prec = p;
      p = p_nuovo;
    }
    return std::pair{p, n * (x * p - p_prec) / (x * x - 1)};
  };
  std::vector<std::pair<double, double>> v;
  v.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    double x = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
    for (int passo = 0; passo < 100; ++passo) {
      auto [pn, derivata] = legendre(x);
      double dx = pn / derivata;
      x -= dx;
      if (std::fabs(dx) < 1e-16) break;
    }
    double derivata = legendre(x).second;
    v.push_back({x, 2 / ((1 - x * x) * derivata * derivata)});
  }
  return v;
}

EsitoCalcolo<std::pair<double, double>> esteso_pfd_integra(const ParametriEsteso& p) {
  if (p.n < 2) {
    double distinti = static_cast<double>(p.canali.size());
    return integra(p, 8 * distinti, [&](double t, double tau) {
      double somma = 0;
      for (const auto& c : p.canali)
        somma += static_cast<double>(c.molteplicita) *
                 clamp01(c.lambda_dd * p.mttr + (1 - c.copertura) * c.lambda_du * t + c.copertura * c.lambda_du * tau);
      return std::pair{std::min(somma, 1.0), 0.0};
    });
  }
  auto canali = canali_singoli(p);
  if (!canali) return std::unexpected(canali.error());
  if (canali->empty()) return std::pair{0.0, 0.0};
  std::uint32_t k = k_di(p);
  Medie md = medie(*canali);
  std::vector<double> tab(k + 1);
  // Per node: one table update of k + 1 cells per channel, plus the channel's unavailability.
  return integra(p, static_cast<double>(canali->size()) * (k + 9), [&](double t, double tau) {
    std::fill(tab.begin(), tab.end(), 0.0);
    tab[0] = 1;
    for (const auto& c : *canali) tabella_aggiungi(tab.data(), k, indisponibilita(c, p, t, tau));
    double comune = clamp01(p.beta_d * md.dd * p.mttr + p.beta * md.du * ((1 - md.copertura) * t + md.copertura * tau));
    return std::pair{tab[k], comune};
  });
}

EsitoCalcolo<std::pair<double, double>> esteso_pfh_integra(const ParametriEsteso& p) {
  if (p.n < 2) {
    double somma = 0;
    for (const auto& c : p.canali) somma += static_cast<double>(c.molteplicita) * c.lambda_du;
    return media_costante(p, somma, 0.0);
  }
  auto canali = canali_singoli(p);
  if (!canali) return std::unexpected(canali.error());
  if (canali->empty()) return std::pair{0.0, 0.0};
  std::uint32_t k = k_di(p);
  Medie md = medie(*canali);
  double comune = p.beta_d * md.dd + p.beta * md.du;
  const std::size_t n = canali->size();
  if (k == 1) {
    double somma = 0;
    for (const auto& c : *canali) somma += (1 - p.beta) * c.lambda_du;
    return media_costante(p, somma, comune);
  }
  // Leave-one-out: P(at least K = k - 1 of the other channels down) from a running prefix table and
  // suffix tables, O(n K) per time instead of rebuilding a table for every channel.
  const std::uint32_t kk = k - 1;
  const std::size_t larg = kk + 1;
  std::vector<double> q(n), suffissi((n + 1) * larg), prefisso(larg), coda(larg + 1);
  // Per node and channel: suffix table copy and update, tail sums, combination and prefix update (about
  // five passes over K + 1 cells), plus the channel's unavailability.
  auto r = integra(p, static_cast<double>(n) * (5.0 * k + 29), [&](double t, double tau) {
    for (std::size_t i = 0; i < n; ++i) q[i] = indisponibilita((*canali)[i], p, t, tau);
    std::fill(suffissi.begin() + static_cast<std::ptrdiff_t>(n * larg), suffissi.end(), 0.0);
    suffissi[n * larg] = 1;
    for (std::size_t i = n; i-- > 0;) {
      double* dst = &suffissi[i * larg];
      std::copy_n(&suffissi[(i + 1) * larg], larg, dst);
      tabella_aggiungi(dst, kk, q[i]);
    }
    std::fill(prefisso.begin(), prefisso.end(), 0.0);
    prefisso[0] = 1;
    double somma = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // Others of i: channels before i (prefix) and after i (suffix table of i + 1).
      const double* suf = &suffissi[(i + 1) * larg];
      coda[kk] = suf[kk];
      for (std::uint32_t j = kk; j-- > 1;) coda[j] = coda[j + 1] + suf[j];
      double almeno = prefisso[kk];
      for (std::uint32_t a = 0; a < kk; ++a) almeno += prefisso[a] * coda[kk - a];
      somma += (1 - p.beta) * (*canali)[i].lambda_du * std::min(almeno, 1.0);
      tabella_aggiungi(prefisso.data(), kk, q[i]);
    }
    return std::pair{somma, comune};
  });
  // The common cause does not change with time either.
  if (r && std::isfinite(p.tempo_missione) && p.tempo_missione > 0) r->second = comune;
  return r;
}

EsitoCalcolo<void> esteso_calcola(RisultatoSottosistema& r, const IngressoSottosistema& s, const IngressoSif& sif,
                                  int indice) {
  r.modello = ModelloCalcolo::extended;
  if (!r.disponibile) return {};
  auto sub = static_cast<std::uint8_t>(indice);

  std::vector<CanaleEsteso> costruiti;
  for (const auto& d : r.dispositivi) {
    if (d.quantita <= 0) continue;
    double c = d.coperturaProofTest && std::isfinite(*d.coperturaProofTest) ? clamp01(*d.coperturaProofTest / 100) : 1.0;
    costruiti.push_back({std::max(d.lambdaDuOra, 0.0), std::max(d.lambdaDdFit / 1e9, 0.0), c,
                         static_cast<std::uint64_t>(d.quantita)});
  }
  std::uint64_t n_costruiti = canali_totali(costruiti);

  ParametriEsteso p;
  p.beta = r.beta;
  p.t_prova = r.intervalloTestOre;
  p.m = r.m;
  p.n = r.n;
  if (r.n < 2) {
    p.canali = costruiti;
    p.beta_d = 0;
  } else {
    p.beta_d = s.beta_d && *s.beta_d >= 0 && *s.beta_d <= 1 ? *s.beta_d : s.beta;
    if (r.n > GRUPPO_ESTESO_MAX) {
      ErroreCalcolo e = errore_calcolo_crea(TipoErroreCalcolo::GruppoTroppoGrande, sub);
      e.valore = r.n;
      e.limite = GRUPPO_ESTESO_MAX;
      return std::unexpected(e);
    }
    if (n_costruiti == r.n) {
      p.canali = costruiti;
    } else if (costruiti.empty()) {
      p.canali = {{0, 0, 1, r.n}};
    } else {
      Medie md = medie(costruiti);
      p.canali = {{md.du, md.dd, md.copertura, r.n}};
    }
  }
  bool dichiarato = sif.mission_time_years && std::isfinite(*sif.mission_time_years) && *sif.mission_time_years > 0;
  p.tempo_missione = dichiarato ? *sif.mission_time_years * 8760 : r.intervalloTestOre;
  p.mttr = mttr_sif(sif);

  auto pfd = esteso_pfd_integra(p);
  auto pfh = pfd ? esteso_pfh_integra(p) : EsitoCalcolo<std::pair<double, double>>(std::pair{0.0, 0.0});
  if (!pfd || !pfh) {
    ErroreCalcolo e = pfd ? pfh.error() : pfd.error();
    e.sottosistema = sub;
    return std::unexpected(e);
  }
  r.termineIndipendente = pfd->first;
  r.termineCausaComune = pfd->second;
  r.pfdSottosistema = probabilita_limita(pfd->first + pfd->second);
  r.pfhTermineIndipendente = pfh->first;
  r.pfhTermineCausaComune = pfh->second;
  r.pfhSottosistema = pfh->first + pfh->second;
  r.kPfh = r.n < 2 ? 1 : (r.n > r.m ? r.n - r.m : 0) + 1;
  r.espansionePfd.reset();
  r.espansionePfh.reset();

  RisultatoEsteso es;
  es.tempoMissioneOre = p.tempo_missione;
  es.tempoMissioneDichiarato = dichiarato;
  es.mttrOre = p.mttr;
  es.betaD = p.beta_d;
  Medie md = medie(costruiti);
  es.coperturaProofTestMedia = costruiti.empty() ? 100.0 : 100 * md.copertura;
  double somma_dd = 0;
  for (const auto& c : costruiti) somma_dd += static_cast<double>(c.molteplicita) * c.lambda_dd;
  es.lambdaDdOra = r.n < 2 ? somma_dd : md.dd;
  es.canali = n_costruiti;
  r.esteso = es;
  return {};
}

}  // namespace qrv::calc
