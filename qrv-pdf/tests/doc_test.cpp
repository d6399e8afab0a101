// The document model's functions: language parsing, fixed texts, placeholders and the report number texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qrv-pdf/doc.h"

using namespace qrv;
using namespace qrv::pdf;

// The cases expect lingua_interpreta to give Italian when the text, after leading whitespace (a
// no-break space included) and ignoring case, begins with "it", whatever follows; a lone "i", an
// empty text or "it" later in the text all give English.
TEST(Lingua, ItalianOnlyWhenTextBeginsWithIt) {
  struct Caso {
    const char* testo;
    Lingua attesa;
  } casi[] = {{"it", Lingua::it},       {"IT", Lingua::it},       {"  IT-it \t", Lingua::it}, {"Italiano", Lingua::it},
              {"itx", Lingua::it},      {"\u00a0it", Lingua::it}, {"i", Lingua::en},          {"en-GB", Lingua::en},
              {"", Lingua::en},         {" t", Lingua::en},       {"xit", Lingua::en}};
  // The text is quoted in the failure message so that its leading and trailing spaces show.
  for (const auto& c : casi) EXPECT_EQ(lingua_interpreta(c.testo), c.attesa) << "'" << c.testo << "'";
}

TEST(TestiDocumento, BuiltInTextsUnlessTheDocumentCarriesItsOwn) {
  DocumentoPdf d = documento_pdf_nuovo();
  EXPECT_EQ(d.titolo, "Document");
  // A new document carries no texts of its own, so the built-in English ones come back with their
  // placeholders still unfilled.
  EXPECT_EQ(testi_documento_imposta(d).pagina, "Page {page} of {pages}");
  d.lingua = Lingua::it;
  auto it = testi_documento_imposta(d);
  // Page 3 of 12 fills {page} and {pages} in the Italian pattern.
  EXPECT_EQ(segnaposti_pagina_sostituisci(it.pagina, 3, 12), "Pagina 3 di 12");
  EXPECT_EQ(it.indice, "Indice");
  EXPECT_EQ(it.generato, "Generato da {user} il {date}");
  // Once the document holds its own texts, they are returned unchanged even though the language is
  // Italian.
  TestiDocumento propri{"p {page}", "i", "n", "d", "f", "g"};
  d.testi = propri;
  EXPECT_EQ(testi_documento_imposta(d), propri);
}

TEST(Segnaposti, EveryOccurrenceInOrder) {
  EXPECT_EQ(segnaposti_pagina_sostituisci("{page}/{pages} ({page})", 2, 10), "2/10 (2)");
  EXPECT_EQ(segnaposti_pagina_sostituisci("no placeholders", 1, 1), "no placeholders");
  // Numbers are written without thousands grouping and placed side by side: 1234567 then 0 gives
  // "12345670".
  EXPECT_EQ(segnaposti_pagina_sostituisci("{page}{pages}", 1234567, 0), "12345670");
  // "{date}" inside the user name is substituted too, since dates come after users.
  EXPECT_EQ(segnaposti_utente_data_sostituisci("By {user} on {date}", "Eve {date}", "2026-12-14"),
            "By Eve 2026-12-14 on 2026-12-14");
}

namespace {
// One value, its number of decimals, and the text expected in English and in Italian.
struct CasoNumero {
  double v;
  unsigned d;
  const char* en;
  const char* it;
};
}  // namespace

TEST(NumeroTesto, FixedDecimalsRoundTheShortestTextHalfUp) {
  CasoNumero casi[] = {
      {1234.5, 2, "1,234.50", "1.234,50"},
      {0.125, 2, "0.13", "0,13"},
      {0.045, 2, "0.05", "0,05"},
      {1.005, 2, "1.01", "1,01"},
      {999.995, 2, "1,000.00", "1.000,00"},
      {9.96, 1, "10.0", "10,0"},
      {0.5, 0, "1", "1"},
      {2.5, 0, "3", "3"},
      {-0.5, 0, "-1", "-1"},
      {-0.004, 2, "0.00", "0,00"},
      {0.1 + 0.2, 4, "0.3000", "0,3000"},
      {123456789, 0, "123,456,789", "123.456.789"},
      {-1234567.891, 3, "-1,234,567.891", "-1.234.567,891"},
      {0.0000001, 4, "0.0000", "0,0000"},
      {12, 4, "12.0000", "12,0000"},
      {99.5, 0, "100", "100"},
      {999999.5, 0, "1,000,000", "1.000.000"},
      {-0.0, 2, "0.00", "0,00"},
      {1e21, 0, "1,000,000,000,000,000,000,000", "1.000.000.000.000.000.000.000"},
      {std::nan(""), 4, "NaN", "NaN"},
      {std::numeric_limits<double>::infinity(), 2, "inf", "inf"},
      {-std::numeric_limits<double>::infinity(), 2, "-inf", "-inf"},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(numero_decimali_testo(c.v, c.d, Lingua::en), c.en) << c.v;
    EXPECT_EQ(numero_decimali_testo(c.v, c.d, Lingua::it), c.it) << c.v;
  }
}

TEST(NumeroTesto, ExponentFormRoundsTheExactValueTiesToEven) {
  CasoNumero casi[] = {
      {0.000015, 2, "1.50E-05", "1,50E-05"},   {12345.678, 2, "1.23E+04", "1,23E+04"},
      {0, 2, "0.00E+00", "0,00E+00"},          {-0.000123, 2, "-1.23E-04", "-1,23E-04"},
      {1e100, 2, "1.00E+100", "1,00E+100"},    {9.995, 2, "9.99E+00", "9,99E+00"},
      {250, 1, "2.5E+02", "2,5E+02"},          {0.0000000033, 0, "3E-09", "3E-09"},
      {1, 6, "1.000000E+00", "1,000000E+00"},  {-0.0, 2, "-0.00E+00", "-0,00E+00"},
      {5e-324, 2, "4.94E-324", "4,94E-324"},   {std::nan(""), 2, "NaN", "NaN"},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(numero_scientifico_testo(c.v, c.d, Lingua::en), c.en) << c.v;
    EXPECT_EQ(numero_scientifico_testo(c.v, c.d, Lingua::it), c.it) << c.v;
  }
}
