// Tests of publishing, connecting and cloning through the dispatcher: what each leaves in the project, the
// hub folder and the clone, their refusals, a republished hub, and failed file steps through the seams.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "app/core/tests/supporto.h"
#include "qrv-base/tests/supporto.h"
#include "qrv-base/ambiente_guasti.h"
#include "qrv-base/file.h"
#include "qrv-base/tests/supporto.h"
#include "qrv-base/vfs_guasti.h"
#include "qrv-db/blob.h"
#include "qrv-sync/hub.h"
#include "qrv-sync/pacchetti.h"
#include "qrv-sync/pubblica.h"
#include "qrv-sync/push.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;
using Tipo = RispostaComando::Tipo;

namespace {

std::string contenuto_file(const fs::path& p) { return file_leggi(p).value_or(""); }

// Committed package files 1..n in a hub's `applied`, standing for commits a test does not make.
void applied_finti(const fs::path& hub, int n) {
  fs::create_directories(hub / "applied");
  for (int i = 1; i <= n; ++i) std::ofstream(hub / "applied" / ("000000000" + std::to_string(i) + "_finto.json")) << "{}";
}

std::vector<std::string> nomi_in(const fs::path& cartella) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(cartella)) v.push_back(e.path().filename());
  std::sort(v.begin(), v.end());
  return v;
}

class SyncHub : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app::prova::ModelloProgetto::crea("qrv-sync-hub"); }
  static void TearDownTestSuite() { app::prova::ModelloProgetto::rimuovi(); }

  void SetUp() override {
    cartella_ = app::prova::cartella_temporanea("qrv-sync-hub");
    progetto_ = app::prova::ModelloProgetto::copia_in(cartella_);
    hub_ = cartella_ / "hub";
    stato_ = stato_per_cartella(cartella_ / "config");
    accedi();
    esegui("DELETE FROM dirty_entity");
  }
  void TearDown() override { fs::remove_all(cartella_); }

  void accedi(const fs::path& p = {}) {
    stato_->con_sessione([&](DatiSessione& s) {
      s.percorso_progetto = p.empty() ? progetto_ : p;
      s.attore = Attore{1, "admin", "Administrator", "g-admin", {"amministratore"}};
    });
  }
  void esegui(const std::string& sql, const fs::path& p = {}) {
    auto c = Connessione::apri(p.empty() ? progetto_ : p);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->esegui(sql)) << sql;
  }
  std::int64_t intero(const std::string& sql, const fs::path& p = {}) {
    auto c = Connessione::apri(p.empty() ? progetto_ : p);
    EXPECT_TRUE(c);
    auto n = c->intero(sql);
    EXPECT_TRUE(n) << sql;
    return n ? *n : -1;
  }
  RispostaComando chiama(const std::string& cmd, const Json& args) {
    auto r = comando_instrada(*stato_, cmd, args);
    EXPECT_TRUE(r);
    return r ? *r : RispostaComando{};
  }
  // The error key of a command that must fail.
  std::string errore(const std::string& cmd, const Json& args) {
    auto r = chiama(cmd, args);
    EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::errore)) << r.testo;
    return json_analizza(r.testo).value_or(Json::object()).value("key", "");
  }
  std::string pubblica(const fs::path& cartella) {
    auto r = chiama("sync_pubblica", {{"cartella", cartella.string()}});
    EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::json)) << r.testo;
    return r.testo;
  }
  // After a failed publish: the project as it was (not connected, no baseline, no row marked as pushed)
  // and no hub folder, which the publish had created.
  void come_prima_della_pubblicazione(const std::string& passo) {
    EXPECT_FALSE(fs::exists(hub_)) << passo;
    EXPECT_EQ(intero("SELECT COUNT(*) FROM sync_package"), 0) << passo;
    EXPECT_EQ(intero("SELECT COUNT(*) FROM hub_sync_state"), 0) << passo;
    EXPECT_EQ(intero("SELECT COUNT(*) FROM audit_log WHERE pushed_in_package IS NOT NULL"), 0) << passo;
  }
  // A second project file with its own sync identity.
  fs::path altro_progetto() {
    fs::path p = cartella_ / "altro.quorvel";
    fs::copy_file(progetto_, p);
    esegui("UPDATE project SET sync_fingerprint = 'altra-impronta'", p);
    return p;
  }

  fs::path cartella_;
  fs::path progetto_;
  fs::path hub_;
  std::unique_ptr<StatoApp> stato_;
};

TEST_F(SyncHub, PublishMakesTheHubAndMarksTheBaseline) {
  esegui(R"(
    INSERT INTO version (version_uid, created_at, author, message) VALUES ('v1', 't', 'a', '');
    INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, action, local_seq) VALUES
      ('t', 'a', 'v1', 'hazard', 1, 'create', 1), ('t', 'a', 'v1', 'hazard', 2, 'create', 2);
    INSERT INTO login_attempt (user_uid, ts, success, failure_reason) VALUES ('admin', 't', 1, 'tentativo-riservato');
    INSERT INTO document (global_uid, document_number, title, document_type, revision_date, created_at, updated_at)
      VALUES ('gd', 'D-1', 'Doc', 'report', 't', 't', 't');
    INSERT INTO document_access (document_id, user_uid, access_type, access_date) SELECT id, 'admin', 'view', 'accesso-riservato' FROM document;
    DELETE FROM dirty_entity;
  )");
  ASSERT_EQ(intero("SELECT COUNT(*) FROM document_access"), 1);
  {
    auto c = Connessione::apri(progetto_);
    ASSERT_TRUE(db::blob_salva(*c, "a.txt", "contenuto"));
  }
  EXPECT_EQ(pubblica(hub_), R"({"collegato":true,"cartella":")" + hub_.string() +
                                R"(","revisioneHub":0,"revisioneNota":0,"versioniInAttesa":0,"commitInAttesa":0,)"
                                R"("modificheNonSalvate":0,"allegatiMancanti":0,"ultimoPush":null,"ultimoPull":null})");
  const std::string baseline = std::to_string(intero("SELECT id FROM sync_package WHERE base_revision IS NULL AND hub_revision = 0"));
  EXPECT_EQ(intero("SELECT COUNT(*) FROM audit_log WHERE local_seq IS NOT NULL AND pushed_in_package IS NULL"), 0);
  EXPECT_EQ(intero("SELECT COUNT(*) FROM audit_log a JOIN sync_package s ON s.package_uid = a.pushed_in_package"), 2);
  EXPECT_EQ(nomi_in(hub_), (std::vector<std::string>{"applied", "blobs", "hub.quorvel", "hub_state.json", "incoming"}));
  EXPECT_EQ(sync::stato_hub_leggi(hub_)->revision, 0);
  EXPECT_EQ(nomi_in(hub_ / "blobs").size(), 1u);
  const fs::path copia = hub_ / "hub.quorvel";
  EXPECT_EQ(intero("SELECT (SELECT COUNT(*) FROM login_attempt) + (SELECT COUNT(*) FROM document_access) + "
                   "(SELECT COUNT(*) FROM dirty_entity)", copia), 0);
  // Nor can those records be read from the master copy's pages.
  EXPECT_EQ(contenuto_file(copia).find("tentativo-riservato"), std::string::npos);
  EXPECT_EQ(contenuto_file(copia).find("accesso-riservato"), std::string::npos);
  EXPECT_EQ(intero("SELECT COUNT(*) FROM sync_package WHERE base_revision IS NULL", copia), 1);
  EXPECT_EQ(intero("SELECT COUNT(*) FROM audit_log WHERE pushed_in_package IS NOT NULL", copia), 2);
  // Rollback journal (header bytes 18 and 19 are 1), so that a killed commit is undone by the next reader.
  const std::string testa = contenuto_file(copia).substr(18, 2);
  EXPECT_EQ(testa, std::string("\x01\x01", 2));
}

TEST_F(SyncHub, PublishRefusals) {
  // One unsaved change: nothing is created.
  esegui("INSERT INTO dirty_entity VALUES ('hazard', 1)");
  auto r = chiama("sync_pubblica", {{"cartella", hub_.string()}});
  EXPECT_EQ(r.testo, R"({"key":"sync.unsaved_changes","params":{"count":1}})");
  EXPECT_FALSE(fs::exists(hub_));
  esegui("DELETE FROM dirty_entity");

  // A folder holding a hub, or the committed packages of one: the project stays as it was.
  const std::string prima = contenuto_file(progetto_);
  fs::create_directories(hub_ / "applied");
  std::ofstream(hub_ / "applied" / "0000000001_x.json") << "{}";
  EXPECT_EQ(chiama("sync_pubblica", {{"cartella", hub_.string()}}).testo,
            R"({"key":"sync.hub_exists","params":{"path":")" + hub_.string() + R"("}})");
  fs::remove_all(hub_ / "applied");
  std::ofstream(hub_ / "hub.quorvel") << "x";
  EXPECT_EQ(errore("sync_pubblica", {{"cartella", hub_.string()}}), "sync.hub_exists");
  EXPECT_EQ(contenuto_file(progetto_), prima);

  // Not an administrator.
  {
    auto c = Connessione::apri(progetto_);
    ASSERT_TRUE(c);
    db::Attore tecnico = app::prova::utente_prova_crea(*c, "tecnico", {"team_member"});
    stato_->con_sessione([&](DatiSessione& s) { s.attore = tecnico; });
  }
  EXPECT_EQ(errore("sync_pubblica", {{"cartella", (cartella_ / "h2").string()}}), "auth.forbidden");
  EXPECT_EQ(errore("sync_collega", {{"cartella", (cartella_ / "h2").string()}}), "auth.forbidden");
  EXPECT_FALSE(fs::exists(cartella_ / "h2"));
}

TEST_F(SyncHub, RepublishWhenTheConnectedHubLostItsCopy) {
  pubblica(hub_);
  EXPECT_EQ(errore("sync_pubblica", {{"cartella", (cartella_ / "h2").string()}}), "sync.already_connected");
  fs::remove(hub_ / "hub.quorvel");
  pubblica(cartella_ / "h2");
  EXPECT_EQ(intero("SELECT COUNT(*) FROM hub_sync_state WHERE hub_folder = '" + (cartella_ / "h2").string() + "'"), 1);
  EXPECT_EQ(intero("SELECT COUNT(*) FROM sync_package WHERE base_revision IS NULL"), 2);
}

TEST_F(SyncHub, ConnectReadsTheHubWithoutWritingIt) {
  const fs::path altro = altro_progetto();
  pubblica(hub_);
  // The same project, connected to two hubs of its own in turn, keeps its revision.
  fs::copy(hub_, cartella_ / "hub2", fs::copy_options::recursive);
  esegui("UPDATE hub_sync_state SET last_known_hub_revision = 3");
  for (const fs::path& h : {hub_, cartella_ / "hub2"}) {
    applied_finti(h, 3);
    ASSERT_TRUE(sync::stato_hub_scrivi(h, 3));
  }
  const std::string copia_prima = contenuto_file(hub_ / "hub.quorvel");
  for (const fs::path& h : {cartella_ / "hub2", hub_}) {
    auto r = chiama("sync_collega", {{"cartella", h.string()}});
    EXPECT_NE(r.testo.find(R"("cartella":")" + h.string() + R"(","revisioneHub":3,"revisioneNota":3)"), std::string::npos)
        << r.testo;
  }
  EXPECT_EQ(contenuto_file(hub_ / "hub.quorvel"), copia_prima);
  EXPECT_EQ(nomi_in(hub_), (std::vector<std::string>{"applied", "blobs", "hub.quorvel", "hub_state.json", "incoming"}));

  accedi(altro);
  EXPECT_EQ(errore("sync_collega", {{"cartella", hub_.string()}}), "sync.wrong_project");
  EXPECT_EQ(errore("sync_collega", {{"cartella", (cartella_ / "nessuno").string()}}), "sync.hub_not_found");
  EXPECT_EQ(intero("SELECT COUNT(*) FROM hub_sync_state", altro), 0);
}

TEST_F(SyncHub, ConnectingToARepublishedHubStartsItsRevisionsAgain) {
  // Workstation B clones the first hub and learns revision 2; the hub is then republished elsewhere.
  pubblica(hub_);
  applied_finti(hub_, 2);
  ASSERT_TRUE(sync::stato_hub_scrivi(hub_, 2));
  const fs::path b = cartella_ / "b.quorvel";
  auto r = chiama("sync_clona", {{"cartella", hub_.string()}, {"destinazione", b.string()}});
  ASSERT_EQ(r.testo, "null");
  EXPECT_EQ(intero("SELECT last_known_hub_revision FROM hub_sync_state", b), 2);
  fs::remove(hub_ / "hub.quorvel");
  accedi();
  const fs::path nuovo = cartella_ / "nuovo";
  pubblica(nuovo);
  applied_finti(nuovo, 1);
  ASSERT_TRUE(sync::stato_hub_scrivi(nuovo, 1));
  // B lacks the new baseline: its known revision goes back to 0, so a pull brings revision 1.
  accedi(b);
  r = chiama("sync_collega", {{"cartella", nuovo.string()}});
  EXPECT_NE(r.testo.find(R"("revisioneHub":1,"revisioneNota":0)"), std::string::npos) << r.testo;
  EXPECT_EQ(intero("SELECT COUNT(*) FROM sync_package WHERE base_revision IS NULL", b), 2);
  // The same hub at a new path keeps what B knows.
  esegui("UPDATE hub_sync_state SET last_known_hub_revision = 1", b);
  fs::rename(nuovo, cartella_ / "spostato");
  r = chiama("sync_collega", {{"cartella", (cartella_ / "spostato").string()}});
  EXPECT_NE(r.testo.find(R"("revisioneHub":1,"revisioneNota":1)"), std::string::npos) << r.testo;
}

TEST_F(SyncHub, CloneNamesCopiesAndConnects) {
  pubblica(hub_);
  esegui("INSERT INTO dirty_entity VALUES ('hazard', 7)", hub_ / "hub.quorvel");
  // A commit whose state write was lost: its applied file still counts.
  ASSERT_TRUE(sync::stato_hub_scrivi(hub_, 2));
  std::ofstream(hub_ / "applied" / "0000000003_p.json") << "{}";
  struct Caso {
    std::string destinazione, atteso;
  };
  for (const Caso& caso : {Caso{"copia", "copia.quorvel"}, Caso{"c2.db", "c2.quorvel"}, Caso{".c3", ".c3.quorvel"}}) {
    auto r = chiama("sync_clona", {{"cartella", hub_.string()}, {"destinazione", (cartella_ / caso.destinazione).string()}});
    ASSERT_EQ(r.testo, "null") << caso.destinazione;
    const fs::path p = cartella_ / caso.atteso;
    EXPECT_EQ(intero("SELECT COUNT(*) FROM dirty_entity", p), 0);
    EXPECT_EQ(intero("SELECT COUNT(*) FROM hub_sync_state WHERE last_known_hub_revision = 3 AND hub_folder = '" +
                         hub_.string() + "'", p), 1);
    EXPECT_EQ(intero("SELECT COUNT(*) FROM hub_sync_state", p), 1);
    auto s = stato_->sessione_copia();
    EXPECT_EQ(s.percorso_progetto, p);
    EXPECT_FALSE(s.attore);
  }
  EXPECT_EQ(stato_->preferenze_copia().recenti.front(), (cartella_ / ".c3.quorvel").string());
  const std::string prima = contenuto_file(cartella_ / "copia.quorvel");
  EXPECT_EQ(chiama("sync_clona", {{"cartella", hub_.string()}, {"destinazione", (cartella_ / "copia").string()}}).testo,
            R"({"key":"project.file_exists","params":{"path":")" + (cartella_ / "copia.quorvel").string() + R"("}})");
  EXPECT_EQ(contenuto_file(cartella_ / "copia.quorvel"), prima);
  EXPECT_EQ(errore("sync_clona", {{"cartella", (cartella_ / "nessuno").string()}, {"destinazione", (cartella_ / "x").string()}}),
            "sync.hub_not_found");
  EXPECT_FALSE(fs::exists(cartella_ / "x.quorvel"));
}

TEST_F(SyncHub, CloneWaitsForAFreshLockThenGivesUp) {
  pubblica(hub_);
  auto blocco = sync::hub_blocca(hub_);
  ASSERT_TRUE(blocco);
  EXPECT_EQ(errore("sync_clona", {{"cartella", hub_.string()}, {"destinazione", (cartella_ / "b").string()}}),
            "sync.hub_busy");
  EXPECT_FALSE(fs::exists(cartella_ / "b.quorvel"));
  for (const auto& nome : nomi_in(cartella_)) EXPECT_FALSE(nome.starts_with(".b.quorvel")) << nome;
}

// The clone's temporary file has a name of its own: a user's file at the name a clone once used, a link
// planted there, or the open project itself under such a name are left as they are.
TEST_F(SyncHub, CloneTouchesNoFileItDidNotMake) {
  pubblica(hub_);
  std::ofstream(cartella_ / ".copia.quorvel.tmp") << "mine";
  std::ofstream(cartella_ / ".copia.quorvel.tmp-journal") << "mine too";
  fs::create_symlink(progetto_, cartella_ / ".c2.quorvel.tmp");
  const fs::path aperto = cartella_ / ".c3.quorvel.tmp";
  fs::copy_file(progetto_, aperto);
  accedi(aperto);
  const std::string progetto = contenuto_file(progetto_);
  const std::string aperto_prima = contenuto_file(aperto);
  for (const char* nome : {"copia", "c2", "c3"}) {
    ASSERT_EQ(chiama("sync_clona", {{"cartella", hub_.string()}, {"destinazione", (cartella_ / nome).string()}}).testo, "null")
        << nome;
    EXPECT_EQ(intero("SELECT COUNT(*) FROM project", cartella_ / (std::string(nome) + ".quorvel")), 1) << nome;
    accedi(aperto);
  }
  EXPECT_EQ(contenuto_file(cartella_ / ".copia.quorvel.tmp"), "mine");
  EXPECT_EQ(contenuto_file(cartella_ / ".copia.quorvel.tmp-journal"), "mine too");
  EXPECT_EQ(fs::read_symlink(cartella_ / ".c2.quorvel.tmp"), progetto_);
  EXPECT_EQ(contenuto_file(progetto_), progetto);
  EXPECT_EQ(contenuto_file(aperto), aperto_prima);
  std::vector<std::string> nascosti;
  for (const auto& nome : nomi_in(cartella_)) {
    if (nome.front() == '.') nascosti.push_back(nome);
  }
  EXPECT_EQ(nascosti, (std::vector<std::string>{".c2.quorvel.tmp", ".c3.quorvel.tmp", ".copia.quorvel.tmp",
                                                 ".copia.quorvel.tmp-journal"}));
}

// Another member who replaces each new hidden name in the hub folder by a link to the publishing user's
// project: the project keeps its rows and its identity, and a publish that answers ok made a real master copy.
TEST_F(SyncHub, PublishThroughATemporaryNameSwappedForALinkNeverReachesTheProject) {
  esegui("INSERT INTO login_attempt (user_uid, ts, success) VALUES ('admin', 't', 0)");
  const std::string impronta = *Connessione::apri(progetto_)->testo_opzionale("SELECT sync_fingerprint FROM project")->value();
  fs::create_directory(cartella_ / "aside");
  for (int i = 0; i < 8; ++i) {
    const fs::path hub = cartella_ / ("hub" + std::to_string(i));
    fs::create_directory(hub);
    RispostaComando r;
    {
      qrv::prova::ScambiaTemporanei altro(hub, progetto_, cartella_ / "aside");
      r = chiama("sync_pubblica", {{"cartella", hub.string()}});
    }
    ASSERT_EQ(intero("SELECT COUNT(*) FROM login_attempt"), 1) << i << r.testo;
    ASSERT_EQ(*Connessione::apri(progetto_)->testo_opzionale("SELECT sync_fingerprint FROM project")->value(), impronta);
    if (r.tipo == Tipo::errore) continue;
    EXPECT_FALSE(fs::is_symlink(hub / "hub.quorvel"));
    EXPECT_EQ(intero("SELECT COUNT(*) FROM login_attempt", hub / "hub.quorvel"), 0);
    EXPECT_EQ(chiama("sync_stato", Json::object()).tipo, Tipo::json);
    break;
  }
}

// Another user who replaces each new hidden name beside the clone's destination by a file of their own:
// that file never becomes the user's new project.
TEST_F(SyncHub, CloneNeverRenamesAnotherUsersFileIntoPlace) {
  pubblica(hub_);
  fs::create_directory(cartella_ / "X");
  fs::create_directory(cartella_ / "aside");
  int clonati = 0;
  {
    qrv::prova::ScambiaTemporanei altro(cartella_ / "X", "", cartella_ / "aside", true);
    for (int i = 0; i < 8; ++i) {
      const fs::path b = cartella_ / "X" / ("b" + std::to_string(i) + ".quorvel");
      auto r = chiama("sync_clona", {{"cartella", hub_.string()}, {"destinazione", b.string()}});
      ASSERT_NE(contenuto_file(b), "a file of another user") << i << r.testo;
      if (r.tipo == Tipo::errore) continue;
      ++clonati;
      EXPECT_EQ(intero("SELECT COUNT(*) FROM project", b), 1) << i;
      EXPECT_EQ(intero("SELECT COUNT(*) FROM hub_sync_state WHERE hub_folder IS NOT NULL", b), 1) << i;
    }
  }
  EXPECT_GT(clonati, 0);
}

// A hub folder is never made at the name of a database of the process or of its journals (SQLite could
// then no longer write the project), nor after a ".." below a missing folder.
TEST_F(SyncHub, PublishMakesNoFolderAtADatabaseName) {
  fs::path giornale = progetto_;
  giornale += "-journal";
  fs::path wal = progetto_;
  wal += "-wal";
  fs::path libreria_giornale = libreria_percorso_risolvi(*stato_);
  libreria_giornale += "-journal";
  for (const fs::path& p : {giornale, wal, giornale / "hub", libreria_giornale}) {
    EXPECT_EQ(errore("sync_pubblica", {{"cartella", p.string()}}), "io.error") << p;
    EXPECT_FALSE(fs::exists(p)) << p;
  }
  EXPECT_EQ(errore("sync_pubblica", {{"cartella", (cartella_ / "nosuch" / ".." / "hub").string()}}), "io.invalid_path");
  EXPECT_FALSE(fs::exists(cartella_ / "nosuch"));
  EXPECT_FALSE(fs::exists(hub_));
  // The project still takes writes.
  pubblica(hub_);
  EXPECT_EQ(intero("SELECT COUNT(*) FROM hub_sync_state WHERE hub_folder IS NOT NULL"), 1);
}

TEST_F(SyncHub, CloneRollsBackAKilledCommitFirst) {
  pubblica(hub_);
  // A hub commit killed before its COMMIT leaves a hot journal beside the master copy.
  const fs::path copia = hub_ / "hub.quorvel";
  const std::string prima = contenuto_file(copia);
  {
    auto c = Connessione::apri(copia);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->esegui("PRAGMA cache_size = 1; BEGIN IMMEDIATE; DELETE FROM audit_log; DELETE FROM hazard_category;"));
    fs::copy_file(hub_ / "hub.quorvel-journal", cartella_ / "journal");
    fs::copy_file(copia, cartella_ / "modificato");
    c->annulla_se_aperta();
  }
  ASSERT_NE(contenuto_file(cartella_ / "modificato"), prima);  // the transaction reached the file
  fs::copy_file(cartella_ / "modificato", copia, fs::copy_options::overwrite_existing);
  fs::copy_file(cartella_ / "journal", hub_ / "hub.quorvel-journal");
  const std::int64_t categorie = intero("SELECT COUNT(*) FROM hazard_category");
  ASSERT_GT(categorie, 0);
  ASSERT_EQ(chiama("sync_clona", {{"cartella", hub_.string()}, {"destinazione", (cartella_ / "b").string()}}).testo, "null");
  EXPECT_EQ(intero("SELECT COUNT(*) FROM hazard_category", cartella_ / "b.quorvel"), categorie);
  EXPECT_FALSE(fs::exists(hub_ / "hub.quorvel-journal"));
}

// Every file step of publishing and cloning fails once: no temporary file is left, and the hub's master
// copy or the clone is either absent or whole. A failure that only hit a step whose failure is ignored (a
// probe file's removal) may still succeed.
TEST_F(SyncHub, FailedFileStepsLeaveNoHalfFiles) {
  const fs::path modello = cartella_ / "modello.quorvel";
  fs::copy_file(progetto_, modello);
  AmbienteFileGuasti guasti;
  AmbienteFileInstallato installato(guasti);
  bool completo = false;
  for (std::int64_t n = 1; !completo && n < 80; ++n) {
    fs::remove_all(hub_);
    fs::copy_file(modello, progetto_, fs::copy_options::overwrite_existing);
    guasti.fallisci_al(n);
    auto r = chiama("sync_pubblica", {{"cartella", hub_.string()}});
    completo = !guasti.colpito();
    if (completo) EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::json)) << r.testo;
    if (r.tipo != Tipo::json) {
      come_prima_della_pubblicazione(guasti.passo_fallito() + " " + r.testo);
      continue;
    }
    for (const auto& nome : nomi_in(hub_)) EXPECT_NE(nome.front(), '.') << guasti.passo_fallito();
    EXPECT_EQ(intero("SELECT COUNT(*) FROM project", hub_ / "hub.quorvel"), 1);
  }
  ASSERT_TRUE(completo);
  completo = false;
  const fs::path b = cartella_ / "b.quorvel";
  for (std::int64_t n = 1; !completo && n < 80; ++n) {
    guasti.fallisci_al(n);
    auto r = chiama("sync_clona", {{"cartella", hub_.string()}, {"destinazione", b.string()}});
    completo = !guasti.colpito();
    for (const auto& nome : nomi_in(cartella_)) EXPECT_FALSE(nome.starts_with(".b.quorvel")) << nome << guasti.passo_fallito();
    // A release whose removal failed leaves the lock to go stale; here it goes at once.
    fs::remove(hub_ / "hub.lock");
    if (r.tipo == Tipo::json) {
      EXPECT_EQ(intero("SELECT COUNT(*) FROM hub_sync_state WHERE hub_folder IS NOT NULL", b), 1);
    } else {
      EXPECT_TRUE(guasti.colpito()) << r.testo;
    }
    fs::remove(b);
  }
  EXPECT_TRUE(completo);
}

// A publish into a folder that existed fails late (its hub_state.json is a folder): the folder keeps only
// what it held, and a project that was connected to a hub whose copy is gone stays connected to that one.
TEST_F(SyncHub, FailedPublishKeepsAnExistingFolderAndThePreviousConnection) {
  const fs::path vecchio = cartella_ / "vecchio";
  pubblica(vecchio);
  fs::remove(vecchio / "hub.quorvel");
  const std::int64_t segnate = intero("SELECT COUNT(*) FROM audit_log WHERE pushed_in_package IS NOT NULL");
  fs::create_directories(hub_ / "hub_state.json");
  auto r = chiama("sync_pubblica", {{"cartella", hub_.string()}});
  EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::errore)) << r.testo;
  EXPECT_EQ(nomi_in(hub_), std::vector<std::string>{"hub_state.json"});
  EXPECT_EQ(intero("SELECT COUNT(*) FROM hub_sync_state WHERE hub_folder = '" + vecchio.string() + "' AND last_known_hub_revision = 0"), 1);
  EXPECT_EQ(intero("SELECT COUNT(*) FROM hub_sync_state"), 1);
  EXPECT_EQ(intero("SELECT COUNT(*) FROM sync_package"), 1);
  EXPECT_EQ(intero("SELECT COUNT(*) FROM audit_log WHERE pushed_in_package IS NOT NULL"), segnate);
}

// The refusal of a hub name that is not what it must be, by what belongs there: "file" or "folder", nothing
// for the master copy hub.quorvel, whose text says it is damaged.
std::string hub_danneggiato(const fs::path& p, const std::string& tipo) {
  const std::string genere = tipo.empty() ? "" : R"("kind":")" + tipo + R"(",)";
  return R"({"key":"sync.hub_damaged","params":{)" + genere + R"("path":")" + p.string() + R"("}})";
}

// A folder prepared by someone else with links among the hub's own names, to a file of the publishing
// user: the publish refuses it as a damaged hub, writes nothing through the link and leaves the project
// unconnected.
TEST_F(SyncHub, PublishFollowsNoLinkAmongTheHubNames) {
  {
    auto c = Connessione::apri(progetto_);
    ASSERT_TRUE(db::blob_salva(*c, "a.txt", "contenuto"));
  }
  const std::string digest = esadecimale(sha256("contenuto"));
  const fs::path mio = cartella_ / "mio.txt";
  for (const fs::path& nome : {fs::path("hub_state.json"), fs::path("blobs") / digest}) {
    SCOPED_TRACE(nome);
    fs::remove_all(hub_);
    fs::create_directories((hub_ / nome).parent_path());
    std::ofstream(mio) << "contenuto";
    const auto prima = fs::last_write_time(mio);
    fs::create_symlink(mio, hub_ / nome);
    EXPECT_EQ(chiama("sync_pubblica", {{"cartella", hub_.string()}}).testo, hub_danneggiato(hub_ / nome, "file"));
    EXPECT_EQ(contenuto_file(mio), "contenuto");
    EXPECT_EQ(fs::last_write_time(mio), prima);
    EXPECT_TRUE(fs::is_symlink(hub_ / nome));
    EXPECT_FALSE(fs::exists(hub_ / "hub.quorvel"));
    EXPECT_EQ(intero("SELECT COUNT(*) FROM hub_sync_state"), 0);
    EXPECT_EQ(intero("SELECT COUNT(*) FROM sync_package"), 0);
  }
}

// Whatever a later clone or push refuses among the hub's own names, a publish refuses before it writes
// anything: a link (to a file of the user, or to nothing) at a file's name or a folder's, a folder where a
// file belongs, a file where a folder belongs. What was there stays, and the project is not connected.
TEST_F(SyncHub, PublishRefusesEveryPlantedHubName) {
  const fs::path mio = cartella_ / "mio.txt";
  const fs::path mia = cartella_ / "mia";
  struct Caso {
    const char* nome;
    const char* cosa;
    const char* tipo;  // what the refusal says belongs there
  } casi[] = {
      {"hub.quorvel", "link", ""},              {"hub.quorvel", "fifo", ""},
      {"hub.quorvel-journal", "link", "file"},  {"hub.quorvel-wal", "link", "file"},
      {"hub.quorvel-shm", "link", "file"},      {"hub.lock", "link", "file"},
      {"hub_state.json", "link", "file"},       {"hub.quorvel-journal", "nothing", "file"},
      {"hub.lock", "folder", "file"},           {"hub.lock", "fifo", "file"},
      {"hub.quorvel-wal", "folder", "file"},    {"incoming", "link", "folder"},
      {"applied", "link", "folder"},            {"blobs", "link", "folder"},
      {"blobs", "file", "folder"},              {"applied", "fifo", "folder"},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(std::string(caso.nome) + " " + caso.cosa);
    fs::remove_all(hub_);
    fs::remove_all(mia);
    fs::create_directories(hub_);
    fs::create_directory(mia);
    std::ofstream(mio) << "mine";
    const std::string cosa = caso.cosa;
    const bool cartella = std::string_view(caso.nome).find('.') == std::string_view::npos;
    if (cosa == "link") fs::create_symlink(cartella ? mia : mio, hub_ / caso.nome);
    if (cosa == "nothing") fs::create_symlink(cartella_ / "nessuno", hub_ / caso.nome);
    if (cosa == "folder") fs::create_directory(hub_ / caso.nome);
    if (cosa == "file") std::ofstream(hub_ / caso.nome) << "x";
    if (cosa == "fifo") ASSERT_EQ(::mkfifo((hub_ / caso.nome).c_str(), 0666), 0);
    EXPECT_EQ(chiama("sync_pubblica", {{"cartella", hub_.string()}}).testo, hub_danneggiato(hub_ / caso.nome, caso.tipo));
    EXPECT_EQ(nomi_in(hub_), std::vector<std::string>{caso.nome});
    EXPECT_EQ(contenuto_file(mio), "mine");
    EXPECT_TRUE(fs::is_empty(mia));
    EXPECT_FALSE(fs::exists(cartella_ / "nessuno"));
    EXPECT_EQ(intero("SELECT COUNT(*) FROM hub_sync_state"), 0);
    EXPECT_EQ(intero("SELECT COUNT(*) FROM sync_package"), 0);
  }
}

// A clone is the cloner's own project and holds the users' password hashes: it gets the mode of any new
// project file of the cloner (an exported copy under the same umask), never the master copy's, whatever
// the publisher's umask made that.
TEST_F(SyncHub, TheCloneFollowsTheClonersUmaskNotTheMasterCopy) {
  const mode_t prima = ::umask(000);
  pubblica(hub_);
  ::umask(prima);
  ASSERT_EQ(qrv::prova::modo_permessi(hub_ / "hub.quorvel"), 0666u);
  for (mode_t maschera : {mode_t{077}, mode_t{022}, mode_t{002}}) {
    SCOPED_TRACE(maschera);
    const std::string n = std::to_string(maschera);
    accedi();
    const mode_t salvata = ::umask(maschera);
    auto copia = chiama("progetto_esporta_copia", {{"percorso", (cartella_ / ("copia" + n + ".quorvel")).string()}});
    auto clone = chiama("sync_clona", {{"cartella", hub_.string()}, {"destinazione", (cartella_ / ("clone" + n)).string()}});
    ::umask(salvata);
    ASSERT_EQ(copia.testo, "null");
    ASSERT_EQ(clone.testo, "null");
    const unsigned modo = qrv::prova::modo_permessi(cartella_ / ("clone" + n + ".quorvel"));
    EXPECT_EQ(modo, qrv::prova::modo_permessi(cartella_ / ("copia" + n + ".quorvel")));
    EXPECT_EQ(modo & maschera, 0u);
    if (maschera == 077) {
      EXPECT_EQ(modo, 0600u);
    }
  }
}

// Under a umask that lets the group write, every file and folder a publish and a push make in the hub is
// writable by the group; the master copy too, which SQLite alone would make 0644.
TEST_F(SyncHub, HubFilesAndFoldersFollowTheUmask) {
  {
    auto c = Connessione::apri(progetto_);
    ASSERT_TRUE(db::blob_salva(*c, "a.txt", "contenuto"));
  }
  const mode_t prima = ::umask(002);
  pubblica(hub_);
  ::umask(prima);
  for (const auto& nome : {"hub.quorvel", "hub_state.json"}) EXPECT_EQ(qrv::prova::modo_permessi(hub_ / nome), 0664u) << nome;
  for (const auto& nome : {"incoming", "applied", "blobs"}) EXPECT_EQ(qrv::prova::modo_permessi(hub_ / nome), 0775u) << nome;
  for (const auto& e : fs::directory_iterator(hub_ / "blobs")) EXPECT_EQ(qrv::prova::modo_permessi(e.path()), 0664u);
}

// SQLite failing under the copy (VACUUM INTO, the cleaning) or under the project's own transaction: a
// publish that fails leaves the project unconnected and no hub folder; one that succeeds leaves a whole
// master copy and no temporary file.
TEST_F(SyncHub, FailedSqliteStepsLeaveNoPartialHub) {
  const fs::path modello = cartella_ / "modello.quorvel";
  fs::copy_file(progetto_, modello);
  VfsGuasti vfs;
  bool completo = false;
  for (std::int64_t n = 1; !completo && n < 2000; n += 3) {
    fs::remove_all(hub_);
    fs::copy_file(modello, progetto_, fs::copy_options::overwrite_existing);
    vfs.fallisci_al(n, false, static_cast<unsigned>(ChiamataVfs::scrittura) | static_cast<unsigned>(ChiamataVfs::apertura) |
                                  static_cast<unsigned>(ChiamataVfs::sincronizzazione));
    auto r = chiama("sync_pubblica", {{"cartella", hub_.string()}});
    completo = !vfs.colpito();
    vfs.disarma();
    if (completo) EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::json)) << r.testo;
    if (r.tipo != Tipo::json) {
      come_prima_della_pubblicazione(std::to_string(n) + " " + r.testo);
      continue;
    }
    for (const auto& nome : nomi_in(hub_)) EXPECT_NE(nome.front(), '.') << n << " " << nome;
    if (fs::exists(hub_ / "hub.quorvel")) {
      EXPECT_EQ(intero("SELECT COUNT(*) FROM sync_package WHERE base_revision IS NULL", hub_ / "hub.quorvel"), 1) << n;
      EXPECT_EQ(intero("SELECT COUNT(*) FROM dirty_entity", hub_ / "hub.quorvel"), 0) << n;
    }
    if (intero("SELECT COUNT(*) FROM sync_package") == 0) EXPECT_EQ(intero("SELECT COUNT(*) FROM hub_sync_state"), 0) << n;
  }
  EXPECT_TRUE(completo);
}

}  // namespace

namespace {

// Two workstations on one hub: A published it, B cloned it.
class SyncPush : public SyncHub {
 protected:
  void SetUp() override {
    SyncHub::SetUp();
    pubblica(hub_);
    b_ = cartella_ / "b.quorvel";
    ASSERT_EQ(chiama("sync_clona", {{"cartella", hub_.string()}, {"destinazione", b_.string()}}).testo, "null");
    accedi();
  }
  // One saved version with a new hazard category, on the project open in the session.
  void salva_categoria(const std::string& nome) {
    auto r = chiama("entita_crea", {{"tabella", "hazard_category"}, {"dati", {{"name", nome}}}});
    ASSERT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::json)) << r.testo;
    r = chiama("versione_salva", {{"messaggio", "m"}});
    ASSERT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::json)) << r.testo;
  }
  std::string push() { return chiama("sync_push", Json::object()).testo; }
  std::int64_t categorie(const std::string& nome, const fs::path& p) {
    return intero("SELECT COUNT(*) FROM hazard_category WHERE name = '" + nome + "'", p);
  }
  std::int64_t revisione_hub() {
    auto c = Connessione::apri_sola_lettura(hub_ / "hub.quorvel");
    EXPECT_TRUE(c);
    auto r = sync::revisione_hub_autorevole(hub_, *c);
    EXPECT_TRUE(r);
    return r ? *r : -1;
  }
  std::vector<std::string> in_arrivo() { return fs::exists(hub_ / "incoming") ? nomi_in(hub_ / "incoming") : std::vector<std::string>{}; }

  fs::path b_;
};

const std::string NIENTE_INVIATO = R"({"inviato":false,"nuovaRevisione":null,"versioni":0,"righe":0,"allegati":0})";

TEST_F(SyncPush, PushCommitsIntoTheHubAndRecordsItLocally) {
  EXPECT_EQ(push(), NIENTE_INVIATO);  // everything was in the baseline
  salva_categoria("Da A");
  esegui("INSERT INTO dirty_entity VALUES ('hazard', 99)");  // unsaved changes stay behind, they do not block
  const std::string r = push();
  EXPECT_EQ(r.substr(0, 47), R"({"inviato":true,"nuovaRevisione":1,"versioni":1)") << r;
  const std::string uid = ***Connessione::apri(progetto_)->testo_opzionale("SELECT package_uid FROM sync_package WHERE hub_revision = 1");
  EXPECT_EQ(nomi_in(hub_ / "applied"), std::vector<std::string>{"0000000001_" + uid + ".json"});
  EXPECT_TRUE(in_arrivo().empty());
  EXPECT_EQ(sync::stato_hub_leggi(hub_)->revision, 1);
  EXPECT_EQ(categorie("Da A", hub_ / "hub.quorvel"), 1);
  EXPECT_EQ(intero("SELECT COUNT(*) FROM sync_package WHERE hub_revision = 1 AND package_uid = '" + uid + "'", hub_ / "hub.quorvel"), 1);
  EXPECT_EQ(intero("SELECT last_known_hub_revision FROM hub_sync_state"), 1);
  EXPECT_EQ(intero("SELECT COUNT(*) FROM audit_log WHERE local_seq IS NOT NULL AND pushed_in_package IS NULL"), 0);
  EXPECT_EQ(push(), NIENTE_INVIATO);

  // B still knows revision 0: refused before anything is written.
  accedi(b_);
  salva_categoria("Da B");
  EXPECT_EQ(push(), R"({"key":"sync.push_rejected","params":{"base":0,"hub":1}})");
  EXPECT_TRUE(in_arrivo().empty());
  EXPECT_EQ(intero("SELECT COUNT(*) FROM sync_package WHERE hub_revision IS NULL", b_), 0);
  EXPECT_GT(intero("SELECT COUNT(*) FROM audit_log WHERE local_seq IS NOT NULL AND pushed_in_package IS NULL", b_), 0);
}

TEST_F(SyncPush, BusyHubLeavesTheProjectAsItWas) {
  salva_categoria("Da A");
  auto blocco = sync::hub_blocca(hub_);
  ASSERT_TRUE(blocco);
  EXPECT_EQ(errore("sync_push", Json::object()), "sync.hub_busy");
  EXPECT_TRUE(in_arrivo().empty());
  EXPECT_EQ(intero("SELECT COUNT(*) FROM sync_package WHERE base_revision IS NOT NULL"), 0);
  EXPECT_GT(intero("SELECT COUNT(*) FROM audit_log WHERE local_seq IS NOT NULL AND pushed_in_package IS NULL"), 0);
  blocco->rilascia();
  EXPECT_TRUE(push().starts_with(R"({"inviato":true,"nuovaRevisione":1,)"));
}

TEST_F(SyncPush, DamagedIncomingFilesAreRefusedUnderTheLock) {
  salva_categoria("Da A");
  push();
  const fs::path applicato = hub_ / "applied" / nomi_in(hub_ / "applied").front();
  std::string testo = contenuto_file(applicato);
  struct Caso {
    std::string nome, contenuto, chiave;
  };
  std::string alterato = testo;
  alterato.replace(alterato.find("Da A"), 4, "Da X");
  for (const Caso& caso : {Caso{"x", "{", "sync.malformed_package"}, Caso{"y", alterato, "sync.corrupted_package"}}) {
    std::ofstream(hub_ / "incoming" / (caso.nome + ".json")) << caso.contenuto;
    auto r = sync::package_hub_registra(hub_, caso.nome);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().key, caso.chiave);
    EXPECT_TRUE(in_arrivo().empty());
    EXPECT_EQ(revisione_hub(), 1);
    EXPECT_EQ(categorie("Da X", hub_ / "hub.quorvel"), 0);
  }
  // A revision whose file is gone stops the next commit.
  fs::remove(applicato);
  salva_categoria("Ancora");
  EXPECT_EQ(push(), R"({"key":"sync.hub_inconsistent","params":{"revision":1}})");
  EXPECT_EQ(intero("SELECT COUNT(*) FROM sync_package WHERE hub_revision IS NULL"), 0);
}

// What a kill leaves in the hub folder: the repair under the lock, which a push with nothing to send runs
// too when it sees a leftover, removes our temporary files older than the lock's age limit and brings a
// state that lags the highest committed revision up to it. Younger files and names not ours stay.
TEST_F(SyncPush, RepairRemovesAgedLeftoversAndWritesALaggingState) {
  salva_categoria("Da A");
  ASSERT_TRUE(push().starts_with(R"({"inviato":true,"nuovaRevisione":1,)"));
  // Killed between the move into applied and the state write.
  ASSERT_TRUE(sync::stato_hub_scrivi(hub_, 0));
  const std::vector<fs::path> vecchi = {
      hub_ / "incoming" / ".0190aaaa-0000-7000-8000-000000000000.json.tmp-0123456789ab",
      hub_ / ".hub_state.json.tmp-abcdef012345",
      hub_ / "blobs" / ("." + std::string(64, 'a') + ".tmp-00112233aabb"),
      hub_ / ".hub.lock.0190aaaa-0000-7000-8000-000000000001.probe",
      hub_ / ".hub.lock.0190aaaa-0000-7000-8000-000000000002.aside",
      hub_ / ".0190aaaa-0000-7000-8000-000000000003.tmp",
  };
  const fs::path giovane = hub_ / ".hub_state.json.tmp-ffffffffffff";
  const std::vector<fs::path> altrui = {hub_ / "appunti.tmp-0123456789ab", hub_ / "blobs" / ".nota.tmp-xyz"};
  const auto vecchio = fs::file_time_type::clock::now() - std::chrono::seconds(200);
  for (const auto& p : vecchi) {
    std::ofstream(p) << "x";
    fs::last_write_time(p, vecchio);
  }
  for (const auto& p : altrui) {
    std::ofstream(p) << "x";
    fs::last_write_time(p, vecchio);
  }
  std::ofstream(giovane) << "x";
  EXPECT_EQ(push(), NIENTE_INVIATO);
  for (const auto& p : vecchi) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& p : altrui) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::exists(giovane));
  EXPECT_EQ(sync::stato_hub_leggi(hub_)->revision, 1);
  EXPECT_FALSE(fs::exists(hub_ / "hub.lock"));
  // The young one goes too once it has aged, at the next push that sees it.
  fs::last_write_time(giovane, vecchio);
  EXPECT_EQ(push(), NIENTE_INVIATO);
  EXPECT_FALSE(fs::exists(giovane));
}

// The repair of a push with nothing to send, failing at each file step: the state file is the old one or the
// new one, never broken, and the next push without faults finishes the repair.
TEST_F(SyncPush, FailedRepairStepsAreFinishedByTheNextPush) {
  salva_categoria("Da A");
  ASSERT_TRUE(push().starts_with(R"({"inviato":true,"nuovaRevisione":1,)"));
  const fs::path avanzo = hub_ / ".hub_state.json.tmp-abcdef012345";
  AmbienteFileGuasti guasti;
  bool completo = false;
  for (std::int64_t n = 1; !completo && n < 40; ++n) {
    ASSERT_TRUE(sync::stato_hub_scrivi(hub_, 0));
    std::ofstream(avanzo) << "x";
    fs::last_write_time(avanzo, fs::file_time_type::clock::now() - std::chrono::seconds(200));
    {
      AmbienteFileInstallato installato(guasti);
      guasti.fallisci_al(n);
      push();
      completo = !guasti.colpito();
    }
    auto stato = sync::stato_hub_leggi(hub_);
    ASSERT_TRUE(stato) << guasti.passo_fallito();
    EXPECT_TRUE(stato->revision == 0 || stato->revision == 1) << guasti.passo_fallito();
    fs::remove(hub_ / "hub.lock");  // a release whose removal failed leaves the lock to go stale
    EXPECT_EQ(push(), NIENTE_INVIATO) << guasti.passo_fallito();
    EXPECT_EQ(sync::stato_hub_leggi(hub_)->revision, 1) << guasti.passo_fallito();
    EXPECT_FALSE(fs::exists(avanzo)) << guasti.passo_fallito();
  }
  EXPECT_TRUE(completo);
}

// A hub damaged by hand: a state above every committed package, or a master copy that SQLite cannot read.
// Each command that meets the damage answers it, naming the revision or the file; the project and the hub
// stay as they were.
TEST_F(SyncPush, DamagedHubAnswersItsErrorAndLeavesTheProject) {
  salva_categoria("Da A");
  ASSERT_TRUE(push().starts_with(R"({"inviato":true,"nuovaRevisione":1,)"));
  accedi(b_);
  ASSERT_NE(chiama("sync_applica_pull", {{"risoluzioni", Json::array()}, {"escludi", Json::array()}}).testo.find(R"("nuovaRevisione":1)"),
            std::string::npos);
  salva_categoria("Da B");
  const fs::path copia = hub_ / "hub.quorvel";
  const fs::path salvato = cartella_ / "hub.salvato";
  fs::copy(hub_, salvato, fs::copy_options::recursive);
  auto altera = [&](std::size_t da, std::size_t quanti) {
    std::string byte = contenuto_file(copia);
    for (std::size_t i = da; i < da + quanti; ++i) byte[i] = static_cast<char>(byte[i] ^ 0x5a);
    std::ofstream(copia, std::ios::binary | std::ios::trunc) << byte;
  };
  const std::string incoerente = R"({"key":"sync.hub_inconsistent","params":{"revision":2}})";
  const std::string danneggiato = hub_danneggiato(copia, "");
  struct Caso {
    std::string nome;
    std::function<void()> danno;
    std::string atteso;
    bool anche_pull;  // the pull reads the committed packages, not the master copy
    bool copia_e_progetto = false;  // the master copy's name leads to b's own project, checked by its traces
  };
  const std::vector<Caso> casi = {
      {"state above every committed package", [&] { ASSERT_TRUE(sync::stato_hub_scrivi(hub_, 99)); }, incoerente, true},
      {"header of the master copy flipped", [&] { altera(0, 16); }, danneggiato, false},
      {"master copy truncated", [&] { fs::resize_file(copia, fs::file_size(copia) / 2); }, danneggiato, false},
      {"schema page of the master copy flipped", [&] { altera(100, 400); }, danneggiato, false},
      // The workstation's own open project put in the master copy's place: never opened as the hub.
      {"master copy a symbolic link to the open project", [&] {
         fs::remove(copia);
         fs::create_symlink(b_, copia);
       }, danneggiato, false, true},
      {"master copy a hard link to the open project", [&] {
         fs::remove(copia);
         fs::create_hard_link(b_, copia);
       }, danneggiato, false, true},
  };
  auto tracce_b = [&] {
    return std::to_string(intero("SELECT COUNT(*) FROM audit_log WHERE local_seq IS NOT NULL AND pushed_in_package IS NULL", b_)) +
           "/" + std::to_string(intero("SELECT COUNT(*) FROM sync_package", b_)) + "/" +
           std::to_string(intero("SELECT last_known_hub_revision FROM hub_sync_state", b_)) + "/" +
           std::to_string(categorie("Da A", b_));
  };
  const std::string b_prima = tracce_b();
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.nome);
    fs::remove_all(hub_);
    fs::copy(salvato, hub_, fs::copy_options::recursive);
    caso.danno();
    auto hub_leggi = [&] { return (caso.copia_e_progetto ? "" : contenuto_file(copia)) + contenuto_file(hub_ / "hub_state.json"); };
    const std::string hub_prima = hub_leggi();
    accedi(b_);
    EXPECT_EQ(push(), caso.atteso);
    if (caso.anche_pull) {
      // The status names the revision a pull reaches, not the state file's.
      const std::string st = chiama("sync_stato", Json::object()).testo;
      EXPECT_NE(st.find(R"("revisioneHub":1,)"), std::string::npos) << st;
      EXPECT_EQ(chiama("sync_anteprima_pull", Json::object()).testo, caso.atteso);
      EXPECT_EQ(chiama("sync_applica_pull", {{"risoluzioni", Json::array()}, {"escludi", Json::array()}}).testo, caso.atteso);
      // The workstation with nothing to send meets it in the repair its push runs.
      accedi();
      EXPECT_EQ(push(), caso.atteso);
    }
    EXPECT_EQ(chiama("sync_clona", {{"cartella", hub_.string()}, {"destinazione", (cartella_ / "c").string()}}).testo, caso.atteso);
    EXPECT_FALSE(fs::exists(cartella_ / "c.quorvel"));
    EXPECT_EQ(tracce_b(), b_prima);
    EXPECT_EQ(hub_leggi(), hub_prima);
    EXPECT_TRUE(in_arrivo().empty());
    EXPECT_EQ(nomi_in(hub_ / "applied").size(), 1u);
  }
}

// Every file step of a push fails once, then a push without faults runs: the hub and the project always
// end at revision 1 with the rows once, nothing left in `incoming` and nothing pending locally.
TEST_F(SyncPush, FailedPushStepsAreFinishedByTheNextPush) {
  salva_categoria("Da A");
  const fs::path copia_a = cartella_ / "a.salvato";
  const fs::path copia_hub = cartella_ / "hub.salvato";
  fs::copy_file(progetto_, copia_a);
  fs::copy(hub_, copia_hub, fs::copy_options::recursive);
  AmbienteFileGuasti guasti;
  bool completo = false;
  for (std::int64_t n = 1; !completo && n < 80; ++n) {
    fs::remove_all(hub_);
    fs::copy(copia_hub, hub_, fs::copy_options::recursive);
    fs::copy_file(copia_a, progetto_, fs::copy_options::overwrite_existing);
    {
      AmbienteFileInstallato installato(guasti);
      guasti.fallisci_al(n);
      push();
      completo = !guasti.colpito();
    }
    const std::string dopo = push();
    EXPECT_TRUE(dopo == NIENTE_INVIATO || dopo.starts_with(R"({"inviato":true,"nuovaRevisione":1,)")) << n << dopo;
    EXPECT_EQ(revisione_hub(), 1) << guasti.passo_fallito();
    EXPECT_EQ(intero("SELECT last_known_hub_revision FROM hub_sync_state"), 1) << guasti.passo_fallito();
    EXPECT_EQ(intero("SELECT COUNT(*) FROM sync_package WHERE hub_revision IS NULL"), 0) << guasti.passo_fallito();
    EXPECT_EQ(categorie("Da A", hub_ / "hub.quorvel"), 1) << guasti.passo_fallito();
    EXPECT_EQ(nomi_in(hub_ / "applied").size(), 1u) << guasti.passo_fallito();
    EXPECT_TRUE(in_arrivo().empty()) << guasti.passo_fallito();
  }
  EXPECT_TRUE(completo);
}

}  // namespace

namespace {

// Reading what the hub committed above the known revision, as B sees A's pushes.
class SyncPacchetti : public SyncPush {
 protected:
  void SetUp() override {
    SyncPush::SetUp();
    for (const char* nome : {"Uno", "Due"}) {
      salva_categoria(nome);
      ASSERT_TRUE(push().starts_with(R"({"inviato":true)"));
    }
    applicati_ = nomi_in(hub_ / "applied");
    ASSERT_EQ(applicati_.size(), 2u);
  }
  Esito<sync::PacchettiHub> leggi(const fs::path& p) {
    auto c = Connessione::apri(p);
    EXPECT_TRUE(c);
    return sync::pacchetti_hub_leggi(*c);
  }
  std::vector<std::int64_t> revisioni(const fs::path& p) {
    auto r = leggi(p);
    EXPECT_TRUE(r) << (r ? "" : r.error().key);
    std::vector<std::int64_t> v;
    if (r) for (const auto& [rev, f] : r->pacchetti) v.push_back(rev);
    return v;
  }
  std::vector<std::string> applicati_;
};

TEST_F(SyncPacchetti, ContiguousRevisionsAboveTheKnownOne) {
  // Names that are no committed package are skipped; listing order does not matter.
  for (const char* nome : {"0000000009_x.JSON", "0000000009x.json", "_x.json", "1.5_x.json", "0000000009_x.txt"}) {
    std::ofstream(hub_ / "applied" / nome) << "{";
  }
  EXPECT_EQ(revisioni(b_), (std::vector<std::int64_t>{1, 2}));
  auto r = leggi(b_);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->righe.size(), r->pacchetti[0].second.package.righe.size() + r->pacchetti[1].second.package.righe.size());
  EXPECT_EQ(r->versioni.size(), 2u);
  EXPECT_TRUE(r->righeLocali.empty());
  // A's own pushes are in its sync_package: nothing to read.
  EXPECT_TRUE(revisioni(progetto_).empty());
  esegui("UPDATE hub_sync_state SET last_known_hub_revision = 1", b_);
  EXPECT_EQ(revisioni(b_), (std::vector<std::int64_t>{2}));
  // A bad file above the known revision stops the read; at or below it, it is never opened.
  std::ofstream(hub_ / "applied" / "+3_y.json") << "{";
  EXPECT_EQ(leggi(b_).error(), errore_crea("sync.malformed_package").con("package", "+3_y.json"));
  esegui("UPDATE hub_sync_state SET last_known_hub_revision = 3", b_);
  EXPECT_TRUE(revisioni(b_).empty());
}

TEST_F(SyncPacchetti, GapsAndTwinRevisionsAreInconsistent) {
  struct Caso {
    std::string descrizione;
    std::function<void()> danno;
    std::int64_t revisione;
  };
  const fs::path uno = hub_ / "applied" / applicati_[0];
  const fs::path due = hub_ / "applied" / applicati_[1];
  const std::vector<Caso> casi = {
      {"revision 1 missing below 2", [&] { fs::remove(uno); }, 1},
      {"two files of revision 2", [&] { fs::copy_file(due, hub_ / "applied" / "0000000002_altro.json"); }, 2},
      {"revision 2 missing below 3", [&] { fs::rename(due, hub_ / "applied" / ("0000000003_" + applicati_[1].substr(11))); }, 2},
  };
  const fs::path salvato = cartella_ / "applied.salvato";
  fs::copy(hub_ / "applied", salvato);
  for (const auto& caso : casi) {
    fs::remove_all(hub_ / "applied");
    fs::copy(salvato, hub_ / "applied");
    caso.danno();
    auto r = leggi(b_);
    ASSERT_FALSE(r) << caso.descrizione;
    EXPECT_EQ(r.error(), errore_crea("sync.hub_inconsistent").con("revision", caso.revisione)) << caso.descrizione;
  }
  // A package of another project.
  fs::remove_all(hub_ / "applied");
  fs::copy(salvato, hub_ / "applied");
  esegui("UPDATE project SET sync_fingerprint = 'altra'; UPDATE hub_sync_state SET project_fingerprint = 'altra'", b_);
  EXPECT_EQ(leggi(b_).error().key, "sync.wrong_project");
}

}  // namespace

namespace {

// Acts once, just before the first package file of a commit is filed into `applied`: the moment another
// member of the hub picks to plant a link.
class PiantaAlCommit final : public qrv::prova::AmbienteFileInoltro {
 public:
  explicit PiantaAlCommit(std::function<void()> azione) : azione_(std::move(azione)) {}
  EsitoOs<void> rinomina_senza_sostituire(const fs::path& da, const fs::path& a) override {
    if (a.parent_path().filename() == "applied" && azione_) std::exchange(azione_, nullptr)();
    return reale_.rinomina_senza_sostituire(da, a);
  }

 private:
  std::function<void()> azione_;
};

// A link put among the hub's files while a commit runs, or in place of a committed package: no write or
// read goes through it, the file it leads to stays as it was, and the answer is a damaged hub.
TEST_F(SyncPush, LinksPlantedInTheHubAreNeverFollowed) {
  const fs::path mio = cartella_ / "mio.txt";
  std::ofstream(mio) << "mine";
  const fs::path stato = hub_ / "hub_state.json";
  salva_categoria("Da A");
  // A link at the name of the master copy's journal, which SQLite would write through.
  const fs::path giornale = hub_ / "hub.quorvel-journal";
  fs::create_symlink(mio, giornale);
  EXPECT_EQ(push(), hub_danneggiato(giornale, "file"));
  EXPECT_EQ(contenuto_file(mio), "mine");
  EXPECT_TRUE(in_arrivo().empty());
  fs::remove(giornale);
  {
    PiantaAlCommit pianta([&] {
      fs::remove(stato);
      fs::create_symlink(mio, stato);
    });
    AmbienteFileInstallato installato(pianta);
    EXPECT_EQ(push(), hub_danneggiato(stato, "file"));
  }
  EXPECT_EQ(contenuto_file(mio), "mine");
  EXPECT_TRUE(fs::is_symlink(stato));
  // The package was committed before the state write: the project records it all the same.
  EXPECT_EQ(intero("SELECT COUNT(*) FROM sync_package WHERE hub_revision = 1"), 1);

  // The state mended; a committed package file then replaced by a link to a copy of itself elsewhere.
  fs::remove(stato);
  ASSERT_TRUE(sync::stato_hub_scrivi(hub_, 1));
  const std::string nome = nomi_in(hub_ / "applied").at(0);
  fs::rename(hub_ / "applied" / nome, mio);
  fs::create_symlink(mio, hub_ / "applied" / nome);
  accedi(b_);
  EXPECT_EQ(chiama("sync_anteprima_pull", Json::object()).testo, hub_danneggiato(hub_ / "applied" / nome, "file"));
  EXPECT_EQ(categorie("Da A", b_), 0);
}

// A link put in the place of one of the hub's folders, to a folder of the user holding what looks like
// aged leftovers and a committed package: the repair that an idle push runs removes nothing through it, a
// pull lists nothing through it, and both answer a damaged hub, as the commit that refuses such a link does.
TEST_F(SyncPush, NoRepairOrReadGoesThroughALinkInAFoldersPlace) {
  const fs::path mia = cartella_ / "mia";
  for (const char* nome : {"incoming", "applied", "blobs"}) {
    SCOPED_TRACE(nome);
    fs::create_directory(mia);
    const std::vector<std::string> file = {".x.tmp-0123456789ab", "0000000001_x.json", "orfano.json"};
    for (const auto& f : file) {
      std::ofstream(mia / f) << "mine";
      fs::last_write_time(mia / f, fs::file_time_type::clock::now() - std::chrono::seconds(600));
    }
    fs::remove_all(hub_ / nome);
    fs::create_directory_symlink(mia, hub_ / nome);
    accedi();
    EXPECT_EQ(push(), hub_danneggiato(hub_ / nome, "folder"));
    accedi(b_);
    const std::string letto = chiama("sync_anteprima_pull", Json::object()).testo;
    if (std::string(nome) == "applied") EXPECT_EQ(letto, hub_danneggiato(hub_ / nome, "folder"));
    EXPECT_EQ(nomi_in(mia), file);
    EXPECT_EQ(contenuto_file(mia / "orfano.json"), "mine");
    fs::remove(hub_ / nome);
    fs::create_directory(hub_ / nome);
    fs::remove_all(mia);
  }
}

// Runs `corpo` in a child process as user `uid` of group `gruppo` with that umask, as a member of a team
// that shares a group folder; its exit status, or 200 when it did not exit.
int come_utente(uid_t uid, gid_t gruppo, mode_t maschera, const std::function<int()>& corpo) {
  const pid_t figlio = ::fork();
  if (figlio < 0) return 201;
  if (figlio == 0) {
    const gid_t gruppi[] = {gruppo};
    if (::setgroups(1, gruppi) != 0 || ::setgid(gruppo) != 0 || ::setuid(uid) != 0) ::_exit(100);
    ::umask(maschera);
    ::_exit(corpo());
  }
  int stato = 0;
  if (::waitpid(figlio, &stato, 0) != figlio || !WIFEXITED(stato)) return 200;
  return WEXITSTATUS(stato);
}

// Two users of one group, each with a home folder of their own, and a group folder (mode 2775) in which
// hubs are shared. Root plays both users in child processes, so the tests need root.
class DueUtenti : public SyncHub {
 protected:
  static constexpr gid_t GRUPPO = 64990;
  static constexpr uid_t PRIMO = 64991, SECONDO = 64992;

  void SetUp() override {
    SyncHub::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
    condivisa_ = cartella_ / "condivisa";
    fs::create_directory(condivisa_);
    ASSERT_EQ(::chown(condivisa_.c_str(), 0, GRUPPO), 0);
    ASSERT_EQ(::chmod(condivisa_.c_str(), 02775), 0);
    ASSERT_EQ(::chmod(cartella_.c_str(), 0755), 0);
    a_ = casa(PRIMO) / "a.quorvel";
    b_ = casa(SECONDO) / "b.quorvel";
    fs::copy_file(progetto_, a_);
    ASSERT_EQ(::chown(a_.c_str(), PRIMO, PRIMO), 0);
    hub_ = condivisa_ / "hub";
  }
  fs::path casa(uid_t uid) {
    const fs::path p = cartella_ / ("casa-" + std::to_string(uid));
    fs::create_directories(p);
    EXPECT_EQ(::chown(p.c_str(), uid, uid), 0);
    return p;
  }
  // One step in the child: a fresh application state of that user, signed in on `progetto`.
  int passo(uid_t uid, mode_t maschera, const fs::path& progetto, const std::function<bool(StatoApp&)>& corpo) {
    return come_utente(uid, GRUPPO, maschera, [&] {
      auto stato = stato_per_cartella(progetto.parent_path() / "config");
      stato->con_sessione([&](DatiSessione& s) {
        s.percorso_progetto = progetto;
        s.attore = Attore{1, "admin", "Administrator", "g-admin", {"amministratore"}};
      });
      return corpo(*stato) ? 0 : 1;
    });
  }
  // Whether the command's reply begins with `inizio` (printed when it does not).
  static bool risponde(StatoApp& stato, const std::string& cmd, const Json& args, const std::string& inizio) {
    auto r = comando_instrada(stato, cmd, args);
    const std::string testo = r ? r->testo : "no reply";
    if (testo.starts_with(inizio)) return true;
    std::fprintf(stderr, "%s: %s\n", cmd.c_str(), testo.c_str());
    return false;
  }
  // Whether the command answers without an error (printed when it does not).
  static bool riesce(StatoApp& stato, const std::string& cmd, const Json& args) {
    auto r = comando_instrada(stato, cmd, args);
    if (r && r->tipo != Tipo::errore) return true;
    std::fprintf(stderr, "%s: %s\n", cmd.c_str(), r ? r->testo.c_str() : "no reply");
    return false;
  }
  static bool salva(StatoApp& s, const std::string& categoria) {
    return riesce(s, "entita_crea", {{"tabella", "hazard_category"}, {"dati", {{"name", categoria}}}}) &&
           riesce(s, "versione_salva", {{"messaggio", "m"}});
  }
  Json clona(const fs::path& destinazione) { return {{"cartella", hub_.string()}, {"destinazione", destinazione.string()}}; }
  // The beginning of the reply: the system's text may go on with its error number.
  static std::string permesso_negato(const fs::path& p) {
    return R"({"key":"io.error","params":{"detail":")" + p.string() + R"(: Permission denied)";
  }
  static std::string umask_rifiutata(const fs::path& hub, const char* maschera) {
    return R"({"key":"sync.hub_umask","params":{"path":")" + hub.string() + R"(","umask":")" + maschera + R"("}})";
  }
  // The hub folder's names and those of its subfolders, with the revision: what a refused write must not change.
  std::vector<std::string> contenuto_hub() {
    std::vector<std::string> v;
    for (const auto& e : fs::recursive_directory_iterator(hub_)) v.push_back(fs::relative(e.path(), hub_));
    std::sort(v.begin(), v.end());
    v.push_back(contenuto_file(hub_ / "hub_state.json").substr(0, 18));
    return v;
  }
  // The first member publishes the hub, the second clones it, each under its umask.
  void pubblica_e_clona(mode_t primo, mode_t secondo) {
    EXPECT_EQ(passo(PRIMO, primo, a_, [&](StatoApp& s) { return risponde(s, "sync_pubblica", {{"cartella", hub_.string()}}, R"({"collegato":true)"); }), 0);
    EXPECT_EQ(passo(SECONDO, secondo, b_, [&](StatoApp& s) { return risponde(s, "sync_clona", clona(b_), "null"); }), 0);
  }
  static constexpr const char* TIRA = "sync_applica_pull";
  static Json tira() { return {{"risoluzioni", Json::array()}, {"escludi", Json::array()}}; }

  fs::path condivisa_, a_, b_;
};

// The first publishes, the second clones, saves a change and pushes, and the first pulls it.
TEST_F(DueUtenti, TwoUsersOfOneGroupShareAHub) {
  pubblica_e_clona(002, 002);
  EXPECT_EQ(passo(SECONDO, 002, b_, [&](StatoApp& s) {
              return salva(s, "Da B") && risponde(s, "sync_push", Json::object(), R"({"inviato":true,"nuovaRevisione":1,)");
            }), 0);
  EXPECT_EQ(passo(PRIMO, 002, a_, [&](StatoApp& s) {
              return riesce(s, TIRA, tira()) && risponde(s, "sync_stato", Json::object(), R"({"collegato":true)");
            }), 0);
  EXPECT_EQ(intero("SELECT COUNT(*) FROM hazard_category WHERE name = 'Da B'", hub_ / "hub.quorvel"), 1);
  EXPECT_EQ(intero("SELECT COUNT(*) FROM hazard_category WHERE name = 'Da B'", a_), 1);
  EXPECT_EQ(sync::stato_hub_leggi(hub_)->revision, 1);
  for (const auto& nome : {"hub.quorvel", "hub_state.json"}) EXPECT_EQ(qrv::prova::modo_permessi(hub_ / nome), 0664u) << nome;
}

// A member whose umask takes the group's read or write away (077, 022) clones and pulls, but a push of theirs
// into the group's hub is refused before it writes anything, naming the folder: the others are never locked
// out. The clone is the member's own file (0600 under 077), and a push under 002 then goes through.
TEST_F(DueUtenti, AUmaskThatLocksTheGroupOutIsRefusedBeforeThePushWrites) {
  pubblica_e_clona(002, 077);
  EXPECT_EQ(qrv::prova::modo_permessi(b_), 0600u);
  const auto prima = contenuto_hub();
  EXPECT_EQ(passo(SECONDO, 077, b_, [&](StatoApp& s) {
              return salva(s, "Da B") && risponde(s, "sync_push", Json::object(), umask_rifiutata(hub_, "0077")) &&
                     risponde(s, "sync_push", Json::object(), umask_rifiutata(hub_, "0077"));
            }), 0);
  EXPECT_EQ(passo(SECONDO, 022, b_, [&](StatoApp& s) { return risponde(s, "sync_push", Json::object(), umask_rifiutata(hub_, "0022")); }), 0);
  EXPECT_EQ(contenuto_hub(), prima);
  // The first member goes on as before; the second pulls under 077 and pushes under 002.
  EXPECT_EQ(passo(PRIMO, 002, a_, [&](StatoApp& s) {
              return salva(s, "Da A") && risponde(s, "sync_push", Json::object(), R"({"inviato":true,"nuovaRevisione":1,)");
            }), 0);
  EXPECT_EQ(passo(SECONDO, 077, b_, [&](StatoApp& s) { return riesce(s, TIRA, tira()); }), 0);
  EXPECT_EQ(passo(SECONDO, 002, b_, [&](StatoApp& s) {
              return risponde(s, "sync_push", Json::object(), R"({"inviato":true,"nuovaRevisione":2,)");
            }), 0);
  EXPECT_EQ(passo(PRIMO, 002, a_, [&](StatoApp& s) { return riesce(s, TIRA, tira()); }), 0);
  EXPECT_EQ(intero("SELECT COUNT(*) FROM hazard_category WHERE name IN ('Da A', 'Da B')", a_), 2);
  EXPECT_EQ(intero("SELECT COUNT(*) FROM hazard_category WHERE name IN ('Da A', 'Da B')", b_), 2);
}

// Both members under 077: the hub is its publisher's alone, and the other's clone says that it may not read
// it, not that there is no hub. Both under 022, with a hub folder the team made for its group: the publish is
// refused and the folder stays empty; in a folder of its own the hub is the publisher's, and the other's
// clone says that it may not write the lock.
TEST_F(DueUtenti, UnderAUmaskForBothTheHubSaysWhyTheOtherCannotUseIt) {
  EXPECT_EQ(passo(PRIMO, 077, a_, [&](StatoApp& s) { return risponde(s, "sync_pubblica", {{"cartella", hub_.string()}}, R"({"collegato":true)"); }), 0);
  EXPECT_EQ(passo(SECONDO, 077, b_, [&](StatoApp& s) { return risponde(s, "sync_clona", clona(b_), permesso_negato(hub_ / "hub.quorvel")); }), 0);
  EXPECT_FALSE(fs::exists(b_));

  const fs::path squadra = condivisa_ / "squadra";
  fs::create_directory(squadra);
  ASSERT_EQ(::chown(squadra.c_str(), 0, GRUPPO), 0);
  ASSERT_EQ(::chmod(squadra.c_str(), 02775), 0);
  const fs::path a2 = casa(PRIMO) / "a2.quorvel";
  fs::copy_file(progetto_, a2);
  ASSERT_EQ(::chown(a2.c_str(), PRIMO, PRIMO), 0);
  EXPECT_EQ(passo(PRIMO, 022, a2, [&](StatoApp& s) {
              return risponde(s, "sync_pubblica", {{"cartella", squadra.string()}}, umask_rifiutata(squadra, "0022"));
            }), 0);
  EXPECT_TRUE(fs::is_empty(squadra));
  EXPECT_EQ(intero("SELECT COUNT(*) FROM hub_sync_state", a2), 0);
  hub_ = condivisa_ / "proprio";
  EXPECT_EQ(passo(PRIMO, 022, a2, [&](StatoApp& s) { return risponde(s, "sync_pubblica", {{"cartella", hub_.string()}}, R"({"collegato":true)"); }), 0);
  EXPECT_EQ(passo(SECONDO, 022, b_, [&](StatoApp& s) { return risponde(s, "sync_clona", clona(b_), permesso_negato(hub_ / "hub.lock")); }), 0);
  EXPECT_FALSE(fs::exists(b_));
}

// A push of this member whose commit died before its file reached `applied`, while `incoming` is a folder the
// member may not search: the push says so and keeps its record, instead of taking the package for lost and
// sending its rows again; once the folder may be read, the next push finishes that commit.
TEST_F(DueUtenti, APendingPushIsNeverTakenForLostBehindAFolderItMayNotRead) {
  pubblica_e_clona(002, 002);
  EXPECT_EQ(passo(SECONDO, 002, b_, [&](StatoApp& s) {
              return salva(s, "Da B") && risponde(s, "sync_push", Json::object(), R"({"inviato":true,"nuovaRevisione":1,)");
            }), 0);
  // Back to the moment after the hub's COMMIT: the file still in `incoming`, the state and the project behind.
  const std::string nome = nomi_in(hub_ / "applied").at(0);
  const std::string uid = nome.substr(11, nome.size() - 11 - 5);
  fs::rename(hub_ / "applied" / nome, hub_ / "incoming" / (uid + ".json"));
  ASSERT_TRUE(sync::stato_hub_scrivi(hub_, 0));
  esegui("UPDATE sync_package SET hub_revision = NULL, applied_at = NULL WHERE package_uid = '" + uid +
             "'; UPDATE hub_sync_state SET last_known_hub_revision = 0",
         b_);
  const std::string segnate = "SELECT COUNT(*) FROM audit_log WHERE pushed_in_package = '" + uid + "'";
  const std::int64_t righe = intero(segnate, b_);
  ASSERT_GT(righe, 0);

  ASSERT_EQ(::chmod((hub_ / "incoming").c_str(), 0700), 0);
  EXPECT_EQ(passo(SECONDO, 002, b_, [&](StatoApp& s) {
              return risponde(s, "sync_push", Json::object(), permesso_negato(hub_ / "incoming" / (uid + ".json")));
            }), 0);
  EXPECT_EQ(intero(segnate, b_), righe);
  ASSERT_EQ(::chmod((hub_ / "incoming").c_str(), 02775), 0);
  EXPECT_EQ(passo(SECONDO, 002, b_, [&](StatoApp& s) { return risponde(s, "sync_push", Json::object(), NIENTE_INVIATO); }), 0);
  EXPECT_EQ(intero("SELECT hub_revision FROM sync_package WHERE package_uid = '" + uid + "'", b_), 1);
  EXPECT_EQ(nomi_in(hub_ / "applied"), std::vector<std::string>{nome});
  EXPECT_EQ(intero("SELECT COUNT(*) FROM hazard_category WHERE name = 'Da B'", hub_ / "hub.quorvel"), 1);
}

// A hub that is there but that this member may not read: each hub command names the path it may not read
// (the folder, the state file, the committed packages, the master copy), never "no hub"; a command that does
// not need that path goes on.
TEST_F(DueUtenti, EveryHubCommandNamesThePathItMayNotRead) {
  pubblica_e_clona(002, 002);
  EXPECT_EQ(passo(SECONDO, 002, b_, [&](StatoApp& s) { return salva(s, "Da B"); }), 0);
  struct Caso {
    fs::path percorso;
    mode_t modo;
    fs::path negato;  // what the errors name
    bool serve_la_copia;  // only clone, connect and push read the master copy
  } casi[] = {
      {hub_, 02700, hub_ / "hub.quorvel", false},
      {hub_ / "hub_state.json", 0600, hub_ / "hub_state.json", false},
      {hub_ / "applied", 0700, hub_ / "applied", false},
      {hub_ / "hub.quorvel", 0600, hub_ / "hub.quorvel", true},
  };
  const fs::path altro = casa(SECONDO) / "altro";
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.percorso);
    const unsigned modo = qrv::prova::modo_permessi(caso.percorso);
    ASSERT_EQ(::chmod(caso.percorso.c_str(), caso.modo), 0);
    const std::string negato = permesso_negato(caso.negato);
    auto legge = [&](StatoApp& s, const std::string& cmd, const Json& args) {
      return caso.serve_la_copia ? riesce(s, cmd, args) : risponde(s, cmd, args, negato);
    };
    EXPECT_EQ(passo(SECONDO, 002, b_, [&](StatoApp& s) {
                return risponde(s, "sync_clona", clona(altro), negato) &&
                       risponde(s, "sync_collega", {{"cartella", hub_.string()}}, negato) &&
                       risponde(s, "sync_push", Json::object(), negato) &&
                       legge(s, "sync_anteprima_pull", Json::object()) && legge(s, TIRA, tira());
              }), 0);
    ASSERT_EQ(::chmod(caso.percorso.c_str(), modo), 0);
    EXPECT_FALSE(fs::exists(altro.string() + ".quorvel"));
    EXPECT_TRUE(fs::is_empty(hub_ / "incoming"));
    EXPECT_EQ(sync::stato_hub_leggi(hub_)->revision, 0);
  }
}

}  // namespace
