// Saved versions and the audit log: net changes, no-op saves, rowid reuse, redaction, damaged history,
// a save failed at any step of its file writes, and the history queries that read them back.
#include <gtest/gtest.h>

#include "qrv-base/uuid.h"
#include "qrv-base/vfs_guasti.h"
#include "qrv-db/entita/modifiche.h"
#include "qrv-db/migrations/database.h"
#include "qrv-db/tests/supporto.h"
#include "qrv-db/versioni.h"

using namespace qrv;
using namespace qrv::db;

namespace {

Connessione progetto_vuoto() {
  auto c = Connessione::apri_memoria();
  EXPECT_TRUE(c->esegui("PRAGMA foreign_keys = ON"));
  EXPECT_TRUE(database_apri(*c, SchemaProgetto));
  return std::move(*c);
}

const Attore ATTORE{1, "admin", "Admin User", "0190c0de-0000-7000-8000-000000000001", {"amministratore"}};

std::int64_t categoria(Connessione& c, const std::string& nome) {
  EXPECT_TRUE(c.esegui_con("INSERT INTO hazard_category (global_uid, name) VALUES (?1, ?2)", {uuid_v7_genera(), nome}));
  auto id = c.ultimo_rowid();
  EXPECT_TRUE(entita_segna_modificata(c, "hazard_category", id));
  return id;
}

void segna(Connessione& c, const char* tabella, std::int64_t id) { ASSERT_TRUE(entita_segna_modificata(c, tabella, id)); }

std::vector<std::string> azioni(Connessione& c, const std::string& version_uid) {
  std::vector<std::string> out;
  auto storia = versione_storia_leggi(c, version_uid);
  EXPECT_TRUE(storia);
  for (const auto& v : *storia) out.push_back(v.entity + ":" + v.action);
  return out;
}

}  // namespace

TEST(Versioni, NoMarksNoVersion) {
  auto c = progetto_vuoto();
  auto e = versione_crea(c, ATTORE, "nothing");
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->version_uid);
  EXPECT_EQ(e->entita_versionate, 0);
  EXPECT_EQ(e->entita_senza_modifiche_nette, 0);
  EXPECT_EQ(*c.intero("SELECT COUNT(*) FROM version"), 0);
  EXPECT_EQ(json_scrivi(esito_versione_json(*e)),
            R"({"versionUid":null,"entitaVersionate":0,"entitaSenzaModificheNette":0})");
}

TEST(Versioni, MixOfCreatesUpdatesDeletesAndNoOps) {
  auto c = progetto_vuoto();
  auto a = categoria(c, "A");
  auto b = categoria(c, "B");
  auto x = categoria(c, "X");
  ASSERT_TRUE(c.esegui_con("DELETE FROM hazard_category WHERE id = ?1", {x}));  // created and gone: no change
  auto primo = versione_crea(c, ATTORE, "  first  ");
  ASSERT_TRUE(primo && primo->version_uid);
  EXPECT_EQ(primo->entita_versionate, 2);
  EXPECT_EQ(primo->entita_senza_modifiche_nette, 1);
  EXPECT_EQ(**c.testo_opzionale("SELECT message FROM version"), "first");
  EXPECT_EQ(azioni(c, *primo->version_uid), (std::vector<std::string>{"hazard_category:create", "hazard_category:create"}));
  EXPECT_EQ(*modifiche_non_salvate_conta(c), 0);

  // Update a three times, touch b without changing it, delete nothing else, then a new c.
  for (const char* nome : {"A1", "A2", "A3"}) {
    ASSERT_TRUE(c.esegui_con("UPDATE hazard_category SET name = ?1 WHERE id = ?2", {std::string(nome), a}));
    segna(c, "hazard_category", a);
  }
  segna(c, "hazard_category", b);
  EXPECT_EQ(*modifiche_non_salvate_conta(c), 2);
  ASSERT_TRUE(c.esegui_con("DELETE FROM hazard_category WHERE id = ?1", {b}));
  auto nuovo = categoria(c, "C");
  auto secondo = versione_crea(c, ATTORE, "second");
  ASSERT_TRUE(secondo && secondo->version_uid);
  EXPECT_EQ(secondo->entita_versionate, 3);
  EXPECT_EQ(azioni(c, *secondo->version_uid),
            (std::vector<std::string>{"hazard_category:update", "hazard_category:delete", "hazard_category:create"}));
  auto storia_a = *entita_storia_leggi(c, "hazard_category", a);
  ASSERT_EQ(storia_a.size(), 2u);
  EXPECT_EQ(storia_a[0].action, "update");  // newest first
  ASSERT_EQ(storia_a[0].campi.size(), 1u);
  EXPECT_EQ(storia_a[0].campi[0].campo, "name");
  EXPECT_EQ(storia_a[0].campi[0].prima, "A");
  EXPECT_EQ(storia_a[0].campi[0].dopo, "A3");
  auto cancellata = *entita_storia_leggi(c, "hazard_category", b);
  EXPECT_EQ(cancellata[0].action, "delete");
  EXPECT_TRUE(cancellata[0].entity_global_uid);
  EXPECT_EQ(cancellata[0].etichetta, "B");

  // local_seq is dense and follows the order of first marking.
  EXPECT_EQ(**c.testo_opzionale("SELECT group_concat(local_seq, ',') FROM (SELECT local_seq FROM audit_log ORDER BY id)"),
            "1,2,3,4,5");
  (void)nuovo;

  // A second save with nothing marked creates nothing; a marked but unchanged row is cleared.
  segna(c, "hazard_category", a);
  auto terzo = versione_crea(c, ATTORE, "third");
  ASSERT_TRUE(terzo);
  EXPECT_FALSE(terzo->version_uid);
  EXPECT_EQ(terzo->entita_senza_modifiche_nette, 1);
  EXPECT_EQ(*modifiche_non_salvate_conta(c), 0);
  EXPECT_EQ(*c.intero("SELECT COUNT(*) FROM version"), 2);

  auto elenco = *versioni_leggi(c, VERSIONI_LIMITE_PREDEFINITO);
  ASSERT_EQ(elenco.size(), 2u);
  EXPECT_EQ(elenco[0].message, "second");
  EXPECT_FALSE(elenco[0].inviata);
  ASSERT_TRUE(c.esegui("INSERT INTO sync_package (package_uid, project_fingerprint, created_at, content_hash, signature) "
                       "VALUES ('pkg', 'f', 't', 'h', 's')"));
  ASSERT_TRUE(audit_log_segna_inviati(c, "pkg", 5));
  EXPECT_TRUE((*versioni_leggi(c, 1))[0].inviata);
}

TEST(Versioni, ReusedRowidIsDeleteAndCreate) {
  auto c = progetto_vuoto();
  ASSERT_TRUE(c.esegui_con("INSERT INTO user_profile (global_uid, user_uid, display_name, password_hash) VALUES (?1, 'u', 'U', 'h1')",
                           {uuid_v7_genera()}));
  auto u = c.ultimo_rowid();
  segna(c, "user_profile", u);
  ASSERT_TRUE(c.esegui_con("INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (?1, 'team_member', ?2)",
                           {u, uuid_v7_genera()}));
  auto r = c.ultimo_rowid();
  segna(c, "user_role", r);
  ASSERT_TRUE(versione_crea(c, ATTORE, "v1"));

  ASSERT_TRUE(c.esegui_con("DELETE FROM user_role WHERE rowid = ?1", {r}));
  ASSERT_TRUE(c.esegui_con("INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (?1, 'safety_engineer', ?2)",
                           {u, uuid_v7_genera()}));
  ASSERT_EQ(c.ultimo_rowid(), r);  // SQLite handed out the same rowid
  segna(c, "user_role", r);
  // A new password is not a versioned change.
  ASSERT_TRUE(c.esegui_con("UPDATE user_profile SET password_hash = 'h2' WHERE id = ?1", {u}));
  segna(c, "user_profile", u);
  auto v2 = versione_crea(c, ATTORE, "v2");
  ASSERT_TRUE(v2 && v2->version_uid);
  EXPECT_EQ(azioni(c, *v2->version_uid), (std::vector<std::string>{"user_role:delete", "user_role:create"}));
  EXPECT_EQ(v2->entita_senza_modifiche_nette, 1);
  EXPECT_EQ(*c.intero("SELECT COUNT(*) FROM audit_log WHERE after_json LIKE '%h1%' OR after_json LIKE '%h2%'"), 0);
  EXPECT_EQ(*c.intero("SELECT COUNT(*) FROM audit_log WHERE after_json LIKE '%\"password_hash\":\"<redacted>\"%'"), 1);
}

TEST(Versioni, DamagedHistoryNeverBlocksASave) {
  auto c = progetto_vuoto();
  auto a = categoria(c, "A");
  auto v1 = versione_crea(c, ATTORE, "v1");
  ASSERT_TRUE(v1 && v1->version_uid);
  // Damage the stored state: the append-only trigger guards after_json, so go around it.
  auto trig = c.prepara("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'audit_log'");
  std::vector<std::string> nomi;
  while (*trig->passo()) nomi.push_back(trig->testo(0));
  for (const auto& n : nomi) ASSERT_TRUE(c.esegui("DROP TRIGGER \"" + n + "\""));
  ASSERT_TRUE(c.esegui("UPDATE audit_log SET after_json = '{broken'"));

  ASSERT_TRUE(c.esegui_con("UPDATE hazard_category SET name = 'A2' WHERE id = ?1", {a}));
  segna(c, "hazard_category", a);
  auto v2 = versione_crea(c, ATTORE, "v2");
  ASSERT_TRUE(v2) << v2.error().key;
  EXPECT_EQ(azioni(c, *v2->version_uid), (std::vector<std::string>{"hazard_category:create"}));
  auto storia = *entita_storia_leggi(c, "hazard_category", a);
  ASSERT_EQ(storia.size(), 2u);
  EXPECT_EQ(storia[1].etichetta, "");  // damaged row: no side to label
}

TEST(Versioni, LabelsAndChangedFields) {
  auto o = [](const char* t) { return std::optional<RigaJson>(RigaJson::parse(t)); };
  EXPECT_EQ(riferimenti_chiave_leggi(std::nullopt, o(R"({"user_uid":"u1","display_name":"Ugo","id":1})")),
            "u1 \xE2\x80\x94 Ugo");
  EXPECT_EQ(riferimenti_chiave_leggi(o(R"({"deviation":"More flow"})"), std::nullopt), "More flow");
  EXPECT_EQ(riferimenti_chiave_leggi(o(R"({"hazard_id":"","title":"T"})"), std::nullopt), "T");
  EXPECT_EQ(riferimenti_chiave_leggi(o(R"({"other":"x"})"), std::nullopt), "");
  auto campi = campi_modificati(o(R"({"id":1,"a":"","b":1,"c":"x","updated_at":"t1"})"),
                                o(R"({"id":1,"a":null,"b":1.0,"c":"x","d":"new","updated_at":"t2"})"));
  ASSERT_EQ(campi.size(), 2u);
  EXPECT_EQ(campi[0].campo, "b");  // 1 and 1.0 differ
  EXPECT_EQ(campi[1].campo, "d");
  EXPECT_TRUE(campi[1].prima.is_null());
}

TEST(Versioni, ASaveFailedAtAnyStepKeepsTheLastCommittedState) {
  test::CartellaTemp dir;
  const auto modello = dir / "modello.quorvel", p = dir / "p.quorvel";
  {
    auto c = database_connessione_crea(modello);
    ASSERT_TRUE(c);
    ASSERT_TRUE(database_apri(*c, SchemaProgetto));
    for (const char* nome : {"A", "B", "C"}) categoria(*c, nome);
  }
  struct Stato {
    std::int64_t versioni, audit, segnate;
    bool operator==(const Stato&) const = default;
  };
  const auto leggi = [&] {
    auto c = Connessione::apri(p);  // a journal left by a failed save is rolled back here
    return Stato{*c->intero("SELECT COUNT(*) FROM version"), *c->intero("SELECT COUNT(*) FROM audit_log"),
                 *c->intero("SELECT COUNT(*) FROM dirty_entity")};
  };
  // Once, and as a disk that is gone from the failing call on, so the rollback cannot write either.
  for (bool persistente : {false, true}) {
    VfsGuasti vfs;
    std::int64_t falliti = 0;
    for (std::int64_t n = 1;; ++n) {
      ASSERT_LT(n, 2000);
      std::filesystem::copy_file(modello, p, std::filesystem::copy_options::overwrite_existing);
      Esito<EsitoVersione> r = fallisce(errore_crea("x"));
      {
        auto c = database_connessione_apri(p);
        ASSERT_TRUE(c);
        vfs.fallisci_al(n, persistente);
        r = versione_crea(*c, ATTORE, "salvataggio");
      }
      vfs.disarma();
      if (r) {
        EXPECT_EQ(leggi(), (Stato{1, 3, 0})) << "call " << n;
      } else {
        ++falliti;
        EXPECT_TRUE(vfs.colpito());
        EXPECT_EQ(leggi(), (Stato{0, 0, 3})) << "call " << n << ": " << json_scrivi(errore_in_json(r.error()));
      }
      if (!vfs.colpito()) {
        ASSERT_TRUE(r);
        break;
      }
    }
    EXPECT_GT(falliti, 5);
  }
}

// The row a version records is read under the names its statement has after the first step: a kept
// statement that SQLite prepares again for a changed table must not put the signing secret under the name
// of the column before it, where the redaction by name would miss it.
TEST(Versioni, ARowReadByAKeptStatementIsRedactedUnderTheColumnsOfNow) {
  test::CartellaTemp dir;
  auto [c, altra] = test::file_e_due_connessioni(dir / "p.db",
                                                 "CREATE TABLE project (id INTEGER PRIMARY KEY, v TEXT, sync_secret TEXT, w TEXT);"
                                                 "INSERT INTO project VALUES (1, 'v1', 'the-secret', 'w1');");
  ASSERT_TRUE(riga_per_rowid_leggi(c, "project", 1));  // the statement is kept with the four columns
  ASSERT_TRUE(altra.esegui("ALTER TABLE project DROP COLUMN v"));
  auto riga = riga_per_rowid_leggi(c, "project", 1);
  ASSERT_TRUE(riga);
  ASSERT_TRUE(*riga);
  EXPECT_EQ(json_scrivi(**riga), R"({"id":1,"sync_secret":"<redacted>","w":"w1"})");
}
