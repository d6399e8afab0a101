// The register's text helpers that need no project: the next revision of a safety document, the PDF
// literal escape of the example files (checked by reading a one-page PDF back with pdftotext), and the
// field helpers shared with the SRS records.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "qrv-base/file.h"
#include "qrv-db/documenti/documenti.h"
#include "qrv-db/documenti_sicurezza/documento_sicurezza.h"
#include "qrv-db/esempio/pdf_minimo.h"

using namespace qrv;
using namespace qrv::db;
namespace fs = std::filesystem;

namespace {

// Revision codes are trimmed and read as a whole number with an optional sign, then incremented
// and zero-padded to at least two digits. Anything not fully numeric restarts at "02". Tracing
// "+7": the sign is accepted, 7 + 1 = 8, and the result is padded to "08". The int64 maximum still
// increments to a longer number, but one digit more makes the input unreadable, so it gives "02".
// Negatives gain no leading zero ("-5" gives "-4"), yet "-1" gives "00".
TEST(Documenti, NextRevision) {
  const std::pair<const char*, const char*> casi[] = {
      {"01", "02"}, {"9", "10"},   {"99", "100"}, {" 3 ", "04"}, {"+7", "08"},  {"-1", "00"}, {"-5", "-4"},
      {"0", "01"},  {"", "02"},    {"A", "02"},   {"1.5", "02"}, {"2a", "02"},  {"+", "02"},  {"-", "02"},
      {"+-1", "02"}, {"9223372036854775807", "9223372036854775808"}, {"9223372036854775808", "02"},
      {"-9223372036854775808", "-9223372036854775807"},
  };
  for (const auto& [da, a] : casi) EXPECT_EQ(revisione_successiva(da), a) << da;
}

// Only '(', ')' and '\' are backslash-escaped among printable ASCII. Some multi-byte UTF-8
// sequences become a single three-digit octal escape, and one becomes the ASCII text "<->".
// Control characters, DEL, unmapped sequences and malformed bytes each become one '?'.
TEST(Documenti, PdfTextEscape) {
  const std::pair<std::string, std::string> casi[] = {
      {"a(b)c\\d", "a\\(b\\)c\\\\d"},
      {"Valve \xE2\x80\x93 90\xC2\xB0 (open)", "Valve \\226 90\\260 \\(open\\)"},
      {"\xE2\x80\x94\xE2\x80\x99", "\\227\\222"},
      {"\xC2\xA0\xC3\xBF", "\\240\\377"},
      {"a\tb\nc\x7F", "a?b?c?"},
      {"\xC2\x80\xC2\x9F", "??"},
      {"\xCE\xB1\xE2\x86\x94", "?<->"},
      {"\xFF", "?"},
      {"~ ", "~ "},
  };
  for (const auto& [da, a] : casi) EXPECT_EQ(testo_pdf_proteggi(da), a) << da;
}

TEST(Documenti, PdfTextEscapeReadsBackThroughPdftotext) {
  // The process id in the folder name keeps concurrent test runs from writing into the same
  // folder.
  const fs::path cartella = fs::temp_directory_path() / ("qrv-pdftesto-" + std::to_string(::getpid()));
  fs::create_directories(cartella);
  const std::string testo = "Valve \xE2\x80\x93 90\xC2\xB0 (open)";
  ASSERT_TRUE(file_scrivi_atomico(cartella / "p.pdf", pdf_minimo_scrivi(testo, {})));
  const std::string comando = "pdftotext -enc UTF-8 '" + (cartella / "p.pdf").string() + "' '" +
                              (cartella / "p.txt").string() + "'";
  // Requires the pdftotext tool on the PATH. std::system returns 0 only when the command ran and
  // exited successfully.
  ASSERT_EQ(std::system(comando.c_str()), 0);
  auto letto = file_leggi(cartella / "p.txt");
  ASSERT_TRUE(letto);
  // pdftotext ends the text line with a newline and the page with a form feed, so only the text
  // before the first of either is compared.
  EXPECT_EQ(letto->substr(0, letto->find_first_of("\n\f")), testo);
  fs::remove_all(cartella);
}

TEST(Documenti, FieldHelpers) {
  // Strings come back trimmed, numbers in their JSON form, and booleans, null, arrays, objects and
  // missing keys as an empty string.
  const RigaJson r = RigaJson::parse(R"({"a":"  x ","n":12,"f":1.5,"b":true,"z":null,"l":[1],"o":{}})");
  EXPECT_EQ(campo_testo_copia(r, "a"), "x");
  EXPECT_EQ(campo_testo_copia(r, "n"), "12");
  EXPECT_EQ(campo_testo_copia(r, "f"), "1.5");
  for (const char* k : {"b", "z", "l", "o", "missing"}) EXPECT_EQ(campo_testo_copia(r, k), "") << k;
  const RigaJson vuoti = RigaJson::parse(R"([null, " \t", ""])");
  // Null, a null pointer and whitespace-only strings count as empty. Zero, false, an empty array
  // and an empty object do not.
  for (const auto& v : vuoti) EXPECT_TRUE(valore_vuoto(&v)) << v;
  EXPECT_TRUE(valore_vuoto(nullptr));
  const RigaJson pieni = RigaJson::parse(R"([0, false, " x", [], {}])");
  for (const auto& v : pieni) EXPECT_FALSE(valore_vuoto(&v)) << v;
  // The bookkeeping keys id, global_uid and file_sha256 are always dropped, along with every
  // caller-named field ("status" here). Other keys survive, and an unknown table name yields no
  // result.
  auto filtrato = campi_tabella_filtra(
      "document", RigaJson::parse(R"({"id":1,"global_uid":"g","title":"t","status":"s","file_sha256":"h","x":1})"),
      {"status"});
  ASSERT_TRUE(filtrato);
  EXPECT_EQ(*filtrato, RigaJson::parse(R"({"title":"t","x":1})"));
  EXPECT_FALSE(campi_tabella_filtra("nope", RigaJson::object(), {}));
  // The subtype is matched case-sensitively and prefixed with "document_". Unknown subtypes give
  // nullopt.
  EXPECT_EQ(documento_sottotipo_tabella("manual"), "document_manual");
  EXPECT_EQ(documento_sottotipo_tabella("Manual"), std::nullopt);
  EXPECT_EQ(documento_sottotipo_tabella("photo"), std::nullopt);
}

}  // namespace
