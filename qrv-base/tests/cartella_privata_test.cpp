// The private folder for temporary copies: where it lies, its modes, and the folders and links it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "qrv-base/file.h"
#include "qrv-base/tests/supporto.h"

using namespace qrv;
namespace fs = std::filesystem;

TEST(CartellaPrivata, RuntimeFolderElseTemporaryFolderWithTheUserId) {
  prova::CartellaTemporanea d;
  fs::create_directory(d / "run");
  fs::create_directory(d / "tmp");
  {
    prova::VariabileAmbiente runtime("XDG_RUNTIME_DIR", (d / "run").string());
    auto c = cartella_privata_sotto("0123456789abcdef");
    ASSERT_TRUE(c) << c.error().key;
    EXPECT_EQ(*c, d / "run" / "quorvel" / "0123456789abcdef");
    EXPECT_EQ(prova::modo_permessi(d / "run" / "quorvel"), 0700u);
    EXPECT_EQ(prova::modo_permessi(*c), 0700u);
  }
  // A relative runtime folder does not count, as the XDG rules say.
  for (std::optional<std::string> runtime : {std::optional<std::string>(), std::optional<std::string>("run")}) {
    prova::VariabileAmbiente r("XDG_RUNTIME_DIR", runtime);
    prova::VariabileAmbiente t("TMPDIR", (d / "tmp").string());
    auto c = cartella_privata();
    ASSERT_TRUE(c) << c.error().key;
    EXPECT_EQ(*c, d / "tmp" / ("quorvel-" + std::to_string(::geteuid())));
    EXPECT_EQ(prova::modo_permessi(*c), 0700u);
  }
}

TEST(CartellaPrivata, AnExistingFolderOfTheUserIsClosedToOthers) {
  prova::CartellaTemporanea d;
  prova::VariabileAmbiente runtime("XDG_RUNTIME_DIR", d.percorso().string());
  fs::create_directory(d / "quorvel");
  fs::permissions(d / "quorvel", fs::perms::all);
  fs::create_directory(d / "quorvel" / "ab");
  fs::permissions(d / "quorvel" / "ab", fs::perms::owner_all | fs::perms::group_read);
  ASSERT_TRUE(cartella_privata_sotto("ab"));
  EXPECT_EQ(prova::modo_permessi(d / "quorvel"), 0700u);
  EXPECT_EQ(prova::modo_permessi(d / "quorvel" / "ab"), 0700u);
}

TEST(CartellaPrivata, LinksFilesAndForeignFoldersAreRefused) {
  prova::CartellaTemporanea d;
  prova::VariabileAmbiente runtime("XDG_RUNTIME_DIR", d.percorso().string());
  fs::create_directory(d / "altrove");

  // A link at the base, even to a folder of the user, could be turned elsewhere at any time.
  fs::create_directory_symlink(d / "altrove", d / "quorvel");
  auto link = cartella_privata();
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().key, "io.error");
  EXPECT_TRUE(fs::is_empty(d / "altrove"));

  fs::remove(d / "quorvel");
  { std::ofstream(d / "quorvel") << "x"; }
  EXPECT_EQ(cartella_privata().error().key, "io.error");

  fs::remove(d / "quorvel");
  ASSERT_TRUE(cartella_privata());
  fs::create_directory_symlink(d / "altrove", d / "quorvel" / "ab");
  EXPECT_EQ(cartella_privata_sotto("ab").error().key, "io.error");
  for (const char* nome : {"", ".", "..", "a/b"}) EXPECT_FALSE(cartella_privata_sotto(nome)) << nome;

  // A folder that another user made in a shared temporary folder is not ours to use. Only root can
  // make one here.
  if (::geteuid() == 0) {
    fs::create_directory(d / "quorvel" / "cd");
    ASSERT_EQ(::chown((d / "quorvel" / "cd").c_str(), 4242, 4242), 0);
    auto estranea = cartella_privata_sotto("cd");
    ASSERT_FALSE(estranea);
    EXPECT_NE(estranea.error().params.at("detail").get<std::string>().find("another user"), std::string::npos);
    ASSERT_EQ(::chown((d / "quorvel").c_str(), 4242, 4242), 0);
    EXPECT_FALSE(cartella_privata());
  }
}
