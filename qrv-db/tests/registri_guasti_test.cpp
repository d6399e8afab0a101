// Every write of the register workflows against a disk that fails: each counted file operation of the
// command is failed in turn (once, and from then on), and the file afterwards holds either the state before
// the command or the whole state after it, never a part; a failed command reports its error.
#include <gtest/gtest.h>

#include <functional>

#include "qrv-base/tempo.h"
#include "qrv-base/uuid.h"
#include "qrv-base/vfs_guasti.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/migrations/database.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-db/registri/chiusure.h"
#include "qrv-db/registri/moc.h"
#include "qrv-db/registri/programmi.h"
#include "qrv-db/tests/supporto.h"

using namespace qrv;
using namespace qrv::db;

namespace {

const Attore ADMIN{1, "admin", "Administrator", "", {"amministratore"}};

// The rows a register write can touch, with the change marks, as one text; without the random global ids
// that a new row gets at each attempt.
std::string istantanea(const std::filesystem::path& p) {
  auto c = Connessione::apri(p);  // a journal left by a failed write is rolled back here
  EXPECT_TRUE(c);
  std::string out;
  for (auto tabella : {"modification_request", "sif_bypass", "sif_failure", "application_program",
                       "application_program_sif", "dirty_entity"}) {
    auto righe = tabella_righe_leggi(*c, std::string("SELECT * FROM ") + tabella + " ORDER BY rowid");
    EXPECT_TRUE(righe);
    out += tabella;
    for (auto r : *righe) {
      r.erase("global_uid");
      out += "\n" + json_scrivi(r);
    }
    out += "\n";
  }
  return out;
}

class RegistriGuasti : public ::testing::Test {
 protected:
  void SetUp() override {
    orologio_imposta([] { return Istante(std::chrono::sys_days{std::chrono::year{2024} / 3 / 15}); });
    modello_ = cartella_.percorso() / "modello.quorvel";
    auto c = progetto_file_crea(modello_, NuovoProgetto{"Prova", "P1", "", "", "", "en"});
    ASSERT_TRUE(c);
    auto riga = [&](std::string_view tabella, const char* json) {
      auto r = entita_inserisci(*c, ADMIN, tabella, RigaJson::parse(json));
      EXPECT_TRUE(r) << tabella << ": " << (r ? "" : json_scrivi(errore_in_json(r.error())));
    };
    riga("sif", R"({"sif_id":"SIF001","title":"Level","sil_target":1})");
    riga("sif", R"({"sif_id":"SIF002","title":"Pressure","sil_target":1})");
    riga("modification_request", R"({"title":"Change","impact_analysis":"x","verification_notes":"done"})");
    ASSERT_TRUE(c->esegui("UPDATE modification_request SET status = 'implemented'"));
    riga("sif_bypass", R"({"sif_id":1,"start_date":"2024-03-01","planned_end_date":"2024-03-10"})");
    riga("sif_failure", R"({"sif_id":1,"detected_date":"2024-03-02","failure_mode":"safe_detected","detected_by":"proof_test"})");
    riga("application_program", R"({"code":"P1","name":"Logic","version":"A","test_result":"passed"})");
    riga("application_program", R"({"code":"P1","name":"Logic","version":"B","test_result":"passed"})");
    riga("application_program_sif", R"({"application_program_id":2,"sif_id":1})");
    riga("application_program_sif", R"({"application_program_id":2,"sif_id":2})");
    ASSERT_TRUE(c->esegui("UPDATE application_program SET status = 'released' WHERE id = 1;"
                          "UPDATE application_program SET status = 'tested' WHERE id = 2;"
                          "DELETE FROM dirty_entity"));
  }
  void TearDown() override { orologio_ripristina(); }

  // Runs `scrittura` on a fresh copy of the template with the Nth file operation failing, for every N
  // until the write runs untouched.
  void prova(const std::function<bool(Connessione&)>& scrittura) {
    const std::filesystem::path p = cartella_.percorso() / "prova.quorvel";
    std::filesystem::copy_file(modello_, p, std::filesystem::copy_options::overwrite_existing);
    const std::string prima = istantanea(p);
    {
      auto c = database_connessione_apri(p);
      ASSERT_TRUE(c);
      ASSERT_TRUE(scrittura(*c));
    }
    const std::string dopo = istantanea(p);
    ASSERT_NE(prima, dopo);
    for (bool persistente : {false, true}) {
      VfsGuasti vfs;
      std::int64_t falliti = 0;
      for (std::int64_t n = 1;; ++n) {
        ASSERT_LT(n, 2000);
        std::filesystem::copy_file(modello_, p, std::filesystem::copy_options::overwrite_existing);
        bool riuscita = false;
        {
          auto c = database_connessione_apri(p);
          ASSERT_TRUE(c);
          vfs.fallisci_al(n, persistente);
          riuscita = scrittura(*c);
        }
        vfs.disarma();
        const bool colpito = vfs.colpito();
        EXPECT_EQ(istantanea(p), riuscita ? dopo : prima) << "call " << n << (persistente ? " on" : " once");
        if (!riuscita) ++falliti;
        if (!colpito) {
          ASSERT_TRUE(riuscita);
          break;
        }
      }
      EXPECT_GT(falliti, 0);
    }
  }

  prova::CartellaTemporanea cartella_;
  std::filesystem::path modello_;
};

// A write's outcome; a failure must carry an error key.
template <typename T>
bool riuscita(const Esito<T>& r) {
  if (!r) {
    EXPECT_FALSE(r.error().key.empty());
  }
  return r.has_value();
}

TEST_F(RegistriGuasti, RequestVerification) {
  prova([](Connessione& c) {
    return riuscita(moc_transizione_esegui(c, ADMIN, 1, AzioneMoc::verify, std::nullopt, std::string("ok")));
  });
}

TEST_F(RegistriGuasti, BypassClosing) {
  prova([](Connessione& c) { return riuscita(bypass_chiudi_esegui(c, ADMIN, 1, "2024-03-15")); });
}

TEST_F(RegistriGuasti, FailureClosing) {
  prova([](Connessione& c) { return riuscita(guasto_chiudi_esegui(c, ADMIN, 1, "2024-03-15")); });
}

TEST_F(RegistriGuasti, ReleaseWithTheSupersededVersion) {
  prova([](Connessione& c) {
    return riuscita(programma_transizione_esegui(c, ADMIN, 2, AzioneProgramma::release, {}));
  });
}

TEST_F(RegistriGuasti, NewVersionWithItsLinks) {
  prova([](Connessione& c) { return riuscita(programma_versione_crea(c, ADMIN, 2)); });
}

}  // namespace
