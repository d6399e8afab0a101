// The document register and the Markdown safety documents through the dispatcher, on a real project file:
// creation and update with subtype rows and links, the workflow of both kinds of document in full tables
// of action by state, the attached file (attach, export, open through the recording launcher), the access
// log, the refusals of inactive users and missing roles, and the write paths failed step by step.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/core/comandi.h"
#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "app/core/tests/supporto.h"
#include "qrv-base/ambiente_guasti.h"
#include "qrv-base/file.h"
#include "qrv-base/lanciatore.h"
#include "qrv-base/tempo.h"
#include "qrv-base/uuid.h"
#include "qrv-base/vfs_guasti.h"
#include "qrv-db/blob.h"
#include "qrv-db/documenti/documenti.h"
#include "qrv-db/documenti_sicurezza/documento_sicurezza.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;
using Tipo = RispostaComando::Tipo;

namespace {

// Fixture for every test below: the project is named "qrv-doccmd", and the users admin_, ing_,
// pm_, ospite_ and inattivo_ come from the base fixture. The access rows show their uids: ing_
// writes as 'eng', pm_ as 'pm' and ospite_ as 'guest'. Commands run through ok, errore and come,
// and the database is read directly through c_, valore and conta.
class DocumentiComandi : public prova::ComandiConUtenti {
 protected:
  DocumentiComandi() : ComandiConUtenti("qrv-doccmd") {}
  // Runs once per suite, before the first test's constructor. It builds the model project under
  // the same name the constructor passes on. TearDownTestSuite removes it after the last test.
  static void SetUpTestSuite() { prova::ModelloProgetto::crea("qrv-doccmd"); }
  static void TearDownTestSuite() { prova::ModelloProgetto::rimuovi(); }

  // Snapshots the workflow, review, approval, date and attached-file columns of one document as a
  // single JSON string. Two equal snapshots prove that a refused call changed none of them. Title,
  // number and type are not part of it.
  std::string riga(std::int64_t id) {
    return valore("SELECT json_object('s', status, 'rb', reviewed_by, 'rd', review_date, 'rc', review_comments, "
                  "'ab', approved_by, 'ad', approval_date, 'ac', approval_comments, 'ed', effective_date, "
                  "'rv', revision_date, 'u', updated_at, 'f', file_sha256, 'n', file_name) FROM document WHERE id = " +
                  std::to_string(id));
  }
  // `extra` is spliced raw into the object after the type string, so it must open with a comma,
  // e.g. `,"document_number":"M-1"`. Returns 0 if the reply carries no id.
  std::int64_t documento(const std::string& tipo = "procedure", const std::string& extra = "") {
    Json d = ok(admin_, "documento_crea",
                R"({"dati":{"documento":{"title":"T","document_type":")" + tipo + "\"" + extra + "}}}");
    return d.value("id", std::int64_t{0});
  }
};

TEST_F(DocumentiComandi, CreationFillsDefaultsAndRefusesWhatTheRulesRefuse) {
  // Every value the caller sends here is overridden: the status, the file name (no file is
  // attached), the empty author, which becomes the caller, and the blank number, which gets a
  // generated one.
  Json d = ok(ing_, "documento_crea",
              R"({"dati":{"documento":{"title":"Start-up","document_type":"procedure","status":"approved",
                  "file_name":"x.pdf","author_id":"","document_number":"  "}}})");
  EXPECT_EQ(d["status"], "draft");
  EXPECT_EQ(d["file_name"], "");
  EXPECT_EQ(d["author_id"], ing_.id);
  EXPECT_EQ(d["owner_id"], ing_.id);
  EXPECT_EQ(d["revision_date"], ORA);
  const std::string numero = d["document_number"];
  // A generated number is the type prefix followed by exactly 15 characters. For a procedure that
  // is 6 + 15 = 21 characters. Only the length and the prefix are fixed by the test.
  EXPECT_EQ(numero.size(), std::string_view("PROCE-").size() + 15) << numero;
  EXPECT_TRUE(numero.starts_with("PROCE-")) << numero;
  // A given number is kept, and a second document may not bear it.
  Json e = ok(pm_, "documento_crea",
              R"({"dati":{"documento":{"title":"B","document_type":"report","document_number":"R-1","owner_id":1}}})");
  EXPECT_EQ(e["document_number"], "R-1");
  EXPECT_EQ(e["owner_id"], 1);
  // A second document may not reuse "R-1"; the error names both the field and the value.
  EXPECT_EQ(errore(pm_, "documento_crea", R"({"dati":{"documento":{"title":"C","document_type":"report","document_number":"R-1"}}})"),
            R"({"key":"validation.duplicate_code","params":{"field":"document_number","value":"R-1"}})");
  // A type made only of blanks counts as missing.
  EXPECT_EQ(errore(pm_, "documento_crea", R"({"dati":{"documento":{"title":"C","document_type":" "}}})"),
            R"({"key":"validation.required","params":{"field":"document_type"}})");
  EXPECT_EQ(errore(pm_, "documento_crea", R"({"dati":{"documento":{"document_type":"report"}}})"),
            R"({"key":"validation.required","params":{"field":"title"}})");
  // Only the two accepted creations are stored; none of the three refused ones left a row.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document"), 2);
  // No access row on creation.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_access"), 0);
}

TEST_F(DocumentiComandi, RolesAndInactiveUsersAreRefusedBeforeAnyWork) {
  // Any writer role is enough; the reply lists all three roles that may write.
  const std::string ruoli = R"({"key":"auth.forbidden","params":{"roles":"amministratore, project_manager, safety_engineer"}})";
  const std::string inattivo = R"({"key":"auth.user_not_active"})";
  std::int64_t id = documento();
  const std::string sid = std::to_string(id);
  // Each command has arguments good enough to pass its own checks, including a real a.pdf for the
  // upload, so only the user gate can refuse it.
  const std::vector<std::pair<std::string, std::string>> scritture = {
      {"documento_crea", R"({"dati":{"documento":{"title":"X","document_type":"other"}}})"},
      {"documento_aggiorna", R"({"id":)" + sid + R"(,"dati":{}})"},
      {"documento_imposta_sif", R"({"id":)" + sid + R"(,"ids":[]})"},
      {"documento_imposta_hazard", R"({"id":)" + sid + R"(,"ids":[]})"},
      {"documento_transizione", R"({"id":)" + sid + R"(,"azione":"submit_review"})"},
      {"documento_carica_file", R"({"id":)" + sid + R"(,"percorso":)" + q(scrivi("a.pdf", "%PDF")) + "}"},
  };
  const std::string prima = riga(id);
  // For every command the guest gets the role refusal and the inactive user gets the activity
  // refusal.
  for (const auto& [comando, argomenti] : scritture) {
    EXPECT_EQ(errore(ospite_, comando, argomenti), ruoli) << comando;
    EXPECT_EQ(errore(inattivo_, comando, argomenti), inattivo) << comando;
  }
  // Twelve refused calls, creations among them, leave the row and the table count untouched.
  EXPECT_EQ(riga(id), prima);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document"), 1);
  // Reading needs no role, but an active user: the gate refuses the inactive one.
  EXPECT_EQ(ok(ospite_, "documento_dettaglio", R"({"id":)" + sid + "}")["documento"]["id"], id);
  EXPECT_EQ(errore(inattivo_, "documento_dettaglio", R"({"id":)" + sid + "}"), inattivo);
  // The chosen file is read before the user is judged.
  EXPECT_EQ(errore(ospite_, "documento_carica_file", R"({"id":)" + sid + R"(,"percorso":"/"})"),
            R"({"key":"file.invalid_path"})");
  // A missing `percorsoFile` fails with io.error even for a guest with no role. Only the first 21
  // characters are compared, because the rest of the message carries the path detail.
  EXPECT_EQ(errore(ospite_, "documento_crea", R"({"dati":{},"percorsoFile":)" + q(cartella_ / "nessuno.pdf") + "}")
                .substr(0, 21),
            R"({"key":"io.error","pa)");
}

TEST_F(DocumentiComandi, SubtypeRowsFollowTheDocumentType) {
  // One row per document type, with an optional `sottotipo` object and the detail value expected
  // back from documento_dettaglio.
  struct Caso {
    const char* tipo;
    const char* sottotipo;  // the `sottotipo` member, or "" for none
    const char* tabella;    // expected table, or "" for no row
    // Column of the returned subtype row to check.
    const char* colonna;
    const char* atteso;
  };
  // A missing, null or blank manual_type all fall back to "operation". Given values are kept. A
  // drawing given only its scale still gets drawing_type "pid". A photo has no subtype table, so
  // its `sottotipo` is ignored.
  const Caso casi[] = {
      {"manual", "", "document_manual", "manual_type", "operation"},
      {"manual", R"({"manual_type":null})", "document_manual", "manual_type", "operation"},
      {"manual", R"({"manual_type":" "})", "document_manual", "manual_type", "operation"},
      {"manual", R"({"manual_type":"user","language":"Italiano"})", "document_manual", "manual_type", "user"},
      {"procedure", "", "document_procedure", "procedure_type", "operating"},
      {"io_list", "", "document_io_list", "list_type", "complete"},
      {"certificate", "", "document_certificate", "certificate_type", "sil_certificate"},
      {"drawing", R"({"drawing_scale":"1:50"})", "document_drawing", "drawing_type", "pid"},
      {"fsmp", R"({"audit_procedures":"yearly"})", "document_fsmp", "audit_procedures", "yearly"},
      {"photo", R"({"manual_type":"user"})", "", "", ""},
  };
  for (const auto& c : casi) {
    std::string dati = R"({"documento":{"title":"T","document_type":")" + std::string(c.tipo) + "\"}";
    // `sottotipo` is placed as a sibling of `documento` inside `dati`, and only when the case has
    // one.
    if (*c.sottotipo) dati += std::string(R"(,"sottotipo":)") + c.sottotipo;
    dati += "}";
    Json d = ok(admin_, "documento_crea", R"({"dati":)" + dati + "}");
    // The id is written back as JSON text so that it can be spliced into the next arguments.
    const std::string id = json_scrivi(d["id"]);
    Json det = ok(admin_, "documento_dettaglio", R"({"id":)" + id + "}");
    if (*c.tabella) {
      EXPECT_EQ(det["tabellaSottotipo"], c.tabella) << c.tipo;
      EXPECT_EQ(det["sottotipo"][c.colonna], c.atteso) << c.tipo << " " << c.sottotipo;
      EXPECT_EQ(det["sottotipo"]["document_id"], d["id"]);
    } else {
      EXPECT_TRUE(det["tabellaSottotipo"].is_null());
      EXPECT_TRUE(det["sottotipo"].is_null());
    }
  }
  // Only the "user" manual case sent a language, so exactly one manual row carries it.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_manual WHERE language = 'Italiano'"), 1);

  // A change of type moves the detail row to the new type's table, or drops it.
  Json m = ok(admin_, "documento_crea", R"({"dati":{"documento":{"title":"M","document_type":"manual"}}})");
  const std::string id = json_scrivi(m["id"]);
  // The manual becomes a drawing in the same call that sends sheet_size. The new drawing row gets
  // the default drawing_type "pid" together with the given sheet size.
  ok(admin_, "documento_aggiorna",
     R"({"id":)" + id + R"(,"dati":{"documento":{"document_type":"drawing"},"sottotipo":{"sheet_size":"A1"}}})");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_manual WHERE document_id = " + id), 0);
  EXPECT_EQ(valore("SELECT drawing_type || '/' || sheet_size FROM document_drawing WHERE document_id = " + id), "pid/A1");
  // An update of the existing row writes only what is given.
  ok(admin_, "documento_aggiorna", R"({"id":)" + id + R"(,"dati":{"sottotipo":{"drawing_type":"loop"}}})");
  EXPECT_EQ(valore("SELECT drawing_type || '/' || sheet_size FROM document_drawing WHERE document_id = " + id), "loop/A1");
  ok(admin_, "documento_aggiorna", R"({"id":)" + id + R"(,"dati":{"documento":{"document_type":"report"}}})");
  // Changing the type to report leaves no drawing row behind.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_drawing WHERE document_id = " + id), 0);
  // The rule of the subtype tables reads the same pairs: a generic write into the wrong table is refused.
  EXPECT_EQ(errore(admin_, "entita_crea", R"({"tabella":"document_manual","dati":{"document_id":)" + id + "}}"),
            R"({"key":"validation.document_subtype_mismatch","params":{"expected":"manual"}})");
}

TEST_F(DocumentiComandi, UpdateProposesNumbersWritesOneEditRowAndKeepsProtectedColumns) {
  std::int64_t id = documento("manual", R"(,"document_number":"M-1")");
  const std::string sid = std::to_string(id);
  // Without the key the number stays; "" proposes one from the type given in the same call, else the stored one.
  Json r = ok(pm_, "documento_aggiorna", R"({"id":)" + sid + R"(,"dati":{"documento":{"title":"New"}}})");
  EXPECT_EQ(r["document_number"], "M-1");
  EXPECT_EQ(r["title"], "New");
  // An empty number proposes a new one from the stored type, manual, hence the "MANSF-" prefix.
  r = ok(pm_, "documento_aggiorna", R"({"id":)" + sid + R"(,"dati":{"documento":{"document_number":""}}})");
  EXPECT_TRUE(r["document_number"].get<std::string>().starts_with("MANSF-")) << r["document_number"];
  // A blank number sent together with a new type takes its prefix from that new type: drawing
  // gives "DRAWG-".
  r = ok(pm_, "documento_aggiorna",
         R"({"id":)" + sid + R"(,"dati":{"documento":{"document_number":" ","document_type":"drawing"}}})");
  EXPECT_TRUE(r["document_number"].get<std::string>().starts_with("DRAWG-")) << r["document_number"];
  // Status and protected columns sent by the caller are dropped; the subtype, links and edit row still come.
  const std::string prima = riga(id);
  r = ok(pm_, "documento_aggiorna",
         R"({"id":)" + sid + R"(,"dati":{"documento":{"status":"approved","approved_by":1,"file_sha256":"ab"}}})");
  EXPECT_EQ(riga(id), prima);
  // Four edit rows for four successful updates by pm_, one each; creation writes none.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_access WHERE access_type = 'edit' AND user_uid = 'pm'"), 4);
  EXPECT_EQ(errore(pm_, "documento_aggiorna", R"({"id":999,"dati":{}})"),
            R"({"key":"db.not_found","params":{"entity":"document","id":999}})");
  // An unknown column is refused by name instead of being silently dropped, unlike the protected
  // columns above.
  EXPECT_EQ(errore(pm_, "documento_aggiorna", R"({"id":)" + sid + R"(,"dati":{"documento":{"no_such":1}}})"),
            R"({"key":"db.unknown_field","params":{"field":"no_such"}})");
  // Still four: neither refused update wrote an access row.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_access"), 4);
}

TEST_F(DocumentiComandi, LinksFollowTheLastListGiven) {
  for (int i = 1; i <= 3; ++i) {
    // Three SIFs are created; the assertion pins their ids to 1, 2 and 3 so the link lists below
    // can use literal numbers.
    Json sif = ok(admin_, "entita_crea",
                  R"({"tabella":"sif","dati":{"sif_id":"SIF00)" + std::to_string(i) + R"(","title":"S","sil_target":1}})");
    ASSERT_EQ(sif["id"], i);
  }
  // The list [3,1,3] is stored as [1,3]: the duplicate is dropped and the order is ascending.
  Json d = ok(admin_, "documento_crea", R"({"dati":{"documento":{"title":"T","document_type":"other"},"sif":[3,1,3]}})");
  const std::string id = json_scrivi(d["id"]);
  auto dettaglio = [&] { return ok(admin_, "documento_dettaglio", R"({"id":)" + id + "}"); };
  EXPECT_EQ(dettaglio()["sif"], Json::parse("[1,3]"));
  // Inserted in ascending order.
  EXPECT_EQ(valore("SELECT group_concat(sif_id) FROM (SELECT sif_id FROM document_sif ORDER BY id)"), "1,3");
  // A null list leaves the links exactly as they were, unlike an empty list.
  ok(admin_, "documento_aggiorna", R"({"id":)" + id + R"(,"dati":{"sif":null}})");
  EXPECT_EQ(dettaglio()["sif"], Json::parse("[1,3]"));
  // The row id of the link to SIF 3 is kept so that the next update can be shown to leave it in
  // place.
  const std::string link_3 = valore("SELECT id FROM document_sif WHERE sif_id = 3");
  // Going from [1,3] to [2,3] deletes the link to 1, adds the link to 2 and leaves the link to 3
  // untouched.
  ok(admin_, "documento_aggiorna", R"({"id":)" + id + R"(,"dati":{"sif":[2,3]}})");
  EXPECT_EQ(dettaglio()["sif"], Json::parse("[2,3]"));
  EXPECT_EQ(valore("SELECT id FROM document_sif WHERE sif_id = 3"), link_3);  // kept, not rewritten
  ok(admin_, "documento_aggiorna", R"({"id":)" + id + R"(,"dati":{"sif":[]}})");
  EXPECT_EQ(dettaglio()["sif"], Json::array());
  // The link command: an unknown target fails on its foreign key and changes nothing.
  EXPECT_TRUE(ok(admin_, "documento_imposta_sif", R"({"id":)" + id + R"(,"ids":[2]})").is_null());
  // SIF 99 does not exist, so the call fails on the foreign key and SIF 1 is not linked either.
  // Only the error key is compared, not its details.
  EXPECT_EQ(errore(admin_, "documento_imposta_sif", R"({"id":)" + id + R"(,"ids":[1,99]})").substr(0, 26),
            R"({"key":"db.foreign_key","p)");
  EXPECT_EQ(dettaglio()["sif"], Json::parse("[2]"));
  EXPECT_EQ(errore(admin_, "documento_imposta_hazard", R"({"id":999,"ids":[]})"),
            R"({"key":"db.not_found","params":{"entity":"document","id":999}})");
  // Detail writes a view row only when asked to.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_access WHERE access_type = 'view'"), 0);
  // A guest may read the detail; `registraVista` makes the read log a view row with the guest's
  // uid and ORA.
  ok(ospite_, "documento_dettaglio", R"({"id":)" + id + R"(,"registraVista":true})");
  EXPECT_EQ(valore("SELECT user_uid || ' ' || access_date FROM document_access WHERE access_type = 'view'"),
            std::string("guest ") + ORA);
}

TEST_F(DocumentiComandi, WorkflowTableOfEveryActionFromEveryState) {
  const std::vector<std::string> stati = {"draft", "review", "approved", "active", "archived", "obsolete"};
  // The six states and eight actions give 48 pairs, each run on a fresh document.
  const std::vector<std::string> azioni = {"submit_review", "review", "reject", "approve",
                                           "activate", "archive", "obsolete", "new_revision"};
  // The state each action leads to from each state; "" where it is refused.
  const std::map<std::string, std::vector<std::string>> esiti = {
      {"submit_review", {"review", "", "", "", "", ""}},
      {"review", {"", "review", "", "", "", ""}},
      {"reject", {"", "draft", "", "", "", ""}},
      {"approve", {"", "approved", "", "", "", ""}},
      {"activate", {"", "", "active", "", "", ""}},
      {"archive", {"", "", "archived", "archived", "", ""}},
      {"obsolete", {"obsolete", "obsolete", "obsolete", "obsolete", "obsolete", ""}},
      {"new_revision", {"", "", "draft", "draft", "draft", ""}},
  };
  // Seeded into every date column before an action. Because it differs from ORA, the checks can
  // tell which columns the action rewrote.
  const std::string pre = "2026-01-01T00:00:00.000000Z";
  for (const auto& azione : azioni) {
    for (std::size_t s = 0; s < stati.size(); ++s) {
      SCOPED_TRACE(azione + " from " + stati[s]);
      std::int64_t id = documento();
      // Forces the state and fills reviewer and approver 1, comments 'old' and dates `pre`.
      // effective_date is '2025-12-01' for the even indexes (draft, approved, archived) and NULL
      // for the odd ones, through the 1 or 0 bound as ?3.
      ASSERT_TRUE(c_.esegui_con(
          "UPDATE document SET status = ?1, reviewed_by = 1, review_date = ?2, review_comments = 'old', "
          "approved_by = 1, approval_date = ?2, approval_comments = 'old', revision_date = ?2, "
          "effective_date = CASE WHEN ?3 THEN '2025-12-01' ELSE NULL END WHERE id = ?4",
          {stati[s], pre, std::int64_t{s % 2 == 0}, id}));
      const std::string prima = riga(id);
      auto r = come(ing_, "documento_transizione",
                    R"({"id":)" + std::to_string(id) + R"(,"azione":")" + azione + R"(","commenti":"c"})");
      const std::string atteso = esiti.at(azione)[s];
      // A refused pair must answer with the exact action and state and must leave the snapshot
      // unchanged.
      if (atteso.empty()) {
        EXPECT_EQ(r.testo, R"({"key":"workflow.invalid_transition","params":{"action":")" + azione +
                               R"(","status":")" + stati[s] + "\"}}");
        EXPECT_EQ(riga(id), prima);
        continue;
      }
      ASSERT_EQ(r.tipo, Tipo::json) << r.testo;
      Json d = *json_analizza(r.testo);
      EXPECT_EQ(d["status"], atteso);
      EXPECT_EQ(d["updated_at"], ORA);
      // Review and reject record ing_, ORA and "c" as the review. Approve does the same for the
      // approval. new_revision clears both to null dates and users with "" comments. Any other
      // allowed action keeps the seeded 1, `pre` and 'old'. Example: approve from review keeps
      // reviewed_by 1 and sets approved_by to ing_.id.
      const bool revisione = azione == "review" || azione == "reject";
      EXPECT_EQ(d["reviewed_by"], revisione ? Json(ing_.id) : azione == "new_revision" ? Json() : Json(1));
      EXPECT_EQ(d["review_date"], revisione ? Json(ORA) : azione == "new_revision" ? Json() : Json(pre));
      EXPECT_EQ(d["review_comments"], revisione ? "c" : azione == "new_revision" ? "" : "old");
      EXPECT_EQ(d["approved_by"], azione == "approve" ? Json(ing_.id) : azione == "new_revision" ? Json() : Json(1));
      EXPECT_EQ(d["approval_date"], azione == "approve" ? Json(ORA) : azione == "new_revision" ? Json() : Json(pre));
      EXPECT_EQ(d["approval_comments"], azione == "approve" ? "c" : azione == "new_revision" ? "" : "old");
      // Only submit_review and new_revision rewrite revision_date; every other action keeps `pre`.
      const bool nuova_data = azione == "submit_review" || azione == "new_revision";
      EXPECT_EQ(d["revision_date"], nuova_data ? ORA : pre);
      // Odd indexes were seeded without an effective date, even ones with 2025-12-01.
      const bool data_efficace_vuota = s % 2 != 0;
      EXPECT_EQ(d["effective_date"],
                azione == "activate" && data_efficace_vuota ? Json("2026-05-04")
                : data_efficace_vuota                       ? Json()
                                                            : Json("2025-12-01"));
      // Only an approval logs an access row of type 'approve', exactly one per approval, under the
      // actor's uid.
      EXPECT_EQ(conta("SELECT COUNT(*) FROM document_access WHERE document_id = " + std::to_string(id) +
                      " AND access_type = 'approve' AND user_uid = 'eng'"),
                azione == "approve" ? 1 : 0);
    }
  }
}

TEST_F(DocumentiComandi, ApprovalKeepsNeitherWriteWhenTheAccessRowFails) {
  std::int64_t id = documento();
  // Approval is only allowed from review, so the status is forced there first.
  ASSERT_TRUE(c_.esegui_con("UPDATE document SET status = 'review' WHERE id = ?1", {id}));
  // The program refuses to open a project with a trigger of its own, so the body runs on this connection.
  ASSERT_TRUE(c_.esegui("CREATE TRIGGER no_access BEFORE INSERT ON document_access BEGIN SELECT RAISE(ABORT, 'no'); END"));
  const std::string prima = riga(id);
  // The database function is called on c_ directly, because the trigger lives only on this
  // connection.
  auto r = db::documento_transizione_esegui(c_, admin_, id, db::AzioneDocumento::approve, "ok");
  ASSERT_FALSE(r);
  // The trigger's RAISE message comes back as the detail of a db.constraint error.
  EXPECT_EQ(json_scrivi(errore_in_json(r.error())), R"({"key":"db.constraint","params":{"detail":"no"}})");
  // The status and approval columns are rolled back together with the failed access insert, so the
  // document stays in review.
  EXPECT_EQ(riga(id), prima);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_access"), 0);
}

TEST_F(DocumentiComandi, AttachedFileIsExportedAndOpenedByteForByte) {
  // 70000 bytes following i*31 % 251, zeros included. A byte-for-byte comparison therefore catches
  // any copy that stops at the first NUL.
  std::string contenuto(70000, '\0');
  for (std::size_t i = 0; i < contenuto.size(); ++i) contenuto[i] = static_cast<char>(i * 31 % 251);
  // An upper-case extension is accepted, and the name is stored exactly as given.
  fs::path sorgente = scrivi("Manual.PDF", contenuto);
  Json d = ok(admin_, "documento_crea",
              R"({"dati":{"documento":{"title":"T","document_type":"manual"}},"percorsoFile":)" + q(sorgente) + "}");
  const std::string id = json_scrivi(d["id"]);
  EXPECT_EQ(d["file_name"], "Manual.PDF");
  EXPECT_EQ(d["file_size"], 70000);
  // The stored hash is the lowercase hex SHA-256 of the content, as computed by db::sha256_hex.
  EXPECT_EQ(d["file_sha256"], db::sha256_hex(contenuto));
  // The same content on a second document is one blob.
  Json e = ok(admin_, "documento_crea", R"({"dati":{"documento":{"title":"U","document_type":"report"}}})");
  const std::string id2 = json_scrivi(e["id"]);
  // pm_ attaches identical bytes to another document: the hash is the same, the status stays draft
  // and the blob table still holds one row.
  Json dopo = ok(pm_, "documento_carica_file", R"({"id":)" + id2 + R"(,"percorso":)" + q(scrivi("copy.pdf", contenuto)) + "}");
  EXPECT_EQ(dopo["file_sha256"], d["file_sha256"]);
  EXPECT_EQ(dopo["status"], "draft");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM blob"), 1);
  // Replacing the file keeps the old blob.
  ok(pm_, "documento_carica_file", R"({"id":)" + id2 + R"(,"percorso":)" + q(scrivi("b.txt", "other")) + "}");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM blob"), 2);
  // Two edit rows on the second document, one per upload; its creation wrote none.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_access WHERE access_type = 'edit' AND document_id = " + id2), 2);

  fs::path uscita = cartella_ / "out" / "export.pdf";
  fs::create_directories(uscita.parent_path());
  // A guest, with no writer role, may export. Exporting again to the same path overwrites the file
  // and also replies null.
  EXPECT_TRUE(ok(ospite_, "documento_esporta_file", R"({"id":)" + id + R"(,"destinazione":)" + q(uscita) + "}").is_null());
  EXPECT_EQ(*file_leggi(uscita), contenuto);
  EXPECT_TRUE(ok(ospite_, "documento_esporta_file", R"({"id":)" + id + R"(,"destinazione":)" + q(uscita) + "}").is_null());

  // Openings go through `registro`, which records each path it is handed in `aperti` instead of
  // starting an application.
  LanciatoreRegistro registro;
  LanciatoreInstallato installato(registro);
  EXPECT_TRUE(ok(ospite_, "documento_apri_file", R"({"id":)" + id + "}").is_null());
  ASSERT_EQ(registro.aperti.size(), 1u);
  const fs::path copia = registro.aperti[0];
  // The copy that gets opened lives in cartella_/run/quorvel/, under the first 16 hex characters
  // of the content hash, with the stored file name.
  EXPECT_EQ(copia, cartella_ / "run" / "quorvel" / db::sha256_hex(contenuto).substr(0, 16) / "Manual.PDF");
  EXPECT_EQ(*file_leggi(copia), contenuto);
  // lstat does not follow links, so the checks prove the copy is a regular file with mode 0600
  // inside a directory with mode 0700.
  struct stat st {};
  ASSERT_EQ(::lstat(copia.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::lstat(copia.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  // The access log: two exports and one opening, newest first, bounded by `limite`.
  Json tutti = ok(ospite_, "documento_accessi", R"({"id":)" + id + "}");
  // Two exports and one opening make three rows, and all of them are of type 'download' by the
  // guest.
  ASSERT_EQ(tutti.size(), 3u);
  for (const auto& a : tutti) {
    EXPECT_EQ(json_scrivi(a), std::string(R"({"utente":"guest","tipo":"download","data":")") + ORA + "\"}");
  }
  // A null `limite` means no bound, as a negative one does below.
  EXPECT_EQ(ok(ospite_, "documento_accessi", R"({"id":)" + id + R"(,"limite":null})").size(), 3u);
  // The second document has two edit rows; a limit of 1 returns only one of them.
  EXPECT_EQ(ok(ospite_, "documento_accessi", R"({"id":)" + id2 + R"(,"limite":1})"),
            Json::parse(std::string(R"([{"utente":"pm","tipo":"edit","data":")") + ORA + "\"}]"));
  EXPECT_EQ(ok(ospite_, "documento_accessi", R"({"id":)" + id + R"(,"limite":0})"), Json::array());
  EXPECT_EQ(ok(ospite_, "documento_accessi", R"({"id":)" + id + R"(,"limite":-1})").size(), 3u);
  // An unknown document id gives an empty list, not an error.
  EXPECT_EQ(ok(ospite_, "documento_accessi", R"({"id":999})"), Json::array());
}

TEST_F(DocumentiComandi, RefusedFilesLeaveTheDocumentAsItWas) {
  std::int64_t id = documento();
  const std::string sid = std::to_string(id);
  const std::string prima = riga(id);
  // Uploads as admin_ and returns the error text of a refused upload.
  auto carica = [&](const fs::path& p) {
    return errore(admin_, "documento_carica_file", R"({"id":)" + sid + R"(,"percorso":)" + q(p) + "}");
  };
  EXPECT_EQ(carica(scrivi("tool.exe", "MZ")), R"({"key":"file.extension_not_allowed","params":{"name":"tool.exe"}})");
  // A name without any extension is refused the same way as a forbidden extension.
  EXPECT_EQ(carica(scrivi("noext", "x")), R"({"key":"file.extension_not_allowed","params":{"name":"noext"}})");
  // A sparse file exactly at the bound is taken, one byte more is not.
  fs::path grande = cartella_ / "big.pdf";
  { std::ofstream(grande).put('\0'); }
  fs::resize_file(grande, db::ALLEGATO_MASSIMO_BYTE + 1);
  EXPECT_EQ(carica(grande), R"({"key":"file.too_large","params":{"max":209715200}})");
  // The same bound refuses a creation that carries the file, so no second document is made.
  EXPECT_EQ(errore(admin_, "documento_crea",
                   R"({"dati":{"documento":{"title":"G","document_type":"other"}},"percorsoFile":)" + q(grande) + "}"),
            R"({"key":"file.too_large","params":{"max":209715200}})");
  EXPECT_EQ(riga(id), prima);
  // Neither a blob nor an access row was written by any refused upload.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM blob") + conta("SELECT COUNT(*) FROM document_access"), 0);
  // A valid file does not make up for a missing document.
  EXPECT_EQ(errore(admin_, "documento_carica_file", R"({"id":999,"percorso":)" + q(scrivi("a.pdf", "%")) + "}"),
            R"({"key":"db.not_found","params":{"entity":"document","id":999}})");
  // Exactly at the bound the file is taken, and its full size is stored.
  fs::resize_file(grande, db::ALLEGATO_MASSIMO_BYTE);
  Json d = ok(admin_, "documento_carica_file", R"({"id":)" + sid + R"(,"percorso":)" + q(grande) + "}");
  EXPECT_EQ(d["file_size"], 209715200);
}

TEST_F(DocumentiComandi, ExportsAndOpeningsRefuseWhatTheyCannotServe) {
  std::int64_t id = documento();
  const std::string sid = std::to_string(id);
  // No file: no access row either.
  EXPECT_EQ(errore(admin_, "documento_esporta_file", R"({"id":)" + sid + R"(,"destinazione":"/tmp/x.pdf"})"),
            R"({"key":"document.no_file"})");
  EXPECT_EQ(errore(admin_, "documento_apri_file", R"({"id":999})"),
            R"({"key":"db.not_found","params":{"entity":"document","id":999}})");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_access"), 0);
  // A reference whose content is missing: no access row either.
  ASSERT_TRUE(c_.esegui_con("UPDATE document SET file_sha256 = 'ab' WHERE id = ?1", {id}));
  EXPECT_EQ(errore(admin_, "documento_apri_file", R"({"id":)" + sid + "}"),
            R"({"key":"file.content_missing","params":{"sha256":"ab"}})");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_access"), 0);
  // A real attachment is put in place for the steps below; this upload writes the one edit row
  // counted later.
  ok(admin_, "documento_carica_file", R"({"id":)" + sid + R"(,"percorso":)" + q(scrivi("a.pdf", "%PDF-1.4")) + "}");

  // The open project file is never a destination, not even through a link; the refusal keeps its
  // download row and the project still opens.
  fs::path link = cartella_ / "link.pdf";
  // A symbolic link to the open project file, to show that a link to it is refused too.
  fs::create_symlink(file_, link);
  for (const fs::path& dest : {file_, link}) {
    EXPECT_EQ(errore(admin_, "documento_esporta_file", R"({"id":)" + sid + R"(,"destinazione":)" + q(dest) + "}")
                  .substr(0, 21),
              R"({"key":"io.error","pa)");
  }
  // The project is still readable after both refused exports.
  EXPECT_EQ(ok(admin_, "docmd_leggi", R"({"tipo":"fsmp"})")["kind"], "fsmp");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_access WHERE access_type = 'download'"), 2);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_access WHERE access_type = 'edit'"), 1);

  // A stored name that is not an attachable one is refused before anything is written or launched, a
  // planted link is replaced, never followed, and a failing launcher gives its error.
  LanciatoreRegistro registro;
  LanciatoreInstallato installato(registro);
  // The stored name is changed behind the commands' back, so only the open path can refuse it.
  ASSERT_TRUE(c_.esegui_con("UPDATE document SET file_name = 'x.desktop' WHERE id = ?1", {id}));
  EXPECT_EQ(errore(admin_, "documento_apri_file", R"({"id":)" + sid + "}"),
            R"({"key":"file.extension_not_allowed","params":{"name":"x.desktop"}})");
  // The stored name climbs out with "../"; the opened copy still lands in the hash directory, as
  // p.pdf.
  ASSERT_TRUE(c_.esegui_con("UPDATE document SET file_name = '../../p.pdf' WHERE id = ?1", {id}));
  fs::path sotto = cartella_ / "run" / "quorvel" / db::sha256_hex("%PDF-1.4").substr(0, 16);
  fs::path vittima = scrivi("victim.txt", "keep");
  fs::create_directories(sotto);
  // A link planted where the copy will be written, pointing at a file that must not change.
  fs::create_symlink(vittima, sotto / "p.pdf");
  EXPECT_TRUE(ok(admin_, "documento_apri_file", R"({"id":)" + sid + "}").is_null());
  ASSERT_EQ(registro.aperti.size(), 1u);
  EXPECT_EQ(registro.aperti[0], sotto / "p.pdf");
  EXPECT_FALSE(fs::is_symlink(sotto / "p.pdf"));
  EXPECT_EQ(*file_leggi(sotto / "p.pdf"), "%PDF-1.4");
  EXPECT_EQ(*file_leggi(vittima), "keep");
  registro.fallimento = "no application";
  EXPECT_EQ(errore(admin_, "documento_apri_file", R"({"id":)" + sid + "}"),
            R"({"key":"file.open_failed","params":{"detail":"no application"}})");
  // Five rows: the two refused exports, plus one for each of the three openings above, the refused
  // and the failed one included.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_access WHERE access_type = 'download'"), 5);
}

TEST_F(DocumentiComandi, AFailedExportLeavesTheEarlierFileAndKeepsItsRow) {
  std::int64_t id = documento();
  const std::string sid = std::to_string(id);
  ok(admin_, "documento_carica_file", R"({"id":)" + sid + R"(,"percorso":)" + q(scrivi("a.pdf", "new content")) + "}");
  // The destination already holds "earlier", which must survive every failed attempt.
  fs::path dest = scrivi("dest.pdf", "earlier");
  AmbienteFileGuasti guasti;
  AmbienteFileInstallato installato(guasti);
  std::int64_t tentativi = 0;
  // Fault n makes the n-th file step of the export fail. The loop stops at the first n that no
  // step reaches, which is when the export ran to the end.
  for (std::int64_t n = 1;; ++n) {
    guasti.fallisci_al(n);
    auto r = come(admin_, "documento_esporta_file", R"({"id":)" + sid + R"(,"destinazione":)" + q(dest) + "}");
    ++tentativi;
    // No fault was hit, so every step ran and the export must succeed.
    if (!guasti.colpito()) {
      EXPECT_EQ(r.tipo, Tipo::json) << r.testo;
      break;
    }
    // Syncing the folder after the rename may fail unreported: the new file is then in place.
    EXPECT_EQ(*file_leggi(dest), r.tipo == Tipo::errore ? "earlier" : "new content") << guasti.passo_fallito();
    // Counts the names starting with a dot in cartella_; no such leftover may remain after any
    // failed step.
    std::size_t altri = 0;
    for (const auto& e : fs::directory_iterator(cartella_)) altri += e.path().filename().string().starts_with(".");
    EXPECT_EQ(altri, 0u) << guasti.passo_fallito();
    // Stops the loop if the export never runs out of steps.
    ASSERT_LT(n, 50);
  }
  EXPECT_GT(tentativi, 1);
  EXPECT_EQ(*file_leggi(dest), "new content");
  // Every attempt, failed or not, left exactly one download row.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_access WHERE access_type = 'download'"), tentativi);
}

TEST_F(DocumentiComandi, EveryWriteFailedAtEveryDatabaseStepKeepsAllOrNothing) {
  // A document in review with a manual's detail row, a SIF to link, and the plan approved.
  std::int64_t id = documento("manual", R"(,"document_number":"M-1")");
  // The document is put in review so that the approval case has something to approve.
  ASSERT_TRUE(c_.esegui_con("UPDATE document SET status = 'review' WHERE id = ?1", {id}));
  ok(admin_, "entita_crea", R"({"tabella":"sif","dati":{"sif_id":"SIF001","title":"S","sil_target":1}})");
  // The plan starts approved, so the save and template-restore cases also reopen it.
  ASSERT_TRUE(c_.esegui("UPDATE safety_document SET status = 'approved' WHERE kind = 'fsmp'"));
  const std::string sorgente = q(scrivi("a.pdf", "content"));
  const std::string sid = std::to_string(id);
  // Eight write commands: five on the document register and three on the safety documents.
  const std::pair<const char*, std::string> casi[] = {
      {"documento_crea", R"({"dati":{"documento":{"title":"N","document_type":"drawing","document_number":"D-1"},"sif":[1]},"percorsoFile":)" + sorgente + "}"},
      {"documento_aggiorna", R"({"id":)" + sid + R"(,"dati":{"documento":{"document_type":"drawing"},"sif":[1]}})"},
      {"documento_carica_file", R"({"id":)" + sid + R"(,"percorso":)" + sorgente + "}"},
      {"documento_imposta_sif", R"({"id":)" + sid + R"(,"ids":[1]})"},
      {"documento_transizione", R"({"id":)" + sid + R"(,"azione":"approve","commenti":"c"})"},
      {"docmd_salva", R"({"tipo":"fsmp","dati":{"contenuto":"changed"}})"},
      {"docmd_transizione", R"({"tipo":"srs_overall","azione":"submit_review"})"},
      {"docmd_ripristina_modello", R"({"tipo":"fsmp","lingua":"it"})"},
  };
  // One string joins documents, blob count, access types, subtype rows, links and safety
  // documents. Any partial write by a failed command therefore changes it.
  const std::string stato_sql =
      "SELECT (SELECT json_group_array(json_array(id, document_number, document_type, status, file_sha256, "
      "approved_by, updated_at)) FROM document) || (SELECT COUNT(*) FROM blob) || "
      "(SELECT json_group_array(access_type) FROM document_access) || "
      "(SELECT json_group_array(document_id) FROM document_manual) || "
      "(SELECT json_group_array(document_id) FROM document_drawing) || "
      "(SELECT json_group_array(json_array(document_id, sif_id)) FROM document_sif) || "
      "(SELECT json_group_array(json_array(kind, status, revision, language, length(content))) FROM safety_document)";
  c_ = Connessione();
  // Hands the project file, the state query and the cases to the shared fault helper; each command
  // runs as admin_.
  prova::scritture_guasti_prova(file_, stato_sql, casi,
                                [&](std::string_view comando, const std::string& a) { return come(admin_, comando, a); });
}

// ---- the Markdown safety documents ----

TEST_F(DocumentiComandi, SafetyDocumentWorkflowTableOfEveryActionFromEveryState) {
  // The safety documents have four states.
  const std::vector<std::string> stati = {"draft", "review", "approved", "obsolete"};
  const std::vector<std::string> azioni = {"submit_review", "review", "reject", "approve"};
  // Only draft allows submit_review, and only review allows review, reject and approve; approved
  // and obsolete refuse all four actions.
  const std::map<std::string, std::vector<std::string>> esiti = {
      {"submit_review", {"review", "", "", ""}},
      {"review", {"", "review", "", ""}},
      {"reject", {"", "draft", "", ""}},
      {"approve", {"", "approved", "", ""}},
  };
  for (const auto& azione : azioni) {
    for (std::size_t s = 0; s < stati.size(); ++s) {
      SCOPED_TRACE(azione + " from " + stati[s]);
      // The same srs_overall row is reset before every pair: revision '03', admin_ as reviewer and
      // approver, placeholder dates 'rd' and 'ad', and updated_at 'u'.
      ASSERT_TRUE(c_.esegui_con(
          "UPDATE safety_document SET status = ?1, revision = '03', reviewed_by = ?2, review_date = 'rd', "
          "review_comments = 'old', approved_by = ?2, approval_date = 'ad', approval_comments = 'old', "
          "updated_at = 'u' WHERE kind = 'srs_overall'",
          {stati[s], admin_.id}));
      const std::string prima = valore("SELECT json_object('r', revision, 'u', updated_at, 'rc', review_comments) "
                                       "FROM safety_document WHERE kind = 'srs_overall'");
      // ing_ acts with comment "c", so the changed columns can be told apart from the seeded ones.
      auto r = come(ing_, "docmd_transizione", R"({"tipo":"srs_overall","azione":")" + azione + R"(","commenti":"c"})");
      const std::string atteso = esiti.at(azione)[s];
      if (atteso.empty()) {
        EXPECT_EQ(r.testo, R"({"key":"workflow.invalid_transition","params":{"action":")" + azione +
                               R"(","status":")" + stati[s] + "\"}}");
        EXPECT_EQ(valore("SELECT json_object('r', revision, 'u', updated_at, 'rc', review_comments) "
                         "FROM safety_document WHERE kind = 'srs_overall'"),
                  prima);
        continue;
      }
      ASSERT_EQ(r.tipo, Tipo::json) << r.testo;
      Json d = *json_analizza(r.testo);
      const bool revisione = azione == "review" || azione == "reject";
      EXPECT_EQ(d["status"], atteso);
      // A transition never changes the revision, not even an approval.
      EXPECT_EQ(d["revision"], "03");
      // The reply shows display names, "Name eng" and "Name adm", not user ids.
      EXPECT_EQ(d["reviewedBy"], revisione ? "Name eng" : "Name adm");
      EXPECT_EQ(d["reviewDate"], revisione ? ORA : "rd");
      EXPECT_EQ(d["reviewComments"], revisione ? "c" : "old");
      EXPECT_EQ(d["approvedBy"], azione == "approve" ? "Name eng" : "Name adm");
      EXPECT_EQ(d["approvalDate"], azione == "approve" ? ORA : "ad");
      EXPECT_EQ(d["approvalComments"], azione == "approve" ? "c" : "old");
      EXPECT_EQ(d["updatedAt"], ORA);
      // updatedBy becomes the acting user for every allowed action.
      EXPECT_EQ(d["updatedBy"], "Name eng");
    }
  }
}

TEST_F(DocumentiComandi, SafetyDocumentSavingWritesOnlyChangesAndReopensApprovedOnes) {
  // The table is emptied so that the later count sees only the mark made by this test.
  ASSERT_TRUE(c_.esegui("DELETE FROM dirty_entity"));
  ASSERT_TRUE(c_.esegui("UPDATE safety_document SET status = 'approved', revision = '01', reviewed_by = 1, "
                        "review_date = 'rd', approved_by = 1, approval_date = 'ad', approval_comments = 'fine', "
                        "updated_at = 'before' WHERE kind = 'fsmp'"));
  Json d = ok(pm_, "docmd_leggi", R"({"tipo":"fsmp"})");
  const std::string contenuto = d["content"];
  // Nothing given, or everything as stored: nothing written, no mark, still approved.
  for (const std::string& dati : {std::string("{}"), R"({"titolo":)" + json_scrivi(d["title"]) + R"(,"numero":)" +
                                                        json_scrivi(d["documentNumber"]) + R"(,"contenuto":)" +
                                                        json_scrivi(d["content"]) + "}"}) {
    Json r = ok(pm_, "docmd_salva", R"({"tipo":"fsmp","dati":)" + dati + "}");
    EXPECT_EQ(r, d);
  }
  // Neither save wrote: updated_at still holds the seeded 'before'.
  EXPECT_EQ(valore("SELECT updated_at FROM safety_document WHERE kind = 'fsmp'"), "before");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM dirty_entity"), 0);
  // A blank title is refused even beside a changed content.
  EXPECT_EQ(errore(pm_, "docmd_salva", R"({"tipo":"fsmp","dati":{"titolo":"  ","contenuto":"x"}})"),
            R"({"key":"safety_document.title_required"})");
  // The refused save wrote no part of the call, not even the changed content.
  EXPECT_EQ(valore("SELECT content FROM safety_document WHERE kind = 'fsmp'"), contenuto);
  // One trailing newline is a change: back to draft with the next revision and the review cleared.
  Json r = ok(pm_, "docmd_salva", R"({"tipo":"fsmp","dati":{"contenuto":)" + json_scrivi(Json(contenuto + "\n")) +
                                      R"(,"numero":"  F-7 "}})");
  EXPECT_EQ(r["status"], "draft");
  EXPECT_EQ(r["revision"], "02");
  EXPECT_EQ(r["documentNumber"], "F-7");
  // Reviewer, approver and their dates become null, while the comments become "" rather than null.
  for (const char* k : {"reviewedBy", "reviewDate", "approvedBy", "approvalDate"}) EXPECT_TRUE(r[k].is_null()) << k;
  EXPECT_EQ(r["reviewComments"], "");
  EXPECT_EQ(r["approvalComments"], "");
  EXPECT_EQ(r["updatedBy"], "Name pm");
  // One dirty mark for the one save that wrote.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM dirty_entity WHERE entity = 'safety_document'"), 1);
  // A draft keeps its revision; an empty number empties it.
  r = ok(pm_, "docmd_salva", R"({"tipo":"fsmp","dati":{"titolo":" Plan ","numero":""}})");
  EXPECT_EQ(r["revision"], "02");
  EXPECT_EQ(r["title"], "Plan");
  EXPECT_EQ(r["documentNumber"], "");
}

TEST_F(DocumentiComandi, SafetyDocumentRolesChecksInOrderAndTemplateRestore) {
  // The reply's sixteen keys, in their order.
  std::vector<std::string> chiavi;
  const Json letto = ok(ospite_, "docmd_leggi", R"({"tipo":"fsmp"})");
  // Collects the reply's keys in iteration order, which the comparison below fixes.
  for (auto it = letto.begin(); it != letto.end(); ++it) chiavi.push_back(it.key());
  EXPECT_EQ(chiavi, (std::vector<std::string>{"id", "kind", "documentNumber", "title", "revision", "status",
                                               "language", "content", "reviewedBy", "reviewDate", "reviewComments",
                                               "approvedBy", "approvalDate", "approvalComments", "updatedAt",
                                               "updatedBy"}));
  // Roles by kind.
  EXPECT_EQ(ok(pm_, "docmd_transizione", R"({"tipo":"fsmp","azione":"submit_review"})")["status"], "review");
  // pm_ may not save srs_overall; only the two roles listed may.
  EXPECT_EQ(errore(pm_, "docmd_salva", R"({"tipo":"srs_overall","dati":{"titolo":"X"}})"),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore, safety_engineer"}})");
  EXPECT_EQ(errore(inattivo_, "docmd_salva", R"({"tipo":"fsmp","dati":{}})"), R"({"key":"auth.user_not_active"})");
  // The kind comes first in save and step, for anybody; reading needs no role.
  EXPECT_EQ(errore(ospite_, "docmd_salva", R"({"tipo":"plan","dati":{}})"),
            R"({"key":"safety_document.unknown_kind","params":{"kind":"plan"}})");
  EXPECT_EQ(errore(ospite_, "docmd_transizione", R"({"tipo":"plan","azione":"review"})"),
            R"({"key":"safety_document.unknown_kind","params":{"kind":"plan"}})");
  EXPECT_EQ(errore(ospite_, "docmd_leggi", R"({"tipo":"plan"})"),
            R"({"key":"safety_document.unknown_kind","params":{"kind":"plan"}})");
  // In the restore the administrator comes first, then the language, then the kind.
  EXPECT_EQ(errore(ing_, "docmd_ripristina_modello", R"({"tipo":"plan","lingua":"EN"})"),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore"}})");
  EXPECT_EQ(errore(admin_, "docmd_ripristina_modello", R"({"tipo":"plan","lingua":"EN"})"),
            R"({"key":"safety_document.invalid_language","params":{"language":"EN"}})");
  EXPECT_EQ(errore(admin_, "docmd_ripristina_modello", R"({"tipo":"plan","lingua":"it"})"),
            R"({"key":"safety_document.unknown_kind","params":{"kind":"plan"}})");
  // A draft restore keeps the revision; an approved one goes back to draft with the next, even unchanged.
  Json it = ok(admin_, "docmd_ripristina_modello", R"({"tipo":"srs_overall","lingua":"it"})");
  EXPECT_EQ(it["language"], "it");
  EXPECT_EQ(it["revision"], "01");
  EXPECT_TRUE(it["content"].get<std::string>().find("**[da completare]**") != std::string::npos);
  // Once the document is approved, even an identical restore goes back to draft and moves to
  // revision 02.
  ASSERT_TRUE(c_.esegui("UPDATE safety_document SET status = 'approved' WHERE kind = 'srs_overall'"));
  Json ancora = ok(admin_, "docmd_ripristina_modello", R"({"tipo":"srs_overall","lingua":"it"})");
  EXPECT_EQ(ancora["status"], "draft");
  EXPECT_EQ(ancora["revision"], "02");
  EXPECT_EQ(ancora["content"], it["content"]);
  // A reviewer who no longer exists reads as none; a missing row of a known kind is not found.
  ASSERT_TRUE(c_.esegui("PRAGMA foreign_keys = OFF"));
  ASSERT_TRUE(c_.esegui("UPDATE safety_document SET reviewed_by = 9999 WHERE kind = 'srs_overall'"));
  // The unknown reviewer is read as null rather than as an error.
  EXPECT_TRUE(ok(ospite_, "docmd_leggi", R"({"tipo":"srs_overall"})")["reviewedBy"].is_null());
  // (Opening a project recreates a missing standard document, so the body is asked directly.)
  ASSERT_TRUE(c_.esegui("DELETE FROM safety_document WHERE kind = 'srs_overall'"));
  // Reads the missing row through the database layer on c_; the error names the kind.
  auto mancante = db::documento_sicurezza_leggi(c_, "srs_overall");
  ASSERT_FALSE(mancante);
  EXPECT_EQ(json_scrivi(errore_in_json(mancante.error())),
            R"({"key":"safety_document.not_found","params":{"kind":"srs_overall"}})");
}

}  // namespace
