// The example's two safety documents: the template markers filled with the plant's data, the management
// plan approved with back-dated dates, the overall SRS reviewed and waiting for approval.
#include "qrv-db/documenti_sicurezza/documento_sicurezza.h"
#include "qrv-db/esempio/esempio.h"

namespace qrv::db {

// Works line by line with the marker of the chosen language. On a line holding the marker, the
// first entry in list order whose anchor appears on that line replaces successive markers with its
// values, from left to right. Example: "| Prepared by | **[to be completed]** | **[to be
// completed]** |" with values {name, date} gets the name in the first cell and the date in the
// second. Extra values are dropped and surplus markers stay. Entries that matched no line are
// returned in non_usate.
TestoCompilato marcatori_compila(std::string_view testo, bool italiano, const std::vector<VoceDaCompletare>& voci) {
  const std::string_view marcatore = italiano ? "**[da completare]**" : "**[to be completed]**";
  std::vector<bool> usate(voci.size(), false);
  TestoCompilato esito;
  std::size_t inizio = 0;
  bool prima = true;
  while (inizio < testo.size()) {
    // Without a further newline, the rest of the text is the last line.
    std::size_t fine = testo.find('\n', inizio);
    const bool ultima = fine == std::string_view::npos;
    if (ultima) fine = testo.size();
    std::string riga(testo.substr(inizio, fine - inizio));
    // A carriage return before a newline is dropped, so CRLF text comes back with LF only. The
    // last line, which has no newline after it, keeps its own carriage return.
    if (!ultima && !riga.empty() && riga.back() == '\r') riga.pop_back();
    inizio = ultima ? testo.size() : fine + 1;
    // Lines without the marker are copied unchanged, even when they contain an anchor; only marked
    // lines can mark an entry as used.
    if (riga.find(marcatore) != std::string::npos) {
      // Only the first matching entry is applied to a line, so an anchor contained in a later
      // entry's anchor would take that line first. The order of the lists therefore matters.
      for (std::size_t i = 0; i < voci.size(); ++i) {
        if (riga.find(voci[i].ancora) == std::string::npos) continue;
        usate[i] = true;
        for (const auto& valore : voci[i].valori) {
          // The search restarts from the start of the line each time, so values fill the markers
          // left to right.
          const std::size_t p = riga.find(marcatore);
          if (p == std::string::npos) break;
          riga.replace(p, marcatore.size(), valore);
        }
        break;
      }
    }
    // Lines are joined with single newlines and none is added after the last one. The final
    // newline of the input is restored below, because the loop stops without producing an empty
    // last line.
    if (!prima) esito.testo += '\n';
    esito.testo += riga;
    prima = false;
  }
  // For example, "a\n" gives the single line "a" in the loop and gets its newline back here. An
  // empty text gives an empty result, and every entry is reported as unused.
  if (testo.ends_with('\n')) esito.testo += '\n';
  for (std::size_t i = 0; i < voci.size(); ++i) {
    if (!usate[i]) esito.non_usate.push_back(voci[i].ancora);
  }
  return esito;
}

namespace {

// One fill entry with its anchor and its single value in both languages; voci_di picks one
// language for both.
struct Voce {
  Bilingue ancora, valore;
};

// The approval row and the revision row close both fill lists.
void firme_aggiungi(std::vector<VoceDaCompletare>& voci, bool italiano, const std::string& data) {
  // The approval row has two markers, filled with the preparer's name and then the date passed in.
  voci.push_back({italiano ? "| Preparato da |" : "| Prepared by |", {"Chiara Valli", data}});
  // The revision row's anchor is the same in both languages and takes only the date.
  voci.push_back({"| 01 |", {data}});
}

// Each entry becomes one anchor with exactly one value, both in the chosen language.
std::vector<VoceDaCompletare> voci_di(bool italiano, const std::vector<Voce>& elenco) {
  std::vector<VoceDaCompletare> voci;
  for (const auto& v : elenco) {
    voci.push_back({std::string(italiano ? v.ancora.it : v.ancora.en), {std::string(italiano ? v.valore.it : v.valore.en)}});
  }
  return voci;
}

}  // namespace

// Returns the role rows first, then the plan entries, then the signature rows. Each role anchor is
// the role text between cell separators, such as "| Verifier |", and takes the person and the
// organisation for the row's two markers.
std::vector<VoceDaCompletare> piano_sicurezza_voci(bool italiano, const std::string& data) {
  struct Ruolo {
    Bilingue ruolo;
    std::string_view nome, organizzazione;
  };
  // Static, so it is built once and shared by every call; the language is chosen per call when the
  // entries are made.
  static const Ruolo ruoli[] = {
      {{"Functional safety manager", "Responsabile della sicurezza funzionale"}, "Paolo Serra", "Riverbend Gas Processing"},
      {{"Project manager", "Project manager"}, "Paolo Serra", "Riverbend Gas Processing"},
      {{"Safety engineer (SIS lead)", "Safety engineer (responsabile SIS)"}, "Chiara Valli", "Sample Engineering"},
      {{"H&RA facilitator", "Facilitatore H&RA"}, "Chiara Valli", "Sample Engineering"},
      {{"SIS designer / integrator", "Progettista / integratore SIS"}, "Dario Neri", "Sample Automation"},
      {{"Application programmer", "Programmatore applicativo"}, "Dario Neri", "Sample Automation"},
      {{"Verifier", "Verificatore"}, "Thomas Brandt", "Sample Engineering"},
      {{"FSA leader (assessor)", "Responsabile FSA (assessor)"}, "Ingrid Vogel", "Independent FS Assessors"},
      {{"Validation leader", "Responsabile della validazione"}, "Thomas Brandt", "Sample Engineering"},
      {{"Operations manager", "Responsabile esercizio"}, "Laura Fini", "Riverbend Gas Processing"},
      {{"Maintenance manager", "Responsabile manutenzione"}, "Laura Fini", "Riverbend Gas Processing"},
      {{"Cybersecurity responsible", "Responsabile cybersecurity"}, "OT security officer", "Riverbend Gas Processing"},
  };
  // Each anchor is a piece of the template line that carries the marker to fill. Because the
  // template is the one stored for the document, an anchor that matches no marked line only shows
  // up in non_usate, and that list is not checked by this builder.
  static const std::vector<Voce> voci_piano = {
      {{"Process units and equipment covered:", "Unità di processo e apparecchiature comprese:"},
       {"Unit 100 gas compression: suction scrubber V-100, compressor K-100 with aftercooler E-101, discharge "
        "separator V-110, condensate drum V-120 and regeneration heater H-200.",
        "Unità 100 di compressione gas: scrubber di aspirazione V-100, compressore K-100 con refrigerante finale "
        "E-101, separatore di mandata V-110, serbatoio delle condense V-120 e riscaldatore di rigenerazione H-200."}},
      {{"Lifecycle phases excluded", "Fasi del ciclo di vita escluse"},
       {"none; decommissioning (§18) will be planned under a dedicated MOC at the end of the plant life.",
        "nessuna; la dismissione (§18) sarà pianificata con un MOC dedicato alla fine della vita dell'impianto."}},
      {{"Related plans and procedures:", "Piani e procedure collegati:"},
       {"project quality plan U100-QP-001, site process safety manual, OT cybersecurity programme, procedures "
        "U100-PRO-001 and U100-PRO-002.",
        "piano della qualità di progetto U100-QP-001, manuale di sicurezza di processo del sito, programma di "
        "cybersecurity OT, procedure U100-PRO-001 e U100-PRO-002."}},
      {{"National regulations and company standards", "Leggi nazionali e standard aziendali"},
       {"pressure equipment and hazardous area rules of the (fictitious) country of installation; company standard "
        "CS-SIS-01.",
        "norme sulle attrezzature a pressione e sulle aree pericolose del paese (fittizio) di installazione; standard "
        "aziendale CS-SIS-01."}},
      {{"risk targets and tolerability criteria", "obiettivi di rischio e criteri di tollerabilità"},
       {"risk matrix of the project and LOPA target frequencies (severity 4: 1E-04 /yr, severity 5: 1E-05 /yr);",
        "matrice di rischio del progetto e frequenze obiettivo LOPA (severità 4: 1E-04 /anno, severità 5: 1E-05 "
        "/anno);"}},
      {{"Company functional safety policy reference:", "Riferimento alla politica aziendale di sicurezza funzionale:"},
       {"CS-FS-POL-01 rev. 3 (example).", "CS-FS-POL-01 rev. 3 (esempio)."}},
      {{"Competence criteria for each role", "Criteri di competenza per ruolo"},
       {"as in the competence register; refresh training every 3 years; assessors with at least 10 years of "
        "experience.",
        "come nel registro delle competenze; formazione di aggiornamento ogni 3 anni; assessor con almeno 10 anni di "
        "esperienza."}},
      {{"Phase-specific planning notes", "Note di pianificazione per fase"},
       {"SIF003 commissioning follows the start-up of SIF001 and SIF002; SIF006 design reopened by MOC-002.",
        "la messa in servizio di SIF003 segue l'avviamento di SIF001 e SIF002; progettazione di SIF006 riaperta con "
        "MOC-002."}},
      {{"Verification schedule and responsible verifiers:", "Calendario delle verifiche e verificatori responsabili:"},
       {"end of each phase; verifier Thomas Brandt, independent of the author of the deliverable.",
        "alla fine di ogni fase; verificatore Thomas Brandt, indipendente dall'autore del documento verificato."}},
      {{"Independence chosen for each stage", "Indipendenza scelta per ogni fase"},
       {"independent organisation for stages 1 to 4; stage 5 for each MOC with SIL 2 functions.",
        "organizzazione indipendente per le fasi da 1 a 4; fase 5 per ogni MOC con funzioni SIL 2."}},
      {{"Validation plan reference:", "Riferimento al piano di validazione:"},
       {"U100-VAL-PLAN-001.", "U100-VAL-PLAN-001."}},
      {{"Configuration items and baselines:", "Elementi di configurazione e baseline:"},
       {"SRS, C&E matrices, device data, application program SIS-U100 (released versions), trip settings.",
        "SRS, matrici C&E, dati dei dispositivi, programma applicativo SIS-U100 (versioni rilasciate), valori di "
        "intervento."}},
      {{"Retention period and archive location:", "Periodo di conservazione e archivio:"},
       {"life of the plant plus 10 years; site document control.",
        "vita dell'impianto più 10 anni; archivio documentale del sito."}},
      {{"Suppliers in scope and evidence required:", "Fornitori interessati ed evidenze richieste:"},
       {"Sample Automation (SIS integrator): FSM certificate, FAT records; device vendors: safety manuals and "
        "certificates.",
        "Sample Automation (integratore del SIS): certificato FSM, registrazioni FAT; fornitori dei dispositivi: "
        "manuali di sicurezza e certificati."}},
      {{"At least every", "Almeno ogni"}, {"12", "12"}},
      {{"Operating and maintenance procedures, and the training", "Procedure di esercizio e manutenzione e formazione"},
       {"U100-PRO-001 and U100-PRO-002; training of operators before start-up and every 2 years.",
        "U100-PRO-001 e U100-PRO-002; formazione degli operatori prima dell'avviamento e ogni 2 anni."}},
      {{"Audit frequency and responsible auditor:", "Frequenza degli audit e auditor responsabile:"},
       {"yearly; Ingrid Vogel.", "annuale; Ingrid Vogel."}},
      {{"Security risk assessment reference", "Riferimento alla valutazione del rischio informatico"},
       {"cybersecurity register of this project; OT security officer.",
        "registro cybersecurity di questo progetto; responsabile sicurezza OT."}},
  };
  std::vector<VoceDaCompletare> voci;
  // The role text is wrapped in "| " and " |" so it matches a whole table cell and not a word
  // inside another line.
  for (const auto& r : ruoli) {
    voci.push_back({"| " + std::string(italiano ? r.ruolo.it : r.ruolo.en) + " |",
                    {std::string(r.nome), std::string(r.organizzazione)}});
  }
  for (auto& v : voci_di(italiano, voci_piano)) voci.push_back(std::move(v));
  // The signature rows are added last, so any earlier entry whose anchor also appears on those
  // lines would be chosen first.
  firme_aggiungi(voci, italiano, data);
  return voci;
}

// Builds the overall SRS entries in the chosen language, with one value each, followed by the same
// approval and revision rows as the plan.
std::vector<VoceDaCompletare> srs_generale_voci(bool italiano, const std::string& data) {
  // Static like the plan's list, so it is built once and shared across calls and languages.
  static const std::vector<Voce> voci_srs = {
      {{"SIS and process units covered:", "SIS e unità di processo interessati:"},
       {"SIS-LS-01 (SIF001-SIF004, SIF006) and BMS-LS-02 (SIF005) of Unit 100.",
        "SIS-LS-01 (SIF001-SIF004, SIF006) e BMS-LS-02 (SIF005) dell'Unità 100."}},
      {{"P&IDs, cause and effect diagrams", "P&ID, matrici causa-effetto"},
       {"U100-PID-001 to -003, matrices CE-001 to CE-006.", "da U100-PID-001 a -003, matrici da CE-001 a CE-006."}},
      {{"Company standards and specifications:", "Standard e specifiche aziendali:"},
       {"CS-SIS-01, CS-FS-POL-01 (examples).", "CS-SIS-01, CS-FS-POL-01 (esempi)."}},
      {{"Short description of the process", "Breve descrizione del processo"},
       {"associated gas is scrubbed in V-100, compressed by K-100 from 8 to 45 barg, cooled in E-101 and separated in "
        "V-110; H-200 heats the regeneration gas.",
        "il gas associato è depurato in V-100, compresso da K-100 da 8 a 45 barg, raffreddato in E-101 e separato in "
        "V-110; H-200 riscalda il gas di rigenerazione."}},
      {{"Architecture of the SIS", "Architettura del SIS"},
       {"dedicated logic solvers LS-1oo2D, separate from the BPCS; hardwired I/O; read-only gateway to the BPCS.",
        "logic solver dedicati LS-1oo2D, separati dal BPCS; I/O cablati; gateway in sola lettura verso il BPCS."}},
      {{"Process operating modes considered", "Modi operativi del processo considerati"},
       {"start-up with timed overrides, normal operation, planned shutdown; SIF not required with the unit "
        "depressurised.",
        "avviamento con inibizioni temporizzate, marcia normale, arresto programmato; SIF non richieste con l'unità "
        "depressurizzata."}},
      {{"- With other systems:", "- Con altri sistemi:"},
       {"fire and gas system (shared emergency shutdown signal).",
        "sistema fuoco e gas (segnale di arresto di emergenza condiviso)."}},
      {{"A manual shutdown means", "Un comando di arresto manuale"},
       {"hardwired emergency stop pushbutton in the control room.",
        "pulsante di arresto di emergenza cablato in sala controllo."}},
      {{"Specific reset requirements:", "Requisiti specifici di reset:"},
       {"final elements reset locally after the control room reset.",
        "elementi finali ripristinati in campo dopo il reset dalla sala controllo."}},
      {{"Maintenance and start-up bypasses", "I bypass di manutenzione e di avviamento"},
       {"keyswitch per channel, maximum 8 h, procedure U100-PRO-002.",
        "selettore a chiave per canale, massimo 8 h, procedura U100-PRO-002."}},
      {{"Diagnostic functions of sensors", "Funzioni diagnostiche di sensori"},
       {"out-of-range signals put the channel in trip; logic solver faults raise an alarm with repair within 8 h.",
        "i segnali fuori campo portano il canale in intervento; i guasti del logic solver danno un allarme con "
        "riparazione entro 8 h."}},
      {{"Ambient temperature, humidity", "Temperatura ambiente, umidità"},
       {"-20 to +60 °C, 5-95 % RH, Zone 2 IIB T3.", "da -20 a +60 °C, 5-95 % UR, Zona 2 IIB T3."}},
      {{"Power supplies, uninterruptible power", "Alimentazioni elettriche, continuità"},
       {"redundant 24 VDC from UPS (30 min); instrument air with 15 min buffer.",
        "24 Vcc ridondati da UPS (30 min); aria strumenti con riserva di 15 min."}},
      {{"Measures to limit common cause failures", "Misure per limitare i guasti di causa comune"},
       {"separate tappings and cable routes, diverse final elements on SIF001.",
        "prese e percorsi dei cavi separati, elementi finali diversi su SIF001."}},
      {{"Maximum tolerable spurious trip rate", "Frequenza massima tollerabile di interventi spuri"},
       {"0.1 /yr for each SIF unless stated otherwise in its SRS.",
        "0,1 /anno per ogni SIF salvo diversa indicazione nella sua SRS."}},
      {{"Test facilities, test procedures", "Predisposizioni di prova, procedure di prova"},
       {"bypass keyswitches and test connections; U100-PRO-001; maximum repair time 8 h.",
        "selettori a chiave di bypass e attacchi di prova; U100-PRO-001; tempo massimo di riparazione 8 h."}},
      {{"Countermeasures resulting from the SIS security", "Contromisure derivanti dalla valutazione"},
       {"see the cybersecurity register (CR-001 to CR-004).", "vedi il registro cybersecurity (da CR-001 a CR-004)."}},
      {{"Specific application program requirements:", "Requisiti specifici del programma applicativo:"},
       {"certified function blocks only; every release through the workflow of SIS-U100.",
        "solo blocchi funzione certificati; ogni rilascio attraverso il flusso di approvazione di SIS-U100."}},
      {{"Acceptance criteria and responsible persons:", "Criteri di accettazione e responsabili:"},
       {"validation without failed checks; acceptance by Paolo Serra.",
        "validazione senza controlli falliti; accettazione di Paolo Serra."}},
  };
  // Unlike the plan, this list has no role rows: only the SRS entries and the signature rows.
  std::vector<VoceDaCompletare> voci = voci_di(italiano, voci_srs);
  firme_aggiungi(voci, italiano, data);
  return voci;
}

namespace {

// Reads the stored text of that kind, fills its markers and saves it as the SIS engineer. Only the
// content is set in the saved data, and the list of unused anchors is discarded.
EsitoVuoto docmd_compila_salva(ContestoEsempio& ctx, std::string_view kind, const std::vector<VoceDaCompletare>& voci) {
  auto documento = documento_sicurezza_leggi(ctx.c(), kind);
  if (!documento) return fallisce(documento.error());
  DatiDocumentoSicurezza dati;
  dati.contenuto = marcatori_compila(documento->content, ctx.italiano, voci).testo;
  if (auto r = docmd_salva_esegui(ctx.c(), ctx.ingegnere_sis, kind, dati); !r) return fallisce(r.error());
  return {};
}

// Runs one workflow transition of a safety document, with the comment in the build language.
EsitoVuoto docmd_muovi(ContestoEsempio& ctx, const Attore& chi, std::string_view kind, AzioneDocmd azione,
                       const Bilingue& commenti) {
  auto r = docmd_transizione_esegui(ctx.c(), chi, kind, azione, testo_lingua(ctx, commenti));
  if (!r) return fallisce(r.error());
  return {};
}

}  // namespace

// The management plan is filled with the date 29 months back, submitted by the SIS engineer,
// reviewed by the verifier and approved by the project manager. Its review and approval dates are
// then moved to 3 and 5 days after that date. The SRS is filled with the date 27 months back and
// stops after review.
EsitoVuoto esempio_documenti_sicurezza(ContestoEsempio& ctx) {
  // Used for the submit steps, which carry no comment text.
  constexpr Bilingue vuoto{"", ""};
  const std::string data_piano = esempio_data(ctx.oggi, -29, 0);
  if (auto r = docmd_compila_salva(ctx, "fsmp", piano_sicurezza_voci(ctx.italiano, data_piano)); !r) return r;
  if (auto r = docmd_muovi(ctx, ctx.ingegnere_sis, "fsmp", AzioneDocmd::submit_review, vuoto); !r) return r;
  if (auto r = docmd_muovi(ctx, ctx.verificatore, "fsmp", AzioneDocmd::review,
                           {"Consistent with the project organisation.", "Coerente con l'organizzazione del progetto."});
      !r) {
    return r;
  }
  if (auto r = docmd_muovi(ctx, ctx.responsabile_progetto, "fsmp", AzioneDocmd::approve, {"Approved.", "Approvato."});
      !r) {
    return r;
  }
  // The plan is read again after the transitions, because the direct date write needs its row id
  // and the steps above return none.
  auto piano = documento_sicurezza_leggi(ctx.c(), "fsmp");
  if (!piano) return fallisce(piano.error());
  // Written after approval, so these back-dated dates are the last ones stored for the plan's
  // review and approval columns.
  if (auto r = esempio_protetti_scrivi(ctx.c(), ctx.responsabile_progetto, "safety_document", piano->id,
                                       {{"review_date", esempio_data(ctx.oggi, -29, 3)},
                                        {"approval_date", esempio_data(ctx.oggi, -29, 5)}});
      !r) {
    return r;
  }

  // 27 months back falls after the plan's back-dated approval, so the SRS is dated later than the
  // plan it follows.
  const std::string data_srs = esempio_data(ctx.oggi, -27, 0);
  if (auto r = docmd_compila_salva(ctx, "srs_overall", srs_generale_voci(ctx.italiano, data_srs)); !r) return r;
  if (auto r = docmd_muovi(ctx, ctx.ingegnere_sis, "srs_overall", AzioneDocmd::submit_review, vuoto); !r) return r;
  // The SRS ends reviewed and waiting for approval. Its last step's result is the result of the
  // whole builder.
  return docmd_muovi(ctx, ctx.verificatore, "srs_overall", AzioneDocmd::review,
                     {"To be approved after the SRS of SIF004 and SIF006 are completed.",
                      "Da approvare dopo il completamento delle SRS di SIF004 e SIF006."});
}

}  // namespace qrv::db
