// Tests of the project-file parts of the command layer: the project extension, the session and recent
// projects after opening, and the exported copy with its new identity.
#include <gtest/gtest.h>

#include <unistd.h>

#include "app/core/tests/supporto.h"
#include "app/core/progetto_file.h"
#include "qrv-base/file.h"
#include "qrv-db/migrations/database.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;

namespace {

fs::path cartella_temporanea() { return prova::cartella_temporanea("qrv-pf"); }

std::int64_t conta(Connessione& c, const char* tabella) {
  return *c.intero(std::string("SELECT COUNT(*) FROM ") + tabella);
}

}  // namespace

TEST(ProgettoFile, ExtensionIsNormalised) {
  struct Caso {
    const char* dato;
    const char* atteso;
  } casi[] = {
      {"/p/impianto", "/p/impianto.quorvel"},
      {"/p/impianto.quorvel", "/p/impianto.quorvel"},
      {"/p/impianto.db", "/p/impianto.quorvel"},
      {"/p/impianto.QUORVEL", "/p/impianto.quorvel"},
      {"/p/impianto.", "/p/impianto.quorvel"},
      {"/p/.nascosto", "/p/.nascosto.quorvel"},
      {"/p/a.b.c", "/p/a.b.quorvel"},
      {"/p.d/impianto", "/p.d/impianto.quorvel"},
      {"impianto", "impianto.quorvel"},
      {"/", "/"},
      {"", ""},
      {"/p/..", "/p/.."},
  };
  for (const auto& c : casi) EXPECT_EQ(progetto_estensione_normalizza(c.dato), fs::path(c.atteso)) << c.dato;
}

TEST(ProgettoFile, OpeningSetsTheSessionAndTheRecentListBestEffort) {
  fs::path d = cartella_temporanea();
  StatoApp stato(d, d, Preferenze{});
  stato.con_sessione([](DatiSessione& s) {
    s.percorso_progetto = "/vecchio.quorvel";
    s.attore = Attore{1, "u", "n", "g", {}};
  });
  progetto_sessione_apri(stato, "/p/nuovo.quorvel");
  DatiSessione s = stato.sessione_copia();
  EXPECT_EQ(s.percorso_progetto, fs::path("/p/nuovo.quorvel"));
  EXPECT_FALSE(s.attore);
  EXPECT_EQ(preferenze_carica(d).recenti, std::vector<fs::path>{"/p/nuovo.quorvel"});

  // A configuration folder that cannot be written does not prevent the opening.
  ASSERT_TRUE(file_scrivi_atomico(d / "file", "x"));
  StatoApp bloccato(d / "file" / "cfg", d, Preferenze{});
  progetto_sessione_apri(bloccato, "/p/altro.quorvel");
  EXPECT_EQ(bloccato.sessione_copia().percorso_progetto, fs::path("/p/altro.quorvel"));
  EXPECT_EQ(bloccato.preferenze_copia().recenti, std::vector<fs::path>{"/p/altro.quorvel"});
}

class Copia : public ::testing::Test {
 protected:
  void SetUp() override {
    d_ = cartella_temporanea();
    auto c = database_connessione_crea(d_ / "origine.quorvel");
    ASSERT_TRUE(c);
    origine_ = std::move(*c);
    ASSERT_TRUE(database_apri(origine_, SchemaProgetto));
    ASSERT_TRUE(origine_.esegui(R"(
      INSERT INTO user_profile (global_uid, user_uid, display_name, password_hash) VALUES ('gu', 'admin', 'Admin', '$argon2id$x');
      INSERT INTO project (global_uid, name, project_code, sync_secret, sync_fingerprint, created_at, updated_at)
        VALUES ('gp', 'Impianto', 'P1', 'segreto-vecchio', 'impronta-vecchia', 't', 't');
      INSERT INTO hub_sync_state (project_fingerprint, hub_folder) VALUES ('impronta-vecchia', '/hub');
      INSERT INTO login_attempt (user_uid, ts, success) VALUES ('admin', 't', 0);
      INSERT INTO dirty_entity (entity, entity_id) VALUES ('project', 1);
      INSERT INTO version (version_uid, created_at, author) VALUES ('v1', 't', 'Admin');
    )"));
  }
  fs::path d_;
  Connessione origine_;
};

TEST_F(Copia, CopyGetsANewIdentityAndLeavesTheOriginalAlone) {
  fs::path dest = d_ / "copia.quorvel";
  ASSERT_TRUE(progetto_copia_scrivi(origine_, dest, "segreto-nuovo", "impronta-nuova"));
  auto c = Connessione::apri(dest);
  ASSERT_TRUE(c);
  for (const char* t : {"hub_sync_state", "login_attempt", "document_access", "dirty_entity"}) EXPECT_EQ(conta(*c, t), 0) << t;
  EXPECT_EQ(**c->testo_opzionale("SELECT sync_secret FROM project"), "segreto-nuovo");
  EXPECT_EQ(**c->testo_opzionale("SELECT sync_fingerprint FROM project"), "impronta-nuova");
  EXPECT_EQ(**c->testo_opzionale("SELECT password_hash FROM user_profile"), "$argon2id$x");
  EXPECT_EQ(conta(*c, "version"), 1);
  // The original keeps its identity and its change marks.
  EXPECT_EQ(conta(origine_, "dirty_entity"), 1);
  EXPECT_EQ(conta(origine_, "hub_sync_state"), 1);
  EXPECT_EQ(**origine_.testo_opzionale("SELECT sync_secret FROM project"), "segreto-vecchio");
}

TEST_F(Copia, ExistingOrUnwritableDestinationsAreRefused) {
  ASSERT_TRUE(file_scrivi_atomico(d_ / "esiste.quorvel", "mio"));
  auto r = progetto_copia_scrivi(origine_, d_ / "esiste.quorvel", "s", "f");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), errore_crea("project.file_exists").con("path", (d_ / "esiste.quorvel").string()));
  EXPECT_EQ(*file_leggi(d_ / "esiste.quorvel"), "mio");

  fs::create_directories(d_ / "cartella");
  EXPECT_EQ(progetto_copia_scrivi(origine_, d_ / "cartella", "s", "f").error().key, "project.file_exists");
  EXPECT_EQ(progetto_copia_scrivi(origine_, d_ / "x\xFF.quorvel", "s", "f").error(), errore_crea("io.invalid_path"));
  EXPECT_FALSE(progetto_copia_scrivi(origine_, d_ / "manca" / "c.quorvel", "s", "f"));
  EXPECT_FALSE(fs::exists(d_ / "manca"));
}

TEST(ProgettoFileCopia, AFailedCopyIsRemovedSoNoCopyKeepsTheOldIdentity) {
  fs::path d = cartella_temporanea();
  // A database without the tables the copy must empty: the copy is made, cleaning it fails.
  auto origine = Connessione::crea(d / "altro.db");
  ASSERT_TRUE(origine);
  ASSERT_TRUE(origine->esegui("CREATE TABLE project (sync_secret TEXT, sync_fingerprint TEXT);"
                              "INSERT INTO project VALUES ('segreto-vecchio', 'impronta-vecchia');"));
  auto r = progetto_copia_scrivi(*origine, d / "copia.quorvel", "s", "f");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "db.error");
  EXPECT_FALSE(fs::exists(d / "copia.quorvel"));
}
