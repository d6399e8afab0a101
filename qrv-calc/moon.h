// MooN groups: reading a voting text, the derived values and architectural SIL of one device, the member
// groups of a composite device, and the PFDavg and PFH of one SIF subsystem.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "qrv-calc/ingresso.h"
#include "qrv-calc/risultati.h"

namespace qrv::calc {

// The MooN formulas for N' channels voted M' (1 <= M' <= N'), a rate per hour and the applied beta:
// (independent, common-cause) term of PFDavg over a proof-test interval T in hours, and of PFH with the
// exposure time t in hours (for N' < 2 the PFH is the rate itself).
std::pair<double, double> moon_pfd(std::uint32_t n, std::uint32_t m, double lambda, double t_prova, double beta);
std::pair<double, double> moon_pfh(std::uint32_t n, std::uint32_t m, double lambda, double t, double beta);

// Reads "MooN" (blanks and case aside): (M, N) with N >= 1, M raised to 1 when 0 and lowered to N when
// above it; none for any other text.
std::optional<std::pair<std::uint32_t, std::uint32_t>> voting_leggi(std::string_view voting);

// As voting_leggi, but a text that does not read gives (1, n) with n the default count (at least 1).
std::pair<std::uint32_t, std::uint32_t> voting_analizza(std::string_view voting, std::uint64_t predefinito);

// Fills lambda_d, mtbf_hours, pfd_value (unless given by hand), lambda_du_hdm (when absent) and
// pfh_value_hdm (unless given by hand). Fails before changing anything on negative or NaN rates.
EsitoCalcolo<void> dispositivo_derivati_calcola(IngressoDispositivo& d, bool pfd_dato, bool pfh_dato);

// True when every failure rate, PFD, PFH and diagnostic interval the device carries is a finite number
// not below 0. A device that fails this (an old file, a row from elsewhere) has no usable failure data:
// its values are never added into a group or a subsystem.
bool dispositivo_dati_validi(const IngressoDispositivo& d);

// The SIL (0..4) that IEC 61508-2 allows for the device's architecture (route 1H tables or route 2H).
std::uint8_t dispositivo_sil_architetturale(const IngressoDispositivo& d);

// SIL of route 1H tables: type, SFF (absent counts as below 60 %) and HFT column 0..2.
std::uint8_t sil_tabella_1h(bool tipo_b, std::optional<double> sff, std::int64_t colonna);

// The member groups of a composite device, each with its own voting, quantity and beta. When a member
// has no usable failure data the totals of PFD, PFH and rates are NaN (and MTBF and SFF absent), so that
// no calculation can take the composite's sum for a number.
RisultatoMoon sottosistema_moon_calcola(const std::vector<IngressoComponente>& membri);

// Derives a composite device's values from its members; nothing happens without members or when the
// record is not a composite.
void dispositivo_composito_calcola(IngressoDispositivo& c, const std::vector<IngressoComponente>& membri);

// One SIF subsystem (0 input, 1 logic, 2 output) with the simplified MooN formulas. A device without
// usable failure data (see dispositivo_dati_validi) counts as one without data: DatiPfdMancanti in low
// demand, DatiPfhMancanti in high demand.
EsitoCalcolo<RisultatoSottosistema> sottosistema_calcola(int indice, const IngressoSottosistema& s,
                                                         ModalitaDomanda modalita,
                                                         std::optional<std::int64_t> intervallo_sif);

// The same, written into `r` (which the caller keeps) to spare moving the result.
EsitoCalcolo<void> sottosistema_calcola_in(RisultatoSottosistema& r, int indice, const IngressoSottosistema& s,
                                           ModalitaDomanda modalita, std::optional<std::int64_t> intervallo_sif);

// Proof-test interval in months as the engine reads one: values below one month count as absent.
std::optional<std::int64_t> intervallo_mesi_valido(std::optional<std::int64_t> mesi);

}  // namespace qrv::calc
