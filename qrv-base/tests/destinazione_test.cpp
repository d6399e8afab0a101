// Tests of the destination check of the atomic writes: database files of the process and the names of
// their journals, by name and by identity, and what is not a regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qrv-base/file.h"
#include "qrv-base/sqlite.h"
#include "qrv-base/tests/supporto.h"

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
