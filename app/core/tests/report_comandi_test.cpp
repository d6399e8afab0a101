// The report commands through the dispatcher, on a real project file: the section list and the standard
// prints, every error of composition, saving and the report logo, the saved file under write faults, and
// the logo image rules (sizes, formats, pixel bound, reduction, re-encoding).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/core/comandi.h"
#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "app/core/tests/supporto.h"
#include "qrv-base/ambiente_guasti.h"
#include "qrv-base/file.h"
#include "qrv-base/tempo.h"
#include "qrv-calc/validazione.h"
#include "qrv-db/blob.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-pdf/tests/immagini_prova.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;
using Tipo = RispostaComando::Tipo;

namespace {

// Adds four users to the project fixture: an administrator, a project manager, one with no role
// and an inactive team member, for the rights checks of each command.
class ReportComandi : public prova::ComandiSuProgetto {
 protected:
  void SetUp() override {
    ComandiSuProgetto::SetUp();
    admin_ = utente("admin2", {"amministratore"});
    pm_ = utente("pm", {"project_manager"});
    nessuno_ = utente("none", {});
    inattivo_ = utente("gone", {"team_member"}, false);
  }

  // Expects a byte reply and returns its bytes as a string, so a PDF can be checked by its header.
  std::string byte(const Attore& chi, std::string_view c, std::string_view a) {
    auto r = come(chi, c, a);
    EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::byte)) << c << " " << a << " -> " << r.testo;
    return std::string(r.byte.begin(), r.byte.end());
  }
  // Writes the content in binary into the test folder, replacing any file of that name, and
  // returns its path.
  fs::path scrivi(const std::string& nome, const std::string& contenuto) {
    fs::path p = cartella_ / nome;
    std::ofstream(p, std::ios::binary) << contenuto;
    return p;
  }
  // Returns the reply text: null on success, else the error JSON.
  std::string logo(const Attore& chi, const fs::path& p) {
    return come(chi, "report_imposta_logo", json_scrivi(Json{{"percorso", p.string()}})).testo;
  }
  std::string logo_non_valido(const char* dettaglio) {
    return std::string(R"({"key":"report.invalid_logo","params":{"detail":")") + dettaglio + "\"}}";
  }

  Attore admin_, pm_, nessuno_, inattivo_;
};

// The smallest selection that composes: one section with no parameters.
const char* SEZIONE_RISCHI = R"({"selezione":{"sezioni":[{"id":"risk_matrix"}]}})";

// An unknown language (fr) gives the English list and the language code is matched without case
// (IT); a user with no roles still sees all 24 sections, each not allowed and with no mandatory
// parameter.
TEST_F(ReportComandi, ElencoSezioniNelleDueLingue) {
  Json en = *json_analizza(ok(pm_, "report_sezioni", R"({"lingua":"fr"})"));
  ASSERT_EQ(en.size(), 24u);
  EXPECT_EQ(json_scrivi(en[2]),
            R"x({"id":"hazards.detail","titolo":"Hazard register — detail with C&E matrices","gruppo":"Hazard analysis",)x"
            R"x("parametri":[{"nome":"hazard","etichetta":"Hazard (all if empty)","tabella":"hazard","obbligatorio":false}],)x"
            R"x("orizzontale":false,"consentita":true})x");
  EXPECT_EQ(en[18]["id"], "operations.register");
  EXPECT_EQ(en[18]["titolo"], "Operation & maintenance — demands, bypasses, failures, statistics");
  EXPECT_EQ(en[19]["titolo"], "Cybersecurity risk register");
  EXPECT_EQ(en[22]["titolo"], "Tool validation");
  EXPECT_EQ(en[23]["id"], "signatures");
  Json it = *json_analizza(ok(pm_, "report_sezioni", R"({"lingua":"IT"})"));
  EXPECT_EQ(it[0]["titolo"], "Riepilogo del progetto");
  EXPECT_EQ(it[6]["parametri"][0]["etichetta"], "Matrice C&E (tutte se vuoto)");
  const Json senza_ruoli = *json_analizza(ok(nessuno_, "report_sezioni", R"({"lingua":"en"})"));
  for (const auto& s : senza_ruoli) {
    EXPECT_EQ(s["consentita"], false) << s["id"];
    for (const auto& p : s["parametri"]) EXPECT_EQ(p["obbligatorio"], false);
  }
  // Resetting the session closes the project, and the list is then refused.
  stato_->con_sessione([](DatiSessione& s) { s = DatiSessione{}; });
  EXPECT_EQ(comando_instrada(*stato_, "report_sezioni", *json_analizza(R"({"lingua":"en"})"))->testo,
            R"({"key":"project.none_open"})");
}

// Runs with no project open: the eleven standard prints need none, the last one gathers all 24
// sections, and a regional code (it-IT) is stored as its bare language in the options.
TEST_F(ReportComandi, StampeStandardSenzaProgetto) {
  stato_->con_sessione([](DatiSessione& s) { s = DatiSessione{}; });
  auto r = comando_instrada(*stato_, "report_stampe_standard", *json_analizza(R"({"lingua":"en"})"));
  ASSERT_EQ(r->tipo, Tipo::json);
  Json stampe = *json_analizza(r->testo);
  ASSERT_EQ(stampe.size(), 11u);
  EXPECT_EQ(json_scrivi(stampe[1]),
            R"x({"id":"ce","titolo":"Cause & Effect matrices","parametro":{"nome":"matrix","etichetta":"C&E matrix (all if empty)",)x"
            R"x("tabella":"ce_matrix","obbligatorio":false},"selezione":{"sezioni":[{"id":"ce.grid","params":{}},)x"
            R"x({"id":"ce.matrices","params":{}}],"opzioni":{"titolo":"Cause & Effect matrices","sottotitolo":"",)x"
            R"x("copertina":true,"indice":true,"filigrana":null,"orizzontale":true,"lingua":"en"}}})x");
  // Some prints take no parameter and report null.
  EXPECT_EQ(stampe[4]["parametro"], nullptr);
  const Json& progetto = stampe[10];
  EXPECT_EQ(progetto["id"], "project");
  ASSERT_EQ(progetto["selezione"]["sezioni"].size(), 24u);
  EXPECT_EQ(progetto["selezione"]["sezioni"][23]["id"], "signatures");
  Json it = *json_analizza(comando_instrada(*stato_, "report_stampe_standard", *json_analizza(R"({"lingua":"it-IT"})"))->testo);
  EXPECT_EQ(it[0]["titolo"], "Report pericoli e C&E");
  EXPECT_EQ(it[0]["selezione"]["opzioni"]["lingua"], "it");
}

// No sections, even with options set, gives report.empty; section ids match case-sensitively, so
// the second, capitalised id is the one named; rights and active state are checked; a parameter
// naming a missing hazard reports not found with its id.
TEST_F(ReportComandi, ErroriDellaComposizione) {
  EXPECT_EQ(errore(pm_, "report_componi", R"({"selezione":{"opzioni":{"titolo":"T","copertina":false,"filigrana":"x"}}})"),
            R"({"key":"report.empty"})");
  EXPECT_EQ(errore(pm_, "report_componi", R"({"selezione":{"sezioni":[{"id":"nope"}]}})"),
            R"({"key":"report.unknown_section","params":{"id":"nope"}})");
  EXPECT_EQ(errore(pm_, "report_componi", R"({"selezione":{"sezioni":[{"id":"signatures"},{"id":"Signatures"}]}})"),
            R"({"key":"report.unknown_section","params":{"id":"Signatures"}})");
  EXPECT_EQ(errore(nessuno_, "report_componi", SEZIONE_RISCHI),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore, project_manager, safety_engineer, team_member"}})");
  EXPECT_EQ(errore(inattivo_, "report_componi", SEZIONE_RISCHI), R"({"key":"auth.user_not_active"})");
  EXPECT_EQ(errore(pm_, "report_componi", R"({"selezione":{"sezioni":[{"id":"hazards.detail","params":{"hazard":77}}]}})"),
            R"({"key":"db.not_found","params":{"entity":"hazard","id":77}})");
  // A logo digest without content is no error: the report has no logo.
  ASSERT_TRUE(c_.esegui("INSERT INTO setting (global_uid, config_type, key, value, is_active) "
                        "VALUES ('g-logo', 'report', 'logo_sha256', '" + std::string(64, 'a') + "', 1)"));
  // PDF bytes begin with the version header, which is all these tests check.
  std::string pdf = byte(pm_, "report_componi", SEZIONE_RISCHI);
  EXPECT_TRUE(pdf.starts_with("%PDF-1.3")) << pdf.substr(0, 16);
  // A stored logo from elsewhere that declares a huge image is not decoded: again a report without logo.
  auto sha = db::blob_salva(c_, "logo.png", pdf::prova::png_intestazione_enorme(100000, 100000));
  ASSERT_TRUE(sha);
  ASSERT_TRUE(c_.esegui_con("UPDATE setting SET value = ?1 WHERE key = 'logo_sha256'", {*sha}));
  EXPECT_TRUE(byte(pm_, "report_componi", SEZIONE_RISCHI).starts_with("%PDF-1.3"));
  // With the actor removed from the session the command reports that no one is logged in.
  stato_->con_sessione([](DatiSessione& s) { s.attore.reset(); });
  EXPECT_EQ(comando_instrada(*stato_, "report_componi", *json_analizza(SEZIONE_RISCHI))->testo,
            R"({"key":"auth.not_logged_in"})");
}

// Each section is composed alone, so a failure names it.
TEST_F(ReportComandi, OgniSezioneDelCatalogoSiStampa) {
  // Every section of the catalogue prints on a new project: none is left without its generating function.
  Json en = *json_analizza(ok(pm_, "report_sezioni", R"({"lingua":"en"})"));
  ASSERT_EQ(en.size(), 24u);
  for (const auto& s : en) {
    const std::string arg = R"({"selezione":{"sezioni":[{"id":")" + s["id"].get<std::string>() + R"("}]}})";
    EXPECT_TRUE(byte(pm_, "report_componi", arg).starts_with("%PDF-1.3")) << s["id"];
  }
}

TEST_F(ReportComandi, SalvaScriveOppureLasciaTuttoComEra) {
  // Saves the risk-matrix selection to p; json_scrivi quotes and escapes the path.
  auto salva = [&](const fs::path& p) {
    return come(pm_, "report_salva", R"({"selezione":{"sezioni":[{"id":"risk_matrix"}]},"percorso":)" +
                                         json_scrivi(Json(p.string())) + "}");
  };
  auto r = salva(cartella_ / "manca" / "r.pdf");
  EXPECT_TRUE(r.testo.starts_with(R"({"key":"io.invalid_path")")) << r.testo;
  EXPECT_FALSE(fs::exists(cartella_ / "manca"));
  // The open project file, by its own name or by a second link to it, is never replaced.
  const std::string prima = *file_leggi(file_);
  fs::create_hard_link(file_, cartella_ / "altro-nome.pdf");
  for (const auto& p : {file_, cartella_ / "altro-nome.pdf"}) {
    r = salva(p);
    EXPECT_TRUE(r.testo.starts_with(R"({"key":"io.error")")) << r.testo;
  }
  EXPECT_EQ(*file_leggi(file_), prima);
  // Nothing is written when the composition fails.
  EXPECT_EQ(errore(pm_, "report_salva", R"({"selezione":{},"percorso":")" + (cartella_ / "v.pdf").string() + "\"}"),
            R"({"key":"report.empty"})");
  EXPECT_FALSE(fs::exists(cartella_ / "v.pdf"));

  const fs::path uscita = scrivi("r.pdf", "old report");
  AmbienteFileGuasti guasti;
  AmbienteFileInstallato installato(guasti);
  // Each pass moves the injected failure one step later. When the failure is no longer hit, every
  // step ran and the save must succeed, ending the loop; otherwise the save either reports success
  // with the new file in place or reports io.error with the old report intact and no temporary
  // left.
  for (std::int64_t n = 1;; ++n) {
    guasti.fallisci_al(n);
    r = salva(uscita);
    if (!guasti.colpito()) {
      EXPECT_EQ(r.testo, "null");
      break;
    }
    if (r.testo == "null") {
      // Only the folder sync after the rename may fail unreported: the new file is already in place.
      EXPECT_TRUE(file_leggi(uscita)->starts_with("%PDF-1.3")) << guasti.passo_fallito();
      ASSERT_TRUE(fs::exists(file_));
      continue;
    }
    EXPECT_TRUE(r.testo.starts_with(R"({"key":"io.error")")) << guasti.passo_fallito() << ": " << r.testo;
    EXPECT_EQ(*file_leggi(uscita), "old report") << guasti.passo_fallito();
    std::size_t voci = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(cartella_)) ++voci;
    EXPECT_EQ(voci, 3u) << guasti.passo_fallito();  // project, its link, r.pdf: no temporary left
    // Bounds the loop at twenty passes in case a failure is always hit.
    ASSERT_LT(n, 20);
  }
  // After the unfailed pass the output is the new PDF.
  EXPECT_TRUE(file_leggi(uscita)->starts_with("%PDF-1.3"));
}

// Width and height of a PNG from its header.
std::pair<std::uint32_t, std::uint32_t> dimensioni_png(const std::string& png) {
  // Reads four bytes at i as a big-endian unsigned value; each byte is cast to uint8_t first so a
  // negative char does not spread its sign.
  auto be = [&](std::size_t i) {
    return (std::uint32_t(std::uint8_t(png[i])) << 24) | (std::uint32_t(std::uint8_t(png[i + 1])) << 16) |
           (std::uint32_t(std::uint8_t(png[i + 2])) << 8) | std::uint32_t(std::uint8_t(png[i + 3]));
  };
  // In a PNG the IHDR chunk follows the 8-byte signature, its 4-byte length and 4-byte type, so
  // width sits at byte 16 and height at byte 20.
  return {be(16), be(20)};
}

// The logo checks in their order: rights, then reading the file (a missing path or a folder is an
// I/O error), then the 3 MiB size bound, the format, the pixel bound and the minimum size.
TEST_F(ReportComandi, LogoErroriNellOrdine) {
  // Every pixel the same opaque colour.
  const auto opaco = [](std::uint32_t, std::uint32_t) { return std::array<std::uint8_t, 4>{10, 20, 30, 255}; };
  // Rights come before the file: a path that does not exist is not even looked at.
  EXPECT_EQ(logo(pm_, cartella_ / "none.png"), R"({"key":"auth.forbidden","params":{"roles":"amministratore"}})");
  EXPECT_EQ(logo(inattivo_, cartella_ / "none.png"), R"({"key":"auth.user_not_active"})");
  EXPECT_TRUE(logo(admin_, cartella_ / "none.png").starts_with(R"({"key":"io.error","params":{"detail":)"));
  EXPECT_TRUE(logo(admin_, cartella_).starts_with(R"({"key":"io.error","params":{"detail":)"));
  // Size: one byte over 3 MiB is refused before decoding; exactly 3 MiB reaches the decoder.
  std::string grande = pdf::prova::jpeg_rgb_crea(16, 16);
  // 3 MiB is 3,145,728 bytes; padding the JPEG with zeros to one byte more exceeds it.
  grande.resize(3'145'729, '\0');
  EXPECT_EQ(logo(admin_, scrivi("big.jpg", grande)), logo_non_valido("pdf.logo.too_large"));
  grande.resize(3'145'728);
  // At exactly 3,145,728 bytes the padded JPEG is accepted.
  EXPECT_EQ(logo(admin_, scrivi("big.jpg", grande)), R"(null)");
  EXPECT_EQ(logo(admin_, scrivi("text.png", "not an image")), logo_non_valido("pdf.logo.invalid_format"));
  // The declared 100000 x 100000 pixels alone are refused as too large.
  EXPECT_EQ(logo(admin_, scrivi("huge.png", pdf::prova::png_intestazione_enorme(100000, 100000))),
            logo_non_valido("pdf.logo.too_large"));
  // The height check comes before the reduction: 1201 x 3 never becomes 1200 x 3.
  EXPECT_EQ(logo(admin_, scrivi("strip.png", pdf::prova::png_crea(1201, 3, opaco))), logo_non_valido("pdf.logo.too_small"));
  // 15 x 40 is too small while 16 x 16 is accepted in the next test.
  EXPECT_EQ(logo(admin_, scrivi("small.png", pdf::prova::png_crea(15, 40, opaco))), logo_non_valido("pdf.logo.too_small"));
  // Without a project the command is refused even for a null path.
  stato_->con_sessione([](DatiSessione& s) { s = DatiSessione{}; });
  EXPECT_EQ(comando_instrada(*stato_, "report_imposta_logo", *json_analizza(R"({"percorso":null})"))->testo,
            R"({"key":"project.none_open"})");
}

// Images are reduced to at most 1200 pixels wide with the ratio kept, re-encoded as PNG and stored
// once by digest under a single active setting.
TEST_F(ReportComandi, LogoRidottoRicodificatoEMemorizzato) {
  // Reads the digest from the logo setting, loads the blob and checks that its bytes hash to that
  // digest.
  auto memorizzato = [&] {
    const std::string sha = valore("SELECT value FROM setting WHERE config_type = 'report' AND key = 'logo_sha256'");
    auto png = db::blob_leggi(c_, sha);
    EXPECT_TRUE(png) << sha;
    if (png) EXPECT_EQ(db::sha256_hex(*png), sha);
    return png ? *png : std::string();
  };
  // Without a file on a project that never had a logo: an empty value, active.
  EXPECT_EQ(come(admin_, "report_imposta_logo", R"({"percorso":null})").testo, "null");
  EXPECT_EQ(valore("SELECT value || '/' || is_active FROM setting WHERE key = 'logo_sha256'"), "/1");

  // 2400 x 800 is wider than 1200, so both sides are scaled by 1200/2400: 1200 x 400.
  EXPECT_EQ(logo(admin_, scrivi("wide.jpg", pdf::prova::jpeg_rgb_crea(2400, 800))), "null");
  std::string png = memorizzato();
  EXPECT_EQ(dimensioni_png(png), (std::pair<std::uint32_t, std::uint32_t>{1200, 400}));
  // Byte 25 is the IHDR colour type, after width, height and bit depth; 2 is truecolour.
  EXPECT_EQ(png[25], 2) << "opaque: 8-bit RGB";
  // The JPEG is stored as PNG.
  EXPECT_EQ(valore("SELECT mime FROM blob WHERE sha256 = '" + db::sha256_hex(png) + "'"), "image/png");

  const auto opaco = [](std::uint32_t, std::uint32_t) { return std::array<std::uint8_t, 4>{200, 0, 0, 255}; };
  // 1250 x 16 scales by 1200/1250 to 1200 x 15.36, kept as 15; a height of 15 after reduction is
  // accepted.
  EXPECT_EQ(logo(admin_, scrivi("l.png", pdf::prova::png_crea(1250, 16, opaco))), "null");
  EXPECT_EQ(dimensioni_png(memorizzato()), (std::pair<std::uint32_t, std::uint32_t>{1200, 15}));
  // Images within the width are kept at their size.
  EXPECT_EQ(logo(admin_, scrivi("q.png", pdf::prova::png_crea(16, 16, opaco))), "null");
  EXPECT_EQ(dimensioni_png(memorizzato()), (std::pair<std::uint32_t, std::uint32_t>{16, 16}));
  // Transparency is kept.
  EXPECT_EQ(logo(admin_, scrivi("a.png", pdf::prova::png_crea(20, 20, [](std::uint32_t x, std::uint32_t) {
                                           return std::array<std::uint8_t, 4>{0, 0, 200, std::uint8_t(x < 10 ? 0 : 255)};
                                         }))),
            "null");
  // Colour type 6 is truecolour with alpha.
  EXPECT_EQ(memorizzato()[25], 6) << "transparent: 8-bit RGBA";
  // Layouts that are not 8-bit RGB are accepted and converted.
  EXPECT_EQ(logo(admin_, scrivi("cmyk.jpg", pdf::prova::jpeg_cmyk_crea(32, 32, {0, 255, 255, 0}))), "null");
  png = memorizzato();
  EXPECT_EQ(dimensioni_png(png), (std::pair<std::uint32_t, std::uint32_t>{32, 32}));
  EXPECT_EQ(logo(admin_, scrivi("deep.png", pdf::prova::png16_crea(24, 18))), "null");
  EXPECT_EQ(png[24], 8);
  // The same image twice: one blob row, the setting updated again; a switched-off row is switched on.
  const std::string blob_prima = valore("SELECT count(*) FROM blob");
  ASSERT_TRUE(c_.esegui("UPDATE setting SET is_active = 0 WHERE key = 'logo_sha256'"));
  // Reuses deep.png written above, so the blob already exists.
  EXPECT_EQ(logo(admin_, cartella_ / "deep.png"), "null");
  EXPECT_EQ(valore("SELECT count(*) FROM blob"), blob_prima);
  EXPECT_EQ(valore("SELECT is_active FROM setting WHERE key = 'logo_sha256'"), "1");
  EXPECT_EQ(valore("SELECT count(*) FROM setting WHERE key = 'logo_sha256'"), "1");
  // A report now carries the logo.
  EXPECT_TRUE(byte(pm_, "report_componi", SEZIONE_RISCHI).starts_with("%PDF-1.3"));
}

// Runs the tool validation with no project and no user.
class ValidazioneComando : public app::prova::ComandiSenzaSessione {
 protected:
  ValidazioneComando() : ComandiSenzaSessione("qrv-val") {}
};

TEST_F(ValidazioneComando, SenzaProgettoNeUtente) {
  // The clock is fixed so the reported date can be compared exactly, in microseconds with a Z
  // suffix.
  orologio_imposta([] { return Istante{std::chrono::seconds{1773144000}}; });
  Json r = ok("validazione_strumento");
  // Restored at once so nothing after the call reads the fixed clock.
  orologio_ripristina();
  ASSERT_TRUE(r.is_object());
  std::vector<std::string> chiavi;
  for (auto it = r.begin(); it != r.end(); ++it) chiavi.push_back(it.key());
  // The reply keeps its keys in this order, compared exactly.
  EXPECT_EQ(chiavi, (std::vector<std::string>{"versione", "data", "esiti"}));
  EXPECT_EQ(r["versione"], "0.1.0");
  EXPECT_EQ(r["data"], "2026-03-10T12:00:00.000000Z");
  const auto catalogo = calc::validazione_catalogo();
  // One result per catalogue case, in catalogue order, matched by id below.
  ASSERT_EQ(r["esiti"].size(), 129u);
  ASSERT_EQ(catalogo.size(), 129u);
  // Every result carries all thirteen keys in this order; errore is present as null even when the
  // case passes.
  const std::vector<std::string> ordine{"id", "area", "descrizione", "descrizioneIt", "riferimento", "ingressi", "atteso",
                                        "tolleranza", "derivazione", "ottenuto", "scarto", "superato", "errore"};
  for (std::size_t i = 0; i < catalogo.size(); ++i) {
    const Json& e = r["esiti"][i];
    EXPECT_EQ(e["id"], catalogo[i].id);
    EXPECT_EQ(e["superato"], true) << catalogo[i].id;
    EXPECT_TRUE(e["errore"].is_null()) << catalogo[i].id;
    std::vector<std::string> k;
    for (auto it = e.begin(); it != e.end(); ++it) k.push_back(it.key());
    EXPECT_EQ(k, ordine) << catalogo[i].id;
  }
}

}  // namespace
