// Every command that writes a file at a path the user gives, against the destinations that must never be
// written: the open project, the name of its journal (not there yet), the open library's WAL name (not
// there yet), a fifo and a link to a folder. Each is refused and stays what it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/core/tests/supporto.h"
#include "qrv-base/zip.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;
using Tipo = RispostaComando::Tipo;

namespace {

class Destinazioni : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { prova::ModelloProgetto::crea("qrv-dest"); }
  static void TearDownTestSuite() { prova::ModelloProgetto::rimuovi(); }

  void SetUp() override {
    cartella_ = prova::cartella_temporanea("qrv-dest");
    progetto_ = prova::ModelloProgetto::copia_in(cartella_);
    {
      // Only the program's own connections are open while the commands run, as in the window.
      auto c = Connessione::apri(progetto_);
      ASSERT_TRUE(c);
      admin_ = prova::utente_prova_crea(*c, "adm", {"amministratore"});
      ASSERT_TRUE(c->esegui_con("INSERT INTO sif (global_uid, sif_id, title, sil_target, demand_mode, created_at, "
                                "updated_at) VALUES (?1, 'SIF-1', 'Trip', 2, 'low', 'x', 'x')",
                                {uuid_v7_genera()}));
      ASSERT_TRUE(c->esegui_con("INSERT INTO srs (global_uid, sif_id, document_number, title, "
                                "safety_function_description, sil_requirement, pfd_target, response_time_requirement, "
                                "proof_test_interval, created_at, updated_at) "
                                "VALUES (?1, ?2, 'R-1', 'Trip', 'Close XV-1', 2, 0.001, 2.0, 8760, 'x', 'x')",
                                {uuid_v7_genera(), c->ultimo_rowid()}));
      srs_ = c->ultimo_rowid();
    }
    stato_ = stato_per_cartella(cartella_ / "config");
    sessione_ripristina();
    libreria_ = libreria_percorso_risolvi(*stato_);

    const fs::path pdf = cartella_ / "a.pdf";
    std::ofstream(pdf) << "%PDF-1.4 contenuto";
    documento_ = ok("documento_crea", {{"dati", {{"documento", {{"title", "T"}, {"document_type", "procedure"}}}}}})["id"];
    ok("documento_carica_file", {{"id", documento_}, {"percorso", pdf.string()}});
    allegato_ = ok("srs_allegato_crea", {{"srsId", srs_}, {"dati", {{"attachment_type", "drawing"}}}, {"percorso", pdf.string()}})["id"];
    const Json dispositivo = ok("libreria_crea", {{"dati", {{"device_type", "input"}, {"manufacturer", "Acme"}, {"model", "X"}, {"sil_capable", 2}}}});
    documento_libreria_ = ok("libreria_documento_carica", {{"deviceId", dispositivo["id"]}, {"percorso", pdf.string()}, {"dati", nullptr}})["id"];
    ok("versione_salva", {{"messaggio", "m"}});
    ok("sync_pubblica", {{"cartella", (cartella_ / "hub").string()}});
    auto zip = ScrittoreZip::in_memoria();
    ASSERT_TRUE(zip.aggiungi("project_data.json", R"({"project":{"name":"N","project_code":"N1"}})"));
    ASSERT_TRUE(zip.chiudi());
    std::ofstream(cartella_ / "norvik.zip", std::ios::binary) << zip.contenuto();

    ASSERT_EQ(::mkfifo((cartella_ / "tubo.quorvel").c_str(), 0600), 0);
    fs::create_directory(cartella_ / "dentro");
    std::ofstream(cartella_ / "dentro" / "f.txt") << "f";
    fs::create_directory_symlink(cartella_ / "dentro", cartella_ / "cartella.quorvel");
  }
  void TearDown() override { fs::remove_all(cartella_); }

  void sessione_ripristina() {
    stato_->con_sessione([&](DatiSessione& s) {
      s.percorso_progetto = progetto_;
      s.attore = admin_;
    });
  }
  RispostaComando invia(std::string_view comando, const Json& argomenti) {
    auto r = comando_instrada(*stato_, comando, argomenti);
    EXPECT_TRUE(r) << comando;
    return r ? *r : RispostaComando{};
  }
  Json ok(std::string_view comando, const Json& argomenti) {
    auto r = invia(comando, argomenti);
    EXPECT_EQ(r.tipo, Tipo::json) << comando << " -> " << r.testo;
    return json_analizza(r.testo).value_or(Json());
  }

  // What stands at a destination, in a form that any change alters.
  static std::string stato_di(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return "absent";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISLNK(st.st_mode)) {
      std::string voci;
      for (const auto& e : fs::directory_iterator(p)) voci += e.path().filename().string() + ";";
      return "link to " + fs::read_symlink(p).string() + " holding " + voci;
    }
    if (!S_ISREG(st.st_mode)) return "other";
    // The project file itself may gain rows (an export logs its download); it must stay the project.
    auto c = Connessione::apri(p);
    if (!c) return "regular, not a database";
    auto codice = c->testo_opzionale("SELECT project_code FROM project");
    auto integro = c->testo_opzionale("PRAGMA integrity_check");
    return "project " + (codice && *codice && **codice ? ***codice : "?") + ", " +
           (integro && *integro && **integro ? ***integro : "?");
  }

  fs::path cartella_, progetto_, libreria_;
  Attore admin_;
  std::int64_t srs_ = 0;
  Json documento_, allegato_, documento_libreria_;
  std::unique_ptr<StatoApp> stato_;
};

TEST_F(Destinazioni, NoCommandWritesOverADatabaseItsJournalsOrAnythingButARegularFile) {
  fs::path giornale = progetto_;
  giornale += "-journal";
  fs::path wal = libreria_;
  wal += "-wal";
  // The same files reached by other readings of a path: a NUL byte that the system call would end the
  // name at, a ".." after a folder that does not exist (SQLite would read it lexically), and a folder
  // that would have to be made at the journal's name.
  const std::string con_nul = giornale.string() + std::string(1, '\0');
  const fs::path destinazioni[] = {progetto_,
                                   giornale,
                                   wal,
                                   cartella_ / "tubo.quorvel",
                                   cartella_ / "cartella.quorvel",
                                   con_nul,
                                   cartella_ / "nosuch" / ".." / progetto_.filename(),
                                   cartella_ / "nosuch" / ".." / giornale.filename(),
                                   giornale / "lib.qrvlib"};

  struct Comando {
    const char* nome;
    std::function<Json(const std::string&)> argomenti;
    // A new project file: the command adds the extension to a name without it, so the library's
    // "-wal" name becomes another, unused file name, which the command then rightly creates.
    bool progetto_nuovo = false;
  };
  const std::string hub = (cartella_ / "hub").string();
  const std::string norvik = (cartella_ / "norvik.zip").string();
  const Comando comandi[] = {
      {"documento_esporta_file", [&](const std::string& d) { return Json{{"id", documento_}, {"destinazione", d}}; }},
      {"srs_allegato_esporta", [&](const std::string& d) { return Json{{"id", allegato_}, {"destinazione", d}}; }},
      {"libreria_documento_esporta", [&](const std::string& d) { return Json{{"id", documento_libreria_}, {"percorso", d}}; }},
      {"libreria_esporta_csv", [](const std::string& d) { return Json{{"percorso", d}}; }},
      {"libreria_esporta_zip", [](const std::string& d) { return Json{{"percorso", d}}; }},
      {"excel_esporta", [](const std::string& d) { return Json{{"tipo", "hazards"}, {"lingua", "en"}, {"percorso", d}}; }},
      {"report_salva",
       [](const std::string& d) { return Json{{"selezione", Json{{"sezioni", Json::array({Json{{"id", "risk_matrix"}}})}}}, {"percorso", d}}; }},
      {"libreria_scegli", [](const std::string& d) { return Json{{"percorso", d}}; }},
      {"progetto_esporta_copia", [](const std::string& d) { return Json{{"percorso", d}}; }, true},
      {"progetto_crea",
       [](const std::string& d) { return Json{{"percorso", d}, {"dati", {{"name", "Nuovo"}, {"projectCode", "N"}}}}; },
       true},
      {"progetto_crea_esempio", [](const std::string& d) { return Json{{"percorso", d}, {"lingua", "en"}}; }, true},
      {"norvik_importa", [&](const std::string& d) { return Json{{"percorso", norvik}, {"destinazione", d}}; }, true},
      {"sync_clona", [&](const std::string& d) { return Json{{"cartella", hub}, {"destinazione", d}}; }, true},
  };

  for (const Comando& comando : comandi) {
    for (const fs::path& d : destinazioni) {
      const std::string prima = stato_di(d);
      auto r = invia(comando.nome, comando.argomenti(d.string()));
      const fs::path altrove = libreria_.parent_path() / "libreria.quorvel";
      if (comando.progetto_nuovo && d == wal) {
        EXPECT_EQ(r.tipo, Tipo::json) << comando.nome << " -> " << r.testo;
        fs::remove(altrove);
      } else {
        EXPECT_EQ(r.tipo, Tipo::errore) << comando.nome << " " << d << " -> " << r.testo;
      }
      EXPECT_EQ(stato_di(d), prima) << comando.nome << " " << d;
      EXPECT_EQ(libreria_percorso_risolvi(*stato_), libreria_) << comando.nome << " " << d;
      sessione_ripristina();
    }
  }
  // Every case was refused or written elsewhere: nothing but the fixture is left in the folder (no
  // hidden copy, no folder made for a refused path).
  std::vector<std::string> voci;
  for (const auto& e : fs::directory_iterator(cartella_)) voci.push_back(e.path().filename().string());
  std::sort(voci.begin(), voci.end());
  EXPECT_EQ(voci, (std::vector<std::string>{"a.pdf", "cartella.quorvel", "config", "dentro", "hub", "norvik.zip",
                                            "prova.quorvel", "tubo.quorvel"}));
}

}  // namespace
