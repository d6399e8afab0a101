// The example's safety requirements specifications: one per SIF from the SIF's proposal with the example's
// requirements over it, an edit recorded as a revision, cross references, the loop diagram attached,
// review comments and the workflow up to "implemented" with back-dated dates.
#include <optional>

#include "qrv-db/documenti/srs.h"
#include "qrv-db/documenti_sicurezza/documento_sicurezza.h"
#include "qrv-db/esempio/allegati.h"
#include "qrv-db/esempio/esempio.h"

namespace qrv::db {

namespace {

// Builds the example's safety requirements specifications, one per SIF in REQUISITI_SIF. Each is
// filled from the SIF, its logic device and its hazard, all read back from the database, plus the
// shared requirements below, then passed to srs_crea_da_sif_esegui. esempio_srs then rewrites the
// first SRS's functional requirement, adds cross references and a loop diagram attachment, posts
// review comments and drives five of the six through the workflow. Each SRS id is stored in
// ctx.riferimenti as "srs.<sif>", and the later steps find SRSs only through those keys.
// REQUISITI_COMUNI pairs a column name with bilingual text written identically into every SRS.
const std::pair<std::string_view, Bilingue> REQUISITI_COMUNI[] = {
    {"process_description",
     {"Unit 100 compresses associated gas from 8 to 45 barg with a motor-driven reciprocating compressor K-100.",
      "L'Unità 100 comprime gas associato da 8 a 45 barg con il compressore alternativo K-100 azionato da motore "
      "elettrico."}},
    {"process_conditions",
     {"Natural gas with up to 50 ppm H2S; 8 barg suction, 45 barg discharge.",
      "Gas naturale con H2S fino a 50 ppm; 8 barg in aspirazione, 45 barg in mandata."}},
    {"input_accuracy_required", {"±1 %", "±1 %"}},
    {"diagnostic_testing",
     {"Transmitter diagnostics and out-of-range detection (below 3.6 mA or above 21 mA) trip the channel; logic "
      "solver internal diagnostics.",
      "La diagnostica dei trasmettitori e il rilevamento di fuori campo (sotto 3,6 mA o sopra 21 mA) mettono il "
      "canale in intervento; diagnostica interna del logic solver."}},
    {"maintenance_procedure", {"U100-PRO-001", "U100-PRO-001"}},
    {"spare_parts_requirements",
     {"One spare transmitter of each type and one solenoid valve kept on site.",
      "Un trasmettitore di riserva per ogni tipo e un'elettrovalvola tenuti in sito."}},
    {"calibration_requirements",
     {"Calibration check at every proof test.", "Verifica di taratura a ogni proof test."}},
    {"temperature_range", {"-20 / +60 °C", "-20 / +60 °C"}},
    {"humidity_range", {"5-95 %", "5-95 %"}},
    {"vibration_requirements", {"IEC 60068-2-6", "IEC 60068-2-6"}},
    {"emc_requirements", {"IEC 61326-3-1", "IEC 61326-3-1"}},
    {"operator_interface_requirements",
     {"Trip and pre-alarm on the BPCS displays; first-out indication.",
      "Intervento e preallarme sulle pagine del BPCS; indicazione di primo intervento."}},
    {"alarm_requirements",
     {"Pre-alarm 5 % before the trip setpoint; diagnostic alarm on any channel fault.",
      "Preallarme al 5 % prima della soglia di intervento; allarme diagnostico su ogni guasto di canale."}},
    {"bypass_requirements",
     {"Maintenance bypass by keyswitch, one channel at a time, maximum 8 h, under U100-PRO-002.",
      "Bypass di manutenzione con selettore a chiave, un canale alla volta, massimo 8 h, secondo U100-PRO-002."}},
    {"design_documentation_required",
     {"Loop diagrams, cause and effect, SIL verification report.",
      "Schemi di loop, causa-effetto, rapporto di verifica SIL."}},
    {"operational_procedures_required", {"U100-PRO-002", "U100-PRO-002"}},
    {"training_requirements",
     {"Operators trained on trip response and bypass rules.",
      "Operatori formati sulla risposta agli interventi e sulle regole di bypass."}},
    {"verification_requirements",
     {"SIL verification with the project device data; independent check of the calculation.",
      "Verifica SIL con i dati dei dispositivi del progetto; controllo indipendente del calcolo."}},
    {"validation_requirements",
     {"Full loop test from sensor to final element, with response time measurement.",
      "Prova completa del loop dal sensore all'elemento finale, con misura del tempo di risposta."}},
    {"acceptance_criteria",
     {"All actions within the required response time; no failed checks in the validation checklist.",
      "Tutte le azioni entro il tempo di risposta richiesto; nessun controllo fallito nella lista di validazione."}},
    {"manual_shutdown_requirements",
     {"Hardwired emergency stop pushbutton in the control room, independent of the logic solver.",
      "Pulsante di arresto di emergenza cablato in sala controllo, indipendente dal logic solver."}},
    {"reset_requirements",
     {"Manual reset from the control room after the cause has cleared; final elements need a local reset.",
      "Reset manuale dalla sala controllo dopo la scomparsa della causa; gli elementi finali richiedono un reset "
      "locale."}},
    {"startup_restart_requirements",
     {"Start-up override timed to 10 min, removed automatically.",
      "Inibizione di avviamento temporizzata a 10 min, rimossa automaticamente."}},
    {"fault_response_requirements",
     {"A dangerous detected fault puts the channel in trip; repair within the MTTR of 8 h.",
      "Un guasto pericoloso rilevato mette il canale in intervento; riparazione entro l'MTTR di 8 h."}},
    {"operating_modes",
     {"Active in start-up, normal operation and shutdown; not required with the unit depressurised.",
      "Attiva in avviamento, marcia normale e fermata; non richiesta con l'unità depressurizzata."}},
    {"interface_requirements",
     {"Read-only status to the BPCS through the SIS gateway; no writes from the BPCS.",
      "Stato in sola lettura verso il BPCS tramite il gateway del SIS; nessuna scrittura dal BPCS."}},
    {"application_program_requirements",
     {"Logic in the SIS application program SIS-U100, function blocks from the certified library only.",
      "Logica nel programma applicativo del SIS SIS-U100, solo blocchi funzione della libreria certificata."}},
    {"dangerous_output_combinations", {"None identified.", "Nessuna individuata."}},
    {"common_cause_requirements",
     {"Separate impulse lines and cable routes for redundant sensors.",
      "Prese d'impulso e percorsi cavi separati per i sensori ridondanti."}},
};

// Per-SIF requirements. sif is the SIF's key in ctx.riferimenti and also names the SRS key. azioni
// feeds both functional_requirement and output_actions, and campo is written untranslated. domanda
// is optional, and fonte_domanda is read only when domanda is set.
struct RequisitiSif {
  std::string_view sif;
  Bilingue ingressi;
  std::string_view campo;
  Bilingue soglie, uscite, azioni, stato_sicuro;
  double scatti_spuri;
  int corsa_parziale;
  std::optional<double> domanda;
  Bilingue fonte_domanda;
};

// Texts shared by sif2, sif4 and sif6, whose only final element is the motor breaker.
constexpr Bilingue APRI_INTERRUTTORE{"Open the motor breaker", "Aprire l'interruttore del motore"};
constexpr Bilingue COMPRESSORE_FERMATO{"Compressor stopped", "Compressore fermo"};
constexpr Bilingue MOTORE_K100{"K-100-M", "K-100-M"};

// Array order sets the creation order. sif1 and sif3 must be present because esempio_srs takes
// their ids for the edit, the attachment and the cross references. Only sif4 (0.1) and sif5 (4)
// carry a demand rate, and sif5 has an empty input range.
const RequisitiSif REQUISITI_SIF[] = {
    {"sif1", {"PT-1012A/B discharge pressure", "Pressione di mandata PT-1012A/B"}, "0-70 barg",
     {"Trip above 50 barg (design pressure 55 barg)", "Intervento oltre 50 barg (pressione di progetto 55 barg)"},
     {"SDV-1014 and K-100-M", "SDV-1014 e K-100-M"},
     {"Close SDV-1014 within 3 s and open the motor breaker",
      "Chiudere SDV-1014 entro 3 s e aprire l'interruttore del motore"},
     {"Discharge isolated, compressor stopped", "Mandata isolata, compressore fermo"}, 0.1, 1, std::nullopt, {}},
    {"sif2", {"LT-1001 scrubber level", "Livello del separatore LT-1001"}, "0-100 %",
     {"Trip at 80 %", "Intervento all'80 %"}, MOTORE_K100, APRI_INTERRUTTORE, COMPRESSORE_FERMATO, 0.1, 0,
     std::nullopt, {}},
    {"sif3", {"LT-1101A/B/C separator level", "Livello del separatore LT-1101A/B/C"}, "0-100 %",
     {"Trip at 10 % (2oo3)", "Intervento al 10 % (2oo3)"}, {"SDV-1104", "SDV-1104"},
     {"Close the condensate outlet valve", "Chiudere la valvola di scarico condense"},
     {"Condensate outlet closed", "Scarico condense chiuso"}, 0.1, 1, std::nullopt, {}},
    {"sif4", {"TT-1022 discharge temperature", "Temperatura di mandata TT-1022"}, "0-250 °C",
     {"Trip above 165 °C", "Intervento oltre 165 °C"}, MOTORE_K100, APRI_INTERRUTTORE, COMPRESSORE_FERMATO, 0.01, 0,
     0.1,
     {"HAZOP node N2: aftercooler fan failure (estimate)",
      "Nodo HAZOP N2: guasto del ventilatore del refrigerante (stima)"}},
    {"sif5", {"BE-2001A/B flame detectors", "Rilevatori di fiamma BE-2001A/B"}, "",
     {"Loss of flame for more than 1 s on either detector", "Perdita di fiamma per oltre 1 s su un rilevatore"},
     {"XV-2011, XV-2012", "XV-2011, XV-2012"},
     {"Close both fuel gas valves", "Chiudere entrambe le valvole del gas combustibile"},
     {"Fuel gas isolated", "Gas combustibile intercettato"}, 0.05, 0, 4,
     {"Flame instability events recorded on similar heaters (about 4 per year)",
      "Instabilità di fiamma registrate su riscaldatori simili (circa 4 all'anno)"}},
    {"sif6", {"PS-1301 lube oil pressure", "Pressione olio PS-1301"}, "0-6 barg",
     {"Trip below 1.2 barg", "Intervento sotto 1,2 barg"}, MOTORE_K100, APRI_INTERRUTTORE, COMPRESSORE_FERMATO, 0.1,
     0, std::nullopt, {}},
};

// One text column of one row read by the SIF's id; no row is an error of the build.
Esito<std::string> srs_esempio_leggi(Connessione& c, std::string_view sql, std::int64_t sif) {
  // There are three outcomes: a query error is passed on, no row becomes db.not_found tagged with
  // entity sif and the id, and a row whose column is NULL yields an empty string.
  auto r = c.testo_opzionale(sql, {sif});
  if (!r) return fallisce(r.error());
  if (!*r) return fallisce(errore_crea("db.not_found").con("entity", "sif").con("id", sif));
  return (*r)->value_or("");
}

// Reads the SIF's code, description, logic description and hazard description, so the SIF, its
// logic sif_device row and its matrix linked to a hazard must already exist. Any missing row stops
// the build with db.not_found. The assembled JSON is created as the SIS engineer, and the new id
// is both recorded and returned.
Esito<std::int64_t> srs_esempio_crea(ContestoEsempio& ctx, const RequisitiSif& r) {
  Connessione& c = ctx.c();
  auto sif = esempio_id(ctx, r.sif);
  if (!sif) return fallisce(sif.error());
  auto codice = srs_esempio_leggi(c, "SELECT sif_id FROM sif WHERE id = ?1", *sif);
  if (!codice) return fallisce(codice.error());
  auto descrizione = srs_esempio_leggi(c, "SELECT description FROM sif WHERE id = ?1", *sif);
  if (!descrizione) return fallisce(descrizione.error());
  auto logica = srs_esempio_leggi(
      c, "SELECT logic_description FROM sif_device WHERE sif_id = ?1 AND subsystem = 'logic'", *sif);
  if (!logica) return fallisce(logica.error());
  // The hazard is reached through the matrix the SIF was made from: sif.ce_matrix_id to ce_matrix,
  // then ce_matrix.hazard_id to hazard.
  auto pericolo = srs_esempio_leggi(c,
                                    "SELECT h.description FROM sif s JOIN ce_matrix c ON c.id = s.ce_matrix_id "
                                    "JOIN hazard h ON h.id = c.hazard_id WHERE s.id = ?1",
                                    *sif);
  if (!pericolo) return fallisce(pericolo.error());

  RigaJson dati = RigaJson::object();
  // The shared requirements go in first, and the per-SIF members that follow use different keys,
  // so none of them is replaced.
  for (const auto& [colonna, testo] : REQUISITI_COMUNI) dati[std::string(colonna)] = testo_lingua(ctx, testo);
  // This is the default repair time for every SRS; sif6 clears it below.
  dati["mttr_hours"] = 8;
  // For code SIF001 in English the title is "Safety Requirements Specification — SIF001" and the
  // number is SRS-EX-U100-SIF001, which is the number the cross reference of SRS 3 names.
  dati["title"] = testo_lingua(ctx, {"Safety Requirements Specification —", "Specifica dei requisiti di sicurezza —"}) +
                  " " + *codice;
  dati["document_number"] = "SRS-EX-U100-" + *codice;
  dati["safety_function_description"] = *descrizione;
  // Translated once and used twice. For sif2 in English the functional requirement reads "On
  // demand the function shall: Open the motor breaker.".
  const std::string azioni = testo_lingua(ctx, r.azioni);
  dati["functional_requirement"] =
      testo_lingua(ctx, {"On demand the function shall", "Su domanda la funzione deve"}) + ": " + azioni + ".";
  dati["input_description"] = testo_lingua(ctx, r.ingressi);
  dati["input_range"] = std::string(r.campo);
  dati["trip_settings"] = testo_lingua(ctx, r.soglie);
  dati["output_description"] = testo_lingua(ctx, r.uscite);
  dati["output_actions"] = azioni;
  dati["fail_safe_state"] = testo_lingua(ctx, r.stato_sicuro);
  // Values come straight from the table: 0.01 for sif4, 0.05 for sif5 and 0.1 for the rest.
  // Partial stroke testing is 1 only for sif1 and sif3, and energize_to_trip is 0 for every SIF.
  dati["max_spurious_trip_rate"] = r.scatti_spuri;
  dati["energize_to_trip"] = 0;
  dati["partial_stroke_testing"] = r.corsa_parziale;
  dati["logic_description"] = *logica;
  // Demand rate and demand source are set only for sif4 and sif5; for the others both keys stay
  // absent from dati.
  if (r.domanda) {
    dati["demand_rate"] = *r.domanda;
    dati["demand_source"] = testo_lingua(ctx, r.fonte_domanda);
  }
  dati["process_hazards"] = *pericolo;
  // A null member leaves the proposal's value: SIF006 keeps the repair time the proposal gives it.
  if (r.sif == "sif6") dati["mttr_hours"] = nullptr;
  // Created by ctx.ingegnere_sis; the language code is "it" when ctx.italiano is set and "en"
  // otherwise.
  auto id = srs_crea_da_sif_esegui(c, ctx.ingegnere_sis, *sif, dati, ctx.italiano ? "it" : "en");
  if (!id) return fallisce(id.error());
  // Keys are "srs.sif1" and so on, the same keys srs_esempio_commenti and srs_esempio_flusso look
  // up with esempio_id.
  ctx.riferimenti["srs." + std::string(r.sif)] = *id;
  return *id;
}

// Adds five cross references. Four are on SRS 1 (hazard analysis, P&ID, bypass procedure,
// standard), and one on SRS 3 points to SRS 1's document number. Type and number are stored as
// written; title and relationship are stored in the context's language.
EsitoVuoto srs_esempio_riferimenti(ContestoEsempio& ctx, std::int64_t srs1, std::int64_t srs3) {
  struct Riferimento {
    std::int64_t srs;
    std::string_view tipo, numero;
    Bilingue titolo, relazione;
  };
  const Riferimento riferimenti[] = {
      {srs1, "hazard_analysis", "U100-REP-001", {"HAZOP and LOPA report", "Rapporto HAZOP e LOPA"},
       {"Source of SIL target", "Origine del SIL target"}},
      {srs1, "pid", "U100-PID-001", {"P&ID compressor K-100 discharge", "P&ID mandata compressore K-100"},
       {"Location of PT-1012A/B and SDV-1014", "Posizione di PT-1012A/B e SDV-1014"}},
      {srs1, "operating_procedure", "U100-PRO-002",
       {"SIS bypass and override procedure", "Procedura di bypass e inibizione del SIS"},
       {"Bypass rules", "Regole di bypass"}},
      {srs1, "standard", "IEC 61511-1:2016",
       {"Functional safety — SIS for the process industry", "Sicurezza funzionale — SIS per l'industria di processo"},
       {"§10.3 contents of the SRS", "§10.3 contenuti della SRS"}},
      {srs3, "other_srs", "SRS-EX-U100-SIF001",
       {"Same logic solver and bypass rules", "Stesso logic solver e stesse regole di bypass"},
       {"Related", "Correlata"}},
  };
  // Rows are inserted in array order by the SIS engineer; the first failure returns at once, and
  // the remaining rows are not inserted.
  for (const auto& r : riferimenti) {
    auto id = esempio_riga_crea(ctx.c(), ctx.ingegnere_sis, "srs_cross_reference",
                                {{"srs_id", r.srs},
                                 {"reference_type", r.tipo},
                                 {"reference_number", r.numero},
                                 {"reference_title", testo_lingua(ctx, r.titolo)},
                                 {"relationship", testo_lingua(ctx, r.relazione)}});
    if (!id) return fallisce(id.error());
  }
  return {};
}

// Posts three review comments, one on SRS 3 and two on SRS 4, by the operations supervisor and the
// verifier. Only the first is then resolved, by the SIS engineer. The two open ones on SRS 4 match
// the review note srs_esempio_flusso leaves on it.
EsitoVuoto srs_esempio_commenti(ContestoEsempio& ctx) {
  struct Commento {
    std::string_view srs, tipo, sezione, priorita;
    Bilingue testo;
    const Attore* autore;
  };
  const Commento commenti[] = {
      {"srs.sif3", "clarification", "4.5", "medium",
       {"Is the reset of SDV-1104 local only?", "Il reset di SDV-1104 è solo locale?"}, &ctx.supervisore_esercizio},
      {"srs.sif4", "clarification", "4.5", "low",
       {"After a high temperature trip, can the compressor be restarted from the control room?",
        "Dopo un intervento per alta temperatura, il compressore può essere riavviato dalla sala controllo?"},
       &ctx.supervisore_esercizio},
      {"srs.sif4", "change_request", "4.11", "high",
       {"The maximum spurious trip rate of 0.01 /yr is lower than the estimate of the SIL verification: review the "
        "requirement or the architecture.",
        "Il tasso massimo di interventi spuri di 0,01 /anno è inferiore alla stima della verifica SIL: rivedere il "
        "requisito o l'architettura."},
       &ctx.verificatore},
  };
  // The resolution text answers the SRS 3 reset question, so that entry must stay first in
  // commenti.
  bool primo = true;
  for (const auto& cm : commenti) {
    auto srs = esempio_id(ctx, cm.srs);
    if (!srs) return fallisce(srs.error());
    // Each comment is created by its own author. The string fields are wrapped with
    // valore_json_stringa_crea, unlike the cross references above.
    auto id = esempio_riga_crea(ctx.c(), *cm.autore, "srs_comment",
                                {{"srs_id", *srs},
                                 {"comment_type", valore_json_stringa_crea(cm.tipo)},
                                 {"section", valore_json_stringa_crea(cm.sezione)},
                                 {"priority", valore_json_stringa_crea(cm.priorita)},
                                 {"comment", valore_json_stringa_crea(testo_lingua(ctx, cm.testo))}});
    if (!id) return fallisce(id.error());
    if (primo) {
      primo = false;
      // Marked "resolved" by the SIS engineer, using the id the insert just returned.
      auto r = srs_risolvi_commento_esegui(ctx.c(), ctx.ingegnere_sis, *id, "resolved",
                                           testo_lingua(ctx, {"Yes, local reset at the valve after the control room reset.",
                                                              "Sì, reset locale alla valvola dopo il reset dalla sala "
                                                              "controllo."}));
      if (!r) return fallisce(r.error());
    }
  }
  return {};
}

// Moves SRS 1 to 5 through the workflow: each is submitted by the SIS engineer, then reviewed by
// the verifier. SRS 4 stops there with a note on its open comments. The rest are approved, SRS 1
// and 2 are also implemented, and their review, approval and implementation dates are then written
// relative to ctx.oggi. SRS 6 is not in obiettivi and gets no transition here.
EsitoVuoto srs_esempio_flusso(ContestoEsempio& ctx) {
  Connessione& c = ctx.c();
  const std::pair<std::string_view, std::string_view> obiettivi[] = {
      {"srs.sif1", "implemented"}, {"srs.sif2", "implemented"}, {"srs.sif3", "approved"},
      {"srs.sif4", "review"},      {"srs.sif5", "approved"}};
  // Runs one transition with the comment in the context's language and passes any error on
  // unchanged.
  auto passo = [&](std::int64_t id, const Attore& chi, AzioneSrs azione, Bilingue commenti) -> EsitoVuoto {
    auto r = srs_transizione_esegui(c, chi, id, azione, testo_lingua(ctx, commenti));
    if (!r) return fallisce(r.error());
    return {};
  };
  for (const auto& [chiave, obiettivo] : obiettivi) {
    auto id = esempio_id(ctx, chiave);
    if (!id) return fallisce(id.error());
    // Submission carries no comment text.
    if (auto r = passo(*id, ctx.ingegnere_sis, AzioneSrs::submit_review, {"", ""}); !r) return r;
    // The "review" target ends after the verifier's review, with no approval and no dates.
    if (obiettivo == "review") {
      if (auto r = passo(*id, ctx.verificatore, AzioneSrs::review,
                         {"Two comments to be resolved.", "Due commenti da risolvere."});
          !r) {
        return r;
      }
      continue;
    }
    if (auto r = passo(*id, ctx.verificatore, AzioneSrs::review,
                       {"Checked against the C&E and the LOPA.", "Controllata rispetto a C&E e LOPA."});
        !r) {
      return r;
    }
    if (auto r = passo(*id, ctx.verificatore, AzioneSrs::approve, {"Approved for design.", "Approvata per il progetto."});
        !r) {
      return r;
    }
    // Dates are offsets from ctx.oggi through esempio_data. The approval date shares the first
    // offset with the review date and differs only in the last argument.
    Json date = {{"review_date", esempio_data(ctx.oggi, -27, 0)}, {"approval_date", esempio_data(ctx.oggi, -27, 2)}};
    // Only SRS 1 and 2 reach implemented; SRS 3 and 5 stop at approved with two dates.
    if (obiettivo == "implemented") {
      if (auto r = passo(*id, ctx.ingegnere_sis, AzioneSrs::implement,
                         {"Implemented in SIS-U100 v1.0.", "Implementata in SIS-U100 v1.0."});
          !r) {
        return r;
      }
      date["implementation_date"] = esempio_data(ctx.oggi, -24, 0);
    }
    // Dates are written by the verifier after all transitions of this SRS have run.
    if (auto r = esempio_protetti_scrivi(c, ctx.verificatore, "srs", *id, date); !r) return r;
  }
  return {};
}

}  // namespace

// Every SRS is created first, because the edit, the cross references, the attachment and the
// comments all address existing SRSs. The workflow runs last, after the edit of SRS 1.
EsitoVuoto esempio_srs(ContestoEsempio& ctx) {
  // Both are filled from the loop; both keys are in REQUISITI_SIF, so neither stays 0.
  std::int64_t srs1 = 0, srs3 = 0;
  for (const auto& r : REQUISITI_SIF) {
    auto id = srs_esempio_crea(ctx, r);
    if (!id) return fallisce(id.error());
    if (r.sif == "sif1") srs1 = *id;
    if (r.sif == "sif3") srs3 = *id;
  }
  // Replaces SRS 1's generated functional requirement with wording stating that either output
  // action alone reaches the safe state, matching SIF001's 1oo2 output of valve and breaker.
  auto modificata = srs_aggiorna_esegui(
      ctx.c(), ctx.ingegnere_sis, srs1,
      RigaJson{{"functional_requirement",
                testo_lingua(ctx, {"On demand the function shall close SDV-1014 within 3 s and open the K-100-M "
                                   "breaker; either action alone brings the process to the safe state.",
                                   "Su domanda la funzione deve chiudere SDV-1014 entro 3 s e aprire l'interruttore "
                                   "di K-100-M; ciascuna azione da sola porta il processo allo stato sicuro."})}});
  if (!modificata) return fallisce(modificata.error());
  if (auto r = srs_esempio_riferimenti(ctx, srs1, srs3); !r) return r;
  // Attaches the loop diagram as a drawing, version B, file U100-LOOP-1012.pdf, with its content
  // from esempio_schema_loop_pdf in the chosen language.
  auto allegato = srs_allegato_crea_esegui(
      ctx.c(), ctx.ingegnere_sis, srs1,
      RigaJson{{"attachment_type", "drawing"},
               {"title", testo_lingua(ctx, {"Loop diagram PT-1012A/B", "Schema di loop PT-1012A/B"})},
               {"version", "B"}},
      "U100-LOOP-1012.pdf", esempio_schema_loop_pdf(ctx.italiano));
  if (!allegato) return fallisce(allegato.error());
  if (auto r = srs_esempio_commenti(ctx); !r) return r;
  return srs_esempio_flusso(ctx);
}

}  // namespace qrv::db
