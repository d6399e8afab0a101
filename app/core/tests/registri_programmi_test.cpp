// Application program versions through the dispatcher: who may take which action from which status, the
// checks of each action, the dates and notes it writes, the release that retires the other released
// versions of its program, the separation of verifier and releaser, and new versions with their links.
#include <map>
#include <set>

#include "app/core/tests/registri_supporto.h"

using namespace qrv;
using namespace qrv::app;
using namespace qrv::app::prova;

namespace {

// Each version is inserted with `riga` and then has its status forced by SQL, so a test can start
// from any status of the program workflow.
class Programmi : public Registri {
 protected:
  // A version in `stato` that every action's own checks accept.
  std::int64_t versione(const std::string& stato, const std::string& codice = "P1", const std::string& testo = "") {
    // Without explicit text, each call takes the next version "1.1", "1.2" and so on from conta_.
    // Versions of the same code therefore never repeat within a test.
    const std::string v = testo.empty() ? "1." + std::to_string(++conta_) : testo;
    // Filled verification notes, test notes and a passed result let verify, test and release pass
    // their own checks. Tests blank these fields when they exercise the refusals.
    const std::int64_t id = riga("application_program", {{"code", codice},
                                                         {"name", "Burner logic"},
                                                         {"version", v},
                                                         {"verification_notes", "Reviewed"},
                                                         {"test_notes", "FAT"},
                                                         {"test_result", "passed"}});
    sql("UPDATE application_program SET status = ?1 WHERE id = ?2", {stato, id});
    return id;
  }
  std::string stato_di(std::int64_t id) { return valore("SELECT status FROM application_program WHERE id = ?1", {id}); }
  // programma_transizione needs `dati` as an object (see DataIsARequiredObject), so the default
  // passes an empty one.
  static Json azione(std::int64_t id, const char* nome, Json dati = Json::object()) {
    return Json{{"id", id}, {"azione", nome}, {"dati", std::move(dati)}};
  }
  int conta_ = 0;
};

TEST_F(Programmi, RolesComeFirstThenTheStatus) {
  struct Caso {
    const char* azione;
    const char* da;
    const char* a;
    const char* ruoli;
    bool pm, ing;
  } casi[] = {
      {"verify", "development", "verified", "amministratore, safety_engineer", false, true},
      {"test", "verified", "tested", "amministratore, safety_engineer", false, true},
      {"release", "tested", "released", "amministratore, project_manager", true, false},
      {"supersede", "development", "superseded", "amministratore, project_manager", true, false},
      {"supersede", "verified", "superseded", "amministratore, project_manager", true, false},
      {"supersede", "tested", "superseded", "amministratore, project_manager", true, false},
      {"supersede", "released", "superseded", "amministratore, project_manager", true, false},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(std::string(k.azione) + " from " + k.da);
    // membro_ is refused every action. release and supersede belong to project managers, and
    // verify and test to safety engineers.
    const std::pair<const Attore*, bool> utenti[] = {{&membro_, false}, {&pm_, k.pm}, {&ing_, k.ing}};
    for (auto [chi, ammesso] : utenti) {
      SCOPED_TRACE(chi->uid);
      // Id 999 separates the two checks. An allowed user gets db.not_found and a refused user gets
      // the role error.
      EXPECT_EQ(testo(*chi, "programma_transizione", azione(999, k.azione)),
                ammesso ? R"({"key":"db.not_found","params":{"entity":"application_program","id":999}})"
                        : proibito(k.ruoli));
      const std::int64_t id = versione(k.da);
      auto r = come(*chi, "programma_transizione", azione(id, k.azione));
      // The status is checked in both branches: a refusal leaves it at `k.da`.
      EXPECT_EQ(stato_di(id), ammesso ? k.a : k.da);
      if (!ammesso) {
        EXPECT_EQ(r.testo, proibito(k.ruoli));
        continue;
      }
      Json letta = *json_analizza(r.testo);
      EXPECT_EQ(letta["status"], k.a);
      EXPECT_EQ(letta["updated_by"], chi->id);
    }
    // An inactive user is stopped with NON_ATTIVO even when the role and the status would allow
    // the action.
    EXPECT_EQ(testo(inattivo_, "programma_transizione", azione(versione(k.da), k.azione)), NON_ATTIVO);
  }

  // "superseded" is accepted by no action, so it is a final status. supersede is the only action
  // that accepts a released version.
  const std::map<std::string, std::set<std::string>> ammessi = {
      {"verify", {"development"}},
      {"test", {"verified"}},
      {"release", {"tested"}},
      {"supersede", {"development", "verified", "tested", "released"}}};
  for (const auto& [a, da] : ammessi) {
    for (const char* s : {"development", "verified", "tested", "released", "superseded"}) {
      if (da.contains(s)) continue;
      const std::int64_t id = versione(s);
      // admin_ has every role, so the status alone causes the refusal.
      EXPECT_EQ(testo(admin_, "programma_transizione", azione(id, a.c_str())),
                R"({"key":"workflow.invalid_transition","params":{"action":")" + a + R"(","status":")" + s + "\"}}");
      EXPECT_EQ(stato_di(id), s);
    }
  }
}

TEST_F(Programmi, VerificationNeedsVersionAndNotes) {
  const std::int64_t id = versione("development");
  // The version is checked first: with both the version and the stored notes blank, only the
  // version error is reported.
  sql("UPDATE application_program SET version = '  ', verification_notes = '' WHERE id = ?1", {id});
  EXPECT_EQ(testo(ing_, "programma_transizione", azione(id, "verify", {{"note", "ok"}})),
            R"({"key":"application_program.version_required"})");
  sql("UPDATE application_program SET version = '2.0' WHERE id = ?1", {id});
  // A note of blanks counts as missing, because the stored notes are empty too.
  EXPECT_EQ(testo(ing_, "programma_transizione", azione(id, "verify", {{"note", "  "}})),
            R"({"key":"application_program.verification_notes_required"})");
  // "5/3/2024" is not in year-month-day form. All three refusals leave the status at
  // "development".
  EXPECT_EQ(testo(ing_, "programma_transizione", azione(id, "verify", {{"note", "ok"}, {"data", "5/3/2024"}})),
            R"({"key":"validation.date","params":{"field":"verification_date"}})");
  EXPECT_EQ(stato_di(id), "development");
  // A null `data` means today, and the note is stored trimmed.
  Json r = ok(ing_, "programma_transizione", azione(id, "verify", {{"note", " Code review "}, {"data", nullptr}}));
  EXPECT_EQ(r["status"], "verified");
  EXPECT_EQ(r["verified_by"], ing_.id);
  EXPECT_EQ(r["verification_notes"], "Code review");
  EXPECT_EQ(r["verification_date"], "2024-03-15");
}

TEST_F(Programmi, TestResultNotesAndDate) {
  struct Caso {
    Json dati;
    const char* note_memorizzate;
    const char* data_memorizzata;  // null: none
    const char* atteso;            // the error, or "result|notes|date" stored
  } casi[] = {
      {{{"esito", " passed "}, {"note", "FAT ok"}}, "", nullptr, "passed|FAT ok|2024-03-15"},
      {{{"esito", "Passed"}, {"note", "FAT ok"}}, "", nullptr, R"({"key":"application_program.test_result_required"})"},
      {{{"esito", "  "}, {"note", "x"}}, "", nullptr, "passed|x|2024-03-15"},  // the stored result stands
      {{{"esito", "failed"}}, "", nullptr, R"({"key":"application_program.test_notes_required"})"},
      {{{"esito", "failed"}}, "SAT notes", nullptr, "failed|SAT notes|2024-03-15"},
      {{{"esito", "passed_with_remarks"}, {"note", "n"}, {"data", "2024-03-05T10:30:00"}}, "", nullptr,
       "passed_with_remarks|n|2024-03-05"},
      {{{"esito", "passed"}, {"note", "n"}, {"data", "5/3/2024"}}, "", nullptr,
       R"({"key":"validation.date","params":{"field":"test_date"}})"},
      {{{"esito", "passed"}, {"note", "n"}, {"data", ""}}, "", "2024-02-01", "passed|n|2024-02-01"},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(json_scrivi(k.dati));
    const std::int64_t id = versione("verified");
    // A null data_memorizzata becomes SQL NULL, so the stored test date is absent.
    sql("UPDATE application_program SET test_notes = ?1, test_date = ?2 WHERE id = ?3",
        {std::string(k.note_memorizzate), k.data_memorizzata ? ValoreSql{std::string(k.data_memorizzata)} : ValoreSql{nullptr},
         id});
    auto r = come(ing_, "programma_transizione", azione(id, "test", k.dati));
    if (r.tipo == Tipo::json) {
      Json j = *json_analizza(r.testo);
      EXPECT_EQ(j["test_result"].get<std::string>() + "|" + j["test_notes"].get<std::string>() + "|" +
                    j["test_date"].get<std::string>(),
                k.atteso);
      EXPECT_EQ(j["status"], "tested");
    } else {
      EXPECT_EQ(r.testo, k.atteso);
      EXPECT_EQ(stato_di(id), "verified");
    }
  }
  // A failed test ends in "tested" and cannot be released, only superseded.
  const std::int64_t fallita = versione("verified");
  // A failed result still moves the version to "tested".
  ok(ing_, "programma_transizione", azione(fallita, "test", {{"esito", "failed"}, {"note", "Valve did not close"}}));
  // release checks the stored test result before anything else, so this refusal concerns the
  // result, not the status.
  EXPECT_EQ(testo(pm_, "programma_transizione", azione(fallita, "release")),
            R"({"key":"application_program.test_not_passed"})");
  EXPECT_EQ(ok(pm_, "programma_transizione", azione(fallita, "supersede"))["status"], "superseded");
}

TEST_F(Programmi, ReleaseSupersedesTheOtherReleasesOfItsProgram) {
  const std::int64_t a = versione("released", "P1", "A");
  const std::int64_t b = versione("tested", "P1", "B");
  const std::int64_t c = versione("released", "P1", "C");
  const std::int64_t d = versione("tested", "P1", "D");
  const std::int64_t p2 = versione("released", "P2", "A");
  // dirty_entity is emptied so the query below lists only what this release marked.
  sql("DELETE FROM dirty_entity");
  // release ignores `data`, and release_date becomes today, 2024-03-15.
  Json r = ok(pm_, "programma_transizione", azione(b, "release", {{"data", "2020-01-01"}}));
  EXPECT_EQ(r["status"], "released");
  EXPECT_EQ(r["released_by"], pm_.id);
  EXPECT_EQ(r["release_date"], "2024-03-15");
  EXPECT_EQ(stato_di(a), "superseded");
  EXPECT_EQ(stato_di(c), "superseded");
  // Only released versions of the same code are superseded. The tested D and the released P2 are
  // left as they were.
  EXPECT_EQ(stato_di(d), "tested");
  EXPECT_EQ(stato_di(p2), "released");
  // The released B and the superseded A and C are each marked for the next saved version, listed
  // here in id order.
  EXPECT_EQ(valore("SELECT group_concat(entity_id, ',') FROM (SELECT entity_id FROM dirty_entity "
                   "WHERE entity = 'application_program' ORDER BY entity_id)"),
            std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c));
}

TEST_F(Programmi, TheVerifierDoesNotReleaseUnlessAdministrator) {
  // This user has the project manager role and is also an administrator, which lifts the
  // separation between verifier and releaser.
  const Attore pm_amministratore = utente("boss", {"project_manager", "amministratore"});
  const std::int64_t propria = versione("tested");
  sql("UPDATE application_program SET verified_by = ?1 WHERE id = ?2", {pm_.id, propria});
  // pm_ verified this version, so pm_ may not also release it.
  EXPECT_EQ(testo(pm_, "programma_transizione", azione(propria, "release")),
            R"({"key":"application_program.release_by_verifier"})");
  EXPECT_EQ(stato_di(propria), "tested");

  const std::int64_t del_capo = versione("tested");
  sql("UPDATE application_program SET verified_by = ?1 WHERE id = ?2", {pm_amministratore.id, del_capo});
  EXPECT_EQ(ok(pm_amministratore, "programma_transizione", azione(del_capo, "release"))["status"], "released");

  // Code P3 keeps this release from superseding the P1 version that was just released.
  const std::int64_t senza_verificatore = versione("tested", "P3");
  // With no verifier recorded there is nobody to compare against, so pm_ may release.
  sql("UPDATE application_program SET verified_by = NULL WHERE id = ?1", {senza_verificatore});
  EXPECT_EQ(ok(pm_, "programma_transizione", azione(senza_verificatore, "release"))["status"], "released");
}

TEST_F(Programmi, NewVersionCopiesTheProgramAndItsLinksInOrder) {
  const std::int64_t sorgente = versione("released", "P1", "3.1");
  // These fields are filled so the copy can show which ones it clears, such as the dates and the
  // people, and which it keeps, such as logic_solver.
  sql("UPDATE application_program SET checksum = 'abc', verified_by = ?1, verification_date = '2024-01-02', "
      "test_date = '2024-01-03', released_by = ?1, release_date = '2024-01-04', logic_solver = 'LS-9' WHERE id = ?2",
      {pm_.id, sorgente});
  std::vector<std::int64_t> collegate;
  // The codes are in a different order from their creation, so the copied links show the source's
  // insertion order rather than the code order.
  for (const char* codice : {"SIF003", "SIF001", "SIF002"}) collegate.push_back(sif(codice));
  // Linked before the release, in this order.
  sql("UPDATE application_program SET status = 'development' WHERE id = ?1", {sorgente});
  for (std::int64_t s : collegate) riga("application_program_sif", {{"application_program_id", sorgente}, {"sif_id", s}});
  sql("UPDATE application_program SET status = 'released' WHERE id = ?1", {sorgente});

  // pm_ lacks the roles and gets the role error even for a missing id. ing_ has the roles and
  // reaches the lookup.
  EXPECT_EQ(testo(pm_, "programma_nuova_versione", Json{{"id", 999}}), proibito("amministratore, safety_engineer"));
  EXPECT_EQ(testo(ing_, "programma_nuova_versione", Json{{"id", 999}}),
            R"({"key":"db.not_found","params":{"entity":"application_program","id":999}})");
  Json nuova = ok(ing_, "programma_nuova_versione", Json{{"id", sorgente}});
  EXPECT_NE(nuova["id"], sorgente);
  EXPECT_NE(nuova["global_uid"], Json(valore("SELECT global_uid FROM application_program WHERE id = ?1", {sorgente})));
  // The copy empties the text fields and nulls the dates, the people and the request link. It
  // starts in "development" and keeps code, name and logic_solver, with created_by set to the
  // caller.
  for (const char* chiave : {"version", "checksum", "verification_notes", "test_notes", "test_result"}) {
    EXPECT_EQ(nuova[chiave], "") << chiave;
  }
  for (const char* chiave : {"verification_date", "verified_by", "test_date", "released_by", "release_date",
                             "modification_request_id"}) {
    EXPECT_TRUE(nuova[chiave].is_null()) << chiave;
  }
  EXPECT_EQ(nuova["status"], "development");
  EXPECT_EQ(nuova["code"], "P1");
  EXPECT_EQ(nuova["name"], "Burner logic");
  EXPECT_EQ(nuova["logic_solver"], "LS-9");
  EXPECT_EQ(nuova["created_by"], ing_.id);
  const std::int64_t nuovo_id = nuova["id"].get<std::int64_t>();
  // The links are copied in the order of the source's link rows, so SIF003 comes first.
  EXPECT_EQ(valore("SELECT group_concat(sif_id, ',') FROM (SELECT sif_id FROM application_program_sif "
                   "WHERE application_program_id = ?1 ORDER BY id)",
                   {nuovo_id}),
            std::to_string(collegate[0]) + "," + std::to_string(collegate[1]) + "," + std::to_string(collegate[2]));
  // A second copy also has an empty version, which the uniqueness rule does not compare.
  Json seconda = ok(admin_, "programma_nuova_versione", Json{{"id", sorgente}});
  EXPECT_EQ(seconda["version"], "");
  // Making copies leaves the source released.
  EXPECT_EQ(stato_di(sorgente), "released");
}

TEST_F(Programmi, DataIsARequiredObject) {
  // Without `dati` the dispatcher answers with a plain-text message instead of a JSON error key.
  auto r = come(admin_, "programma_transizione", Json{{"id", 1}, {"azione", "verify"}});
  EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::testo));
  EXPECT_EQ(r.testo, "command programma_transizione missing required key dati");
}

}  // namespace
