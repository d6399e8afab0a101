// Tests of the Norvik import into a new project file and of its preview: the complete file with its
// first version, and that a failure at any step of the file system or of SQLite, a file that appears at
// the destination meanwhile, or an export the run refuses leaves no file behind and says why.
#include <gtest/gtest.h>

#include <fstream>

#include "qrv-base/ambiente_guasti.h"
#include "qrv-base/file.h"
#include "qrv-base/limiti.h"
#include "qrv-base/vfs_guasti.h"
#include "qrv-db/entita/limiti_colonne.h"
#include "qrv-db/importa_norvik/importa.h"
#include "qrv-db/tests/norvik_supporto.h"
#include "qrv-db/tests/supporto.h"

using namespace qrv;
using namespace qrv::db;
using qrv::test::CartellaTemp;
using qrv::test::AltroProgramma;
using qrv::test::file_byte;
namespace fs = std::filesystem;

namespace {

// Smallest useful export: a project with a manager, one hazard with its creator and one matrix
// with one I/O point; the two people named come back as users without password.
constexpr const char* DATI = R"({"project":{"name":"Unit","project_code":"U1","project_manager":"Anna"},
  "hazards":[{"hazard_id":"HZ001","title":"a","severity":2,"likelihood":2,"created_by":"Bruno"}],
  "cne_matrices":[{"matrix_id":"CE-1","hazard_id":"HZ001","io_points":[{"io_type":"input","tag_number":"T1"}]}]})";

// SetUp writes export.zip holding project_data.json into a fresh folder; dest_ is where an import
// must create the project, and voci() shows what each run left in the folder.
class NorvikImporta : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(export_, std::ios::binary) << test::zip_di({{"project_data.json", DATI}});
  }

  // The marks of a finished import: one hazard and one ce_io row, the first version with its
  // message, and no row left in dirty_entity.
  void file_completo(const fs::path& p) {
    auto c = Connessione::apri(p);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c->intero("SELECT COUNT(*) FROM hazard"), 1);
    EXPECT_EQ(*c->intero("SELECT COUNT(*) FROM ce_io"), 1);
    EXPECT_EQ(***c->testo_opzionale("SELECT message FROM version"), "Import from Norvik");
    EXPECT_EQ(*c->intero("SELECT COUNT(*) FROM dirty_entity"), 0);
  }

  // The folder listing when a run left nothing behind.
  std::vector<std::string> solo_export() const { return {"export.zip"}; }

  // d_ must stay declared before export_ and dest_: members are initialized in declaration order,
  // and both paths are built from it.
  CartellaTemp d_;
  fs::path export_ = d_ / "export.zip";
  fs::path dest_ = d_ / "unit.quorvel";
};

}  // namespace

// The preview must write nothing and match the import's counts and warnings. A second import onto
// the finished file must fail with project.file_exists and leave its bytes unchanged.
TEST_F(NorvikImporta, ImportMakesACompleteFileAndThePreviewNone) {
  auto anteprima = norvik_anteprima(export_);
  ASSERT_TRUE(anteprima) << anteprima.error().key;
  EXPECT_EQ(d_.voci(), solo_export());
  auto esito = norvik_importa(export_, dest_, true);
  ASSERT_TRUE(esito) << esito.error().key;
  EXPECT_EQ(esito->conteggi, anteprima->conteggi);
  EXPECT_EQ(esito->avvisi, anteprima->problemi);
  EXPECT_EQ(esito->utenti_senza_password, (std::vector<std::string>{"Anna", "Bruno"}));
  EXPECT_EQ(esito->nome_progetto, "Unit");
  ASSERT_TRUE(esito->version_uid);
  EXPECT_EQ(d_.voci(), (std::vector<std::string>{"export.zip", "unit.quorvel"}));
  file_completo(dest_);

  // The destination is never replaced.
  const std::string prima = file_byte(dest_);
  auto di_nuovo = norvik_importa(export_, dest_, true);
  ASSERT_FALSE(di_nuovo);
  EXPECT_EQ(di_nuovo.error(), errore_crea("project.file_exists").con("path", dest_.string()));
  EXPECT_EQ(file_byte(dest_), prima);
}

// One device in the library, a SIF using it and a device document. With the flag false no
// certificate and no document_sif link are created; with it true, one of each. The file is removed
// after each round, since an existing destination would be refused.
TEST_F(NorvikImporta, DeviceDocumentsOnlyWhenAskedFor) {
  std::ofstream(export_, std::ios::binary | std::ios::trunc) << test::zip_di({{"project_data.json", R"({"project":{},
    "device_library":[{"manufacturer":"Acme","model":"PT1","device_type":"input","sil_capable":2}],
    "sifs":[{"sif_id":"SIF001","title":"t","sil_target":1,"input_devices":[{"device_manufacturer":"Acme","device_model":"PT1"}]}],
    "device_documents":[{"device_manufacturer":"Acme","device_model":"PT1","title":"Cert"}]})"}});
  for (bool documenti : {false, true}) {
    auto r = norvik_importa(export_, dest_, documenti);
    ASSERT_TRUE(r) << r.error().key;
    EXPECT_TRUE(r->avvisi.empty()) << test::avvisi_testo(r->avvisi)[0];
    auto c = Connessione::apri(dest_);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c->intero("SELECT COUNT(*) FROM document WHERE document_type = 'certificate'"), documenti ? 1 : 0);
    EXPECT_EQ(*c->intero("SELECT COUNT(*) FROM document_sif"), documenti ? 1 : 0);
    { Connessione chiusa = std::move(*c); }
    file_database_rimuovi(dest_);
  }
}

// Each case puts one value one unit past its column's limit. Import and preview must both refuse
// with the same error, naming field and member, and leave no file. Values exactly at the limits
// must then be stored whole.
TEST_F(NorvikImporta, AValueBeyondItsColumnsLimitRefusesTheExportAndLeavesNoFile) {
  // lungo and nome are exactly at their limits; the cases append one character to go one past.
  const std::string lungo = std::string(TESTO_LUNGO_MAX, 'x');
  const std::string nome = std::string(NOME_MAX, 'n');
  auto dati = [&](const std::string& progetto, const std::string& pericolo) {
    return R"({"project":{"name":"Unit","description":")" + progetto + R"("},"hazards":[{"hazard_id":"HZ001",)" +
           R"("title":"a","severity":2,"likelihood":2,"description":")" + pericolo + R"("}]})";
  };
  // Texts are refused with io.too_large and numbers with validation.value_too_large, each carrying
  // the limit as "max".
  const auto testo = [](std::size_t massimo) { return errore_crea("io.too_large").con("max", static_cast<std::int64_t>(massimo)); };
  const auto numero = [](std::int64_t massimo) { return errore_crea("validation.value_too_large").con("max", massimo); };
  struct Caso {
    std::string dati;
    const char* membro;
    const char* campo;
    ErroreApp errore;
  } casi[] = {
      {dati(lungo + "y", ""), "project", "description", testo(TESTO_LUNGO_MAX)},
      {dati("", lungo + "y"), "hazards", "description", testo(TESTO_LUNGO_MAX)},
      // The value of the project's team is a list of names.
      {R"({"project":{"team_members":["a",")" + lungo + R"(é"]}})", "project", "team_members", testo(TESTO_LUNGO_MAX)},
      // Names, codes and paths hold a name's length.
      {R"({"project":{"name":")" + nome + R"(n"}})", "project", "name", testo(NOME_MAX)},
      {R"({"project":{"name":"P","project_code":")" + nome + R"(c"}})", "project", "project_code", testo(NOME_MAX)},
      {R"({"project":{},"hazards":[{"hazard_id":"HZ001","title":")" + nome + R"(t"}]})", "hazards", "title", testo(NOME_MAX)},
      {R"({"project":{},"documents":[{"title":"D","file_zip_path":")" + nome + R"(p"}]})", "documents", "file_zip_path",
       testo(NOME_MAX)},
      // Failure rates and intervals beyond any real device, as numbers or as texts.
      {R"({"project":{},"device_library":[{"manufacturer":"M","model":"X","lambda_du":1e308}]})", "device_library",
       "lambda_du", numero(TASSO_GUASTO_MAX_FIT)},
      {R"({"project":{},"device_library":[{"manufacturer":"M","model":"X","test_interval":"4611686018427387904"}]})",
       "device_library", "test_interval", numero(INTERVALLO_PROVA_MAX_MESI)},
      {R"({"project":{},"sifs":[{"sif_id":"SIF-001","proof_test_interval":12001}]})", "sifs", "proof_test_interval",
       numero(INTERVALLO_PROVA_MAX_MESI)},
      // A device's PFD is a probability: outside 0..1 it has the key a negative one has.
      {R"({"project":{},"device_library":[{"manufacturer":"M","model":"X","pfd_value":7.0}]})", "device_library",
       "pfd_value", errore_crea("validation.pfd_negative")},
      {R"({"project":{},"device_library":[{"manufacturer":"M","model":"X","pfd_value":-0.5}]})", "device_library",
       "pfd_value", errore_crea("validation.pfd_negative")},
  };
  // Each case rewrites the export, and the expected error is the case's error plus field and
  // member parameters.
  for (const auto& c : casi) {
    std::ofstream(export_, std::ios::binary | std::ios::trunc) << test::zip_di({{"project_data.json", c.dati}});
    // The parameters are added to a copy, so the case table keeps its bare errors.
    ErroreApp atteso = c.errore;
    atteso.con("field", c.campo).con("member", c.membro);
    auto r = norvik_importa(export_, dest_, true);
    ASSERT_FALSE(r) << c.membro << " " << c.campo;
    EXPECT_EQ(r.error(), atteso) << c.campo;
    EXPECT_EQ(d_.voci(), solo_export());
    // The preview refuses with the identical error, so both paths share the same checks.
    auto anteprima = norvik_anteprima(export_);
    ASSERT_FALSE(anteprima);
    EXPECT_EQ(anteprima.error(), atteso);
  }

  // Values at the limits are stored whole.
  std::ofstream(export_, std::ios::binary | std::ios::trunc)
      << test::zip_di({{"project_data.json",
                        R"({"project":{"name":")" + nome + R"(","description":")" + lungo +
                            R"("},"hazards":[{"hazard_id":"HZ001","title":")" + nome +
                            R"(","severity":2,"likelihood":2,"description":")" + lungo + R"("}]})"}});
  // At the limit nothing is cut: the stored lengths equal TESTO_LUNGO_MAX and NOME_MAX.
  auto r = norvik_importa(export_, dest_, true);
  ASSERT_TRUE(r) << r.error().key;
  auto c = Connessione::apri(dest_);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c->intero("SELECT length(description) FROM project"), static_cast<std::int64_t>(TESTO_LUNGO_MAX));
  EXPECT_EQ(*c->intero("SELECT length(name) FROM project"), static_cast<std::int64_t>(NOME_MAX));
  EXPECT_EQ(*c->intero("SELECT length(description) FROM hazard"), static_cast<std::int64_t>(TESTO_LUNGO_MAX));
  EXPECT_EQ(*c->intero("SELECT length(title) FROM hazard"), static_cast<std::int64_t>(NOME_MAX));
}

// fallisci_al(n) makes the n-th file-system step fail. n grows until a run where no step was hit,
// meaning every step was tried once, with 50 as the cap. A failed run must say io.error with a
// detail and leave only the export.
TEST_F(NorvikImporta, AFailureOfTheFileSystemAtAnyStepLeavesNothing) {
  AmbienteFileGuasti guasti;
  AmbienteFileInstallato installato(guasti);
  for (std::int64_t n = 1;; ++n) {
    ASSERT_LT(n, 50);
    guasti.fallisci_al(n);
    auto r = norvik_importa(export_, dest_, true);
    if (!guasti.colpito()) {
      ASSERT_TRUE(r) << r.error().key;
      break;
    }
    // The import succeeded despite the fault, so the file must be complete; it is removed so the
    // next round can create it again.
    if (r) {  // a step whose failure does not matter, such as syncing the folder after the rename
      file_completo(dest_);
      fs::remove(dest_);
      continue;
    }
    EXPECT_EQ(r.error().key, "io.error") << guasti.passo_fallito();
    EXPECT_TRUE(r.error().params.contains("detail"));
    EXPECT_EQ(d_.voci(), solo_export()) << guasti.passo_fallito();
  }
  file_completo(dest_);
}

// Faults in SQLite's file layer. fallite must pass 10 at the end, which shows the stride really
// landed in calls that stop the import.
TEST_F(NorvikImporta, AFailureOfSQLiteAfterTheFileWasStartedLeavesNothing) {
  VfsGuasti vfs;
  // Every call would take minutes (each attempt seeds a project and hashes a password): a stride that
  // lands in every phase (creation, migrations, seeding, the run, the recomputation, the version).
  std::int64_t fallite = 0;
  // Worked stride: the runs fail calls 1, 8, 15, 22 and so on until a run ends before its call is
  // reached.
  for (std::int64_t n = 1;; n += 7) {
    ASSERT_LT(n, 100000);
    vfs.fallisci_al(n);
    auto r = norvik_importa(export_, dest_, true);
    // Disarmed before the checks, so the inspecting connection's own calls are not failed.
    vfs.disarma();
    if (!vfs.colpito()) {
      ASSERT_TRUE(r) << r.error().key;
      break;
    }
    if (r) {
      file_completo(dest_);
      fs::remove(dest_);
      continue;
    }
    ++fallite;
    EXPECT_FALSE(r.error().key.empty());
    EXPECT_EQ(d_.voci(), solo_export()) << "SQLite call " << n << ": " << r.error().key;
  }
  EXPECT_GT(fallite, 10);
  file_completo(dest_);
}

// Every kind of item, with an attached file, a device document and two verifications of one SIF.
constexpr const char* DATI_COMPLETI = R"({"project":{"name":"Unit"},
  "hazards":[{"hazard_id":"HZ001","title":"a","severity":2,"likelihood":2}],
  "hazop_studies":[{"study_id":"S","title":"s","nodes":[{"node_number":"N1","name":"n",
    "entries":[{"parameter":"flow","guide_word":"no","hazard_id":"HZ001"}]}]}],
  "cne_matrices":[{"matrix_id":"CE-1"}],
  "device_library":[{"manufacturer":"Acme","model":"PT1","device_type":"input","sil_capable":2}],
  "sifs":[{"sif_id":"SIF001","title":"t","sil_target":1,"cause_effect_matrix_id":"CE-1",
           "input_devices":[{"device_manufacturer":"Acme","device_model":"PT1"}]}],
  "lopa_scenarios":[{"scenario_id":"L1","title":"l","initiating_event_frequency":0.1,"severity":3,"target_frequency":0.001,
                     "layers":[{"layer_type":"sis","pfd":0.01,"linked_sif_id":"SIF001"}]}],
  "sil_verifications":[{"sif_id":"SIF001","revision_number":1,"is_current":0,"pfd_calculated":0.01,"sil_achieved":1},
                       {"sif_id":"SIF001","revision_number":2,"is_current":0,"pfd_calculated":0.01,"sil_achieved":1}],
  "sil_validations":[{"sif_id":"SIF001"}],
  "proof_tests":[{"sif_id":"SIF001","test_date":"2024-01-01","next_test_date":"2025-01-01"}],
  "srs":[{"sif_id":"SIF001","title":"r","sil_requirement":1,"pfd_target":0.1,"response_time_requirement":1,"proof_test_interval":12}],
  "documents":[{"document_number":"D1","title":"d","document_type":"manual","file_zip_path":"f.pdf",
                "specialized_data":{"model":"manual"},"related_sifs":["SIF001"],"related_hazards":["HZ001"]}],
  "device_documents":[{"device_manufacturer":"Acme","device_model":"PT1","title":"c","file_zip_path":"f.pdf"}]})";

// A first run with fallisci_al(0) fails nothing and counts the calls of a complete import; the
// file is then removed before the faulty runs.
TEST_F(NorvikImporta, ASQLiteFaultInAnyStepOfEveryKindLeavesNoFileOrAnHonestOne) {
  std::ofstream(export_, std::ios::binary | std::ios::trunc)
      << test::zip_di({{"project_data.json", DATI_COMPLETI}, {"f.pdf", "%PDF"}});
  VfsGuasti vfs;
  vfs.fallisci_al(0);
  ASSERT_TRUE(norvik_importa(export_, dest_, true));
  const std::int64_t chiamate = vfs.chiamate();
  fs::remove(dest_);
  const char* tabelle[] = {"hazop_entry", "device", "sif", "sif_device", "lopa_layer", "sil_verification",
                           "sil_validation", "proof_test", "srs", "document", "document_manual",
                           "document_certificate", "document_sif", "document_hazard"};
  // Sixty faults spread over every call of the import: each either stops it with no file left, or was
  // absorbed by an item that is then reported skipped, and the file holds exactly the rows it counts.
  const std::int64_t passo = std::max<std::int64_t>(1, chiamate / 60);
  int fallite = 0;
  for (std::int64_t n = 1; n <= chiamate; n += passo) {
    vfs.fallisci_al(n);
    auto r = norvik_importa(export_, dest_, true);
    vfs.disarma();
    // A refused import must leave only the export in the folder.
    if (!r) {
      ++fallite;
      EXPECT_EQ(d_.voci(), solo_export()) << "SQLite call " << n << ": " << r.error().key;
      continue;
    }
    {
      auto c = Connessione::apri(dest_);
      ASSERT_TRUE(c);
      // A table missing from conteggi must be empty; otherwise its row count must equal the
      // reported one, so a skipped item leaves no stray row.
      for (const char* t : tabelle) {
        auto conto = r->conteggi.find(t);
        EXPECT_EQ(*c->intero(std::string("SELECT COUNT(*) FROM ") + t), conto == r->conteggi.end() ? 0 : conto->second)
            << t << " after a fault at call " << n;
      }
      // Both verifications arrive with is_current 0, and whatever a fault skipped, at most one may
      // end up current.
      EXPECT_LE(*c->intero("SELECT COUNT(*) FROM sil_verification WHERE is_current = 1"), 1);
    }
    // Removed so the next run does not meet an existing destination.
    fs::remove(dest_);
  }
  EXPECT_GT(fallite, 10);
}

// The installed AltroProgramma puts a file holding "suo" at the destination during the run. The
// import must report project.file_exists, keep that file as it is, and leave nothing else beside
// the export.
TEST_F(NorvikImporta, AFileThatAppearsAtTheDestinationMeanwhileIsKept) {
  AltroProgramma altro(dest_);
  AmbienteFileInstallato installato(altro);
  auto r = norvik_importa(export_, dest_, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), errore_crea("project.file_exists").con("path", dest_.string()));
  EXPECT_EQ(file_byte(dest_), "suo");
  EXPECT_EQ(d_.voci(), (std::vector<std::string>{"export.zip", "unit.quorvel"}));
}
