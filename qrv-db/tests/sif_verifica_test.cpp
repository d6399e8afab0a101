// Verification revisions: recording (totals, status, revision numbers, snapshot), the checklist and the
// four-eyes approval, revocation, the validation status moves and the normalisation after a pull.
#include <gtest/gtest.h>

#include "qrv-db/sif/anteprima.h"
#include "qrv-db/sif/serializza.h"
#include "qrv-db/sif/validazione.h"
#include "qrv-db/sif/verifica.h"
#include "qrv-db/tests/sif_supporto.h"

using namespace qrv;
using namespace qrv::db;
using qrv::test::J;

namespace {

// Fixture for the verification tests. Its helpers read and write through the connection c_
// directly, without the verification commands, so a test can set up states (status, approval,
// current flags) that those commands would not produce on their own.
class SifVerifica : public test::SifTest {
 protected:
  std::string stato_sif(std::int64_t s) { return carica("sif", s)["status"].get<std::string>(); }
  // Writes the status straight into the sif row, so a SIF can be put in any state. ASSERT_TRUE in
  // a void helper only leaves this helper, so the calling test goes on after a failed write.
  void stato_imposta(std::int64_t s, const std::string& stato) {
    ASSERT_TRUE(c_.esegui_con("UPDATE sif SET status = ?1 WHERE id = ?2", {stato, s}));
  }
  // Sets exactly the three confirmation flags and leaves every other field at its default. The
  // approval tests treat this as the complete checklist.
  DatiChecklist completa() {
    DatiChecklist d;
    d.probabilistic_constraint_confirmed = d.architecture_constraint_confirmed = d.device_data_confirmed = true;
    return d;
  }
  // On failure the non-fatal EXPECT prints the error as JSON and returns id 0. The test then goes
  // on and fails at its later checks; error() is only called when r holds an error.
  std::int64_t registra(std::int64_t s, const Attore& chi) {
    auto r = verifica_registra(c_, chi, s);
    EXPECT_TRUE(r) << (r ? "" : json_scrivi(errore_in_json(r.error())));
    return r ? r->verificaId : 0;
  }
  // After any recording the expected count is one; the retirement and normalisation tests check
  // this invariant.
  std::int64_t correnti(std::int64_t s) {
    return *c_.intero("SELECT COUNT(*) FROM sil_verification WHERE sif_id = ?1 AND is_current = 1", {s});
  }
};

TEST_F(SifVerifica, FirstRecordingStoresTheRevisionTotalsAndStatus) {
  const std::int64_t s = sif_completa();
  auto anteprima = verifica_calcola(c_, s);
  ASSERT_TRUE(anteprima);
  // Clears the recorded marks so the final comparison sees only this recording's marks: the new
  // revision first, then the sif row.
  marchi_azzera();
  auto r = verifica_registra(c_, ing1_, s);
  ASSERT_TRUE(r) << json_scrivi(errore_in_json(r.error()));
  EXPECT_EQ(r->revisione, 1);
  EXPECT_FALSE(r->approvazioneInvalidata);

  auto v = carica("sil_verification", r->verificaId);
  const double pfd = anteprima->valutazione.dettaglio.pfdTotale;
  EXPECT_EQ(v["is_current"], 1);
  EXPECT_EQ(v["revision_number"], 1);
  // In low demand the PFDavg total is stored twice, as pfd_calculated and as
  // probability_metric_value.
  EXPECT_EQ(v["pfd_calculated"].get<double>(), pfd);
  EXPECT_EQ(v["sil_achieved"], anteprima->valutazione.silLoop);
  EXPECT_EQ(v["verification_method"], "General MooN Method IEC 61508 (Full Formula)");
  EXPECT_EQ(v["pfd_input"].get<double>(), anteprima->valutazione.dettaglio.ingresso.pfdSottosistema);
  EXPECT_EQ(v["pfd_output"].get<double>(), anteprima->valutazione.dettaglio.uscita.pfdSottosistema);
  EXPECT_EQ(v["demand_mode"], "low");
  EXPECT_EQ(v["probability_metric_value"].get<double>(), pfd);
  EXPECT_EQ(v["governing_constraint"], calc::vincolo_testo(anteprima->valutazione.vincoloDeterminante));
  EXPECT_EQ(v["verified_by"], ing1_.id);
  EXPECT_EQ(v["approved"], 0);
  // The checklist flags start at 0 on a new revision.
  EXPECT_EQ(v["device_data_confirmed"], 0);
  EXPECT_FALSE(v["verification_date"].get<std::string>().empty());

  // The snapshot holds the same evaluation as the preview and the reply.
  const std::string atteso = istantanea_verifica_serializza({anteprima->valutazione, &anteprima->conformita});
  EXPECT_EQ(v["calculation_breakdown_snapshot"], atteso);
  Json risposta = verifica_registrata_json(*r);
  // The snapshot carries the compliance part inside it. The reply keeps it separately, so removing
  // conformita from the snapshot must leave exactly the reply's valutazione.
  Json istantanea = *json_analizza(atteso);
  Json conformita = istantanea["conformita"];
  istantanea.erase("conformita");
  EXPECT_EQ(json_scrivi(risposta["valutazione"]), json_scrivi(istantanea));
  EXPECT_EQ(json_scrivi(risposta["conformita"]), json_scrivi(conformita));

  auto riga = carica("sif", s);
  EXPECT_EQ(riga["status"], "verification");
  EXPECT_EQ(riga["pfd_total"].get<double>(), pfd);
  // A low-demand SIF leaves the PFH total null.
  EXPECT_TRUE(riga["pfh_total"].is_null());
  // The risk reduction is the reciprocal of PFDavg, compared exactly; for example, a PFDavg of
  // 2e-3 gives 500.
  EXPECT_EQ(riga["rrf_achieved"].get<double>(), 1.0 / pfd);
  EXPECT_EQ(riga["sil_achieved"], anteprima->valutazione.silLoop);
  // The spurious trip rate is only compared when the evaluation marks it calculable, so the
  // assertion guards the dereference below.
  ASSERT_TRUE(anteprima->valutazione.dettaglio.spurio && anteprima->valutazione.dettaglio.spurio->calcolabile);
  EXPECT_EQ(riga["spurious_trip_rate"].get<double>(), anteprima->valutazione.dettaglio.spurio->totaleAnno);
  EXPECT_EQ(marchi(), (std::vector<std::string>{"sil_verification:" + std::to_string(r->verificaId),
                                                 "sif:" + std::to_string(s)}));
}

TEST_F(SifVerifica, HighDemandAndEmptySifTotals) {
  const std::int64_t alta = inserisci("sif", R"({"sif_id":"SIF005","title":"T","sil_target":1,"demand_mode":"high"})");
  // The extra text begins with a comma because it is spliced into the device's JSON object, adding
  // high-demand PFH and diagnostic interval fields.
  const std::int64_t d = dispositivo_dati("input", "TX", 300.0,
                                          R"(,"pfh_value_hdm":3e-7,"diagnostic_test_interval_hours_hdm":1.0)");
  sif_dispositivo(alta, d, "input");
  auto r = verifica_registra(c_, ing1_, alta);
  ASSERT_TRUE(r) << json_scrivi(errore_in_json(r.error()));
  auto riga = carica("sif", alta);
  // In high demand the PFH total is filled and the risk reduction stays null, but pfd_total still
  // gets a value.
  EXPECT_EQ(riga["pfh_total"].get<double>(), r->valutazione.dettaglio.pfhTotale);
  EXPECT_TRUE(riga["rrf_achieved"].is_null());
  EXPECT_FALSE(riga["pfd_total"].is_null());
  EXPECT_EQ(carica("sil_verification", r->verificaId)["demand_mode"], "high");

  // No device at all: PFDavg 0 leaves the risk reduction empty.
  const std::int64_t vuota = sif("SIF006");
  auto v = verifica_registra(c_, ing1_, vuota);
  ASSERT_TRUE(v);
  // A SIF with no device gets PFDavg 0, whose reciprocal would be a division by zero.
  EXPECT_EQ(v->valutazione.dettaglio.pfdTotale, 0.0);
  EXPECT_TRUE(carica("sif", vuota)["rrf_achieved"].is_null());
  // The test only requires that sil_architecture is null exactly when the evaluation has no
  // architectural SIL, whichever way the empty SIF turns out.
  EXPECT_TRUE(carica("sil_verification", v->verificaId)["sil_architecture"].is_null() ==
              !v->valutazione.silArchitetturale.has_value());
}

TEST_F(SifVerifica, StatusAndInvalidationByWhatWasCurrent) {
  struct Caso {
    const char* stato;
    bool approvata;
    const char* stato_dopo;
  };
  // Only an approved current revision counts as invalidated. Only a SIF in validation falls back
  // to verification; operational and decommissioned keep their status even when the approval is
  // lost.
  const Caso casi[] = {
      {"validation", true, "verification"}, {"operational", true, "operational"},
      {"validation", false, "validation"},  {"verification", false, "verification"},
      {"decommissioned", true, "decommissioned"},
  };
  int n = 0;
  for (const auto& caso : casi) {
    // n++ gives each case its own SIF code, SIF110 to SIF114, so no case sees another case's
    // revisions.
    const std::int64_t s = sif_completa("SIF1" + std::to_string(10 + n++));
    const std::int64_t prima = registra(s, ing1_);
    // The approval is written directly, which skips the checklist and four-eyes rules that
    // verifica_approva applies.
    ASSERT_TRUE(c_.esegui_con("UPDATE sil_verification SET approved = ?1 WHERE id = ?2",
                              {std::int64_t{caso.approvata ? 1 : 0}, prima}));
    stato_imposta(s, caso.stato);
    auto r = verifica_registra(c_, ing2_, s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->approvazioneInvalidata, caso.approvata) << caso.stato;
    EXPECT_EQ(stato_sif(s), caso.stato_dopo) << caso.stato << " " << caso.approvata;
    EXPECT_EQ(carica("sil_verification", prima)["is_current"], 0);
    EXPECT_EQ(carica("sil_verification", r->verificaId)["approved"], 0);
    // Each SIF has exactly one earlier revision, so the new one is number 2 in every case.
    EXPECT_EQ(r->revisione, 2);
  }
}

TEST_F(SifVerifica, RetiresEveryCurrentRevisionAndNumbersFromTheHighest) {
  const std::int64_t s = sif_completa();
  const std::int64_t r1 = registra(s, ing1_);
  const std::int64_t r2 = registra(s, ing1_);
  const std::int64_t r3 = registra(s, ing1_);
  // As after a pull: two current revisions, the highest number not among them, one approved.
  ASSERT_TRUE(c_.esegui_con("UPDATE sil_verification SET is_current = (id <> ?1), approved = (id = ?2)", {r3, r1}));
  auto r = verifica_registra(c_, ing1_, s);
  ASSERT_TRUE(r);
  // 4 is the highest number, 3 (held by the non-current r3), plus one, so the numbering also looks
  // at retired revisions.
  EXPECT_EQ(r->revisione, 4);
  // The approval is reported as invalidated because r1, one of the current revisions, was
  // approved.
  EXPECT_TRUE(r->approvazioneInvalidata);
  EXPECT_EQ(correnti(s), 1);
  EXPECT_EQ(carica("sil_verification", r->verificaId)["is_current"], 1);
  (void)r2;
}

TEST_F(SifVerifica, RecordingFailuresLeaveEverythingAsItWas) {
  const std::int64_t s = sif_completa();
  const std::int64_t prima = registra(s, ing1_);
  const auto sif_prima = carica("sif", s);
  marchi_azzera();
  // A device that lost its failure data, written past the entity layer.
  ASSERT_TRUE(c_.esegui("UPDATE device SET lambda_du = 0, pfd_value = 0 WHERE model = 'XV-3'"));
  auto r = verifica_registra(c_, ing1_, s);
  ASSERT_FALSE(r);
  // The error names the device by manufacturer and model, and the subsystem it sits in.
  EXPECT_EQ(r.error(), errore_crea("sif.missing_failure_data").con("devices", "Acme XV-3").con("subsystem", "output"));
  // Everything is rolled back: the old revision is still current, no row is added, the sif row is
  // unchanged, no marks are recorded and no transaction stays open.
  EXPECT_EQ(carica("sil_verification", prima)["is_current"], 1);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM sil_verification"), 1);
  EXPECT_EQ(carica("sif", s), sif_prima);
  EXPECT_TRUE(marchi().empty());
  EXPECT_FALSE(c_.in_transazione());

  EXPECT_EQ(errore_in_json(verifica_registra(c_, ing1_, 77).error()),
            Json::parse(R"({"key":"db.not_found","params":{"entity":"sif","id":77}})"));
  // pm_ lacks the role, and the error lists the roles that may record.
  EXPECT_EQ(verifica_registra(c_, pm_, s).error(),
            errore_crea("auth.forbidden").con("roles", "amministratore, safety_engineer"));
  EXPECT_EQ(verifica_registra(c_, inattivo_, s).error().key, "auth.user_not_active");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM sil_verification"), 1);
}

TEST_F(SifVerifica, CurrentCheck) {
  const std::int64_t s = sif_completa();
  const std::int64_t r1 = registra(s, ing1_);
  const std::int64_t r2 = registra(s, ing1_);
  // Only the latest recorded revision passes; the earlier one is refused as not current.
  EXPECT_TRUE(verifica_corrente_controlla(c_, r2));
  EXPECT_EQ(verifica_corrente_controlla(c_, r1).error().key, "sif.verification_not_current");
  EXPECT_EQ(errore_in_json(verifica_corrente_controlla(c_, 500).error()),
            Json::parse(R"({"key":"db.not_found","params":{"entity":"sil_verification","id":500}})"));
}

TEST_F(SifVerifica, ChecklistWritesOnlyWhatChangesAndNamesTheVerifier) {
  const std::int64_t s = sif_completa();
  const std::int64_t v = registra(s, ing1_);
  marchi_azzera();
  const auto prima = carica("sil_verification", v);
  // An all-default checklist equals what a new revision stores, so no column is written, the
  // verifier stays ing1 and no mark is recorded.
  ASSERT_TRUE(verifica_checklist_aggiorna(c_, ing2_, v, DatiChecklist{}));
  EXPECT_EQ(carica("sil_verification", v), prima);  // every value equals the stored default
  EXPECT_TRUE(marchi().empty());

  DatiChecklist d;
  // Texts are trimmed. A method of only blanks leaves the stored method in place instead of
  // emptying it.
  d.assumptions = "  demand once a year \n";
  d.verification_method = "   ";
  ASSERT_TRUE(verifica_checklist_aggiorna(c_, ing2_, v, d));
  auto dopo = carica("sil_verification", v);
  EXPECT_EQ(dopo["assumptions"], "demand once a year");
  EXPECT_EQ(dopo["verification_method"], "General MooN Method IEC 61508 (Full Formula)");
  // A real change makes whoever submitted it the verifier.
  EXPECT_EQ(dopo["verified_by"], ing2_.id);

  // Same texts up to surrounding blanks: unchanged, the verifier stays.
  d.assumptions = "demand once a year";
  // After trimming the text equals the stored one, so ing1's submission changes nothing and ing2
  // remains the verifier.
  ASSERT_TRUE(verifica_checklist_aggiorna(c_, ing1_, v, d));
  EXPECT_EQ(carica("sil_verification", v)["verified_by"], ing2_.id);
  d.verification_method = " Markov ";
  ASSERT_TRUE(verifica_checklist_aggiorna(c_, ing1_, v, d));
  EXPECT_EQ(carica("sil_verification", v)["verification_method"], "Markov");
  EXPECT_EQ(carica("sil_verification", v)["verified_by"], ing1_.id);

  // A newer revision makes v non-current, and the checklist edit is then refused.
  registra(s, ing1_);
  EXPECT_EQ(verifica_checklist_aggiorna(c_, ing1_, v, d).error().key, "sif.verification_not_current");
  // pm_ gets auth.forbidden even though v is not current, so rights are checked before currency.
  EXPECT_EQ(verifica_checklist_aggiorna(c_, pm_, v, d).error().key, "auth.forbidden");
}

TEST_F(SifVerifica, FourEyesApproval) {
  const std::int64_t s = sif_completa();
  const std::int64_t v = registra(s, ing1_);  // ing1 is the verifier

  // Checklist incomplete comes before the approver rule.
  EXPECT_EQ(verifica_approva(c_, ing1_, v, std::nullopt).error().key, "sif.verification_checklist_incomplete");
  ASSERT_TRUE(verifica_checklist_aggiorna(c_, ing1_, v, completa()));
  EXPECT_EQ(verifica_approva(c_, ing1_, v, std::nullopt).error().key, "sif.verification_approver_is_verifier");
  // A checklist change inside the approval makes the approver the verifier, and is rolled back.
  DatiChecklist cambiata = completa();
  cambiata.limitations = "none";
  // The changed limitations would make ing2 the verifier, so the approval is refused and the
  // checklist change is undone with it.
  EXPECT_EQ(verifica_approva(c_, ing2_, v, cambiata).error().key, "sif.verification_approver_is_verifier");
  EXPECT_EQ(carica("sil_verification", v)["limitations"], "");
  EXPECT_EQ(carica("sil_verification", v)["verified_by"], ing1_.id);
  EXPECT_EQ(verifica_approva(c_, inattivo_, v, std::nullopt).error().key, "auth.user_not_active");
  EXPECT_EQ(verifica_approva(c_, pm_, v, std::nullopt).error().key, "auth.forbidden");
  // None of the refused attempts moved the SIF out of verification.
  EXPECT_EQ(stato_sif(s), "verification");

  // The same checklist as stored, from someone else: accepted.
  ASSERT_TRUE(verifica_approva(c_, ing2_, v, completa()));
  auto riga = carica("sil_verification", v);
  EXPECT_EQ(riga["approved"], 1);
  EXPECT_EQ(riga["approved_by"], ing2_.id);
  EXPECT_EQ(riga["verified_by"], ing1_.id);
  EXPECT_FALSE(riga["approved_date"].is_null());
  // Approval moves a SIF from verification to validation.
  EXPECT_EQ(stato_sif(s), "validation");

  // No verifier: only an amministratore may approve; he may also approve what he verified himself.
  ASSERT_TRUE(c_.esegui_con("UPDATE sil_verification SET verified_by = NULL WHERE id = ?1", {v}));
  EXPECT_EQ(verifica_approva(c_, ing2_, v, std::nullopt).error().key, "sif.verification_not_verified");
  // The administrator's approval moves an operational SIF back to validation, unlike recording,
  // which keeps operational.
  stato_imposta(s, "operational");
  ASSERT_TRUE(verifica_approva(c_, admin_, v, std::nullopt));
  EXPECT_EQ(carica("sil_verification", v)["approved_by"], admin_.id);
  EXPECT_EQ(stato_sif(s), "validation");
  // The four-eyes rule does not stop the administrator from approving a revision he verified
  // himself.
  ASSERT_TRUE(c_.esegui_con("UPDATE sil_verification SET verified_by = ?1 WHERE id = ?2", {admin_.id, v}));
  EXPECT_TRUE(verifica_approva(c_, admin_, v, std::nullopt));
}

TEST_F(SifVerifica, Revocation) {
  const std::int64_t s = sif_completa();
  const std::int64_t v = registra(s, ing1_);
  // Not approved: nothing is written.
  marchi_azzera();
  // Revoking an unapproved revision succeeds without writing anything.
  ASSERT_TRUE(verifica_revoca(c_, ing1_, v));
  EXPECT_TRUE(marchi().empty());
  EXPECT_EQ(stato_sif(s), "verification");

  ASSERT_TRUE(verifica_checklist_aggiorna(c_, ing1_, v, completa()));
  ASSERT_TRUE(verifica_approva(c_, ing2_, v, std::nullopt));
  ASSERT_TRUE(verifica_revoca(c_, ing1_, v));
  auto riga = carica("sil_verification", v);
  // Revocation clears only the approval fields. The verifier and the confirmed checklist stay, and
  // validation falls back to verification.
  EXPECT_EQ(riga["approved"], 0);
  EXPECT_TRUE(riga["approved_by"].is_null());
  EXPECT_TRUE(riga["approved_date"].is_null());
  EXPECT_EQ(riga["verified_by"], ing1_.id);
  EXPECT_EQ(riga["device_data_confirmed"], 1);
  EXPECT_EQ(stato_sif(s), "verification");

  ASSERT_TRUE(verifica_approva(c_, ing2_, v, std::nullopt));
  stato_imposta(s, "operational");
  // Revoking while operational leaves the SIF operational.
  ASSERT_TRUE(verifica_revoca(c_, admin_, v));
  EXPECT_EQ(carica("sil_verification", v)["approved"], 0);
  EXPECT_EQ(stato_sif(s), "operational");

  EXPECT_EQ(verifica_revoca(c_, inattivo_, v).error().key, "auth.user_not_active");
  registra(s, ing1_);
  // Once a newer revision exists, both revocation and approval of v are refused as not current.
  EXPECT_EQ(verifica_revoca(c_, ing1_, v).error().key, "sif.verification_not_current");
  EXPECT_EQ(verifica_approva(c_, admin_, v, std::nullopt).error().key, "sif.verification_not_current");
}

TEST_F(SifVerifica, ADecommissionedSifKeepsItsStatus) {
  const std::int64_t s = sif_completa();
  const std::int64_t v = registra(s, ing1_);
  ASSERT_TRUE(verifica_checklist_aggiorna(c_, ing1_, v, completa()));
  stato_imposta(s, "decommissioned");
  // Neither approval nor revocation changes a decommissioned SIF's status.
  ASSERT_TRUE(verifica_approva(c_, ing2_, v, std::nullopt));
  EXPECT_EQ(carica("sil_verification", v)["approved"], 1);
  EXPECT_EQ(stato_sif(s), "decommissioned");
  ASSERT_TRUE(verifica_revoca(c_, ing1_, v));
  EXPECT_EQ(carica("sil_verification", v)["approved"], 0);
  EXPECT_EQ(stato_sif(s), "decommissioned");
}

TEST_F(SifVerifica, NormalisationKeepsTheNewestCurrent) {
  // With no revisions there is nothing to retire.
  EXPECT_EQ(*verifica_corrente_normalizza(c_), 0);
  const std::int64_t a = sif_completa("SIF001");
  const std::int64_t b = sif_completa("SIF002");
  const std::int64_t a1 = registra(a, ing1_), a2 = registra(a, ing1_);
  const std::int64_t b1 = registra(b, ing1_);
  const std::int64_t b2 = registra(b, ing1_), b3 = registra(b, ing1_);
  // Every revision is forced current. a1 gets a later date than a2 even though a2 has the higher
  // number, so for SIF a the date decides. All b revisions get the same date, leaving their tie to
  // the number.
  ASSERT_TRUE(c_.esegui_con(
      "UPDATE sil_verification SET is_current = 1, verification_date = CASE id "
      "WHEN ?1 THEN '2025-03-02T09:00:00+01:00' WHEN ?2 THEN '2025-03-01T10:00:00+01:00' "
      "ELSE '2025-01-01T00:00:00Z' END",
      {a1, a2}));
  // b: equal dates; b2 and b3 share the highest number, so the higher global uid wins, not the higher local
  // id (another workstation numbers its rows differently).
  ASSERT_TRUE(c_.esegui_con("UPDATE sil_verification SET revision_number = 7 WHERE id IN (?1, ?2)", {b2, b3}));
  // b3 is taken out of the current set and given a fixed uid, and the expected outcome keeps b2
  // current. b3 is not counted among the retired because it was already not current.
  ASSERT_TRUE(c_.esegui_con("UPDATE sil_verification SET is_current = 0, global_uid = '00000000-0000-7000-8000-000000000000' WHERE id = ?1", {b3}));
  marchi_azzera();
  EXPECT_EQ(*verifica_corrente_normalizza(c_), 2);  // a2, b1 retired; b2 stays current over b3
  for (auto [id, atteso] : {std::pair{a1, 1}, {a2, 0}, {b1, 0}, {b2, 1}, {b3, 0}}) {
    EXPECT_EQ(carica("sil_verification", id)["is_current"], atteso) << id;
  }
  // One mark is recorded for each retired revision.
  EXPECT_EQ(marchi().size(), 2u);
  // A second run retires nothing.
  EXPECT_EQ(*verifica_corrente_normalizza(c_), 0);
}

class SifValidazione : public SifVerifica {
 protected:
  // Inserts a validation row for SIF s. The extra text is spliced after sif_id, so it must start
  // with a comma.
  std::int64_t validazione(std::int64_t s, const std::string& extra = "") {
    return inserisci("sil_validation", R"({"sif_id":)" + std::to_string(s) + extra + "}");
  }
  // Builds a fragment marking the four review stages done and dated, and functional testing done
  // with the given date. Passing blanks gives a stage that is ticked but effectively undated.
  std::string tutte_le_fasi(const std::string& data_funzionale = "2025-05-01") {
    std::string j;
    for (auto f : {"design_review", "installation_review", "commissioning_review", "proof_testing"}) {
      j += std::string(",\"") + f + "\":1,\"" + f + "_date\":\"2025-04-01\"";
    }
    return j + R"(,"functional_testing":1,"functional_testing_date":")" + data_funzionale + "\"";
  }
};

TEST_F(SifValidazione, TransitionsAndTheirConditions) {
  const std::int64_t s = sif_completa();
  stato_imposta(s, "validation");
  const std::int64_t v = validazione(s, tutte_le_fasi());
  // pending cannot jump to completed; the error carries both statuses.
  EXPECT_EQ(errore_in_json(validazione_stato_cambia(c_, ing1_, v, "completed").error()),
            Json::parse(R"({"key":"sif.validation_transition_not_allowed","params":{"from":"pending","to":"completed"}})"));
  ASSERT_TRUE(validazione_stato_cambia(c_, ing1_, v, "in_progress"));
  EXPECT_EQ(validazione_stato_cambia(c_, ing1_, v, "pending").error().key, "sif.validation_transition_not_allowed");
  // Completing from in_progress sets the result to 1, the date and the validator, and makes the
  // SIF operational.
  ASSERT_TRUE(validazione_stato_cambia(c_, ing1_, v, "completed"));
  auto riga = carica("sil_validation", v);
  EXPECT_EQ(riga["status"], "completed");
  EXPECT_EQ(riga["validation_result"], 1);
  EXPECT_FALSE(riga["validation_date"].is_null());
  EXPECT_EQ(riga["validated_by"], ing1_.id);
  EXPECT_EQ(stato_sif(s), "operational");
  // The same status again writes nothing, not even updated_at.
  marchi_azzera();
  // Asking for the current status again succeeds as a no-op. completed cannot move on to failed.
  ASSERT_TRUE(validazione_stato_cambia(c_, ing1_, v, "completed"));
  EXPECT_EQ(carica("sil_validation", v), riga);
  EXPECT_TRUE(marchi().empty());
  EXPECT_EQ(validazione_stato_cambia(c_, ing1_, v, "failed").error().key, "sif.validation_transition_not_allowed");
}

TEST_F(SifValidazione, CompletionNeedsEveryStageDatedAndFailureANote) {
  const std::int64_t s = sif_completa();
  struct Caso {
    std::string extra, nuovo, chiave;
  };
  // The cases are: a blank functional-testing date, proof testing reset to 0 by the appended key,
  // a comment of only blanks, and two failures carrying a note. The last two are expected to
  // succeed.
  const Caso casi[] = {
      {tutte_le_fasi("   "), "completed", "sif.validation_incomplete"},
      {tutte_le_fasi() + R"(,"proof_testing":0)", "completed", "sif.validation_incomplete"},
      {R"(,"comments":"  ")", "failed", "sif.validation_note_required"},
      {R"(,"proof_testing_notes":"leak at XV-301")", "failed", "ok"},
      {R"(,"comments":"aborted")", "failed", "ok"},
  };
  for (const auto& caso : casi) {
    const std::int64_t v = validazione(s, caso.extra + R"(,"status":"in_progress")");
    // The literal ok in the table is the expected result of a successful change.
    EXPECT_EQ(chiave(validazione_stato_cambia(c_, ing1_, v, caso.nuovo)), caso.chiave) << caso.extra;
    if (caso.chiave == "ok") {
      EXPECT_EQ(carica("sil_validation", v)["validation_result"], 0);
      // All cases share one SIF still in design, and a failure leaves its status alone.
      EXPECT_EQ(stato_sif(s), "design");  // unchanged by a failure
    } else {
      // A refused change leaves the row in_progress.
      EXPECT_EQ(carica("sil_validation", v)["status"], "in_progress");
    }
  }
}

// The generic entity commands edit stages, dates and notes; the outcome is the status command's alone.
TEST_F(SifValidazione, TheOutcomeSkipsNoStepThroughTheGenericCommands) {
  const std::int64_t s = sif_completa();
  // The creation payload tries to set the whole outcome, including a validator, through the
  // generic command.
  const std::string esito = R"(,"status":"completed","validation_result":1,"validation_date":"2025-01-01",)"
                            R"("validated_by":)" + std::to_string(pm_.id);
  auto creata = entita_crea_in_transazione(c_, admin_, "sil_validation",
                                           J(R"({"sif_id":)" + std::to_string(s) + esito + R"(,"comments":"c"})"));
  ASSERT_TRUE(creata);
  // Creation drops every outcome field and keeps the ordinary ones, such as comments. The SIF
  // status is not touched.
  EXPECT_EQ((*creata)["status"], "pending");
  EXPECT_TRUE((*creata)["validation_result"].is_null());
  EXPECT_TRUE((*creata)["validation_date"].is_null());
  EXPECT_TRUE((*creata)["validated_by"].is_null());
  EXPECT_EQ((*creata)["comments"], "c");
  EXPECT_EQ(stato_sif(s), "design");

  const std::int64_t v = (*creata)["id"].get<std::int64_t>();
  ASSERT_TRUE(validazione_stato_cambia(c_, ing1_, v, "in_progress"));
  ASSERT_TRUE(validazione_stato_cambia(c_, ing1_, v, "failed"));
  const RigaJson fallita = carica("sil_validation", v);
  // Trying to reopen a failed validation through the generic update leaves all four outcome
  // columns as the status command set them, while the comment change is applied.
  auto riaperta = entita_aggiorna_in_transazione(
      c_, admin_, "sil_validation", v,
      J(R"({"status":"pending","validation_result":null,"validation_date":null,"validated_by":null,"comments":"d"})"));
  ASSERT_TRUE(riaperta);
  for (auto colonna : {"status", "validation_result", "validation_date", "validated_by"}) {
    EXPECT_EQ((*riaperta)[colonna], fallita[colonna]) << colonna;
  }
  EXPECT_EQ((*riaperta)["status"], "failed");
  EXPECT_EQ((*riaperta)["validated_by"], ing1_.id);
  EXPECT_EQ((*riaperta)["comments"], "d");
}

TEST_F(SifValidazione, StatusTextAndRightsComeFirst) {
  // Text is checked before the row exists: id 999 is missing, yet the wrong case in Completed is
  // reported first.
  EXPECT_EQ(errore_in_json(validazione_stato_cambia(c_, ing1_, 999, "Completed").error()),
            Json::parse(R"({"key":"sif.invalid_validation_status","params":{"value":"Completed"}})"));
  // A leading blank makes the status invalid as well, so the text is not trimmed.
  EXPECT_EQ(validazione_stato_cambia(c_, ing1_, 999, " failed").error().key, "sif.invalid_validation_status");
  // pm_ gets auth.forbidden for a bogus status, so rights come before the text check.
  EXPECT_EQ(validazione_stato_cambia(c_, pm_, 999, "bogus").error().key, "auth.forbidden");
  EXPECT_EQ(validazione_stato_cambia(c_, inattivo_, 999, "failed").error().key, "auth.user_not_active");
  // Only with valid rights and text is the missing row reported.
  EXPECT_EQ(errore_in_json(validazione_stato_cambia(c_, ing1_, 999, "failed").error()),
            Json::parse(R"({"key":"db.not_found","params":{"entity":"sil_validation","id":999}})"));
}

}  // namespace
