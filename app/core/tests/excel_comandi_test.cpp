// excel_esporta through the dispatcher: the session gate before the kind, unknown kinds, the parameters
// that choose one row or every row, every kind open to a team member, and the shell's refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/comandi.h"
#include "app/core/stato.h"
#include "app/core/tests/supporto.h"
#include "qrv-base/file.h"
#include "qrv-base/tests/supporto.h"
#include "qrv-base/zip.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;

namespace {

class ExcelComandi : public app::prova::ComandiSuProgetto {
 protected:
  // Points XDG_RUNTIME_DIR at a fresh "run" folder inside the test folder, held in xdg_ for the
  // fixture's lifetime, so the last test can check it is left empty; exports run as a team member.
  void SetUp() override {
    app::prova::ComandiSuProgetto::SetUp();
    fs::create_directories(cartella_ / "run");
    xdg_.emplace("XDG_RUNTIME_DIR", (cartella_ / "run").string());
    membro_ = utente("tm", {"team_member"});
  }
  std::string esporta(std::string_view tipo, std::string_view params, const fs::path& percorso) {
    // The path goes verbatim between quotes; "params" is left out when empty and otherwise
    // inserted as raw JSON, so callers can pass null, numbers or arrays.
    std::string args = R"({"tipo":")" + std::string(tipo) + R"(","lingua":"en","percorso":")" + percorso.string() +
                       "\"" + (params.empty() ? std::string() : R"(,"params":)" + std::string(params)) + "}";
    auto r = come(membro_, "excel_esporta", args);
    // Returns the reply text for success and failure alike, so callers compare it with "null" or
    // with an error object.
    return r.testo;
  }
  // The worksheets in a workbook's package.
  std::size_t fogli(const fs::path& p) {
    auto z = ArchivioZip::apri(p);
    EXPECT_TRUE(z) << p;
    if (!z) return 0;
    std::size_t n = 0;
    for (const auto& v : z->voci()) n += v.nome.starts_with("xl/worksheets/sheet");
    return n;
  }
  std::optional<qrv::prova::VariabileAmbiente> xdg_;
  Attore membro_;
};

TEST_F(ExcelComandi, TipiEGateDiSessione) {
  const fs::path out = cartella_ / "x.xlsx";
  // "CE" is refused although "ce" exports later, so kind names are matched case-sensitively.
  for (std::string tipo : {"CE", "moc"}) {
    EXPECT_EQ(esporta(tipo, "", out), R"({"key":"excel.unknown_export","params":{"type":")" + tipo + "\"}}");
  }
  // With no project open, even the unknown kind gets project.none_open, so the session is checked
  // before the kind, and no file is written.
  stato_->con_sessione([&](DatiSessione& s) { s.percorso_progetto.reset(); });
  EXPECT_EQ(esporta("moc", "", out), R"({"key":"project.none_open"})");
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ExcelComandi, ParametriScelgonoUnaRigaOTutte) {
  const Attore admin = utente("ad", {"amministratore"});
  // Two hazards are created, so the full export is the list sheet plus two sheets: 3.
  for (auto h : {"HZ001", "HZ002"}) ok(admin, "entita_crea", R"({"tabella":"hazard","dati":{"title":"t","severity":2,"likelihood":2,"hazard_id":")" + std::string(h) + "\"}}");
  const std::string id = valore("SELECT id FROM hazard WHERE hazard_id = 'HZ001'");
  const fs::path out = cartella_ / "h.xlsx";
  // The list sheet and one titled sheet per hazard covered.
  struct Caso {
    std::string params;
    std::size_t fogli;
  } casi[] = {{"", 3}, {"null", 3}, {R"({"hazard":")" + id + "\"}", 3}, {R"({"hazard":1.5})", 3},
              {R"({"hazard":)" + id + "}", 2}};
  for (const auto& c : casi) {
    EXPECT_EQ(esporta("hazards", c.params, out), "null") << c.params;
    EXPECT_EQ(fogli(out), c.fogli) << c.params;
  }
  // An integer id with no row yields db.not_found, echoing the number.
  EXPECT_EQ(esporta("hazards", R"({"hazard":987654})", out),
            R"({"key":"db.not_found","params":{"entity":"hazard","id":987654}})");
  // Not an object: refused by the shell with a plain text, before the gate.
  auto r = come(membro_, "excel_esporta",
                R"({"tipo":"hazards","lingua":"en","percorso":")" + out.string() + R"(","params":[1]})");
  EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::testo));
}

TEST_F(ExcelComandi, UnMembroDelTeamEsportaOgniTipo) {
  for (std::string tipo : {"ce", "sif", "srs", "audits", "hazards", "documents", "operations", "proof_tests",
                           "cybersecurity", "application_programs"}) {
    const fs::path out = cartella_ / (tipo + ".xlsx");
    EXPECT_EQ(esporta(tipo, "", out), "null") << tipo;
    EXPECT_GE(fogli(out), 1u) << tipo;
  }
  std::size_t scarti = 0;
  // Counts regular files at any depth under "run"; none may be left after the exports.
  for (const auto& e : fs::recursive_directory_iterator(cartella_ / "run")) scarti += e.is_regular_file();
  EXPECT_EQ(scarti, 0u);
}

}  // namespace
