// Attachment files: the bounded read of a user's file, the safe name of a temporary copy, and opening a
// copy in the private folder through the launcher seam, with its modes, planted links and failed steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "qrv-base/ambiente_guasti.h"
#include "qrv-base/file.h"
#include "qrv-base/lanciatore.h"
#include "qrv-base/tests/supporto.h"
#include "qrv-db/blob.h"
#include "qrv-db/file_allegato.h"
#include "qrv-db/tests/supporto.h"

using namespace qrv;
using namespace qrv::db;
namespace fs = std::filesystem;

namespace {


void scrivi(const fs::path& p, const std::string& contenuto) { std::ofstream(p, std::ios::binary) << contenuto; }

// A private folder of its own under the test folder, and a launcher that records instead of starting.
struct Apertura {
  test::CartellaTemp d;
  prova::VariabileAmbiente runtime{"XDG_RUNTIME_DIR", d.percorso().string()};
  LanciatoreRegistro registro;
  LanciatoreInstallato installato{registro};
  fs::path base() const { return d / "quorvel"; }
  fs::path copia_di(const std::string& contenuto, const std::string& nome) const {
    return base() / sha256_hex(contenuto).substr(0, 16) / nome;
  }
};

}  // namespace

TEST(FileAllegato, ReadsNameAndContent) {
  test::CartellaTemp d;
  fs::create_directory(d / "sub");
  const std::string nome_rotto = "bad\xff.pdf";
  scrivi(d / nome_rotto, std::string("a\0b", 3));
  auto f = file_allegato_leggi(d / "sub" / ".." / nome_rotto);
  ASSERT_TRUE(f) << f.error().key;
  EXPECT_EQ(f->nome, "bad\xEF\xBF\xBD.pdf");
  EXPECT_EQ(f->contenuto, std::string("a\0b", 3));
  scrivi(d / "vuoto.txt", "");
  EXPECT_EQ(file_allegato_leggi(d / "vuoto.txt")->contenuto, "");

  EXPECT_EQ(file_allegato_leggi(d / "manca.pdf").error(),
            errore_crea("io.error").con("detail", "No such file or directory (os error 2)"));
  EXPECT_EQ(file_allegato_leggi(d / "sub").error().key, "io.error");
  EXPECT_EQ(file_allegato_leggi("/dev/null").error().key, "io.error");  // not a regular file: never read
  // Paths that name no file; they exist, so the size check passes first.
  for (const fs::path& p : {fs::path("/"), d / "sub" / ".."})
    EXPECT_EQ(file_allegato_leggi(p).error(), errore_crea("file.invalid_path")) << p;
}

TEST(FileAllegato, TheLargestFileIsReadAndOneByteMoreIsRefused) {
  test::CartellaTemp d;
  const fs::path p = d / "grande.pdf";
  { std::ofstream(p) << ""; }
  fs::resize_file(p, ALLEGATO_MASSIMO_BYTE + 1);  // sparse: no disk is used
  EXPECT_EQ(file_allegato_leggi(p).error(), errore_crea("file.too_large").con("max", 209715200));
  fs::resize_file(p, ALLEGATO_MASSIMO_BYTE);
  auto f = file_allegato_leggi(p);
  ASSERT_TRUE(f) << f.error().key;
  EXPECT_EQ(f->contenuto.size(), ALLEGATO_MASSIMO_BYTE);
}

TEST(FileAllegato, SafeNamesOfCopies) {
  struct {
    std::string nome, sicuro;
  } casi[] = {
      {"report.pdf", "report.pdf"},
      {"../../etc/cron.d/x.pdf", "x.pdf"},
      {std::string("a\0b\x01\x1f\x7f.pdf", 10), "a_b___.pdf"},
      {"c\xC2\x85\xC2\xA0.pdf", "c_\xC2\xA0.pdf"},  // C1 control out, no-break space kept
      {"\xFF.pdf", "\xEF\xBF\xBD.pdf"},
      {"", "file"},
      {".", "file"},
      {"..", "file"},
      {"dir/", "file"},
      {"dir/..", "file"},
  };
  for (const auto& c : casi) EXPECT_EQ(allegato_nome_sicuro(c.nome), c.sicuro) << c.nome;
}

TEST(FileAllegato, OpensAPrivateCopyThroughTheLauncher) {
  Apertura a;
  ASSERT_TRUE(file_apri_con_sistema({"../Manuale.PDF", "contenuto"}));
  const fs::path copia = a.copia_di("contenuto", "Manuale.PDF");
  ASSERT_EQ(a.registro.aperti, std::vector<fs::path>{copia});
  EXPECT_EQ(test::file_byte(copia), "contenuto");
  EXPECT_EQ(prova::modo_permessi(a.base()), 0700u);
  EXPECT_EQ(prova::modo_permessi(copia.parent_path()), 0700u);
  EXPECT_EQ(prova::modo_permessi(copia), 0600u);

  // The same content and name reuse the path and replace the copy, which the user may have changed.
  scrivi(copia, "cambiato");
  ASSERT_TRUE(file_apri_con_sistema({"Manuale.PDF", "contenuto"}));
  EXPECT_EQ(a.registro.aperti.size(), 2u);
  EXPECT_EQ(a.registro.aperti[1], copia);
  EXPECT_EQ(test::file_byte(copia), "contenuto");

  a.registro.fallimento = "no handler";
  EXPECT_EQ(file_apri_con_sistema({"Manuale.PDF", "contenuto"}).error(),
            errore_crea("file.open_failed").con("detail", "no handler"));
}

TEST(FileAllegato, PlantedLinksAreNotFollowed) {
  Apertura a;
  const fs::path fuori = a.d / "fuori.txt";
  scrivi(fuori, "da non toccare");
  const fs::path copia = a.copia_di("x", "nota.txt");
  ASSERT_TRUE(cartella_privata_sotto(copia.parent_path().filename().string()));
  fs::create_symlink(fuori, copia);
  ASSERT_TRUE(file_apri_con_sistema({"nota.txt", "x"}));
  EXPECT_EQ(test::file_byte(fuori), "da non toccare");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copia)));
  EXPECT_EQ(prova::modo_permessi(copia), 0600u);

  // A link in place of the content's folder is refused before anything is written.
  fs::create_directory(a.d / "altrove");
  fs::create_directory_symlink(a.d / "altrove", a.copia_di("y", "n.txt").parent_path());
  EXPECT_EQ(file_apri_con_sistema({"n.txt", "y"}).error().key, "io.error");
  EXPECT_TRUE(fs::is_empty(a.d / "altrove"));
  EXPECT_EQ(a.registro.aperti.size(), 1u);
}

TEST(FileAllegato, NamesOffTheUploadListAreNotOpened) {
  Apertura a;
  for (const char* nome : {"", "setup.exe", "senza_estensione", "x.pdf/.."}) {
    auto r = file_apri_con_sistema({nome, "contenuto"});
    ASSERT_FALSE(r) << nome;
    EXPECT_EQ(r.error().key, "file.extension_not_allowed") << nome;
  }
  EXPECT_EQ(file_apri_con_sistema({"", "c"}).error().params.at("name"), "file");
  EXPECT_TRUE(a.registro.aperti.empty());
  EXPECT_FALSE(fs::exists(a.base()));
}

TEST(FileAllegato, EveryFailedStepOfTheCopyKeepsThePreviousCopyAndOpensNothing) {
  Apertura a;
  const fs::path copia = a.copia_di("nuovo", "doc.txt");
  ASSERT_TRUE(cartella_privata_sotto(copia.parent_path().filename().string()));
  scrivi(copia, "copia precedente");

  AmbienteFileGuasti guasti;
  AmbienteFileInstallato installato(guasti);
  for (std::int64_t n = 1;; ++n) {
    ASSERT_LT(n, 20) << "the copy never completes";
    guasti.fallisci_al(n);
    auto r = file_apri_con_sistema({"doc.txt", "nuovo"});
    if (!guasti.colpito()) {
      ASSERT_TRUE(r);
      EXPECT_EQ(test::file_byte(copia), "nuovo");
      break;
    }
    if (r) {
      // Only the folder sync comes after the rename.
      EXPECT_TRUE(guasti.passo_fallito().starts_with("sincronizza_cartella")) << guasti.passo_fallito();
      scrivi(copia, "copia precedente");
      a.registro.aperti.clear();
      continue;
    }
    EXPECT_EQ(r.error().key, "io.error") << guasti.passo_fallito();
    EXPECT_EQ(test::file_byte(copia), "copia precedente") << guasti.passo_fallito();
    EXPECT_EQ(std::distance(fs::directory_iterator(copia.parent_path()), fs::directory_iterator()), 1)
        << guasti.passo_fallito();
    EXPECT_TRUE(a.registro.aperti.empty()) << guasti.passo_fallito();
  }
}
