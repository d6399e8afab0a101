// The texts of the SRS proposal that say how the function is built, operated, maintained and verified:
// input, logic and output descriptions and settings, output actions, fault response, diagnostics,
// application programs, common cause, maintenance, documentation, verification and acceptance.
#include <algorithm>
#include <array>

#include "qrv-base/testo.h"
#include "qrv-calc/moon.h"
#include "qrv-calc/sif.h"
#include "qrv-db/documenti/proposta_srs_dati.h"
#include "qrv-db/documenti/testi_proposta.h"
#include "qrv-db/sif/righe.h"

namespace qrv::db {

namespace {

// Bilingual labels for the system texts. The two fault-response sentences are whole sentences;
// risposta_guasti chooses between them.
constexpr struct {
  Etichetta riparazione{"Repair within", "Riparazione entro"};
  Etichetta programmi{"Application programs implementing the function",
                      "Programmi applicativi che realizzano la funzione"};
  Etichetta sensori{"Sensors", "Sensori"};
  Etichetta logica{"Logic solver", "Logic solver"};
  Etichetta elementi_finali{"Final elements", "Elementi finali"};
  Etichetta causa_comune{"Common cause factors of the redundant subsystems",
                         "Fattori di causa comune dei sottosistemi ridondanti"};
  Etichetta indipendenza{"Independence of the redundant elements declared for the systematic capability",
                         "Indipendenza degli elementi ridondanti dichiarata per la capacit\u00e0 sistematica"};
  Etichetta copertura_prova{"Proof test coverage below 100 %", "Copertura del proof test inferiore al 100 %"};
  Etichetta verifica{"SIL verification", "Verifica SIL"};
  Etichetta modello_esteso{"extended model", "modello esteso"};
  Etichetta modello_semplificato{"simplified model", "modello semplificato"};
  Etichetta tempo_missione{"Mission time", "Tempo di missione"};
  Etichetta anni{"years", "anni"};
  Etichetta tempo_risposta{"Measured response time", "Tempo di risposta misurato"};
  Etichetta guasto_intervento{"A dangerous detected failure takes the function to the safe state (trip).",
                              "Un guasto pericoloso rilevato porta la funzione allo stato sicuro (intervento)."};
  Etichetta guasto_allarme{
      "A dangerous detected failure raises an alarm without tripping the function: compensating measures keep the "
      "process safe until the repair.",
      "Un guasto pericoloso rilevato genera un allarme senza far intervenire la funzione: misure compensative "
      "mantengono il processo sicuro fino alla riparazione."};
} ETICHETTE_SISTEMA;

// Maps the SIF's pfd_formula code to a readable name of the calculation method.
constexpr VoceCodice FORMULE_CALCOLO[] = {
    {"stored_pfd", "PFD stored on the devices", "PFD memorizzata nei dispositivi"},
    {"simplified", "IEC 61508-6 B.3 simplified formula", "formula semplificata IEC 61508-6 B.3"},
    {"iec61508_b4", "IEC 61508-6 B.4 formula with MTTR", "formula IEC 61508-6 B.4 con MTTR"},
    {"iec61511", "IEC 61511 simplified formula", "formula semplificata IEC 61511"},
};

struct SottosistemaSrs {
  std::string_view nome;
  Etichetta etichetta;
};
// The three subsystems. Each name is also the prefix of the SIF's per-subsystem columns, for
// example input_voting, input_beta_factor and input_sc_independence.
constexpr std::array<SottosistemaSrs, 3> SOTTOSISTEMI_SRS = {{
    {"input", ETICHETTE_SISTEMA.sensori},
    {"logic", ETICHETTE_SISTEMA.logica},
    {"output", ETICHETTE_SISTEMA.elementi_finali},
}};

// Used for both input and output. It starts with the matrix's text in the given column, adds the
// subsystem's voting line, then one bullet per line that righe_lato_srs builds for that side.
std::string lato_descrizione(const ContestoPropostaSrs& x, std::string_view lato, std::string_view colonna) {
  const auto& d = x.dati;
  std::vector<std::string> righe;
  testo_aggiungi_unico(righe, campo_di(d.matrice, colonna));
  voting_riga_aggiungi(d.sif, d.dispositivi, lato, x.italiano, righe);
  for (const auto& r : righe_lato_srs(d.dispositivi, d.righe_io, d.matrice, lato, x.italiano)) {
    testo_aggiungi_unico(righe, riga_elenco(r));
  }
  return righe_unisci(righe);
}

// Follows the same pattern as lato_descrizione, but the device bullets come from riga_logica_srs
// and cover only the devices in the logic subsystem.
std::string logica_descrizione(const ContestoPropostaSrs& x) {
  const auto& d = x.dati;
  std::vector<std::string> righe;
  testo_aggiungi_unico(righe, campo_di(d.matrice, "input_logic_description"));
  voting_riga_aggiungi(d.sif, d.dispositivi, "logic", x.italiano, righe);
  for (const auto& disp : d.dispositivi) {
    if (disp.sottosistema == "logic") testo_aggiungi_unico(righe, riga_elenco(riga_logica_srs(disp, x.italiano)));
  }
  return righe_unisci(righe);
}

// One line per input tag whose first matching input row holds a non-empty value.
template <typename F>
std::string ingressi_per_tag(const ContestoPropostaSrs& x, F valore) {
  const auto& d = x.dati;
  std::vector<std::string> righe;
  for (const auto& tag : tag_lato_elenca(d.dispositivi, d.righe_io, "input")) {
    // A tag with no input I/O row contributes nothing, even when a device carries it.
    const RigaIoCe* r = riga_io_per_tag(d.righe_io, "input", tag);
    if (!r) continue;
    const std::string v = valore(*r);
    if (!v.empty()) testo_aggiungi_unico(righe, riga_elenco(tag + ": " + v));
  }
  return righe_unisci(righe);
}

// Starts with the matrix effect, then one bullet per output tag with the row's action type and
// description. The description is cleared when it matches the matrix effect or safe state, so a
// row of type "close" whose description repeats the effect gives just "TAG: close".
std::string azioni_uscita(const ContestoPropostaSrs& x) {
  const auto& d = x.dati;
  std::vector<std::string> righe;
  const std::string effetto = campo_di(d.matrice, "effect_description");
  const std::string stato = campo_di(d.matrice, "safe_state_description");
  testo_aggiungi_unico(righe, effetto);
  for (const auto& tag : tag_lato_elenca(d.dispositivi, d.righe_io, "output")) {
    const RigaIoCe* r = riga_io_per_tag(d.righe_io, "output", tag);
    if (!r) continue;
    std::string azione = r->action_description;
    if (testi_equivalenti(azione, effetto) || testi_equivalenti(azione, stato)) azione.clear();
    const std::string testo = testi_unisci({r->action_type, azione}, TRATTINO_SRS);
    if (!testo.empty()) testo_aggiungi_unico(righe, riga_elenco(tag + ": " + testo));
  }
  return righe_unisci(righe);
}

std::string risposta_guasti(const ContestoPropostaSrs& x) {
  const auto& s = ETICHETTE_SISTEMA;
  const bool it = x.italiano;
  std::vector<std::string> righe;
  // Only an explicit 0 in detected_failures_trip selects the alarm sentence. A missing value or
  // any other number gives the trip sentence.
  const bool allarme = riga_intero(x.dati.sif, "detected_failures_trip") == std::optional<std::int64_t>{0};
  testo_aggiungi_unico(righe, std::string((allarme ? s.guasto_allarme : s.guasto_intervento).in(it)));
  // The repair line appears only when mttr_hours holds a number; it is shown in hours with the
  // MTTR tag.
  if (auto mttr = riga_reale(x.dati.sif, "mttr_hours")) {
    testo_aggiungi_unico(righe,
                         std::string(s.riparazione.in(it)) + " " + numero_testo_formatta(it, *mttr) + " h (MTTR).");
  }
  return righe_unisci(righe);
}

std::string testo_diagnostica(const ContestoPropostaSrs& x) {
  std::vector<std::string> righe;
  for (const auto& disp : x.dati.dispositivi) {
    // Passes the demand mode, so the diagnostic line depends on high or low demand. Devices for
    // which riga_diagnostica_srs returns nothing are left out.
    if (auto r = riga_diagnostica_srs(disp, x.italiano, x.alta_domanda)) testo_aggiungi_unico(righe, riga_elenco(*r));
  }
  return righe_unisci(righe);
}

std::string programmi_requisiti(const ContestoPropostaSrs& x) {
  std::vector<std::string> righe;
  // No programs yields an empty text, with no heading.
  if (x.dati.programmi.empty()) return {};
  testo_aggiungi_unico(righe, std::string(ETICHETTE_SISTEMA.programmi.in(x.italiano)) + ":");
  for (const auto& p : x.dati.programmi) testo_aggiungi_unico(righe, riga_elenco(p));
  return righe_unisci(righe);
}

// For each subsystem, counts its devices and passes the count with its voting to voting_analizza.
// The subsystem is listed when the second returned value is at least 2 and it has devices; it
// shows the voting and any β and βD as percentages. Separately, subsystems whose independence flag
// is exactly 1 are gathered into one sentence.
std::string testo_causa_comune(const ContestoPropostaSrs& x) {
  const auto& d = x.dati;
  const bool it = x.italiano;
  std::vector<std::string> voci, indipendenti;
  for (const auto& sotto : SOTTOSISTEMI_SRS) {
    const std::string nome(sotto.nome);
    const std::string voting = campo_testo_esatto(d.sif, nome + "_voting");
    const auto quanti = static_cast<std::uint64_t>(
        std::count_if(d.dispositivi.begin(), d.dispositivi.end(),
                      [&](const DispositivoSrs& disp) { return disp.sottosistema == nome; }));
    const auto [m, n] = calc::voting_analizza(voting, quanti);
    (void)m;
    if (n >= 2 && quanti > 0) {
      std::vector<std::string> parti;
      if (auto b = riga_reale(d.sif, nome + "_beta_factor"))
        parti.push_back("\u03b2 " + percentuale_testo(it, *b) + " %");
      if (auto b = riga_reale(d.sif, nome + "_beta_d")) parti.push_back("\u03b2D " + percentuale_testo(it, *b) + " %");
      voci.push_back(
          testi_unisci({std::string(sotto.etichetta.in(it)) + " " + voting, testi_unisci(parti, ", ")}, ": "));
    }
    // Only an exact 1 counts. A missing value or any other number adds nothing.
    if (riga_intero(d.sif, nome + "_sc_independence") == std::optional<std::int64_t>{1}) {
      indipendenti.push_back(testo_minuscolo(sotto.etichetta.in(it)));
    }
  }
  std::vector<std::string> righe;
  if (!voci.empty()) {
    testo_aggiungi_unico(righe, std::string(ETICHETTE_SISTEMA.causa_comune.in(it)) + ":");
    for (const auto& v : voci) testo_aggiungi_unico(righe, riga_elenco(v));
  }
  if (!indipendenti.empty()) {
    const std::string testo =
        std::string(ETICHETTE_SISTEMA.indipendenza.in(it)) + " (" + testi_unisci(indipendenti, ", ") + ")";
    const std::string giustificazione = campo_testo_esatto(d.sif, "sc_justification");
    // The SIF's justification follows after a colon when it is not empty.
    testo_aggiungi_unico(righe, giustificazione.empty() ? testo : testo + ": " + giustificazione);
  }
  return righe_unisci(righe);
}

// The matrix's maintenance text comes first. A heading with one bullet per device follows only
// when riga_copertura_prova_srs returns a line for at least one device.
std::string testo_manutenzione(const ContestoPropostaSrs& x) {
  std::vector<std::string> righe, coperture;
  testo_aggiungi_unico(righe, campo_di(x.dati.matrice, "maintenance_requirements"));
  for (const auto& disp : x.dati.dispositivi) {
    if (auto r = riga_copertura_prova_srs(disp, x.italiano)) coperture.push_back(*r);
  }
  if (!coperture.empty()) {
    testo_aggiungi_unico(righe, std::string(ETICHETTE_SISTEMA.copertura_prova.in(x.italiano)) + ":");
    for (const auto& r : coperture) testo_aggiungi_unico(righe, riga_elenco(r));
  }
  return righe_unisci(righe);
}

// The formula code is translated through FORMULE_CALCOLO. Only pfd_model equal to "extended" picks
// the extended-model label; any other value, including empty, reads as simplified.
std::string requisiti_verifica(const ContestoPropostaSrs& x) {
  const auto& s = ETICHETTE_SISTEMA;
  const bool it = x.italiano;
  const std::string formula = codice_traduci(it, FORMULE_CALCOLO, campo_testo_esatto(x.dati.sif, "pfd_formula"));
  const auto& modello =
      campo_testo_esatto(x.dati.sif, "pfd_model") == "extended" ? s.modello_esteso : s.modello_semplificato;
  std::vector<std::string> righe;
  testo_aggiungi_unico(righe,
                       riga_etichettata(s.verifica.in(it), testi_unisci({formula, std::string(modello.in(it))}, ", ")));
  // The mission time line appears only when mission_time_years holds a number.
  if (auto anni = riga_reale(x.dati.sif, "mission_time_years")) {
    testo_aggiungi_unico(righe, riga_etichettata(s.tempo_missione.in(it),
                                                 numero_testo_formatta(it, *anni) + " " + std::string(s.anni.in(it))));
  }
  return righe_unisci(righe);
}

// The first criterion names PFH in high demand and PFDavg otherwise, followed by the band limit
// text for x.sil and the SIL number. The response-time criterion needs a matrix and a required
// time above 0, so 0 or a missing value adds no line.
std::string criteri_accettazione(const ContestoPropostaSrs& x) {
  const bool it = x.italiano;
  std::vector<std::string> righe;
  const auto modalita = x.alta_domanda ? calc::ModalitaDomanda::alta : calc::ModalitaDomanda::bassa;
  testo_aggiungi_unico(righe, std::string("- ") + (x.alta_domanda ? "PFH" : "PFDavg") + " " +
                                  calc::banda_sil_limite_testo(static_cast<std::uint8_t>(x.sil), modalita) + " (SIL " +
                                  std::to_string(x.sil) + ")");
  if (x.dati.matrice) {
    if (auto r = riga_reale(*x.dati.matrice, "response_time_required"); r && *r > 0) {
      testo_aggiungi_unico(righe, "- " + std::string(ETICHETTE_SISTEMA.tempo_risposta.in(it)) + " \u2264 " +
                                      numero_testo_formatta(it, *r) + " s");
    }
  }
  return righe_unisci(righe);
}

}  // namespace

// Writes each system text into its column of riga. The design documentation and the operational
// procedures come from the same function: false lists drawings and related documents, and true
// lists procedures.
void testi_sistema_componi(const ContestoPropostaSrs& x, RigaJson& riga) {
  const auto& d = x.dati;
  const bool it = x.italiano;
  colonna_testo_metti(riga, "input_description", lato_descrizione(x, "input", "input_description"));
  colonna_testo_metti(riga, "output_description", lato_descrizione(x, "output", "output_description"));
  colonna_testo_metti(riga, "logic_description", logica_descrizione(x));
  // An input range is shown only when it is not empty, joined with the signal type by
  // numero_titolo_unisci using "; ".
  colonna_testo_metti(riga, "input_range", ingressi_per_tag(x, [](const RigaIoCe& r) {
                        return r.input_range.empty() ? std::string()
                                                     : numero_titolo_unisci(r.input_range, r.signal_type, "; ");
                      }));
  // Unlike in the functional requirement, here the trip settings become separate bullets instead
  // of being joined with "; ".
  std::vector<std::string> tarature;
  for (const auto& t : tarature_intervento_righe(d.dispositivi, d.righe_io, it))
    testo_aggiungi_unico(tarature, riga_elenco(t));
  colonna_testo_metti(riga, "trip_settings", righe_unisci(tarature));
  colonna_testo_metti(riga, "input_accuracy_required",
                      ingressi_per_tag(x, [](const RigaIoCe& r) { return r.accuracy; }));
  colonna_testo_metti(riga, "output_actions", azioni_uscita(x));
  colonna_testo_metti(riga, "fault_response_requirements", risposta_guasti(x));
  colonna_testo_metti(riga, "diagnostic_testing", testo_diagnostica(x));
  colonna_testo_metti(riga, "application_program_requirements", programmi_requisiti(x));
  colonna_testo_metti(riga, "common_cause_requirements", testo_causa_comune(x));
  colonna_testo_metti(riga, "maintenance_procedure", testo_manutenzione(x));
  colonna_testo_metti(riga, "design_documentation_required",
                      documenti_collegati_testo(d.matrice, d.documenti, it, false));
  colonna_testo_metti(riga, "operational_procedures_required",
                      documenti_collegati_testo(d.matrice, d.documenti, it, true));
  colonna_testo_metti(riga, "verification_requirements", requisiti_verifica(x));
  colonna_testo_metti(riga, "acceptance_criteria", criteri_accettazione(x));
}

}  // namespace qrv::db
