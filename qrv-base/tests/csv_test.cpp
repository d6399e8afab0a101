// Tests of the CSV layer: every field survives a write and a read exactly, the reader's line ends, blank
// lines and record positions, and malformed text giving errors that name their line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qrv-base/csv.h"
#include "qrv-base/file.h"

using namespace qrv;
namespace fs = std::filesystem;

namespace {

using Record = std::vector<std::string>;

std::string scrivi(const std::vector<Record>& record) {
  std::string out;
  ScrittoreCsv s([&](std::string_view b) -> EsitoVuoto {
    out.append(b);
    return {};
  });
  for (const Record& r : record) EXPECT_TRUE(s.record_scrivi(r).has_value());
  EXPECT_TRUE(s.svuota().has_value());
  return out;
}

std::vector<RecordCsv> leggi_tutto(std::string_view testo) {
  LettoreCsv l(testo);
  std::vector<RecordCsv> out;
  for (;;) {
    auto r = l.prossimo();
    EXPECT_TRUE(r.has_value()) << r.error().descrizione;
    if (!r || !r->has_value()) return out;
    out.push_back(std::move(**r));
  }
}

std::vector<Record> campi(const std::vector<RecordCsv>& record) {
  std::vector<Record> out;
  for (const auto& r : record) out.push_back(r.campi);
  return out;
}

}  // namespace

TEST(Csv, EveryFieldRoundTripsExactly) {
  const std::vector<Record> record = {
      {"device_type", "manufacturer", "model", "description"},
      {"input", "Acme, Inc.", "PT-100 \"HART\"", "line one\nline two"},
      {"  leading", "trailing  ", " both ", ""},
      {"", "", "", ""},
      {"cr\ronly", "crlf\r\nend", "\"", "\"\""},
      {"caff\xC3\xA8 \xE2\x82\xAC", "tab\there", ",", "end,"},
      {""},                           // one empty field: not a blank line
      {" "},                          // one blank: kept
      {"solo"},
  };
  const std::string testo = scrivi(record);
  EXPECT_EQ(campi(leggi_tutto(testo)), record);

  // A first field that starts like a byte-order mark is quoted, so the reader does not drop it.
  const std::vector<Record> bom = {{"\xEF\xBB\xBFid", "x"}, {"\xEF\xBB\xBFid", "y"}};
  const std::string testo_bom = scrivi(bom);
  EXPECT_EQ(testo_bom, "\"\xEF\xBB\xBFid\",x\n\xEF\xBB\xBFid,y\n");
  EXPECT_EQ(campi(leggi_tutto(testo_bom)), bom);
}

TEST(Csv, WriterQuotesOnlyWhereTheDialectSays) {
  EXPECT_EQ(scrivi({{"a b", "x,y", "q\"q", "", " s "}, {"r\rn", "l\nf"}, {""}}),
            "a b,\"x,y\",\"q\"\"q\",, s \n\"r\rn\",\"l\nf\"\n\"\"\n");
  std::string out;
  ScrittoreCsv s([&](std::string_view b) -> EsitoVuoto {
    out.append(b);
    return {};
  });
  auto vuoto = s.record_scrivi(std::vector<std::string>{});
  ASSERT_FALSE(vuoto.has_value());
  EXPECT_EQ(errore_da_csv(vuoto.error(), "library.csv_invalid").key, "library.csv_invalid");
}

TEST(Csv, WriterBuffersAndPassesOutputFailuresOn) {
  std::vector<std::size_t> blocchi;
  bool guasto = false;
  ScrittoreCsv s([&](std::string_view b) -> EsitoVuoto {
    if (guasto) return fallisce(errore_da_io_errno(28));
    blocchi.push_back(b.size());
    return {};
  });
  const std::vector<std::string> riga = {std::string(100, 'x'), "y"};
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(s.record_scrivi(riga).has_value());
  ASSERT_FALSE(blocchi.empty());
  for (std::size_t b : blocchi) EXPECT_GE(b, 8192u);
  guasto = true;
  for (int i = 0; i < 100; ++i) (void)s.record_scrivi(riga);
  auto r = s.svuota();
  ASSERT_FALSE(r.has_value());
  ErroreApp app = errore_da_csv(r.error(), "library.csv_invalid");
  EXPECT_EQ(app.key, "io.error");
  EXPECT_EQ(app.params.at("detail"), "No space left on device (os error 28)");
}

TEST(Csv, ReaderLineEndsBlankLinesAndPositions) {
  // LF, CR and CRLF end records; blank lines are skipped and not counted; a quoted line break moves the
  // line but not the record; the last record needs no line end; a leading byte-order mark is skipped.
  const std::string testo = "\xEF\xBB\xBFh1,h2\r\n\r\na,b\rc,\"d\r\ne\"\n\n\n\"f\",g\nlast,";
  auto record = leggi_tutto(testo);
  ASSERT_EQ(record.size(), 5u);
  const std::vector<Record> attesi = {{"h1", "h2"}, {"a", "b"}, {"c", "d\r\ne"}, {"f", "g"}, {"last", ""}};
  EXPECT_EQ(campi(record), attesi);
  const std::size_t numeri[] = {1, 2, 3, 4, 5}, righe[] = {1, 3, 4, 8, 9};
  for (std::size_t i = 0; i < record.size(); ++i) {
    EXPECT_EQ(record[i].numero, numeri[i]) << i;
    EXPECT_EQ(record[i].riga, righe[i]) << i;
  }
  EXPECT_TRUE(leggi_tutto("").empty());
  EXPECT_TRUE(leggi_tutto("\n\r\n\r").empty());
  EXPECT_EQ(campi(leggi_tutto("\"\"")), std::vector<Record>{{""}});
}

TEST(Csv, MalformedTextGivesErrorsWithLineNumbers) {
  struct Caso {
    const char* testo;
    std::size_t riga, record;
    const char* descrizione;
  } casi[] = {
      {"a,b\"c\n", 1, 1, "line 1 (record 1, field 2): a double quote inside an unquoted field"},
      {"h\n\nx, \"y\"\n", 3, 2, "line 3 (record 2, field 2): a double quote inside an unquoted field"},
      {"h\n\"ab\"c,d\n", 2, 2, "line 2 (record 2, field 1): unexpected text after the closing quote"},
      {"h\nx,\"open\n\"\"still\n", 2, 2, "line 2 (record 2, field 2): the quoted field is never closed"},
      {"1\n2\n\n\"a\nb\"x\n", 5, 3, "line 5 (record 3, field 1): unexpected text after the closing quote"},
      {",,,,,\n", 1, 1, "line 1 (record 1): more than 4 fields in one record"},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.testo);
    LettoreCsv l(c.testo, 4);
    EsitoCsv<std::optional<RecordCsv>> r;
    do r = l.prossimo();
    while (r.has_value() && r->has_value());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().descrizione, c.descrizione);
    EXPECT_EQ(r.error().riga, c.riga);
    EXPECT_EQ(r.error().record, c.record);
    ErroreApp app = errore_da_csv(r.error(), "library.csv_invalid");
    EXPECT_EQ(app.key, "library.csv_invalid");
    EXPECT_EQ(app.params.at("detail"), c.descrizione);
    // The reader does not step over a fault: asking again gives the same error.
    auto ancora = l.prossimo();
    ASSERT_FALSE(ancora.has_value());
    EXPECT_EQ(ancora.error().descrizione, c.descrizione);
  }
}

TEST(Csv, HandMadeLibraryFileReadsAndWritesBackInOurForm) {
  // A file as a spreadsheet might leave it: quoted commas and quotes, a line break inside a field, a CRLF
  // record end, blanks around values, empty fields. Written again it differs only in that record end.
  auto testo = file_leggi(fs::path(QRV_TEST_DATA) / "csv" / "libreria.csv");
  ASSERT_TRUE(testo.has_value());
  auto record = leggi_tutto(*testo);
  ASSERT_EQ(record.size(), 4u);
  for (const auto& r : record) EXPECT_EQ(r.campi.size(), 30u) << r.numero;
  EXPECT_EQ(record[1].campi[3], "Pressure transmitter, 4-20 mA \"HART\"");
  EXPECT_EQ(record[2].campi[2], "PLC\nmulti-line");
  EXPECT_EQ(record[3].campi[1], "  Spazi ");
  EXPECT_EQ(record[3].riga, 5u);
  std::string atteso = *testo;
  atteso.replace(atteso.find("\r\n"), 2, "\n");
  EXPECT_EQ(scrivi(campi(record)), atteso);
}
