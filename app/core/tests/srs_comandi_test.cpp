// SRS records through the dispatcher, on a real project file: the SIFs without an SRS, creation and
// completion from the proposal, updates with their revision rule, the workflow in a full table of action by state, comment statuses, attached files
// (created, replaced, exported, opened through the recording launcher), the SIF data beside a record, the
// refusals of inactive users and missing roles, and every write failed step by step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/comandi.h"
#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "app/core/tests/supporto.h"
#include "qrv-base/file.h"
#include "qrv-base/lanciatore.h"
#include "qrv-base/tempo.h"
#include "qrv-base/uuid.h"
#include "qrv-base/vfs_guasti.h"
#include "qrv-db/blob.h"
#include "qrv-db/documenti/proposta_srs.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;
using Tipo = RispostaComando::Tipo;

namespace {

// Runs the SRS commands through the dispatcher on a project built from a template that
// SetUpTestSuite creates once and TearDownTestSuite removes, with the actors admin_, ing_, pm_,
// ospite_ and inattivo_ from the ComandiConUtenti base. Rows are inserted straight into SQL with
// 'x' as timestamps, outside the entity rules, so each test sets the exact stored state before a
// command runs. In this fixture ok gives the parsed Json of a success, errore the error text and
// come the whole reply. Read-backs such as stato_flusso turn whole rows into JSON text, so a
// refused command can be shown to have changed nothing.
class SrsComandi : public prova::ComandiConUtenti {
 protected:
  SrsComandi() : ComandiConUtenti("qrv-srscmd") {}
  static void SetUpTestSuite() { prova::ModelloProgetto::crea("qrv-srscmd"); }
  static void TearDownTestSuite() { prova::ModelloProgetto::rimuovi(); }

  // Runs a statement with bound values and stops the test on failure, printing the SQL;
  // ASSERT_TRUE inside a helper needs the void return.
  void sql(const std::string& testo, const std::vector<ValoreSql>& valori = {}) {
    ASSERT_TRUE(c_.esegui_con(testo, valori)) << testo;
  }

  // Inserts a SIF with a newly generated global uid, SIL target 2 and the given code and demand
  // mode, low by default, and returns its rowid.
  std::int64_t sif(const std::string& codice, const std::string& demand = "low") {
    sql("INSERT INTO sif (global_uid, sif_id, title, sil_target, demand_mode, created_at, updated_at) "
        "VALUES (?1, ?2, 'Overpressure trip', 2, ?3, 'x', 'x')",
        {uuid_v7_genera(), codice, demand});
    return c_.ultimo_rowid();
  }
  // An SRS at revision "01" with a function description, an empty functional requirement, SIL 2 and a
  // PFD target of 0.001.
  std::int64_t srs(std::int64_t sif_id, const std::string& numero) {
    // Columns not listed, revision and functional_requirement among them, take the schema
    // defaults.
    sql("INSERT INTO srs (global_uid, sif_id, document_number, title, safety_function_description, "
        "sil_requirement, pfd_target, response_time_requirement, proof_test_interval, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, 'Trip', 'Close XV-1', 2, 0.001, 2.0, 8760, 'x', 'x')",
        {uuid_v7_genera(), sif_id, numero});
    return c_.ultimo_rowid();
  }
  // Each call makes its own SIF, coded SIF- plus the document number, so the one-SRS-per-SIF rule
  // is never hit.
  std::int64_t srs_nuova(const std::string& numero) { return srs(sif("SIF-" + numero), numero); }
  // Status and the nine stamp and comment columns of the workflow as one JSON array, so a whole
  // workflow state compares as a single string.
  std::string stato_flusso(std::int64_t id) {
    return valore("SELECT json_array(status, reviewed_by, review_date, review_comments, approved_by, approval_date, "
                  "approval_comments, implemented_by, implementation_date, implementation_notes) FROM srs WHERE id = " +
                  std::to_string(id));
  }
};

TEST_F(SrsComandi, AvailableSifsAreThoseWithoutAnSrsByCode) {
  // SIF002 is inserted before SIF001, so the listing is shown to follow the code rather than the
  // insertion order.
  const std::int64_t b = sif("SIF002", "high");
  const std::int64_t a = sif("SIF001");
  // Each available SIF is written with its keys sorted by name.
  EXPECT_EQ(json_scrivi(ok(ospite_, "srs_sif_disponibili", "{}")),
            R"([{"demand_mode":"low","id":)" + std::to_string(a) +
                R"(,"sif_id":"SIF001","sil_target":2,"title":"Overpressure trip"},{"demand_mode":"high","id":)" +
                std::to_string(b) + R"(,"sif_id":"SIF002","sil_target":2,"title":"Overpressure trip"}])");
  // Once SIF001 has an SRS it drops out of the list; deleting that SRS through the generic delete
  // makes it available again.
  const std::int64_t id = srs(a, "SRS-1");
  Json elenco = ok(ospite_, "srs_sif_disponibili", "{}");
  ASSERT_EQ(elenco.size(), 1u);
  EXPECT_EQ(elenco[0]["id"], b);
  ok(admin_, "entita_elimina", R"({"tabella":"srs","id":)" + std::to_string(id) + "}");
  EXPECT_EQ(ok(ospite_, "srs_sif_disponibili", "{}").size(), 2u);
}

TEST_F(SrsComandi, CreationLaysTheUsersValuesOverTheProposal) {
  const std::int64_t a = sif("SIF-A");
  // The proposal for the same SIF and language is the reference every key of the created row is
  // checked against.
  auto proposta = db::srs_proposta_da_sif(c_, a, "it");
  ASSERT_TRUE(proposta);
  // The data mixes one real field, a blank title, a null description, keys the command sets itself
  // (status, sif_id, id) and an unknown key: blanks and nulls fall back to the proposal, status
  // stays draft, sif_id and id are assigned, and colour is dropped.
  const std::string argomenti = R"({"sifId":)" + std::to_string(a) + R"(,"lingua":"it","dati":{
      "functional_requirement":"Close XV-1 within 2 s","title":"  ","safety_function_description":null,
      "status":"approved","sif_id":999,"colour":"red","id":55}})";
  Json r = ok(ing_, "srs_crea_da_sif", argomenti);
  EXPECT_EQ(r["status"], "draft");
  EXPECT_EQ(r["sif_id"], a);
  EXPECT_EQ(r["functional_requirement"], "Close XV-1 within 2 s");
  EXPECT_FALSE(r.contains("colour"));
  EXPECT_NE(r["id"], 55);
  // Every proposal key except the one the user filled must match the created row.
  for (const auto& [chiave, valore] : proposta->items()) {
    if (chiave == "functional_requirement") continue;
    EXPECT_TRUE(json_uguali(json_ordinato(r[chiave]), valore)) << chiave << ": " << json_scrivi(r[chiave]);
  }
  // The Italian title of the proposal is kept, since the given one was blank.
  EXPECT_EQ(r["title"], "Specifica dei requisiti di sicurezza — SIF-A");
  // With its only SIF used, the list of available SIFs is empty.
  EXPECT_EQ(ok(ospite_, "srs_sif_disponibili", "{}"), Json::array());
  // One SRS per SIF; the SIF must exist; the data must be an object.
  EXPECT_EQ(errore(ing_, "srs_crea_da_sif", argomenti),
            R"({"key":"srs.already_exists","params":{"id":)" + json_scrivi(r["id"]) + "}}");
  EXPECT_EQ(errore(ing_, "srs_crea_da_sif", R"({"sifId":999})"),
            R"({"key":"db.not_found","params":{"entity":"sif","id":999}})");
  const std::int64_t b = sif("SIF-B");
  EXPECT_EQ(errore(ing_, "srs_crea_da_sif", R"({"sifId":)" + std::to_string(b) + R"(,"dati":[1]})"),
            R"({"key":"json.object_expected"})");
  // English without `lingua`; the entity rules judge the merged row.
  EXPECT_EQ(errore(ing_, "srs_crea_da_sif", R"({"sifId":)" + std::to_string(b) + R"(,"dati":{"pfd_target":"x"}})"),
            R"({"key":"db.not_a_number","params":{"field":"pfd_target"}})");
  // The document number given to the first SRS is taken, so a second SRS may not reuse it.
  EXPECT_EQ(errore(ing_, "srs_crea_da_sif", R"({"sifId":)" + std::to_string(b) + R"(,"dati":{"document_number":
            "SRS-P1-SIF-A"}})"),
            R"({"key":"validation.duplicate_code","params":{"field":"document_number","value":"SRS-P1-SIF-A"}})");
  // Null data is accepted, and without lingua the proposal is in English and supplies the title.
  EXPECT_EQ(ok(ing_, "srs_crea_da_sif", R"({"sifId":)" + std::to_string(b) + R"(,"dati":null})")["title"],
            "Safety Requirements Specification — SIF-B");
  // The refused attempts left no row: only the two successful creations count.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM srs"), 2);
}

TEST_F(SrsComandi, CompletionFillsOnlyTheChosenEmptyFields) {
  const std::int64_t s = sif("SIF-C");
  const std::int64_t id = srs(s, "C-1");
  const std::string sid = std::to_string(id);
  // The cases of emptiness: an empty text, blanks with a tab, an own text, a null and a zero.
  sql("UPDATE srs SET safety_function_description = '', verification_requirements = ' \t ', "
      "fault_response_requirements = 'Own text', systematic_capability = NULL, hardware_fault_tolerance = 0 "
      "WHERE id = ?1", {id});
  auto proposta = db::srs_proposta_da_sif(c_, s, "en");
  ASSERT_TRUE(proposta);
  // Blank texts and nulls are empty; a number, 0 included, is not; the list goes by column name.
  Json elenco = ok(ospite_, "srs_campi_da_completare", R"({"id":)" + sid + R"(,"lingua":"en"})");
  std::vector<std::string> nomi;
  for (const auto& e : elenco) {
    nomi.push_back(e["campo"]);
    EXPECT_TRUE(json_uguali(json_ordinato(e["valore"]), proposta->at(nomi.back()))) << nomi.back();
    EXPECT_EQ(e.begin().key(), "campo");
  }
  // fault_response_requirements holds text and hardware_fault_tolerance holds 0, so neither is
  // listed.
  EXPECT_EQ(nomi, (std::vector<std::string>{"acceptance_criteria", "safety_function_description",
                                            "systematic_capability", "verification_requirements"}));
  // Names not in the list are ignored; a name twice counts once; a key column filled is a new revision.
  Json r = ok(ing_, "srs_completa", R"({"id":)" + sid + R"(,"lingua":"en",
      "campi":["safety_function_description","fault_response_requirements","nope","safety_function_description"]})");
  EXPECT_EQ(r["safety_function_description"], proposta->at("safety_function_description"));
  EXPECT_EQ(r["fault_response_requirements"], "Own text");
  EXPECT_EQ(r["revision"], "02");
  EXPECT_EQ(valore("SELECT group_concat(revision_number || ' ' || revision_description) FROM srs_revision"),
            "02 Updated: safety_function_description");
  // Timestamp and revision read together, to show the next two calls write nothing.
  const std::string prima = valore("SELECT updated_at || revision FROM srs WHERE id = " + sid);
  // A zero and an unknown name leave nothing to fill, and an empty list is a no-op rather than an
  // error.
  ok(ing_, "srs_completa", R"({"id":)" + sid + R"(,"lingua":"en","campi":["nope","hardware_fault_tolerance"]})");
  ok(ing_, "srs_completa", R"({"id":)" + sid + R"(,"lingua":"en","campi":[]})");
  EXPECT_EQ(valore("SELECT updated_at || revision FROM srs WHERE id = " + sid), prima);
  // Approved: still listed, no longer filled.
  sql("UPDATE srs SET status = 'approved' WHERE id = ?1", {id});
  // The listing ignores the status and the language: the three fields still empty are listed.
  EXPECT_EQ(ok(ospite_, "srs_campi_da_completare", R"({"id":)" + sid + R"(,"lingua":"it"})").size(), 3u);
  // Filling an approved SRS is refused with its status as parameter.
  EXPECT_EQ(errore(ing_, "srs_completa", R"({"id":)" + sid + R"(,"lingua":"en","campi":["acceptance_criteria"]})"),
            R"({"key":"srs.not_editable","params":{"status":"approved"}})");
  EXPECT_EQ(errore(ospite_, "srs_campi_da_completare", R"({"id":999,"lingua":"en"})"),
            R"({"key":"db.not_found","params":{"entity":"srs","id":999}})");
}

TEST_F(SrsComandi, UpdateRaisesTheRevisionOnlyWhenAKeyRequirementChanges) {
  // One row of the table: the stored change made first, the data sent, and the revision, history
  // row and error expected afterwards.
  struct Caso {
    const char* nome;
    const char* memorizzato;  // SQL SET clause applied to the fresh SRS first, or ""
    const char* dati;
    const char* revisione;    // expected revision afterwards
    const char* descrizione;  // expected history row, or "" for none
    const char* errore;       // expected error text, or "" for success
  };
  // Worked cases: "0,001" with a decimal comma equals the stored 0.001 and padded text equals the
  // stored text, so neither raises revision 01; "0.50" against "0.5" differs as text and gives 02;
  // a given revision 07 is kept without a key change and becomes 08 with one; a stored "B", no
  // number, still gives 02. The history lists the changed key fields sorted by name, whatever
  // their order in the data.
  const Caso casi[] = {
      {"comma decimal equals the number", "", R"({"pfd_target":"0,001"})", "01", "", ""},
      {"blanks around the same text", "", R"({"safety_function_description":"  Close XV-1 "})", "01", "", ""},
      {"two texts of one number", "safety_function_description = '0.5'",
       R"({"safety_function_description":"0.50"})", "02", "Updated: safety_function_description", ""},
      {"key order, whatever the data's order", "",
       R"({"sil_requirement":3,"title":"T2","functional_requirement":"Close within 2 s"})", "02",
       "Updated: functional_requirement, sil_requirement", ""},
      {"given revision kept without a key change", "", R"({"revision":"07","title":"T2"})", "07", "", ""},
      {"given revision raised by a key change", "", R"({"revision":"07","pfd_target":0.01})", "08",
       "Updated: pfd_target", ""},
      {"null revision beside a key change", "revision = '05'", R"({"revision":null,"pfd_target":0.01})", "02",
       "Updated: pfd_target", ""},
      {"stored revision that is no number", "revision = 'B'", R"({"response_time_requirement":"3"})", "02",
       "Updated: response_time_requirement", ""},
      {"only left-out keys", "",
       R"({"status":"approved","sif_id":99,"review_comments":"r","approval_comments":"a","implementation_notes":"n"})",
       "01", "", ""},
      {"unknown key keeps no history row", "", R"({"pfd_target":0.01,"colour":"red"})", "01", "",
       R"({"key":"db.unknown_field","params":{"field":"colour"}})"},
      {"approved SRS", "status = 'approved'", R"({"title":"T2"})", "01", "",
       R"({"key":"srs.not_editable","params":{"status":"approved"}})"},
      {"data that is no object", "", R"("title")", "01", "", R"({"key":"json.object_expected"})"},
      {"a text where a number belongs", "", R"({"pfd_target":"abc"})", "01", "",
       R"({"key":"db.not_a_number","params":{"field":"pfd_target"}})"},
      {"a blank required column", "", R"({"title":"  "})", "01", "",
       R"({"key":"validation.required","params":{"field":"title"}})"},
  };
  // n numbers the documents S-1 to S-14, so each case has its own SRS and its own SIF.
  int n = 0;
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.nome);
    const std::int64_t id = srs_nuova("S-" + std::to_string(++n));
    const std::string sid = std::to_string(id);
    if (*caso.memorizzato) sql(std::string("UPDATE srs SET ") + caso.memorizzato + " WHERE id = " + sid);
    // Revision, timestamp, status and review comments before the command, to prove a refusal
    // changed none of them.
    const std::string prima = valore("SELECT json_object('r', revision, 'u', updated_at, 's', status, 'rc', "
                                     "review_comments) FROM srs WHERE id = " + sid);
    const std::string argomenti = R"({"id":)" + sid + R"(,"dati":)" + caso.dati + "}";
    // An unknown key refuses the whole update, so the valid pfd_target beside it is not written
    // either.
    if (*caso.errore) {
      EXPECT_EQ(errore(ing_, "srs_aggiorna", argomenti), caso.errore);
      EXPECT_EQ(valore("SELECT json_object('r', revision, 'u', updated_at, 's', status, 'rc', review_comments) "
                       "FROM srs WHERE id = " + sid),
                prima);
    } else {
      // The reply's status and sif_id must equal the stored ones, so left-out keys such as status
      // approved or sif_id 99 reached neither the row nor the reply.
      Json r = ok(ing_, "srs_aggiorna", argomenti);
      EXPECT_EQ(r["revision"], caso.revisione);
      EXPECT_EQ(r["status"], valore("SELECT status FROM srs WHERE id = " + sid));
      EXPECT_EQ(r["sif_id"], conta("SELECT sif_id FROM srs WHERE id = " + sid));
    }
    EXPECT_EQ(valore("SELECT revision FROM srs WHERE id = " + sid), caso.revisione);
    EXPECT_EQ(valore("SELECT group_concat(json_array(revision_number, revision_description, revised_by, "
                     "revision_date), '|') FROM srs_revision WHERE srs_id = " + sid),
              *caso.descrizione ? "[\"" + std::string(caso.revisione) + "\",\"" + caso.descrizione + "\"," +
                                      std::to_string(ing_.id) + ",\"" + ORA + "\"]"
                                : "<none>");
  }
  // The text given is stored as given, blanks and all, and the left-out keys changed nothing.
  EXPECT_EQ(valore("SELECT safety_function_description FROM srs WHERE document_number = 'S-2'"), "  Close XV-1 ");
  // For S-9 the status is still draft, sif_id still points to its own SIF and the review comments
  // are still empty, despite the values sent.
  EXPECT_EQ(valore("SELECT json_array(status, sif_id = (SELECT id FROM sif WHERE sif_id = 'SIF-S-9'), "
                   "review_comments) FROM srs WHERE document_number = 'S-9'"),
            R"(["draft",1,""])");
  EXPECT_EQ(errore(ing_, "srs_aggiorna", R"({"id":999,"dati":{}})"),
            R"({"key":"db.not_found","params":{"entity":"srs","id":999}})");
}

TEST_F(SrsComandi, WorkflowTableOfEveryActionFromEveryState) {
  const std::int64_t id = srs_nuova("W-1");
  const std::string sid = std::to_string(id);
  const std::string ing = std::to_string(ing_.id);
  // ORA in quotes, as it appears inside the JSON arrays.
  const std::string ora = std::string("\"") + ORA + "\"";
  // Every action is tried from each of the five states; only its own from-state may succeed.
  const std::vector<std::string> stati = {"draft", "review", "approved", "implemented", "obsolete"};
  struct Azione {
    const char* nome;
    const char* da;
    std::string dopo;  // the workflow columns afterwards, from a row that held "old" texts and no stamps
  };
  // Each successful action changes the status and writes only its own triple of user, time and
  // comment, leaving the other two as they were; submit_review writes no triple at all.
  const Azione azioni[] = {
      {"submit_review", "draft", R"(["review",null,null,"old",null,null,"old",null,null,"old"])"},
      {"review", "review", R"(["review",)" + ing + "," + ora + R"(,"c",null,null,"old",null,null,"old"])"},
      {"approve", "review", R"(["approved",null,null,"old",)" + ing + "," + ora + R"(,"c",null,null,"old"])"},
      {"implement", "approved", R"(["implemented",null,null,"old",null,null,"old",)" + ing + "," + ora + R"(,"c"])"},
  };
  for (const auto& azione : azioni) {
    for (const auto& stato : stati) {
      SCOPED_TRACE(std::string(azione.nome) + " from " + stato);
      // Each pass restores the state under test with old comments and no stamps, so each expected
      // array depends on a single action.
      sql("UPDATE srs SET status = ?1, reviewed_by = NULL, review_date = NULL, review_comments = 'old', "
          "approved_by = NULL, approval_date = NULL, approval_comments = 'old', implemented_by = NULL, "
          "implementation_date = NULL, implementation_notes = 'old' WHERE id = ?2",
          {stato, id});
      const std::string prima = stato_flusso(id);
      const std::string argomenti = R"({"id":)" + sid + R"(,"azione":")" + azione.nome + R"(","commenti":"c"})";
      // Outside its from-state the action is refused with both action and status named, and the
      // columns stay as they were.
      if (stato == azione.da) {
        Json r = ok(ing_, "srs_transizione", argomenti);
        EXPECT_EQ(stato_flusso(id), azione.dopo);
        EXPECT_EQ(r["status"], valore("SELECT status FROM srs WHERE id = " + sid));
      } else {
        EXPECT_EQ(errore(ing_, "srs_transizione", argomenti),
                  R"({"key":"workflow.invalid_transition","params":{"action":")" + std::string(azione.nome) +
                      R"(","status":")" + stato + R"("}})");
        EXPECT_EQ(stato_flusso(id), prima);
      }
    }
  }
  // A review without comment empties the earlier one; the stamps of the latest reviewer win.
  sql("UPDATE srs SET status = 'review' WHERE id = ?1", {id});
  // The administrator's review with comment first is then overwritten by the engineer's.
  ok(admin_, "srs_transizione", R"({"id":)" + sid + R"(,"azione":"review","commenti":"first"})");
  // Here azione is an object whose only key is the action name, and no commenti is sent; it still
  // counts as a review.
  Json r = ok(ing_, "srs_transizione", R"({"id":)" + sid + R"(,"azione":{"review":null}})");
  EXPECT_EQ(r["review_comments"], "");
  EXPECT_EQ(r["reviewed_by"], ing_.id);
  // Approved: no longer editable, yet it can be implemented.
  ok(ing_, "srs_transizione", R"({"id":)" + sid + R"(,"azione":"approve"})");
  EXPECT_EQ(errore(ing_, "srs_aggiorna", R"({"id":)" + sid + R"(,"dati":{"title":"X"}})"),
            R"({"key":"srs.not_editable","params":{"status":"approved"}})");
  EXPECT_EQ(ok(ing_, "srs_transizione", R"({"id":)" + sid + R"(,"azione":"implement","commenti":"done"})")["status"],
            "implemented");
  EXPECT_EQ(errore(ing_, "srs_transizione", R"({"id":999,"azione":"review"})"),
            R"({"key":"db.not_found","params":{"entity":"srs","id":999}})");
}

TEST_F(SrsComandi, CommentStatusesMoveFreelyAndOnlyResolvedKeepsItsStamps) {
  const std::int64_t srs_id = srs_nuova("C-1");
  // The parent SRS is implemented, yet comments on it can still be created and moved.
  sql("UPDATE srs SET status = 'implemented' WHERE id = ?1", {srs_id});
  // Made through the generic entity command, even by ospite_; the resolver fields sent with it are
  // dropped, as resolved_by comes back null.
  Json commento = ok(ospite_, "entita_crea",
                     R"({"tabella":"srs_comment","dati":{"srs_id":)" + std::to_string(srs_id) +
                         R"(,"comment":"Check the trip value","resolved_by":1,"resolved_date":"2020-01-01"}})");
  const std::string cid = json_scrivi(commento["id"]);
  EXPECT_TRUE(commento["resolved_by"].is_null());
  // All sixteen pairs of from and to status are tried; each from-state carries resolver stamps
  // only when it is resolved.
  const std::vector<std::string> stati = {"open", "addressed", "resolved", "deferred"};
  for (const auto& da : stati) {
    for (const auto& a : stati) {
      SCOPED_TRACE(da + " -> " + a);
      sql("UPDATE srs_comment SET status = ?1, resolved_by = ?2, resolved_date = ?3 WHERE id = " + cid,
          {da, da == "resolved" ? ValoreSql(admin_.id) : ValoreSql(nullptr),
           da == "resolved" ? ValoreSql(std::string("2020-01-01")) : ValoreSql(nullptr)});
      // Every move is accepted and writes the resolution; resolver and date are set to the
      // engineer and ORA on moving to resolved and cleared otherwise, even when leaving resolved.
      Json r = ok(ing_, "srs_risolvi_commento", R"({"id":)" + cid + R"(,"statoCommento":")" + a +
                                                    R"(","risoluzione":"by )" + a + "\"}");
      EXPECT_EQ(r["status"], a);
      EXPECT_EQ(r["resolution"], "by " + a);
      EXPECT_EQ(r["resolved_by"], a == "resolved" ? Json(ing_.id) : Json(nullptr));
      EXPECT_EQ(r["resolved_date"], a == "resolved" ? Json(ORA) : Json(nullptr));
    }
  }
  // Snapshot before two refusals: a capitalised status is an invalid value, and ospite_ lacks the
  // role.
  const std::string prima = valore("SELECT json_object('s', status, 'r', resolution) FROM srs_comment");
  EXPECT_EQ(errore(ing_, "srs_risolvi_commento", R"({"id":)" + cid + R"(,"statoCommento":"Resolved"})"),
            R"({"key":"db.invalid_value","params":{"field":"status","value":"Resolved"}})");
  EXPECT_EQ(errore(ospite_, "srs_risolvi_commento", R"({"id":)" + cid + R"(,"statoCommento":"resolved"})"),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore, safety_engineer"}})");
  EXPECT_EQ(valore("SELECT json_object('s', status, 'r', resolution) FROM srs_comment"), prima);
  // Without a resolution the text is emptied.
  EXPECT_EQ(ok(ing_, "srs_risolvi_commento", R"({"id":)" + cid + R"(,"statoCommento":"open"})")["resolution"], "");
  EXPECT_EQ(errore(ing_, "srs_risolvi_commento", R"({"id":999,"statoCommento":"open"})"),
            R"({"key":"db.not_found","params":{"entity":"srs_comment","id":999}})");
}

TEST_F(SrsComandi, WritingCommandsRefuseInactiveUsersAndOtherRoles) {
  const std::int64_t id = srs_nuova("R-1");
  const std::string sid = std::to_string(id);
  // A comment and an attachment made beforehand give the comment and attachment commands real ids
  // to act on.
  sql("INSERT INTO srs_comment (global_uid, srs_id, comment, created_at, updated_at) VALUES (?1, ?2, 'c', 'x', 'x')",
      {uuid_v7_genera(), id});
  const std::string cid = std::to_string(c_.ultimo_rowid());
  // scrivi puts a file in the test folder and q turns its path into a JSON string for the
  // arguments.
  const std::string file = q(scrivi("a.pdf", "%PDF"));
  Json allegato = ok(admin_, "srs_allegato_crea",
                     R"({"srsId":)" + sid + R"(,"dati":{"attachment_type":"drawing"},"percorso":)" + file + "}");
  const std::string aid = json_scrivi(allegato["id"]);
  // One valid call per writing command, so only the actor decides the outcome; the SIF for the
  // creation is made while the table is built.
  const std::pair<const char*, std::string> scritture[] = {
      {"srs_crea_da_sif", R"({"sifId":)" + std::to_string(sif("R-2")) + "}"},
      {"srs_completa", R"({"id":)" + sid + R"(,"lingua":"en","campi":["acceptance_criteria"]})"},
      {"srs_aggiorna", R"({"id":)" + sid + R"(,"dati":{"title":"X"}})"},
      {"srs_transizione", R"({"id":)" + sid + R"(,"azione":"submit_review"})"},
      {"srs_risolvi_commento", R"({"id":)" + cid + R"(,"statoCommento":"resolved"})"},
      {"srs_allegato_crea", R"({"srsId":)" + sid + R"(,"dati":{"attachment_type":"drawing"},"percorso":)" + file + "}"},
      {"srs_allegato_sostituisci", R"({"id":)" + aid + R"(,"percorso":)" + file + "}"},
  };
  // Titles, statuses, timestamps and acceptance criteria of every SRS, the comment statuses and
  // the attachment count as one text, to show the refused writes changed none of it.
  const std::string stato_sql =
      "SELECT (SELECT json_group_array(json_array(title, status, updated_at, acceptance_criteria)) FROM srs) || "
      "(SELECT json_group_array(status) FROM srs_comment) || (SELECT COUNT(*) FROM srs_attachment)";
  const std::string prima = valore(stato_sql);
  for (const auto& [comando, argomenti] : scritture) {
    // ospite_ and pm_ get the same refusal naming the two accepted roles; inattivo_ gets
    // auth.user_not_active.
    for (const Attore* chi : {&ospite_, &pm_}) {
      EXPECT_EQ(errore(*chi, comando, argomenti),
                R"({"key":"auth.forbidden","params":{"roles":"amministratore, safety_engineer"}})")
          << comando;
    }
    EXPECT_EQ(errore(inattivo_, comando, argomenti), R"({"key":"auth.user_not_active"})") << comando;
  }
  EXPECT_EQ(valore(stato_sql), prima);
  // Reading needs no role.
  EXPECT_EQ(ok(ospite_, "srs_dati_sif", R"({"id":)" + sid + "}")["codiceSif"], "SIF-R-1");
  fs::path uscita = cartella_ / "out.pdf";
  // Export is open to ospite_ and replies null.
  EXPECT_TRUE(ok(ospite_, "srs_allegato_esporta", R"({"id":)" + aid + R"(,"destinazione":)" + q(uscita) + "}").is_null());
  // The chosen file is judged before the user.
  EXPECT_EQ(errore(ospite_, "srs_allegato_crea", R"({"srsId":)" + sid + R"(,"percorso":"/"})"),
            R"({"key":"file.invalid_path"})");
  // A missing source file gives io.error even to pm_; only the first 21 characters, the key and
  // the start of params, are compared.
  EXPECT_EQ(errore(pm_, "srs_allegato_sostituisci", R"({"id":)" + aid + R"(,"percorso":)" +
                                                              q(cartella_ / "none.pdf") + "}")
                .substr(0, 21),
            R"({"key":"io.error","pa)");
}

TEST_F(SrsComandi, AttachmentsStoreEachContentOnceAndKeepTheirOwnName) {
  const std::int64_t a = srs_nuova("A-1");
  const std::int64_t b = srs_nuova("A-2");
  sql("UPDATE srs SET status = 'approved' WHERE id = ?1", {b});
  // A binary content of 70000 bytes, byte i being i*31 mod 251, so zero bytes and every value
  // below 251 occur.
  std::string contenuto(70000, '\0');
  for (std::size_t i = 0; i < contenuto.size(); ++i) contenuto[i] = static_cast<char>(i * 31 % 251);
  // The name has an ampersand and an upper-case extension, both of which must survive as the
  // stored and opened name.
  const fs::path disegno = scrivi("P&ID.PDF", contenuto);
  // Identity, reference and owner keys of `dati` are ignored; a blank title becomes the file's name.
  Json x = ok(ing_, "srs_allegato_crea",
              R"({"srsId":)" + std::to_string(a) + R"(,"percorso":)" + q(disegno) +
                  R"(,"dati":{"attachment_type":"drawing","title":"  ","file_name":"f.txt","file_sha256":"00",)"
                  R"("file_size":1,"srs_id":)" + std::to_string(b) + R"(,"id":77,"version":"B"}})");
  EXPECT_EQ(x["srs_id"], a);
  EXPECT_EQ(x["title"], "P&ID.PDF");
  EXPECT_EQ(x["file_name"], "P&ID.PDF");
  EXPECT_EQ(x["file_sha256"], db::sha256_hex(contenuto));
  EXPECT_EQ(x["file_size"], 70000);
  EXPECT_EQ(x["version"], "B");
  EXPECT_NE(x["id"], 77);
  // The same content on an approved SRS: one blob row for both.
  Json y = ok(ing_, "srs_allegato_crea",
              R"({"srsId":)" + std::to_string(b) + R"(,"percorso":)" + q(scrivi("copy.pdf", contenuto)) +
                  R"(,"dati":{"attachment_type":"datasheet","title":"Sheet"}})");
  EXPECT_EQ(y["file_sha256"], x["file_sha256"]);
  // One blob row serves both attachments, which share the hash.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM blob"), 1);
  // Replacing the file keeps title, type and version, also on the approved SRS.
  const std::string yid = json_scrivi(y["id"]);
  // The new two-byte content differs, so a second blob appears, while file_name and file_size
  // follow the new file.
  Json z = ok(admin_, "srs_allegato_sostituisci", R"({"id":)" + yid + R"(,"percorso":)" + q(scrivi("v2.txt", "v2")) + "}");
  EXPECT_EQ(json_scrivi(Json::array({z["title"], z["attachment_type"], z["file_name"], z["file_size"]})),
            R"(["Sheet","datasheet","v2.txt",2])");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM blob"), 2);

  // Refusals keep neither row nor blob.
  const std::string sa = std::to_string(a);
  // crea writes a file named after itself with its name as content and tries to attach it to SRS
  // a.
  auto crea = [&](const std::string& nome, const std::string& dati) {
    return errore(ing_, "srs_allegato_crea",
                  R"({"srsId":)" + sa + R"(,"percorso":)" + q(scrivi(nome, nome)) + R"(,"dati":)" + dati + "}");
  };
  // An upper-case EXE extension is still refused, with the file name as parameter.
  EXPECT_EQ(crea("tool.EXE", R"({"attachment_type":"other"})"),
            R"({"key":"file.extension_not_allowed","params":{"name":"tool.EXE"}})");
  EXPECT_EQ(crea("x.pdf", "[]"), R"({"key":"json.object_expected"})");
  // A missing attachment_type is refused as required and photo is no accepted type; only the key
  // prefix is fixed.
  EXPECT_TRUE(crea("y.pdf", "{}").starts_with(R"({"key":"db.required")")) << crea("y.pdf", "{}");
  EXPECT_TRUE(crea("z.pdf", R"({"attachment_type":"photo"})").starts_with(R"({"key":"db.invalid_value")"));
  EXPECT_EQ(errore(ing_, "srs_allegato_crea", R"({"srsId":999,"percorso":)" + q(disegno) +
                                                 R"(,"dati":{"attachment_type":"other"}})"),
            R"({"key":"db.not_found","params":{"entity":"srs","id":999}})");
  EXPECT_EQ(errore(ing_, "srs_allegato_sostituisci", R"({"id":999,"percorso":)" + q(disegno) + "}"),
            R"({"key":"db.not_found","params":{"entity":"srs_attachment","id":999}})");
  // One zero byte extended with resize_file to one byte over the limit, so the test need not write
  // the whole content; 209715200 is 200 × 1024 × 1024.
  fs::path grande = cartella_ / "big.pdf";
  { std::ofstream(grande).put('\0'); }
  fs::resize_file(grande, db::ALLEGATO_MASSIMO_BYTE + 1);
  EXPECT_EQ(errore(ing_, "srs_allegato_sostituisci", R"({"id":)" + yid + R"(,"percorso":)" + q(grande) + "}"),
            R"({"key":"file.too_large","params":{"max":209715200}})");
  // After all refusals only the two accepted attachments and their two blobs remain, and y still
  // names v2.txt.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM blob"), 2);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM srs_attachment"), 2);
  EXPECT_EQ(valore("SELECT file_name FROM srs_attachment WHERE id = " + yid), "v2.txt");

  // Export overwrites what is there, byte for byte; opening goes through a private copy.
  const std::string xid = json_scrivi(x["id"]);
  // The destination already holds earlier text, which the export must overwrite with the exact
  // 70000 bytes.
  fs::path uscita = scrivi("export.pdf", "earlier");
  EXPECT_TRUE(ok(ospite_, "srs_allegato_esporta", R"({"id":)" + xid + R"(,"destinazione":)" + q(uscita) + "}").is_null());
  EXPECT_EQ(*file_leggi(uscita), contenuto);
  LanciatoreRegistro registro;
  // installato puts registro in place of the launcher, so opening records a path instead of
  // starting a program.
  LanciatoreInstallato installato(registro);
  EXPECT_TRUE(ok(ospite_, "srs_allegato_apri", R"({"id":)" + xid + "}").is_null());
  ASSERT_EQ(registro.aperti.size(), 1u);
  // The private copy lies under run in the test folder, in a directory named by the first 16 hex
  // digits of the hash, and keeps the stored file name.
  EXPECT_EQ(registro.aperti[0], cartella_ / "run" / "quorvel" / db::sha256_hex(contenuto).substr(0, 16) / "P&ID.PDF");
  EXPECT_EQ(*file_leggi(registro.aperti[0]), contenuto);
  // A stored name that may not be opened, content not in the file, the project file as destination.
  sql("UPDATE srs_attachment SET file_name = 'run.sh' WHERE id = " + xid);
  EXPECT_EQ(errore(ospite_, "srs_allegato_apri", R"({"id":)" + xid + "}"),
            R"({"key":"file.extension_not_allowed","params":{"name":"run.sh"}})");
  EXPECT_EQ(registro.aperti.size(), 1u);
  // Exporting onto the project file itself gives io.error.
  EXPECT_EQ(errore(ospite_, "srs_allegato_esporta", R"({"id":)" + xid + R"(,"destinazione":)" + q(file_) + "}")
                .substr(0, 21),
            R"({"key":"io.error","pa)");
  // A hash with no matching blob gives file.content_missing with that hash; the last check shows
  // the earlier export was left intact.
  sql("UPDATE srs_attachment SET file_sha256 = 'ab' WHERE id = " + xid);
  EXPECT_EQ(errore(ospite_, "srs_allegato_esporta", R"({"id":)" + xid + R"(,"destinazione":)" + q(uscita) + "}"),
            R"({"key":"file.content_missing","params":{"sha256":"ab"}})");
  EXPECT_EQ(errore(ospite_, "srs_allegato_apri", R"({"id":999})"),
            R"({"key":"db.not_found","params":{"entity":"srs_attachment","id":999}})");
  EXPECT_EQ(*file_leggi(uscita), contenuto);
}

TEST_F(SrsComandi, AFailedExportLeavesTheEarlierFile) {
  const std::int64_t id = srs_nuova("E-1");
  // A small attachment whose export target lies in an uscita subfolder of the test folder.
  Json a = ok(ing_, "srs_allegato_crea", R"({"srsId":)" + std::to_string(id) + R"(,"percorso":)" +
                                            q(scrivi("a.csv", "x;y")) + R"(,"dati":{"attachment_type":"other"}})");
  const std::string argomenti = R"({"id":)" + json_scrivi(a["id"]) + R"(,"destinazione":)" +
                                q(cartella_ / "uscita" / "a.csv") + "}";
  // esportazione_guasti_prova reruns the export given by the lambda against that destination path.
  prova::esportazione_guasti_prova(cartella_ / "uscita" / "a.csv",
                                   [&] { return come(ospite_, "srs_allegato_esporta", argomenti); });
}

TEST_F(SrsComandi, SifDataGoldenObjectsInLowAndHighDemand) {
  // Hazard, CE matrix and SIF are chained, so the SRS data can name both the matrix and the
  // hazard.
  sql("INSERT INTO hazard (global_uid, hazard_id, title, severity, likelihood, risk_level, sil_target, created_at, "
      "updated_at) VALUES (?1, 'H-1', 'Overpressure in V-1', 4, 3, 'high', 2, 'x', 'x')",
      {uuid_v7_genera()});
  const std::int64_t hazard = c_.ultimo_rowid();
  sql("INSERT INTO ce_matrix (global_uid, hazard_id, matrix_id, created_at, updated_at) VALUES (?1, ?2, 'CE-1', 'x', 'x')",
      {uuid_v7_genera(), hazard});
  const std::int64_t matrice = c_.ultimo_rowid();
  const std::int64_t s = sif("SIF001");
  sql("UPDATE sif SET ce_matrix_id = ?1 WHERE id = ?2", {matrice, s});
  // Each device gets SIL capability 2 and the given texts; the lambda returns its row id.
  auto dispositivo = [&](const std::string& tipo, const std::string& descrizione, const std::string& produttore,
                         const std::string& modello) {
    sql("INSERT INTO device (global_uid, device_type, manufacturer, model, description, sil_capable, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 2, 'x', 'x')",
        {uuid_v7_genera(), tipo, produttore, modello, descrizione});
    return c_.ultimo_rowid();
  };
  // Links carry sort order, tag list and trip value; safe state and trip condition are the same
  // for all.
  auto collega = [&](std::int64_t d, const std::string& sottosistema, int ordine, const std::string& tag,
                     const ValoreSql& trip) {
    sql("INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem, sort_order, tag_numbers, safe_state, "
        "trip_condition, trip_value) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'de-energised', 'high', ?7)",
        {uuid_v7_genera(), s, d, sottosistema, std::int64_t{ordine}, tag, trip});
  };
  // Two input devices, one with a blank and one with a padded description, a logic device, and an
  // output with empty texts.
  const std::int64_t pt = dispositivo("input", " ", "Acme", "PT-100");
  const std::int64_t ls = dispositivo("input", " Level switch ", "Acme", "LS-1");
  const std::int64_t plc = dispositivo("logic", "PLC", "Acme", "S7");
  const std::int64_t xv = dispositivo("output", "", "", "");
  // The pressure link has sort order 1 and a tag list with spaces and an empty item; the level
  // switch has order 0 and no tag.
  collega(pt, "input", 1, " PT-101, ,PT-102 ", ValoreSql(12.5));
  collega(ls, "input", 0, "", ValoreSql(nullptr));
  collega(plc, "logic", 0, "PLC-1", ValoreSql(nullptr));
  collega(xv, "output", 0, "XV-301", ValoreSql(std::int64_t{0}));
  const std::int64_t id = srs(s, "SRS-1");
  const std::string argomenti = R"({"id":)" + std::to_string(id) + "}";
  // The level switch comes first by sort order with its description trimmed and an empty tag; the
  // tag list splits into PT-101 and PT-102, blanks and the empty item dropped, each described by
  // manufacturer and model since its own description is blank. The logic device does not appear,
  // and the output's integer 0 trip is written 0.0.
  const std::string dispositivi =
      R"("input":[{"tag":"","descrizione":"Level switch","statoSicuro":"de-energised","condizioneTrip":"high","valoreTrip":null},)"
      R"({"tag":"PT-101","descrizione":"Acme PT-100","statoSicuro":"de-energised","condizioneTrip":"high","valoreTrip":12.5},)"
      R"({"tag":"PT-102","descrizione":"Acme PT-100","statoSicuro":"de-energised","condizioneTrip":"high","valoreTrip":12.5}],)"
      R"("output":[{"tag":"XV-301","descrizione":"","statoSicuro":"de-energised","condizioneTrip":"high","valoreTrip":0.0}],)";
  const std::string testa = R"({"sifId":)" + std::to_string(s) + R"(,"codiceSif":"SIF001","titoloSif":"Overpressure trip",)";
  // Low demand: metric PFDavg with no unit, the SIL 2 target 0.01 with its text forms, and one
  // target per SIL from 1 to 4, each ten times lower than the one before.
  EXPECT_EQ(json_scrivi(ok(ospite_, "srs_dati_sif", argomenti)),
            testa + R"("demandMode":"low","metrica":"PFDavg","unita":"","sil":2,"target":0.01,)"
                    R"("targetTesto":"< 1.0e-02","intervalloTesto":"1.0e-03 <= PFDavg < 1.0e-02",)"
                    R"("bersagli":[{"sil":1,"target":0.1},{"sil":2,"target":0.01},{"sil":3,"target":0.001},)"
                    R"({"sil":4,"target":0.0001}],)" +
                dispositivi + R"("matriceCe":"CE-1","hazard":"H-1 — Overpressure in V-1"})");
  // High demand switches to PFH in 1/h with targets four decades lower; they are built with
  // json_scrivi of the same doubles, so the test does not fix their number format.
  sql("UPDATE sif SET demand_mode = 'high' WHERE id = ?1", {s});
  Json alta = ok(ospite_, "srs_dati_sif", argomenti);
  EXPECT_EQ(json_scrivi(alta),
            testa + R"("demandMode":"high","metrica":"PFH","unita":"1/h","sil":2,"target":)" +
                json_scrivi(Json(1e-6)) + R"(,"targetTesto":"< 1.0e-06","intervalloTesto":"1.0e-07 <= PFH < 1.0e-06",)"
                R"("bersagli":[{"sil":1,"target":)" + json_scrivi(Json(1e-5)) + R"(},{"sil":2,"target":)" +
                json_scrivi(Json(1e-6)) + R"(},{"sil":3,"target":)" + json_scrivi(Json(1e-7)) +
                R"(},{"sil":4,"target":)" + json_scrivi(Json(1e-8)) + "}]," + dispositivi +
                R"("matriceCe":"CE-1","hazard":"H-1 — Overpressure in V-1"})");

  // Values the schema's checks would refuse, as an old or pulled file may hold them.
  ASSERT_TRUE(c_.esegui("PRAGMA ignore_check_constraints = ON"));
  // An unknown demand text falls back to PFDavg, an SIL of 7 gives a null target, N/A and an empty
  // range text while four targets are still listed, and a matrix without hazard gives a null
  // hazard.
  sql("UPDATE sif SET demand_mode = 'High' WHERE id = ?1", {s});
  sql("UPDATE srs SET sil_requirement = 7 WHERE id = ?1", {id});
  sql("UPDATE ce_matrix SET hazard_id = NULL");
  Json strano = ok(ospite_, "srs_dati_sif", argomenti);
  EXPECT_EQ(json_scrivi(Json::array({strano["metrica"], strano["sil"], strano["target"], strano["targetTesto"],
                                     strano["intervalloTesto"], strano["bersagli"].size(), strano["bersagli"][0],
                                     strano["matriceCe"], strano["hazard"]})),
            R"(["PFDavg",7,null,"N/A","",4,{"sil":1,"target":0.1},"CE-1",null])");
  sql("UPDATE sif SET ce_matrix_id = NULL WHERE id = ?1", {s});
  // '2,9' as SIL requirement is read as 2, and without a matrix both matrix and hazard are null.
  sql("UPDATE srs SET sil_requirement = '2,9' WHERE id = ?1", {id});
  Json senza = ok(ospite_, "srs_dati_sif", argomenti);
  EXPECT_EQ(json_scrivi(Json::array({senza["sil"], senza["matriceCe"], senza["hazard"]})), R"([2,null,null])");
  EXPECT_EQ(errore(ospite_, "srs_dati_sif", R"({"id":999})"),
            R"({"key":"db.not_found","params":{"entity":"srs","id":999}})");
}

TEST_F(SrsComandi, EveryWriteFailedAtEveryDatabaseStepKeepsAllOrNothing) {
  const std::int64_t id = srs_nuova("F-1");
  // The SRS is put in review so the approve transition can be among the writes.
  sql("UPDATE srs SET status = 'review' WHERE id = ?1", {id});
  sql("INSERT INTO srs_comment (global_uid, srs_id, comment, created_at, updated_at) VALUES (?1, ?2, 'c', 'x', 'x')",
      {uuid_v7_genera(), id});
  const std::string cid = std::to_string(c_.ultimo_rowid());
  const std::string sid = std::to_string(id);
  const std::string sorgente = q(scrivi("a.pdf", "content"));
  ok(ing_, "srs_allegato_crea", R"({"srsId":)" + sid + R"(,"percorso":)" + q(scrivi("b.pdf", "first")) +
                                    R"(,"dati":{"attachment_type":"drawing"}})");
  const std::string aid = valore("SELECT MAX(id) FROM srs_attachment");
  const std::int64_t libera = sif("F-2");
  // One valid call for each writing command, to be run by the helper under failures.
  const std::pair<const char*, std::string> casi[] = {
      {"srs_crea_da_sif", R"({"sifId":)" + std::to_string(libera) + R"(,"dati":{"functional_requirement":"F"}})"},
      {"srs_completa", R"({"id":)" + sid + R"(,"lingua":"en","campi":["acceptance_criteria","safety_function_description"]})"},
      {"srs_aggiorna", R"({"id":)" + sid + R"(,"dati":{"pfd_target":0.01,"title":"New"}})"},
      {"srs_transizione", R"({"id":)" + sid + R"(,"azione":"approve","commenti":"c"})"},
      {"srs_risolvi_commento", R"({"id":)" + cid + R"(,"statoCommento":"resolved","risoluzione":"r"})"},
      {"srs_allegato_crea", R"({"srsId":)" + sid + R"(,"percorso":)" + sorgente + R"(,"dati":{"attachment_type":"other"}})"},
      {"srs_allegato_sostituisci", R"({"id":)" + aid + R"(,"percorso":)" + sorgente + "}"},
  };
  // The state of every table the writes touch, blob count included, that the helper compares to
  // show each write lands whole or not at all.
  const std::string stato_sql =
      "SELECT (SELECT json_group_array(json_array(id, revision, title, pfd_target, status, approved_by, updated_at, "
      "safety_function_description, acceptance_criteria)) "
      "FROM srs) || (SELECT json_group_array(json_array(revision_number, revision_description)) FROM srs_revision) || "
      "(SELECT json_group_array(json_array(status, resolved_by)) FROM srs_comment) || "
      "(SELECT json_group_array(json_array(id, file_name, file_sha256)) FROM srs_attachment) || "
      "(SELECT COUNT(*) FROM blob)";
  // The fixture's connection is replaced by an empty one before the helper takes over the project
  // file.
  c_ = Connessione();
  prova::scritture_guasti_prova(file_, stato_sql, casi,
                                [&](std::string_view comando, const std::string& a) { return come(admin_, comando, a); });
}

}  // namespace
