// The example's registers after the design phase: functional safety assessments, competence records,
// MOC-002 and MOC-003, audits; the operation records (demands, bypasses, failures); the cybersecurity
// zones and risks; and the SIS application program with a released and a new version.
#include "qrv-db/esempio/esempio.h"
#include "qrv-db/registri/chiusure.h"
#include "qrv-db/registri/moc.h"
#include "qrv-db/registri/programmi.h"

namespace qrv::db {

namespace {

// Creates each row in order as `chi`, stopping at the first error.
EsitoVuoto righe_crea(ContestoEsempio& ctx, const Attore& chi, std::string_view tabella, const std::vector<Json>& righe) {
  // Rows are created one at a time through esempio_riga_crea. An empty vector succeeds without
  // creating anything. Rows created before a failing one are not removed here.
  for (const auto& riga : righe) {
    if (auto r = esempio_riga_crea(ctx.c(), chi, tabella, riga); !r) return fallisce(r.error());
  }
  return {};
}

}  // namespace

// Fills the safety management registers in a fixed order: assessments, competence records, MOC-002
// and MOC-003, then audits. It returns the first error met. MOC-002 is stored in ctx.riferimenti,
// where esempio_programma_applicativo looks for it.
EsitoVuoto esempio_gestione_sicurezza(ContestoEsempio& ctx) {
  // Selects the English or Italian text of a pair through testo_lingua, using the context's
  // language.
  auto t = [&](std::string_view en, std::string_view it) { return testo_lingua(ctx, {en, it}); };
  // Returns a date offset from ctx.oggi by whole months and then days. Every date field in this
  // function goes through it.
  auto data = [&](std::int64_t mesi, std::int64_t giorni) { return esempio_data(ctx.oggi, mesi, giorni); };
  // The SIF ids are resolved by their reference keys before any row is written. A missing key
  // aborts the whole function with no row created.
  auto sif2 = esempio_id(ctx, "sif2");
  if (!sif2) return fallisce(sif2.error());
  auto sif3 = esempio_id(ctx, "sif3");
  if (!sif3) return fallisce(sif3.error());
  auto sif6 = esempio_id(ctx, "sif6");
  if (!sif6) return fallisce(sif6.error());

  // One row of fs_assessment. The English/Italian pairs are resolved to a single language when the
  // JSON row is built.
  struct Valutazione {
    int fase;
    Bilingue titolo;
    std::string_view stato, esito;
    std::int64_t mesi;  // 0: planned 20 days from today
    Bilingue ambito, rilievi, raccomandazioni;
  };
  // A pair of empty texts for findings or recommendations that are left blank.
  constexpr Bilingue vuoto{"", ""};
  // Five assessments: stage 1, stage 2, two stage 3 rows (one completed, one in progress) and a
  // planned stage 4. Stages 1 to 3 carry negative month offsets, so their dates fall in the past.
  // Stage 4 uses +2.
  const Valutazione valutazioni[] = {
      {1, {"FSA stage 1 — H&RA, allocation and SRS", "FSA fase 1 — H&RA, allocazione e SRS"}, "completed",
       "passed_with_actions", -28,
       {"Whole project: hazard register, LOPA, SIL targets, SRS of SIF001-SIF005.",
        "Intero progetto: registro dei pericoli, LOPA, SIL richiesti, SRS di SIF001-SIF005."},
       {"SIL targets consistent with the risk criteria. The SRS of SIF004 lacks the maximum spurious trip rate.",
        "SIL richiesti coerenti con i criteri di rischio. Nella SRS di SIF004 manca la frequenza massima di "
        "interventi spuri."},
       {"Complete the SRS of SIF004 before design.", "Completare la SRS di SIF004 prima della progettazione."}},
      {2, {"FSA stage 2 — SIS design", "FSA fase 2 — progetto del SIS"}, "completed", "passed_with_actions", -27,
       {"Design and SIL verification of SIF001-SIF003.", "Progettazione e verifica SIL di SIF001-SIF003."},
       {"Common impulse line for PT-1012A/B.", "Presa d'impulso comune per PT-1012A/B."},
       {"Separate the impulse lines (raised as MOC-001).", "Separare le prese d'impulso (aperto come MOC-001)."}},
      {3, {"FSA stage 3 — before start-up (SIF001, SIF002)", "FSA fase 3 — prima dell'avviamento (SIF001, SIF002)"},
       "completed", "passed", -24,
       {"Installation, commissioning and validation of SIF001 and SIF002; procedures and training.",
        "Installazione, messa in servizio e validazione di SIF001 e SIF002; procedure e formazione."},
       {"No findings.", "Nessun rilievo."}, vuoto},
      {3, {"FSA stage 3 — SIF003 before start-up", "FSA fase 3 — SIF003 prima dell'avviamento"}, "in_progress", "", 0,
       {"Validation of SIF003 after commissioning.", "Validazione di SIF003 dopo la messa in servizio."}, vuoto, vuoto},
      {4, {"FSA stage 4 — after two years of operation", "FSA fase 4 — dopo due anni di esercizio"}, "planned", "", 2,
       {"Demands, failures and proof test results compared with the design assumptions.",
        "Domande, guasti e risultati dei proof test confrontati con le ipotesi di progetto."},
       vuoto, vuoto},
  };
  std::vector<Json> righe;
  for (const auto& v : valutazioni) {
    // Only the in_progress SIF003 row has mesi 0. That row alone gets the verifier as assessor
    // user, a sif_id and the in-project independence level. All other rows store JSON null for
    // both ids.
    const bool interna = v.mesi == 0;  // the one assessment led by a project member
    // planned_date is 20 days ahead for the internal row, and the start of the month shift for the
    // others. For example, stage 2 gets 27 months before today.
    Json riga = {{"stage", v.fase},
                 {"title", testo_lingua(ctx, v.titolo)},
                 {"scope", testo_lingua(ctx, v.ambito)},
                 {"planned_date", interna ? data(0, 20) : data(v.mesi, 0)},
                 {"status", v.stato},
                 {"outcome", v.esito},
                 {"findings", testo_lingua(ctx, v.rilievi)},
                 {"recommendations", testo_lingua(ctx, v.raccomandazioni)},
                 {"independence", interna ? "independent_person" : "independent_organization"},
                 {"lead_assessor", interna ? "Thomas Brandt" : "Ingrid Vogel (Independent FS Assessors, fictitious)"},
                 {"team", interna ? "Laura Fini" : "Ingrid Vogel, Paolo Serra"},
                 {"assessor_user_id", interna ? Json(ctx.verificatore.id) : Json(nullptr)},
                 {"sif_id", interna ? Json(*sif3) : Json(nullptr)}};
    // Only completed assessments get an assessment_date, five days after the planned date. For
    // example, stage 1 gets −28 months and +5 days.
    if (v.stato == "completed") riga["assessment_date"] = data(v.mesi, 5);
    righe.push_back(std::move(riga));
  }
  // All assessments are written as the project manager. The batch's EsitoVuoto error is returned
  // as it is.
  if (auto r = righe_crea(ctx, ctx.responsabile_progetto, "fs_assessment", righe); !r) return r;

  // One competence record per person. The two numbers are month offsets for the assessment date
  // and the next review date.
  struct Competenza {
    std::string_view persona;
    // Null for a person without a user account. It becomes JSON null in user_profile_id, as for
    // the external assessor row.
    const Attore* utente;
    Bilingue ruolo, qualifiche, formazione, esperienza;
    // prossima may be negative. The third record uses −1, so its next review date falls one month
    // before ctx.oggi, while the others lie ahead.
    std::int64_t valutata, prossima;
  };
  const Competenza competenze[] = {
      {"Paolo Serra", &ctx.responsabile_progetto,
       {"Project manager, functional safety manager", "Project manager, responsabile della sicurezza funzionale"},
       {"MSc mechanical engineering", "Laurea magistrale in ingegneria meccanica"},
       {"Functional safety management course (2 days)", "Corso di gestione della sicurezza funzionale (2 giorni)"},
       {"15 years in gas processing projects", "15 anni in progetti di trattamento gas"}, -12, 12},
      {"Chiara Valli", &ctx.ingegnere_sis,
       {"SIS lead engineer, H&RA facilitator", "Responsabile SIS, facilitatrice H&RA"},
       {"MSc chemical engineering; functional safety certificate (example)",
        "Laurea magistrale in ingegneria chimica; certificato di sicurezza funzionale (esempio)"},
       {"IEC 61511 lifecycle course; HAZOP leader training",
        "Corso sul ciclo di vita IEC 61511; formazione per conduttori HAZOP"},
       {"10 years SIS design", "10 anni di progettazione SIS"}, -6, 18},
      {"Thomas Brandt", &ctx.verificatore,
       {"Verifier, validation leader", "Verificatore, responsabile della validazione"},
       {"BSc electrical engineering", "Laurea in ingegneria elettrica"},
       {"SIL verification course", "Corso di verifica SIL"},
       {"8 years instrumentation and SIS", "8 anni di strumentazione e SIS"}, -25, -1},
      {"Laura Fini", &ctx.supervisore_esercizio,
       {"Operations and maintenance supervisor", "Supervisore esercizio e manutenzione"},
       {"Technical diploma, instrument technician", "Diploma tecnico, strumentista"},
       {"SIS operation and proof testing (site course)", "Esercizio del SIS e proof test (corso di sito)"},
       {"12 years on site", "12 anni in sito"}, -10, 2},
      {"Ingrid Vogel", nullptr,
       {"FSA leader (independent organisation)", "Responsabile FSA (organizzazione indipendente)"},
       {"PhD reliability engineering", "Dottorato in ingegneria dell'affidabilità"},
       {"Assessor qualification (example)", "Qualifica di assessor (esempio)"},
       {"20 years functional safety assessments", "20 anni di valutazioni della sicurezza funzionale"}, -20, 16},
  };
  // The vector is reused for the next batch, so it is cleared first to avoid re-creating the
  // assessment rows.
  righe.clear();
  for (const auto& p : competenze) {
    righe.push_back({{"person_name", p.persona},
                     {"user_profile_id", p.utente ? Json(p.utente->id) : Json(nullptr)},
                     {"lifecycle_role", testo_lingua(ctx, p.ruolo)},
                     {"qualifications", testo_lingua(ctx, p.qualifiche)},
                     {"training", testo_lingua(ctx, p.formazione)},
                     {"experience", testo_lingua(ctx, p.esperienza)},
                     {"assessed_by", ctx.responsabile_progetto.id},
                     {"assessment_date", data(p.valutata, 0)},
                     {"next_review_date", data(p.prossima, 0)}});
  }
  if (auto r = righe_crea(ctx, ctx.responsabile_progetto, "competence_record", righe); !r) return r;

  // MOC-002 is raised and requested by the SIS engineer for SIF006, twenty days before today. Its
  // id is needed later, so it is kept rather than discarded.
  auto moc2 = esempio_riga_crea(
      ctx.c(), ctx.ingegnere_sis, "modification_request",
      {{"title", t("SIF006: replace PS-1301 with a certified transmitter",
                   "SIF006: sostituire PS-1301 con un trasmettitore certificato")},
       {"description", t("Replace the electronic pressure switch with a SIL 2 capable pressure transmitter and update "
                         "the application program.",
                         "Sostituire il pressostato elettronico con un trasmettitore di pressione idoneo SIL 2 e "
                         "aggiornare il programma applicativo.")},
       {"reason", t("SIL verification of SIF006: the switch is not allowed by the architectural constraint.",
                    "Verifica SIL di SIF006: il pressostato non è ammesso dal vincolo architetturale.")},
       {"impact_analysis", t("New device in the input subsystem, new SIL verification, application program SIS-U100 "
                             "v1.1.",
                             "Nuovo dispositivo nel sottosistema di ingresso, nuova verifica SIL, programma applicativo "
                             "SIS-U100 v1.1.")},
       {"affected_items", "PS-1301, SIF006, SIS-U100"},
       {"lifecycle_phase_to_repeat", t("SIS design (§11), application program (§12)",
                                       "Progettazione del SIS (§11), programma applicativo (§12)")},
       {"sif_id", *sif6},
       {"requested_by", ctx.ingegnere_sis.id},
       {"request_date", data(0, -20)}});
  if (!moc2) return fallisce(moc2.error());
  // Registered under "moc2", the key that esempio_programma_applicativo passes to esempio_id. That
  // function therefore has to run after this one.
  ctx.riferimenti["moc2"] = *moc2;
  // The start_analysis transition is applied by the same engineer who created the request, with no
  // optional value and an empty text. A failure here stops the function before MOC-003 and the
  // audits.
  if (auto r = moc_transizione_esegui(ctx.c(), ctx.ingegnere_sis, *moc2, AzioneMoc::start_analysis, std::nullopt,
                                      std::string());
      !r) {
    return fallisce(r.error());
  }
  // MOC-003 is created by the project manager but records the operations supervisor as requester.
  // It gets no transition and no entry in ctx.riferimenti, so it stays in whatever state creation
  // gives it.
  auto moc3 = esempio_riga_crea(
      ctx.c(), ctx.responsabile_progetto, "modification_request",
      {{"title", t("SIF002: extend the proof test interval to 24 months",
                   "SIF002: estendere l'intervallo di proof test a 24 mesi")},
       {"description", t("Align the proof test of SIF002 with the compressor overhaul.",
                         "Allineare il proof test di SIF002 alla revisione generale del compressore.")},
       {"reason", t("Maintenance planning.", "Pianificazione della manutenzione.")},
       {"sif_id", *sif2},
       {"requested_by", ctx.supervisore_esercizio.id},
       {"request_date", data(0, -5)}});
  if (!moc3) return fallisce(moc3.error());

  // One fs_audit row. The two optional fields are set only for the audits that have a follow-up or
  // a closure.
  struct Audit {
    Bilingue titolo;
    std::string_view stato, esito;
    std::int64_t mesi;
    std::optional<std::int64_t> seguito_giorni, chiuso_mesi;  // follow-up days from today; closing month shift
    Bilingue rilievi, azioni;
  };
  // Three audits: one closed, one completed with a follow-up five days ago, and one planned five
  // months ahead with empty findings and actions.
  const Audit audit[] = {
      {{"Audit of FSM procedures — design phase", "Audit delle procedure FSM — fase di progetto"}, "closed",
       "minor_findings", -13, std::nullopt, -12,
       {"Two verification records without the verifier's name.",
        "Due registrazioni di verifica senza il nome del verificatore."},
       {"Records completed; checklist updated.", "Registrazioni completate; checklist aggiornata."}},
      {{"Audit of bypass management and proof testing", "Audit della gestione dei bypass e dei proof test"},
       "completed", "minor_findings", -1, -5, std::nullopt,
       {"One bypass closed later than planned without a recorded extension.",
        "Un bypass chiuso più tardi del previsto senza una proroga registrata."},
       {"Remind shift supervisors of the extension rule in U100-PRO-002.",
        "Ricordare ai capiturno la regola della proroga in U100-PRO-002."}},
      {{"Annual FSM audit", "Audit FSM annuale"}, "planned", "", 5, std::nullopt, std::nullopt, vuoto, vuoto},
  };
  righe.clear();
  for (const auto& a : audit) {
    Json riga = {{"title", testo_lingua(ctx, a.titolo)},
                 {"scope", t("FSMP sections 7, 10 and 13", "Sezioni 7, 10 e 13 del FSMP")},
                 {"planned_date", data(a.mesi, 0)},
                 {"auditor", "Ingrid Vogel"},
                 {"auditees", "Paolo Serra, Chiara Valli, Laura Fini"},
                 {"status", a.stato},
                 {"outcome", a.esito},
                 {"findings", testo_lingua(ctx, a.rilievi)},
                 {"corrective_actions", testo_lingua(ctx, a.azioni)}};
    // A planned audit has no audit_date. The others take their planned date as the audit date.
    if (a.stato != "planned") riga["audit_date"] = data(a.mesi, 0);
    // follow_up_date here is a day offset from today, for example −5 for the completed audit.
    if (a.seguito_giorni) riga["follow_up_date"] = data(0, *a.seguito_giorni);
    // For a closed audit, closed_date uses the month shift and follow_up_date is set ten days
    // earlier, replacing any value from seguito_giorni. The first audit gets −12 months and −12
    // months −10 days.
    if (a.chiuso_mesi) {
      riga["closed_date"] = data(*a.chiuso_mesi, 0);
      riga["follow_up_date"] = data(*a.chiuso_mesi, -10);
    }
    righe.push_back(std::move(riga));
  }
  // The result of the last batch is this function's result, so success means all three registers
  // and both MOC rows exist.
  return righe_crea(ctx, ctx.responsabile_progetto, "fs_audit", righe);
}

// Records operation events: demands on SIFs, two bypasses and three failures. Every row is created
// as the SIS engineer, and the first error ends the function.
EsitoVuoto esempio_eventi_esercizio(ContestoEsempio& ctx) {
  // One connection reference is reused for every insert and closing call below.
  Connessione& c = ctx.c();
  auto data = [&](std::int64_t mesi, std::int64_t giorni) { return esempio_data(ctx.oggi, mesi, giorni); };
  struct Domanda {
    std::string_view sif;
    std::int64_t mesi;
    std::string_view tipo;
    Bilingue descrizione, causa, azioni;
  };
  // Four demands on SIF001 and SIF002, between 15 and 3 months before today. The manual trip
  // leaves cause and actions empty.
  const Domanda domande[] = {
      {"sif2", -15, "real_demand",
       {"Liquid slug from the inlet line; K-100 tripped at 80 %.",
        "Tappo di liquido dalla linea di ingresso; K-100 in blocco all'80 %."},
       {"Inlet separator upset upstream of the unit.", "Anomalia del separatore di ingresso a monte dell'unità."},
       {"Upstream operator informed; no action on the SIS.", "Operatore a monte informato; nessuna azione sul SIS."}},
      {"sif1", -8, "real_demand",
       {"Discharge block valve closed during line-up; trip at 50 barg.",
        "Valvola di blocco in mandata chiusa durante l'allineamento; intervento a 50 barg."},
       {"Line-up error.", "Errore di manovra."},
       {"Line-up checklist revised.", "Checklist di manovra rivista."}},
      {"sif2", -6, "spurious_trip", {"Trip without high level.", "Intervento senza alto livello."},
       {"LT-1001 electronics fault, detected as out of range.",
        "Guasto dell'elettronica di LT-1001, rilevato come fuori campo."},
       {"Transmitter replaced.", "Trasmettitore sostituito."}},
      {"sif1", -3, "manual_trip",
       {"Planned shutdown from the emergency stop.", "Arresto programmato dal pulsante di emergenza."},
       {"", ""}, {"", ""}},
  };
  // Each demand's SIF key is resolved at use. Every demand is stored with outcome "success" and
  // the operations supervisor as reporter.
  for (const auto& d : domande) {
    auto sif = esempio_id(ctx, d.sif);
    if (!sif) return fallisce(sif.error());
    auto r = esempio_riga_crea(c, ctx.ingegnere_sis, "sif_demand",
                               {{"sif_id", *sif},
                                {"event_date", data(d.mesi, 0)},
                                {"event_type", d.tipo},
                                {"outcome", "success"},
                                {"description", testo_lingua(ctx, d.descrizione)},
                                {"root_cause", testo_lingua(ctx, d.causa)},
                                {"corrective_actions", testo_lingua(ctx, d.azioni)},
                                {"reported_by", ctx.supervisore_esercizio.id}});
    if (!r) return fallisce(r.error());
  }

  // inizio, fine_prevista and chiuso hold dates already computed when the table is built. chiuso,
  // when present, drives a separate closing call.
  struct Bypass {
    std::string_view sif, elementi;
    Bilingue motivo, misure;
    std::string inizio, fine_prevista;
    std::optional<std::string> chiuso;
  };
  // The first bypass is still open: it started two days ago and is planned to end in three. The
  // second is five months old and planned for one day, but closed on day four, after its planned
  // end.
  const Bypass bypass[] = {
      {"sif2", "LT-1001",
       {"Replacement of the transmitter flange gasket.", "Sostituzione della guarnizione della flangia del trasmettitore."},
       {"Local level gauge watched by an operator; high level alarm LAH-1002 active.",
        "Indicatore di livello locale sorvegliato da un operatore; allarme di alto livello LAH-1002 attivo."},
       data(0, -2), data(0, 3), std::nullopt},
      {"sif1", "PT-1012B", {"Calibration of PT-1012B.", "Taratura di PT-1012B."},
       {"PT-1012A in service (1oo1); shift supervisor informed.", "PT-1012A in servizio (1oo1); capoturno informato."},
       data(-5, 0), data(-5, 1), data(-5, 4)},
  };
  for (const auto& b : bypass) {
    auto sif = esempio_id(ctx, b.sif);
    if (!sif) return fallisce(sif.error());
    // The row is created as authorised by the project manager. A closure is never written as a
    // field here: it goes through bypass_chiudi_esegui with the stored closing date.
    auto id = esempio_riga_crea(c, ctx.ingegnere_sis, "sif_bypass",
                                {{"sif_id", *sif},
                                 {"bypassed_items", b.elementi},
                                 {"reason", testo_lingua(ctx, b.motivo)},
                                 {"compensating_measures", testo_lingua(ctx, b.misure)},
                                 {"start_date", b.inizio},
                                 {"planned_end_date", b.fine_prevista},
                                 {"authorized_by", ctx.responsabile_progetto.id}});
    if (!id) return fallisce(id.error());
    if (b.chiuso) {
      if (auto r = bypass_chiudi_esegui(c, ctx.ingegnere_sis, *id, *b.chiuso); !r) return fallisce(r.error());
    }
  }

  // One failure record. dispositivo is a reference key for the device id, while tag is stored as
  // text. chiuso, when set, is applied through guasto_chiudi_esegui.
  struct Guasto {
    std::string_view sif, dispositivo, tag;
    std::string rilevato;
    std::string_view modo, rilevato_da;
    std::optional<std::string> chiuso;
    Bilingue descrizione, causa, azioni;
  };
  // Three failures. The first two are closed five and two days after detection. The SIF003
  // failure, found ten days ago, has no closing date and stays open.
  const Guasto guasti[] = {
      {"sif1", "dev.pt", "PT-1012A", data(-11, 0), "dangerous_undetected", "proof_test", data(-11, 5),
       {"Sensing line plugged by hydrates.", "Presa d'impulso ostruita da idrati."},
       {"Missing heat tracing on the sensing line.", "Tracciamento elettrico mancante sulla presa d'impulso."},
       {"Heat tracing installed.", "Tracciamento elettrico installato."}},
      {"sif2", "dev.lt", "LT-1001", data(-6, 0), "safe_detected", "diagnostics", data(-6, 2),
       {"Electronics fault, output below 3.6 mA.", "Guasto dell'elettronica, uscita sotto 3,6 mA."},
       {"Moisture in the housing.", "Umidità nella custodia."},
       {"Transmitter replaced, housing seal improved.", "Trasmettitore sostituito, tenuta della custodia migliorata."}},
      {"sif3", "dev.lt", "LT-1101C", data(0, -10), "dangerous_detected", "diagnostics", std::nullopt,
       {"Diagnostic alarm on LT-1101C during commissioning.",
        "Allarme diagnostico su LT-1101C durante la messa in servizio."},
       {"", ""},
       {"Channel in trip (2oo3 degraded to 1oo2) until repair.",
        "Canale in intervento (2oo3 degradato a 1oo2) fino alla riparazione."}},
  };
  for (const auto& g : guasti) {
    auto sif = esempio_id(ctx, g.sif);
    if (!sif) return fallisce(sif.error());
    // Device keys such as "dev.pt" are resolved through esempio_id like the SIF keys. A missing
    // device aborts before the row is created.
    auto dispositivo = esempio_id(ctx, g.dispositivo);
    if (!dispositivo) return fallisce(dispositivo.error());
    auto id = esempio_riga_crea(c, ctx.ingegnere_sis, "sif_failure",
                                {{"sif_id", *sif},
                                 {"device_id", *dispositivo},
                                 {"tag_number", g.tag},
                                 {"detected_date", g.rilevato},
                                 {"failure_mode", g.modo},
                                 {"detected_by", g.rilevato_da},
                                 {"description", testo_lingua(ctx, g.descrizione)},
                                 {"root_cause", testo_lingua(ctx, g.causa)},
                                 {"corrective_actions", testo_lingua(ctx, g.azioni)}});
    if (!id) return fallisce(id.error());
    // Only failures with a closing date are closed. This happens right after the row is created,
    // using the returned id.
    if (g.chiuso) {
      if (auto r = guasto_chiudi_esegui(c, ctx.ingegnere_sis, *id, *g.chiuso); !r) return fallisce(r.error());
    }
  }
  return {};
}

// Creates the cybersecurity zones and conduit, registering each under a "zona." key. It then
// creates the risks, which find their zone through those keys.
EsitoVuoto esempio_cybersecurity(ContestoEsempio& ctx) {
  Connessione& c = ctx.c();
  struct Zona {
    std::string_view codice;
    Bilingue nome;
    std::string_view tipo, beni;
    // con_sis is stored as includes_sis, using 1 or 0 as the integer flag.
    int livello_obiettivo, livello_raggiunto, con_sis;
    Bilingue descrizione;
  };
  // Three zones and one conduit. Only Z-EWS has an achieved level (1) below its target (2).
  const Zona zone[] = {
      {"Z-SIS", {"SIS zone", "Zona SIS"}, "zone", "SIS-LS-01, BMS-LS-02", 2, 2, 1,
       {"Safety logic solvers SIS-LS-01 and BMS-LS-02 with their I/O.",
        "Logic solver di sicurezza SIS-LS-01 e BMS-LS-02 con i loro I/O."}},
      {"Z-BPCS", {"Process control zone", "Zona controllo di processo"}, "zone", "DCS-01, OWS-01..03", 2, 2, 0,
       {"BPCS controllers and operator stations.", "Controllori del BPCS e stazioni operatore."}},
      {"Z-EWS", {"SIS engineering zone", "Zona di ingegneria del SIS"}, "zone", "EWS-01", 2, 1, 1,
       {"Engineering workstation used to program the SIS.", "Stazione di ingegneria usata per programmare il SIS."}},
      {"C-01", {"SIS–BPCS conduit", "Condotto SIS–BPCS"}, "conduit", "GW-01", 2, 2, 1,
       {"Read-only gateway from the SIS to the BPCS.", "Gateway in sola lettura dal SIS al BPCS."}},
  };
  for (const auto& z : zone) {
    // connections is filled only for rows of kind "conduit". Zones get an empty string.
    auto id = esempio_riga_crea(c, ctx.responsabile_progetto, "cyber_zone",
                                {{"code", z.codice},
                                 {"name", testo_lingua(ctx, z.nome)},
                                 {"kind", z.tipo},
                                 {"description", testo_lingua(ctx, z.descrizione)},
                                 {"assets", z.beni},
                                 {"connections", z.tipo == "conduit" ? "Z-SIS ↔ Z-BPCS" : ""},
                                 {"security_level_target", z.livello_obiettivo},
                                 {"security_level_achieved", z.livello_raggiunto},
                                 {"includes_sis", z.con_sis}});
    if (!id) return fallisce(id.error());
    // The key is "zona." plus the code, for example "zona.Z-EWS". The zona strings in the risk
    // table must match these keys exactly.
    ctx.riferimenti["zona." + std::string(z.codice)] = *id;
  }

  struct Rischio {
    std::string_view zona, fonte, sif;
    int probabilita, gravita;
    // Residual likelihood and severity are added to the row only when present. The open supplier
    // risk has neither.
    std::optional<int> probabilita_residua, gravita_residua;
    std::string_view stato;
    std::int64_t revisione;  // months from today; negative: 15 days ago
    Bilingue minaccia, vulnerabilita, conseguenza, contromisure;
  };
  // Four risks on three of the zones. Two are mitigated with residual values, one is open and one
  // is accepted.
  const Rischio rischi[] = {
      {"zona.Z-EWS", "malware", "SIF001, SIF002, SIF003", 4, 4, 2, 4, "mitigated", 6,
       {"Malware introduced with removable media on the engineering workstation",
        "Malware introdotto con supporti rimovibili sulla stazione di ingegneria"},
       {"USB ports enabled.", "Porte USB abilitate."},
       {"Corruption of the SIS application program at the next download.",
        "Corruzione del programma applicativo del SIS al successivo caricamento."},
       {"USB lock-down, media scanning kiosk, application whitelisting.",
        "Blocco delle porte USB, postazione di scansione dei supporti, whitelisting delle applicazioni."}},
      {"zona.C-01", "external", "SIF001-SIF006", 2, 5, 1, 5, "mitigated", 4,
       {"Unauthorised write to the SIS through the BPCS conduit",
        "Scrittura non autorizzata nel SIS attraverso il condotto del BPCS"},
       {"Gateway configuration error could allow writes.",
        "Un errore di configurazione del gateway potrebbe permettere scritture."},
       {"Change of trip setpoints or bypass of SIF.", "Modifica dei valori di intervento o bypass delle SIF."},
       {"Hardware read-only gateway, keyswitch for program mode, checksum monitoring.",
        "Gateway hardware in sola lettura, selettore a chiave per la modalità di programmazione, controllo del "
        "checksum."}},
      {"zona.Z-EWS", "supplier", "SIF001-SIF006", 3, 4, std::nullopt, std::nullopt, "open", -1,
       {"Misuse of the vendor remote access", "Uso improprio dell'accesso remoto del fornitore"},
       {"Remote access session not supervised.", "Sessione di accesso remoto non sorvegliata."},
       {"Unplanned change of the SIS configuration.", "Modifica non pianificata della configurazione del SIS."},
       {"Access procedure in preparation.", "Procedura di accesso in preparazione."}},
      {"zona.Z-SIS", "insider_accidental", "SIF001-SIF003", 3, 3, 2, 3, "accepted", 9,
       {"Accidental download of a wrong program version",
        "Caricamento accidentale di una versione errata del programma"},
       {"Several program versions stored on the workstation.",
        "Più versioni del programma memorizzate sulla stazione di ingegneria."},
       {"SIF logic not matching the SRS.", "Logica delle SIF non conforme alla SRS."},
       {"Release workflow in Quorvel, checksum comparison before download.",
        "Flusso di rilascio in Quorvel, confronto del checksum prima del caricamento."}},
  };
  for (const auto& r : rischi) {
    auto zona = esempio_id(ctx, r.zona);
    if (!zona) return fallisce(zona.error());
    // A negative revisione does not count months back. It always gives 15 days before today; for
    // example, −1 and −6 give the same date. Non-negative values are months ahead.
    const std::string revisione = r.revisione < 0 ? esempio_data(ctx.oggi, 0, -15) : esempio_data(ctx.oggi, r.revisione, 0);
    Json riga = {{"zone_id", *zona},
                 {"threat", testo_lingua(ctx, r.minaccia)},
                 {"threat_source", r.fonte},
                 {"vulnerability", testo_lingua(ctx, r.vulnerabilita)},
                 {"consequence", testo_lingua(ctx, r.conseguenza)},
                 {"affected_sifs", r.sif},
                 {"likelihood", r.probabilita},
                 {"severity", r.gravita},
                 {"countermeasures", testo_lingua(ctx, r.contromisure)},
                 {"owner", testo_lingua(ctx, {"OT security officer", "Responsabile sicurezza OT"})},
                 {"status", r.stato},
                 {"review_date", revisione}};
    // The residual fields are absent from the JSON row, not null, when unset.
    if (r.probabilita_residua) riga["residual_likelihood"] = *r.probabilita_residua;
    if (r.gravita_residua) riga["residual_severity"] = *r.gravita_residua;
    // Each risk is created as the project manager, with the same owner text for every row.
    if (auto id = esempio_riga_crea(c, ctx.responsabile_progetto, "cyber_risk", riga); !id) {
      return fallisce(id.error());
    }
  }
  return {};
}

// Creates program SIS-U100 version 1.0 and links it to SIF001 to SIF003. It takes the program
// through verify, test and release, then creates a new version 1.1, tied to MOC-002 and linked to
// SIF006.
EsitoVuoto esempio_programma_applicativo(ContestoEsempio& ctx) {
  Connessione& c = ctx.c();
  auto t = [&](std::string_view en, std::string_view it) { return testo_lingua(ctx, {en, it}); };
  // The first version is created by the SIS engineer. The id it returns is used for the links, the
  // transitions and the new version.
  auto programma = esempio_riga_crea(
      c, ctx.ingegnere_sis, "application_program",
      {{"code", "SIS-U100"},
       {"name", t("Unit 100 SIS application program", "Programma applicativo del SIS dell'Unità 100")},
       {"version", "1.0"},
       {"logic_solver", "SIS-LS-01 (LS-1oo2D)"},
       {"language_type", "lvl"},
       {"programming_tool", "Sample Korvane Studio 5"},
       {"checksum", "0x5A3C91E7"},
       {"description", t("Logic of SIF001, SIF002 and SIF003.", "Logica di SIF001, SIF002 e SIF003.")},
       {"requirements_reference", "SRS-EX-U100, U100-IOL-001"},
       {"design_reference", "U100-SDS-001"},
       {"coding_standard", t("Certified function block library only; naming as per CS-SIS-01.",
                             "Solo libreria di blocchi funzione certificata; nomi secondo CS-SIS-01.")},
       {"verification_notes", t("Logic reviewed against the C&E matrices CE-001 to CE-003.",
                                "Logica riesaminata rispetto alle matrici C&E da CE-001 a CE-003.")}});
  if (!programma) return fallisce(programma.error());
  // Links a program row to a SIF given by its reference key, through one application_program_sif
  // row.
  auto collega = [&](std::int64_t id, std::string_view sif) -> EsitoVuoto {
    auto s = esempio_id(ctx, sif);
    if (!s) return fallisce(s.error());
    auto r = esempio_riga_crea(c, ctx.ingegnere_sis, "application_program_sif",
                               {{"application_program_id", id}, {"sif_id", *s}});
    if (!r) return fallisce(r.error());
    return {};
  };
  // Version 1.0 is linked only to the three SIFs whose logic its description names.
  for (std::string_view sif : {"sif1", "sif2", "sif3"}) {
    if (auto r = collega(*programma, sif); !r) return r;
  }
  // The transitions are applied in this order, each by its own actor: the engineer verifies, the
  // verifier tests ten days later with notes and "passed", and the project manager releases with
  // empty data.
  const std::tuple<const Attore*, AzioneProgramma, DatiAzioneProgramma> passi[] = {
      {&ctx.ingegnere_sis, AzioneProgramma::verify, {std::nullopt, std::nullopt, esempio_data(ctx.oggi, -26, 0)}},
      {&ctx.verificatore, AzioneProgramma::test,
       {t("Tested during FAT with simulated I/O; all C&E lines passed.",
          "Provato in FAT con I/O simulati; superate tutte le righe C&E."),
        "passed", esempio_data(ctx.oggi, -26, 10)}},
      {&ctx.responsabile_progetto, AzioneProgramma::release, {}},
  };
  // The loop stops at the first failing transition, leaving the program in the state reached so
  // far.
  for (const auto& [chi, azione, dati] : passi) {
    if (auto r = programma_transizione_esegui(c, *chi, *programma, azione, dati); !r) return fallisce(r.error());
  }
  // The new version is created from the released program. Its id is read from the returned JSON
  // object.
  auto nuova = programma_versione_crea(c, ctx.ingegnere_sis, *programma);
  if (!nuova) return fallisce(nuova.error());
  auto id = nuova->find("id");
  // A missing or non-integer "id" is reported as programma_non_trovato, so the update below never
  // runs on a bad id.
  if (id == nuova->end() || !id->is_number_integer()) return fallisce(programma_non_trovato());
  const std::int64_t versione = id->get<std::int64_t>();
  auto moc2 = esempio_id(ctx, "moc2");
  if (!moc2) return fallisce(moc2.error());
  // The new row is updated to version 1.1, linked to MOC-002 through the "moc2" key registered by
  // esempio_gestione_sicurezza, and given the SIF006 description.
  if (auto r = esempio_riga_aggiorna(
          c, ctx.ingegnere_sis, "application_program", versione,
          {{"version", "1.1"},
           {"modification_request_id", *moc2},
           {"description", t("Adds the logic of SIF006 with the new lube oil pressure transmitter (MOC-002).",
                             "Aggiunge la logica di SIF006 con il nuovo trasmettitore di pressione olio (MOC-002).")}});
      !r) {
    return r;
  }
  // The SIF006 link is added to the new version alone, and its result is the function's result.
  return collega(versione, "sif6");
}

}  // namespace qrv::db
