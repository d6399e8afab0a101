// Tests of the hub synchronisation commands through the dispatcher: the status of a project never
// connected, connected to a hub that was removed or has no state file, with pending and unsaved counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "app/core/tests/supporto.h"
#include "qrv-base/tempo.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-sync/collegamento.h"
#include "qrv-sync/hub.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;
using Tipo = RispostaComando::Tipo;

namespace {

// SetUpTestSuite runs before any SetUp, so the model project exists when each test copies it into
// its own folder. That folder also serves as the configuration folder of a state whose session has
// the copy open and an administrator signed in.
class SyncComandi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { prova::ModelloProgetto::crea("qrv-sync-cmd"); }
  static void TearDownTestSuite() { prova::ModelloProgetto::rimuovi(); }

  void SetUp() override {
    cartella_ = prova::cartella_temporanea("qrv-sync-cmd");
    progetto_ = prova::ModelloProgetto::copia_in(cartella_);
    stato_ = stato_per_cartella(cartella_);
    stato_->con_sessione([&](DatiSessione& s) {
      s.percorso_progetto = progetto_;
      s.attore = Attore{1, "admin", "Administrator", "g-admin", {"amministratore"}};
    });
    // A new project's first rows are unsaved changes; start from a clean slate.
    esegui("DELETE FROM dirty_entity");
  }
  void TearDown() override { fs::remove_all(cartella_); }

  // Opens a connection just for this statement, so the test holds no connection while the command
  // under test opens the same file. A single call may carry several statements.
  void esegui(const std::string& sql) {
    auto c = Connessione::apri(progetto_);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->esegui(sql)) << sql;
  }
  // Sends "sync_stato" with no arguments and checks the reply kind, JSON by default. It returns
  // the raw text, so tests compare exact JSON including key order. If the dispatcher itself fails,
  // the result is an empty string.
  std::string stato_sync(Tipo tipo = Tipo::json) {
    auto r = comando_instrada(*stato_, "sync_stato", Json::object());
    EXPECT_TRUE(r);
    if (!r) return "";
    EXPECT_EQ(static_cast<int>(r->tipo), static_cast<int>(tipo)) << r->testo;
    return r->testo;
  }
  // Records the hub folder and the last known hub revision in the project's connection record, as
  // a completed connection would.
  void collega(const fs::path& hub, std::int64_t revisione) {
    auto c = Connessione::apri(progetto_);
    ASSERT_TRUE(c);
    ASSERT_TRUE(sync::collegamento_hub_registra(*c, hub.string(), revisione));
  }

  fs::path cartella_;
  fs::path progetto_;
  std::unique_ptr<StatoApp> stato_;
};

// Builds the expected reply. "collegato" is false exactly when `cartella` is the literal null.
// `cartella` and `rev_hub` are inserted verbatim, so callers pass quoted JSON strings or null. For
// example, atteso("null", "null", 0, VUOTO) begins
// {"collegato":false,"cartella":null,"revisioneHub":null,"revisioneNota":0,.
std::string atteso(const std::string& cartella, const std::string& rev_hub, int nota, const std::string& resto) {
  return R"({"collegato":)" + std::string(cartella == "null" ? "false" : "true") + R"(,"cartella":)" + cartella +
         R"(,"revisioneHub":)" + rev_hub + R"(,"revisioneNota":)" + std::to_string(nota) + "," + resto + "}";
}

// The tail of the reply for a project with nothing pending: every count is zero and there are no
// push or pull times.
const std::string VUOTO =
    R"("versioniInAttesa":0,"commitInAttesa":0,"modificheNonSalvate":0,"allegatiMancanti":0,"ultimoPush":null,"ultimoPull":null)";

}  // namespace

// Expected counts: 2 pending versions (v1 and v2), 5 pending commits (the row with NULL local_seq
// is not counted), 3 unsaved changes from dirty_entity, and 1 missing attachment for the logo
// hash. The upsert sets the logo value whether or not the setting row already exists.
TEST_F(SyncComandi, NeverConnectedAnswersNullsAndCounts) {
  // Two unpushed versions with five rows, one pulled row without local_seq, three unsaved marks and a
  // report logo whose content the file lacks.
  esegui(R"(
    INSERT INTO version (version_uid, created_at, author, message) VALUES ('v1', 't', 'a', ''), ('v2', 't', 'a', '');
    INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, action, local_seq) VALUES
      ('t', 'a', 'v1', 'hazard', 1, 'create', 1), ('t', 'a', 'v1', 'hazard', 2, 'create', 2),
      ('t', 'a', 'v2', 'hazard', 1, 'update', 3), ('t', 'a', 'v2', 'hazard', 2, 'update', 4),
      ('t', 'a', 'v2', 'hazard', 3, 'create', 5), ('t', 'a', 'v2', 'hazard', 4, 'create', NULL);
    INSERT INTO dirty_entity VALUES ('hazard', 1), ('hazard', 2), ('sif', 9);
    INSERT INTO setting (global_uid, config_type, key, value) VALUES ('g-logo', 'report', 'logo_sha256',
      'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa')
      ON CONFLICT (config_type, key) DO UPDATE SET value = excluded.value;
  )");
  EXPECT_EQ(stato_sync(), atteso("null", "null", 0,
                                 R"("versioniInAttesa":2,"commitInAttesa":5,"modificheNonSalvate":3,)"
                                 R"("allegatiMancanti":1,"ultimoPush":null,"ultimoPull":null)"));
  // The unsaved-changes check refuses with the same count of 3 that the status reports.
  auto c = Connessione::apri(progetto_);
  EXPECT_EQ(sync::modifiche_non_salvate_controlla(*c).error(), errore_crea("sync.unsaved_changes").con("count", 3));
}

// The noted revision stays 4 throughout; only the hub's live revision changes. It is null when the
// folder is missing, 0 when the folder has no state file, the written value once one exists, and
// null again for a malformed state file, which still gives a JSON reply and not an error.
TEST_F(SyncComandi, HubRevisionFromTheFolderOrNull) {
  const fs::path hub = cartella_ / "hub";
  collega(hub, 4);
  const std::string cartella = "\"" + hub.string() + "\"";
  EXPECT_EQ(stato_sync(), atteso(cartella, "null", 4, VUOTO));  // the folder is gone
  fs::create_directories(hub);
  std::ofstream(hub / "hub.quorvel") << "x";
  EXPECT_EQ(stato_sync(), atteso(cartella, "0", 4, VUOTO));  // no state file
  ASSERT_TRUE(sync::stato_hub_scrivi(hub, 9));
  EXPECT_EQ(stato_sync(), atteso(cartella, "9", 4, VUOTO));
  std::ofstream(hub / "hub_state.json") << "{";
  EXPECT_EQ(stato_sync(), atteso(cartella, "null", 4, VUOTO));  // malformed: null, no failure
}

// A pull registered on a project with no record stores revision 7 and the fixed clock's time,
// formatted as RFC 3339 with microseconds, but leaves the project unconnected. Registering the
// folder afterwards must keep the revision and the pull time, with still no push time.
TEST_F(SyncComandi, ConnectionRecordKeepsWhatEachWriterDoesNotOwn) {
  auto c = Connessione::apri(progetto_);
  ASSERT_TRUE(c);
  EXPECT_EQ(sync::collegamento_hub_richiedi(*c).error().key, "sync.not_connected");
  // A finished pull on a project without a row: the revision and the time, still not connected.
  orologio_imposta([] { return Istante(std::chrono::seconds(1772356502)); });
  ASSERT_TRUE(sync::sync_ora_registra(*c, 7, sync::MomentoSync::pull));
  orologio_ripristina();
  EXPECT_EQ(sync::collegamento_hub_richiedi(*c).error().key, "sync.not_connected");
  ASSERT_TRUE(sync::cartella_hub_registra(*c, "/h"));
  EXPECT_EQ(*sync::collegamento_hub_richiedi(*c), "/h");
  auto riga = sync::collegamento_hub_leggi(*c);
  ASSERT_TRUE(riga && *riga);
  EXPECT_EQ((*riga)->last_known_hub_revision, 7);
  EXPECT_EQ((*riga)->last_pull_at, "2026-03-01T09:15:02.000000Z");
  EXPECT_FALSE((*riga)->last_push_at);
  // Releases the test's connection before the command opens the project file.
  c = Connessione();
  EXPECT_EQ(stato_sync(), atteso("\"/h\"", "null", 7,
                                 R"("versioniInAttesa":0,"commitInAttesa":0,"modificheNonSalvate":0,)"
                                 R"("allegatiMancanti":0,"ultimoPush":null,"ultimoPull":"2026-03-01T09:15:02.000000Z")"));
}

// Without a signed-in user, "sync_stato" answers only the login error, before any synchronisation
// state is read.
TEST_F(SyncComandi, GateComesFirst) {
  stato_->con_sessione([](DatiSessione& s) { s.attore.reset(); });
  EXPECT_EQ(stato_sync(Tipo::errore), R"({"key":"auth.not_logged_in"})");
}
