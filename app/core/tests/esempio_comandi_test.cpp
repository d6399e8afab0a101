// The example-project command through the dispatcher: the path and language rules, the reply, the session
// and the recent list afterwards, and a recent list that cannot be saved.
#include <gtest/gtest.h>

#include <fstream>

#include "app/core/tests/supporto.h"
#include "qrv-base/tempo.h"

namespace qrv::app {
namespace {
namespace fs = std::filesystem;

// Fixture with no open session; SetUp pins the clock to a fixed instant so anything the command
// stamps with the time is reproducible, and TearDown restores the clock before the base teardown
// runs, in reverse order of SetUp.
class EsempioComando : public prova::ComandiSenzaSessione {
 protected:
  EsempioComando() : ComandiSenzaSessione("qrv-esempio") {}
  void SetUp() override {
    ComandiSenzaSessione::SetUp();
    orologio_avvia_da(*rfc3339_leggi("2025-08-31T10:00:00Z"));
  }
  void TearDown() override {
    orologio_ripristina();
    ComandiSenzaSessione::TearDown();
  }
  Json crea(const std::string& percorso, std::string_view lingua) {
    // Goes through ok, so the command must succeed; the language is passed exactly as given so
    // tests can check trimming and letter case.
    return ok("progetto_crea_esempio", Json{{"percorso", percorso}, {"lingua", lingua}});
  }
};

TEST_F(EsempioComando, PathRulesMeetAnExistingFileBeforeAnyWork) {
  const fs::path esistente = cartella_ / "demo.quorvel";
  { std::ofstream(esistente) << "mine"; }
  // Every spelling (no extension, another extension, upper-case extension, the exact name) reports
  // the same lower-case ".quorvel" path, so the extension is replaced before the existence check.
  for (std::string nome : {"demo", "demo.db", "demo.QUORVEL", "demo.quorvel"}) {
    Json e = errore("progetto_crea_esempio", Json{{"percorso", (cartella_ / nome).string()}, {"lingua", "en"}});
    EXPECT_EQ(json_scrivi(e), json_scrivi(Json{{"key", "project.file_exists"}, {"params", {{"path", esistente.string()}}}}))
        << nome;
  }
  // The refusal comes before any work: the file keeps its content, no project path enters the
  // session, and the folder still holds only that one file.
  std::ifstream in(esistente);
  std::string contenuto;
  std::getline(in, contenuto);
  EXPECT_EQ(contenuto, "mine");
  EXPECT_FALSE(stato_->sessione_copia().percorso_progetto);
  EXPECT_EQ(std::distance(fs::directory_iterator(cartella_), fs::directory_iterator()), 1);
}

TEST_F(EsempioComando, BuildsOpensWithNobodySignedInAndHeadsTheRecentList) {
  // " it " with surrounding spaces still gives the Italian project name, and a path without
  // extension becomes "demo.quorvel".
  Json r = crea((cartella_ / "demo").string(), " it ");
  std::vector<std::string> chiavi;
  // The reply keys are compared as a sequence, so their order is part of the expected reply.
  for (const auto& [k, v] : r.items()) chiavi.push_back(k);
  EXPECT_EQ(chiavi, (std::vector<std::string>{"nomeProgetto", "codiceProgetto", "conteggi", "utentiSenzaPassword",
                                               "versionUid"}));
  EXPECT_EQ(r["nomeProgetto"], "Unità di compressione gas — Unità 100 (esempio)");
  EXPECT_EQ(r["codiceProgetto"], "EX-U100");
  EXPECT_EQ(r["utentiSenzaPassword"], Json({"pserra", "cvalli", "tbrandt", "lfini"}));
  EXPECT_TRUE(r["versionUid"].is_string());
  EXPECT_EQ(r["conteggi"]["user_profile"], 5);
  EXPECT_EQ(r["conteggi"]["project"], 1);
  std::string prima;
  // Starting from an empty string, which sorts below any non-empty key, each count key must sort
  // strictly after the previous one and have a positive count.
  for (const auto& [k, v] : r["conteggi"].items()) {
    EXPECT_LT(prima, k);
    EXPECT_GT(v.get<std::int64_t>(), 0) << k;
    prima = k;
  }

  const fs::path file = cartella_ / "demo.quorvel";
  DatiSessione s = stato_->sessione_copia();
  EXPECT_EQ(s.percorso_progetto, std::optional<fs::path>(file));
  // The project opens with nobody signed in, both in the session copy and in the "sessione" reply,
  // where attore is null.
  EXPECT_FALSE(s.attore);
  Json sessione = ok("sessione");
  EXPECT_EQ(sessione["percorso"], file.string());
  EXPECT_TRUE(sessione["attore"].is_null());
  EXPECT_EQ(ok("preferenze")["recenti"][0], file.string());
  // Nothing else is left in the folder: no temporary file, no journal.
  std::vector<std::string> voci;
  for (const auto& e : fs::directory_iterator(cartella_)) voci.push_back(e.path().filename());
  // The preferences file is expected here, because the recent list was saved, so it is dropped
  // before comparing.
  std::erase(voci, std::string(PREFERENZE_FILE));
  EXPECT_EQ(voci, std::vector<std::string>{"demo.quorvel"});
}

TEST_F(EsempioComando, OtherLanguagesBuildInEnglishAndAnUnsavedRecentListDoesNotStopTheOpening) {
  // The preferences file cannot be replaced while a folder stands in its place.
  fs::create_directory(cartella_ / PREFERENZE_FILE);
  // Upper-case "IT" gets the English name, so only the trimmed lower-case code selects Italian.
  Json r = crea((cartella_ / "demo.db").string(), "IT");
  EXPECT_EQ(r["nomeProgetto"], "Gas compression unit — Unit 100 (example)");
  EXPECT_TRUE(fs::is_regular_file(cartella_ / "demo.quorvel"));
  EXPECT_EQ(stato_->sessione_copia().percorso_progetto, std::optional<fs::path>(cartella_ / "demo.quorvel"));
}

}  // namespace
}  // namespace qrv::app
