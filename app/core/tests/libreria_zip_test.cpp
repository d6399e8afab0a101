// Failed steps of the library's ZIP exchange through the dispatcher: every file step of an export leaves
// the previous file, and every SQLite call of an import failed once leaves the library with all of the
// package or none of it.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/tests/supporto.h"
#include "qrv-base/vfs_guasti.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;

namespace {

// Builds a small library through the commands and reads its row counts straight from a library
// file.
class LibreriaZip : public app::prova::ComandiSenzaSessione {
 protected:
  LibreriaZip() : ComandiSenzaSessione("qrv-zip") {}

  // Makes two devices, with the composite K holding A as its one component, and attaches one PDF
  // document to A. A full import of this package reads "2/1/1/1" in stato.
  void riempi() {
    auto dispositivo = [&](const char* modello, int composito) {
      return ok("libreria_crea", {{"dati", {{"device_type", "input"}, {"manufacturer", "Acme"}, {"model", modello},
                                            {"sil_capable", 2}, {"is_composite", composito}}}})["id"];
    };
    const Json a = dispositivo("A", 0);
    const Json k = dispositivo("K", 1);
    ok("libreria_componente_crea", {{"dati", {{"parent_id", k}, {"device_id", a}}}});
    const fs::path pdf = cartella_ / "c.pdf";
    std::ofstream(pdf) << "contenuto";
    ok("libreria_documento_carica", {{"deviceId", a}, {"percorso", pdf.string()}, {"dati", nullptr}});
  }
  // Counts devices, components, documents and blobs in one query, joined as "d/c/d/b", so a new
  // library reads "0/0/0/0". Returns "?" if any of the three nested layers of the answer is empty.
  std::string stato(const fs::path& lib) {
    auto c = Connessione::apri(lib);
    auto v = c->testo_opzionale(
        "SELECT (SELECT COUNT(*) FROM library_device) || '/' || (SELECT COUNT(*) FROM library_component) || '/' || "
        "(SELECT COUNT(*) FROM library_document) || '/' || (SELECT COUNT(*) FROM blob)");
    return v && *v && **v ? ***v : "?";
  }
};

}  // namespace

// The helper receives the output path and a closure that sends the export each time it is called.
TEST_F(LibreriaZip, EveryFailedStepOfAnExportKeepsThePreviousFile) {
  riempi();
  const fs::path uscita = cartella_ / "out" / "lib.zip";
  app::prova::esportazione_guasti_prova(uscita, [&] { return invia("libreria_esporta_zip", {{"percorso", uscita.string()}}); });
}

TEST_F(LibreriaZip, FailedSqliteCallsImportAllOrNothing) {
  riempi();
  const fs::path pacchetto = cartella_ / "lib.zip";
  ok("libreria_esporta_zip", {{"percorso", pacchetto.string()}});
  const fs::path nuova = cartella_ / "nuova.qrvlib";
  // The import goes into a fresh, empty library, so any partly applied import shows up as counts
  // above zero.
  ok("libreria_scegli", {{"percorso", nuova.string()}});
  const std::string prima = stato(nuova);
  ASSERT_EQ(prima, "0/0/0/0");
  // On each pass the n-th intercepted call fails, for n = 1, 2 and so on. The loop stops at the
  // first import that completes.
  for (std::int64_t n = 1;; ++n) {
    // Bounds the loop in case the import keeps failing.
    ASSERT_LT(n, 2000) << "the import never completes";
    RispostaComando r;
    bool colpito = false;
    {
      VfsGuasti vfs;
      vfs.fallisci_al(n);
      r = invia("libreria_importa_zip", {{"percorso", pacchetto.string()}, {"modo", "update"}});
      colpito = vfs.colpito();
    }
    const std::string ora = stato(nuova);
    // Either n went past the import's last call, or the import still answered JSON after the hit,
    // and both must have imported everything. Any other outcome is a failed import, which must
    // leave the counts of prima.
    if (!colpito || r.tipo == Tipo::json) {
      ASSERT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::json)) << r.testo;
      EXPECT_EQ(ora, "2/1/1/1") << "call " << n;
      break;
    }
    EXPECT_EQ(ora, prima) << "call " << n << ": " << r.testo;
  }
}
