// The report logo under storage faults: whichever SQLite call fails, the setting keeps its old value or
// points at a stored blob, never at content the file lacks.
#include <gtest/gtest.h>

#include "qrv-base/file.h"
#include "qrv-base/vfs_guasti.h"
#include "qrv-db/blob.h"
#include "qrv-db/migrations/database.h"
#include "qrv-pdf/render/immagine.h"
#include "qrv-report/logo.h"
#include "qrv-report/tests/supporto.h"

namespace qrv::report {
namespace {

using Logo = prova::ProgettoReport;

std::string valore(Connessione& c, const char* sql) {
  auto v = c.testo_opzionale(sql);
  return v && *v && **v ? ***v : "<none>";
}

TEST_F(Logo, OgniGuastoLasciaUnoStatoCoerente) {
  pdf::ImmagineRgba img{40, 20, std::vector<std::uint8_t>(40 * 20 * 4, 200)};
  auto png = pdf::png_codifica(img);
  ASSERT_TRUE(png);
  const auto file = cartella_ / "logo.png";
  ASSERT_TRUE(file_scrivi_atomico(file, *png));
  // An earlier logo: the value a failed change must leave.
  ASSERT_TRUE(logo_imposta(c_, admin_, std::nullopt));
  // Replacing the fixture's connection closes it, so the only connections that write to the file
  // are the ones opened in the loop.
  c_ = Connessione();

  VfsGuasti vfs;
  std::int64_t n = 1;
  // Each round fails the n-th write, sync or truncate call, then retries with n one higher, until
  // a round hits no fault. That round must succeed, and it ends the loop.
  for (;; ++n) {
    ASSERT_LT(n, 400);
    {
      // The faulted connection lives only in this block and is closed before the checks reopen the
      // file on a fresh connection.
      auto c = database_connessione_apri(percorso_);
      ASSERT_TRUE(c);
      vfs.fallisci_al(n, false, static_cast<unsigned>(ChiamataVfs::scrittura) |
                                    static_cast<unsigned>(ChiamataVfs::sincronizzazione) |
                                    static_cast<unsigned>(ChiamataVfs::troncamento));
      auto r = logo_imposta(*c, admin_, file);
      // Disarming right after the call keeps the reopen and the checks below free of injected
      // faults.
      vfs.disarma();
      if (!vfs.colpito()) {
        ASSERT_TRUE(r) << json_scrivi(errore_in_json(r.error()));
        break;
      }
    }
    auto c = database_connessione_apri(percorso_);
    ASSERT_TRUE(c);
    EXPECT_EQ(valore(*c, "PRAGMA integrity_check"), "ok") << n;
    const std::string v = valore(*c, "SELECT value FROM setting WHERE key = 'logo_sha256'");
    // After any failure the file must pass SQLite's integrity check, and a non-empty logo setting
    // must name a blob that can be read back.
    if (!v.empty()) {
      auto b = db::blob_leggi(*c, v);
      EXPECT_TRUE(b) << n << ": the setting names content the file lacks";
    }
  }
  // Reaching five or more rounds shows that faults landed in the write path before a round
  // succeeded.
  EXPECT_GT(n, 4) << "the blob and the setting writes were both failed";
  auto c = database_connessione_apri(percorso_);
  ASSERT_TRUE(c);
  const std::string v = valore(*c, "SELECT value FROM setting WHERE key = 'logo_sha256'");
  // The final setting is the SHA-256 hex of the PNG bytes, the key under which the blob is read
  // back.
  EXPECT_EQ(v, db::sha256_hex(*png));
}

}  // namespace
}  // namespace qrv::report
