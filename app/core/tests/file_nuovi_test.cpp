// Every command that makes a new database file (a project, an example, a Norvik import, a clone, an exported
// copy, a hub's master copy, a device library): it is never put beside a journal that a killed writer left
// at its name, and no link planted in the write's own folder ever leads a step of it to the open project.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/core/tests/supporto.h"
#include "qrv-base/file.h"
#include "qrv-base/tests/supporto.h"
#include "qrv-base/zip.h"
#include "qrv-db/migrations/database.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;

namespace {

using qrv::prova::file_byte;

std::vector<std::string> voci(const fs::path& cartella) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(cartella)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// What a writer killed in the middle of its work leaves beside its file: the rollback journal of a
// transaction whose changed pages had already spilled to the file (hot, synced), or a write-ahead log
// holding committed frames not yet copied back.
std::string giornale_lasciato(const fs::path& cartella, std::string_view suffisso) {
  const fs::path db = cartella / "ucciso.quorvel";
  std::string byte;
  {
    auto c = Connessione::crea(db);
    EXPECT_TRUE(c);
    const char* righe =
        "CREATE TABLE t (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
        " INSERT INTO t SELECT randomblob(300) FROM n;";
    if (suffisso == "-wal") {
      EXPECT_TRUE(c->esegui(std::string("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;") + righe));
      byte = file_byte(db.string() + "-wal");
    } else {
      EXPECT_TRUE(c->esegui(righe));
      EXPECT_TRUE(c->esegui("PRAGMA cache_size = 1; BEGIN; UPDATE t SET x = randomblob(300);"));
      byte = file_byte(db.string() + "-journal");
      c->annulla_se_aperta();
    }
  }
  EXPECT_GT(byte.size(), 512u);
  fs::remove(db);
  return byte;
}

// Every row of every table of a database, as text: what a failed command must leave as it was (a publish
// that fails undoes its own records, so the bytes of the file may change while its rows do not; SQLite's
// counter of AUTOINCREMENT keys keeps the key that the undone row took).
std::string righe_di(const fs::path& p) {
  auto c = Connessione::apri_sola_lettura(p);
  EXPECT_TRUE(c);
  if (!c) return "";
  std::string out;
  auto tabelle = c->prepara("SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'sqlite_sequence' ORDER BY name");
  std::vector<std::string> nomi;
  while (*tabelle->passo()) nomi.push_back(tabelle->testo(0));
  for (const auto& t : nomi) {
    out += "[" + t + "]\n";
    auto st = c->prepara("SELECT * FROM \"" + t + "\"");
    while (*st->passo()) {
      for (int i = 0; i < st->colonne(); ++i) out += std::to_string(st->tipo(i)) + ":" + st->testo(i) + "|";
      out += "\n";
    }
  }
  return out;
}

// Plants, in every work folder that an atomic write makes, a link at the temporary file's name (the
// folder's own) to `bersaglio`: what another process of this user could do once the folder is there.
class PiantaNeiTemporanei final : public qrv::prova::AmbienteFileInoltro {
 public:
  explicit PiantaNeiTemporanei(fs::path bersaglio) : bersaglio_(std::move(bersaglio)) {}
  EsitoOs<void> crea_cartella_in(int c, const std::string& n) override {
    auto r = reale_.crea_cartella_in(c, n);
    if (!r) return r;
    const int dentro = ::openat(c, n.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dentro >= 0) {
      if (::symlinkat(bersaglio_.c_str(), dentro, n.c_str()) == 0) ++piantati;
      ::close(dentro);
    }
    return r;
  }
  int piantati = 0;

 private:
  fs::path bersaglio_;
};

class FileNuovi : public app::prova::ComandiSenzaSessione {
 protected:
  FileNuovi() : ComandiSenzaSessione("qrv-nuovi") {}
  static void SetUpTestSuite() { app::prova::ModelloProgetto::crea("qrv-nuovi"); }
  static void TearDownTestSuite() { app::prova::ModelloProgetto::rimuovi(); }

  // A hub published from a project of its own, a Norvik export, and the open project (not on a hub), with
  // an administrator signed in.
  void SetUp() override {
    ComandiSenzaSessione::SetUp();
    fs::create_directories(cartella_ / "pubblicato");
    sessione_su(app::prova::ModelloProgetto::copia_in(cartella_ / "pubblicato"));
    ok("versione_salva", {{"messaggio", "m"}});
    hub_ = cartella_ / "hub";
    ok("sync_pubblica", {{"cartella", hub_.string()}});
    norvik_ = cartella_ / "norvik.zip";
    auto zip = ScrittoreZip::in_memoria();
    ASSERT_TRUE(zip.aggiungi("project_data.json", R"({"project":{"name":"N","project_code":"N1"}})"));
    ASSERT_TRUE(zip.chiudi());
    std::ofstream(norvik_, std::ios::binary) << zip.contenuto();
    progetto_ = app::prova::ModelloProgetto::copia_in(cartella_);
    sessione_su(progetto_);
    ok("versione_salva", {{"messaggio", "m"}});
  }
  void sessione_su(const fs::path& progetto) {
    auto c = Connessione::apri(progetto);
    ASSERT_TRUE(c);
    const Attore adm = app::prova::utente_prova_crea(*c, "adm", {"amministratore"});
    stato_->con_sessione([&](DatiSessione& s) {
      s.percorso_progetto = progetto;
      s.attore = adm;
    });
  }

  struct Caso {
    const char* comando;
    Json argomenti;
    fs::path nuovo;  // the new database file's final name
  };
  // Each command, making its file in a folder of its own below `cartella`.
  std::vector<Caso> casi(const fs::path& cartella) {
    auto in = [&](const char* sotto, const char* nome) {
      fs::create_directories(cartella / sotto);
      return cartella / sotto / nome;
    };
    const fs::path crea = in("crea", "nuovo.quorvel"), esempio = in("esempio", "esempio.quorvel"),
                   norvik = in("norvik", "importato.quorvel"), clone = in("clone", "clone.quorvel"),
                   copia = in("copia", "copia.quorvel"), hub = in("hub", "hub.quorvel"),
                   libreria = in("libreria", "dispositivi.qrvlib");
    return {
        {"progetto_crea", {{"percorso", crea.string()}, {"dati", {{"name", "Nuovo"}, {"projectCode", "N1"}}}}, crea},
        {"progetto_crea_esempio", {{"percorso", esempio.string()}, {"lingua", "en"}}, esempio},
        {"norvik_importa", {{"percorso", norvik_.string()}, {"destinazione", norvik.string()}}, norvik},
        {"sync_clona", {{"cartella", hub_.string()}, {"destinazione", clone.string()}}, clone},
        {"progetto_esporta_copia", {{"percorso", copia.string()}}, copia},
        {"sync_pubblica", {{"cartella", hub.parent_path().string()}}, hub},
        {"libreria_scegli", {{"percorso", libreria.string()}}, libreria},
    };
  }

  fs::path hub_, norvik_, progetto_;
};

}  // namespace

// A journal of the new file's name already there (its file since moved or deleted) would be rolled into the
// new file at its first open, leaving it malformed: each command refuses up front, names the journal, writes
// nothing and leaves the journal as it was.
TEST_F(FileNuovi, ANewDatabaseFileIsNeverPutBesideAJournalOfItsName) {
  const Json preferenze = ok("preferenze");
  for (const char* suffisso : {"-journal", "-wal"}) {
    const std::string lasciato = giornale_lasciato(cartella_, suffisso);
    for (const auto& caso : casi(cartella_ / (std::string("con") + suffisso))) {
      SCOPED_TRACE(std::string(caso.comando) + " " + suffisso);
      const fs::path giornale = caso.nuovo.string() + suffisso;
      std::ofstream(giornale, std::ios::binary) << lasciato;
      EXPECT_EQ(errore(caso.comando, caso.argomenti),
                Json({{"key", "file.journal_exists"}, {"params", {{"path", giornale.string()}}}}));
      EXPECT_EQ(voci(caso.nuovo.parent_path()), std::vector<std::string>{giornale.filename().string()});
      EXPECT_EQ(file_byte(giornale), lasciato);
    }
  }
  EXPECT_EQ(stato_->sessione_copia().percorso_progetto, progetto_);
  EXPECT_EQ(ok("preferenze"), preferenze);
}

// A link to the open project put at the temporary name in each work folder, before the writer makes its file:
// no step (SQLite making the file, the copy written into it, a ZIP written there) goes through it.
TEST_F(FileNuovi, ALinkAtATemporaryNameNeverLeadsAWriteToTheOpenProject) {
  ok("libreria_info");  // the device library, made before the links are planted
  const std::string progetto = righe_di(progetto_);
  auto tutti = casi(cartella_ / "nuovi");
  const fs::path zip = cartella_ / "nuovi" / "zip" / "dispositivi.zip";
  fs::create_directories(zip.parent_path());
  tutti.insert(tutti.begin(), Caso{"libreria_esporta_zip", {{"percorso", zip.string()}}, zip});
  PiantaNeiTemporanei pianta(progetto_);
  for (const auto& caso : tutti) {
    SCOPED_TRACE(caso.comando);
    const int prima = pianta.piantati;
    RispostaComando r;
    {
      AmbienteFileInstallato installato(pianta);
      r = invia(caso.comando, caso.argomenti);
    }
    EXPECT_GT(pianta.piantati, prima);
    EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(RispostaComando::Tipo::errore)) << r.testo;
    EXPECT_TRUE(righe_di(progetto_) == progetto) << "the open project was written";
    EXPECT_TRUE(voci(caso.nuovo.parent_path()).empty());
  }
  EXPECT_EQ(stato_->sessione_copia().percorso_progetto, progetto_);
  auto c = Connessione::apri(progetto_);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c->intero("SELECT COUNT(*) FROM project"), 1);
  EXPECT_EQ(***c->testo_opzionale("PRAGMA integrity_check"), "ok");
}
