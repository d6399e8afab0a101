// LOPA, default risk matrix and default tolerable frequencies.
#include "qrv-calc/lopa.h"

#include "qrv-calc/compat.h"

namespace qrv::calc {

namespace {
using L = LivelloRischio;
constexpr const char* VERDE = "#28a745";
constexpr const char* VIOLA = "#6f42c1";
constexpr const char* GIALLO = "#ffc107";
constexpr const char* ARANCIO = "#fd7e14";
constexpr const char* ROSSO = "#dc3545";
}  // namespace

// The 25 cells are in row-major order, severity first and then probability, which is the order
// matrice_rischio_cella indexes by; reordering the entries would return the wrong cell.
const std::array<CellaRischio, 25> MATRICE_RISCHIO_PREDEFINITA = {{
    {1, 1, L::low, 0, VERDE},      {1, 2, L::low, 0, VERDE},      {1, 3, L::low, 1, VIOLA},
    {1, 4, L::medium, 1, GIALLO},  {1, 5, L::medium, 2, GIALLO},
    {2, 1, L::low, 0, VERDE},      {2, 2, L::low, 1, VIOLA},      {2, 3, L::medium, 1, GIALLO},
    {2, 4, L::medium, 2, GIALLO},  {2, 5, L::high, 2, ARANCIO},
    {3, 1, L::low, 1, VIOLA},      {3, 2, L::medium, 1, GIALLO},  {3, 3, L::medium, 2, GIALLO},
    {3, 4, L::high, 2, ARANCIO},   {3, 5, L::high, 3, ARANCIO},
    {4, 1, L::medium, 1, GIALLO},  {4, 2, L::medium, 2, GIALLO},  {4, 3, L::high, 2, ARANCIO},
    {4, 4, L::high, 3, ARANCIO},   {4, 5, L::very_high, 3, ROSSO},
    {5, 1, L::medium, 2, GIALLO},  {5, 2, L::high, 2, ARANCIO},   {5, 3, L::high, 3, ARANCIO},
    {5, 4, L::very_high, 3, ROSSO}, {5, 5, L::very_high, 4, ROSSO},
}};

const std::array<FrequenzaTargetPredefinita, 5> FREQUENZE_TARGET_PREDEFINITE = {{
    {1, 0.1, "Negligible consequence \u2014 loose tolerable frequency"},
    {2, 0.01, "Minor consequence"},
    {3, 0.001, "Moderate consequence"},
    {4, 0.0001, "Major consequence"},
    {5, 0.00001, "Catastrophic consequence \u2014 strict tolerable frequency"},
}};

// Returns an empty string for a value outside the four enumerators.
const char* livello_rischio_testo(LivelloRischio l) {
  switch (l) {
    case L::low: return "low";
    case L::medium: return "medium";
    case L::high: return "high";
    case L::very_high: return "very_high";
  }
  return "";
}

std::uint8_t sil_per_pfd_richiesta(double pfd) {
  if (pfd >= 0.1) return 0;
  if (pfd >= 0.01) return 1;
  if (pfd >= 0.001) return 2;
  if (pfd >= 1e-4) return 3;
  return 4;
}

RisultatoLopa lopa_calcola(const ScenarioLopa& s) {
  RisultatoLopa r;
  r.frequenza_mitigata = s.frequenza_iniziale;
  for (double p : s.pfd_layer) r.frequenza_mitigata *= p;
  // The RRF is left unset when the mitigated frequency is zero, so no division by zero happens.
  if (r.frequenza_mitigata != 0) r.rrf = s.frequenza_iniziale / r.frequenza_mitigata;
  if (s.frequenza_target == 0) {
    r.stato = StatoLopa::non_valutabile;
  } else if (r.frequenza_mitigata <= 1.000000001 * s.frequenza_target) {
    r.stato = StatoLopa::accettabile;
  } else {
    r.stato = StatoLopa::non_accettabile;
    // Continuing the example, a target of 1e-5 against 1e-3 needs an extra PFD of 0.01, which
    // gives SIL 1.
    r.pfd_aggiuntiva = s.frequenza_target / r.frequenza_mitigata;
    r.sil_richiesto = sil_per_pfd_richiesta(*r.pfd_aggiuntiva);
  }
  return r;
}

std::optional<std::pair<LivelloRischio, std::uint8_t>> matrice_rischio_cella(int severita, int probabilita) {
  if (severita < 1 || severita > 5 || probabilita < 1 || probabilita > 5) return std::nullopt;
  // For example, severity 3 and probability 4 give index 13, the high-risk cell with SIL 2.
  const auto& c = MATRICE_RISCHIO_PREDEFINITA[(severita - 1) * 5 + (probabilita - 1)];
  return std::pair{c.livello, c.sil_target};
}

std::expected<std::string, std::string> cella_rischio_testo(int severita, int probabilita) {
  auto c = matrice_rischio_cella(severita, probabilita);
  // Out-of-range inputs produce an error text instead of a cell.
  if (!c) return std::unexpected(std::string("cell not found"));
  return std::string(livello_rischio_testo(c->first)) + " / " + sil_testo(c->second);
}

}  // namespace qrv::calc
