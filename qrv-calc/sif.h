// SIF evaluation: the three subsystems added up, the SIL achieved by the metric of the demand mode
// (IEC 61508-1 Tables 2 and 3), the SIL allowed by the architecture, the loop SIL and its constraint.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "qrv-calc/ingresso.h"
#include "qrv-calc/risultati.h"

namespace qrv::calc {

// A SIL band: low <= v < high.
struct BandaSil {
  double low, high;
  std::uint8_t sil;
};

// Band rows in SIL order 1..4: PFDavg in low demand, PFH per hour in high demand.
extern const std::array<BandaSil, 4> BANDE_PFD;
extern const std::array<BandaSil, 4> BANDE_PFH;

const std::array<BandaSil, 4>& bande_sil(ModalitaDomanda modalita);
std::optional<BandaSil> banda_sil(std::uint8_t sil, ModalitaDomanda modalita);

// SIL achieved by a metric: 0 from the top of the SIL 1 band up, 4 below the SIL 4 band. A metric that is
// not a finite non-negative number achieves nothing: 0.
std::uint8_t sil_da_metrica(double valore, ModalitaDomanda modalita);

// "{low} <= {PFDavg|PFH} < {high}", "" for a SIL without band.
std::string banda_sil_testo(std::uint8_t sil, ModalitaDomanda modalita);
// "< {high}", "N/A" for a SIL without band.
std::string banda_sil_limite_testo(std::uint8_t sil, ModalitaDomanda modalita);

// SIL that one device brings to the SIF's architecture: the smaller of its capability (0 = absent) and
// its SIL from SFF; in high demand capped at 1 for route 2H with HFT 0 and at its high-demand limit.
std::optional<std::uint8_t> dispositivo_sil_sif(const IngressoDispositivo& d, ModalitaDomanda modalita);

// (found, smallest device SIL) over the three subsystems.
std::pair<bool, std::uint8_t> sif_ingresso_completo(const IngressoSif& sif);

EsitoCalcolo<RisultatoSif> sif_calcola(const IngressoSif& sif);
// The same, written into `r` (which the caller keeps) to spare moving the result.
EsitoCalcolo<void> sif_calcola_in(RisultatoSif& r, const IngressoSif& sif);
EsitoCalcolo<ValutazioneSif> sif_valuta(const IngressoSif& sif);

}  // namespace qrv::calc
