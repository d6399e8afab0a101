// Input records of the SIL calculation engine and its one error type. Callers (the SIF records, the
// device layer, the validation catalogue) fill these records; the engine reads no file, table or clock.
//
// Units: failure rates of a device in FIT (per 1e9 h); test intervals in months of 720 h; diagnostic
// intervals, MTTR and mission time in hours; safe failure fraction as 0..1; proof-test coverage in percent.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace qrv::calc {

enum class TipoArchitettura : std::uint8_t { A, B };
enum class Route : std::uint8_t { R1H, R2H };
enum class ModalitaDomanda : std::uint8_t { bassa, alta };
enum class ModelloCalcolo : std::uint8_t { simplified, extended };

// One device as the engine sees it: a channel group of a SIF subsystem, a member of a composite, or a
// device whose derived values are being filled.
struct IngressoDispositivo {
  std::optional<double> lambda_sd, lambda_su, lambda_dd, lambda_du;  // FIT
  std::optional<double> lambda_du_hdm;                              // FIT, high demand
  std::optional<double> sff_hft0;                                   // 0..1
  std::optional<double> lambda_d;                                   // per hour (derived)
  std::optional<std::int64_t> test_interval;                        // months
  std::optional<double> mtbf_hours;                                 // derived
  std::optional<double> diagnostic_test_interval_hours_hdm;         // hours
  std::optional<double> pfh_value_hdm;                              // per hour
  std::optional<double> proof_test_coverage;                        // percent
  std::string manufacturer, model;
  std::int64_t hft = 0;
  double pfd_value = 0;                                             // 0 when not set
  std::optional<std::uint8_t> sff_sil;                              // SIL from the architecture
  std::optional<std::uint8_t> sil_capable;                          // 0 counts as absent
  std::optional<std::uint8_t> limite_alta_domanda;                  // SIL cap in high demand (composites)
  TipoArchitettura arch_type = TipoArchitettura::B;
  Route route = Route::R1H;
  bool sff_sil_manual = false;
  bool is_composite = false;
};

// One record layout for a device placed in a group: a device row of a SIF subsystem (tag set, voting
// empty) or a member of a composite device (voting and beta set, tag empty). The two names below are the
// ones the SIF records and the device library use.
struct IngressoElemento {
  IngressoDispositivo dispositivo;
  std::optional<std::int64_t> quantita;  // channels this record stands for; absent or below 2 counts as 1
  std::string tag;                       // tag numbers of a SIF device
  std::string voting;                    // MooN text of a composite member group
  double beta = 0;                       // common-cause factor of a composite member group
};
using IngressoDispositivoSif = IngressoElemento;
using IngressoComponente = IngressoElemento;

// Channel count rule: `quantita` when present and at least 2, else 1.
std::uint64_t canali_elemento(const std::optional<std::int64_t>& quantita);

struct IngressoSottosistema {
  std::optional<double> beta_d;                   // common cause of detected failures (extended model)
  std::string voting;                             // MooN text such as "2oo3"
  std::vector<IngressoDispositivoSif> dispositivi;
  double beta = 0;
  bool sc_independence = false;
};

struct IngressoSif {
  std::optional<std::int64_t> proof_test_interval;  // months; from 1 month up it replaces the devices'
  IngressoSottosistema ingresso, logica, uscita;
  std::optional<double> mission_time_years;
  std::optional<double> mttr_hours;
  std::string sc_justification;
  ModalitaDomanda modalita_domanda = ModalitaDomanda::bassa;
  ModelloCalcolo modello = ModelloCalcolo::simplified;
  bool detected_failures_trip = false;
  std::uint8_t sil_target = 0;

  const IngressoSottosistema& sottosistema(int indice) const {
    return indice == 0 ? ingresso : indice == 1 ? logica : uscita;
  }
};

// MTTR of a SIF: `mttr_hours` when present, finite and not negative, else 8 h.
double mttr_sif(const IngressoSif& sif);

// Kinds of engine failure. The first five are the historic ones the command layer already maps to
// message keys; the others report inputs that cannot give a sound number.
enum class TipoErroreCalcolo : std::uint8_t {
  DatiPfhMancanti,
  IntervalloDiagnosticoMancante,
  LambdaNegativo,
  LambdaDuHdmNegativo,
  IntervalloDiagnosticoNegativo,
  DatiPfdMancanti,          // low demand: a device with neither a positive λDU nor a PFD, or with unusable data
  VotingNonValido,          // the subsystem's voting text does not read as MooN
  RisultatoNonValido,       // a PFD, PFH or trip rate that is not a finite non-negative number
  GruppoTroppoGrande,       // extended model: more channels in the voting group than it accepts
  TempoMissioneEccessivo,   // extended model: more integration intervals than it accepts
};

struct ErroreCalcolo {
  TipoErroreCalcolo tipo{};
  std::optional<std::uint8_t> sottosistema;  // 0 input, 1 logic, 2 output
  std::vector<std::string> dispositivi;      // sorted, each once
  std::string dettaglio;                     // the voting text, for VotingNonValido
  std::uint64_t valore = 0, limite = 0;      // the count found and the largest accepted
  bool operator==(const ErroreCalcolo&) const = default;
};

template <typename T>
using EsitoCalcolo = std::expected<T, ErroreCalcolo>;

// The error's display form (the validation catalogue and its report show it).
std::string errore_calcolo_testo(const ErroreCalcolo& e);

// "input", "logic" or "output".
const char* sottosistema_nome(int indice);

// Builds an error naming a subsystem and a set of devices (sorted, duplicates dropped).
ErroreCalcolo errore_calcolo_crea(TipoErroreCalcolo tipo, std::optional<std::uint8_t> sottosistema,
                                  std::vector<std::string> dispositivi = {});

}  // namespace qrv::calc
