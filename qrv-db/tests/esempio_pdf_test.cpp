// The example project's date rule and its minimal PDF writer: exact bytes, line filling, and the loop
// diagram read back by qpdf and pdftotext.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "qrv-base/file.h"
#include "qrv-base/tempo.h"
#include "qrv-db/esempio/allegati.h"
#include "qrv-db/esempio/contesto.h"
#include "qrv-db/esempio/pdf_minimo.h"
#include "qrv-db/tests/supporto.h"

namespace qrv::db {
namespace {
namespace fs = std::filesystem;

// Parses a test date; every string given to it here is a valid date.
std::chrono::sys_days giorno(std::string_view testo) { return *data_iso_leggi(testo); }

// esempio_data moves a date by a number of months and a number of days and returns it as text. A
// day that does not exist in the target month becomes that month's last day: the 31st moved by 26
// months into a 30-day month gives the 30th. A step whose result falls outside the four-digit year
// range, or a count as large as the int64 limits, leaves the date unchanged.
TEST(EsempioData, MonthEndsLeapYearsAndLimits) {
  struct Caso {
    const char* oggi;
    std::int64_t mesi, giorni;
    const char* atteso;
  } casi[] = {
      {"2025-08-31", -30, 0, "2023-02-28"}, {"2025-08-31", 6, 0, "2026-02-28"},
      {"2024-01-31", 1, 0, "2024-02-29"},   {"2025-08-31", -26, 0, "2023-06-30"},
      {"2025-08-31", -27, 3, "2023-06-03"}, {"2025-08-31", -24, -20, "2023-08-11"},
      {"2025-08-31", 0, 0, "2025-08-31"},   {"2024-02-29", 12, 0, "2025-02-28"},
      {"2024-12-31", 0, 1, "2025-01-01"},
      // Steps whose result the date form cannot hold leave the date as it was.
      {"9999-12-15", 1, 0, "9999-12-15"},   {"9999-12-31", 0, 1, "9999-12-31"},
      {"0000-01-10", -1, -20, "0000-01-10"}, {"2025-08-31", INT64_MAX, 0, "2025-08-31"},
      {"2025-08-31", INT64_MIN, INT64_MIN, "2025-08-31"},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(esempio_data(giorno(c.oggi), c.mesi, c.giorni), c.atteso) << c.oggi << " " << c.mesi << " " << c.giorni;
  }
}

// Pins the whole file byte for byte: catalog, page tree, page, font, content stream,
// cross-reference table and trailer. The xref entries are byte offsets. For example, the 9-byte
// header puts object 1 at 9, and that object's 49 bytes put object 2 at 58. startxref gives the
// offset of "xref".
TEST(PdfMinimo, ExampleFileByteForByte) {
  const std::string pdf = pdf_minimo_scrivi("Sample", {"Line one (draft)"});
  const std::string flusso =
      "BT /F1 15 Tf 56 780 Td (Sample) Tj /F1 10 Tf 14 TL 0 -12 Td\n(Line one \\(draft\\)) '\nET";
  // Guards the /Length 85 that the stream's dictionary below states.
  ASSERT_EQ(flusso.size(), 85u);
  const std::string atteso =
      "%PDF-1.4\n"
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >>\nendobj\n"
      "4 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\nendobj\n"
      "5 0 obj\n<< /Length 85 >>\nstream\n" +
      flusso +
      "\nendstream\nendobj\n"
      "xref\n0 6\n0000000000 65535 f \n0000000009 00000 n \n0000000058 00000 n \n0000000115 00000 n \n"
      "0000000241 00000 n \n0000000338 00000 n \n"
      "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n473\n%%EOF\n";
  EXPECT_EQ(pdf, atteso);
  EXPECT_EQ(pdf.size(), 656u);
}

// Builds n words of a given length, with letters cycling from a to z, joined by single spaces:
// parole_di(3, 2) gives "aa bb cc".
std::string parole_di(std::size_t n, std::size_t lettere) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += (i ? " " : "") + std::string(lettere, 'a' + static_cast<char>(i % 26));
  return s;
}

// Paragraphs are split on whitespace and refilled into lines of at most 95 characters. A word
// longer than a line gets a line of its own, and a paragraph made only of whitespace, including
// multi-byte space characters, gives no line.
TEST(PdfMinimo, LineFilling) {
  using Righe = std::vector<std::string>;
  const std::string pieno = std::string(90, 'x') + " " + std::string(4, 'y');  // 95 characters
  const std::string lunga(120, 'L');
  // Twenty four-letter words take 99 characters. The first 19 take 94 and fill the first line, so
  // the second line starts at offset 95, after the space.
  const std::string venti = parole_di(20, 4);
  // Accented letters count one character each although each becomes four bytes when escaped.
  const std::string accenti = std::string(90, 'x') + " " + "\xC3\xA0\xC3\xA8\xC3\xAC\xC3\xB2";
  struct Caso {
    std::vector<std::string> paragrafi;
    Righe atteso;
  } casi[] = {
      {{pieno}, {pieno}},
      {{pieno + "y"}, {std::string(90, 'x'), "yyyyy"}},
      {{venti}, {venti.substr(0, 94), venti.substr(95)}},
      {{"   ", "\t\n\r", "", "\xC2\xA0\xE2\x80\x83"}, {}},
      {{" a  \t b\nc\xE2\x80\xA8" "d "}, {"a b c d"}},
      {{"a " + lunga + " b"}, {"a", lunga, "b"}},
      {{accenti}, {accenti}},
      {{"one", "", "two three"}, {"one", "two three"}},
  };
  // Each case is labelled by its first paragraph; every case has at least one.
  for (const auto& c : casi) EXPECT_EQ(pdf_minimo_righe(c.paragrafi), c.atteso) << c.paragrafi.front();

  // The title keeps its parentheses and backslash escaped and is never wrapped; unmapped characters
  // become "?" after the wrapping counted them once.
  const std::string titolo = "Title (a\\b) " + std::string(200, 't');
  // 93 letters, a space and one character the font cannot show make 95 characters, so they stay on
  // one line. The character is then written as "?".
  const std::string pdf = pdf_minimo_scrivi(titolo, {std::string(93, 'z') + " \xE4\xB8\xAD"});
  EXPECT_NE(pdf.find("Td (Title \\(a\\\\b\\) " + std::string(200, 't') + ") Tj"), std::string::npos);
  EXPECT_NE(pdf.find("(" + std::string(93, 'z') + " ?) '\nET"), std::string::npos);
  // With no body lines, the stream ends right after the first line move.
  EXPECT_NE(pdf_minimo_scrivi("T", {}).find("0 -12 Td\nET\nendstream"), std::string::npos);
}

// The English loop diagram must equal the stored reference file. Both languages are then written
// to disk, checked by qpdf, and converted to text with pdftotext to find their key phrases.
TEST(PdfMinimo, LoopDiagramMatchesGoldenAndReadsBack) {
  const std::string pdf = esempio_schema_loop_pdf(false);
  const fs::path oro = fs::path(QRV_TEST_DATA) / "esempio_schema_loop_en.pdf";
  EXPECT_EQ(pdf, test::file_byte(oro)) << "golden file changed: " << oro;

  // The process id in the folder name keeps concurrent test runs apart.
  const fs::path cartella = fs::temp_directory_path() / ("qrv-esempio-pdf-" + std::to_string(::getpid()));
  fs::create_directories(cartella);
  for (bool italiano : {false, true}) {
    const fs::path p = cartella / (italiano ? "it.pdf" : "en.pdf");
    ASSERT_TRUE(file_scrivi_atomico(p, esempio_schema_loop_pdf(italiano)));
    // qpdf exits with 0 only when it finds the file valid.
    EXPECT_EQ(std::system(("qpdf --check '" + p.string() + "' > /dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("pdftotext -layout -enc UTF-8 '" + p.string() + "' '" + p.string() + ".txt'").c_str()), 0);
    // Whitespace is collapsed so that phrases spread by the layout's spacing still match as plain
    // text.
    const std::string testo = test::spazi_riduci(test::file_byte(p.string() + ".txt"));
    const char* attesi_en[] = {"Loop diagram PT-1012A/B (example)", "separate impulse lines and junction boxes",
                               "channels AI-01 and AI-02 of SIS-LS-01", "DO-02 to undervoltage coil of K-100-M.",
                               "generated by Quorvel for the example project."};
    const char* attesi_it[] = {"Schema di loop PT-1012A/B (esempio)", "prese d'impulso separate",
                               "canali AI-01 e AI-02 di SIS-LS-01", "bobina di minima tensione di K-100-M.",
                               "generato da Quorvel per il progetto di esempio."};
    for (const char* a : italiano ? attesi_it : attesi_en) EXPECT_NE(testo.find(a), std::string::npos) << a << "\n" << testo;
  }
  fs::remove_all(cartella);
}

}  // namespace
}  // namespace qrv::db
