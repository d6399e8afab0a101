// Result records of the engine. Field names are the JSON keys under which the callers store and send
// them (camel case), so that writing them out is mechanical. Every PFD a result holds (of a device, a
// MooN row, a subsystem, a SIF) is at most 1: a larger finite value of a formula reads as 1.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-calc/ingresso.h"

namespace qrv::calc {

// One member group of a composite device.
struct RigaMoon {
  std::string nome, voting;
  std::uint64_t quantita = 1;
  std::uint32_t m = 1, n = 1, kPfh = 1;
  double betaConfigurato = 0, betaApplicato = 0;
  double lambdaDuFit = 0, lambdaDuOra = 0, intervalloTestOre = 0, qInd = 0;
  double termineIndipendente = 0, termineCausaComune = 0, pfdRiga = 0;
  double intervalloDiagnosticoOre = 0, pfhTermineIndipendente = 0, pfhTermineCausaComune = 0, pfhRiga = 0;
  double lambdaSdRiga = 0, lambdaSuRiga = 0, lambdaDdRiga = 0, lambdaDuRiga = 0;  // q x rate, FIT
};

// The architecture of one member group of a composite device.
struct ArchitetturaMembro {
  std::optional<double> sffHft0;
  std::string nome;
  std::int64_t hft = 0;           // the device's, negative read as 0
  std::int64_t hftEffettiva = 0;  // device HFT plus the redundancy of the member's voting
  bool tipoB = false, route2h = false, sffSilManuale = false, limiteAltaDomanda = false, limitante = false;
  std::uint8_t sffSil = 0;
};

struct RisultatoMoon {
  std::vector<RigaMoon> righe;
  double pfd = 0, pfh = 0;
  double lambda_sd = 0, lambda_su = 0, lambda_dd = 0, lambda_du = 0;  // FIT sums
  double lambda_d = 0;                                                // per hour
  std::optional<double> mtbf;
  double lambda_totale = 0;
  std::optional<double> sff;
  std::optional<std::int64_t> intervallo_minimo;
  std::optional<double> diagnostico_minimo;
  std::optional<std::uint8_t> sil_capable_minimo;
  std::vector<ArchitetturaMembro> architettura;
  std::uint8_t sil = 0;
  bool tipo_b = false, route_2h = false;
  std::int64_t hft = 0;
  bool limite_alta_domanda = false;
};

// A formula written out with symbols and with the numbers used: seven texts kept in one buffer (one
// allocation per formula). The seventh is `qIndNumerica` in the PFD form and `mttrNumerica` in the PFH form.
class EspansioneFormula {
 public:
  std::string_view indipendenteSimbolica() const { return parte(0); }
  std::string_view indipendenteNumerica() const { return parte(1); }
  std::string_view comuneSimbolica() const { return parte(2); }
  std::string_view comuneNumerica() const { return parte(3); }
  std::string_view totaleSimbolica() const { return parte(4); }
  std::string_view totaleNumerica() const { return parte(5); }
  std::string_view settimo() const { return parte(6); }

  // Building: append each part's text to `testo()` in the order above and close it with `parte_chiudi()`.
  std::string& testo() { return testo_; }
  void parte_chiudi() {
    if (parti_ < fine_.size()) fine_[parti_++] = static_cast<std::uint32_t>(testo_.size());
  }

 private:
  std::string_view parte(std::size_t i) const {
    if (i >= parti_) return {};
    std::size_t inizio = i == 0 ? 0 : fine_[i - 1];
    return std::string_view(testo_).substr(inizio, fine_[i] - inizio);
  }
  std::string testo_;
  std::array<std::uint32_t, 7> fine_{};
  std::size_t parti_ = 0;
};

struct RisultatoDispositivo {
  std::string nome, tag;
  std::int64_t quantita = 1;
  double lambdaDuFit = 0, lambdaDuOra = 0, intervalloTestOre = 0, intervalloDiagnosticoOreHdm = 0;
  double pfhDispositivo = 0, pfdDispositivo = 0, lambdaDdFit = 0, lambdaSafeFit = 0;
  std::optional<double> coperturaProofTest;
  std::int64_t hft = 0;
};

struct RisultatoEsteso {
  double tempoMissioneOre = 0;
  bool tempoMissioneDichiarato = false;
  double mttrOre = 0, betaD = 0, coperturaProofTestMedia = 0, lambdaDdOra = 0;
  std::uint64_t canali = 0;
};

struct SpurioSottosistema {
  std::uint32_t m = 0, n = 0;
  double beta = 0, lambdaSOra = 0, strOra = 0;
};

struct RisultatoSottosistema {
  std::string sottosistema, voting;
  bool disponibile = false;
  std::uint32_t m = 0, n = 0;
  double beta = 0, betaConfigurato = 0, lambdaDuOra = 0, lambdaDuFit = 0, intervalloTestOre = 0,
         mttrOreHdm = 0, qInd = 0, termineIndipendente = 0, termineCausaComune = 0,
         pfhTermineIndipendente = 0, pfhTermineCausaComune = 0;
  std::uint32_t kPfh = 0;
  double pfhSottosistema = 0, pfdSottosistema = 0;
  std::optional<EspansioneFormula> espansionePfd, espansionePfh;
  std::vector<RisultatoDispositivo> dispositivi;
  bool inSerie = false;
  ModelloCalcolo modello = ModelloCalcolo::simplified;
  std::optional<RisultatoEsteso> esteso;
  std::optional<SpurioSottosistema> spurio;
};

struct RisultatoSpurio {
  bool calcolabile = false;
  double totaleOra = 0, totaleAnno = 0, mttrOre = 0;
  bool guastiRilevatiIntervento = false;
};

struct RisultatoSif {
  RisultatoSottosistema ingresso, logica, uscita;
  double pfhTotale = 0, pfdTotale = 0;
  ModelloCalcolo modello = ModelloCalcolo::simplified;
  std::optional<RisultatoSpurio> spurio;

  const RisultatoSottosistema& sottosistema(int indice) const {
    return indice == 0 ? ingresso : indice == 1 ? logica : uscita;
  }
};

enum class VincoloDeterminante : std::uint8_t { probability, architecture, tie };

struct ValutazioneSif {
  RisultatoSif dettaglio;
  ModalitaDomanda modalitaDomanda = ModalitaDomanda::bassa;
  std::string etichettaMetrica, unitaMetrica;
  double valoreMetrica = 0;
  std::optional<double> misuraTarget;
  std::string intervalloRichiesto;
  std::uint8_t silProbabilistico = 0;
  std::optional<std::uint8_t> silArchitetturale;
  std::uint8_t silLoop = 0;
  VincoloDeterminante vincoloDeterminante = VincoloDeterminante::probability;
};

// JSON texts of the enumerations.
const char* modello_testo(ModelloCalcolo m);            // "simplified", "extended"
const char* modalita_testo(ModalitaDomanda m);          // "low", "high"
const char* vincolo_testo(VincoloDeterminante v);       // "probability", "architecture", "tie"

}  // namespace qrv::calc
