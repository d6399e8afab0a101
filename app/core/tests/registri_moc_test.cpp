// Modification requests through the dispatcher: who may take which action from which status, the order of
// the role and the not-found errors, every refusal key, the dates and notes each action writes, and the
// numbering of requests.
#include <map>
#include <set>

#include "app/core/tests/registri_supporto.h"

using namespace qrv;
using namespace qrv::app;
using namespace qrv::app::prova;

namespace {

// Each request is inserted with `riga` and then has its status forced by a direct SQL update, so a
// test can start from any status without walking the workflow.
class Moc : public Registri {
 protected:
  // A request in `stato`, ready for any action (impact analysis and notes filled).
  std::int64_t richiesta(const std::string& stato) {
    // The impact analysis and verification notes are filled so that approve and verify pass their
    // content checks. The request date, 2024-03-01, lies before the date the tests expect as
    // today, 2024-03-15, so an approval dated today keeps the date order.
    const std::int64_t id = riga("modification_request", {{"title", "Raise trip point"},
                                                          {"impact_analysis", "SIF001 only"},
                                                          {"verification_notes", "Loop tested"},
                                                          {"request_date", "2024-03-01"}});
    // The status is written after the insert and bypasses the transitions. A padded value such as
    // " analysis " only gets through while check constraints are ignored.
    sql("UPDATE modification_request SET status = ?1 WHERE id = ?2", {stato, id});
    return id;
  }
  // Builds the arguments of moc_transizione, which are the request id and the action name. Callers
  // add optional keys such as `data` or `note` to the returned object.
  Json azione(std::int64_t id, const char* nome) { return Json{{"id", id}, {"azione", nome}}; }
};

// AZIONI and STATI list every action and every stored status.
// EveryOtherStatusIsAnInvalidTransition crosses the two lists, so a new action or status needs an
// entry here and in that test's map.
const char* const AZIONI[] = {"start_analysis", "approve", "reject", "implement", "verify"};
const char* const STATI[] = {"requested", "analysis", "approved", "implemented", "verified", "rejected"};

TEST_F(Moc, RolesComeFirstThenTheStatus) {
  // Each case is one allowed transition. It carries the role list quoted in the refusal and, for
  // each of the three users, whether that user may take the action.
  struct Caso {
    const char* azione;
    const char* da;
    const char* a;
    const char* ruoli;
    bool membro, pm, ing;
  } casi[] = {
      {"start_analysis", "requested", "analysis", "amministratore, project_manager, safety_engineer", false, true, true},
      {"approve", "analysis", "approved", "amministratore, project_manager", false, true, false},
      {"reject", "requested", "rejected", "amministratore, project_manager", false, true, false},
      {"reject", "analysis", "rejected", "amministratore, project_manager", false, true, false},
      {"implement", "approved", "implemented", "amministratore, project_manager, safety_engineer", false, true, true},
      {"verify", "implemented", "verified", "amministratore, safety_engineer", false, false, true},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(std::string(k.azione) + " from " + k.da);
    // membro_ is refused every action in the table. pm_ and ing_ differ by action: for example,
    // only ing_ may verify and only pm_ may approve or reject.
    const std::pair<const Attore*, bool> utenti[] = {{&membro_, k.membro}, {&pm_, k.pm}, {&ing_, k.ing}};
    for (auto [chi, ammesso] : utenti) {
      SCOPED_TRACE(chi->uid);
      // The role error comes before the request is looked for.
      const std::string assente = testo(*chi, "moc_transizione", azione(999, k.azione));
      // Id 999 names no request. An allowed user therefore gets db.not_found, while a refused user
      // gets the role error with the same roles text as for a real request.
      EXPECT_EQ(assente, ammesso ? R"({"key":"db.not_found","params":{"entity":"modification_request","id":999}})"
                                 : proibito(k.ruoli));
      // Each user gets a fresh request, because an allowed transition moves the previous one out
      // of `k.da`.
      const std::int64_t id = richiesta(k.da);
      auto r = come(*chi, "moc_transizione", azione(id, k.azione));
      if (!ammesso) {
        EXPECT_EQ(r.testo, proibito(k.ruoli));
        // A refused action writes nothing, so the stored status is still the starting one.
        EXPECT_EQ(valore("SELECT status FROM modification_request WHERE id = ?1", {id}), k.da);
        continue;
      }
      Json riga_letta = *json_analizza(r.testo);
      EXPECT_EQ(riga_letta["status"], k.a);
      EXPECT_EQ(riga_letta["updated_by"], chi->id);
      EXPECT_EQ(valore("SELECT status FROM modification_request WHERE id = ?1", {id}), k.a);
    }
    // An inactive user gets NON_ATTIVO both for an existing request and for id 999. The active
    // check therefore comes before the role check and before the lookup.
    EXPECT_EQ(testo(inattivo_, "moc_transizione", azione(richiesta(k.da), k.azione)), NON_ATTIVO);
    EXPECT_EQ(testo(inattivo_, "moc_transizione", azione(999, k.azione)), NON_ATTIVO);
  }
}

TEST_F(Moc, EveryOtherStatusIsAnInvalidTransition) {
  // These are the source statuses each action accepts, and they must agree with the case table of
  // RolesComeFirstThenTheStatus. `at` throws if an action in AZIONI has no entry here.
  const std::map<std::string, std::set<std::string>> ammessi = {{"start_analysis", {"requested"}},
                                                                {"approve", {"analysis"}},
                                                                {"reject", {"requested", "analysis"}},
                                                                {"implement", {"approved"}},
                                                                {"verify", {"implemented"}}};
  for (const char* a : AZIONI) {
    for (const char* s : STATI) {
      if (ammessi.at(a).contains(s)) continue;
      const std::int64_t id = richiesta(s);
      // admin_ passes every role check, so the status is the only reason left for the refusal. The
      // key carries the action and the status as sent and as stored.
      EXPECT_EQ(testo(admin_, "moc_transizione", azione(id, a)),
                std::string(R"({"key":"workflow.invalid_transition","params":{"action":")") + a +
                    R"(","status":")" + s + "\"}}");
      EXPECT_EQ(valore("SELECT status FROM modification_request WHERE id = ?1", {id}), s);
    }
  }
  // A stored status with blanks around it (the schema's check forbids it, but a file written by another
  // tool may hold one) is taken trimmed, both to accept and to report.
  sql("PRAGMA ignore_check_constraints = ON");
  // The padded status is accepted as "analysis" for approve.
  const std::int64_t id = richiesta(" analysis ");
  EXPECT_EQ(ok(pm_, "moc_transizione", azione(id, "approve"))["status"], "approved");
  // The error reports the trimmed "approved", not the stored text with its blanks.
  sql("UPDATE modification_request SET status = ' approved  ' WHERE id = ?1", {id});
  EXPECT_EQ(testo(pm_, "moc_transizione", azione(id, "reject")),
            R"({"key":"workflow.invalid_transition","params":{"action":"reject","status":"approved"}})");
}

TEST_F(Moc, ApprovalAndRejectionRecordWhoAndWhen) {
  const std::int64_t id = richiesta("analysis");
  // An impact analysis of blanks only counts as missing, and the refused approval leaves the
  // status at "analysis".
  sql("UPDATE modification_request SET impact_analysis = '   ' WHERE id = ?1", {id});
  EXPECT_EQ(testo(pm_, "moc_transizione", azione(id, "approve")), R"({"key":"moc.impact_analysis_required"})");
  EXPECT_EQ(valore("SELECT status FROM modification_request WHERE id = ?1", {id}), "analysis");

  sql("UPDATE modification_request SET impact_analysis = 'Trip logic' WHERE id = ?1", {id});
  // The approve action ignores `data`. approval_date becomes today, 2024-03-15, and approved_by
  // becomes the caller.
  Json approvata = ok(pm_, "moc_transizione", Json{{"id", id}, {"azione", "approve"}, {"data", "2020-01-01"}});
  EXPECT_EQ(approvata["approved_by"], pm_.id);
  EXPECT_EQ(approvata["approval_date"], "2024-03-15");  // today, whatever `data` says

  // A rejection fills the same approved_by and approval_date fields as an approval.
  const std::int64_t respinta = richiesta("requested");
  Json r = ok(pm_, "moc_transizione", azione(respinta, "reject"));
  EXPECT_EQ(r["status"], "rejected");
  EXPECT_EQ(r["approved_by"], pm_.id);
  EXPECT_EQ(r["approval_date"], "2024-03-15");

  // The entity rules still hold: an approval may not precede the request.
  const std::int64_t futura = richiesta("analysis");
  // With request_date 2024-04-01, today's approval_date of 2024-03-15 would precede it, so the
  // entity validation refuses and the status stays at "analysis".
  sql("UPDATE modification_request SET request_date = '2024-04-01' WHERE id = ?1", {futura});
  EXPECT_EQ(testo(admin_, "moc_transizione", azione(futura, "approve")),
            R"({"key":"validation.date_order","params":{"after":"request_date","field":"approval_date"}})");
  EXPECT_EQ(valore("SELECT status FROM modification_request WHERE id = ?1", {futura}), "analysis");
}

TEST_F(Moc, ImplementationDateForms) {
  struct Caso {
    Json data;  // null: not sent
    const char* atteso;
  } casi[] = {
      {"2024-05-06T10:00", R"("2024-05-06")"},
      {" 2024-05-06 ", R"("2024-05-06")"},
      {nullptr, R"("2024-03-15")"},
      {"   ", R"("2024-03-15")"},
      {"06/05/2024", R"({"key":"validation.date","params":{"field":"implementation_date"}})"},
      {"2024-02-30", R"({"key":"validation.date","params":{"field":"implementation_date"}})"},
      {"2024-03-10", R"({"key":"validation.date_order","params":{"after":"approval_date","field":"implementation_date"}})"},
  };
  for (const auto& k : casi) {
    const std::int64_t id = richiesta("approved");
    // An approval date of 2024-03-12 puts 2024-03-10 before it, while today and 2024-05-06 both
    // come after it.
    sql("UPDATE modification_request SET approval_date = '2024-03-12' WHERE id = ?1", {id});
    Json args = azione(id, "implement");
    if (!k.data.is_null()) args["data"] = k.data;
    auto r = come(ing_, "moc_transizione", args);
    // A JSON result means the action succeeded. Any other result is the error text, and the status
    // must still be "approved".
    if (r.tipo == Tipo::json) {
      EXPECT_EQ(json_scrivi((*json_analizza(r.testo))["implementation_date"]), k.atteso) << json_scrivi(k.data);
    } else {
      EXPECT_EQ(r.testo, k.atteso) << json_scrivi(k.data);
      EXPECT_EQ(valore("SELECT status FROM modification_request WHERE id = ?1", {id}), "approved");
    }
  }
}

TEST_F(Moc, VerificationNotes) {
  const std::int64_t id = richiesta("implemented");
  // With no `note` argument, the stored notes are used after trimming, so "Checked on site " comes
  // back without its trailing blank.
  sql("UPDATE modification_request SET verification_notes = 'Checked on site ' WHERE id = ?1", {id});
  EXPECT_EQ(ok(ing_, "moc_transizione", azione(id, "verify"))["verification_notes"], "Checked on site");

  const std::int64_t nuova = richiesta("implemented");
  // Both the stored notes and the given note are empty or blank, so verify refuses.
  sql("UPDATE modification_request SET verification_notes = '' WHERE id = ?1", {nuova});
  EXPECT_EQ(testo(ing_, "moc_transizione", Json{{"id", nuova}, {"azione", "verify"}, {"note", "  "}}),
            R"({"key":"moc.verification_notes_required"})");
  // The table is emptied so that the count below sees only what this verify marked.
  sql("DELETE FROM dirty_entity");
  Json r = ok(ing_, "moc_transizione", Json{{"id", nuova}, {"azione", "verify"}, {"note", " Witnessed test "}});
  EXPECT_EQ(r["verification_notes"], "Witnessed test");
  // The change is marked for the next saved version.
  EXPECT_EQ(valore("SELECT COUNT(*) FROM dirty_entity WHERE entity = 'modification_request' AND entity_id = ?1", {nuova}),
            "1");
}

TEST_F(Moc, NextNumber) {
  struct Caso {
    std::vector<std::string> numeri;
    const char* prossimo;
  } casi[] = {
      {{}, "MOC-001"},
      {{"MOC-001", "MOC-7", " MOC-012 ", "moc-050", "MOC-A1"}, "MOC-013"},
      {{"MOC-999"}, "MOC-1000"},
      {{"MOC-999", "MOC-18446744073709551615", "MOC-99999999999999999999"}, "MOC-1000"},
      {{"MOC-18446744073709551614"}, "MOC-18446744073709551615"},
  };
  for (const auto& k : casi) {
    // Each case starts from an empty table, so the earlier cases' numbers do not count.
    sql("DELETE FROM modification_request");
    for (const auto& n : k.numeri) {
      // The rows go in by plain SQL with only the required columns, so the odd numbers above are
      // stored as written.
      sql("INSERT INTO modification_request (global_uid, request_number, title, created_at, updated_at) "
          "VALUES (?1, ?2, 't', '', '')",
          {uuid_v7_genera(), n});
    }
    // Any signed-in user may ask; nothing is written.
    EXPECT_EQ(testo(membro_, "moc_prossimo_numero", Json::object()), std::string("\"") + k.prossimo + "\"");
  }
  // Asking for the next number also needs an active user.
  EXPECT_EQ(testo(inattivo_, "moc_prossimo_numero", Json::object()), NON_ATTIVO);
}

}  // namespace
