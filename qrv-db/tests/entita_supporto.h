// Fixture of the entity-layer tests: an in-memory project database at the current schema with one user
// for every role, and short helpers to insert rows through the entity layer and read marks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qrv-base/json.h"
#include "qrv-base/uuid.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/migrations/database.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::test {

// Parses JSON text into a row value so tests can write rows as string literals.
inline db::RigaJson J(std::string_view testo) { return db::RigaJson::parse(testo); }

// Each test gets a fresh connection and database, so row ids start at 1 and no marks or users
// carry over between tests.
class ProgettoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = Connessione::apri_memoria();
    ASSERT_TRUE(c);
    c_ = std::move(*c);
    // SQLite leaves foreign key enforcement off on each new connection, so it is switched on
    // before the schema is built and before any test writes.
    ASSERT_TRUE(c_.esegui("PRAGMA foreign_keys = ON"));
    ASSERT_TRUE(database_apri(c_, SchemaProgetto));
    admin_ = utente("admin", {"amministratore"});
    membro_ = utente("member", {"team_member"});
  }

  // The user's id is read right after the profile insert, before the role inserts move the last
  // rowid. Passing attivo = false creates an inactive user that still holds its roles.
  db::Attore utente(const std::string& uid, const std::vector<std::string>& ruoli, bool attivo = true) {
    EXPECT_TRUE(c_.esegui_con(
        "INSERT INTO user_profile (global_uid, user_uid, display_name, active) VALUES (?1, ?2, ?3, ?4)",
        {uuid_v7_genera(), uid, "Name " + uid, std::int64_t{attivo ? 1 : 0}}));
    db::Attore a;
    a.id = c_.ultimo_rowid();
    a.uid = uid;
    a.ruoli = ruoli;
    for (const auto& r : ruoli) {
      EXPECT_TRUE(c_.esegui_con("INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (?1, ?2, ?3)",
                                {a.id, r, uuid_v7_genera()}));
    }
    return a;
  }

  // Inserts through the entity layer and fails the test on an error.
  std::int64_t inserisci(std::string_view tabella, std::string_view riga) {
    // Writes go through admin_, so the permission checks pass and only validation and constraints
    // can reject the row.
    auto r = db::entita_inserisci(c_, admin_, tabella, J(riga));
    EXPECT_TRUE(r) << tabella << ": " << (r ? "" : json_scrivi(errore_in_json(r.error())));
    // Returns 0 on failure so the test keeps running with a recorded failure instead of aborting.
    return r ? *r : 0;
  }
  db::RigaJson carica(std::string_view tabella, std::int64_t id) {
    auto r = db::entita_carica(c_, tabella, id);
    EXPECT_TRUE(r);
    return r ? *r : db::RigaJson();
  }
  // Lists the change marks as "entity:id" in insertion order, which lets tests compare the exact
  // sequence and count.
  std::vector<std::string> marchi() {
    std::vector<std::string> out;
    auto st = c_.prepara("SELECT entity, entity_id FROM dirty_entity ORDER BY rowid");
    while (*st->passo()) out.push_back(st->testo(0) + ":" + std::to_string(st->intero(1)));
    return out;
  }
  void marchi_azzera() { ASSERT_TRUE(c_.esegui("DELETE FROM dirty_entity")); }
  // Dereferences the result unchecked, so the SQL must return a value.
  std::int64_t conta(const std::string& sql) { return *c_.intero(sql); }
  // Reduces an outcome to "ok" or its error key, so tests can compare outcomes with a single
  // string.
  std::string chiave(const EsitoVuoto& r) { return r ? std::string("ok") : r.error().key; }
  template <typename T>
  std::string chiave(const Esito<T>& r) {
    return r ? std::string("ok") : r.error().key;
  }
  // Inserts directly with SQL rather than through the entity layer, which refuses to create
  // risk_matrix rows.
  void matrice_rischio(int s, int l, const std::string& livello, int sil) {
    ASSERT_TRUE(c_.esegui_con(
        "INSERT INTO risk_matrix (global_uid, severity, likelihood, risk_level, sil_target) VALUES (?1,?2,?3,?4,?5)",
        {uuid_v7_genera(), std::int64_t{s}, std::int64_t{l}, livello, std::int64_t{sil}}));
  }
  // Minimal valid rows.
  std::int64_t sif(const std::string& codice = "SIF001") {
    return inserisci("sif", R"({"sif_id":")" + codice + R"(","title":"T","sil_target":2})");
  }
  // The extra text is spliced just before the closing brace, so it must begin with a comma, e.g.
  // R"(,"hft":1)".
  std::int64_t dispositivo(const std::string& tipo = "input", const std::string& extra = "") {
    return inserisci("device", R"({"device_type":")" + tipo +
                                   R"(","manufacturer":"M","model":"X","sil_capable":2)" + extra + "}");
  }

  // Only c_ is open before SetUp runs. admin_ has the amministratore role and membro_ has
  // team_member.
  Connessione c_;
  db::Attore admin_, membro_;
};

}  // namespace qrv::test
