// Tests of the destination check of the atomic writes: database files of the process and the names of
// their journals, by name and by identity, and what is not a regular file; one reading of a user's path,
// the folders made for a new file, the permissions of a replaced file, and a folder swapped mid-write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "qrv-base/ambiente_file.h"
#include "qrv-base/file.h"
#include "qrv-base/sqlite.h"
#include "qrv-base/tests/supporto.h"
#include "qrv-base/vfs_guasti.h"

using namespace qrv;
namespace fs = std::filesystem;

namespace {

std::string contenuto(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// What stands at the path, without following a link.
std::string nodo(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return "absent";
  if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(p).string();
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISDIR(st.st_mode)) return "folder";
  if (S_ISCHR(st.st_mode)) return "device";
  return "file " + contenuto(p);
}

}  // namespace

TEST(Destinazione, DatabasesOfTheProcessAndTheirJournalNamesAreNeverWritten) {
  prova::CartellaTemporanea d;
  fs::create_directory(d / "sotto");
  fs::create_directory_symlink(d.percorso(), d / "alias");
  // The project: open through a connection. The library: named by a source, not open.
  auto c = Connessione::crea(d / "progetto.quorvel");
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->esegui("CREATE TABLE t (x); INSERT INTO t VALUES (1)"));
  const std::string progetto = contenuto(d / "progetto.quorvel");
  std::ofstream(d / "libreria.qrvlib") << "library";
  auto protetti = std::make_unique<DatabaseProtetti>([&] { return std::vector<fs::path>{d / "libreria.qrvlib"}; });
  ASSERT_EQ(::link((d / "progetto.quorvel").c_str(), (d / "stesso.db").c_str()), 0);
  fs::create_symlink(d / "progetto.quorvel", d / "collegamento.pdf");

  const fs::path rifiutati[] = {
      d / "progetto.quorvel",
      d / "progetto.quorvel-journal",  // none of the journals exists
      d / "progetto.quorvel-wal",
      d / "progetto.quorvel-shm",
      d / "sotto" / ".." / "progetto.quorvel-journal",
      d / "alias" / "progetto.quorvel-wal",
      d / "stesso.db",         // a second name of the file
      d / "collegamento.pdf",  // a link to it
      d / "libreria.qrvlib",
      d / "libreria.qrvlib-wal",
      d / "alias" / "libreria.qrvlib-journal",
  };
  for (const fs::path& p : rifiutati) {
    const std::string prima = nodo(p);
    auto r = file_scrivi_atomico(p, "export");
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error().key, "io.error");
    EXPECT_EQ(nodo(p), prima) << p;
    EXPECT_FALSE(destinazione_verifica(p, SeEsiste::rifiuta)) << p;
  }
  EXPECT_EQ(contenuto(d / "progetto.quorvel"), progetto);
  EXPECT_EQ(contenuto(d / "libreria.qrvlib"), "library");

  // Once the connection is closed and the source gone, the same names are ordinary files.
  *c = Connessione();
  protetti.reset();
  EXPECT_TRUE(file_scrivi_atomico(d / "progetto.quorvel-journal", "x"));
  EXPECT_TRUE(file_scrivi_atomico(d / "libreria.qrvlib-wal", "x"));
}

TEST(Destinazione, OnlyARegularFileIsReplacedAndALinkToOneIsFollowed) {
  prova::CartellaTemporanea d;
  ASSERT_EQ(::mkfifo((d / "tubo").c_str(), 0600), 0);
  fs::create_directory(d / "cartella");
  fs::create_directory_symlink(d / "cartella", d / "a_cartella");
  fs::create_symlink(d / "manca", d / "pendente");
  fs::create_symlink("/dev/null", d / "a_dispositivo");
  for (const fs::path& p : {d / "tubo", d / "cartella", d / "a_cartella", d / "pendente", d / "a_dispositivo",
                            fs::path("/dev/null")}) {
    const std::string prima = nodo(p);
    auto r = file_scrivi_atomico(p, "export");
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error().key, "io.error");
    EXPECT_EQ(nodo(p), prima) << p;
  }
  EXPECT_TRUE(fs::is_empty(d / "cartella"));

  // A link to a regular file: the file it leads to is replaced, the link stays.
  fs::create_directory(d / "altrove");
  std::ofstream(d / "altrove" / "vero.pdf") << "old";
  fs::create_symlink(d / "altrove" / "vero.pdf", d / "collegato.pdf");
  ASSERT_TRUE(file_scrivi_atomico(d / "collegato.pdf", "new"));
  EXPECT_EQ(nodo(d / "collegato.pdf"), "link to " + (d / "altrove" / "vero.pdf").string());
  EXPECT_EQ(contenuto(d / "altrove" / "vero.pdf"), "new");
  EXPECT_EQ(d.voci(), (std::vector<std::string>{"a_cartella", "a_dispositivo", "altrove", "cartella", "collegato.pdf",
                                                "pendente", "tubo"}));
  // A private copy replaces a link at its path instead.
  ASSERT_TRUE(file_scrivi_privato(d / "collegato.pdf", "private"));
  EXPECT_EQ(nodo(d / "collegato.pdf"), "file private");
  EXPECT_EQ(contenuto(d / "altrove" / "vero.pdf"), "new");
}

TEST(Destinazione, APathHasOneMeaningForTheCheckAndForSqlite) {
  prova::CartellaTemporanea d;
  auto c = Connessione::crea(d / "progetto.quorvel");
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->esegui("CREATE TABLE t (x); INSERT INTO t VALUES (1)"));
  const std::string progetto = contenuto(d / "progetto.quorvel");
  // "nosuch/.." reads as the folder itself only lexically: the system finds no such folder.
  const fs::path lessicale = d / "nosuch" / ".." / "progetto.quorvel";
  auto nuova = Connessione::crea(lessicale);
  ASSERT_FALSE(nuova);
  EXPECT_EQ(nuova.error().key, "io.invalid_path");
  for (const fs::path& p : {lessicale, d / "nosuch" / ".." / "progetto.quorvel-journal", d / "nosuch" / "x.pdf"}) {
    auto r = file_scrivi_atomico(p, "export");
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error().key, "io.invalid_path") << p;
    EXPECT_EQ(destinazione_verifica(p, SeEsiste::rifiuta).error().key, "io.invalid_path") << p;
  }
  EXPECT_EQ(contenuto(d / "progetto.quorvel"), progetto);
  EXPECT_EQ(d.voci(), std::vector<std::string>{"progetto.quorvel"});

  // A folder is resolved by the file system: a link to a folder and a ".." after a real one are read
  // as the system reads them, by SQLite too.
  fs::create_directory(d / "sotto");
  fs::create_directory_symlink(d / "sotto", d / "alias");
  EXPECT_EQ(percorso_risolvi(d / "alias" / ".." / "x.db"), fs::canonical(d.percorso()) / "x.db");
  EXPECT_EQ(percorso_risolvi(d / "alias" / "x.db"), fs::canonical(d / "sotto") / "x.db");
  for (const fs::path& p : {fs::path(), d / "sotto" / "..", d / "sotto" / ".", fs::path(std::string("x\0y", 3))}) {
    auto r = percorso_risolvi(p);
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error().key, "io.invalid_path") << p;
  }
}

TEST(Destinazione, FoldersAreNeverMadeAtADatabaseNameNorBelowAMissingDotDot) {
  prova::CartellaTemporanea d;
  auto c = Connessione::crea(d / "progetto.quorvel");
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->esegui("CREATE TABLE t (x)"));
  auto protetti = std::make_unique<DatabaseProtetti>([&] { return std::vector<fs::path>{d / "libreria.qrvlib"}; });
  struct Caso {
    fs::path cartella;
    std::string chiave;
  };
  const Caso casi[] = {
      {d / "progetto.quorvel-journal", "io.error"},
      {d / "progetto.quorvel-wal" / "sotto", "io.error"},
      {d / "libreria.qrvlib", "io.error"},  // the library's own name, missing, is never a folder
      {d / "libreria.qrvlib-shm", "io.error"},
      {d / "nuova" / ".." / "progetto.quorvel-journal", "io.invalid_path"},
      {d / "nuova" / "." / "x", "io.invalid_path"},
  };
  for (const Caso& caso : casi) {
    auto r = cartelle_crea(caso.cartella);
    ASSERT_FALSE(r) << caso.cartella;
    EXPECT_EQ(r.error().key, caso.chiave) << caso.cartella;
    auto f = file_nuovo_prepara(caso.cartella / "lib.qrvlib");
    ASSERT_FALSE(f) << caso.cartella;
    EXPECT_EQ(f.error().key, caso.chiave) << caso.cartella;
  }
  // A new file at a journal's name is refused before its folder is made; its own missing name is free.
  EXPECT_FALSE(file_nuovo_prepara(d / "progetto.quorvel-journal"));
  EXPECT_EQ(d.voci(), std::vector<std::string>{"progetto.quorvel"});
  EXPECT_EQ(file_nuovo_prepara(d / "libreria.qrvlib"), fs::canonical(d.percorso()) / "libreria.qrvlib");

  auto fatta = cartelle_crea(d / "a" / "b");
  ASSERT_TRUE(fatta);
  EXPECT_EQ(*fatta, fs::canonical(d / "a" / "b"));
  EXPECT_EQ(file_nuovo_prepara(d / "a" / ".." / "c" / "d" / "lib.qrvlib"), fs::canonical(d.percorso()) / "c" / "d" / "lib.qrvlib");
  EXPECT_TRUE(fs::is_directory(d / "c" / "d"));
}

TEST(Destinazione, AReplacedFileKeepsItsPermissionBits) {
  prova::CartellaTemporanea d;
  fs::create_directory(d / "altrove");
  for (unsigned modo : {0600u, 0755u, 0640u, 0604u, 0700u}) {
    SCOPED_TRACE(modo);
    const fs::path p = d / "f.txt";
    const fs::path vero = d / "altrove" / "vero.sh";
    for (const fs::path& f : {p, vero}) {
      std::ofstream(f) << "old";
      ASSERT_EQ(::chmod(f.c_str(), modo), 0);
    }
    fs::create_symlink(vero, d / "collegato.sh");
    ASSERT_TRUE(file_scrivi_atomico(p, "new"));
    ASSERT_TRUE(file_scrivi_atomico(d / "collegato.sh", "new"));
    EXPECT_EQ(prova::modo_permessi(p), modo);
    EXPECT_EQ(prova::modo_permessi(vero), modo);
    EXPECT_EQ(contenuto(p) + contenuto(vero), "newnew");
    ASSERT_TRUE(file_scrivi_atomico_con(p, [](const fs::path& tmp) -> EsitoVuoto {
      std::ofstream(tmp) << "by a library";
      return {};
    }));
    EXPECT_EQ(prova::modo_permessi(p), modo);
    fs::remove(d / "collegato.sh");
  }
  // A private copy stays private whatever it replaces.
  std::ofstream(d / "privato") << "old";
  ASSERT_EQ(::chmod((d / "privato").c_str(), 0644), 0);
  ASSERT_TRUE(file_scrivi_privato(d / "privato", "new"));
  EXPECT_EQ(prova::modo_permessi(d / "privato"), 0600u);
}

// A file for a folder that others write in: a link found at the name is replaced by the new file, never
// followed; a new file gets 0666 less the umask from either writer, a library's (which makes 0644) too.
TEST(Destinazione, ASharedFileReplacesALinkAndFollowsTheUmask) {
  prova::CartellaTemporanea d;
  std::ofstream(d / "mio.txt") << "mine";
  const OpzioniScrittura condiviso{.segui_collegamenti = false, .condiviso = true};
  auto libreria = [](const fs::path& tmp) -> EsitoVuoto {
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, "lib", 3) != 3) return fallisce(errore_da_io_errno(errno));
    ::close(fd);
    return {};
  };
  for (const char* nome : {"diretto", "libreria"}) {
    SCOPED_TRACE(nome);
    const fs::path p = d / nome;
    fs::create_symlink(d / "mio.txt", p);
    const mode_t prima = ::umask(002);
    auto r = std::string(nome) == "diretto" ? file_scrivi_atomico(p, "new", condiviso)
                                            : file_scrivi_atomico_con(p, libreria, SeEsiste::sostituisci, condiviso);
    ::umask(prima);
    ASSERT_TRUE(r);
    EXPECT_EQ(nodo(p), std::string(nome) == "diretto" ? "file new" : "file lib");
    EXPECT_EQ(prova::modo_permessi(p), 0664u);
  }
  EXPECT_EQ(contenuto(d / "mio.txt"), "mine");
}

// As cp: a read-only file of the user, or another user's file in the user's folder, is not replaced.
// Root may write any file, so the writes run in a child process as another user when the test runs as root.
TEST(Destinazione, AFileTheUserMayNotWriteIsRefused) {
  prova::CartellaTemporanea d;
  const fs::path proprio = d / "proprio.txt";
  const fs::path altrui = d / "altrui.txt";
  std::ofstream(proprio) << "read only";
  std::ofstream(altrui) << "not mine";
  ASSERT_EQ(::chmod(proprio.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(altrui.c_str(), 0644), 0);
  auto prova_scritture = [&]() -> int {
    int esito = 0;
    for (const fs::path& p : {proprio, altrui}) {
      auto r = file_scrivi_atomico(p, "replaced");
      if (r || r.error().key != "io.error") esito |= 1;
      auto s = file_scrivi_atomico_con(p, [](const fs::path& tmp) -> EsitoVuoto {
        std::ofstream(tmp) << "replaced";
        return {};
      });
      if (s || s.error().key != "io.error") esito |= 2;
    }
    return esito;
  };
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(altrui.c_str(), 0444), 0);  // the nearest an ordinary user can stage
    EXPECT_EQ(prova_scritture(), 0);
  } else {
    constexpr uid_t nessuno = 65534;
    ASSERT_EQ(::chmod(d.percorso().c_str(), 0777), 0);
    ASSERT_EQ(::chown(proprio.c_str(), nessuno, nessuno), 0);
    const pid_t figlio = ::fork();
    ASSERT_GE(figlio, 0);
    if (figlio == 0) {
      if (::setgid(nessuno) != 0 || ::setuid(nessuno) != 0) ::_exit(100);
      ::_exit(prova_scritture());
    }
    int stato = 0;
    ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
    ASSERT_TRUE(WIFEXITED(stato));
    EXPECT_EQ(WEXITSTATUS(stato), 0);
  }
  EXPECT_EQ(contenuto(proprio), "read only");
  EXPECT_EQ(contenuto(altrui), "not mine");
  EXPECT_EQ(d.voci(), (std::vector<std::string>{"altrui.txt", "proprio.txt"}));
}

// An open database `plant.quorvel`, a folder `race` for the exports and a link `lnk` to the database's own
// folder: exchanging `race` and `lnk` puts a link to the project's folder where the exports' folder was.
class CartellaScambiata : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = Connessione::crea(d / "plant.quorvel");
    ASSERT_TRUE(c_);
    ASSERT_TRUE(c_->esegui("CREATE TABLE t (x); INSERT INTO t VALUES (42)"));
    progetto = contenuto(d / "plant.quorvel");
    fs::create_directory(d / "race");
    fs::create_directory_symlink(d.percorso(), d / "lnk");
  }
  bool scambia() {
    return ::renameat2(AT_FDCWD, (d / "race").c_str(), AT_FDCWD, (d / "lnk").c_str(), RENAME_EXCHANGE) == 0;
  }
  // The project's bytes and rows as they were, and nothing new beside it.
  void progetto_intatto() {
    EXPECT_EQ(contenuto(d / "plant.quorvel"), progetto);
    auto n = c_->intero("SELECT x FROM t");
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 42);
    EXPECT_EQ(d.voci(), (std::vector<std::string>{"lnk", "plant.quorvel", "race"}));
  }

  prova::CartellaTemporanea d;
  Esito<Connessione> c_ = fallisce(errore_crea("test.not_open"));
  std::string progetto;
};

// The destination's folder swapped for a link to the project's folder while the file is written: the
// file lands in the folder that was checked, or nowhere, and never on the open project.
TEST_F(CartellaScambiata, AFolderSwappedDuringTheWriteNeverSendsItElsewhere) {
  const fs::path destinazione = d / "race" / "plant.quorvel";

  // A library writing by path while the swap happens: the path it was given still leads to the folder
  // that was checked, where the export lands.
  ASSERT_TRUE(file_scrivi_atomico_con(destinazione, [&](const fs::path& tmp) -> EsitoVuoto {
    if (!scambia()) return fallisce(errore_crea("test.swap_failed"));
    std::ofstream(tmp) << "by a library";
    return {};
  }));
  progetto_intatto();
  EXPECT_EQ(nodo(d / "lnk" / "plant.quorvel"), "file by a library");
  ASSERT_TRUE(scambia());  // back: race is the folder again
  fs::remove(d / "race" / "plant.quorvel");

  // A writer that reads the path by name after the swap makes its file in the project's folder: nothing
  // is renamed. Its stray file stays: a name outside the write's own folder may be anybody's by now.
  fs::path stray;
  auto r = file_scrivi_atomico_con(destinazione, [&](const fs::path& tmp) -> EsitoVuoto {
    if (!scambia()) return fallisce(errore_crea("test.swap_failed"));
    stray = d / "race" / tmp.filename();
    std::ofstream(stray) << "by a library";
    return {};
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "io.error");
  EXPECT_EQ(nodo(d / stray.filename()), "file by a library");
  fs::remove(d / stray.filename());
  progetto_intatto();
  EXPECT_TRUE(fs::is_empty(d / "lnk"));
  ASSERT_TRUE(scambia());

  // Our own writes: the swap between the check and the temporary file changes nothing of where they go.
  class Scambiatore final : public prova::AmbienteFileInoltro {
   public:
    explicit Scambiatore(std::function<bool()> scambia) : scambia_(std::move(scambia)) {}
    EsitoOs<std::unique_ptr<FileScrittura>> crea_in(int c, const std::string& n, ModoCreazione m) override {
      EXPECT_TRUE(scambia_());
      return reale_.crea_in(c, n, m);
    }

   private:
    std::function<bool()> scambia_;
  };
  Scambiatore scambiatore([this] { return scambia(); });
  {
    AmbienteFileInstallato installato(scambiatore);
    ASSERT_TRUE(file_scrivi_atomico(destinazione, "export"));
  }
  progetto_intatto();
  // The folder checked is the real one, now at "lnk": the export is there, alone.
  EXPECT_EQ(nodo(d / "lnk" / "plant.quorvel"), "file export");
  EXPECT_EQ(fs::directory_iterator(d / "lnk")->path().filename(), "plant.quorvel");
}

// The same swap made by another thread, over and over, while exports are written: a bounded race. Each
// write lands in the real folder or is refused; the project and its folder are never touched and no
// temporary file is left behind.
TEST_F(CartellaScambiata, AFolderSwappedInALoopNeverLetsAWriteOntoTheProject) {
  std::atomic<bool> fine{false};
  std::thread scambiatore([&] {
    while (!fine.load()) {
      (void)::renameat2(AT_FDCWD, (d / "race").c_str(), AT_FDCWD, (d / "lnk").c_str(), RENAME_EXCHANGE);
    }
  });
  int scritti = 0;
  for (int i = 0; i < 1000; ++i) {
    const fs::path destinazione = d / "race" / "plant.quorvel";
    auto r = i % 2 == 0 ? file_scrivi_atomico(destinazione, "export")
                        : file_scrivi_atomico_con(destinazione, [](const fs::path& tmp) -> EsitoVuoto {
                            std::ofstream(tmp) << "export";
                            return {};
                          });
    if (r) {
      ++scritti;
    } else {
      EXPECT_TRUE(r.error().key == "io.error" || r.error().key == "io.invalid_path") << r.error().key;
    }
    if (contenuto(d / "plant.quorvel") != progetto) {
      ADD_FAILURE() << "the project was replaced at attempt " << i;
      break;
    }
  }
  fine = true;
  scambiatore.join();
  progetto_intatto();
  // The real folder, wherever it is now, holds the export at most.
  const fs::path reale = fs::is_symlink(d / "race") ? d / "lnk" : d / "race";
  for (const auto& e : fs::directory_iterator(reale)) EXPECT_EQ(e.path().filename(), "plant.quorvel");
  RecordProperty("scritti", scritti);
}

namespace {

// What another user who may write in the destination's folder does to a temporary name once it is there:
// moves what is at it aside and puts a link to `bersaglio`, or a file of their own, in its place.
void temporaneo_sostituisci(const fs::path& nome, const fs::path& da_parte, const fs::path& bersaglio, bool file_altrui) {
  std::error_code ec;
  if (fs::symlink_status(nome, ec).type() != fs::file_type::not_found) fs::rename(nome, da_parte / nome.filename());
  if (file_altrui) {
    std::ofstream(nome) << "a file of another user";
  } else {
    fs::create_symlink(bersaglio, nome);
  }
}

}  // namespace

// The temporary name taken over while SQLite writes the file: SQLite writes the file this write made, which
// alone lands at the destination; the open database and what the other user planted stay as they were.
TEST(TemporaneoScambiato, ALinkOrAnotherUsersFileAtTheTemporaryNameNeverRedirectsSqlite) {
  prova::CartellaTemporanea d;
  auto db = Connessione::crea(d / "plant.quorvel");
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->esegui("CREATE TABLE t (x); INSERT INTO t VALUES (42)"));
  const std::string progetto = contenuto(d / "plant.quorvel");
  fs::create_directory(d / "X");
  for (bool file_altrui : {false, true}) {
    SCOPED_TRACE(file_altrui);
    const fs::path da_parte = d / (file_altrui ? "aside-file" : "aside-link");
    fs::create_directory(da_parte);
    const fs::path destinazione = d / "X" / (file_altrui ? "b.db" : "a.db");
    fs::path piantato;
    auto r = file_scrivi_atomico_con(
        destinazione,
        [&](const fs::path& tmp) -> EsitoVuoto {
          piantato = d / "X" / tmp.filename();
          temporaneo_sostituisci(piantato, da_parte, d / "plant.quorvel", file_altrui);
          auto c = Connessione::crea(tmp);
          if (!c) return fallisce(c.error());
          return c->esegui("CREATE TABLE IF NOT EXISTS t (x); DELETE FROM t; INSERT INTO t VALUES (7)");
        },
        SeEsiste::rifiuta);
    ASSERT_TRUE(r) << r.error().key;
    EXPECT_EQ(*db->intero("SELECT x FROM t"), 42);
    EXPECT_EQ(contenuto(d / "plant.quorvel"), progetto);
    auto copia = Connessione::apri(destinazione);
    ASSERT_TRUE(copia);
    EXPECT_EQ(*copia->intero("SELECT x FROM t"), 7);
    if (file_altrui) {
      EXPECT_EQ(contenuto(piantato), "a file of another user");
    } else {
      EXPECT_EQ(fs::read_symlink(piantato), d / "plant.quorvel");
    }
  }
}

// A copy rewritten by SQLite (VACUUM INTO) into an atomic write's temporary path lands in the write's own
// folder, reached through its descriptor, even where that folder's real path is longer than SQLite takes; a
// connection whose VFS would read the descriptor back into the folder's path (one in memory) is refused
// before SQLite runs.
TEST(Destinazione, ACopyRewrittenBySqliteLandsInTheWritesOwnFolder) {
  prova::CartellaTemporanea d;
  auto db = Connessione::crea(d / "plant.quorvel");
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->esegui("CREATE TABLE t (x); INSERT INTO t VALUES (42)"));
  fs::path lunga = d.percorso();
  for (int i = 0; lunga.native().size() < 1500; ++i) lunga /= std::string(200, static_cast<char>('a' + i));
  fs::create_directories(lunga);
  const fs::path destinazione = lunga / "copy.db";
  auto r = file_scrivi_atomico_con(
      destinazione,
      [&](const fs::path& tmp) -> EsitoVuoto {
        auto copia = database_riscrivi_in(*db, tmp);
        if (!copia) return fallisce(copia.error());
        return copia->esegui("INSERT INTO t VALUES (7)");
      },
      SeEsiste::rifiuta);
  ASSERT_TRUE(r) << r.error().key;
  EXPECT_EQ(*db->intero("SELECT COUNT(*) FROM t"), 1);
  auto copia = Connessione::apri(destinazione);
  ASSERT_TRUE(copia);
  EXPECT_EQ(*copia->intero("SELECT SUM(x) FROM t"), 49);
  EXPECT_EQ(std::distance(fs::directory_iterator(lunga), fs::directory_iterator()), 1);

  auto memoria = Connessione::apri_memoria();
  ASSERT_TRUE(memoria);
  auto rifiutata = database_riscrivi_in(*memoria, d / "m.db");
  ASSERT_FALSE(rifiutata);
  EXPECT_EQ(rifiutata.error().key, "db.error");
  EXPECT_FALSE(fs::exists(d / "m.db"));
}

// Inside the write's own folder, a process of the same user puts a link to the open database, or another name
// of it, at the temporary name: before SQLite makes the file, or once VACUUM INTO has written it and before it
// is opened again to be edited. The edit is refused and nothing of it reaches the open database.
TEST(TemporaneoScambiato, OnlyTheFileTheWriteMadeIsEverEdited) {
  prova::CartellaTemporanea d;
  const fs::path aperto = d / "plant.quorvel";
  auto db = Connessione::crea(aperto);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->esegui("CREATE TABLE t (x); INSERT INTO t VALUES (42)"));
  const std::string progetto = contenuto(aperto);
  for (bool fisico : {false, true}) {
    SCOPED_TRACE(fisico ? "hard link" : "link");
    auto pianta = [&](const fs::path& nome) {
      fs::remove(nome);
      fisico ? fs::create_hard_link(aperto, nome) : fs::create_symlink(aperto, nome);
    };
    auto svuota = [](Esito<Connessione> c) -> EsitoVuoto {
      if (!c) return fallisce(c.error());
      return c->esegui("DELETE FROM t");
    };
    auto prima = file_scrivi_atomico_con(
        d / "prima.db",
        [&](const fs::path& tmp) {
          pianta(tmp);
          return svuota(Connessione::crea(tmp));
        },
        SeEsiste::rifiuta);
    ASSERT_FALSE(prima);
    EXPECT_EQ(prima.error().key, "io.error");

    VfsGuasti vfs;
    fs::path scritto;
    vfs.dopo_chiusura([&](const std::string& nome) {
      if (!scritto.empty() || nome.find(".tmp-") == std::string::npos) return;
      scritto = nome;
      pianta(nome);
    });
    auto dopo = file_scrivi_atomico_con(
        d / "dopo.db", [&](const fs::path& tmp) { return svuota(database_riscrivi_in(*db, tmp)); }, SeEsiste::rifiuta);
    ASSERT_FALSE(dopo);
    EXPECT_EQ(dopo.error(), errore_crea("io.error").con("detail", scritto.string() + ": the file changed after it was created"));

    EXPECT_EQ(*db->intero("SELECT x FROM t"), 42);
    EXPECT_EQ(contenuto(aperto), progetto);
    EXPECT_EQ(d.voci(), std::vector<std::string>{"plant.quorvel"});
  }
}

// The same for our own writes, the swap made just before the sync: what lands at the destination is the
// content written, never the other user's file.
TEST(TemporaneoScambiato, AnotherUsersFileAtTheTemporaryNameIsNeverRenamedIntoPlace) {
  prova::CartellaTemporanea d;
  fs::create_directory(d / "aside");
  class Altro final : public prova::AmbienteFileInoltro {
   public:
    explicit Altro(fs::path cartella, fs::path da_parte) : cartella_(std::move(cartella)), da_parte_(std::move(da_parte)) {}
    EsitoOs<void> sincronizza_file_in(int c, const std::string& n) override {
      temporaneo_sostituisci(cartella_ / n, da_parte_, "", true);
      return reale_.sincronizza_file_in(c, n);
    }

   private:
    fs::path cartella_, da_parte_;
  };
  Altro altro(d.percorso(), d / "aside");
  {
    AmbienteFileInstallato installato(altro);
    ASSERT_TRUE(file_scrivi_atomico(d / "report.pdf", "ours"));
  }
  EXPECT_EQ(contenuto(d / "report.pdf"), "ours");
}
