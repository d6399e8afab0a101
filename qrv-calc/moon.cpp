// MooN groups: voting texts, device values, architectural SIL, composite devices and the simplified
// PFDavg / PFH of a SIF subsystem.
#include "qrv-calc/moon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>
#include <tuple>

#include "qrv-calc/compat.h"
#include "qrv-calc/matematica.h"

namespace qrv::calc {

namespace {

// Hours in a month of 30 days, so 12 months gives 8640 hours, the same as ORE_ANNO_PROVA below.
constexpr double ORE_MESE = 720.0;
constexpr double ORE_ANNO_PROVA = 8640.0;  // the 12 months a device without an interval is tested at
// Rates are entered in FIT, failures per 10^9 hours: dividing by this gives a rate per hour, so
// 100 FIT becomes 1e-7 per hour.
constexpr double FIT = 1e9;

bool cifra(char c) { return c >= '0' && c <= '9'; }

// Reads a run of ASCII digits as an unsigned 32-bit number; none when empty or too large.
std::optional<std::uint32_t> leggi_cifre(std::string_view s, std::size_t& i) {
  std::size_t inizio = i;
  std::uint64_t v = 0;
  bool troppo = false;
  while (i < s.size() && cifra(s[i])) {
    v = v * 10 + static_cast<std::uint64_t>(s[i] - '0');
    // Clamping at the 32-bit maximum keeps the 64-bit accumulator from wrapping on a long digit
    // run. The loop still consumes every digit, so `i` ends after the run even when the value is
    // refused.
    if (v > std::numeric_limits<std::uint32_t>::max()) troppo = true, v = std::numeric_limits<std::uint32_t>::max();
    ++i;
  }
  if (i == inizio || troppo) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// Advances by whatever length spazio_lunghezza reports at `i` and stops at the first position
// where it reports 0.
void salta_spazi(std::string_view s, std::size_t& i) {
  while (i < s.size()) {
    std::size_t l = spazio_lunghezza(s, i);
    if (l == 0) break;
    i += l;
  }
}

// IEC 61508-2 Tables 2 (type A) and 3 (type B): [band][HFT column].
constexpr std::uint8_t TABELLA_A[4][3] = {{1, 2, 3}, {2, 3, 4}, {3, 4, 4}, {3, 4, 4}};
// Rows are the SFF bands from banda_sff and columns are HFT 0..2. Type B drops one SIL against
// type A in the lower bands.
constexpr std::uint8_t TABELLA_B[4][3] = {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 4}};

// SFF as a fraction maps to a row: below 60 % is 0, 60 % up to 90 % is 1, 90 % up to 99 % is 2,
// and 99 % up is 3. An absent SFF is row 0. For example, 0.95 becomes 95, which is row 2.
int banda_sff(std::optional<double> sff) {
  if (!sff) return 0;
  double p = *sff * 100;
  return p >= 99 ? 3 : p >= 90 ? 2 : p >= 60 ? 1 : 0;
}

// Route 2H depends on HFT alone: 0 (or negative) gives SIL 2, 1 gives 3, and 2 or more gives 4.
std::uint8_t sil_route_2h(std::int64_t hft) { return hft >= 2 ? 4 : hft == 1 ? 3 : 2; }

// Caps the channel count at the voting N. The 64-bit quantity is narrowed only when it is already
// below the 32-bit N.
std::uint32_t min_canali(std::uint64_t q, std::uint32_t n) {
  return q < n ? static_cast<std::uint32_t>(q) : n;
}

// C x (x T)^k / (k + 1), in log space when the direct form is not finite.
double termine_pfd(std::uint32_t n, std::uint32_t k, double c, double base) {
  // `base` already holds (1-β)λT, and the logarithm of C(n, k) is computed only if the direct
  // product overflows or underflows. For 1oo2, k = 2 and C(2,2) = 1, so the result is (λT)^2/3.
  return prodotto_potenze(c, [&] { return log_binomiale(n, k); }, {{base, static_cast<double>(k)}}) / (k + 1.0);
}

// C x k! x x^k x t^(k-1): N! / (M-1)! ways for the k-th channel to fail while the others are down.
double termine_pfh(std::uint32_t n, std::uint32_t k, double c, double base, double t) {
  // C(n, k)·k! equals n!/(n-k)!, which is N!/(M-1)!. For 1oo2, C(2,2)·2! = 2, so the result is
  // 2·λ^2·t. The log form adds the same two logarithms.
  double coeff = c * fattoriale(k);
  auto log_coeff = [&] { return log_binomiale(n, k) + log_fattoriale(k); };
  return prodotto_potenze(coeff, log_coeff, {{base, static_cast<double>(k)}, {t, static_cast<double>(k) - 1}});
}

// Absent, NaN, infinite, zero or negative values all read as 0.
double non_negativo_finito(const std::optional<double>& v) {
  return v && std::isfinite(*v) && *v > 0 ? *v : 0.0;
}

using Pezzi = std::initializer_list<std::string_view>;

// Writes the seven texts of a formula: the independent and common parts, their totals joined by " + ",
// and the seventh text.
void scrivi_parti(EspansioneFormula& f, Pezzi ind_simb, Pezzi ind_num, Pezzi com_simb, Pezzi com_num, Pezzi settimo) {
  // Every independent and common piece appears twice, once alone and once in its sum, and the two
  // sums add 6 characters of " + ". Hence 2n plus a small margin is reserved.
  std::size_t n = 0;
  for (Pezzi p : {ind_simb, ind_num, com_simb, com_num, settimo})
    for (auto x : p) n += x.size();
  std::string& t = f.testo();
  t.reserve(2 * n + 8);
  auto metti = [&](Pezzi p) {
    for (auto x : p) t.append(x);
    f.parte_chiudi();
  };
  auto somma = [&](Pezzi a, Pezzi b) {
    for (auto x : a) t.append(x);
    t.append(" + ");
    for (auto x : b) t.append(x);
    f.parte_chiudi();
  };
  // The seven texts are closed in this fixed order, so a text's position is what tells it apart.
  // Reordering these calls changes which text sits at each position.
  metti(ind_simb);
  metti(ind_num);
  metti(com_simb);
  metti(com_num);
  somma(ind_simb, com_simb);
  somma(ind_num, com_num);
  metti(settimo);
}

// Doubles hold every integer exactly below about 9.007e15, so the integer print is exact there.
// Infinite or larger values go to the fixed format with no decimals, which also avoids casting
// infinity to an integer.
std::string coefficiente_testo(double c) {
  if (std::isfinite(c) && c < 9e15) return std::to_string(static_cast<std::uint64_t>(c));
  return numero_fisso_formatta(c, 0);
}

}  // namespace

std::optional<std::int64_t> intervallo_mesi_valido(std::optional<std::int64_t> mesi) {
  // Zero and negative months count as absent, just like an empty value.
  if (mesi && *mesi >= 1) return mesi;
  return std::nullopt;
}

std::pair<double, double> moon_pfd(std::uint32_t n, std::uint32_t m, double lambda, double t_prova, double beta) {
  // k is the number of channels that must fail to defeat the group, so M' in 1..N' keeps k in
  // 1..N'. For 2oo3, k = 2 and C(3,2) = 3, so the independent term is ((1-β)λT)^2. For 1oo1 it
  // reduces to λT/2.
  std::uint32_t k = n - m + 1;
  // A beta above 1 would make (1-β)λ negative, so the rate is floored at 0. The common-cause term
  // is not floored.
  double indipendente = termine_pfd(n, k, binomiale(n, k), std::max((1 - beta) * lambda, 0.0) * t_prova);
  return {indipendente, beta * lambda * t_prova / 2};
}

std::pair<double, double> moon_pfh(std::uint32_t n, std::uint32_t m, double lambda, double t, double beta) {
  // One channel has no redundancy: PFH is the rate itself and beta is ignored.
  if (n < 2) return {lambda, 0.0};
  std::uint32_t k = n - m + 1;
  // A negative exposure time is read as 0. Beta is floored at 0 only in the common-cause term.
  double indipendente = termine_pfh(n, k, binomiale(n, k), std::max((1 - beta) * lambda, 0.0), std::max(t, 0.0));
  return {indipendente, std::max(beta, 0.0) * lambda};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> voting_leggi(std::string_view voting) {
  std::string_view s = testo_rifila(voting);
  std::size_t i = 0;
  auto m = leggi_cifre(s, i);
  if (!m) return std::nullopt;
  salta_spazi(s, i);
  // The two letters must be adjacent, so "2o o3" is refused while "2 OO 3" reads as (2, 3).
  auto o = [&](std::size_t j) { return j < s.size() && (s[j] == 'o' || s[j] == 'O'); };
  if (!o(i) || !o(i + 1)) return std::nullopt;
  i += 2;
  salta_spazi(s, i);
  auto n = leggi_cifre(s, i);
  // The N digits must end the trimmed text, and N = 0 is refused. "0oo2" gives (1, 2) and "5oo3"
  // gives (3, 3).
  if (!n || i != s.size() || *n == 0) return std::nullopt;
  std::uint32_t mm = *m == 0 ? 1 : std::min(*m, *n);
  return std::pair{mm, *n};
}

std::pair<std::uint32_t, std::uint32_t> voting_analizza(std::string_view voting, std::uint64_t predefinito) {
  if (auto v = voting_leggi(voting)) return *v;
  // A text that does not read falls back to 1oo(default), where a default of 0 becomes 1 and the
  // count is clamped to the 32-bit maximum.
  std::uint64_t n = predefinito >= 1 ? predefinito : 1;
  return {1, static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()))};
}

EsitoCalcolo<void> dispositivo_derivati_calcola(IngressoDispositivo& d, bool pfd_dato, bool pfh_dato) {
  auto cattivo = [](const std::optional<double>& v) { return v && (std::isnan(*v) || *v < 0); };
  // Every check comes before the first assignment, so a refused device is left unchanged. Absent
  // rates pass the checks.
  if (cattivo(d.lambda_sd) || cattivo(d.lambda_su) || cattivo(d.lambda_dd) || cattivo(d.lambda_du))
    return std::unexpected(errore_calcolo_crea(TipoErroreCalcolo::LambdaNegativo, std::nullopt));
  if (cattivo(d.lambda_du_hdm))
    return std::unexpected(errore_calcolo_crea(TipoErroreCalcolo::LambdaDuHdmNegativo, std::nullopt));
  if (cattivo(d.diagnostic_test_interval_hours_hdm))
    return std::unexpected(errore_calcolo_crea(TipoErroreCalcolo::IntervalloDiagnosticoNegativo, std::nullopt));

  double dd = d.lambda_dd.value_or(0), du = d.lambda_du.value_or(0);
  // A test interval absent or below one month counts as 12 months.
  double mesi = static_cast<double>(intervallo_mesi_valido(d.test_interval).value_or(12));
  d.lambda_d = (dd + du) / FIT;
  // A device whose rates were cleared has no dangerous failures left to take an MTBF from.
  d.mtbf_hours = *d.lambda_d > 0 ? std::optional<double>(1.0 / *d.lambda_d) : std::nullopt;
  // PFD = λDU·T/2 with T = months × 720. For example, 100 FIT at 12 months gives 8640 × 1e-7 × 0.5
  // = 4.32e-4. Values above 1 are held at 1.
  if (!pfd_dato) d.pfd_value = du > 0 ? probabilita_limita(((mesi * ORE_MESE) * (du / FIT)) * 0.5) : 0.0;
  // This must come before the PFH step, which dereferences lambda_du_hdm.
  if (!d.lambda_du_hdm) d.lambda_du_hdm = du;
  if (!pfh_dato) {
    double h = *d.lambda_du_hdm / FIT;
    d.pfh_value_hdm = h > 0 ? h : 0.0;
  }
  return {};
}

bool dispositivo_dati_validi(const IngressoDispositivo& d) {
  // Absent values count as valid. Only present ones must be finite and not below 0.
  auto buono = [](const std::optional<double>& v) { return !v || (std::isfinite(*v) && *v >= 0); };
  return buono(d.lambda_sd) && buono(d.lambda_su) && buono(d.lambda_dd) && buono(d.lambda_du) &&
         buono(d.lambda_du_hdm) && buono(d.pfh_value_hdm) && buono(d.diagnostic_test_interval_hours_hdm) &&
         buono(d.pfd_value);
}

std::uint8_t sil_tabella_1h(bool tipo_b, std::optional<double> sff, std::int64_t colonna) {
  // Columns outside 0..2 give SIL 1 without reading the tables.
  if (colonna < 0 || colonna > 2) return 1;
  int banda = banda_sff(sff);
  // For example, type B with SFF 0.95 and HFT 1 reads TABELLA_B[2][1], which is 3.
  return tipo_b ? TABELLA_B[banda][colonna] : TABELLA_A[banda][colonna];
}

std::uint8_t dispositivo_sil_architetturale(const IngressoDispositivo& d) {
  // The device's raw HFT is used here, so on route 1H a negative HFT or one above 2 gives SIL 1.
  if (d.route == Route::R2H) return sil_route_2h(d.hft);
  return sil_tabella_1h(d.arch_type == TipoArchitettura::B, d.sff_hft0, d.hft);
}

RisultatoMoon sottosistema_moon_calcola(const std::vector<IngressoComponente>& membri) {
  RisultatoMoon r;
  bool dati_validi = true;
  for (const auto& e : membri) {
    const IngressoDispositivo& d = e.dispositivo;
    // One invalid member spoils the totals at the end, but every row is still computed and shown.
    dati_validi = dati_validi && dispositivo_dati_validi(d);
    RigaMoon g;
    g.nome = dispositivo_nome(d);
    g.voting = e.voting;
    g.quantita = canali_elemento(e.quantita);
    // A member's voting falls back to 1oo(quantity). N is then capped by the quantity: a quantity
    // of 2 voted "2oo3" becomes 2oo2.
    auto [mv, nv] = voting_analizza(e.voting, g.quantita);
    g.n = min_canali(g.quantita, nv);
    g.m = std::max<std::uint32_t>(std::min(mv, g.n), 1);
    g.betaConfigurato = e.beta;
    // Common cause needs at least two channels. A single channel applies beta 0 even when one is
    // configured.
    double b = g.n > 1 ? e.beta : 0.0;
    g.betaApplicato = b;
    g.lambdaDuFit = d.lambda_du.value_or(0);
    g.lambdaDuOra = g.lambdaDuFit / FIT;
    auto mesi = intervallo_mesi_valido(d.test_interval);
    double t_prova = mesi ? static_cast<double>(*mesi) * ORE_MESE : ORE_ANNO_PROVA;
    g.intervalloTestOre = t_prova;
    g.qInd = std::clamp((1 - b) * g.lambdaDuOra * t_prova / 2, 0.0, 1.0);
    std::tie(g.termineIndipendente, g.termineCausaComune) = moon_pfd(g.n, g.m, g.lambdaDuOra, t_prova, b);
    g.pfdRiga = probabilita_limita(g.termineIndipendente + g.termineCausaComune);
    auto diag = d.diagnostic_test_interval_hours_hdm;
    // A diagnostic interval that is absent or 0 is replaced by the proof-test interval as the PFH
    // exposure time.
    double t = diag && *diag != 0 ? *diag : t_prova;
    g.intervalloDiagnosticoOre = t;
    // λDU HDM falls back to λDU when it is absent or 0.
    double lh = (d.lambda_du_hdm && *d.lambda_du_hdm != 0 ? *d.lambda_du_hdm : d.lambda_du.value_or(0)) / FIT;
    std::tie(g.pfhTermineIndipendente, g.pfhTermineCausaComune) = moon_pfh(g.n, g.m, lh, t, b);
    g.kPfh = g.n < 2 ? 1 : g.n - g.m + 1;
    // PFH is a rate per hour, so it is summed without the cap at 1 that PFD gets.
    g.pfhRiga = g.pfhTermineIndipendente + g.pfhTermineCausaComune;
    double q = static_cast<double>(g.quantita);
    // Rates scale by quantity and not by voting, so SFF and MTBF see every installed channel.
    g.lambdaSdRiga = d.lambda_sd.value_or(0) * q;
    g.lambdaSuRiga = d.lambda_su.value_or(0) * q;
    g.lambdaDdRiga = d.lambda_dd.value_or(0) * q;
    g.lambdaDuRiga = d.lambda_du.value_or(0) * q;

    // Member rows add as elements in series.
    r.pfd += g.pfdRiga;
    r.pfh += g.pfhRiga;
    r.lambda_sd += g.lambdaSdRiga;
    r.lambda_su += g.lambdaSuRiga;
    r.lambda_dd += g.lambdaDdRiga;
    r.lambda_du += g.lambdaDuRiga;
    if (mesi && (!r.intervallo_minimo || *mesi < *r.intervallo_minimo)) r.intervallo_minimo = mesi;
    if (diag && *diag != 0 && (!r.diagnostico_minimo || *diag < *r.diagnostico_minimo)) r.diagnostico_minimo = diag;
    // A SIL capability of 0 is ignored when the minimum is taken.
    if (d.sil_capable && *d.sil_capable != 0 && (!r.sil_capable_minimo || *d.sil_capable < *r.sil_capable_minimo))
      r.sil_capable_minimo = d.sil_capable;

    ArchitetturaMembro a;
    a.sffHft0 = d.sff_hft0;
    a.nome = g.nome;
    a.hft = std::max<std::int64_t>(d.hft, 0);
    // Voting redundancy adds to the device's own tolerance. For example, 1oo2 of HFT-0 devices
    // gives 1, and 2oo3 of HFT-1 devices gives 2.
    a.hftEffettiva = static_cast<std::int64_t>(g.n - g.m) + a.hft;
    a.tipoB = d.arch_type == TipoArchitettura::B;
    a.route2h = d.route == Route::R2H;
    a.sffSil = a.route2h ? sil_route_2h(a.hftEffettiva)
                         : sil_tabella_1h(a.tipoB, d.sff_hft0, std::min<std::int64_t>(a.hftEffettiva, 2));
    if (d.sff_sil_manual && d.sff_sil) {
      a.sffSil = *d.sff_sil;
      a.sffSilManuale = true;
    }
    // This flag is set only for route 2H with no fault tolerance at all.
    a.limiteAltaDomanda = a.route2h && a.hftEffettiva == 0;
    r.architettura.push_back(std::move(a));
    r.righe.push_back(std::move(g));
  }
  // The cap at 1 applies to the sum, after each row was capped on its own.
  r.pfd = probabilita_limita(r.pfd);
  r.lambda_d = (r.lambda_du + r.lambda_dd) / FIT;
  if (r.lambda_d > 0) r.mtbf = 1.0 / r.lambda_d;
  r.lambda_totale = r.lambda_sd + r.lambda_su + r.lambda_dd + r.lambda_du;
  // SFF is safe plus detected over all rates. For example, sd 50, su 30, dd 15 and du 5 give
  // 95/100 = 0.95.
  if (r.lambda_totale > 0) r.sff = (r.lambda_sd + r.lambda_su + r.lambda_dd) / r.lambda_totale;
  if (!dati_validi) {
    // A negative member value would lower the sums and pass for a better device.
    constexpr double NON_NUMERO = std::numeric_limits<double>::quiet_NaN();
    r.pfd = r.pfh = r.lambda_d = r.lambda_totale = NON_NUMERO;
    r.lambda_sd = r.lambda_su = r.lambda_dd = r.lambda_du = NON_NUMERO;
    r.mtbf.reset();
    r.sff.reset();
  }

  if (!r.architettura.empty()) {
    // The group takes the weakest member: the lowest SIL and HFT, type B if any member is B, and
    // route 2H only if every member is 2H. HFT is then capped at 2.
    r.sil = 4;
    r.hft = std::numeric_limits<std::int64_t>::max();
    r.route_2h = true;
    for (const auto& a : r.architettura) {
      r.sil = std::min(r.sil, a.sffSil);
      r.hft = std::min(r.hft, a.hftEffettiva);
      r.tipo_b = r.tipo_b || a.tipoB;
      r.route_2h = r.route_2h && a.route2h;
      r.limite_alta_domanda = r.limite_alta_domanda || a.limiteAltaDomanda;
    }
    r.hft = std::min<std::int64_t>(r.hft, 2);
    // Every member tied at the minimum SIL is marked limiting, not just the first.
    for (auto& a : r.architettura) a.limitante = a.sffSil == r.sil;
  }
  return r;
}

void dispositivo_composito_calcola(IngressoDispositivo& c, const std::vector<IngressoComponente>& membri) {
  if (membri.empty() || !c.is_composite) return;
  RisultatoMoon r = sottosistema_moon_calcola(membri);
  c.pfd_value = r.pfd;
  c.pfh_value_hdm = r.pfh;
  c.lambda_sd = r.lambda_sd;
  c.lambda_su = r.lambda_su;
  c.lambda_dd = r.lambda_dd;
  c.lambda_du = r.lambda_du;
  // The HDM rate of the composite is the plain sum of its members' λDU.
  c.lambda_du_hdm = r.lambda_du;
  c.lambda_d = r.lambda_d;
  c.mtbf_hours = r.mtbf;
  c.sff_hft0 = r.sff;
  c.arch_type = r.tipo_b ? TipoArchitettura::B : TipoArchitettura::A;
  c.route = r.route_2h ? Route::R2H : Route::R1H;
  c.hft = r.hft;
  c.limite_alta_domanda = r.limite_alta_domanda ? std::optional<std::uint8_t>(1) : std::nullopt;
  // A SIL set by hand is kept. The other copied-in values are overwritten on every call.
  if (!c.sff_sil_manual) c.sff_sil = r.sil;
  // These three values are replaced only when some member supplies them, so the composite's own
  // values survive otherwise.
  if (r.sil_capable_minimo) c.sil_capable = r.sil_capable_minimo;
  if (r.intervallo_minimo) c.test_interval = r.intervallo_minimo;
  if (r.diagnostico_minimo) c.diagnostic_test_interval_hours_hdm = r.diagnostico_minimo;

  // A coverage already on the composite is kept.
  if (c.proof_test_coverage) return;
  bool qualcuna = false;
  double somma = 0, pesi = 0, minima = std::numeric_limits<double>::infinity();
  for (const auto& e : membri) {
    const auto& cop = e.dispositivo.proof_test_coverage;
    if (cop) {
      qualcuna = true;
      minima = std::min(minima, *cop);
    }
    double peso = std::max(e.dispositivo.lambda_du.value_or(0), 0.0) * static_cast<double>(canali_elemento(e.quantita));
    // The mean is weighted by λDU × channels, and a member with no coverage counts as 100 in it.
    // For example, 100 FIT at 90 % and 300 FIT with none give (9000 + 30000)/400 = 97.5.
    somma += peso * cop.value_or(100.0);
    pesi += peso;
  }
  // Without any member coverage, the composite stays without one.
  if (!qualcuna) return;
  // When every weight is 0, the lowest coverage given by a member is used instead.
  c.proof_test_coverage = pesi > 0 ? somma / pesi : minima;
}

EsitoCalcolo<RisultatoSottosistema> sottosistema_calcola(int indice, const IngressoSottosistema& s,
                                                         ModalitaDomanda modalita,
                                                         std::optional<std::int64_t> intervallo_sif) {
  RisultatoSottosistema r;
  if (auto e = sottosistema_calcola_in(r, indice, s, modalita, intervallo_sif); !e) return std::unexpected(e.error());
  return r;
}

EsitoCalcolo<void> sottosistema_calcola_in(RisultatoSottosistema& r, int indice, const IngressoSottosistema& s,
                                           ModalitaDomanda modalita, std::optional<std::int64_t> intervallo_sif) {
  // Resetting first keeps a reused result from carrying values of an earlier subsystem, even when
  // this call fails.
  r = RisultatoSottosistema{};
  r.sottosistema = sottosistema_nome(indice);
  r.voting = s.voting;
  r.beta = s.beta;
  r.betaConfigurato = s.beta;
  // With no devices, this returns success with only the name, voting and beta filled.
  if (s.dispositivi.empty()) return {};

  auto sub = static_cast<std::uint8_t>(indice);
  // Unlike a member's voting, a subsystem voting that does not read is an error. The text itself
  // goes into the detail.
  auto voting = voting_leggi(s.voting);
  if (!voting) {
    ErroreCalcolo e = errore_calcolo_crea(TipoErroreCalcolo::VotingNonValido, sub);
    e.dettaglio = s.voting;
    return std::unexpected(e);
  }

  const bool alta = modalita == ModalitaDomanda::alta;
  r.dispositivi.reserve(s.dispositivi.size());
  auto mesi_sif = intervallo_mesi_valido(intervallo_sif);
  std::vector<std::string> senza_pfh, senza_diagnostico, senza_dati;
  std::uint64_t n_canali = 0;
  double somma_tasso = 0, somma_mesi = 0, somma_diag = 0, somma_tasso_t = 0;
  double t_min = std::numeric_limits<double>::infinity(), t_max = 0;

  for (const auto& e : s.dispositivi) {
    const IngressoDispositivo& d = e.dispositivo;
    std::uint64_t q = canali_elemento(e.quantita);
    // The channel count saturates instead of wrapping.
    n_canali = n_canali + q < n_canali ? std::numeric_limits<std::uint64_t>::max() : n_canali + q;
    auto mesi_propri = intervallo_mesi_valido(d.test_interval);
    // The SIF's interval, when valid, overrides each device's own. Otherwise the device's own is
    // used, then 12 months.
    double mesi = static_cast<double>(mesi_sif ? *mesi_sif : mesi_propri.value_or(12));
    double t_d = mesi * ORE_MESE;
    // A PFD entered for the device was worked out with the device's own interval, so its rate is too.
    double t_proprio = static_cast<double>(mesi_propri.value_or(12)) * ORE_MESE;
    std::string nome = dispositivo_nome(d);
    if (!dispositivo_dati_validi(d)) {
      (alta ? senza_pfh : senza_dati).push_back(std::move(nome));
      continue;
    }

    double fit = 0;
    if (alta) {
      if (!(d.pfh_value_hdm && *d.pfh_value_hdm > 0)) {
        senza_pfh.push_back(nome);
        continue;
      }
      // In high demand the PFH per hour becomes FIT.
      fit = *d.pfh_value_hdm * FIT;
    } else {
      bool da_lambda = d.lambda_du && *d.lambda_du > 0;
      // A composite's λDU is the plain sum of its members; its PFD carries their voting.
      if (d.is_composite && d.pfd_value != 0) da_lambda = false;
      if (da_lambda) {
        fit = *d.lambda_du;
      } else if (d.pfd_value != 0) {
        // The rate comes back from λ = 2·PFD/T. For example, 4.32e-4 over 8640 hours gives 1e-7
        // per hour, which is 100 FIT.
        fit = 2 * d.pfd_value / t_proprio * FIT;
      } else {
        senza_dati.push_back(nome);
        continue;
      }
    }
    auto diag = d.diagnostic_test_interval_hours_hdm;
    double t_diag;
    if (diag && *diag > 0) {
      t_diag = *diag;
    } else {
      t_diag = t_d;
      // In high demand a missing diagnostic interval is an error listed after the loop. In low
      // demand the test interval simply stands in.
      if (alta) senza_diagnostico.push_back(nome);
    }

    RisultatoDispositivo riga;
    riga.nome = std::move(nome);
    riga.tag = e.tag;
    riga.quantita = static_cast<std::int64_t>(std::min<std::uint64_t>(q, std::numeric_limits<std::int64_t>::max()));
    riga.lambdaDuFit = fit;
    riga.lambdaDuOra = fit / FIT;
    riga.intervalloTestOre = t_d;
    riga.intervalloDiagnosticoOreHdm = t_diag;
    double qd = static_cast<double>(q);
    riga.pfhDispositivo = qd * riga.lambdaDuOra;
    riga.pfdDispositivo = probabilita_limita(qd * riga.lambdaDuOra * t_d * 0.5);
    riga.lambdaDdFit = non_negativo_finito(d.lambda_dd);
    riga.lambdaSafeFit = non_negativo_finito(d.lambda_sd) + non_negativo_finito(d.lambda_su);
    riga.coperturaProofTest = d.proof_test_coverage;
    riga.hft = d.hft;
    r.dispositivi.push_back(std::move(riga));

    // Sums are weighted by channel count, so a device of quantity 3 counts three times.
    somma_tasso += fit * qd;
    somma_tasso_t += fit * qd * t_d;
    somma_mesi += mesi * qd;
    somma_diag += t_diag * qd;
    t_min = std::min(t_min, t_d);
    t_max = std::max(t_max, t_d);
  }

  if (alta) {
    // A missing PFH is reported before a missing diagnostic interval, so a device lacking both
    // appears only under the first.
    if (!senza_pfh.empty())
      return std::unexpected(errore_calcolo_crea(TipoErroreCalcolo::DatiPfhMancanti, sub, std::move(senza_pfh)));
    if (!senza_diagnostico.empty())
      return std::unexpected(
          errore_calcolo_crea(TipoErroreCalcolo::IntervalloDiagnosticoMancante, sub, std::move(senza_diagnostico)));
  } else if (!senza_dati.empty()) {
    return std::unexpected(errore_calcolo_crea(TipoErroreCalcolo::DatiPfdMancanti, sub, std::move(senza_dati)));
  }

  double n = static_cast<double>(n_canali);
  // The channel-weighted mean of months converts to hours.
  double t_prova = somma_mesi / n * 30 * 24;
  double t = somma_diag / n;
  auto [mv, nv] = *voting;
  std::uint32_t np = min_canali(n_canali, nv);
  std::uint32_t mp = std::max<std::uint32_t>(std::min(mv, np), 1);
  // As with members, beta applies only when at least two channels remain after the cap.
  double beta = np >= 2 ? s.beta : 0.0;
  // In series the rates add, so 100 and 200 FIT give 300. In a voted group λ is the mean per
  // channel, so three 100 FIT transmitters give 100.
  double lambda_fit = np == 1 ? somma_tasso : somma_tasso / n;
  // Devices in series with different intervals: the rate-weighted interval makes λ·T/2 the sum of the
  // devices' own PFDs (the plain mean under-estimates when the busiest device is tested least often).
  if (np == 1 && t_min != t_max && somma_tasso > 0) t_prova = somma_tasso_t / somma_tasso;
  double lambda = lambda_fit / FIT;
  std::uint32_t k = np - mp + 1;
  // The coefficient serves only the formula text, because moon_pfd derives its own.
  double c = binomiale(np, k);

  std::tie(r.termineIndipendente, r.termineCausaComune) = moon_pfd(np, mp, lambda, t_prova, beta);
  r.pfdSottosistema = probabilita_limita(r.termineIndipendente + r.termineCausaComune);
  r.qInd = std::clamp((1 - beta) * lambda * t_prova / 2, 0.0, 1.0);
  // The mean diagnostic interval is the PFH exposure time, stored as the MTTR.
  std::tie(r.pfhTermineIndipendente, r.pfhTermineCausaComune) = moon_pfh(np, mp, lambda, t, beta);
  r.kPfh = np >= 2 ? k : 1;
  r.pfhSottosistema = r.pfhTermineIndipendente + r.pfhTermineCausaComune;
  r.lambdaDuOra = lambda;
  r.lambdaDuFit = lambda * FIT;
  r.intervalloTestOre = t_prova;
  r.mttrOreHdm = t;
  r.m = mp;
  r.n = np;
  r.beta = beta;
  r.disponibile = true;
  r.inSerie = np == 1;

  const std::string tasso = numero_esponenziale_formatta(lambda, 3);
  const std::string b = numero_fisso_formatta(beta, 3);
  const std::string tt = numero_fisso_formatta(t_prova, 1);
  const std::string td = numero_esponenziale_formatta(t, 3);
  const std::string ks = std::to_string(k), ns = std::to_string(np), k1 = std::to_string(k - 1);
  EspansioneFormula pfd;
  // The texts are: the independent term (symbolic and with numbers), the common-cause term both
  // ways, their two sums, and qind as the seventh.
  scrivi_parti(pfd, {"C(", ns, ",", ks, ") * [(1-β)*λDU*T]^", ks, " / (", ks, "+1)"},
               {coefficiente_testo(c), " * ((1-", b, ")*", tasso, "*", tt, ")^", ks, " / ", std::to_string(k + 1ull)},
               {"β*λDU*T/2"}, {b, "*", tasso, "*", tt, "/2"}, {"qind = (1-", b, ")*", tasso, "*", tt, "/2"});
  EspansioneFormula pfh;
  if (np >= 2)
    scrivi_parti(pfh, {"[", ns, "!/", std::to_string(mp - 1), "!]*((1-β)*λDU)^", ks, "*MTTR^", k1},
                 {coefficiente_testo(k * fattoriale(k - 1) * c), "*((1-", b, ")*", tasso, ")^", ks, "*", td, "^", k1},
                 {"β*λDU"}, {b, "*", tasso}, {td});
  else
    scrivi_parti(pfh, {"λDU"}, {tasso}, {"β*λDU"}, {b, "*", tasso}, {td});
  r.espansionePfd = std::move(pfd);
  r.espansionePfh = std::move(pfh);
  return {};
}

}  // namespace qrv::calc
