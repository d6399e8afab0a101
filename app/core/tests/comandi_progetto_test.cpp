// Tests of the commands on an open project, through the dispatcher as the front end calls them: sign-in
// and the session, passwords, user management, the generic entity commands, saved versions and exported
// copies, with every error key these commands name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "app/core/tests/supporto.h"
#include "qrv-base/file.h"
#include "qrv-base/limiti.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-db/utenti/amministratore.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;
using Tipo = RispostaComando::Tipo;

namespace {

// Fixture for the tests below: every test starts from its own copy of a model project, opened
// through the dispatcher and signed in as the administrator with the initial password. Later
// checks that read the file go through a separate connection, not through the app state.
class Progetto : public ::testing::Test {
 protected:
  // The model project is built once for the whole suite and copied into each test's folder, so
  // every test starts from the same file and no test sees another's changes.
  static void SetUpTestSuite() { prova::ModelloProgetto::crea("qrv-cp"); }
  static void TearDownTestSuite() { prova::ModelloProgetto::rimuovi(); }

  // The ASSERTs stop the test at once when opening or signing in fails, since every check below
  // relies on an open project and a signed-in administrator.
  void SetUp() override {
    cartella_ = prova::cartella_temporanea("qrv-cp");
    progetto_ = prova::ModelloProgetto::copia_in(cartella_);
    stato_ = stato_per_cartella(cartella_);
    // A successful open answers with the text "null".
    ASSERT_EQ(ok("progetto_apri", Json{{"percorso", progetto_.string()}}), "null");
    // The sign-in answer is JSON text, so finding the uid field is enough to tell success from the
    // refusal key.
    ASSERT_NE(accedi("admin", amministratore_password_iniziale()).find("\"uid\":\"admin\""), std::string::npos);
  }
  void TearDown() override { fs::remove_all(cartella_); }

  // Routes a command as the front end does. When the dispatcher gives back no answer the
  // expectation fails and an empty RispostaComando is returned, so callers can still read its
  // text.
  RispostaComando invia(std::string_view nome, Json argomenti) {
    auto r = comando_instrada(*stato_, nome, std::move(argomenti));
    EXPECT_TRUE(r) << nome;
    return r ? *r : RispostaComando{};
  }
  // The arguments are written out before they are moved into the call, so that a type mismatch can
  // print what was sent next to the answer. The types are compared as ints so the failure message
  // shows numbers.
  std::string risposta(std::string_view nome, Json argomenti, Tipo tipo) {
    std::string testo_args = json_scrivi(argomenti);
    auto r = invia(nome, std::move(argomenti));
    EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(tipo)) << nome << " " << testo_args << " -> " << r.testo;
    return r.testo;
  }
  // ok expects a JSON answer and errore expects an error answer; both return the text, so a test
  // compares the exact key and params.
  std::string ok(std::string_view n, Json a = Json::object()) { return risposta(n, std::move(a), Tipo::json); }
  std::string errore(std::string_view n, Json a = Json::object()) { return risposta(n, std::move(a), Tipo::errore); }
  // Does not check the answer type: a refused sign-in answers with the refusal key, and the tests
  // compare that text directly.
  std::string accedi(const std::string& uid, const std::string& password) {
    return invia("accedi", Json{{"uid", uid}, {"password", password}}).testo;
  }
  // Creates a user as the signed-in administrator and returns its id.
  std::int64_t utente(const std::string& uid, Json ruoli, bool attivo = true, const std::string& password = "segreta") {
    // Users are active with the password "segreta" unless a test says otherwise.
    Json dati{{"uid", uid}, {"nome", "Utente " + uid}, {"attivo", attivo}, {"ruoli", std::move(ruoli)}};
    std::string r = ok("utente_crea", Json{{"dati", dati}, {"password", password}});
    // utente_crea answers with the new id as a bare number. An error answer is a JSON object, so
    // std::stoll throws on it and the test fails there.
    return std::stoll(r);
  }
  // Reads every sign-in attempt in insertion order as "uid:success:reason", for example
  // "admin:0:wrong_password", straight from the file.
  std::vector<std::string> tentativi() {
    auto c = Connessione::apri(progetto_);
    // The concatenation is done in SQL, so each row comes back as one text column.
    auto st = c->prepara("SELECT user_uid || ':' || success || ':' || failure_reason FROM login_attempt ORDER BY id");
    std::vector<std::string> out;
    while (*st->passo()) out.push_back(st->testo(0));
    return out;
  }
  // Opens a fresh connection for each query and returns its single integer, so the value is what
  // the file holds and not what the app state has cached.
  std::int64_t intero(const std::string& sql) { return *Connessione::apri(progetto_)->intero(sql); }

  // Temporary folder of the test, removed with everything in it by TearDown.
  fs::path cartella_;
  fs::path progetto_;
  // App state that owns the open project and the session; tests read the session from it directly
  // through sessione_copia.
  std::unique_ptr<StatoApp> stato_;
};

// Every refused sign-in gets this same answer, whatever the cause. The cause can be read only in
// login_attempt, as the next test shows.
const std::string NON_VALIDE = R"({"key":"auth.invalid_credentials"})";

}  // namespace

// Five refusals for different causes, then one success, each recorded as one row with its reason.
TEST_F(Progetto, SignInRecordsEveryAttemptAndAnswersOneKeyForEveryRefusal) {
  // This account has the right password but is inactive, so the refusal reason can be told apart
  // from a wrong password.
  utente("inattivo", {"team_member"}, false);
  // An account without password, as an import makes it.
  ASSERT_TRUE(Connessione::apri(progetto_)->esegui(
      "INSERT INTO user_profile (global_uid, user_uid, display_name) VALUES ('g-np', 'senzapw', 'Senza')"));
  // Attempts already in the file, at least the sign-in made by SetUp, so only the new rows are
  // compared.
  std::size_t prima = tentativi().size();

  // The lookup by login name is exact: "Admin" is not "admin" and counts as an unknown user.
  EXPECT_EQ(accedi("Admin", amministratore_password_iniziale()), NON_VALIDE);  // case matters
  EXPECT_EQ(accedi("nessuno", "x"), NON_VALIDE);
  EXPECT_EQ(accedi("inattivo", "segreta"), NON_VALIDE);  // the right password, but inactive
  EXPECT_EQ(accedi("senzapw", ""), NON_VALIDE);
  EXPECT_EQ(accedi("admin", "sbagliata"), NON_VALIDE);
  // A failed sign-in leaves the signed-in user in place.
  EXPECT_EQ(stato_->sessione_copia().attore->uid, "admin");
  // Blanks around the login name, a no-break space and a tab included, are stripped before the
  // lookup. The row below is recorded as plain "admin".
  std::string r = accedi(" \u00A0admin\t", amministratore_password_iniziale());
  EXPECT_TRUE(r.starts_with(R"({"id":1,"uid":"admin","nome":"Administrator","globalUid":")")) << r;
  EXPECT_NE(r.find(R"("ruoli":["amministratore"],"passwordIniziale":true})"), std::string::npos);

  auto t = tentativi();
  // Six attempts give exactly six new rows, the success included.
  ASSERT_EQ(t.size(), prima + 6);
  // The account without a password counts as a wrong password, not as an unknown user. The success
  // is recorded with 1 and an empty reason.
  EXPECT_EQ(std::vector<std::string>(t.begin() + static_cast<long>(prima), t.end()),
            (std::vector<std::string>{"Admin:0:unknown_user", "nessuno:0:unknown_user", "inattivo:0:inactive",
                                      "senzapw:0:wrong_password", "admin:0:wrong_password", "admin:1:"}));

  // A user without roles signs in with an empty list.
  ASSERT_TRUE(Connessione::apri(progetto_)->esegui(
      "DELETE FROM user_role WHERE user_profile_id = (SELECT id FROM user_profile WHERE user_uid = 'inattivo');"
      "UPDATE user_profile SET active = 1 WHERE user_uid = 'inattivo'"));
  // With its roles deleted and its account made active directly in the file, the user still signs
  // in and the answer carries an empty roles list.
  EXPECT_NE(accedi("inattivo", "segreta").find(R"("ruoli":[])"), std::string::npos);

  // Without an open project there is nobody to sign in.
  EXPECT_EQ(ok("progetto_chiudi"), "null");
  // A sign-in with no project open answers with its own key instead of the credentials refusal.
  EXPECT_EQ(accedi("admin", "x"), R"({"key":"project.none_open"})");
}

TEST_F(Progetto, SessionFollowsSignInAndSignOut) {
  // The session names the signed-in actor with id and uid.
  std::string s = ok("sessione");
  EXPECT_NE(s.find(R"("attore":{"id":1,"uid":"admin")"), std::string::npos);
  EXPECT_EQ(ok("esci"), "null");
  // Signed out, the session still gives the project path. With nobody signed in and the admin
  // still holding the initial password, the hint passwordInizialeAmministratore is true.
  EXPECT_EQ(ok("sessione"), R"({"percorso":")" + progetto_.string() +
                                R"(","attore":null,"modificheNonSalvate":0,"passwordInizialeAmministratore":true})");
  // Commands that need a user answer auth.not_logged_in once nobody is signed in.
  EXPECT_EQ(errore("utenti_elenco"), R"({"key":"auth.not_logged_in"})");
  EXPECT_EQ(errore("cambia_password", Json{{"attuale", "a"}, {"nuova", "bbbb"}}), R"({"key":"auth.not_logged_in"})");
  // Signing out with nobody signed in is accepted and answers null.
  EXPECT_EQ(ok("esci"), "null");
}

// The initial password is the same in every project and published in the manual: the session says when the
// administrator still has it (before sign-in) and when the signed-in administrator used it, until changed.
TEST_F(Progetto, FirstSignInWithTheInitialPasswordAsksForANewOne) {
  const std::string iniziale = amministratore_password_iniziale();
  // Each call reparses the session, so each check sees the state after the command before it.
  auto sessione = [&] { return Json::parse(ok("sessione")); };
  EXPECT_NE(accedi("admin", iniziale).find(R"("passwordIniziale":true)"), std::string::npos);
  EXPECT_EQ(sessione()["attore"]["passwordIniziale"], true);
  // The administrator hint is false while anybody is signed in, even the administrator who still
  // uses the initial password.
  EXPECT_EQ(sessione()["passwordInizialeAmministratore"], false);  // somebody is signed in
  // Another administrator and a team member, both given the initial password by the administrator.
  utente("capo", Json{"amministratore"}, true, iniziale);
  utente("tecnico", Json{"team_member"}, true, iniziale);

  // Choosing the initial password again is refused and changes nothing; a password of one's own ends the request.
  EXPECT_EQ(errore("cambia_password", Json{{"attuale", iniziale}, {"nuova", iniziale}}), R"({"key":"auth.password_unchanged"})");
  EXPECT_EQ(sessione()["attore"]["passwordIniziale"], true);
  EXPECT_EQ(ok("cambia_password", Json{{"attuale", iniziale}, {"nuova", "propria1"}}), "null");
  EXPECT_EQ(sessione()["attore"]["passwordIniziale"], false);
  EXPECT_EQ(ok("esci"), "null");
  // The administrator no longer has the initial password, so the hint stays false after signing
  // out.
  EXPECT_EQ(sessione()["passwordInizialeAmministratore"], false);
  EXPECT_EQ(sessione()["attore"], nullptr);

  struct Caso {
    const char* uid;
    std::string password;
    bool iniziale;
  };
  // The flag in the sign-in answer and in the session is true only for capo, an administrator with
  // the initial password. tecnico has the same password but is not an administrator. admin has
  // changed it.
  for (const Caso& caso : {Caso{"admin", "propria1", false}, Caso{"capo", iniziale, true}, Caso{"tecnico", iniziale, false}}) {
    Json r = Json::parse(accedi(caso.uid, caso.password));
    EXPECT_EQ(r["passwordIniziale"], caso.iniziale) << caso.uid;
    EXPECT_EQ(sessione()["attore"]["passwordIniziale"], caso.iniziale) << caso.uid;
  }

  // An administrator account without the initial password, or none at all, gives no hint.
  EXPECT_EQ(ok("esci"), "null");
  // With no password hash on the admin account there is no hint, although capo still holds the
  // initial password.
  ASSERT_TRUE(Connessione::apri(progetto_)->esegui("UPDATE user_profile SET password_hash = NULL WHERE user_uid = 'admin'"));
  EXPECT_EQ(sessione()["passwordInizialeAmministratore"], false);
  // With no account named "admin" the hint is false as well. It depends on that account only, not
  // on capo.
  ASSERT_TRUE(Connessione::apri(progetto_)->esegui("UPDATE user_profile SET user_uid = 'root' WHERE user_uid = 'admin'"));
  EXPECT_EQ(sessione()["passwordInizialeAmministratore"], false);
}

TEST_F(Progetto, ChangingTheOwnPassword) {
  std::string iniziale = amministratore_password_iniziale();
  // The length comes first, even with a wrong current password.
  EXPECT_EQ(errore("cambia_password", Json{{"attuale", "sbagliata"}, {"nuova", "abc"}}),
            R"({"key":"auth.password_too_short","params":{"min":4}})");
  // With a long enough new password the wrong current password is refused next.
  EXPECT_EQ(errore("cambia_password", Json{{"attuale", "sbagliata"}, {"nuova", "abcd"}}), R"({"key":"auth.wrong_current_password"})");
  // The current password is confirmed before the two are compared, so the refusal tells nothing about it.
  EXPECT_EQ(errore("cambia_password", Json{{"attuale", "sbagliata"}, {"nuova", "sbagliata"}}),
            R"({"key":"auth.wrong_current_password"})");
  // Four characters of eight bytes are enough; surrounding blanks belong to the password.
  EXPECT_EQ(ok("cambia_password", Json{{"attuale", iniziale}, {"nuova", " \u00E8\u00E9\u00F2 "}}), "null");
  // The password is not trimmed: the same characters without the blanks are refused.
  EXPECT_EQ(accedi("admin", "\u00E8\u00E9\u00F2"), NON_VALIDE);
  EXPECT_NE(accedi("admin", " \u00E8\u00E9\u00F2 ").find("\"uid\":\"admin\""), std::string::npos);
  EXPECT_EQ(intero("SELECT COUNT(*) FROM dirty_entity WHERE entity = 'user_profile' AND entity_id = 1"), 1);  // the seed's mark only

  // A user deactivated after signing in can do nothing in the project, changing the password included.
  utente("mario", {"team_member"});
  EXPECT_NE(accedi("mario", "segreta").find("mario"), std::string::npos);
  // Any user, not only an administrator with the initial password, must choose a password other than the current.
  EXPECT_EQ(errore("cambia_password", Json{{"attuale", "segreta"}, {"nuova", "segreta"}}), R"({"key":"auth.password_unchanged"})");
  // Deactivated directly in the file while signed in. The next command checks the user again and
  // refuses.
  ASSERT_TRUE(Connessione::apri(progetto_)->esegui("UPDATE user_profile SET active = 0 WHERE user_uid = 'mario'"));
  EXPECT_EQ(errore("cambia_password", Json{{"attuale", "segreta"}, {"nuova", "nuova1"}}), R"({"key":"auth.user_not_active"})");
}

TEST_F(Progetto, CreatingUsersAndItsChecksInOrder) {
  // Each call expects an error, so the checks below show their order: every argument except the
  // one under test would also pass.
  auto crea = [&](Json dati, std::string password = "segreta") {
    return errore("utente_crea", Json{{"dati", std::move(dati)}, {"password", std::move(password)}});
  };
  // The uid is blank after trimming, and that refusal comes first although the name and the roles
  // are invalid too.
  EXPECT_EQ(crea(Json{{"uid", " "}, {"nome", ""}, {"ruoli", Json::array()}}), R"({"key":"user.uid_required"})");
  EXPECT_EQ(crea(Json{{"uid", "u"}, {"nome", " "}}), R"({"key":"user.name_required"})");
  EXPECT_EQ(crea(Json{{"uid", "u"}, {"nome", "U"}}), R"({"key":"user.roles_required"})");
  // Role names are compared exactly, so the capitalised name is unknown and is named in the
  // params.
  EXPECT_EQ(crea(Json{{"uid", "u"}, {"nome", "U"}, {"ruoli", {"team_member", "Amministratore"}}}),
            R"({"key":"user.unknown_role","params":{"role":"Amministratore"}})");
  // The password length is checked after the fields of the user.
  EXPECT_EQ(crea(Json{{"uid", "u"}, {"nome", "U"}, {"ruoli", {"team_member"}}}, "abc"),
            R"({"key":"auth.password_too_short","params":{"min":4}})");
  // The uid is trimmed before the uniqueness check, and the key names the trimmed uid.
  EXPECT_EQ(crea(Json{{"uid", " admin "}, {"nome", "U"}, {"ruoli", {"team_member"}}}),
            R"({"key":"user.uid_taken","params":{"uid":"admin"}})");
  std::int64_t utenti_prima = intero("SELECT COUNT(*) FROM user_profile");
  // A repeated role passes validation but fails on the database's unique constraint. Its detail
  // text is not compared.
  EXPECT_TRUE(crea(Json{{"uid", "doppio"}, {"nome", "D"}, {"ruoli", {"team_member", "team_member"}}})
                  .starts_with(R"({"key":"db.unique","params":{"detail":)"));
  // The failed insert of the role leaves no profile row behind.
  EXPECT_EQ(intero("SELECT COUNT(*) FROM user_profile"), utenti_prima);

  // Stored trimmed; a login name differing only in case is another account; no "attivo" means inactive.
  std::string id = ok("utente_crea", Json{{"dati", {{"uid", " ADMIN "}, {"nome", " Anna "}, {"email", " a@b.it "}, {"ruoli", {"team_member"}}}},
                                          {"password", "segreta"}});
  auto c = Connessione::apri(progetto_);
  EXPECT_EQ(**c->testo_opzionale("SELECT user_uid || '|' || display_name || '|' || email || '|' || active FROM user_profile WHERE id = ?1",
                                  {std::stoll(id)}),
            "ADMIN|Anna|a@b.it|0");
  // The new account marks two rows as changed: the profile and its one role row.
  EXPECT_EQ(*c->intero("SELECT COUNT(*) FROM dirty_entity WHERE entity IN ('user_profile', 'user_role') AND entity_id IN "
                       "(?1, (SELECT rowid FROM user_role WHERE user_profile_id = ?1))",
                       {std::stoll(id)}),
            2);
  // Created without "attivo", the account is inactive and refused with the common key.
  EXPECT_EQ(accedi("ADMIN", "segreta"), NON_VALIDE);  // inactive

  // The list: every account, ordered by display name without regard to case, for any signed-in user.
  utente("zeta", {"team_member", "safety_engineer"});
  EXPECT_NE(accedi("zeta", "segreta").find("zeta"), std::string::npos);
  std::string elenco = ok("utenti_elenco");
  // The display names come in order: "Administrator", "Anna", "Utente zeta".
  EXPECT_LT(elenco.find("\"Administrator\""), elenco.find("\"Anna\""));
  EXPECT_LT(elenco.find("\"Anna\""), elenco.find("\"Utente zeta\""));
  // Fields never given are listed as empty strings. haPassword tells whether a hash is stored
  // without showing it.
  EXPECT_NE(elenco.find(R"("email":"a@b.it","jobTitle":"","department":"","phone":"","attivo":false,"haPassword":true,"ruoli":["team_member"]})"),
            std::string::npos);
  // The roles were given as team_member then safety_engineer and come back sorted by name.
  EXPECT_NE(elenco.find(R"("ruoli":["safety_engineer","team_member"])"), std::string::npos);

  // Only an active administrator may create.
  EXPECT_EQ(crea(Json{{"uid", "x"}, {"nome", "X"}, {"ruoli", {"team_member"}}}),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore"}})");
  // Both inactive and not an administrator: the answer is user_not_active, so activity is checked
  // before the role.
  ASSERT_TRUE(Connessione::apri(progetto_)->esegui("UPDATE user_profile SET active = 0 WHERE user_uid = 'zeta'"));
  EXPECT_EQ(crea(Json{{"uid", "x"}, {"nome", "X"}, {"ruoli", {"team_member"}}}), R"({"key":"auth.user_not_active"})");
  // A deactivated user can no longer read the project either, nor save a version.
  for (const char* comando : {"utenti_elenco", "versioni_elenco"}) {
    EXPECT_EQ(errore(comando), R"({"key":"auth.user_not_active"})") << comando;
  }
  EXPECT_EQ(errore("entita_elenco", Json{{"tabella", "hazard"}}), R"({"key":"auth.user_not_active"})");
  EXPECT_EQ(errore("versione_salva", Json{{"messaggio", "x"}}), R"({"key":"auth.user_not_active"})");
}

// The connection of a command, its prepared statements and the check of the signed-in user are kept for
// the next command on an unchanged file; every answer still comes from the file as it is then: the
// program's own write, another program's change, and the signed-in administrator deactivated by their own
// command.
TEST_F(Progetto, TheNextCommandSeesEveryChangeThroughTheKeptConnection) {
  // Lists the hazard categories through the generic command. At the start none is named "Nuova".
  const Json elenca{{"tabella", "hazard_category"}};
  EXPECT_EQ(ok("entita_elenco", elenca).find("Nuova"), std::string::npos);
  ok("entita_crea", Json{{"tabella", "hazard_category"}, {"dati", {{"name", "Nuova"}}}});
  EXPECT_NE(ok("entita_elenco", elenca).find(R"("name":"Nuova")"), std::string::npos);
  // A change made by another connection, as another program would make it.
  ASSERT_TRUE(Connessione::apri(progetto_)->esegui("UPDATE hazard_category SET name = 'Da fuori' WHERE name = 'Nuova'"));
  // The next listing shows the outside change and nothing of the old name.
  const std::string dopo = ok("entita_elenco", elenca);
  EXPECT_NE(dopo.find(R"("name":"Da fuori")"), std::string::npos) << dopo;
  EXPECT_EQ(dopo.find("Nuova"), std::string::npos);

  // A second active administrator, so admin may deactivate itself without hitting user.last_admin.
  utente("vice", {"amministratore"});
  EXPECT_EQ(ok("utente_aggiorna", Json{{"id", 1}, {"dati", {{"uid", "admin"}, {"nome", "A"}, {"attivo", false},
                                                             {"ruoli", {"amministratore"}}}}}),
            "null");
  // The command after the self-deactivation is refused, so the kept user check reads the new
  // state.
  EXPECT_EQ(errore("entita_elenco", elenca), R"({"key":"auth.user_not_active"})");
}

TEST_F(Progetto, UpdatingUsersKeepsOneActiveAdministrator) {
  // Returns the text whatever the answer type, since these calls mix successes and refusals.
  auto aggiorna = [&](std::int64_t id, Json dati) { return invia("utente_aggiorna", Json{{"id", id}, {"dati", std::move(dati)}}).testo; };
  // The last active administrator can lose neither the role nor the activity.
  EXPECT_EQ(aggiorna(1, Json{{"uid", "admin"}, {"nome", "A"}, {"attivo", true}, {"ruoli", {"team_member"}}}), R"({"key":"user.last_admin"})");
  // Deactivating the only active administrator is refused as well.
  EXPECT_EQ(aggiorna(1, Json{{"uid", "admin"}, {"nome", "A"}, {"attivo", false}, {"ruoli", {"amministratore"}}}), R"({"key":"user.last_admin"})");
  // After both refusals the role row is still there.
  EXPECT_EQ(intero("SELECT COUNT(*) FROM user_role WHERE user_profile_id = 1 AND role = 'amministratore'"), 1);

  std::int64_t anna = utente("anna", {"team_member"});
  // Id 999 does not exist, but the taken uid is reported first.
  EXPECT_EQ(aggiorna(999, Json{{"uid", "anna"}, {"nome", "X"}, {"ruoli", {"team_member"}}}),
            R"({"key":"user.uid_taken","params":{"uid":"anna"}})");  // a taken name wins over a missing id
  EXPECT_EQ(aggiorna(999, Json{{"uid", "libero"}, {"nome", "X"}, {"ruoli", {"team_member"}}}), R"({"key":"user.not_found"})");

  // The same values again: still marked; a role kept keeps its global id.
  std::string uid_ruolo = ***Connessione::apri(progetto_)->testo_opzionale(
      "SELECT global_uid FROM user_role WHERE user_profile_id = ?1", {anna});
  // Clears the change marks so only those of the next update are counted.
  ASSERT_TRUE(Connessione::apri(progetto_)->esegui("DELETE FROM dirty_entity"));
  // The update sends the values the account already has.
  EXPECT_EQ(aggiorna(anna, Json{{"uid", "anna"}, {"nome", "Utente anna"}, {"attivo", true}, {"ruoli", {"team_member"}}}), "null");
  // The profile is marked again even though nothing changed.
  EXPECT_EQ(intero("SELECT COUNT(*) FROM dirty_entity WHERE entity = 'user_profile'"), 1);
  // The role that stays is not marked, and the next check shows its global_uid is the same, so it
  // was kept rather than replaced.
  EXPECT_EQ(intero("SELECT COUNT(*) FROM dirty_entity WHERE entity = 'user_role'"), 0);
  EXPECT_EQ(**Connessione::apri(progetto_)->testo_opzionale("SELECT global_uid FROM user_role WHERE user_profile_id = ?1", {anna}),
            uid_ruolo);

  // With a second administrator, the signed-in one may give up the role: the session follows at once.
  EXPECT_EQ(aggiorna(anna, Json{{"uid", "anna"}, {"nome", "Anna"}, {"attivo", true}, {"ruoli", {"amministratore"}}}), "null");
  // The signed-in account renames and demotes itself.
  EXPECT_EQ(aggiorna(1, Json{{"uid", "capo"}, {"nome", "Capo"}, {"attivo", true}, {"ruoli", {"team_member"}}}), "null");
  // The session's actor already shows the new uid, name and roles without signing in again.
  Attore a = *stato_->sessione_copia().attore;
  EXPECT_EQ(a.uid, "capo");
  EXPECT_EQ(a.nome, "Capo");
  EXPECT_EQ(a.ruoli, std::vector<std::string>{"team_member"});
  // The demoted session can no longer create users.
  EXPECT_EQ(errore("utente_crea", Json{{"dati", {{"uid", "x"}, {"nome", "X"}, {"ruoli", {"team_member"}}}}, {"password", "segreta"}}),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore"}})");
}

TEST_F(Progetto, ResettingPasswords) {
  // An account added directly, as an import would add it: no password, no active column given, one
  // role.
  ASSERT_TRUE(Connessione::apri(progetto_)->esegui(
      "INSERT INTO user_profile (global_uid, user_uid, display_name) VALUES ('g-np', 'importato', 'Importato');"
      "INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (last_insert_rowid(), 'team_member', 'g-r')"));
  std::int64_t id = intero("SELECT id FROM user_profile WHERE user_uid = 'importato'");
  // Listed as active with haPassword false, so the active column defaults to true here.
  EXPECT_NE(ok("utenti_elenco").find(R"("uid":"importato","nome":"Importato","email":"","jobTitle":"","department":"","phone":"","attivo":true,"haPassword":false)"),
            std::string::npos);
  // The same length rule as for one's own password applies to a reset.
  EXPECT_EQ(errore("utente_reimposta_password", Json{{"id", id}, {"nuova", "abc"}}), R"({"key":"auth.password_too_short","params":{"min":4}})");
  // The length is fine, so the missing id is reported.
  EXPECT_EQ(errore("utente_reimposta_password", Json{{"id", 999}, {"nuova", "abcd"}}), R"({"key":"user.not_found"})");
  EXPECT_EQ(ok("utente_reimposta_password", Json{{"id", id}, {"nuova", "abcd"}}), "null");
  // The reset password works at once for sign-in, and this sign-in makes the imported team member
  // the session's user.
  EXPECT_NE(accedi("importato", "abcd").find("importato"), std::string::npos);
  // As a team member the session may not reset passwords, not even for account 1.
  EXPECT_EQ(errore("utente_reimposta_password", Json{{"id", 1}, {"nuova", "abcd"}}), R"({"key":"auth.forbidden","params":{"roles":"amministratore"}})");
}

TEST_F(Progetto, OversizedPasswordsNamesAndMessagesChangeNothing) {
  const std::string iniziale = amministratore_password_iniziale();
  // One character over the password bound.
  const std::string password_lunga(PASSWORD_MAX + 1, 'p');
  // The max param of io.too_large carries the bound that was exceeded: the password bound here,
  // the name bound in troppo_nome.
  const std::string troppo_password = R"({"key":"io.too_large","params":{"max":1024}})";
  const std::string troppo_nome = R"({"key":"io.too_large","params":{"max":4096}})";
  const Json dati{{"uid", "nuovo"}, {"nome", "Nuovo"}, {"attivo", true}, {"ruoli", {"team_member"}}};
  // Counts taken before the oversized commands, compared after them to show nothing was written.
  const std::int64_t tentativi_prima = intero("SELECT COUNT(*) FROM login_attempt");
  const std::int64_t utenti_prima = intero("SELECT COUNT(*) FROM user_profile");
  const std::int64_t versioni_prima = intero("SELECT COUNT(*) FROM version");

  struct Caso {
    const char* comando;
    Json argomenti;
    std::string atteso;
  };
  // A display name one character over the name bound, with every other field valid.
  Json dati_nome_lungo = dati;
  dati_nome_lungo["nome"] = std::string(NOME_MAX + 1, 'n');
  // One case per bounded argument of each command. The first password is 50 << 20 bytes, that is
  // 50 MiB, far over the bound. Both the current and the new password are bounded when changing
  // one's own.
  const Caso casi[] = {
      {"accedi", Json{{"uid", "admin"}, {"password", std::string(50u << 20, 'p')}}, troppo_password},
      {"accedi", Json{{"uid", std::string(NOME_MAX + 1, 'u')}, {"password", iniziale}}, troppo_nome},
      {"cambia_password", Json{{"attuale", iniziale}, {"nuova", password_lunga}}, troppo_password},
      {"cambia_password", Json{{"attuale", password_lunga}, {"nuova", "abcd"}}, troppo_password},
      {"utente_crea", Json{{"dati", dati}, {"password", password_lunga}}, troppo_password},
      {"utente_crea", Json{{"dati", dati_nome_lungo}, {"password", "segreta"}}, troppo_nome},
      {"utente_aggiorna", Json{{"id", 1}, {"dati", dati_nome_lungo}}, troppo_nome},
      {"utente_reimposta_password", Json{{"id", 1}, {"nuova", password_lunga}}, troppo_password},
      {"versione_salva", Json{{"messaggio", std::string(TESTO_LUNGO_MAX + 1, 'm')}}, R"({"key":"io.too_large","params":{"max":1048576}})"},
  };
  // Each oversized argument gives io.too_large before any other check of its command.
  for (const auto& c : casi) EXPECT_EQ(errore(c.comando, c.argomenti), c.atteso) << c.comando;

  // No attempt recorded, no account or version written, the password unchanged.
  EXPECT_EQ(intero("SELECT COUNT(*) FROM login_attempt"), tentativi_prima);
  EXPECT_EQ(intero("SELECT COUNT(*) FROM user_profile"), utenti_prima);
  EXPECT_EQ(intero("SELECT COUNT(*) FROM version"), versioni_prima);
  // The oversized update of account 1 left its display name as it was.
  EXPECT_EQ(intero("SELECT COUNT(*) FROM user_profile WHERE display_name = 'Administrator'"), 1);
  // The initial password still signs in, so neither oversized change reached the file.
  EXPECT_NE(accedi("admin", iniziale).find("\"uid\":\"admin\""), std::string::npos);

  // A password of exactly the bound is a password like any other.
  const std::string al_limite(PASSWORD_MAX, 'q');
  EXPECT_EQ(ok("cambia_password", Json{{"attuale", iniziale}, {"nuova", al_limite}}), "null");
  EXPECT_NE(accedi("admin", al_limite).find("\"uid\":\"admin\""), std::string::npos);
}

TEST_F(Progetto, NamesAndCodesKeepTheirLimitInTheGenericWrites) {
  const std::string troppo_nome = R"({"key":"io.too_large","params":{"max":4096}})";
  // One character over and exactly at the name bound. Both are ASCII, so the characters SQLite's
  // length() counts match the bytes.
  const std::string lungo(NOME_MAX + 1, 'n'), al_limite(NOME_MAX, 'n');
  // The project table has one row here, and its id is read for the generic commands.
  const std::int64_t progetto = intero("SELECT id FROM project");
  const Json pericolo{{"hazard_id", "HZ001"}, {"title", "T"}, {"severity", 2}, {"likelihood", 2}};
  // The new hazard's id comes from the create answer's "id" field.
  const std::int64_t hz = json_analizza(ok("entita_crea", Json{{"tabella", "hazard"}, {"dati", pericolo}}))->at("id");
  Json pericolo_lungo = pericolo;
  pericolo_lungo["hazard_id"] = "HZ002";
  pericolo_lungo["title"] = lungo;
  // Snapshots compared after the refused writes to show that nothing changed.
  const std::string progetto_prima = ok("entita_leggi", Json{{"tabella", "project"}, {"id", progetto}});
  const std::string pericoli_prima = ok("entita_elenco", Json{{"tabella", "hazard"}});

  struct Caso {
    const char* tabella;
    std::int64_t id;
    const char* campo;
  };
  // Name, project code and hazard title are all bounded like names when written through the
  // generic update.
  for (const Caso& c : {Caso{"project", progetto, "name"}, Caso{"project", progetto, "project_code"},
                        Caso{"hazard", hz, "title"}}) {
    EXPECT_EQ(errore("entita_aggiorna", Json{{"tabella", c.tabella}, {"id", c.id}, {"dati", {{c.campo, lungo}}}}),
              troppo_nome)
        << c.campo;
  }
  // A create with an oversized title is refused too, and the hazard is not added.
  EXPECT_EQ(errore("entita_crea", Json{{"tabella", "hazard"}, {"dati", pericolo_lungo}}), troppo_nome);
  EXPECT_EQ(ok("entita_leggi", Json{{"tabella", "project"}, {"id", progetto}}), progetto_prima);
  EXPECT_EQ(ok("entita_elenco", Json{{"tabella", "hazard"}}), pericoli_prima);
  // A description is a long text, not a name.
  EXPECT_NE(ok("entita_aggiorna", Json{{"tabella", "project"}, {"id", progetto}, {"dati", {{"description", lungo}}}}), "");

  // Exactly the limit is a name like any other.
  ok("entita_aggiorna", Json{{"tabella", "project"}, {"id", progetto}, {"dati", {{"name", al_limite}}}});
  ok("entita_aggiorna", Json{{"tabella", "hazard"}, {"id", hz}, {"dati", {{"title", al_limite}}}});
  EXPECT_EQ(intero("SELECT length(name) FROM project"), static_cast<std::int64_t>(NOME_MAX));
  EXPECT_EQ(intero("SELECT length(title) FROM hazard"), static_cast<std::int64_t>(NOME_MAX));
}

TEST_F(Progetto, ErrorsEchoOnlyAShortPrefixOfWhatWasSent) {
  // A login name within its bound but far longer than any message shows.
  const std::string lungo(1000, 'u');
  // The first creation succeeds, so the second one below hits uid_taken with the long uid.
  utente(lungo, {"team_member"});
  std::string r = errore("utente_crea", Json{{"dati", {{"uid", lungo}, {"nome", "X"}, {"ruoli", {"team_member"}}}}, {"password", "segreta"}});
  // The echoed uid is cut to PARAMETRO_ERRORE_MAX characters followed by a single ellipsis
  // character.
  EXPECT_EQ(r, R"({"key":"user.uid_taken","params":{"uid":")" + std::string(PARAMETRO_ERRORE_MAX, 'u') + "\u2026\"}}");
}

TEST_F(Progetto, GenericEntityCommands) {
  // filtri must be an object. An array is refused, while null and an empty object are accepted
  // further down.
  EXPECT_EQ(errore("entita_elenco", Json{{"tabella", "hazard"}, {"filtri", Json::array()}}), R"({"key":"json.object_expected"})");
  EXPECT_EQ(errore("entita_elenco", Json{{"tabella", "nessuna"}}), R"({"key":"db.unknown_entity","params":{"entity":"nessuna"}})");
  EXPECT_EQ(errore("entita_crea", Json{{"tabella", "hazard_category"}, {"dati", "x"}}), R"({"key":"json.object_expected"})");
  // Some tables refuse creation or deletion through the generic commands by name, with their own
  // keys.
  EXPECT_EQ(errore("entita_crea", Json{{"tabella", "project"}, {"dati", Json::object()}}),
            R"({"key":"db.create_not_allowed","params":{"entity":"project"}})");
  EXPECT_EQ(errore("entita_elimina", Json{{"tabella", "risk_matrix"}, {"id", 1}}),
            R"({"key":"db.delete_not_allowed","params":{"entity":"risk_matrix"}})");
  // user_profile is not an entity of the generic commands, yet its history can be asked for: it is
  // empty until a version is saved.
  EXPECT_EQ(errore("entita_leggi", Json{{"tabella", "user_profile"}, {"id", 1}}), R"({"key":"db.unknown_entity","params":{"entity":"user_profile"}})");
  // login_attempt has no history, so it is unknown to storia_entita.
  EXPECT_EQ(errore("storia_entita", Json{{"tabella", "login_attempt"}, {"id", 1}}), R"({"key":"db.unknown_table","params":{"table":"login_attempt"}})");
  EXPECT_EQ(ok("storia_entita", Json{{"tabella", "user_profile"}, {"id", 1}}), "[]");

  // An "id" in the data is ignored on create.
  std::string riga = ok("entita_crea", Json{{"tabella", "hazard_category"}, {"dati", {{"name", "Chimico"}, {"id", 77}}}});
  auto letta = *json_analizza(riga);
  std::int64_t id = letta["id"].get<std::int64_t>();
  EXPECT_NE(id, 77);  // the id is the layer's, never the caller's
  // Reading the new row gives exactly the text the create answered.
  EXPECT_EQ(ok("entita_leggi", Json{{"tabella", "hazard_category"}, {"id", id}}), riga);
  // A misspelt field is refused and named, not ignored.
  EXPECT_EQ(errore("entita_aggiorna", Json{{"tabella", "hazard_category"}, {"id", id}, {"dati", {{"nme", "x"}}}}),
            R"({"key":"db.unknown_field","params":{"field":"nme"}})");
  std::string aggiornata = ok("entita_aggiorna", Json{{"tabella", "hazard_category"}, {"id", id}, {"dati", {{"name", "Chimico 2"}}}});
  EXPECT_NE(aggiornata.find(R"("name":"Chimico 2")"), std::string::npos);
  // A filter on the name gives exactly the updated row, in the same text as the update answer.
  EXPECT_EQ(ok("entita_elenco", Json{{"tabella", "hazard_category"}, {"filtri", {{"name", "Chimico 2"}}}}), "[" + aggiornata + "]");
  std::string tutte = ok("entita_elenco", Json{{"tabella", "hazard_category"}});
  // An empty filter object lists the same rows as no filter at all.
  EXPECT_EQ(ok("entita_elenco", Json{{"tabella", "hazard_category"}, {"filtri", Json::object()}}), tutte);
  EXPECT_NE(tutte.find(aggiornata), std::string::npos);
  EXPECT_EQ(ok("entita_elimina", Json{{"tabella", "hazard_category"}, {"id", id}}), "null");
  // A second delete of the same id answers not_found with the table and the id.
  EXPECT_EQ(errore("entita_elimina", Json{{"tabella", "hazard_category"}, {"id", id}}),
            R"({"key":"db.not_found","params":{"entity":"hazard_category","id":)" + std::to_string(id) + "}}");

  // A team member reads every table but cannot write where the table's roles leave that role out.
  utente("tm", {"team_member"});
  accedi("tm", "segreta");
  // A null filter is accepted, and the answer is a JSON array.
  EXPECT_EQ(ok("entita_elenco", Json{{"tabella", "setting"}, {"filtri", nullptr}}).front(), '[');
  // The forbidden key lists every role the table allows to write.
  EXPECT_EQ(errore("entita_crea", Json{{"tabella", "hazard_category"}, {"dati", {{"name", "X"}}}}),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore, project_manager, safety_engineer"}})");
}

TEST_F(Progetto, SavingAndReadingVersions) {
  // Any signed-in user may save; the author is the display name.
  utente("tm", {"team_member"});
  accedi("tm", "segreta");
  // The message is stored trimmed, as the listing below shows.
  std::string salvata = ok("versione_salva", Json{{"messaggio", "  Prima versione  "}});
  auto esito = *json_analizza(salvata);
  ASSERT_TRUE(esito["versionUid"].is_string());
  // The project starts with change marks, so the first save versions at least one entity.
  EXPECT_GT(esito["entitaVersionate"].get<std::int64_t>(), 0);
  // With nothing left marked, a save writes no version: null uid and zero counts. The empty
  // message is accepted.
  EXPECT_EQ(ok("versione_salva", Json{{"messaggio", ""}}), R"({"versionUid":null,"entitaVersionate":0,"entitaSenzaModificheNette":0})");
  // After saving, the session reports no unsaved changes.
  EXPECT_EQ(ok("sessione").find(R"("modificheNonSalvate":0)") != std::string::npos, true);

  std::string uid = esito["versionUid"].get<std::string>();
  std::string elenco = ok("versioni_elenco");
  EXPECT_NE(elenco.find(R"("versionUid":")" + uid + R"(",)"), std::string::npos);
  // The author is the display name "Utente tm", not the uid.
  EXPECT_NE(elenco.find(R"("autore":"Utente tm","messaggio":"Prima versione","origine":"locale")"), std::string::npos);
  // A limit of 0 gives an empty list.
  EXPECT_EQ(ok("versioni_elenco", Json{{"limite", 0}}), "[]");
  std::string dettaglio = ok("versione_dettaglio", Json{{"versionUid", uid}});
  EXPECT_NE(dettaglio.find(R"("entity":"project")"), std::string::npos);
  // An unknown version uid gives an empty list, not an error.
  EXPECT_EQ(ok("versione_dettaglio", Json{{"versionUid", "sconosciuta"}}), "[]");
  // The save recorded the seed's admin account, so its history now holds a create.
  EXPECT_NE(ok("storia_entita", Json{{"tabella", "user_profile"}, {"id", 1}}).find(R"("azione":"create")"), std::string::npos);

  // Sent or not: a local version with unpushed rows is not; one without rows, and one received by pull, are.
  EXPECT_NE(elenco.find(R"("origine":"locale","tipo":"ordinary","modifiche":)"), std::string::npos);
  EXPECT_NE(elenco.find(R"("inviata":false})"), std::string::npos);
  // Adds directly an empty local version and a version received by pull with one audit row.
  ASSERT_TRUE(Connessione::apri(progetto_)->esegui(
      "INSERT INTO version (version_uid, created_at, author, origin) VALUES ('vuota', 't1', 'A', 'locale');"
      "INSERT INTO version (version_uid, created_at, author, origin) VALUES ('ricevuta', 't2', 'B', 'pull');"
      "INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, action) VALUES ('t2', 'B', 'ricevuta', 'setting', 1, 'update');"));
  // The two inserted versions come before the saved one. modifiche counts audit rows: 1 and 0.
  // Both are listed as sent, the empty one because it has nothing to send.
  EXPECT_EQ(ok("versioni_elenco", Json{{"limite", 2}}),
            R"([{"versionUid":"ricevuta","creataIl":"t2","autore":"B","messaggio":"","origine":"pull","tipo":"ordinary","modifiche":1,"inviata":true},)"
            R"({"versionUid":"vuota","creataIl":"t1","autore":"A","messaggio":"","origine":"locale","tipo":"ordinary","modifiche":0,"inviata":true}])");
}

TEST_F(Progetto, ExportingACopy) {
  // The path has no extension, and the copy is written with ".quorvel" appended.
  EXPECT_EQ(ok("progetto_esporta_copia", Json{{"percorso", (cartella_ / "copia").string()}}), "null");
  fs::path copia = cartella_ / "copia.quorvel";
  ASSERT_TRUE(fs::exists(copia));
  {
    auto c = Connessione::apri(copia);
    // The copy starts with no change marks and no sign-in attempts.
    EXPECT_EQ(*c->intero("SELECT COUNT(*) FROM dirty_entity"), 0);
    EXPECT_EQ(*c->intero("SELECT COUNT(*) FROM login_attempt"), 0);
    auto o = Connessione::apri(progetto_);
    // The copy gets its own sync fingerprint and secret, so it is not taken for the original.
    EXPECT_NE(**c->testo_opzionale("SELECT sync_fingerprint FROM project"), **o->testo_opzionale("SELECT sync_fingerprint FROM project"));
    EXPECT_NE(**c->testo_opzionale("SELECT sync_secret FROM project"), **o->testo_opzionale("SELECT sync_secret FROM project"));
    // The original keeps its change marks after the export.
    EXPECT_GT(*o->intero("SELECT COUNT(*) FROM dirty_entity"), 0);
  }
  // Exporting onto an existing file is refused, and the key names the path.
  EXPECT_EQ(errore("progetto_esporta_copia", Json{{"percorso", copia.string()}}),
            R"({"key":"project.file_exists","params":{"path":")" + copia.string() + R"("}})");
  // Exporting does not switch the open project.
  EXPECT_EQ(stato_->sessione_copia().percorso_progetto, progetto_);
  // The copy opens as a project of its own.
  EXPECT_EQ(ok("progetto_apri", Json{{"percorso", copia.string()}}), "null");

  EXPECT_EQ(ok("progetto_apri", Json{{"percorso", progetto_.string()}}), "null");
  // Signs in as the administrator again so that utente can create the team member.
  accedi("admin", amministratore_password_iniziale());
  utente("tm", {"team_member"});
  accedi("tm", "segreta");
  // A team member may not export, and the refusal lists the roles that may.
  EXPECT_EQ(errore("progetto_esporta_copia", Json{{"percorso", (cartella_ / "altra").string()}}),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore, project_manager, safety_engineer"}})");
  // The refused export writes no file.
  EXPECT_FALSE(fs::exists(cartella_ / "altra.quorvel"));
}
