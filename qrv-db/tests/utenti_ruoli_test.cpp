// Users: the new-password rule, permission checks, user data checks, role replacement,
// last-administrator counting, the sign-in attempt log and sign-in itself.
#include <gtest/gtest.h>

#include "qrv-base/uuid.h"
#include "qrv-db/migrations/database.h"
#include "qrv-db/utenti/accesso.h"
#include "qrv-db/utenti/password.h"
#include "qrv-db/utenti/utenti.h"

using namespace qrv;
using namespace qrv::db;

namespace {

// An in-memory project database with foreign keys enforced and the project schema applied. The
// connection is moved out of the returned result.
Connessione progetto_vuoto() {
  auto c = Connessione::apri_memoria();
  EXPECT_TRUE(c->esegui("PRAGMA foreign_keys = ON"));
  EXPECT_TRUE(database_apri(*c, SchemaProgetto));
  return std::move(*c);
}

// Inserts a profile with a fresh global uid, display name "Name <uid>" and active stored as 1 or
// 0, plus one user_role row per role. The rows go in directly, so nothing is marked as modified.
std::int64_t utente(Connessione& c, const std::string& uid, bool attivo, const std::vector<std::string>& ruoli) {
  EXPECT_TRUE(c.esegui_con("INSERT INTO user_profile (global_uid, user_uid, display_name, active) VALUES (?1, ?2, ?3, ?4)",
                           {uuid_v7_genera(), uid, "Name " + uid, std::int64_t{attivo ? 1 : 0}}));
  auto id = c.ultimo_rowid();
  for (const auto& r : ruoli) {
    EXPECT_TRUE(c.esegui_con("INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (?1, ?2, ?3)",
                             {id, r, uuid_v7_genera()}));
  }
  return id;
}

}  // namespace

TEST(Password, NewPasswordLengthCountsScalars) {
  // The length is counted in Unicode scalars, and a space counts too, so "abc " reaches the
  // minimum of four.
  EXPECT_TRUE(password_nuova_verifica("abc "));
  auto corta = password_nuova_verifica("\xC3\xA0\xC3\xA8\xC3\xAC");  // three accented letters, six bytes
  ASSERT_FALSE(corta);
  EXPECT_EQ(corta.error(), errore_crea("auth.password_too_short").con("min", 4));
}

// Each case is built to fail at one check, and the expected error is the first check that fails. A
// uid made only of a space and a no-break space counts as blank. The role check is case-sensitive
// and names the rejected role.
TEST(Utenti, DataChecksInOrder) {
  struct Caso {
    DatiUtente dati;
    ErroreApp atteso;
  } casi[] = {
      {{" \xC2\xA0", "n", {}, {}, {}, {}, true, {"team_member"}}, errore_crea("user.uid_required")},
      {{"u", "\t", {}, {}, {}, {}, true, {}}, errore_crea("user.name_required")},
      {{"u", "n", {}, {}, {}, {}, true, {}}, errore_crea("user.roles_required")},
      {{"u", "n", {}, {}, {}, {}, true, {"team_member", "Amministratore"}},
       errore_crea("user.unknown_role").con("role", "Amministratore")},
  };
  for (const auto& c : casi) {
    auto r = utente_dati_verifica(c.dati);
    ASSERT_FALSE(r) << c.atteso.key;
    EXPECT_EQ(r.error(), c.atteso);
  }
  // An inactive user and a duplicated role both pass the data check.
  EXPECT_TRUE(utente_dati_verifica({"u", "n", {}, {}, {}, {}, false, {"team_member", "team_member"}}));
}

TEST(Utenti, PermissionTable) {
  auto c = progetto_vuoto();
  auto admin = utente(c, "admin", true, {"amministratore"});
  auto eng = utente(c, "eng", true, {"safety_engineer", "team_member"});
  auto spento = utente(c, "off", false, {"amministratore"});
  auto nessuno = utente(c, "none", true, {});
  const std::vector<std::string_view> admin_eng{RUOLO_AMMINISTRATORE, RUOLO_SAFETY_ENGINEER};
  const std::vector<std::string_view> solo_admin{RUOLO_AMMINISTRATORE};
  struct Caso {
    std::int64_t id;
    const std::vector<std::string_view>* ruoli;
    const char* chiave;  // nullptr: allowed
  } casi[] = {
      {admin, &admin_eng, nullptr},        {eng, &admin_eng, nullptr},
      {eng, &solo_admin, "auth.forbidden"}, {spento, &solo_admin, "auth.user_not_active"},
      {nessuno, &admin_eng, "auth.forbidden"}, {9999, &admin_eng, "auth.user_not_active"},
  };
  for (const auto& k : casi) {
    auto r = permesso_verifica(c, k.id, *k.ruoli);
    if (!k.chiave) {
      EXPECT_TRUE(r) << k.id;
    } else {
      ASSERT_FALSE(r) << k.id;
      EXPECT_EQ(r.error().key, k.chiave);
    }
  }
  // The "roles" parameter lists the roles that were asked for, in the order given.
  EXPECT_EQ(permesso_verifica(c, nessuno, admin_eng).error().params.at("roles"), "amministratore, safety_engineer");
  // Roles come back sorted by name.
  EXPECT_EQ(*utente_ruoli_leggi(c, eng), (std::vector<std::string>{"safety_engineer", "team_member"}));
  // Only "admin" counts: "off" holds the administrator role but is inactive.
  EXPECT_EQ(*amministratori_attivi_conta(c), 1);
  // The result is true when a profile other than the excluded id holds the uid. "eng" excluding
  // itself gives false, and "ENG" gives false because the match is case-sensitive.
  EXPECT_TRUE(*utente_uid_libero(c, "eng", std::nullopt));
  EXPECT_FALSE(*utente_uid_libero(c, "eng", eng));
  EXPECT_FALSE(*utente_uid_libero(c, "ENG", std::nullopt));
}

TEST(Utenti, RoleReplacementTouchesOnlyDifferences) {
  // safety_engineer is kept with its row and global uid unchanged. team_member is deleted and
  // project_manager inserted, so exactly two user_role marks are recorded.
  auto c = progetto_vuoto();
  auto id = utente(c, "u", true, {"team_member", "safety_engineer"});
  auto uid_tenuto = c.testo_opzionale("SELECT global_uid FROM user_role WHERE role = 'safety_engineer'");
  ASSERT_TRUE(utente_ruoli_imposta(c, id, {"safety_engineer", "project_manager"}));
  EXPECT_EQ(*utente_ruoli_leggi(c, id), (std::vector<std::string>{"project_manager", "safety_engineer"}));
  EXPECT_EQ(*c.testo_opzionale("SELECT global_uid FROM user_role WHERE role = 'safety_engineer'"), *uid_tenuto);
  EXPECT_EQ(*c.intero("SELECT COUNT(*) FROM dirty_entity WHERE entity = 'user_role'"), 2);
  // Both copies of a repeated role are inserted, and the second one fails on the table's unique
  // rule.
  auto doppio = utente_ruoli_imposta(c, id, {"team_member", "team_member"});
  ASSERT_FALSE(doppio);
  EXPECT_EQ(doppio.error().key, "db.unique");
}

TEST(Utenti, AttemptsAreRecorded) {
  auto c = progetto_vuoto();
  // Each attempt stores the uid, success as 0 or 1, and the reason as given, which is empty on
  // success.
  ASSERT_TRUE(accesso_registra(c, "ghost", false, "unknown_user"));
  ASSERT_TRUE(accesso_registra(c, "admin", true, ""));
  auto righe = c.prepara("SELECT user_uid, success, failure_reason, length(ts) FROM login_attempt ORDER BY id");
  ASSERT_TRUE(righe);
  ASSERT_TRUE(*righe->passo());
  EXPECT_EQ(righe->testo(0), "ghost");
  EXPECT_EQ(righe->intero(1), 0);
  EXPECT_EQ(righe->testo(2), "unknown_user");
  // The stored timestamp is 27 characters long.
  EXPECT_EQ(righe->intero(3), 27);
  ASSERT_TRUE(*righe->passo());
  EXPECT_EQ(righe->testo(2), "");
  EXPECT_EQ(json_scrivi(attore_json({3, "u", "N", "g", {"team_member"}})),
            R"({"id":3,"uid":"u","nome":"N","globalUid":"g","ruoli":["team_member"],"passwordIniziale":false})");
}

// Every outcome (unknown user, inactive, no hash, unparsable hash, wrong password, success) must
// run exactly one password verification. Every failure returns the same invalid_credentials error,
// while the log keeps the real reason.
TEST(Utenti, SignInRunsOneVerificationWhateverTheOutcome) {
  auto c = progetto_vuoto();
  auto hash = password_hash_crea("giusta");
  ASSERT_TRUE(hash);
  const auto attivo = utente(c, "attivo", true, {"team_member"});
  const auto inattivo = utente(c, "inattivo", false, {"team_member"});
  const auto guasto = utente(c, "guasto", true, {});
  utente(c, "senzapw", true, {});
  // "attivo" and "inattivo" share the correct hash. "senzapw" keeps no hash, and "guasto" gets a
  // text that does not parse.
  ASSERT_TRUE(c.esegui_con("UPDATE user_profile SET password_hash = ?2 WHERE id IN (?1, ?3)", {attivo, *hash, inattivo}));
  ASSERT_TRUE(c.esegui_con("UPDATE user_profile SET password_hash = '$bcrypt$x' WHERE id = ?1", {guasto}));

  // Without a stand-in verification an unknown name would answer in a tenth of the time of a known one.
  struct Caso {
    const char* uid;
    const char* password;
    const char* registrato;
  };
  // Each expected log line has the form uid:success:reason. The last case shows the uid is trimmed
  // before lookup and logging.
  for (const auto& [uid, password, registrato] : std::vector<Caso>{
           {"nessuno", "giusta", "nessuno:0:unknown_user"},
           {"inattivo", "giusta", "inattivo:0:inactive"},
           {"senzapw", "", "senzapw:0:wrong_password"},
           {"guasto", "giusta", "guasto:0:wrong_password"},
           {"attivo", "sbagliata", "attivo:0:wrong_password"},
           {" attivo ", "giusta", "attivo:1:"},
       }) {
    // The difference in the counter across one call shows how many verifications that call ran.
    const auto prima = password_verifiche_contate();
    auto r = accesso_esegui(c, uid, password);
    EXPECT_EQ(password_verifiche_contate() - prima, 1u) << uid;
    if (std::string_view(registrato).ends_with(":1:")) {
      ASSERT_TRUE(r) << uid;
      // The global uid was generated at random, so it is taken from the result itself.
      EXPECT_EQ(*r, (Attore{attivo, "attivo", "Name attivo", r->global_uid, {"team_member"}}));
    } else {
      ASSERT_FALSE(r) << uid;
      EXPECT_EQ(r.error(), errore_crea("auth.invalid_credentials"));
    }
    // Reads the newest attempt row and joins its three columns into the same form as the expected
    // text.
    EXPECT_EQ(**c.testo_opzionale(
                  "SELECT user_uid || ':' || success || ':' || failure_reason FROM login_attempt ORDER BY id DESC LIMIT 1"),
              registrato);
  }
}
