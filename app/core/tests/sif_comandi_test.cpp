// The SIF verification commands through the dispatcher, on a real project file: preview and recording
// give the same evaluation, the four-eyes approval with a second user, revocation, validation moves, the
// refusals of an inactive user and of missing rights, and the other SIF commands' replies.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "app/core/comandi.h"
#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "app/core/tests/supporto.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/progetto/progetto_file.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;
using Tipo = RispostaComando::Tipo;

namespace {

// Runs the SIF commands through the dispatcher against the project that the ComandiSuProgetto base
// prepares, with six actors created in SetUp after the base setup: an administrator, two safety
// engineers so that verifier and approver can differ, a project manager, a team member and an
// inactive safety engineer. Rows are made with the generic entity insert as the administrator, as
// the front end would make them, and results are read back with plain SQL through valore. The
// support helpers send a command as a given actor: ok and errore give the text of a success or an
// error, come the whole reply.
class SifComandi : public prova::ComandiSuProgetto {
 protected:
  void SetUp() override {
    ComandiSuProgetto::SetUp();
    admin_ = utente("admin2", {"amministratore"});
    ing1_ = utente("eng1", {"safety_engineer"});
    ing2_ = utente("eng2", {"safety_engineer"});
    pm_ = utente("pm", {"project_manager"});
    ospite_ = utente("guest", {"team_member"});
    // The false argument makes this engineer inactive; the tests expect auth.user_not_active from
    // every command it sends.
    inattivo_ = utente("gone", {"safety_engineer"}, false);
  }

  // Rows the front end would create through the generic entity commands.
  std::int64_t riga(std::string_view tabella, const std::string& json) {
    // Inserting as the administrator keeps role checks out of fixture setup; a failure is reported
    // with the error's JSON and turns into id 0, so the test goes on to its next expectation.
    auto r = db::entita_inserisci(c_, admin_, tabella, db::RigaJson::parse(json));
    EXPECT_TRUE(r) << tabella << ": " << (r ? "" : json_scrivi(errore_in_json(r.error())));
    return r ? *r : 0;
  }

  // A low-demand SIF with one device per subsystem.
  std::int64_t sif_con_dispositivi() {
    // One SIF with SIL target 1, then per subsystem one device whose type, model suffix and
    // subsystem all come from the loop variable, each with the same rates, SIL capability 2 and
    // test interval 12.
    const std::int64_t s = riga("sif", R"({"sif_id":"SIF001","title":"High level","sil_target":1})");
    for (auto tipo : {"input", "logic", "output"}) {
      const std::int64_t d = riga("device", std::string(R"({"device_type":")") + tipo +
                                                R"(","manufacturer":"Acme","model":")" + tipo +
                                                R"(-1","sil_capable":2,"lambda_du":150.0,"lambda_dd":300.0,"test_interval":12})");
      // The link row ties the device to the SIF and names its subsystem, equal to the device type.
      riga("sif_device", R"({"sif_id":)" + std::to_string(s) + R"(,"device_id":)" + std::to_string(d) +
                             R"(,"subsystem":")" + tipo + R"("})");
    }
    return s;
  }

  Attore admin_, ing1_, ing2_, pm_, ospite_, inattivo_;
};

// The three confirmations approval needs; without them the approval is refused with
// sif.verification_checklist_incomplete.
const std::string CHECKLIST_COMPLETA =
    R"({"probabilisticConstraintConfirmed":true,"architectureConstraintConfirmed":true,"deviceDataConfirmed":true})";

TEST_F(SifComandi, RecordingHoldsThePreviewAndFollowsTheFourEyesRule) {
  const std::int64_t s = sif_con_dispositivi();
  const std::string id = std::to_string(s);
  const std::string sif_arg = R"({"sifId":)" + id + "}";

  // Any signed-in user may preview; an inactive one may not.
  Json anteprima = *json_analizza(ok(ospite_, "sif_anteprima_calcolo", sif_arg));
  EXPECT_EQ(errore(inattivo_, "sif_anteprima_calcolo", sif_arg), R"({"key":"auth.user_not_active"})");

  // Recording needs the administrator or safety engineer role, and the refusal lists the accepted
  // roles joined by comma and space; the inactive and not-found checks give their own keys.
  EXPECT_EQ(errore(ospite_, "sif_calcola_verifica", sif_arg),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore, safety_engineer"}})");
  EXPECT_EQ(errore(inattivo_, "sif_calcola_verifica", sif_arg), R"({"key":"auth.user_not_active"})");
  EXPECT_EQ(errore(ing1_, "sif_calcola_verifica", R"({"sifId":999})"),
            R"({"key":"db.not_found","params":{"entity":"sif","id":999}})");

  // The key order of the recorded reply is checked, not just its keys, since the front end reads
  // this record in this form.
  Json registrata = *json_analizza(ok(ing1_, "sif_calcola_verifica", sif_arg));
  std::vector<std::string> chiavi;
  for (auto it = registrata.begin(); it != registrata.end(); ++it) chiavi.push_back(it.key());
  EXPECT_EQ(chiavi, (std::vector<std::string>{"verificaId", "revisione", "valutazione", "conformita",
                                               "approvazioneInvalidata"}));
  // The first recording is revision 1, with no earlier approval to invalidate.
  EXPECT_EQ(registrata["revisione"], 1);
  EXPECT_EQ(registrata["approvazioneInvalidata"], false);
  // Evaluation and conformity equal the preview once serialized, so preview and recording compute
  // the same result.
  EXPECT_EQ(json_scrivi(registrata["valutazione"]), json_scrivi(anteprima["valutazione"]));
  EXPECT_EQ(json_scrivi(registrata["conformita"]), json_scrivi(anteprima["conformita"]));
  const std::string v = std::to_string(registrata["verificaId"].get<std::int64_t>());
  // The stored snapshot is the evaluation plus a conformita key: removing that key must leave
  // exactly the preview's evaluation.
  Json istantanea = *json_analizza(valore("SELECT calculation_breakdown_snapshot FROM sil_verification WHERE id = " + v));
  EXPECT_EQ(json_scrivi(istantanea["conformita"]), json_scrivi(anteprima["conformita"]));
  istantanea.erase("conformita");
  EXPECT_EQ(json_scrivi(istantanea), json_scrivi(anteprima["valutazione"]));
  EXPECT_EQ(valore("SELECT status FROM sif WHERE id = " + id), "verification");

  // rev is left open so each call can append dati or just close the object.
  const std::string rev = R"({"id":)" + v;
  // The checklist is judged before the four-eyes rule: even a second engineer is refused while it
  // is empty.
  EXPECT_EQ(errore(ing2_, "sif_verifica_approva", rev + "}"), R"({"key":"sif.verification_checklist_incomplete"})");
  // The verifier may store the checklist through the update command, which replies null.
  EXPECT_EQ(ok(ing1_, "sif_verifica_aggiorna", rev + R"(,"dati":)" + CHECKLIST_COMPLETA + "}"), "null");
  // With the checklist complete, the verifier approving their own recording is refused.
  EXPECT_EQ(errore(ing1_, "sif_verifica_approva", rev + "}"), R"({"key":"sif.verification_approver_is_verifier"})");
  EXPECT_EQ(errore(inattivo_, "sif_verifica_approva", rev + "}"), R"({"key":"auth.user_not_active"})");
  EXPECT_EQ(errore(pm_, "sif_verifica_approva", rev + "}"),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore, safety_engineer"}})");
  // A second engineer approves: the approver id is stored and the SIF moves on to validation.
  EXPECT_EQ(ok(ing2_, "sif_verifica_approva", rev + R"(,"dati":)" + CHECKLIST_COMPLETA + "}"), "null");
  EXPECT_EQ(valore("SELECT approved_by FROM sil_verification WHERE id = " + v), std::to_string(ing2_.id));
  EXPECT_EQ(valore("SELECT status FROM sif WHERE id = " + id), "validation");

  EXPECT_EQ(errore(inattivo_, "sif_verifica_revoca", rev + "}"), R"({"key":"auth.user_not_active"})");
  // The verifier itself may revoke; the approved flag is cleared and the SIF returns to
  // verification.
  EXPECT_EQ(ok(ing1_, "sif_verifica_revoca", rev + "}"), "null");
  EXPECT_EQ(valore("SELECT approved FROM sil_verification WHERE id = " + v), "0");
  EXPECT_EQ(valore("SELECT status FROM sif WHERE id = " + id), "verification");

  // Approved again, then replaced: the approval is reported as invalidated and the old revision is closed.
  EXPECT_EQ(ok(admin_, "sif_verifica_approva", rev + "}"), "null");
  // A new recording by another engineer makes revision 2, reports the earlier approval as
  // invalidated and puts the SIF back in verification.
  Json seconda = *json_analizza(ok(ing2_, "sif_calcola_verifica", sif_arg));
  EXPECT_EQ(seconda["revisione"], 2);
  EXPECT_EQ(seconda["approvazioneInvalidata"], true);
  EXPECT_EQ(valore("SELECT status FROM sif WHERE id = " + id), "verification");
  // The old id now names a closed revision, so approve, revoke and update all refuse it with
  // sif.verification_not_current.
  for (auto comando : {"sif_verifica_approva", "sif_verifica_revoca"}) {
    EXPECT_EQ(errore(admin_, comando, rev + "}"), R"({"key":"sif.verification_not_current"})") << comando;
  }
  EXPECT_EQ(errore(admin_, "sif_verifica_aggiorna", rev + R"(,"dati":{}})"), R"({"key":"sif.verification_not_current"})");

  // The checklist record is refused before any work.
  auto r = come(ing1_, "sif_verifica_aggiorna", rev + R"(,"dati":{"deviceDataConfirmed":1}})");
  EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::testo)) << r.testo;
  // Without dati the dispatcher replies with a plain text naming the missing key.
  r = come(ing1_, "sif_verifica_aggiorna", rev + "}");
  EXPECT_EQ(r.testo, "command sif_verifica_aggiorna missing required key dati");
}

TEST_F(SifComandi, ValidationMoves) {
  const std::int64_t s = sif_con_dispositivi();
  // A fresh validation row, whose state the later error reports as pending.
  const std::string v = std::to_string(riga("sil_validation", R"({"sif_id":)" + std::to_string(s) + "}"));
  // muovi returns the reply text whatever its type, so a success shows as null.
  auto muovi = [&](const Attore& chi, const std::string& nuovo) {
    auto r = come(chi, "sif_validazione_stato", R"({"id":)" + v + R"(,"nuovo":")" + nuovo + "\"}");
    return r.testo;
  };
  // Roles are checked before the value: the project manager is refused even with a malformed
  // status.
  EXPECT_EQ(muovi(pm_, "Completed"), R"({"key":"auth.forbidden","params":{"roles":"amministratore, safety_engineer"}})");
  EXPECT_EQ(muovi(inattivo_, "in_progress"), R"({"key":"auth.user_not_active"})");
  // Status values are case sensitive: Completed is no valid status, while completed is valid but
  // not reachable from pending.
  EXPECT_EQ(muovi(ing1_, "Completed"), R"({"key":"sif.invalid_validation_status","params":{"value":"Completed"}})");
  EXPECT_EQ(muovi(ing1_, "completed"),
            R"({"key":"sif.validation_transition_not_allowed","params":{"from":"pending","to":"completed"}})");
  // pending to in_progress is allowed; from there completed needs every phase done and failed
  // needs a note.
  EXPECT_EQ(muovi(ing1_, "in_progress"), "null");
  EXPECT_EQ(muovi(ing1_, "completed"), R"({"key":"sif.validation_incomplete"})");
  EXPECT_EQ(muovi(ing1_, "failed"), R"({"key":"sif.validation_note_required"})");
  std::string fasi;
  // Builds one SET clause marking the five phases done, each with a date, joined by comma and
  // space.
  for (auto f : {"design_review", "installation_review", "commissioning_review", "proof_testing", "functional_testing"}) {
    fasi += std::string(fasi.empty() ? "" : ", ") + f + " = 1, " + f + "_date = '2026-01-10'";
  }
  ASSERT_TRUE(c_.esegui("UPDATE sil_validation SET " + fasi));
  // With all phases done, a different engineer completes the validation and the SIF becomes
  // operational.
  EXPECT_EQ(muovi(ing2_, "completed"), "null");
  EXPECT_EQ(valore("SELECT status FROM sif WHERE id = " + std::to_string(s)), "operational");
  // Completing again from completed is accepted, but failing a completed validation is not.
  EXPECT_EQ(muovi(ing2_, "completed"), "null");
  EXPECT_EQ(muovi(ing2_, "failed"),
            R"({"key":"sif.validation_transition_not_allowed","params":{"from":"completed","to":"failed"}})");
  // Without nuovo the dispatcher answers with a plain text naming the missing key.
  EXPECT_EQ(come(ing1_, "sif_validazione_stato", R"({"id":)" + v + "}").testo,
            "command sif_validazione_stato missing required key nuovo");
}

TEST_F(SifComandi, CodesMatricesCopiesHazopAndLopa) {
  const std::int64_t s = sif_con_dispositivi();
  // With SIF001 present the next free code is SIF002, returned as a JSON string; any signed-in
  // user may ask.
  EXPECT_EQ(ok(ospite_, "sif_prossimo_codice", "{}"), R"("SIF002")");

  const std::int64_t m = riga("ce_matrix", R"({"matrix_id":"CE-1","sil_target":2,"effect_description":"Trip pump"})");
  const std::string matrice = R"({"ceMatrixId":)" + std::to_string(m);
  // dati must be an object or null; a string is refused.
  EXPECT_EQ(errore(ing1_, "sif_da_matrice", matrice + R"(,"dati":"x"})"), R"({"key":"json.object_expected"})");
  EXPECT_EQ(errore(pm_, "sif_da_matrice", matrice + "}"),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore, safety_engineer"}})");
  // The reply is the new row id; the SIF takes the next code, a title built from the matrix id,
  // and the matrix's SIL target.
  const std::string nuova = ok(ing1_, "sif_da_matrice", matrice + R"(,"dati":null})");
  EXPECT_EQ(valore("SELECT sif_id || '|' || title || '|' || sil_target FROM sif WHERE id = " + nuova), "SIF002|SIF CE-1|2");
  // A matrix already linked is refused, naming the SIF it belongs to.
  EXPECT_EQ(errore(ing1_, "sif_da_matrice", matrice + "}"),
            R"({"key":"sif.ce_matrix_already_linked","params":{"sif":"SIF002"}})");
  // The project manager may copy a matrix; the copy's id gets -CPY appended.
  const std::string copia_m = ok(pm_, "ce_matrice_copia", matrice + "}");
  EXPECT_EQ(valore("SELECT matrix_id FROM ce_matrix WHERE id = " + copia_m), "CE-1-CPY");

  // The copy takes the next code, starts in design and brings along all three device links.
  const std::string copia = ok(ing2_, "sif_copia", R"({"sifId":)" + std::to_string(s) + "}");
  EXPECT_EQ(valore("SELECT sif_id || '|' || status FROM sif WHERE id = " + copia), "SIF003|design");
  EXPECT_EQ(valore("SELECT COUNT(*) FROM sif_device WHERE sif_id = " + copia), "3");
  EXPECT_EQ(errore(ospite_, "sif_copia", R"({"sifId":)" + std::to_string(s) + "}"),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore, safety_engineer"}})");

  // Study, node and entry are made as parents of one another, so promotion can compose the
  // hazard's location from study title, node number and node name.
  const std::int64_t studio = riga("hazop_study", R"({"study_id":"HS-1","title":"Unit 100"})");
  const std::int64_t nodo = riga("hazop_node", R"({"study_id":)" + std::to_string(studio) +
                                                   R"(,"node_number":"N1","name":"Feed drum"})");
  const std::int64_t voce = riga("hazop_entry", R"({"node_id":)" + std::to_string(nodo) +
                                                    R"(,"parameter":"level","guide_word":"more","severity":4,"likelihood":3,"consequences":"Overfill"})");
  const std::string entry = R"({"entryId":)" + std::to_string(voce) + "}";
  // Promotion gives the first hazard code and a title of guide word and parameter, each
  // capitalised; promoting the same entry again returns the same hazard id instead of a new one.
  const std::string hazard = ok(pm_, "hazop_promuovi", entry);
  EXPECT_EQ(valore("SELECT hazard_id || '|' || title || '|' || location FROM hazard WHERE id = " + hazard),
            "HZ001|More Level|Unit 100 / N1 - Feed drum");
  EXPECT_EQ(ok(pm_, "hazop_promuovi", entry), hazard);
  // Promotion also accepts the project manager, so its refusal lists three roles.
  EXPECT_EQ(errore(ospite_, "hazop_promuovi", entry),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore, project_manager, safety_engineer"}})");

  // Worked numbers: one layer of PFD 0.1 on an initiating frequency of 1.0 gives a mitigated 0.1
  // and an achieved RRF of 10; 0.1 is above the target 0.0001, so the risk is not acceptable, and
  // 0.0001 / 0.1 = 0.001 of extra PFD is needed, reported as SIL 2.
  const std::int64_t scenario = riga("lopa_scenario", R"({"scenario_id":"L-1","title":"Overfill","severity":4,
      "initiating_event_frequency":1.0,"target_frequency":0.0001})");
  riga("lopa_layer", R"({"scenario_id":)" + std::to_string(scenario) + R"(,"layer_type":"bpcs","pfd":0.1})");
  EXPECT_EQ(ok(ospite_, "lopa_valuta", R"({"scenarioId":)" + std::to_string(scenario) + "}"),
            R"({"frequenzaIniziale":1.0,"frequenzaTarget":0.0001,"numeroIpl":1,"pfdIplTotale":0.1,)"
            R"("frequenzaMitigata":0.1,"rrfOttenuta":10.0,"rischioAccettabile":false,)"
            R"("pfdAggiuntivaRichiesta":0.001,"silRichiesto":2})");
  // Evaluating needs no role, but a missing scenario still gives db.not_found.
  EXPECT_EQ(errore(ospite_, "lopa_valuta", R"({"scenarioId":5})"),
            R"({"key":"db.not_found","params":{"entity":"lopa_scenario","id":5}})");
}

TEST_F(SifComandi, SessionGateComesFirst) {
  // With the session cleared no project is open, so even a command any user may run is refused
  // with project.none_open.
  stato_->con_sessione([](DatiSessione& s) { s = DatiSessione{}; });
  // comando_instrada itself succeeds; the refusal travels in the reply text.
  auto r = comando_instrada(*stato_, "sif_prossimo_codice", Json::object());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->testo, R"({"key":"project.none_open"})");
  // A project path without a signed-in user brings the next gate: auth.not_logged_in.
  stato_->con_sessione([&](DatiSessione& s) { s.percorso_progetto = file_; });
  r = comando_instrada(*stato_, "lopa_valuta", *json_analizza(R"({"scenarioId":1})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->testo, R"({"key":"auth.not_logged_in"})");
}

}  // namespace
