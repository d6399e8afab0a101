// Runner of the validation catalogue and the fixtures its cases share.
#include "qrv-calc/validazione.h"

#include <charconv>
#include <cmath>

#include "qrv-calc/compat.h"
#include "qrv-calc/moon.h"
#include "qrv-calc/sif.h"

namespace qrv::calc {

const char* area_validazione_testo(AreaValidazione a) {
  // Entries follow the enumerator order of AreaValidazione, so a new area needs its text at the
  // matching position.
  static const char* const testi[] = {"pfd",  "pfh",     "sif",        "unita",  "bande", "architettura",
                                      "lopa", "rischio", "conformita", "esteso", "spurio"};
  return testi[static_cast<int>(a)];
}

EsitoValidazione validazione_caso_esegui(const CasoValidazione& caso) {
  EsitoValidazione e;
  e.caso = caso;
  // On failure only errore is set, and ottenuto, scarto and the pass flag keep their defaults.
  auto ottenuto = caso.calcola();
  if (!ottenuto) {
    e.errore = ottenuto.error();
    return e;
  }
  e.ottenuto = *ottenuto;
  const double* atteso = std::get_if<double>(&caso.atteso);
  const double* numero = std::get_if<double>(&*ottenuto);
  if (atteso && numero) {
    // The deviation is relative to the expected value, except for an expected 0 or -0.0, where it
    // is absolute. For example, 5 against 4 gives 0.25.
    double d = *atteso == 0 ? *numero - *atteso : (*numero - *atteso) / *atteso;
    e.scarto = std::fabs(d);
    // The comparison is inclusive, so a deviation equal to the tolerance passes.
    e.superato = caso.tolleranza >= std::fabs(d);  // false for NaN
  } else if (!atteso && !numero) {
    e.superato = std::get<std::string>(caso.atteso) == std::get<std::string>(*ottenuto);
  }
  return e;
}

// Results keep catalogue order, one per case.
std::vector<EsitoValidazione> validazione_esegui() {
  std::vector<EsitoValidazione> esiti;
  for (const auto& c : validazione_catalogo()) esiti.push_back(validazione_caso_esegui(c));
  return esiti;
}

IngressoDispositivo dispositivo_prova_crea(std::uint8_t sil, double lambda_du_fit) {
  IngressoDispositivo d;
  char buf[32];
  // to_chars writes the shortest text that reads back to the same double, and 32 bytes hold any
  // such text. r.ptr marks its end because the buffer is not null-terminated.
  auto r = std::to_chars(buf, buf + sizeof buf, lambda_du_fit);
  d.manufacturer = "Validation";
  d.model = "D" + std::string(buf, r.ptr);
  d.lambda_du = lambda_du_fit;
  // Every other rate is zeroed, so λDU alone feeds the PFD.
  d.lambda_sd = d.lambda_su = d.lambda_dd = d.lambda_du_hdm = 0.0;
  d.lambda_d = 0.0;
  d.test_interval = 12;
  d.hft = 0;
  d.pfd_value = 0;
  d.sil_capable = sil;
  d.sff_sil = sil;
  d.arch_type = TipoArchitettura::B;
  d.route = Route::R1H;
  return d;
}

IngressoSottosistema sottosistema_prova_crea(std::string voting, std::vector<IngressoDispositivo> dispositivi, double beta) {
  IngressoSottosistema s;
  s.voting = std::move(voting);
  s.beta = beta;
  for (auto& d : dispositivi) {
    IngressoElemento e;
    e.dispositivo = std::move(d);
    e.quantita = 1;
    s.dispositivi.push_back(std::move(e));
  }
  return s;
}

IngressoSif sif_validazione_crea() {
  IngressoSif s;
  s.proof_test_interval = 12;
  s.modalita_domanda = ModalitaDomanda::bassa;
  s.modello = ModelloCalcolo::simplified;
  s.detected_failures_trip = true;
  s.sil_target = 2;
  // Every subsystem gets 1oo1 voting and no devices. Callers fill in what their case needs.
  for (IngressoSottosistema* sub : {&s.ingresso, &s.logica, &s.uscita}) sub->voting = "1oo1";
  return s;
}

// The SIF has the same shape as the tests' three-subsystem SIF: input 1oo2 of 2 × 300 FIT, logic
// 10 FIT with the given SIL and output 200 FIT, all with β 0.1.
IngressoSif sif_prova_crea(std::uint8_t sil_logica) {
  IngressoSif s = sif_validazione_crea();
  s.ingresso = sottosistema_prova_crea("1oo2", {dispositivo_prova_crea(3, 300), dispositivo_prova_crea(3, 300)}, 0.1);
  s.logica = sottosistema_prova_crea("1oo1", {dispositivo_prova_crea(sil_logica, 10)}, 0.1);
  s.uscita = sottosistema_prova_crea("1oo1", {dispositivo_prova_crea(3, 200)}, 0.1);
  return s;
}

std::expected<ValoreValidazione, std::string> sif_prova_pfd(const IngressoSif& sif) {
  auto r = sif_calcola(sif);
  // Errors turn into their text, so a failing calculation reaches the runner as errore.
  if (!r) return std::unexpected(errore_calcolo_testo(r.error()));
  return r->pfdTotale;
}

std::expected<ValoreValidazione, std::string> composito_prova_descrivi(const std::vector<IngressoComponente>& elementi) {
  IngressoDispositivo c;
  c.is_composite = true;
  dispositivo_composito_calcola(c, elementi);
  if (!c.sff_sil) return std::unexpected(std::string("none"));
  // An sff_sil outside 1 to 4, such as 0, reads as not allowed instead of as a SIL.
  std::string sil = *c.sff_sil >= 1 && *c.sff_sil <= 4 ? sil_testo(*c.sff_sil) : "not allowed";
  return std::string("type ") + (c.arch_type == TipoArchitettura::B ? "B" : "A") + ", HFT " +
         intero_con_segno_testo(c.hft) + ", " + sil;
}

}  // namespace qrv::calc
