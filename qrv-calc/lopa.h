// LOPA evaluation of one scenario, the default 5 x 5 risk matrix and the default tolerable frequency of
// each severity. The project database seeds a new project's reference rows from these constants.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qrv::calc {

struct ScenarioLopa {
  double frequenza_iniziale = 0;  // per year
  double frequenza_target = 0;    // per year; 0 means no target
  std::vector<double> pfd_layer;  // PFD of each independent protection layer, in layer order
};

enum class StatoLopa : std::uint8_t { non_accettabile = 0, accettabile = 1, non_valutabile = 2 };

struct RisultatoLopa {
  double frequenza_mitigata = 0;
  std::optional<double> rrf;
  StatoLopa stato = StatoLopa::non_valutabile;
  std::optional<double> pfd_aggiuntiva;
  std::uint8_t sil_richiesto = 0;
};

RisultatoLopa lopa_calcola(const ScenarioLopa& s);

// SIL that a required PFD asks for: 0 from 0.1 up, 1 from 0.01, 2 from 0.001, 3 from 1e-4, else 4.
std::uint8_t sil_per_pfd_richiesta(double pfd);

enum class LivelloRischio : std::uint8_t { low, medium, high, very_high };
const char* livello_rischio_testo(LivelloRischio l);  // "low", "medium", "high", "very_high"

struct CellaRischio {
  std::uint8_t severita, probabilita;
  LivelloRischio livello;
  std::uint8_t sil_target;
  const char* colore;  // "#rrggbb"
};

// The 25 cells, severity by severity, each by ascending likelihood.
extern const std::array<CellaRischio, 25> MATRICE_RISCHIO_PREDEFINITA;

struct FrequenzaTargetPredefinita {
  std::uint8_t severita;
  double frequenza;         // tolerable frequency per year
  const char* descrizione;  // English whatever the project's language
};

// By ascending severity 1..5.
extern const std::array<FrequenzaTargetPredefinita, 5> FREQUENZE_TARGET_PREDEFINITE;

// (risk level, SIL target) of a cell; none outside 1..5.
std::optional<std::pair<LivelloRischio, std::uint8_t>> matrice_rischio_cella(int severita, int probabilita);

// "{level} / SIL {n}", or the error text "cell not found".
std::expected<std::string, std::string> cella_rischio_testo(int severita, int probabilita);

}  // namespace qrv::calc
