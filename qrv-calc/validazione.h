// The validation catalogue: worked examples with known results from IEC 61508 / IEC 61511 and from the
// program's own design rules, each recomputed with the engine, and the runner that reports for each case
// the value obtained, its deviation and whether it passed. No state, no I/O; the same results every run.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qrv-calc/ingresso.h"

namespace qrv::calc {

// A number or a text; JSON {"tipo": "numero"|"testo", "valore": ...}.
using ValoreValidazione = std::variant<double, std::string>;

enum class AreaValidazione : std::uint8_t {
  pfd, pfh, sif, unita, bande, architettura, lopa, rischio, conformita, esteso, spurio
};
// "pfd", "pfh", "sif", "unita", "bande", "architettura", "lopa", "rischio", "conformita", "esteso", "spurio"
const char* area_validazione_testo(AreaValidazione a);

using CalcoloValidazione = std::function<std::expected<ValoreValidazione, std::string>()>;

struct CasoValidazione {
  ValoreValidazione atteso;
  const char* id;
  const char* descrizione;
  const char* descrizioneIt;
  const char* riferimento;
  const char* ingressi;
  const char* derivazione;
  CalcoloValidazione calcola;
  double tolleranza;  // relative; 1e-9 for numbers, 0 (unused) for texts
  AreaValidazione area;
};

struct EsitoValidazione {
  CasoValidazione caso;
  std::optional<ValoreValidazione> ottenuto;  // absent when the computing function failed
  std::optional<double> scarto;               // only when both values are numbers
  bool superato = false;
  std::optional<std::string> errore;
};

// The 129 cases in catalogue order; a new list on every call.
std::vector<CasoValidazione> validazione_catalogo();
// Runs every case; never fails.
std::vector<EsitoValidazione> validazione_esegui();
// Runs one case by the runner's rules.
EsitoValidazione validazione_caso_esegui(const CasoValidazione& caso);

// Fixtures of the cases.
IngressoDispositivo dispositivo_prova_crea(std::uint8_t sil, double lambda_du_fit);
IngressoSottosistema sottosistema_prova_crea(std::string voting, std::vector<IngressoDispositivo> dispositivi, double beta);
IngressoSif sif_validazione_crea();  // 12 months, low demand, simplified, detected failures trip, target SIL 2
IngressoSif sif_prova_crea(std::uint8_t sil_logica);
std::expected<ValoreValidazione, std::string> sif_prova_pfd(const IngressoSif& sif);
std::expected<ValoreValidazione, std::string> composito_prova_descrivi(const std::vector<IngressoComponente>& elementi);

}  // namespace qrv::calc
