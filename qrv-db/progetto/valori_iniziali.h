// Seed values of a new project's reference tables: the default 5 by 5 risk matrix and the LOPA target
// frequency of each severity.
//
// The calculation engine owns the default risk matrix too (its cell lookup serves projects whose matrix
// lacks a cell); these seeds must stay the same table. When the engine's constants are available here,
// the seeding reads them instead of this copy.
#pragma once

#include <array>
#include <string_view>

namespace qrv {

struct CellaMatriceSeme {
  int severita;
  int probabilita;
  std::string_view livello;  // "low", "medium", "high", "very_high"
  int sil_target;            // 0 = no SIL
  std::string_view colore;
};

// Severity by severity, and within one severity by ascending likelihood.
inline constexpr std::array<CellaMatriceSeme, 25> MATRICE_RISCHIO_SEME{{
    {1, 1, "low", 0, "#28a745"},       {1, 2, "low", 0, "#28a745"},       {1, 3, "low", 1, "#6f42c1"},
    {1, 4, "medium", 1, "#ffc107"},    {1, 5, "medium", 2, "#ffc107"},    {2, 1, "low", 0, "#28a745"},
    {2, 2, "low", 1, "#6f42c1"},       {2, 3, "medium", 1, "#ffc107"},    {2, 4, "medium", 2, "#ffc107"},
    {2, 5, "high", 2, "#fd7e14"},      {3, 1, "low", 1, "#6f42c1"},       {3, 2, "medium", 1, "#ffc107"},
    {3, 3, "medium", 2, "#ffc107"},    {3, 4, "high", 2, "#fd7e14"},      {3, 5, "high", 3, "#fd7e14"},
    {4, 1, "medium", 1, "#ffc107"},    {4, 2, "medium", 2, "#ffc107"},    {4, 3, "high", 2, "#fd7e14"},
    {4, 4, "high", 3, "#fd7e14"},      {4, 5, "very_high", 3, "#dc3545"}, {5, 1, "medium", 2, "#ffc107"},
    {5, 2, "high", 2, "#fd7e14"},      {5, 3, "high", 3, "#fd7e14"},      {5, 4, "very_high", 3, "#dc3545"},
    {5, 5, "very_high", 4, "#dc3545"},
}};

struct FrequenzaLopaSeme {
  int severita;
  double frequenza;  // tolerable frequency per year
  std::string_view descrizione;
};

inline constexpr std::array<FrequenzaLopaSeme, 5> FREQUENZE_LOPA_SEME{{
    {1, 0.1, "Negligible consequence \u2014 loose tolerable frequency"},
    {2, 0.01, "Minor consequence"},
    {3, 0.001, "Moderate consequence"},
    {4, 0.0001, "Major consequence"},
    {5, 0.00001, "Catastrophic consequence \u2014 strict tolerable frequency"},
}};

struct CategoriaPericoloSeme {
  int ordine;
  std::string_view nome;
  std::string_view descrizione;
  std::string_view colore;
};

inline constexpr std::array<CategoriaPericoloSeme, 8> CATEGORIE_PERICOLO_SEME{{
    {1, "Process Safety", "Process safety hazards", "#dc3545"},
    {2, "Mechanical", "Mechanical and machinery hazards", "#fd7e14"},
    {3, "Electrical", "Electrical and instrumentation hazards", "#ffc107"},
    {4, "Fire & Explosion", "Fire and explosion hazards", "#e74c3c"},
    {5, "Toxic Release", "Toxic and environmental releases", "#9b59b6"},
    {6, "Environmental", "General environmental hazards", "#17a2b8"},
    {7, "Occupational Health", "Occupational health hazards", "#28a745"},
    {8, "Security", "Security and cybersecurity hazards", "#6c757d"},
}};

}  // namespace qrv
