// The texts of the SRS proposal that say what the function does and why it exists: functional
// requirement, fail-safe state, process description and conditions, process hazards, demand rate and
// its source.
#include <algorithm>
#include <cmath>

#include "qrv-base/testo.h"
#include "qrv-db/documenti/proposta_srs_dati.h"
#include "qrv-db/documenti/testi_proposta.h"

namespace qrv::db {

namespace {

// Each label pairs an English and an Italian text, and in(it) picks one. The "/yr" label is placed
// after each formatted frequency in the demand source, so 0.1 reads "0.1 /yr" (formatting per
// numero_testo_formatta).
constexpr struct {
  Etichetta causa{"On demand", "Su domanda"};
  Etichetta effetto{"The function shall", "La funzione deve"};
  Etichetta posizione_normale{"normal position", "posizione normale"};
  Etichetta posizione_sicura{"safe position", "posizione di sicurezza"};
  Etichetta ubicazione{"Location", "Ubicazione"};
  Etichetta intento{"design intent", "intento di progetto"};
  Etichetta nodo{"HAZOP node", "Nodo HAZOP"};
  Etichetta condizioni_operative{"Operating conditions", "Condizioni operative"};
  Etichetta condizioni_ambientali{"Environmental conditions", "Condizioni ambientali"};
  Etichetta conseguenza{"Consequence if the function does not act", "Conseguenza se la funzione non interviene"};
  Etichetta gravita{"severity", "gravit\u00e0"};
  Etichetta probabilita{"likelihood", "probabilit\u00e0"};
  Etichetta livello{"risk level", "livello di rischio"};
  Etichetta rischio{"Unmitigated risk", "Rischio senza la funzione"};
  Etichetta salvaguardie{"Existing safeguards", "Salvaguardie esistenti"};
  Etichetta hazop_cause{"causes", "cause"};
  Etichetta hazop_conseguenze{"consequences", "conseguenze"};
  Etichetta hazop_salvaguardie{"safeguards", "salvaguardie"};
  Etichetta lopa_causa{"initiating cause", "causa iniziatrice"};
  Etichetta lopa_conseguenza{"consequence", "conseguenza"};
  Etichetta frequenza{"/yr", "/anno"};
} ETICHETTE_PROCESSO;

// Turns the stored risk_level code into display text through codice_traduci. pericoli_processo
// then lowercases it so it reads inline after the "risk level" label.
constexpr VoceCodice LIVELLI_RISCHIO[] = {
    {"low", "Low", "Basso"},
    {"medium", "Medium", "Medio"},
    {"high", "High", "Alto"},
    {"very_high", "Very high", "Molto alto"},
};

// Used only when a HAZOP row has no free-text deviation. The translated parameter and guide word
// are then joined with " / ", so "flow" and "more" give "Flow / More" in English.
constexpr VoceCodice PARAMETRI_HAZOP[] = {
    {"flow", "Flow", "Portata"},
    {"pressure", "Pressure", "Pressione"},
    {"temperature", "Temperature", "Temperatura"},
    {"level", "Level", "Livello"},
    {"composition", "Composition", "Composizione"},
    {"reaction", "Reaction", "Reazione"},
    {"other", "Other", "Altro"},
};

constexpr VoceCodice PAROLE_GUIDA_HAZOP[] = {
    {"no", "No / not", "No / non"},
    {"more", "More", "Pi\u00f9"},
    {"less", "Less", "Meno"},
    {"as_well_as", "As well as", "Oltre a"},
    {"part_of", "Part of", "Parte di"},
    {"reverse", "Reverse", "Inverso"},
    {"other_than", "Other than", "Diverso da"},
    {"early", "Early", "Prima"},
    {"late", "Late", "Dopo"},
};

// Builds two labelled lines, cause and effect. The cause is the matrix's cause_description, with
// cause_type in parentheses when both are set. When the description is empty, the trip settings
// joined with "; " stand in, and they get no type. The effect is the matrix's effect_description,
// or else the safe-state lines of the output devices that have one, joined with "; ".
std::string requisito_funzionale(const ContestoPropostaSrs& x) {
  const auto& d = x.dati;
  const bool it = x.italiano;
  std::string causa = campo_di(d.matrice, "cause_description");
  if (!causa.empty()) {
    const std::string tipo = campo_di(d.matrice, "cause_type");
    if (!tipo.empty()) causa += " (" + tipo + ")";
  } else {
    causa = testi_unisci(tarature_intervento_righe(d.dispositivi, d.righe_io, it), "; ");
  }
  std::string effetto = campo_di(d.matrice, "effect_description");
  if (effetto.empty()) {
    std::vector<std::string> stati;
    for (const auto& disp : d.dispositivi) {
      if (disp.sottosistema == "output" && !disp.stato_sicuro.empty()) stati.push_back(riga_stato_sicuro_srs(disp));
    }
    effetto = testi_unisci(stati, "; ");
  }
  std::vector<std::string> righe;
  testo_aggiungi_unico(righe, riga_etichettata(ETICHETTE_PROCESSO.causa.in(it), causa));
  testo_aggiungi_unico(righe, riga_etichettata(ETICHETTE_PROCESSO.effetto.in(it), effetto));
  return righe_unisci(righe);
}

// Starts with the matrix's safe-state description, then writes one bullet per output tag. The
// device state comes from the first output device that carries the tag. The normal and fail-safe
// positions come from that tag's output I/O row. The fail-safe position is dropped when
// testi_equivalenti matches it to the device state, so state "closed", normal "open", safe
// "closed" gives "TAG: closed (normal position open)".
std::string testo_stato_sicuro(const ContestoPropostaSrs& x) {
  const auto& d = x.dati;
  const bool it = x.italiano;
  std::vector<std::string> righe;
  testo_aggiungi_unico(righe, campo_di(d.matrice, "safe_state_description"));
  for (const auto& tag : tag_lato_elenca(d.dispositivi, d.righe_io, "output")) {
    std::string stato_dispositivo, normale, sicura;
    for (const auto& disp : d.dispositivi) {
      if (disp.sottosistema == "output" && dispositivo_ha_tag(disp, tag)) {
        stato_dispositivo = disp.stato_sicuro;
        // Only the first matching output device supplies the state; later devices with the same
        // tag are ignored.
        break;
      }
    }
    if (const RigaIoCe* r = riga_io_per_tag(d.righe_io, "output", tag)) {
      normale = r->normal_position;
      sicura = r->fail_safe_position;
    }
    std::vector<std::string> parti;
    if (!normale.empty()) parti.push_back(std::string(ETICHETTE_PROCESSO.posizione_normale.in(it)) + " " + normale);
    if (!sicura.empty() && !testi_equivalenti(sicura, stato_dispositivo)) {
      parti.push_back(std::string(ETICHETTE_PROCESSO.posizione_sicura.in(it)) + " " + sicura);
    }
    const std::string posizioni = parti.empty() ? std::string() : "(" + testi_unisci(parti, ", ") + ")";
    // When the state and the positions are both empty, the joined text is empty and the tag gets
    // no line.
    const std::string stato = testi_unisci({stato_dispositivo, posizioni}, " ");
    if (!stato.empty()) testo_aggiungi_unico(righe, riga_elenco(tag + ": " + stato));
  }
  return righe_unisci(righe);
}

// The location comes from the hazard, then one line per HAZOP node in the order nodes are first
// met. Later rows of an already-seen node are skipped, so a node's description and design intent
// always come from its first row.
std::string descrizione_processo(const ContestoPropostaSrs& x) {
  const auto& d = x.dati;
  const bool it = x.italiano;
  std::vector<std::string> righe, nodi;
  testo_aggiungi_unico(righe, riga_etichettata(ETICHETTE_PROCESSO.ubicazione.in(it), campo_di(d.hazard, "location")));
  for (const auto& v : d.hazop) {
    if (std::find(nodi.begin(), nodi.end(), v.nodo) != nodi.end()) continue;
    nodi.push_back(v.nodo);
    const std::string dettaglio =
        testi_unisci({v.descrizione_nodo, riga_etichettata(ETICHETTE_PROCESSO.intento.in(it), v.intento)}, "; ");
    const std::string testa = std::string(ETICHETTE_PROCESSO.nodo.in(it)) + " " + v.nodo;
    testo_aggiungi_unico(righe, testi_unisci({testa, dettaglio}, ": "));
  }
  return righe_unisci(righe);
}

// Two labelled lines taken from the hazard record, operating conditions and then environmental
// conditions.
std::string condizioni_processo(const ContestoPropostaSrs& x) {
  const bool it = x.italiano;
  std::vector<std::string> righe;
  testo_aggiungi_unico(righe, riga_etichettata(ETICHETTE_PROCESSO.condizioni_operative.in(it),
                                               campo_di(x.dati.hazard, "operating_conditions")));
  testo_aggiungi_unico(righe, riga_etichettata(ETICHETTE_PROCESSO.condizioni_ambientali.in(it),
                                               campo_di(x.dati.hazard, "environmental_conditions")));
  return righe_unisci(righe);
}

// The line order is fixed. First come the hazard's "id – title: description" and the matrix's
// consequence if the function does not act. Next come the unmitigated risk and the existing
// safeguards, written only when a hazard record exists. Last come the HAZOP and LOPA bullets, each
// under its heading only when its list is non-empty.
std::string pericoli_processo(const ContestoPropostaSrs& x) {
  const auto& d = x.dati;
  const bool it = x.italiano;
  const auto& e = ETICHETTE_PROCESSO;
  std::vector<std::string> righe;
  if (d.hazard) {
    const auto& h = *d.hazard;
    testo_aggiungi_unico(
        righe,
        testi_unisci({testi_unisci({campo_testo_esatto(h, "hazard_id"), campo_testo_esatto(h, "title")}, TRATTINO_SRS),
                      campo_testo_esatto(h, "description")},
                     ": "));
  }
  testo_aggiungi_unico(righe, riga_etichettata(e.conseguenza.in(it), campo_di(d.matrice, "consequence_if_no_action")));
  if (d.hazard) {
    const auto& h = *d.hazard;
    const std::string livello =
        testo_minuscolo(codice_traduci(it, LIVELLI_RISCHIO, campo_testo_esatto(h, "risk_level")));
    // Severity and likelihood are copied as stored; only the risk level goes through translation
    // and lowercasing.
    const std::string rischio = std::string(e.gravita.in(it)) + " " + campo_testo_esatto(h, "severity") + ", " +
                                std::string(e.probabilita.in(it)) + " " + campo_testo_esatto(h, "likelihood") + ", " +
                                std::string(e.livello.in(it)) + " " + livello;
    testo_aggiungi_unico(righe, riga_etichettata(e.rischio.in(it), rischio));
    testo_aggiungi_unico(righe, riga_etichettata(e.salvaguardie.in(it), campo_testo_esatto(h, "existing_safeguards")));
  }
  if (!d.hazop.empty()) {
    testo_aggiungi_unico(righe, "HAZOP:");
    for (const auto& v : d.hazop) {
      std::string deviazione = v.deviazione;
      if (deviazione.empty()) {
        deviazione = codice_traduci(it, PARAMETRI_HAZOP, v.parametro) + " / " +
                     codice_traduci(it, PAROLE_GUIDA_HAZOP, v.parola_guida);
      }
      // Keeps the node text before the first TRATTINO_SRS. When there is no separator, find
      // returns npos and substr keeps the whole node.
      const std::string nodo = v.nodo.substr(0, v.nodo.find(TRATTINO_SRS));
      const std::string dettagli = coppie_testo_unisci({{std::string(e.hazop_cause.in(it)), v.cause},
                                                        {std::string(e.hazop_conseguenze.in(it)), v.conseguenze},
                                                        {std::string(e.hazop_salvaguardie.in(it)), v.salvaguardie}});
      testo_aggiungi_unico(righe, riga_elenco(testi_unisci({nodo + " " + deviazione, dettagli}, TRATTINO_SRS)));
    }
  }
  if (!d.lopa.empty()) {
    testo_aggiungi_unico(righe, "LOPA:");
    for (const auto& s : d.lopa) {
      const std::string dettagli = coppie_testo_unisci(
          {{std::string(e.lopa_causa.in(it)), s.causa}, {std::string(e.lopa_conseguenza.in(it)), s.conseguenza}});
      testo_aggiungi_unico(righe, riga_elenco(testi_unisci({s.codice, s.titolo, dettagli}, TRATTINO_SRS)));
    }
  }
  return righe_unisci(righe);
}

// Adds up the initiating frequencies of only those scenarios in which this SIF is an SIS layer;
// scenarios tied to the SIF only through the hazard are skipped. A text frequency was read as NaN,
// which makes the sum NaN. Then demand_rate is left unset, while the source still lists the
// scenario. For example, 0.1 and 0.05 give demand_rate 0.15 and two source lines. With no such
// scenario, neither column is written.
void domanda_componi(const ContestoPropostaSrs& x, RigaJson& riga) {
  const bool it = x.italiano;
  double somma = 0;
  std::string fonte;
  bool trovati = false;
  for (const auto& s : x.dati.lopa) {
    if (!s.strato_sif) continue;
    somma += s.frequenza;
    // A newline goes before every entry except the first, so the source has one line per scenario
    // and no trailing newline.
    if (trovati) fonte += '\n';
    trovati = true;
    fonte += "LOPA " + s.codice + ":" + (s.causa.empty() ? std::string() : " " + s.causa) + " (" +
             numero_testo_formatta(it, s.frequenza) + " " + std::string(ETICHETTE_PROCESSO.frequenza.in(it)) + ")";
  }
  if (!trovati) return;
  if (std::isfinite(somma)) riga["demand_rate"] = somma;
  colonna_testo_metti(riga, "demand_source", fonte);
}

}  // namespace

// Writes each process text into its column of riga. Every builder reads only x, so the order of
// the calls does not change the result.
void testi_processo_componi(const ContestoPropostaSrs& x, RigaJson& riga) {
  colonna_testo_metti(riga, "functional_requirement", requisito_funzionale(x));
  colonna_testo_metti(riga, "fail_safe_state", testo_stato_sicuro(x));
  colonna_testo_metti(riga, "process_description", descrizione_processo(x));
  colonna_testo_metti(riga, "process_conditions", condizioni_processo(x));
  colonna_testo_metti(riga, "process_hazards", pericoli_processo(x));
  domanda_componi(x, riga);
}

}  // namespace qrv::db
