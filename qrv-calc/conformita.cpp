// Compliance checks of an evaluated SIF.
#include "qrv-calc/conformita.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "qrv-calc/compat.h"
#include "qrv-calc/sif.h"

namespace qrv::calc {

namespace {

// Put in parametri wherever a value is missing, so a check keeps the same keys whether or not the
// value is known.
constexpr const char* MANCA = "\u2014";
constexpr const char* RIF_HFT = "IEC 61511-1 §11.4";
constexpr const char* RIF_SC = "IEC 61508-2 §7.4.2.2 / IEC 61511-1 §11.5";
constexpr const char* RIF_SC_COMBINATA = "IEC 61508-2 §7.4.3";
constexpr const char* RIF_SRS = "IEC 61511-1 §10.3";
constexpr const char* RIF_SRS_VALORI = "IEC 61511-1 §10.3.2";
constexpr const char* RIF_MISURA = "IEC 61511-1 §9.2";
constexpr const char* RIF_MODO = "IEC 61511-1 §3.2";

std::string intero(std::uint64_t v) { return std::to_string(v); }

std::string reale_o_manca(const std::optional<double>& v) { return v ? numero_formatta(*v) : MANCA; }

}  // namespace

const char* esito_testo(Esito e) {
  switch (e) {
    case Esito::ok: return "ok";
    case Esito::info: return "info";
    case Esito::da_verificare: return "da_verificare";
    case Esito::avviso: return "avviso";
    case Esito::non_conforme: return "non_conforme";
  }
  return "";
}

// Counts each row's quantity as channels carrying its HFT, with negative HFT read as 0 and rows of
// zero or negative quantity left out; for n above 1 the voting tolerates voto = n - m faults, and
// the result is the sum of (HFT + 1) over the voto + 1 weakest channels, minus 1.
std::uint64_t hft_sottosistema_calcola(const RisultatoSottosistema& r) {
  // Channels as (HFT, count) pairs: a row of large quantity is never copied per channel.
  std::vector<std::pair<std::int64_t, std::uint64_t>> canali;
  std::uint64_t totale = 0;
  for (const auto& d : r.dispositivi) {
    std::uint64_t q = d.quantita > 0 ? static_cast<std::uint64_t>(d.quantita) : 0;
    if (q == 0) continue;
    canali.push_back({std::max<std::int64_t>(d.hft, 0), q});
    totale += q;
  }
  std::uint64_t voto = r.n > r.m ? r.n - r.m : 0;
  // With no channels, the voting alone sets the HFT.
  if (totale == 0) return voto;
  // The ascending sort puts the lowest HFTs first, so the loop below takes the weakest channels.
  std::sort(canali.begin(), canali.end());
  // With one channel in the voting, the weakest HFT is the answer.
  if (r.n <= 1) return static_cast<std::uint64_t>(canali.front().first);
  std::uint64_t da_prendere = voto + 1;
  unsigned __int128 somma = 0;  // up to 2^64 channels of HFT up to 2^63: no overflow
  // Example: 1oo2 with one row of HFT 0 and one of HFT 1 gives voto = 1, so two channels are
  // taken, (0+1)+(1+1) = 3, result 2; 2oo3 on one row of HFT 0 and quantity 3 takes two channels,
  // 1+1 = 2, result 1. With fewer than voto + 1 channels, only those present are summed.
  for (auto [hft, q] : canali) {
    std::uint64_t presi = std::min(q, da_prendere);
    somma += static_cast<unsigned __int128>(presi) * (static_cast<std::uint64_t>(hft) + 1);
    da_prendere -= presi;
    if (da_prendere == 0) break;
  }
  if (somma == 0) return 0;
  // Clamped to the largest 64-bit value.
  return somma - 1 > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(somma - 1);
}

// Required HFT by target SIL and demand mode: SIL 1 or lower needs 0, SIL 2 needs 1 in high demand
// and 0 otherwise, SIL 3 needs 1, and anything above needs 2.
std::uint64_t hft_richiesta(std::uint8_t sil, ModalitaDomanda modalita) {
  if (sil <= 1) return 0;
  if (sil == 2) return modalita == ModalitaDomanda::alta ? 1 : 0;
  if (sil == 3) return 1;
  return 2;
}

Controllo& controllo_aggiungi(Conformita& c, std::string codice, std::string riferimento, Esito esito,
                              std::string messaggio, std::map<std::string, std::string> parametri) {
  Controllo k;
  k.codice = std::move(codice);
  k.riferimento = std::move(riferimento);
  k.esito = esito;
  k.messaggio = std::move(messaggio);
  k.parametri = std::move(parametri);
  c.controlli.push_back(std::move(k));
  // Returns the stored check so the caller can set sottosistema or indiceDispositivo at once,
  // before another check is added.
  return c.controlli.back();
}

// Builds the checks in a fixed order: minimum HFT per subsystem, systematic capability per device,
// the SRS checks, then spurious trips.
Conformita conformita_verifica(const IngressoSif& sif, const RisultatoSif& risultato, const CapacitaDispositivi& capacita,
                               const std::optional<RequisitiSrs>& srs) {
  Conformita c;
  const ModalitaDomanda modo = sif.modalita_domanda;
  const bool alta = modo == ModalitaDomanda::alta;
  const std::string sil_target = intero(sif.sil_target);
  // Filled by the first loop and read by the capability loop, so the two loops must keep this
  // order.
  std::uint64_t hft[3];

  for (int i = 0; i < 3; ++i) {
    const auto& ing = sif.sottosistema(i);
    const auto& ris = risultato.sottosistema(i);
    hft[i] = hft_sottosistema_calcola(ris);
    // An empty subsystem gets a check with no parameters, but its hft entry is still set, from the
    // voting alone.
    if (ing.dispositivi.empty()) {
      controllo_aggiungi(c, "hft_minima", RIF_HFT, Esito::da_verificare, "sottosistema_vuoto", {}).sottosistema =
          sottosistema_nome(i);
      continue;
    }
    std::uint64_t h = hft[i], r = hft_richiesta(sif.sil_target, modo);
    std::uint64_t voto = ris.n > ris.m ? ris.n - ris.m : 0;
    std::optional<std::uint8_t> sil_disp;
    // sil_disp is the lowest SIL among the devices for which dispositivo_sil_sif gives one;
    // devices without a value don't lower it.
    for (const auto& e : ing.dispositivi)
      if (auto s = dispositivo_sil_sif(e.dispositivo, modo)) sil_disp = sil_disp ? std::min(*sil_disp, *s) : *s;
    // hftInterno is signed and can be negative: 1oo2 with a single channel of HFT 0 gives 0 - 1 =
    // -1.
    std::map<std::string, std::string> p = {
        {"voting", intero(ris.m) + "oo" + intero(ris.n)},
        {"m", intero(ris.m)},
        {"n", intero(ris.n)},
        {"hft", intero(h)},
        {"hftVoting", intero(voto)},
        {"hftInterno", intero_con_segno_testo(static_cast<std::int64_t>(h) - static_cast<std::int64_t>(voto))},
        {"richiesta", intero(r)},
        {"silTarget", sil_target},
        {"silArchitetturale", sil_disp ? intero(*sil_disp) : MANCA},
    };
    Esito esito;
    std::string msg;
    // Example: a SIL 3 target needs 1, so a subsystem of HFT 0 whose devices all claim SIL 3 takes
    // the warning route, while one with a device claiming SIL 2 is non-conforming.
    if (h >= r) {
      esito = Esito::ok, msg = "hft_ok";
    } else if (sil_disp && sif.sil_target <= *sil_disp) {
      esito = Esito::avviso, msg = "hft_via_61508";
      p["alternativa"] = "IEC 61508-2 §7.4.4";
    } else {
      esito = Esito::non_conforme, msg = "hft_insufficiente";
    }
    controllo_aggiungi(c, "hft_minima", RIF_HFT, esito, msg, std::move(p)).sottosistema = sottosistema_nome(i);
  }

  for (int i = 0; i < 3; ++i) {
    const auto& ing = sif.sottosistema(i);
    for (std::size_t j = 0; j < ing.dispositivi.size(); ++j) {
      const auto& e = ing.dispositivi[j];
      std::optional<std::uint8_t> sc;
      // Capability values are matched to devices by position; a device past the end of its
      // subsystem's list counts as missing.
      if (j < capacita[i].size()) sc = capacita[i][j];
      std::map<std::string, std::string> p = {
          {"dispositivo", dispositivo_nome(e.dispositivo)},
          {"tag", e.tag},
          {"sc", sc ? intero(*sc) : MANCA},
          {"silTarget", sil_target},
          {"combinazione", "IEC 61508-2 §7.4.3"},
          {"hft", intero(hft[i])},
      };
      Esito esito;
      std::string rif = RIF_SC, msg;
      if (!sc) {
        esito = Esito::da_verificare, msg = "sc_mancante";
      } else if (*sc >= sif.sil_target) {
        esito = Esito::ok, msg = "sc_ok";
      } else if (*sc + 1 == sif.sil_target && hft[i] >= 1 && ing.sc_independence) {
        esito = Esito::avviso, rif = RIF_SC_COMBINATA;
        msg = testo_rifila(sif.sc_justification).empty() ? "sc_n_piu_1_senza_giustificazione" : "sc_n_piu_1";
      } else {
        esito = Esito::non_conforme, msg = "sc_non_conforme";
      }
      Controllo& k = controllo_aggiungi(c, "capacita_sistematica", rif, esito, msg, std::move(p));
      k.sottosistema = sottosistema_nome(i);
      k.indiceDispositivo = j;
    }
  }

  if (!srs) {
    controllo_aggiungi(c, "srs_presente", RIF_SRS, Esito::da_verificare, "srs_assente", {});
  } else {
    const RequisitiSrs& s = *srs;
    controllo_aggiungi(c, "srs_sil", RIF_SRS_VALORI, s.sil_requirement == sif.sil_target ? Esito::ok : Esito::non_conforme,
                       s.sil_requirement == sif.sil_target ? "srs_sil_ok" : "srs_sil_diverso",
                       {{"silSrs", intero(s.sil_requirement)}, {"silTarget", sil_target}});

    // A non-positive SIF interval counts as absent.
    std::optional<std::int64_t> mesi_sif =
        sif.proof_test_interval && *sif.proof_test_interval > 0 ? sif.proof_test_interval : std::nullopt;
    Esito e_pt;
    std::string m_pt;
    // An SRS interval shorter than the SIF's is only a warning; a longer one is non-conforming.
    if (!mesi_sif) e_pt = Esito::avviso, m_pt = "srs_pt_sif_assente";
    else if (s.proof_test_interval == *mesi_sif) e_pt = Esito::ok, m_pt = "srs_pt_ok";
    else if (s.proof_test_interval < *mesi_sif) e_pt = Esito::avviso, m_pt = "srs_pt_conservativo";
    else e_pt = Esito::non_conforme, m_pt = "srs_pt_diverso";
    controllo_aggiungi(c, "srs_proof_test", RIF_SRS_VALORI, e_pt, m_pt,
                       {{"mesiSrs", intero_con_segno_testo(s.proof_test_interval)},
                        {"mesiSif", mesi_sif ? intero_con_segno_testo(*mesi_sif) : MANCA}});

    // A non-positive process safety time counts as absent.
    std::optional<double> pst =
        s.process_safety_time && *s.process_safety_time > 0 ? s.process_safety_time : std::nullopt;
    double tr = s.response_time_requirement;
    Esito e_tr;
    std::string m_tr;
    if (pst && tr > 0) {
      // With a PST of 10, a response time of 5 is ok, 7 is over half, and 10 or more is over the
      // PST, both of the last being warnings; a non-positive response time counts as missing.
      if (tr <= *pst / 2) e_tr = Esito::ok, m_tr = "tempo_risposta_ok";
      else if (tr < *pst) e_tr = Esito::avviso, m_tr = "tempo_risposta_oltre_meta";
      else e_tr = Esito::avviso, m_tr = "tempo_risposta_oltre_pst";
    } else {
      e_tr = Esito::da_verificare, m_tr = tr > 0 ? "pst_mancante" : "tempo_risposta_mancante";
    }
    controllo_aggiungi(c, "srs_tempo_risposta", RIF_SRS_VALORI, e_tr, m_tr,
                       {{"tempoRisposta", numero_formatta(tr)},
                        {"pst", reale_o_manca(pst)},
                        {"limite", pst ? numero_formatta(*pst / 2) : MANCA}});

    // Added only when banda_sil gives a band for the target and mode.
    if (auto b = banda_sil(sif.sil_target, modo)) {
      Esito e_m;
      std::string m_m;
      // The upper bound gets a relative margin of 1e-9, so a target equal to it up to rounding is
      // not rejected; a target below the lower bound is only a warning.
      if (s.pfd_target > b->high * (1 + 1e-9)) e_m = Esito::non_conforme, m_m = "misura_target_fuori_banda";
      else if (s.pfd_target < b->low) e_m = Esito::avviso, m_m = "misura_target_piu_severa";
      else e_m = Esito::ok, m_m = "misura_target_ok";
      controllo_aggiungi(c, "srs_misura_target", RIF_MISURA, e_m, m_m,
                         {{"valore", numero_formatta(s.pfd_target)},
                          {"metrica", alta ? "PFH" : "PFDavg"},
                          {"minimo", numero_formatta(b->low)},
                          {"massimo", numero_formatta(b->high)},
                          {"silTarget", sil_target}});
    }

    Esito e_d;
    std::string m_d;
    // The threshold is 1: in low demand a rate up to 1 fits, in high demand a rate above 1 fits; a
    // high rate in low demand is a warning, and a low rate in high demand is only info.
    if (!s.demand_rate) e_d = Esito::da_verificare, m_d = "frequenza_domanda_mancante";
    else if (!alta) e_d = *s.demand_rate <= 1 ? Esito::ok : Esito::avviso, m_d = *s.demand_rate <= 1 ? "modo_domanda_ok" : "domanda_alta_in_bassa";
    else e_d = *s.demand_rate > 1 ? Esito::ok : Esito::info, m_d = *s.demand_rate > 1 ? "modo_domanda_ok" : "domanda_bassa_in_alta";
    controllo_aggiungi(c, "modo_domanda", RIF_MODO, e_d, m_d,
                       {{"frequenza", reale_o_manca(s.demand_rate)}, {"soglia", "1"}, {"modo", modalita_testo(modo)}});
  }

  // Added only when the result carries spurious-trip data.
  if (const auto& sp = risultato.spurio) {
    std::optional<double> massimo;
    // A non-positive maximum counts as missing.
    if (srs && srs->max_spurious_trip_rate && *srs->max_spurious_trip_rate > 0) massimo = srs->max_spurious_trip_rate;
    std::map<std::string, std::string> p = {{"str", numero_formatta(sp->totaleAnno)}, {"massimo", reale_o_manca(massimo)}};
    // A rate that cannot be calculated is reported even without an SRS; a calculated rate with no
    // SRS adds no check.
    if (!sp->calcolabile) {
      controllo_aggiungi(c, "intervento_spurio", RIF_SRS_VALORI, Esito::da_verificare, "str_non_calcolabile", std::move(p));
    } else if (srs) {
      Esito e = !massimo ? Esito::da_verificare : sp->totaleAnno > *massimo ? Esito::avviso : Esito::ok;
      const char* m = !massimo ? "str_massimo_mancante" : sp->totaleAnno > *massimo ? "str_oltre_massimo" : "str_ok";
      controllo_aggiungi(c, "intervento_spurio", RIF_SRS_VALORI, e, m, std::move(p));
    }
  }

  // The overall esito is the greatest of the checks' esiti by the ordering of Esito; with no
  // checks it keeps its initial value.
  for (const auto& k : c.controlli) c.esito = std::max(c.esito, k.esito);
  return c;
}

// Evaluates the SIF and returns the esito text of one input check; a calculation error comes back
// as its error text.
std::expected<std::string, std::string> sif_valuta_con_conformita(const IngressoSif& sif,
                                                                  const std::vector<std::optional<std::uint8_t>>& sc_ingresso,
                                                                  const std::string& codice) {
  auto r = sif_calcola(sif);
  if (!r) return std::unexpected(errore_calcolo_testo(r.error()));
  CapacitaDispositivi capacita;
  capacita[0] = sc_ingresso;
  // Logic and output devices get capability 4, so their capability checks pass for any target up
  // to 4 and only the input values vary.
  capacita[1].assign(sif.logica.dispositivi.size(), std::uint8_t{4});
  capacita[2].assign(sif.uscita.dispositivi.size(), std::uint8_t{4});
  // No SRS is passed, so the SRS part reduces to the srs_presente check.
  Conformita c = conformita_verifica(sif, *r, capacita, std::nullopt);
  // The first check with the code in the input subsystem wins if it has no device index or index
  // 0; for capacita_sistematica this is the first input device.
  for (const auto& k : c.controlli)
    if (k.codice == codice && k.sottosistema == "input" && (!k.indiceDispositivo || *k.indiceDispositivo == 0))
      return std::string(esito_testo(k.esito));
  return std::unexpected("control " + codice + " not found");
}

}  // namespace qrv::calc
