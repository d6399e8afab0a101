// Tests of the hub folder: the state file in both directions, the lock (ages on the hub's clock, stale
// locks, ownership after a break, two processes racing), attachment paths and fault paths of the writes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "qrv-base/ambiente_guasti.h"
#include "qrv-base/cripto.h"
#include "qrv-base/tempo.h"
#include "qrv-base/tests/supporto.h"
#include "qrv-base/sqlite.h"
#include "qrv-sync/hub.h"

using namespace qrv;
using namespace qrv::sync;
namespace fs = std::filesystem;

namespace {

void scrivi(const fs::path& p, const std::string& testo) {
  std::ofstream out(p, std::ios::binary);
  out << testo;
}

using qrv::prova::file_byte;

// Dates a file `secondi` before now (negative: in the future).
void data_indietro(const fs::path& p, int secondi) {
  timespec t[2];
  clock_gettime(CLOCK_REALTIME, &t[0]);
  t[0].tv_sec -= secondi;
  t[1] = t[0];
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
}

ino_t inode(const fs::path& p) {
  struct stat s{};
  return lstat(p.c_str(), &s) == 0 ? s.st_ino : 0;
}

Istante adesso_reale() { return std::chrono::system_clock::now(); }

struct Attese {
  int n = 0;
  std::function<void(std::chrono::milliseconds)> funzione() {
    return [this](std::chrono::milliseconds d) {
      EXPECT_EQ(d.count(), 100);
      ++n;
    };
  }
};

}  // namespace

TEST(StatoHub, ReadingTable) {
  struct Caso {
    const char* nome;
    bool database;
    const char* stato;  // nullptr: no file
    std::string atteso; // "rev N" or an error key
  } casi[] = {
      {"no state file", true, nullptr, "rev 0"},
      {"no database", false, R"({"revision":3,"updated_at":"t"})", "sync.hub_not_found"},
      {"extra key", true, R"({"x":[1],"updated_at":"t","revision":3})", "rev 3"},
      {"revision alone", true, R"({"revision":3})", "sync.hub_state_invalid"},
      {"real revision", true, R"({"revision":3.0,"updated_at":"t"})", "sync.hub_state_invalid"},
      {"exponent", true, R"({"revision":3e0,"updated_at":"t"})", "sync.hub_state_invalid"},
      {"too large", true, R"({"revision":9223372036854775808,"updated_at":"t"})", "sync.hub_state_invalid"},
      {"negative", true, R"({"revision":-2,"updated_at":"t"})", "rev -2"},
      {"line feed after", true, " {\"revision\":3,\"updated_at\":\"t\"}\r\n\t", "rev 3"},
      {"text after", true, "{\"revision\":3,\"updated_at\":\"t\"}x", "sync.hub_state_invalid"},
      {"not an object", true, "[3,\"t\"]", "sync.hub_state_invalid"},
      {"duplicate key", true, R"({"revision":3,"revision":4,"updated_at":"t"})", "sync.hub_state_invalid"},
  };
  for (const auto& c : casi) {
    prova::CartellaTemporanea hub;
    if (c.database) scrivi(hub / "hub.quorvel", "x");
    if (c.stato) scrivi(hub / "hub_state.json", c.stato);
    auto r = stato_hub_leggi(hub.percorso());
    EXPECT_EQ(r ? "rev " + std::to_string(r->revision) : r.error().key, c.atteso) << c.nome;
    if (!r && c.atteso == "sync.hub_state_invalid") {
      EXPECT_EQ(r.error().params.at("path"), (hub / "hub_state.json").string());
    }
    if (!r && c.atteso == "sync.hub_not_found") EXPECT_EQ(r.error().params.at("path"), hub.percorso().string());
  }
  prova::CartellaTemporanea hub;
  scrivi(hub / "hub.quorvel", "x");
  scrivi(hub / "hub_state.json", std::string(STATO_HUB_MASSIMO_BYTE + 1, ' '));
  EXPECT_EQ(stato_hub_leggi(hub.percorso()).error().key, "sync.hub_state_invalid");
}

TEST(StatoHub, WrittenFormAndFaults) {
  orologio_imposta([] { return Istante(std::chrono::seconds(1772356502)); });
  prova::CartellaTemporanea hub;
  scrivi(hub / "hub.quorvel", "x");
  ASSERT_TRUE(stato_hub_scrivi(hub.percorso(), 12));
  EXPECT_EQ(file_byte(hub / "hub_state.json"),
            "{\n  \"revision\": 12,\n  \"updated_at\": \"2026-03-01T09:15:02.000000Z\"\n}");
  EXPECT_EQ(stato_hub_leggi(hub.percorso())->revision, 12);
  orologio_ripristina();

  const std::string prima = file_byte(hub / "hub_state.json");
  AmbienteFileGuasti guasti;
  AmbienteFileInstallato installato(guasti);
  for (int n = 1;; ++n) {
    guasti.fallisci_al(n);
    auto r = stato_hub_scrivi(hub.percorso(), 13);
    if (!guasti.colpito()) {
      ASSERT_TRUE(r);
      break;
    }
    if (!r) {
      EXPECT_EQ(file_byte(hub / "hub_state.json"), prima) << guasti.passo_fallito();
      EXPECT_EQ(r.error().params.at("detail").get<std::string>().rfind((hub / "hub_state.json").string() + ": ", 0), 0u);
    }
    EXPECT_EQ(hub.voci(), (std::vector<std::string>{"hub.quorvel", "hub_state.json"})) << guasti.passo_fallito();
  }
  EXPECT_EQ(stato_hub_leggi(hub.percorso())->revision, 13);
}

TEST(BloccoHubTest, AgesOnTheHubClock) {
  struct Caso {
    const char* nome;
    int eta;           // seconds before now; negative: in the future
    bool preso;        // the lock is taken
    bool attesa;       // at least one 100 ms wait
  } casi[] = {
      {"119 s old", 119, false, true},
      {"121 s old", 121, true, false},
      {"an hour in the future", -3600, false, true},
  };
  for (const auto& c : casi) {
    prova::CartellaTemporanea hub;
    scrivi(hub / "hub.lock", "altro\n");
    data_indietro(hub / "hub.lock", c.eta);
    const ino_t altro = inode(hub / "hub.lock");
    Attese attese;
    // The process clock an hour ahead changes nothing: ages are read on the hub folder's clock.
    orologio_imposta([] { return adesso_reale() + std::chrono::hours(1); });
    auto r = hub_blocca(hub.percorso(), attese.funzione());
    orologio_ripristina();
    EXPECT_EQ(bool(r), c.preso) << c.nome;
    EXPECT_EQ(attese.n > 0, c.attesa) << c.nome;
    if (r) {
      EXPECT_NE(file_byte(hub / "hub.lock"), "altro\n");  // a new lock (the inode may be reused)
    } else {
      EXPECT_EQ(r.error().key, "sync.hub_busy") << c.nome;
      EXPECT_EQ(attese.n, BLOCCO_TENTATIVI) << c.nome;
      EXPECT_EQ(inode(hub / "hub.lock"), altro) << c.nome;  // a fresh lock is never removed
      EXPECT_EQ(file_byte(hub / "hub.lock"), "altro\n") << c.nome;
    }
    EXPECT_EQ(hub.voci(), std::vector<std::string>{"hub.lock"}) << c.nome;  // no probe or aside file left
  }
}

TEST(BloccoHubTest, ContentReleaseAndOwnershipAfterABreak) {
  prova::CartellaTemporanea hub;
  auto a = hub_blocca(hub.percorso());
  ASSERT_TRUE(a);
  std::string contenuto = file_byte(hub / "hub.lock");
  ASSERT_EQ(contenuto.size(), 28u);
  EXPECT_EQ(contenuto.back(), '\n');
  EXPECT_TRUE(rfc3339_leggi(contenuto.substr(0, 27)));
  EXPECT_TRUE(a->possesso_verifica());

  // A holds the lock but stops touching it; B judges it stale and takes the hub.
  data_indietro(hub / "hub.lock", 200);
  auto b = hub_blocca(hub.percorso());
  ASSERT_TRUE(b);
  EXPECT_EQ(a->possesso_verifica().error().key, "sync.hub_busy");
  a->rilascia();  // must not remove B's lock
  EXPECT_TRUE(fs::exists(hub / "hub.lock"));
  EXPECT_TRUE(b->possesso_verifica());

  // A lock that its holder touches is never stale.
  data_indietro(hub / "hub.lock", 200);
  b->tocca();
  Attese attese;
  EXPECT_EQ(hub_blocca(hub.percorso(), attese.funzione()).error().key, "sync.hub_busy");
  EXPECT_TRUE(b->possesso_verifica());
  b->rilascia();
  EXPECT_EQ(hub.voci(), std::vector<std::string>{});
}

TEST(BloccoHubTest, LockInAFolderThatCannotBeWrittenNamesItsPath) {
  prova::CartellaTemporanea hub;
  auto r = hub_blocca(hub / "manca");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "io.error");
  EXPECT_EQ(r.error().params.at("detail").get<std::string>().rfind((hub / "manca" / "hub.lock").string() + ": ", 0), 0u);
}

TEST(BloccoHubTest, TwoProcessesRaceAndExactlyOneGetsTheLock) {
  prova::CartellaTemporanea hub;
  constexpr int FIGLI = 4;
  int via[2], rilascio[2];
  ASSERT_EQ(pipe(via), 0);
  ASSERT_EQ(pipe(rilascio), 0);
  std::vector<pid_t> figli;
  for (int i = 0; i < FIGLI; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(via[1]);
      close(rilascio[1]);
      char ch;
      (void)!read(via[0], &ch, 1);  // all start together
      auto r = hub_blocca(hub.percorso(), [](std::chrono::milliseconds) { usleep(1000); });
      if (!r) _exit(r.error().key == "sync.hub_busy" ? 2 : 3);
      (void)!read(rilascio[0], &ch, 1);  // hold until every other child has given up
      _exit(r->possesso_verifica() ? 0 : 4);
    }
    figli.push_back(pid);
  }
  close(via[0]);
  close(rilascio[0]);
  close(via[1]);  // EOF: go
  int vinti = 0, occupati = 0;
  for (int i = 0; i < FIGLI - 1; ++i) {
    int stato = 0;
    pid_t pid = waitpid(-1, &stato, 0);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WIFEXITED(stato));
    EXPECT_EQ(WEXITSTATUS(stato), 2);
    occupati += WEXITSTATUS(stato) == 2;
  }
  close(rilascio[1]);
  int stato = 0;
  ASSERT_GT(waitpid(-1, &stato, 0), 0);
  ASSERT_TRUE(WIFEXITED(stato));
  vinti += WEXITSTATUS(stato) == 0;
  EXPECT_EQ(vinti, 1);
  EXPECT_EQ(occupati, FIGLI - 1);
}

TEST(AllegatoHub, DigestsNeverLeaveBlobs) {
  prova::CartellaTemporanea base;
  const fs::path hub = base / "hub";
  fs::create_directories(hub);
  scrivi(base / "x", "fuori");
  const std::string contenuto = "contenuto";
  const std::string digest = esadecimale(sha256(contenuto));
  for (std::string cattivo : {std::string("../../x"), std::string("../x"), (base / "x").string(), std::string("")}) {
    EXPECT_FALSE(allegato_hub_presente(hub, cattivo)) << cattivo;
    EXPECT_FALSE(*allegato_hub_leggi(hub, cattivo)) << cattivo;
    EXPECT_FALSE(allegato_hub_scrivi(hub, cattivo, "y")) << cattivo;
  }
  std::string maiuscolo = digest;
  for (auto& ch : maiuscolo) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_FALSE(allegato_hub_scrivi(hub, maiuscolo, contenuto));
  EXPECT_EQ(file_byte(base / "x"), "fuori");
  EXPECT_FALSE(fs::exists(hub / "blobs"));

  EXPECT_FALSE(allegato_hub_presente(hub, digest));
  EXPECT_FALSE(*allegato_hub_leggi(hub, digest));
  ASSERT_TRUE(allegato_hub_scrivi(hub, digest, contenuto));
  EXPECT_TRUE(allegato_hub_presente(hub, digest));
  EXPECT_EQ(**allegato_hub_leggi(hub, digest), contenuto);
  scrivi(hub / "blobs" / digest, "alterato");
  auto r = allegato_hub_leggi(hub, digest);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), errore_crea("file.hash_mismatch").con("sha256", digest));
}

TEST(AllegatoHub, FailedWriteLeavesNoFile) {
  prova::CartellaTemporanea hub;
  const std::string digest = esadecimale(sha256("abc"));
  AmbienteFileGuasti guasti;
  AmbienteFileInstallato installato(guasti);
  for (int n = 1;; ++n) {
    guasti.fallisci_al(n);
    auto r = allegato_hub_scrivi(hub.percorso(), digest, "abc");
    if (!guasti.colpito()) {
      ASSERT_TRUE(r);
      break;
    }
    if (!r) {
      std::vector<std::string> voci;
      for (const auto& e : fs::directory_iterator(hub / "blobs")) voci.push_back(e.path().filename());
      EXPECT_EQ(voci, std::vector<std::string>{}) << guasti.passo_fallito();
    }
  }
  EXPECT_EQ(**allegato_hub_leggi(hub.percorso(), digest), "abc");
}

// Every member of a hub may plant a link among its files: none is followed, read or written through, and
// a blob's link does not count as the blob. The files a link leads to stay as they were.
TEST(FileHub, LinksAmongTheHubFilesAreDamage) {
  prova::CartellaTemporanea base;
  const fs::path hub = base / "hub";
  fs::create_directories(hub);
  scrivi(hub / "hub.quorvel", "x");
  const std::string mio = R"({"revision":7,"updated_at":"t"})";
  scrivi(base / "mio.json", mio);
  auto danneggiato = [](const auto& r, const fs::path& p, const char* tipo = "file") {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), errore_crea("sync.hub_damaged").con("path", p.string()).con("kind", tipo));
  };
  const fs::path stato = hub / "hub_state.json";
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
  } casi[] = {
      {"link to a file of the user", [&] { fs::create_symlink(base / "mio.json", stato); }},
      {"link to nothing", [&] { fs::create_symlink(base / "nessuno.json", stato); }},
      {"folder", [&] { fs::create_directory(stato); }},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    c.prepara();
    danneggiato(stato_hub_leggi(hub), stato);
    // A link is refused before anything is written; a folder is no file to replace either.
    auto scritto = stato_hub_scrivi(hub, 8);
    ASSERT_FALSE(scritto);
    if (fs::is_symlink(stato)) danneggiato(scritto, stato);
    EXPECT_EQ(file_byte(base / "mio.json"), mio);
    EXPECT_FALSE(fs::exists(base / "nessuno.json"));
    fs::remove(stato);
  }

  const std::string contenuto = "abc";
  const std::string digest = esadecimale(sha256(contenuto));
  scrivi(base / "blob", contenuto);
  const ino_t blob_mio = inode(base / "blob");
  fs::create_directories(hub / "blobs");
  fs::create_symlink(base / "blob", hub / "blobs" / digest);
  EXPECT_FALSE(allegato_hub_presente(hub, digest));
  danneggiato(allegato_hub_leggi(hub, digest), hub / "blobs" / digest);
  danneggiato(allegato_hub_scrivi(hub, digest, contenuto), hub / "blobs" / digest);
  EXPECT_EQ(inode(base / "blob"), blob_mio);
  EXPECT_TRUE(fs::is_symlink(hub / "blobs" / digest));

  // The blobs folder itself a link to a folder of the user: nothing is written there.
  fs::remove_all(hub / "blobs");
  fs::create_directory(base / "altrove");
  fs::create_directory_symlink(base / "altrove", hub / "blobs");
  danneggiato(allegato_hub_scrivi(hub, digest, contenuto), hub / "blobs", "folder");
  EXPECT_TRUE(fs::is_empty(base / "altrove"));
}

// Files and folders of a hub are made as other programs make them, 0666 and 0777 less the umask, so that a
// folder's group can share them; a file replaced keeps the bits it had.
TEST(FileHub, NewFilesFollowTheUmaskReplacedOnesKeepTheirBits) {
  const std::string digest = esadecimale(sha256("abc"));
  for (mode_t maschera : {mode_t{002}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(maschera);
    prova::CartellaTemporanea hub;
    scrivi(hub / "hub.quorvel", "x");
    const mode_t prima = ::umask(maschera);
    auto stato = stato_hub_scrivi(hub.percorso(), 1);
    auto blob = allegato_hub_scrivi(hub.percorso(), digest, "abc");
    ::umask(prima);
    ASSERT_TRUE(stato);
    ASSERT_TRUE(blob);
    EXPECT_EQ(prova::modo_permessi(hub / "hub_state.json"), 0666u & ~maschera);
    EXPECT_EQ(prova::modo_permessi(hub / "blobs" / digest), 0666u & ~maschera);
    EXPECT_EQ(prova::modo_permessi(hub / "blobs"), 0777u & ~maschera);
  }
  prova::CartellaTemporanea hub;
  scrivi(hub / "hub.quorvel", "x");
  ASSERT_TRUE(stato_hub_scrivi(hub.percorso(), 1));
  ASSERT_EQ(::chmod((hub / "hub_state.json").c_str(), 0640), 0);
  const mode_t prima = ::umask(002);
  auto r = stato_hub_scrivi(hub.percorso(), 2);
  ::umask(prima);
  ASSERT_TRUE(r);
  EXPECT_EQ(prova::modo_permessi(hub / "hub_state.json"), 0640u);
}

// The master copy swapped for a link to another database while SQLite opens it, and put back at once: the
// path looks as it did, but the connection holds the other file. It is refused, never handed out.
TEST(CopiaHub, AFileSwappedForAnInstantWhileItIsOpenedIsDamage) {
  prova::CartellaTemporanea base;
  const fs::path hub = base / "hub";
  fs::create_directories(hub);
  for (const fs::path& p : {hub / "hub.quorvel", base / "altro.db"}) {
    auto c = Connessione::crea(p);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->esegui("CREATE TABLE t (x); INSERT INTO t VALUES ('" + p.filename().string() + "')"));
  }
  auto letto = [](Connessione& c) -> std::string {
    auto t = c.testo_opzionale("SELECT x FROM t");
    return t && *t && **t ? ***t : "";
  };
  {
    // Closed before the swap: a file this process holds open is refused before it is opened at all.
    auto diretto = copia_hub_apri(hub, Connessione::apri);
    ASSERT_TRUE(diretto);
    EXPECT_EQ(letto(*diretto), "hub.quorvel");
  }
  bool aperto = false;

  auto scambiato = copia_hub_apri(hub, [&](const fs::path& p) {
    fs::rename(p, base / "messo.da.parte");
    fs::create_symlink(base / "altro.db", p);
    auto c = Connessione::apri(p);
    aperto = bool(c);
    fs::remove(p);
    fs::rename(base / "messo.da.parte", p);
    return c;
  });
  EXPECT_TRUE(aperto);
  if (scambiato) {
    ADD_FAILURE() << "handed out a connection to " << letto(*scambiato);
  } else {
    EXPECT_EQ(scambiato.error(), errore_crea("sync.hub_damaged").con("path", (hub / "hub.quorvel").string()));
  }
}
