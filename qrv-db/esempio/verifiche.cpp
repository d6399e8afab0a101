// The example's verification history (with MOC-001 and the design change it brought), the SIL
// validations, and the proof tests of the two SIFs in operation.
#include "qrv-db/esempio/esempio.h"
#include "qrv-db/registri/moc.h"
#include "qrv-db/sif/validazione.h"
#include "qrv-db/sif/verifica.h"

namespace qrv::db {

namespace {

// Builds a checklist with all three checks confirmed (probabilistic constraint, architecture
// constraint, device data), each with a note, plus assumptions and recommendations. testo_lingua
// picks the English or Italian text of each pair for the context. Only esempio_verifica_registra
// uses it, and only for verifications that have an approver.
DatiChecklist checklist_standard(const ContestoEsempio& ctx) {
  DatiChecklist d;
  d.probabilistic_constraint_confirmed = true;
  d.probabilistic_constraint_notes =
      testo_lingua(ctx, {"PFDavg within the band of the SIL target.", "PFDavg nella banda del SIL target."});
  d.architecture_constraint_confirmed = true;
  d.architecture_constraint_notes = testo_lingua(
      ctx, {"Route 1H, SFF and HFT of each device checked.", "Route 1H, SFF e HFT di ogni dispositivo controllati."});
  d.device_data_confirmed = true;
  d.device_data_notes = testo_lingua(ctx, {"Failure rates from the example device data sheets.",
                                           "Tassi di guasto dalle schede di esempio dei dispositivi."});
  d.assumptions = testo_lingua(ctx, {"MTTR 8 h; proof test as per U100-PRO-001; common cause factors as configured.",
                                     "MTTR 8 h; proof test secondo U100-PRO-001; fattori di causa comune come "
                                     "configurati."});
  d.recommendations = testo_lingua(ctx, {"Repeat the verification after any change of devices or test intervals.",
                                         "Ripetere la verifica dopo ogni modifica dei dispositivi o degli intervalli "
                                         "di prova."});
  return d;
}

// Builds the column set of a sil_validation row for `sif` with all six checks set to 1, each with
// a date and a note. Dates come from esempio_data(ctx.oggi, months, days), taking m as the
// validation month. With m = -24, the design review falls at -27 months and the factory acceptance
// test at -26 months. Installation, commissioning, proof test and functional test fall 20, 10, 5
// and 2 days before month -24, in lifecycle order.
Json validazione_completata(const ContestoEsempio& ctx, std::int64_t sif, std::int64_t m) {
  // Shorthand so each date below needs only its month and day offsets from today.
  auto data = [&](std::int64_t mesi, std::int64_t giorni) { return esempio_data(ctx.oggi, mesi, giorni); };
  return {{"sif_id", sif},
          {"factory_acceptance_test", 1},
          {"factory_acceptance_test_date", data(m - 2, 0)},
          {"factory_acceptance_test_notes", testo_lingua(ctx, {"Logic tested at the integrator's workshop, witnessed.",
                                                               "Logica provata presso l'integratore, con testimone."})},
          {"design_review", 1},
          {"design_review_date", data(m - 3, 0)},
          {"design_review_notes",
           testo_lingua(ctx, {"Design package checked against the SRS.", "Progetto controllato rispetto alla SRS."})},
          {"installation_review", 1},
          {"installation_review_date", data(m, -20)},
          {"installation_review_notes", testo_lingua(ctx, {"Installation as per loop diagrams.",
                                                           "Installazione conforme agli schemi di loop."})},
          {"commissioning_review", 1},
          {"commissioning_review_date", data(m, -10)},
          {"commissioning_review_notes",
           testo_lingua(ctx, {"Loop checks completed.", "Controlli di loop completati."})},
          {"proof_testing", 1},
          {"proof_testing_date", data(m, -5)},
          {"proof_testing_notes", testo_lingua(ctx, {"Initial proof test passed.", "Proof test iniziale superato."})},
          {"functional_testing", 1},
          {"functional_testing_date", data(m, -2)},
          {"functional_testing_notes", testo_lingua(ctx, {"Response time measured within the SRS limit.",
                                                          "Tempo di risposta misurato entro il limite della SRS."})},
          {"comments", testo_lingua(ctx, {"Validation completed before start-up.",
                                          "Validazione completata prima dell'avviamento."})}};
}

// Runs one MOC transition as `chi` and turns the transition's result into an EsitoVuoto, dropping
// its value. The fourth argument is always std::nullopt. The default note is an empty string
// rather than std::nullopt, so a note is always passed.
EsitoVuoto moc_esegui(ContestoEsempio& ctx, const Attore& chi, std::int64_t moc, AzioneMoc azione,
                      std::optional<std::string> nota = std::string()) {
  auto r = moc_transizione_esegui(ctx.c(), chi, moc, azione, std::nullopt, nota);
  if (!r) return fallisce(r.error());
  return {};
}

// Writes SIF001's first MOC: the request is dated -27 months + 5 days and authored by the project
// manager, with the verifier as requester. It then runs start_analysis, approve, implement and
// verify in that order. Between implement and verify it applies the design change and registers
// verification revision 2, so the verifier's note refers to a verification that exists and is
// approved. The caller registers revision 1 at -27 months before this runs.
EsitoVuoto moc_prima_scrivi(ContestoEsempio& ctx) {
  Connessione& c = ctx.c();
  auto sif1 = esempio_id(ctx, "sif1");
  if (!sif1) return fallisce(sif1.error());
  auto moc = esempio_riga_crea(
      c, ctx.responsabile_progetto, "modification_request",
      {{"title", testo_lingua(ctx, {"SIF001: separate impulse lines of PT-1012A/B",
                                    "SIF001: prese d'impulso separate per PT-1012A/B"})},
       {"description", testo_lingua(ctx, {"Relocate PT-1012B on a dedicated tapping and route its cable separately.",
                                          "Spostare PT-1012B su una presa dedicata e posarne il cavo su un percorso "
                                          "separato."})},
       {"reason", testo_lingua(ctx, {"FSA stage 2 recommendation: reduce common cause failures of the sensors.",
                                     "Raccomandazione della FSA di fase 2: ridurre i guasti di causa comune dei "
                                     "sensori."})},
       {"impact_analysis",
        testo_lingua(ctx, {"Common cause factor of the input subsystem from 10 % to 5 %; SIL verification to be "
                           "repeated; no change to logic.",
                           "Fattore di causa comune del sottosistema di ingresso dal 10 % al 5 %; verifica SIL da "
                           "ripetere; nessuna modifica alla logica."})},
       {"affected_items", "PT-1012B, SIF001, U100-PID-001"},
       {"sif_id", *sif1},
       {"lifecycle_phase_to_repeat", testo_lingua(ctx, {"SIS design (§11), SIL verification",
                                                        "Progettazione del SIS (§11), verifica SIL"})},
       {"requested_by", ctx.verificatore.id},
       {"request_date", esempio_data(ctx.oggi, -27, 5)}});
  if (!moc) return fallisce(moc.error());
  // The new request's id is kept in ctx.riferimenti under "moc1".
  ctx.riferimenti["moc1"] = *moc;
  // Each step is done by the role shown: the SIS engineer analyses and implements, and the project
  // manager approves. The first failing step ends the function, leaving the MOC in the last state
  // it reached.
  if (auto r = moc_esegui(ctx, ctx.ingegnere_sis, *moc, AzioneMoc::start_analysis); !r) return r;
  if (auto r = moc_esegui(ctx, ctx.responsabile_progetto, *moc, AzioneMoc::approve); !r) return r;
  if (auto r = moc_esegui(ctx, ctx.ingegnere_sis, *moc, AzioneMoc::implement); !r) return r;
  // The design change of the request: the input common cause factor goes from 10 % to 5 %.
  if (auto r = esempio_riga_aggiorna(c, ctx.ingegnere_sis, "sif", *sif1, {{"input_beta_factor", 0.05}}); !r) return r;
  // Revision 2 of SIF001's verification, approved by the verifier, dated -26 months. The
  // verification id it returns is not needed here, only its error.
  if (auto r = esempio_verifica_registra(ctx, "sif1", ctx.ingegnere_sis, &ctx.verificatore, -26); !r) {
    return fallisce(r.error());
  }
  if (auto r = moc_esegui(ctx, ctx.verificatore, *moc, AzioneMoc::verify,
                          testo_lingua(ctx, {"Installation checked on site; SIL verification revision 2 approved.",
                                             "Installazione controllata in campo; revisione 2 della verifica SIL "
                                             "approvata."}));
      !r) {
    return r;
  }
  // Sets approval to -27 months + 10 days and implementation to -26 months. Both fall after the
  // request date, and the MOC's transitions have already run. The write's result is the function's
  // result.
  return esempio_protetti_scrivi(c, ctx.responsabile_progetto, "modification_request", *moc,
                                 {{"approval_date", esempio_data(ctx.oggi, -27, 10)},
                                  {"implementation_date", esempio_data(ctx.oggi, -26, 0)}});
}

// sif1 and sif2 each get a validation with every check done, dated -24 months and ending in
// "completed". sif3 gets a partial validation (factory test, design and installation reviews) left
// "in_progress". The first failure ends the function.
EsitoVuoto validazioni_scrivi(ContestoEsempio& ctx) {
  Connessione& c = ctx.c();
  for (std::string_view chiave : {"sif1", "sif2"}) {
    auto sif = esempio_id(ctx, chiave);
    if (!sif) return fallisce(sif.error());
    // The validation row is created by the SIS engineer; the verifier then moves it through the
    // states.
    auto id = esempio_riga_crea(c, ctx.ingegnere_sis, "sil_validation", validazione_completata(ctx, *sif, -24));
    if (!id) return fallisce(id.error());
    // "completed" is reached through "in_progress", in this order. A failure stops the loop and
    // returns that error.
    for (std::string_view stato : {"in_progress", "completed"}) {
      if (auto r = validazione_stato_cambia(c, ctx.verificatore, *id, stato); !r) return r;
    }
    // The validation date is written after the state changes, through the protected-columns
    // writer.
    if (auto r = esempio_protetti_scrivi(c, ctx.verificatore, "sil_validation", *id,
                                         {{"validation_date", esempio_data(ctx.oggi, -24, 0)}});
        !r) {
      return r;
    }
  }
  auto sif3 = esempio_id(ctx, "sif3");
  if (!sif3) return fallisce(sif3.error());
  // No commissioning, proof-test or functional-test fields: those checks are not yet done for
  // sif3.
  auto id = esempio_riga_crea(
      c, ctx.ingegnere_sis, "sil_validation",
      {{"sif_id", *sif3},
       {"factory_acceptance_test", 1},
       {"factory_acceptance_test_date", esempio_data(ctx.oggi, -2, 0)},
       {"factory_acceptance_test_notes",
        testo_lingua(ctx, {"2oo3 voting and diagnostics tested.", "Voting 2oo3 e diagnostica provati."})},
       {"design_review", 1},
       {"design_review_date", esempio_data(ctx.oggi, -3, 5)},
       {"design_review_notes",
        testo_lingua(ctx, {"Extended model assumptions accepted.", "Ipotesi del modello esteso accettate."})},
       {"installation_review", 1},
       {"installation_review_date", esempio_data(ctx.oggi, -1, 0)},
       {"installation_review_notes",
        testo_lingua(ctx, {"LT-1101C cable gland to be replaced.", "Pressacavo di LT-1101C da sostituire."})},
       {"comments", testo_lingua(ctx, {"Commissioning in progress.", "Messa in servizio in corso."})}});
  if (!id) return fallisce(id.error());
  // Who validates is not a column the entity commands take; the generator names the engineer in charge.
  if (auto r = esempio_protetti_scrivi(c, ctx.ingegnere_sis, "sil_validation", *id,
                                       {{"validated_by", ctx.ingegnere_sis.id}});
      !r) {
    return r;
  }
  // sif3 stays "in_progress". This change is the last step and its result is returned.
  return validazione_stato_cambia(c, ctx.ingegnere_sis, *id, "in_progress");
}

}  // namespace

// Registers a new SIL verification of the SIF whose example key is `sif`, by `autore`, and returns
// its id. Without an approver, the verification is left with no checklist and no approval. With
// one, the author fills in the standard checklist, the approver approves, and then approved_date
// is set. Last, verification_date is written at 09:00 UTC of month `mesi`; when approved,
// approved_date is 15:00 UTC three days later. Any failing step returns its error.
Esito<std::int64_t> esempio_verifica_registra(ContestoEsempio& ctx, std::string_view sif, const Attore& autore,
                                              const Attore* approvatore, std::int64_t mesi) {
  Connessione& c = ctx.c();
  auto sif_id = esempio_id(ctx, sif);
  if (!sif_id) return fallisce(sif_id.error());
  auto registrata = verifica_registra(c, autore, *sif_id);
  if (!registrata) return fallisce(registrata.error());
  const std::int64_t id = registrata->verificaId;
  // Date becomes an ISO timestamp, for example "<date>T09:00:00.000000Z".
  Json date = {{"verification_date", esempio_data(ctx.oggi, mesi, 0) + "T09:00:00.000000Z"}};
  if (approvatore) {
    // The checklist is filled in by the author before the approver's call.
    if (auto r = verifica_checklist_aggiorna(c, autore, id, checklist_standard(ctx)); !r) return fallisce(r.error());
    if (auto r = verifica_approva(c, *approvatore, id, std::nullopt); !r) return fallisce(r.error());
    date["approved_date"] = esempio_data(ctx.oggi, mesi, 3) + "T15:00:00.000000Z";
  }
  // Both dates are written together, after the approval, through the protected-columns writer.
  if (auto r = esempio_protetti_scrivi(c, autore, "sil_verification", id, date); !r) return fallisce(r.error());
  return id;
}

// Writes the whole verification history in order. First comes SIF001 revision 1 at -27 months,
// then the MOC with its revision 2. Verifications of SIF002 to SIF005 follow, then an incomplete
// checklist on SIF005. SIF006 is then verified and sent back to design, and the validations come
// last.
EsitoVuoto esempio_verifiche_validazioni(ContestoEsempio& ctx) {
  Connessione& c = ctx.c();
  if (auto r = esempio_verifica_registra(ctx, "sif1", ctx.ingegnere_sis, &ctx.verificatore, -27); !r) {
    return fallisce(r.error());
  }
  if (auto r = moc_prima_scrivi(ctx); !r) return r;
  // Each row holds SIF key, author, approver and month offset. For sif3 the roles are swapped: the
  // verifier writes and the SIS engineer approves. sif4 (this month) and sif5 (-1 month) have no
  // approver, so they stay unapproved.
  const std::tuple<std::string_view, const Attore*, const Attore*, std::int64_t> revisioni[] = {
      {"sif2", &ctx.ingegnere_sis, &ctx.verificatore, -27},
      {"sif3", &ctx.verificatore, &ctx.ingegnere_sis, -3},
      {"sif4", &ctx.ingegnere_sis, nullptr, 0},
      {"sif5", &ctx.ingegnere_sis, nullptr, -1}};
  // Receives every verification id of the loop. The last one kept is sif5's, because sif5 is the
  // array's last row.
  std::int64_t sif5 = 0;
  for (const auto& [sif, autore, approvatore, mesi] : revisioni) {
    auto r = esempio_verifica_registra(ctx, sif, *autore, approvatore, mesi);
    if (!r) return fallisce(r.error());
    sif5 = *r;
  }
  // Only the probabilistic check is confirmed. Device data has a note but stays unconfirmed, and
  // architecture is left at its default.
  DatiChecklist incompleta;
  incompleta.probabilistic_constraint_confirmed = true;
  incompleta.probabilistic_constraint_notes =
      testo_lingua(ctx, {"PFH within the SIL 2 band.", "PFH nella banda del SIL 2."});
  incompleta.device_data_notes = testo_lingua(ctx, {"Waiting for the flame detector safety manual (revision C).",
                                                    "In attesa del manuale di sicurezza del rilevatore di fiamma "
                                                    "(revisione C)."});
  // Applied by the SIS engineer to SIF005's unapproved verification, in place of the standard
  // checklist.
  if (auto r = verifica_checklist_aggiorna(c, ctx.ingegnere_sis, sif5, incompleta); !r) return r;
  if (auto r = esempio_verifica_registra(ctx, "sif6", ctx.ingegnere_sis, nullptr, -1); !r) return fallisce(r.error());
  // SIF006 goes back to design: its pressure switch fails the architectural constraint.
  auto sif6 = esempio_id(ctx, "sif6");
  if (!sif6) return fallisce(sif6.error());
  // Status set back to "design" after the verification is registered.
  if (auto r = esempio_riga_aggiorna(c, ctx.ingegnere_sis, "sif", *sif6, {{"status", "design"}}); !r) return r;
  // Validations come last, after every verification has been written.
  return validazioni_scrivi(ctx);
}

// Writes four proof tests: SIF001 at -23 and -11 months, and SIF002 at -24 and -13 months. Each is
// created by the SIS engineer, with the operations supervisor as performer. Final element and loop
// checks are always 1. Only the SIF001 test at -11 months has a failed sensor check, with a
// failure and a corrective action. The other tests carry empty text for those two fields.
EsitoVuoto esempio_proof_test(ContestoEsempio& ctx) {
  struct Prova {
    std::string_view sif;
    std::int64_t mesi;
    bool sensore;
    Bilingue note, guasti, azioni;
  };
  constexpr Bilingue annuale{"Annual proof test as per U100-PRO-001.", "Proof test annuale secondo U100-PRO-001."};
  // Empty text in both languages, for tests that found no failure.
  constexpr Bilingue vuoto{"", ""};
  const Prova prove[] = {
      {"sif1", -23, true, annuale, vuoto, vuoto},
      {"sif1", -11, false,
       {"PT-1012A did not reach the trip: sensing line plugged.",
        "PT-1012A non ha raggiunto l'intervento: presa d'impulso ostruita."},
       {"PT-1012A sensing line plugged (dangerous undetected).",
        "Presa d'impulso di PT-1012A ostruita (pericoloso non rilevato)."},
       {"Line cleaned, transmitter retested; heat tracing added.",
        "Presa pulita, trasmettitore riprovato; aggiunto tracciamento elettrico."}},
      {"sif2", -24, true,
       {"Initial proof test at commissioning.", "Proof test iniziale alla messa in servizio."}, vuoto, vuoto},
      {"sif2", -13, true, annuale, vuoto, vuoto},
  };
  for (const auto& p : prove) {
    auto sif = esempio_id(ctx, p.sif);
    if (!sif) return fallisce(sif.error());
    // The sensor check is stored as 1 or 0 from Prova::sensore.
    auto r = esempio_riga_crea(ctx.c(), ctx.ingegnere_sis, "proof_test",
                               {{"sensor_trigger_test_ok", p.sensore ? 1 : 0},
                                {"final_element_trigger_test_ok", 1},
                                {"loop_sicurezza_test_ok", 1},
                                {"sif_id", *sif},
                                {"test_date", esempio_data(ctx.oggi, p.mesi, 0)},
                                {"test_notes", testo_lingua(ctx, p.note)},
                                {"performed_by", ctx.supervisore_esercizio.id},
                                {"failures_found", testo_lingua(ctx, p.guasti)},
                                {"corrective_actions", testo_lingua(ctx, p.azioni)}});
    if (!r) return fallisce(r.error());
  }
  return {};
}

}  // namespace qrv::db
