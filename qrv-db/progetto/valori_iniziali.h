// Seed values of a new project's hazard categories. The default risk matrix and the LOPA target
// frequencies are the calculation engine's constants (qrv-calc/lopa.h), seeded from there so that the
// engine's fallback cell lookup and a new project's table are one table.
#pragma once

#include <array>
#include <string_view>

namespace qrv {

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
