// Paths that users give the commands: a library chosen in the preferences meets the checks of a chosen
// one, every kept path (library, recent projects, session) is absolute, a destination ending in "/" is
// refused by every writer, a path that would be kept but has no text form is refused before anything is
// written, and project and library files whose paths are longer than SQLite's own limit work like any other.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/core/tests/supporto.h"
#include "qrv-base/file.h"
#include "qrv-base/zip.h"
#include "qrv-db/utenti/amministratore.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;

namespace {

class Percorsi : public prova::ComandiSenzaSessione {
 protected:
  Percorsi() : ComandiSenzaSessione("qrv-perc") {}
  static void SetUpTestSuite() { prova::ModelloProgetto::crea("qrv-perc"); }
  static void TearDownTestSuite() { prova::ModelloProgetto::rimuovi(); }
  void SetUp() override {
    ComandiSenzaSessione::SetUp();
    lavoro_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(lavoro_);
    ComandiSenzaSessione::TearDown();
  }
  std::string chiave(std::string_view comando, const Json& argomenti) {
    return errore(comando, argomenti).value("key", "");
  }
  // A folder inside the test's own whose path is far longer than SQLite takes (about 500 bytes).
  fs::path cartella_lunga() {
    fs::path p = cartella_;
    for (int i = 0; p.native().size() < 1500; ++i) p /= std::string(200, static_cast<char>('a' + i));
    fs::create_directories(p);
    return p;
  }
  void accedi() {
    ok("accedi", {{"uid", "admin"}, {"password", amministratore_password_iniziale()}});
  }

  fs::path lavoro_;
};

}  // namespace

TEST_F(Percorsi, ALibraryChosenInThePreferencesMeetsTheChecksOfAChosenOne) {
  const fs::path libreria = cartella_ / "lib.qrvlib";
  ok("libreria_scegli", {{"percorso", libreria.string()}});
  const fs::path progetto = prova::ModelloProgetto::copia_in(cartella_);
  stato_->con_sessione([&](DatiSessione& s) { s.percorso_progetto = progetto; });
  const Json prima = ok("preferenze");
  for (const fs::path& database : {libreria, progetto}) {
    for (const char* suffisso : {"-journal", "-wal", "-shm"}) {
      const fs::path cartella = database.string() + suffisso;
      SCOPED_TRACE(cartella.string());
      // The folder for the new library would be made at a journal's name of a database in use.
      EXPECT_EQ(chiave("imposta_preferenze", {{"libreria", (cartella / "z.qrvlib").string()}}), "io.error");
      EXPECT_EQ(chiave("libreria_scegli", {{"percorso", (cartella / "z.qrvlib").string()}}), "io.error");
      EXPECT_FALSE(fs::exists(cartella));
      EXPECT_EQ(ok("preferenze"), prima);
    }
  }
  // The library in use still answers.
  EXPECT_EQ(ok("libreria_info")["percorso"], libreria.string());
  EXPECT_FALSE(fs::exists(libreria.string() + "-journal"));
}

TEST_F(Percorsi, KeptPathsAreAbsoluteAndMeanTheSameFileFromAnotherWorkingFolder) {
  const fs::path a = cartella_ / "a", b = cartella_ / "b";
  fs::create_directories(a / "sotto");
  fs::create_directories(b);
  fs::current_path(a);
  // Chosen, set in the preferences, created as a project: each by a relative path.
  EXPECT_EQ(ok("libreria_scegli", {{"percorso", "sotto/../rel"}})["percorso"], (a / "rel.qrvlib").string());
  EXPECT_EQ(ok("imposta_preferenze", {{"libreria", "./nuova/pref.qrvlib"}})["libreria"], (a / "nuova/pref.qrvlib").string());
  ok("progetto_crea", {{"percorso", "sotto/impianto"}, {"dati", {{"name", "Impianto"}, {"projectCode", "P1"}}}});
  const Json preferenze = ok("preferenze");
  EXPECT_EQ(preferenze["recenti"], Json::array({(a / "sotto/impianto.quorvel").string()}));
  EXPECT_EQ(ok("sessione")["percorso"], (a / "sotto/impianto.quorvel").string());

  fs::current_path(b);
  // Read again from the file, as the next start would.
  stato_ = stato_per_cartella(cartella_);
  EXPECT_EQ(ok("preferenze"), preferenze);
  EXPECT_EQ(ok("libreria_info")["percorso"], (a / "nuova/pref.qrvlib").string());
  EXPECT_TRUE(fs::is_regular_file(a / "nuova/pref.qrvlib"));
  ok("progetto_apri", {{"percorso", preferenze["recenti"][0]}});
  EXPECT_TRUE(fs::is_empty(b));
}

TEST_F(Percorsi, ADestinationEndingInASlashIsRefusedByEveryWriter) {
  fs::create_directories(cartella_ / "hub");
  const fs::path progetto = prova::ModelloProgetto::copia_in(cartella_ / "hub");
  const std::string fine = (cartella_ / "nuovo").string() + "/";
  const Json dati = {{"name", "Nuovo"}, {"projectCode", "N1"}};
  struct Caso {
    const char* comando;
    Json argomenti;
  } casi[] = {
      {"progetto_crea", {{"percorso", fine}, {"dati", dati}}},
      {"progetto_crea_esempio", {{"percorso", fine}, {"lingua", "en"}}},
      {"norvik_importa", {{"percorso", (cartella_ / "export.zip").string()}, {"destinazione", fine}}},
      {"sync_clona", {{"cartella", (cartella_ / "hub").string()}, {"destinazione", fine}}},
      {"libreria_scegli", {{"percorso", fine}}},
      {"imposta_preferenze", {{"libreria", fine}}},
      {"progetto_esporta_copia", {{"percorso", fine}}},
  };
  ok("progetto_apri", {{"percorso", progetto.string()}});
  accedi();
  for (const auto& c : casi) {
    EXPECT_EQ(chiave(c.comando, c.argomenti), "io.invalid_path") << c.comando;
    // Nothing was made beside the folder's name or inside it.
    EXPECT_FALSE(fs::exists(cartella_ / "nuovo.quorvel")) << c.comando;
    EXPECT_FALSE(fs::exists(cartella_ / "nuovo")) << c.comando;
  }
}

// From a working folder whose name is not UTF-8, every command that would keep a relative path (session,
// recent projects, library) refuses it before it writes: no file, no session, no preference, in this
// process or the next.
TEST_F(Percorsi, APathKeptWithoutATextFormIsRefusedBeforeAnythingIsWritten) {
  const fs::path progetto = prova::ModelloProgetto::copia_in(cartella_);
  {
    auto c = Connessione::apri(progetto);
    ASSERT_TRUE(c);
    const Attore adm = prova::utente_prova_crea(*c, "adm", {"amministratore"});
    stato_->con_sessione([&](DatiSessione& s) {
      s.percorso_progetto = progetto;
      s.attore = adm;
    });
  }
  // A hub and a Norvik export to make new projects from, at paths that are text.
  ok("versione_salva", {{"messaggio", "m"}});
  const fs::path hub = cartella_ / "hub";
  ok("sync_pubblica", {{"cartella", hub.string()}});
  const fs::path norvik = cartella_ / "norvik.zip";
  {
    auto zip = ScrittoreZip::in_memoria();
    ASSERT_TRUE(zip.aggiungi("project_data.json", R"({"project":{"name":"N","project_code":"N1"}})"));
    ASSERT_TRUE(zip.chiudi());
    std::ofstream(norvik, std::ios::binary) << zip.contenuto();
  }
  const fs::path strana = cartella_ / "x\xffy";
  fs::create_directory(strana);
  fs::copy_file(progetto, strana / "esistente.quorvel");
  const Json preferenze = ok("preferenze");
  const auto sessione = stato_->sessione_copia().percorso_progetto;

  fs::current_path(strana);
  struct Caso {
    const char* comando;
    Json argomenti;
  } casi[] = {
      {"progetto_crea", {{"percorso", "rel.quorvel"}, {"dati", {{"name", "Nuovo"}, {"projectCode", "N1"}}}}},
      {"progetto_crea_esempio", {{"percorso", "esempio"}, {"lingua", "en"}}},
      {"progetto_apri", {{"percorso", "esistente.quorvel"}}},
      {"norvik_importa", {{"percorso", norvik.string()}, {"destinazione", "importato"}}},
      {"sync_clona", {{"cartella", hub.string()}, {"destinazione", "clone"}}},
      {"libreria_scegli", {{"percorso", "scelta"}}},
      {"imposta_preferenze", {{"libreria", "pref.qrvlib"}}},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(invia(c.comando, c.argomenti).testo,
              R"({"key":"io.invalid_path","params":{"detail":"the absolute path is not valid UTF-8 text"}})")
        << c.comando;
    std::vector<std::string> nomi;
    for (const auto& e : fs::directory_iterator(strana)) nomi.push_back(e.path().filename().string());
    EXPECT_EQ(nomi, std::vector<std::string>{"esistente.quorvel"}) << c.comando;
    EXPECT_EQ(stato_->sessione_copia().percorso_progetto, sessione) << c.comando;
    EXPECT_EQ(ok("preferenze"), preferenze) << c.comando;
  }
  EXPECT_EQ(ok("sessione")["percorso"], progetto.string());
  // The next process reads the same preferences.
  fs::current_path(lavoro_);
  stato_ = stato_per_cartella(cartella_);
  EXPECT_EQ(ok("preferenze"), preferenze);
}

TEST_F(Percorsi, ProjectAndLibraryFilesBeyondSqlitesPathLimitWork) {
  const fs::path lunga = cartella_lunga();
  const fs::path progetto = lunga / "impianto.quorvel";
  ok("progetto_crea", {{"percorso", progetto.string()}, {"dati", {{"name", "Impianto"}, {"projectCode", "P1"}}}});
  accedi();
  const Json riga = ok("entita_crea", {{"tabella", "hazard_category"}, {"dati", {{"name", "Lunga"}, {"priority_order", 9}}}});
  EXPECT_EQ(ok("entita_leggi", {{"tabella", "hazard_category"}, {"id", riga["id"]}})["name"], "Lunga");
  // The open project is protected by its real name: no export over it, nor at its journals' names.
  for (const char* suffisso : {"", "-journal", "-wal"}) {
    EXPECT_EQ(chiave("libreria_esporta_csv", {{"percorso", progetto.string() + suffisso}}), "io.error") << suffisso;
  }
  const fs::path copia = lunga / "copia.quorvel";
  ok("progetto_esporta_copia", {{"percorso", copia.string()}});
  ok("progetto_apri", {{"percorso", copia.string()}});
  accedi();
  EXPECT_EQ(ok("entita_leggi", {{"tabella", "hazard_category"}, {"id", riga["id"]}})["name"], "Lunga");

  const fs::path libreria = lunga / "dispositivi.qrvlib";
  EXPECT_EQ(ok("libreria_scegli", {{"percorso", libreria.string()}})["percorso"], libreria.string());
  ok("libreria_crea", {{"dati", {{"device_type", "input"}, {"manufacturer", "Acme"}, {"model", "L"}, {"sil_capable", 2}}}});
  EXPECT_EQ(ok("libreria_info")["dispositivi"], 1);
  // A project at a short path is copied there too: SQLite writes the copy through the held folder.
  ok("progetto_apri", {{"percorso", prova::ModelloProgetto::copia_in(cartella_).string()}});
  accedi();
  ok("progetto_esporta_copia", {{"percorso", (lunga / "da_corta").string()}});
  ok("progetto_apri", {{"percorso", (lunga / "da_corta.quorvel").string()}});
  // The journals went where SQLite made them, beside the files: nothing else is left in the folder.
  std::vector<std::string> voci;
  for (const auto& e : fs::directory_iterator(lunga)) voci.push_back(e.path().filename().string());
  std::sort(voci.begin(), voci.end());
  EXPECT_EQ(voci, (std::vector<std::string>{"copia.quorvel", "da_corta.quorvel", "dispositivi.qrvlib", "impianto.quorvel"}));
}
