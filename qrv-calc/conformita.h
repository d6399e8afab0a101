// Compliance checks of an evaluated SIF against IEC 61511 / IEC 61508 and its SRS: minimum HFT per
// subsystem, systematic capability per device, and the SRS values (SIL, proof-test interval, response
// time, target failure measure, demand mode, maximum spurious trip rate).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qrv-calc/ingresso.h"
#include "qrv-calc/risultati.h"

namespace qrv::calc {

// Outcome of a check, in increasing severity.
enum class Esito : std::uint8_t { ok, info, da_verificare, avviso, non_conforme };
const char* esito_testo(Esito e);  // "ok", "info", "da_verificare", "avviso", "non_conforme"

struct Controllo {
  std::string codice, riferimento;
  Esito esito = Esito::ok;
  std::optional<std::string> sottosistema;     // "input", "logic", "output"
  std::optional<std::size_t> indiceDispositivo;  // position in its subsystem's device list, from 0
  std::string messaggio;                        // message key
  std::map<std::string, std::string> parametri;  // sorted by name
};

struct Conformita {
  Esito esito = Esito::ok;  // the most severe outcome of the checks
  std::vector<Controllo> controlli;
};

struct RequisitiSrs {
  std::optional<double> process_safety_time, demand_rate, max_spurious_trip_rate;
  double pfd_target = 0;
  std::int64_t proof_test_interval = 0;  // months
  double response_time_requirement = 0;
  std::uint8_t sil_requirement = 0;
};

// For each subsystem (input, logic, output) the systematic capability of each device, in device order;
// a position beyond the list counts as absent.
using CapacitaDispositivi = std::array<std::vector<std::optional<std::uint8_t>>, 3>;

Conformita conformita_verifica(const IngressoSif& sif, const RisultatoSif& risultato, const CapacitaDispositivi& capacita,
                               const std::optional<RequisitiSrs>& srs);

// Hardware fault tolerance of a computed subsystem.
std::uint64_t hft_sottosistema_calcola(const RisultatoSottosistema& r);

// HFT that IEC 61511-1 asks for a target SIL in a demand mode.
std::uint64_t hft_richiesta(std::uint8_t sil_target, ModalitaDomanda modalita);

// Appends a check without subsystem and device index and returns it so the caller can set them.
Controllo& controllo_aggiungi(Conformita& c, std::string codice, std::string riferimento, Esito esito,
                              std::string messaggio, std::map<std::string, std::string> parametri);

// Evaluates the SIF, runs the checks without SRS (the given capabilities for the input devices, 4 for
// every logic and output device) and returns the outcome of the first check with `codice` that concerns
// the input subsystem and no device or its first device; otherwise the error text.
std::expected<std::string, std::string> sif_valuta_con_conformita(const IngressoSif& sif,
                                                                  const std::vector<std::optional<std::uint8_t>>& sc_ingresso,
                                                                  const std::string& codice);

}  // namespace qrv::calc
