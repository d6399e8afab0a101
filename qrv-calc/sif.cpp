// SIF evaluation and SIL bands.
#include "qrv-calc/sif.h"

#include <algorithm>
#include <cmath>

#include "qrv-calc/compat.h"
#include "qrv-calc/esteso.h"
#include "qrv-calc/matematica.h"
#include "qrv-calc/moon.h"
#include "qrv-calc/spurio.h"

namespace qrv::calc {

// Rows are in SIL order 1..4, so `banda_sil` reaches a row as `sil - 1`. Each row's `high` is the
// `low` of the row before it, so the bands join without gaps from 1e-5 up to 1e-1.
const std::array<BandaSil, 4> BANDE_PFD = {{{1e-2, 1e-1, 1}, {1e-3, 1e-2, 2}, {1e-4, 1e-3, 3}, {1e-5, 1e-4, 4}}};
// These are the same four contiguous rows for PFH per hour, spanning 1e-9 up to 1e-5.
const std::array<BandaSil, 4> BANDE_PFH = {{{1e-6, 1e-5, 1}, {1e-7, 1e-6, 2}, {1e-8, 1e-7, 3}, {1e-9, 1e-8, 4}}};

const std::array<BandaSil, 4>& bande_sil(ModalitaDomanda modalita) {
  return modalita == ModalitaDomanda::alta ? BANDE_PFH : BANDE_PFD;
}

// SIL 0 and anything above 4 have no band. Callers turn that into an empty band text, "N/A" or an
// unset target measure.
std::optional<BandaSil> banda_sil(std::uint8_t sil, ModalitaDomanda modalita) {
  if (sil < 1 || sil > 4) return std::nullopt;
  return bande_sil(modalita)[sil - 1];
}

// Example in low demand: a PFD of 5e-4 fails the top-of-band test and then lands in the row [1e-4,
// 1e-3), giving SIL 3. Because the bands are disjoint, at most one row can match, whatever the
// scan order.
std::uint8_t sil_da_metrica(double v, ModalitaDomanda modalita) {
  if (!std::isfinite(v) || v < 0) return 0;
  // A value that misses a band's upper limit only by floating-point rounding counts as on the limit, so
  // the SIL can only come out lower, never higher: a PFD entered as 0.01, turned into a rate and back,
  // is 0.009999999999999998 and must still read as SIL 1.
  v *= 1.0 + 1e-12;
  const auto& bande = bande_sil(modalita);
  // At or above the top of the SIL 1 band (0.1 for PFD, 1e-5 for PFH) the metric earns no SIL.
  if (v >= bande[0].high) return 0;
  for (auto it = bande.rbegin(); it != bande.rend(); ++it)
    if (it->low <= v && v < it->high) return it->sil;
  // This is reached only below the lowest band (1e-5 PFD, 1e-9 PFH), which includes a metric of
  // exactly 0.
  return 4;
}

// Example: SIL 2 in low demand gives "1.0e-03 <= PFDavg < 1.0e-02", with the limits formatted to
// one decimal.
std::string banda_sil_testo(std::uint8_t sil, ModalitaDomanda modalita) {
  auto b = banda_sil(sil, modalita);
  if (!b) return "";
  return numero_esponenziale_formatta(b->low, 1) + " <= " +
         (modalita == ModalitaDomanda::alta ? "PFH" : "PFDavg") + " < " + numero_esponenziale_formatta(b->high, 1);
}

// Example: SIL 2 in low demand gives "< 1.0e-02".
std::string banda_sil_limite_testo(std::uint8_t sil, ModalitaDomanda modalita) {
  auto b = banda_sil(sil, modalita);
  if (!b) return "N/A";
  return "< " + numero_esponenziale_formatta(b->high, 1);
}

std::optional<std::uint8_t> dispositivo_sil_sif(const IngressoDispositivo& d, ModalitaDomanda modalita) {
  // A declared capability of 0 is treated as no capability at all, so it can never drag the
  // minimum down to 0.
  std::optional<std::uint8_t> capace = d.sil_capable && *d.sil_capable != 0 ? d.sil_capable : std::nullopt;
  std::optional<std::uint8_t> sil;
  // Example: capability 3 and SFF SIL 2 give 2. A device with neither value returns nullopt and
  // adds nothing to the architectural minimum.
  if (capace && d.sff_sil) sil = std::min(*capace, *d.sff_sil);
  else if (capace) sil = capace;
  else if (d.sff_sil) sil = d.sff_sil;
  if (!sil) return std::nullopt;
  if (modalita == ModalitaDomanda::alta) {
    // A negative HFT counts like HFT 0 here, so such a route 2H device is capped at SIL 1.
    if (d.route == Route::R2H && d.hft <= 0) sil = std::min<std::uint8_t>(*sil, 1);
    if (d.limite_alta_domanda) sil = std::min(*sil, *d.limite_alta_domanda);
  }
  return sil;
}

// The walk covers input, logic and output devices in that order, skipping devices that bring no
// SIL. When `trovato` is false, `minimo` stays 0 and carries no meaning.
std::pair<bool, std::uint8_t> sif_ingresso_completo(const IngressoSif& sif) {
  bool trovato = false;
  std::uint8_t minimo = 0;
  for (int i = 0; i < 3; ++i)
    for (const auto& e : sif.sottosistema(i).dispositivi)
      if (auto s = dispositivo_sil_sif(e.dispositivo, sif.modalita_domanda)) {
        // The first SIL found seeds the minimum, so the starting 0 can never win.
        minimo = trovato ? std::min(minimo, *s) : *s;
        trovato = true;
      }
  return {trovato, minimo};
}

namespace {

// This rejects NaN, both infinities and negative values.
bool valido(double v) { return std::isfinite(v) && v >= 0; }

}  // namespace

EsitoCalcolo<RisultatoSif> sif_calcola(const IngressoSif& sif) {
  RisultatoSif r;
  if (auto e = sif_calcola_in(r, sif); !e) return std::unexpected(e.error());
  return r;
}

EsitoCalcolo<void> sif_calcola_in(RisultatoSif& r, const IngressoSif& sif) {
  // The MTTR is computed once and shared by the spurious calculation of all three subsystems and
  // by the SIF's spurious result.
  double mttr = mttr_sif(sif);
  // `r` may hold an earlier evaluation and the totals are accumulated with +=, so they must start
  // from zero.
  r.pfhTotale = r.pfdTotale = 0;
  // Clearing it here keeps a spurious result from an earlier call from surviving when no subsystem
  // produces one now.
  r.spurio.reset();
  r.modello = sif.modello;
  RisultatoSottosistema* uscite[3] = {&r.ingresso, &r.logica, &r.uscita};
  // The steps per subsystem run in a fixed order: base model, then the extended model on the same
  // result, then the spurious rate from the devices, m, n and beta already filled in. The first
  // error returns at once, which can leave `r` partly written.
  for (int i = 0; i < 3; ++i) {
    RisultatoSottosistema* sub = uscite[i];
    if (auto e = sottosistema_calcola_in(*sub, i, sif.sottosistema(i), sif.modalita_domanda, sif.proof_test_interval); !e)
      return std::unexpected(e.error());
    if (sif.modello == ModelloCalcolo::extended)
      if (auto e = esteso_calcola(*sub, sif.sottosistema(i), sif, i); !e) return std::unexpected(e.error());
    spurio_calcola(*sub, sif.detected_failures_trip, mttr);
    // A number that overflowed or went negative must never read as a high SIL further on.
    bool ok = valido(sub->pfdSottosistema) && valido(sub->pfhSottosistema) && (!sub->spurio || valido(sub->spurio->strOra));
    if (!ok) return std::unexpected(errore_calcolo_crea(TipoErroreCalcolo::RisultatoNonValido, static_cast<std::uint8_t>(i)));
  }
  RisultatoSpurio sp;
  bool qualche_spurio = false;
  for (int i = 0; i < 3; ++i) {
    const auto& s = r.sottosistema(i);
    r.pfhTotale += s.pfhSottosistema;
    r.pfdTotale += s.pfdSottosistema;
    if (s.spurio) {
      qualche_spurio = true;
      sp.totaleOra += s.spurio->strOra;
      // A subsystem with zero safe rates still yields a spurious record, but the total is marked
      // calculable only if some subsystem has a positive per-hour rate.
      sp.calcolabile = sp.calcolabile || s.spurio->lambdaSOra > 0;
    }
  }
  // Three subsystems in series each near certain failure still fail with a probability of at most 1.
  r.pfdTotale = probabilita_limita(r.pfdTotale);
  if (qualche_spurio) {
    // There are 8760 hours in a year. Example: 1e-5 trips per hour become 0.0876 per year.
    sp.totaleAnno = sp.totaleOra * 8760;
    sp.mttrOre = mttr;
    sp.guastiRilevatiIntervento = sif.detected_failures_trip;
    r.spurio = sp;
  }
  // Sums of valid parts can still overflow to infinity, and so can the yearly product, so the
  // totals are checked again.
  if (!valido(r.pfdTotale) || !valido(r.pfhTotale) || (r.spurio && !valido(r.spurio->totaleAnno)))
    return std::unexpected(errore_calcolo_crea(TipoErroreCalcolo::RisultatoNonValido, std::nullopt));
  return {};
}

EsitoCalcolo<ValutazioneSif> sif_valuta(const IngressoSif& sif) {
  ValutazioneSif v;
  if (auto e = sif_calcola_in(v.dettaglio, sif); !e) return std::unexpected(e.error());
  const RisultatoSif* r = &v.dettaglio;
  const bool alta = sif.modalita_domanda == ModalitaDomanda::alta;
  v.modalitaDomanda = sif.modalita_domanda;
  v.etichettaMetrica = alta ? "PFH" : "PFDavg";
  // PFDavg is dimensionless, so it has no unit text.
  v.unitaMetrica = alta ? "1/h" : "";
  v.valoreMetrica = alta ? r->pfhTotale : r->pfdTotale;
  // The target measure is the upper limit of the target SIL's band. For target SIL 0 it stays
  // unset and the required range text is empty.
  if (auto b = banda_sil(sif.sil_target, sif.modalita_domanda)) v.misuraTarget = b->high;
  v.intervalloRichiesto = banda_sil_testo(sif.sil_target, sif.modalita_domanda);
  // A SIF without any device has computed nothing and achieves nothing.
  bool qualche_dispositivo = r->ingresso.disponibile || r->logica.disponibile || r->uscita.disponibile;
  // With no devices, the totals stay at 0, which `sil_da_metrica` would read as SIL 4.
  v.silProbabilistico = qualche_dispositivo ? sil_da_metrica(v.valoreMetrica, sif.modalita_domanda) : 0;
  auto [trovato, a] = sif_ingresso_completo(sif);
  if (trovato) {
    v.silArchitetturale = a;
    // Example: probabilistic SIL 3 with architectural SIL 2 gives a loop SIL of 2, constrained by
    // architecture. Equal values give a tie.
    v.silLoop = std::min(v.silProbabilistico, a);
    v.vincoloDeterminante = v.silProbabilistico < a   ? VincoloDeterminante::probability
                            : a < v.silProbabilistico ? VincoloDeterminante::architecture
                                                      : VincoloDeterminante::tie;
  } else {
    // When no device brings an SIL, the probabilistic result alone sets the loop SIL.
    v.silLoop = v.silProbabilistico;
    v.vincoloDeterminante = VincoloDeterminante::probability;
  }
  return v;
}

const char* modello_testo(ModelloCalcolo m) { return m == ModelloCalcolo::extended ? "extended" : "simplified"; }
const char* modalita_testo(ModalitaDomanda m) { return m == ModalitaDomanda::alta ? "high" : "low"; }
const char* vincolo_testo(VincoloDeterminante v) {
  // Any value other than architecture or tie reads as "probability".
  return v == VincoloDeterminante::architecture ? "architecture" : v == VincoloDeterminante::tie ? "tie" : "probability";
}

}  // namespace qrv::calc
