// The workbook layer and the export's body: the sheet-name rule, the writer's refusals as "excel.failed",
// the atomic write under every file fault, and no scratch file left in the private temporary folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "qrv-base/ambiente_guasti.h"
#include "qrv-base/file.h"
#include "qrv-report/excel/cartella.h"
#include "qrv-pdf/tests/strumenti.h"
#include "qrv-report/excel/esporta.h"
#include "qrv-report/tests/supporto.h"

using namespace qrv;
using namespace qrv::report;
using namespace qrv::report::excel;
namespace fs = std::filesystem;

namespace {

TEST(FoglioNome, Pulizia) {
  const std::string trentuno = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
  struct Caso {
    std::string voluto;
    std::vector<std::string> esistenti;
    std::string atteso;
  } casi[] = {
      {"a/b:c", {}, "a_b_c"},
      {"*?[]\\x", {}, "_____x"},
      {std::string(40, 'x'), {}, std::string(31, 'x')},
      {"   ", {}, "Sheet"},
      {"", {}, "Sheet"},
      {"Documents", {"Documents"}, "Documents(2)"},
      {"Documents", {"Documents", "Documents(2)"}, "Documents(3)"},
      {trentuno, {trentuno}, trentuno.substr(0, 28) + "(2)"},
      // Letter case does not make two names differ, as spreadsheet programs see them.
      {"sif-1", {"SIF-1"}, "sif-1(2)"},
      {"c&e grid", {"C&E Grid"}, "c&e grid(2)"},
      {"straße", {"STRASSE"}, "straße(2)"},
      // 31 characters of two bytes each: cut by characters, never inside a sequence.
      {std::string(20, 'a') + std::string("èèèèèèèèèèèèèèè"), {}, std::string(20, 'a') + "èèèèèèèèèèè"},
      {"'quoted", {}, "'quoted"},
  };
  for (const auto& c : casi) EXPECT_EQ(foglio_nome_pulisci(c.voluto, c.esistenti), c.atteso) << c.voluto;
}

TEST(LarghezzeColonne, PerNome) {
  EXPECT_EQ(larghezze_colonne({"test_date", "risk_level", "kind", "status", "outcome", "severity", "likelihood",
                               "id", "title", "dates_x"}),
            (std::vector<double>{13, 13, 13, 13, 13, 13, 13, 26, 26, 26}));
}

class CartellaPrivata : public ::testing::Test {
 protected:
  void SetUp() override { xdg_.emplace("XDG_RUNTIME_DIR", (cartella_ / "run").string()); fs::create_directories(cartella_ / "run"); }
  // What the workbook layer left in the private folder: nothing, after any outcome.
  std::size_t scarti() {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(cartella_ / "run", ec)) n += e.is_regular_file();
    return n;
  }
  qrv::prova::CartellaTemporanea cartella_;
  std::optional<qrv::prova::VariabileAmbiente> xdg_;
};

TEST_F(CartellaPrivata, RifiutiDelloScrittore) {
  struct Caso {
    std::string nome;
    std::function<EsitoVuoto(Cartella&, const FormatiCartella&)> passo;
  } casi[] = {
      {"apostrofo iniziale",
       [](Cartella& c, const FormatiCartella& f) { return foglio_tabella_scrivi(c, "'SIF", {"a"}, {}, {}, f); }},
      {"apostrofo finale",
       [](Cartella& c, const FormatiCartella& f) { return foglio_tabella_scrivi(c, "SIF'", {"a"}, {}, {}, f); }},
      {"testo oltre 32767",
       [](Cartella& c, const FormatiCartella& f) {
         return foglio_tabella_scrivi(c, "T", {"a"}, {{std::string(32768, 'x')}}, {}, f);
       }},
      // A merged cell takes its text through the same check as any other cell.
      {"campo oltre 32767 in una cella unita",
       [](Cartella& c, const FormatiCartella& f) {
         return foglio_con_titolo_scrivi(c, "T", "title", {{"label", std::string(32768, 'x')}}, {}, f);
       }},
      {"titolo oltre 32767",
       [](Cartella& c, const FormatiCartella& f) {
         return foglio_con_titolo_scrivi(c, "T", std::string(32768, 'x'), {}, {}, f);
       }},
      {"titolo di tabella oltre 32767",
       [](Cartella& c, const FormatiCartella& f) {
         return foglio_con_titolo_scrivi(c, "T", "title", {}, {TabellaFoglio{std::string(32768, 'x'), {"a", "b"}, {}}},
                                         f);
       }},
      {"tabella di una colonna",
       [](Cartella& c, const FormatiCartella& f) {
         return foglio_con_titolo_scrivi(c, "T", "title", {}, {TabellaFoglio{"t", {"only"}, {}}}, f);
       }},
      {"colonna oltre il limite",
       [](Cartella& c, const FormatiCartella& f) {
         auto foglio = c.foglio_aggiungi("T");
         return cella_testo_scrivi(*foglio, 0, 16384 + 3, "x", f.cella);
       }},
  };
  for (auto& caso : casi) {
    auto c = Cartella::crea();
    ASSERT_TRUE(c);
    const auto& f = (*c)->formati();
    auto e = caso.passo(**c, f);
    EXPECT_FALSE(e) << caso.nome;
    if (e) continue;
    EXPECT_EQ(e.error().key, "excel.failed") << caso.nome;
    EXPECT_FALSE(json_scrivi(e.error().params.at("detail")).empty());
  }
  // A text of exactly the limit, and one of multi-byte characters under it, are taken.
  auto c = Cartella::crea();
  const auto& f = (*c)->formati();
  std::string accentato;
  for (int i = 0; i < 20000; ++i) accentato += "è";
  EXPECT_TRUE(foglio_tabella_scrivi(**c, "T", {"a", "b"}, {{std::string(32767, 'x'), accentato}}, {}, f));
  auto byte = (*c)->salva();
  ASSERT_TRUE(byte);
  EXPECT_TRUE(byte->starts_with("PK"));
  EXPECT_EQ(scarti(), 0u);
}

class Esporta : public report::prova::ProgettoReport {
 protected:
  void SetUp() override {
    ProgettoReport::SetUp();
    fs::create_directories(cartella_ / "run");
    xdg_.emplace("XDG_RUNTIME_DIR", (cartella_ / "run").string());
  }
  std::size_t scarti() {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(cartella_ / "run")) n += e.is_regular_file();
    return n;
  }
  std::vector<std::string> voci_uscita() {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(cartella_ / "out")) v.push_back(e.path().filename());
    return v;
  }
  std::optional<qrv::prova::VariabileAmbiente> xdg_;
};

TEST_F(Esporta, TipiSconosciutiESostituzione) {
  for (std::string tipo : {"CE", "moc", ""}) {
    auto e = excel_costruisci(c_, tipo, Json(), Lingua::en);
    ASSERT_FALSE(e);
    EXPECT_EQ(json_scrivi(errore_in_json(e.error())), R"({"key":"excel.unknown_export","params":{"type":")" + tipo + "\"}}");
  }
  fs::create_directories(cartella_ / "out");
  const fs::path uscita = cartella_ / "out" / "d.xlsx";
  ASSERT_TRUE(file_scrivi_atomico(uscita, "previous"));
  inserisci("document", R"({"document_number":"D-1","document_type":"calculation","title":"Plan"})");
  ASSERT_TRUE(excel_esporta_esegui(c_, "documents", Json(), "en", uscita));
  EXPECT_TRUE(file_leggi(uscita)->starts_with("PK"));
  EXPECT_EQ(voci_uscita(), std::vector<std::string>{"d.xlsx"});
  EXPECT_EQ(scarti(), 0u);
}

TEST_F(Esporta, FallimentiLascianoIlFilePrecedente) {
  fs::create_directories(cartella_ / "out");
  const fs::path uscita = cartella_ / "out" / "d.xlsx";
  ASSERT_TRUE(file_scrivi_atomico(uscita, "previous"));
  // A text over the cell limit fails the build before the file is touched. A title that long is refused
  // by the row writers now; an older file or a pulled row may still hold one.
  inserisci("document", R"({"document_number":"D-1","document_type":"calculation","title":"Plan"})");
  ASSERT_TRUE(c_.esegui_con("UPDATE document SET title = ?1", {std::string(32768, 'x')}));
  auto e = excel_esporta_esegui(c_, "documents", Json(), "it", uscita);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().key, "excel.failed");
  EXPECT_EQ(*file_leggi(uscita), "previous");
  EXPECT_EQ(voci_uscita(), std::vector<std::string>{"d.xlsx"});
  EXPECT_EQ(scarti(), 0u);
  // A missing folder is found only when writing, after the build.
  ASSERT_TRUE(c_.esegui("UPDATE document SET title = 'Plan'"));
  auto m = excel_esporta_esegui(c_, "documents", Json(), "en", cartella_ / "none" / "d.xlsx");
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().key, "io.invalid_path");
  EXPECT_EQ(scarti(), 0u);
}

TEST_F(Esporta, GuastiDiScrittura) {
  fs::create_directories(cartella_ / "out");
  const fs::path uscita = cartella_ / "out" / "d.xlsx";
  ASSERT_TRUE(file_scrivi_atomico(uscita, "previous"));
  inserisci("document", R"({"document_number":"D-1","document_type":"calculation","title":"Plan"})");
  AmbienteFileGuasti guasti;
  AmbienteFileInstallato installato(guasti);
  for (std::int64_t n = 1;; ++n) {
    guasti.fallisci_al(n);
    auto r = excel_esporta_esegui(c_, "documents", Json(), "en", uscita);
    if (!guasti.colpito()) {
      EXPECT_TRUE(r);
      break;
    }
    EXPECT_EQ(scarti(), 0u) << guasti.passo_fallito();
    EXPECT_EQ(voci_uscita(), std::vector<std::string>{"d.xlsx"}) << guasti.passo_fallito();
    if (r) {
      // Only the folder sync after the rename may fail unreported: the new file is already in place.
      EXPECT_TRUE(file_leggi(uscita)->starts_with("PK")) << guasti.passo_fallito();
      continue;
    }
    EXPECT_EQ(r.error().key, "io.error") << guasti.passo_fallito();
    EXPECT_EQ(*file_leggi(uscita), "previous") << guasti.passo_fallito();
    ASSERT_LT(n, 20);
  }
  EXPECT_TRUE(file_leggi(uscita)->starts_with("PK"));
}

// One column, one number form: the SIF list's spurious trip rates, one of which needs the scientific form
// to keep its value (0.0337 would be another value), are all written in that form, as openpyxl reads them.
TEST_F(Esporta, UnaColonnaUnaFormaDiNumero) {
  inserisci("sif", R"({"sif_id":"SIF001","title":"a","sil_target":1,"spurious_trip_rate":0.03374})");
  inserisci("sif", R"({"sif_id":"SIF002","title":"b","sil_target":1,"spurious_trip_rate":0.0212})");
  inserisci("sif", R"({"sif_id":"SIF003","title":"c","sil_target":1})");
  fs::create_directories(cartella_ / "out");
  const fs::path uscita = cartella_ / "out" / "sif.xlsx";
  ASSERT_TRUE(excel_esporta_esegui(c_, "sif", Json(), "en", uscita));
  const std::string script =
      "import sys, openpyxl\n"
      "ws = openpyxl.load_workbook(sys.argv[1])['SIF List']\n"
      "rows = list(ws.iter_rows(values_only=True))\n"
      "h = next(i for i, r in enumerate(rows) if sys.argv[2] in r)\n"
      "k = rows[h].index(sys.argv[2])\n"
      "print('|'.join(str(r[k]) for r in rows[h + 1:]))\n";
  // The system interpreter, which has the Debian openpyxl.
  auto r = pdf::prova::esegui("/usr/bin/python3", {"-c", script, uscita.string(), testo_traduci(Lingua::en, "field.sif.spurious_trip_rate")});
  ASSERT_EQ(r.codice, 0) << r.testo;
  EXPECT_EQ(r.testo, "3.37E-02|2.12E-02|None\n");
}

}  // namespace

