// Tests of exported project copies: the new identity, the refused destinations, and that a copy that
// fails at any step, or meets a file that appeared at its destination, leaves no file behind and
// destroys nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "qrv-base/ambiente_guasti.h"
#include "qrv-base/file.h"
#include "qrv-base/vfs_guasti.h"
#include "qrv-db/migrations/database.h"
#include "qrv-db/progetto/copia.h"
#include "qrv-db/tests/supporto.h"

using namespace qrv;
using qrv::test::CartellaTemp;
using qrv::test::AltroProgramma;
using qrv::test::file_byte;
namespace fs = std::filesystem;

namespace {

std::int64_t conta(Connessione& c, const char* tabella) { return *c.intero(std::string("SELECT COUNT(*) FROM ") + tabella); }

std::string testo(Connessione& c, const char* sql) { return ***c.testo_opzionale(sql); }

class Copia : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = database_connessione_crea(d_ / "origine.quorvel");
    ASSERT_TRUE(c);
    origine_ = std::move(*c);
    ASSERT_TRUE(database_apri(origine_, SchemaProgetto));
    ASSERT_TRUE(origine_.esegui(R"(
      INSERT INTO user_profile (global_uid, user_uid, display_name, password_hash) VALUES ('gu', 'admin', 'Admin', '$argon2id$x');
      INSERT INTO project (global_uid, name, project_code, sync_secret, sync_fingerprint, created_at, updated_at)
        VALUES ('gp', 'Impianto', 'P1', 'segreto-vecchio', 'impronta-vecchia', 't', 't');
      INSERT INTO hub_sync_state (project_fingerprint, hub_folder) VALUES ('impronta-vecchia', '/hub');
      INSERT INTO login_attempt (user_uid, ts, success, failure_reason) VALUES ('admin', 't', 0, 'tentativo-riservato');
      INSERT INTO dirty_entity (entity, entity_id) VALUES ('project', 1);
      INSERT INTO version (version_uid, created_at, author) VALUES ('v1', 't', 'Admin');
    )"));
  }

  // The exported copy at `p` is complete: the new identity, the emptied tables, the rest kept.
  void copia_completa(const fs::path& p) {
    auto c = Connessione::apri(p);
    ASSERT_TRUE(c);
    for (const char* t : {"hub_sync_state", "login_attempt", "document_access", "dirty_entity"}) EXPECT_EQ(conta(*c, t), 0) << t;
    EXPECT_EQ(testo(*c, "SELECT sync_secret FROM project"), "segreto-nuovo");
    EXPECT_EQ(testo(*c, "SELECT sync_fingerprint FROM project"), "impronta-nuova");
    EXPECT_EQ(testo(*c, "SELECT password_hash FROM user_profile"), "$argon2id$x");
    EXPECT_EQ(conta(*c, "version"), 1);
    // Nor can what left the copy be read from its pages.
    const std::string byte = file_byte(p);
    for (const char* vecchio : {"segreto-vecchio", "impronta-vecchia", "tentativo-riservato"}) {
      EXPECT_EQ(byte.find(vecchio), std::string::npos) << vecchio;
    }
  }

  void originale_intatto() {
    EXPECT_EQ(conta(origine_, "dirty_entity"), 1);
    EXPECT_EQ(conta(origine_, "hub_sync_state"), 1);
    EXPECT_EQ(testo(origine_, "SELECT sync_secret FROM project"), "segreto-vecchio");
  }

  EsitoVuoto esporta(const fs::path& p) { return progetto_copia_esporta(origine_, p, "segreto-nuovo", "impronta-nuova"); }

  CartellaTemp d_;
  Connessione origine_;
};

}  // namespace

TEST_F(Copia, CopyGetsANewIdentityAndLeavesTheOriginalAlone) {
  ASSERT_TRUE(esporta(d_ / "copia.quorvel"));
  copia_completa(d_ / "copia.quorvel");
  originale_intatto();
  EXPECT_EQ(d_.voci(), (std::vector<std::string>{"copia.quorvel", "origine.quorvel"}));
}

TEST_F(Copia, ExistingOrUnwritableDestinationsAreRefused) {
  ASSERT_TRUE(file_scrivi_atomico(d_ / "esiste.quorvel", "mio"));
  fs::create_directories(d_ / "cartella");
  fs::create_symlink(d_ / "esiste.quorvel", d_ / "link.quorvel");
  fs::create_symlink(d_ / "manca.quorvel", d_ / "pendente.quorvel");
  const auto esiste = [](const fs::path& p) { return errore_crea("project.file_exists").con("path", p.string()); };
  struct Caso {
    fs::path destinazione;
    ErroreApp atteso;
  } casi[] = {
      {d_ / "esiste.quorvel", esiste(d_ / "esiste.quorvel")},
      {d_ / "cartella", esiste(d_ / "cartella")},
      {d_ / "link.quorvel", esiste(d_ / "link.quorvel")},
      // A dangling link is refused when the finished copy would replace it.
      {d_ / "pendente.quorvel", esiste(d_ / "pendente.quorvel")},
      {d_ / "x\xFF.quorvel", errore_crea("io.invalid_path")},
  };
  const auto voci = d_.voci();
  for (const auto& caso : casi) {
    auto r = esporta(caso.destinazione);
    ASSERT_FALSE(r) << caso.destinazione;
    EXPECT_EQ(r.error(), caso.atteso);
  }
  // A folder that does not exist is not a place for the copy, before SQLite is asked.
  auto r = esporta(d_ / "manca" / "c.quorvel");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "io.invalid_path");
  EXPECT_EQ(file_byte(d_ / "esiste.quorvel"), "mio");
  EXPECT_TRUE(fs::is_symlink(d_ / "pendente.quorvel"));
  EXPECT_EQ(d_.voci(), voci);
}

TEST(ProgettoCopia, AFailedCopyIsRemovedSoNoCopyKeepsTheOldIdentity) {
  CartellaTemp d;
  // A database without the tables the copy must empty: the copy is made, cleaning it fails.
  auto origine = Connessione::crea(d / "altro.db");
  ASSERT_TRUE(origine);
  ASSERT_TRUE(origine->esegui("CREATE TABLE project (sync_secret TEXT, sync_fingerprint TEXT);"
                              "INSERT INTO project VALUES ('segreto-vecchio', 'impronta-vecchia');"));
  auto r = progetto_copia_esporta(*origine, d / "copia.quorvel", "s", "f");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "db.error");
  EXPECT_EQ(d.voci(), std::vector<std::string>{"altro.db"});
}

TEST_F(Copia, ACopyFailedAtAnyStepLeavesNothingAndTheNextOneWorks) {
  const fs::path p = d_ / "copia.quorvel";
  const std::vector<std::string> solo_origine{"origine.quorvel"};
  // Each step of SQLite's work (the copy, its cleaning, its compaction), then each step of putting it in place.
  {
    VfsGuasti vfs;
    for (std::int64_t n = 1;; ++n) {
      ASSERT_LT(n, 5000);
      vfs.fallisci_al(n);
      auto r = esporta(p);
      vfs.disarma();
      if (!vfs.colpito()) {
        ASSERT_TRUE(r) << r.error().key;
        break;
      }
      if (r) {
        copia_completa(p);
        fs::remove(p);
        continue;
      }
      EXPECT_EQ(d_.voci(), solo_origine) << "SQLite call " << n;
    }
  }
  copia_completa(p);
  fs::remove(p);
  {
    AmbienteFileGuasti guasti;
    AmbienteFileInstallato installato(guasti);
    for (std::int64_t n = 1;; ++n) {
      ASSERT_LT(n, 50);
      guasti.fallisci_al(n);
      auto r = esporta(p);
      if (!guasti.colpito() || r) {
        ASSERT_TRUE(r) << r.error().key;
        copia_completa(p);
        if (!guasti.colpito()) break;
        fs::remove(p);
        continue;
      }
      EXPECT_EQ(r.error().key, "io.error");
      EXPECT_EQ(d_.voci(), solo_origine) << guasti.passo_fallito();
    }
  }
  originale_intatto();
}

// Another process of this user puts a link to the open project, or another name of it, in the place of the
// copy that SQLite has just written, inside the write's own folder, before the copy is cleaned: the clean-up
// is refused, and the project keeps its sign-in records, change marks, hub state and identity.
TEST_F(Copia, ACopySwappedForTheProjectBeforeItsCleanUpLeavesTheProjectAlone) {
  const fs::path progetto = d_ / "origine.quorvel";
  for (bool fisico : {false, true}) {
    SCOPED_TRACE(fisico ? "hard link" : "link");
    VfsGuasti vfs;
    bool scambiato = false;
    vfs.dopo_chiusura([&](const std::string& nome) {
      if (scambiato || nome.find(".tmp-") == std::string::npos) return;
      scambiato = true;
      fs::remove(nome);
      fisico ? fs::create_hard_link(progetto, nome) : fs::create_symlink(progetto, nome);
    });
    auto r = esporta(d_ / "copia.quorvel");
    ASSERT_TRUE(scambiato);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().key, "io.error");
    originale_intatto();
    EXPECT_EQ(conta(origine_, "login_attempt"), 1);
    EXPECT_EQ(testo(origine_, "SELECT sync_fingerprint FROM project"), "impronta-vecchia");
    EXPECT_EQ(d_.voci(), std::vector<std::string>{"origine.quorvel"});
  }
}

TEST_F(Copia, AFileThatAppearsAtTheDestinationMeanwhileIsKept) {
  const fs::path p = d_ / "copia.quorvel";
  AltroProgramma altro(p);
  AmbienteFileInstallato installato(altro);
  auto r = esporta(p);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), errore_crea("project.file_exists").con("path", p.string()));
  EXPECT_EQ(file_byte(p), "suo");
  EXPECT_EQ(d_.voci(), (std::vector<std::string>{"copia.quorvel", "origine.quorvel"}));
}

TEST_F(Copia, ADestinationBeginningWithFileIsAPathNotAUri) {
  // "file:<d>/uri.quorvel" read as a URI would name <d>/uri.quorvel; as a path it lies under the working
  // folder, in a folder named "file:".
  ASSERT_TRUE(file_scrivi_atomico(d_ / "uri.quorvel", ""));
  const fs::path lavoro = d_ / "lavoro";
  fs::create_directories(lavoro / ("file:" + d_.percorso().string()));
  const fs::path prima = fs::current_path();
  fs::current_path(lavoro);
  auto r = esporta("file:" + (d_ / "uri.quorvel").string());
  fs::current_path(prima);
  ASSERT_TRUE(r) << r.error().key;
  EXPECT_EQ(file_byte(d_ / "uri.quorvel"), "");
  copia_completa(lavoro / ("file:" + (d_ / "uri.quorvel").string()));
  EXPECT_EQ(d_.voci(), (std::vector<std::string>{"lavoro", "origine.quorvel", "uri.quorvel"}));
}

// Another user who replaces each new hidden name in the export folder by a link to the open project, as it
// appears: the project keeps every row and its identity, and each export is a whole copy at its name or a
// refusal, never a write through the link.
TEST_F(Copia, ATemporaryNameSwappedForALinkToTheProjectNeverReachesIt) {
  fs::create_directory(d_ / "X");
  fs::create_directory(d_ / "aside");
  int copiati = 0;
  {
    prova::ScambiaTemporanei altro(d_ / "X", d_ / "origine.quorvel", d_ / "aside");
    for (int i = 0; i < 20; ++i) {
      const fs::path p = d_ / "X" / ("copia" + std::to_string(i) + ".quorvel");
      auto r = esporta(p);
      ASSERT_EQ(conta(origine_, "login_attempt"), 1) << "the project lost its rows at attempt " << i;
      ASSERT_EQ(testo(origine_, "SELECT sync_fingerprint FROM project"), "impronta-vecchia") << i;
      if (r) {
        ++copiati;
        ASSERT_FALSE(fs::is_symlink(p)) << i;
        copia_completa(p);
      }
    }
  }
  originale_intatto();
  EXPECT_GT(copiati, 0);
}
