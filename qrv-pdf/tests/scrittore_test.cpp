// The low-level PDF writer: streams compressed only when it pays, a cross-reference table that qpdf accepts,
// sink failures reported, and the number and text forms it writes.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "qrv-base/cripto.h"
#include "qrv-pdf/render/pdf_documento.h"
#include "qrv-pdf/render/scrittore_pdf.h"
#include "qrv-pdf/tests/strumenti.h"

using namespace qrv;
using namespace qrv::pdf;

namespace {

std::size_t conta(const std::string& s, const std::string& cerca) {
  std::size_t n = 0;
  for (auto p = s.find(cerca); p != std::string::npos; p = s.find(cerca, p + 1)) ++n;
  return n;
}

// A minimal one-page file with two extra streams, written with objects out of number order.
std::string file_minimo(const std::string& comprimibile, const std::string& casuale) {
  std::string out;
  ScrittorePdf w([&](std::string_view s) {
    out.append(s);
    return true;
  });
  w.intestazione("1.3");
  int catalogo = w.riserva(), pagine = w.riserva(), pagina = w.riserva(), a = w.riserva(), b = w.riserva(),
      info = w.riserva();
  w.flusso(b, "", casuale);
  w.flusso(a, "", comprimibile);
  w.oggetto(pagina, "<< /Type /Page /Parent " + std::to_string(pagine) + " 0 R /MediaBox [0 0 100 100] /Contents " +
                        std::to_string(a) + " 0 R >>");
  w.oggetto(pagine, "<< /Type /Pages /Kids [" + std::to_string(pagina) + " 0 R] /Count 1 >>");
  w.oggetto(catalogo, "<< /Type /Catalog /Pages " + std::to_string(pagine) + " 0 R >>");
  w.oggetto(info, "<< /Title " + testo_pdf_esadecimale("t") + " >>");
  w.chiudi(catalogo, info, std::string(32, 'a'));
  EXPECT_FALSE(w.errore());
  return out;
}

}  // namespace

TEST(ScrittorePdf, CompressesOnlyWhenItPaysAndWritesAValidFile) {
  std::string comprimibile;
  for (int i = 0; i < 200; ++i) comprimibile += "0 0 m 100 100 l S\n";
  std::string casuale(2000, '\0');
  byte_casuali(reinterpret_cast<unsigned char*>(casuale.data()), casuale.size());
  std::string pdf = file_minimo(comprimibile, casuale);
  EXPECT_EQ(pdf.substr(0, 9), "%PDF-1.3\n");
  EXPECT_EQ(conta(pdf, "/Filter /FlateDecode"), 1u);
  EXPECT_NE(pdf.find(casuale), std::string::npos) << "incompressible data stays as it was";
  EXPECT_EQ(pdf.find(comprimibile), std::string::npos);
  // A tiny stream costs more with the filter than without it.
  EXPECT_EQ(conta(file_minimo("q Q\n", "x"), "/Filter"), 0u);
  auto p = prova::file_scrivi("scrittore.pdf", pdf);
  auto check = prova::esegui("qpdf", {"--check", p.string()});
  EXPECT_EQ(check.codice, 0) << check.testo;
}

TEST(ScrittorePdf, DeferredStreamsGiveTheSameFile) {
  // More deferred streams than may wait at once, with objects written between them: the same bytes, in
  // the same places, as streams written at once; and a sink failure still comes back.
  auto scrivi = [](bool differito, bool pozzo_buono) {
    std::string out;
    ScrittorePdf w([&](std::string_view s) {
      out.append(s);
      return pozzo_buono;
    });
    w.intestazione("1.3");
    std::vector<int> numeri;
    for (int i = 0; i < 30; ++i) numeri.push_back(w.riserva());
    for (int i = 0; i < 30; ++i) {
      std::string dati;
      for (int k = 0; k < 50 * (i + 1); ++k) dati += std::to_string(i * k) + " 0 m 10 10 l S\n";
      if (i % 3 == 0) dati = "q Q\n";  // too short to compress
      if (differito) {
        w.flusso_differito(numeri[i], " /I " + std::to_string(i), dati);
      } else {
        w.flusso(numeri[i], " /I " + std::to_string(i), dati);
      }
      if (i % 7 == 6) w.oggetto(w.riserva(), "<< /N " + std::to_string(i) + " >>");
    }
    int info = w.riserva();
    w.oggetto(info, "<< >>");
    w.chiudi(info, info, std::string(32, 'a'));
    return std::pair{out, w.errore()};
  };
  const auto [diretto, errore_diretto] = scrivi(false, true);
  const auto [differito, errore_differito] = scrivi(true, true);
  EXPECT_FALSE(errore_diretto);
  EXPECT_FALSE(errore_differito);
  EXPECT_EQ(conta(differito, "/FlateDecode"), 20u);
  EXPECT_TRUE(differito == diretto);
  EXPECT_EQ(scrivi(true, false).second, "the PDF output could not be written");
}

TEST(ScrittorePdf, SinkFailureIsReported) {
  ScrittorePdf w([](std::string_view) { return false; });
  w.intestazione("1.3");
  int n = w.riserva();
  w.oggetto(n, "<< >>");
  w.chiudi(n, n, "00");
  ASSERT_TRUE(w.errore());
  EXPECT_EQ(*w.errore(), "the PDF output could not be written");
}

TEST(ScrittorePdf, NumbersAndTextStrings) {
  auto numero = [](double v) {
    std::string s;
    numero_pdf(s, v);
    return s;
  };
  EXPECT_EQ(numero(595.27566), "595.2757");
  EXPECT_EQ(numero(100), "100");
  EXPECT_EQ(numero(-0.00001), "0");
  EXPECT_EQ(numero(-2.5), "-2.5");
  EXPECT_EQ(numero(0.1176470588), "0.1176");
  // Zeros inside the decimals, carries into the integer part, the sign of a value that rounds to a
  // ten-thousandth, and values too large for the integer form.
  const std::pair<double, const char*> casi[] = {
      {0.005, "0.005"},      {1.0001, "1.0001"},         {-0.05, "-0.05"},
      {0.00005, "0.0001"},   {-0.00005, "-0.0001"},      {99999.99995, "100000"},
      {10.0402, "10.0402"},  {1e12 + 0.5, "1000000000000.5"}, {-3e17, "-300000000000000000"},
      {1e20, "100000000000000000000"},
  };
  for (const auto& [v, atteso] : casi) EXPECT_EQ(numero(v), atteso) << v;
  // Across the range of page coordinates, the same text as the general conversion with four decimals.
  std::uint64_t seme = 12345;
  for (int i = 0; i < 200000; ++i) {
    seme = seme * 6364136223846793005ULL + 1442695040888963407ULL;
    const double v = (static_cast<double>(seme >> 11) / 9007199254740992.0 - 0.5) * (i % 2 ? 2000.0 : 2e9);
    char buf[400];
    const double arrotondato = std::round(v * 10000.0) / 10000.0;
    auto fine = std::to_chars(buf, buf + sizeof buf, arrotondato, std::chars_format::fixed, 4).ptr;
    while (fine[-1] == '0') --fine;
    if (fine[-1] == '.') --fine;
    std::string atteso(buf, fine);
    if (atteso == "-0") atteso = "0";
    ASSERT_EQ(numero(v), atteso) << v;
  }
  EXPECT_EQ(testo_pdf_esadecimale("A("), "<FEFF00410028>");
  EXPECT_EQ(testo_pdf_esadecimale("\xF0\x9F\x98\x80"), "<FEFFD83DDE00>");  // surrogate pair
  EXPECT_EQ(testo_pdf_esadecimale("\xff"), "<FEFFFFFD>");
}

// A value PDF cannot hold never reaches a page: the writer answers false and writes a plain 0 in its place,
// and the document that received it fails when it is closed instead of being written with it.
TEST(ScrittorePdf, NumbersPdfCannotHoldAreRefusedAndFailTheDocument) {
  const double casi[] = {HUGE_VAL, -HUGE_VAL, std::nan(""), 1e300, -1e39, std::numeric_limits<double>::max()};
  for (double v : casi) {
    std::string s;
    EXPECT_FALSE(numero_pdf(s, v)) << v;
    EXPECT_EQ(s, "0") << v;
  }
  std::string s;
  EXPECT_TRUE(numero_pdf(s, 3.4e38));
  EXPECT_EQ(s.find_first_not_of("0123456789"), std::string::npos) << s;

  auto chiuso = [](double v) {
    std::string uscita;
    PdfDocumento pdf([&](std::string_view b) { uscita.append(b); return true; }, "t", "D:20260101000000+00'00'");
    pdf.pagina_aggiungi(210, 297);
    operatore_pdf(pdf.contenuto(), {v, 10}, "m");
    return pdf.chiudi();
  };
  EXPECT_FALSE(chiuso(12.5).has_value());
  auto errore = chiuso(1e300);
  ASSERT_TRUE(errore.has_value());
  EXPECT_NE(errore->find("cannot hold"), std::string::npos) << *errore;
  // A refusal belongs to the document that was open: the next one is written.
  EXPECT_FALSE(chiuso(0).has_value());
}
