// Layout on a live layout state: measurement, emphasis, line breaking, headings at the foot of a page,
// tables (two-up form, weights, minimum widths, rows taller than a page, words longer than a column, empty
// tables), the label/value grid, and the fixed advances of the other blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "qrv-pdf/render/impaginazione.h"
#include "qrv-pdf/tests/immagini_prova.h"

using namespace qrv;
using namespace qrv::pdf;

namespace {

// A rendering in progress on a portrait (or landscape) page whose first header has been drawn.
struct Banco {
  std::string uscita;
  DocumentoPdf documento = documento_pdf_nuovo();
  PdfDocumento pdf;
  ImpaginazionePdf st;

  explicit Banco(bool orizzontale = false)
      : pdf([this](std::string_view s) { uscita.append(s); return true; }, "prova", "D:20260101000000+00'00'") {
    documento.orizzontale = orizzontale;
    st.W = orizzontale ? 297 : 210;
    st.H = orizzontale ? 210 : 297;
    pdf.pagina_aggiungi(st.W, st.H);
    st.facce = std::move(*facce_incorporate_leggi());
    st.pdf = &pdf;
    st.documento = &documento;
    st.testi = testi_documento_imposta(documento);
    pagina_nuova(st, nullptr);
  }
  std::size_t pagine() const { return pdf.numero_pagine(); }
  double fondo() const { return st.H - 18; }
};

std::string testo_righe(const Riga& r) {
  std::string s;
  for (const auto& seg : r) s += seg.testo;
  return s;
}

const StileTesto kNormale = stile(9, kCorpo);

}  // namespace

TEST(Misura, AdvancesOfTheEmbeddedFaces) {
  Banco b;
  EXPECT_EQ(larghezza_testo(b.st, "", kNormale), 0);
  // Liberation Sans Regular: "a" advances 1139 of 2048 units; Bold "a" 1139 as well, "W" 1933 / 1933.
  EXPECT_NEAR(larghezza_testo(b.st, "a", stile(10, kCorpo)), 1139 * 10.0 / 2048 * 0.352778, 1e-9);
  EXPECT_NEAR(larghezza_testo(b.st, "aa", stile(20, kCorpo)), 4 * larghezza_testo(b.st, "a", stile(10, kCorpo)),
              1e-9);
  // A character the face lacks is measured as the missing-glyph mark, not skipped.
  EXPECT_GT(larghezza_testo(b.st, "\U0001F600", kNormale), 0);
}

TEST(Enfasi, MarkersToggleAndNeedNotBalance) {
  using F = FrammentoTesto;
  EXPECT_EQ(enfasi_interpreta("a**b**c"), (std::vector<F>{{"a", false, false}, {"b", true, false}, {"c", false, false}}));
  EXPECT_EQ(enfasi_interpreta("a_b"), (std::vector<F>{{"a", false, false}, {"b", false, true}}));
  EXPECT_EQ(enfasi_interpreta("snake_case_name"),
            (std::vector<F>{{"snake", false, false}, {"case", false, true}, {"name", false, false}}));
  EXPECT_EQ(enfasi_interpreta("**open"), (std::vector<F>{{"open", true, false}}));
  EXPECT_EQ(enfasi_interpreta("***x***"), (std::vector<F>{{"x", true, true}}));
  EXPECT_TRUE(enfasi_interpreta("").empty());
  EXPECT_TRUE(enfasi_interpreta("****").empty());
}

TEST(RigheSpezza, LineFeedsEmptyTextAndSpaces) {
  Banco b;
  const double parola = larghezza_testo(b.st, "word", kNormale), spazio = larghezza_testo(b.st, " ", kNormale);
  struct Caso {
    std::string testo;
    double larghezza;
    std::vector<std::string> righe;  // "" = a line without text
  } casi[] = {
      {"", 100, {""}},
      {"abc\n", 100, {"abc", ""}},
      {"a\n\nb", 100, {"a", "", "b"}},
      // Leading and trailing spaces never show; every white-space character counts as one space.
      {"   lead\ttab\u00a0nbsp   ", 100, {"lead tab nbsp"}},
      {"word word word", 2 * parola + 2 * spazio + 0.01, {"word word", "word"}},
      // A word is measured with its trailing space: the second word would fit only without it, so it wraps,
      // while the last word (no trailing space) fits after it.
      {"word word word", 2 * parola + spazio + 0.01, {"word", "word word"}},
      // A word that fills the line leaves its trailing spaces behind, not a blank line.
      {"word   word", parola + spazio, {"word", "word"}},
      {"word word", parola + spazio / 2, {"word", "word"}},
  };
  for (const auto& c : casi) {
    std::vector<std::string> ottenute;
    for (const auto& r : righe_spezza(b.st, {SegmentoTesto{c.testo, kNormale}}, c.larghezza)) {
      ottenute.push_back(testo_righe(r));
    }
    EXPECT_EQ(ottenute, c.righe) << "'" << c.testo << "'";
  }
}

TEST(RigheSpezza, WordLongerThanTheLineBreaksAtCharactersAsFullAsPossible) {
  Banco b;
  std::string url = "https://example.invalid/";
  while (url.size() < 300) url += "segment" + std::to_string(url.size()) + "/";
  url.resize(300);
  auto righe = righe_spezza(b.st, {SegmentoTesto{url, kNormale}}, 100);
  ASSERT_GT(righe.size(), 2u);
  std::string unito;
  for (std::size_t i = 0; i < righe.size(); ++i) {
    std::string t = testo_righe(righe[i]);
    unito += t;
    double w = larghezza_testo(b.st, t, kNormale);
    EXPECT_LE(w, 100 + 1e-9) << i;
    if (i + 1 < righe.size()) {
      std::string prossimo = testo_righe(righe[i + 1]).substr(0, 1);
      EXPECT_GT(w + larghezza_testo(b.st, prossimo, kNormale), 100) << "line " << i << " not as full as possible";
    }
  }
  EXPECT_EQ(unito, url);
  // A single character wider than the line is placed anyway, one per line.
  auto stretto = righe_spezza(b.st, {SegmentoTesto{"WW", kNormale}}, 0.5);
  ASSERT_EQ(stretto.size(), 2u);
  EXPECT_EQ(testo_righe(stretto[0]), "W");
}

TEST(RigheSpezza, RunsOfOneStyleMergeAndStylesStaySeparate) {
  Banco b;
  StileTesto grassetto = stile(9, kCorpo, true);
  auto uno = righe_spezza(b.st, {{"one ", kNormale}, {"two", kNormale}}, 100);
  ASSERT_EQ(uno.size(), 1u);
  ASSERT_EQ(uno[0].size(), 1u);
  EXPECT_EQ(uno[0][0].testo, "one two");
  auto tre = righe_spezza(b.st, {{"a ", kNormale}, {"bold", grassetto}, {" c", kNormale}}, 100);
  ASSERT_EQ(tre[0].size(), 3u);
  EXPECT_EQ(tre[0][1].stile, grassetto);
  // A "\n" segment forces a break.
  EXPECT_EQ(righe_spezza(b.st, {{"a", kNormale}, {"\n", kNormale}, {"b", kNormale}}, 100).size(), 2u);
}

// What is left of a text from any of its lines breaks again: at the same width into the same lines, at
// another width into lines that hold the same characters in the same styles.
TEST(RigheSpezza, WhatIsLeftBreaksAgainForAnotherWidth) {
  Banco b;
  const StileTesto grassetto = stile(9, kCorpo, true);
  std::string url = "https://example.invalid/";
  for (int i = 0; i < 12; ++i) url += "seg00" + std::to_string(i);
  const std::vector<SegmentoTesto> segmenti{{"Perché   l'unità — ", kNormale},
                                            {"grassetto lungo ", grassetto},
                                            {"a capo\n\nriga vuota prima " + url + " fine\n", kNormale},
                                            {"ultima", grassetto}};
  auto pieni = [](const std::vector<Riga>& righe, std::size_t da) {
    std::string s;
    for (std::size_t i = da; i < righe.size(); ++i) {
      for (const auto& seg : righe[i]) {
        for (char c : seg.testo) {
          if (c != ' ') s += seg.stile.grassetto ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        }
      }
      s += '|';
    }
    return s;
  };
  const TestoARighe t = testo_a_righe(b.st, segmenti, 40);
  ASSERT_GT(t.righe.size(), 8u);
  ASSERT_EQ(t.inizi.size(), t.righe.size());
  for (std::size_t k = 0; k < t.righe.size(); ++k) {
    TestoARighe stesso = t;
    testo_rispezza(b.st, stesso, k, 40);
    ASSERT_EQ(stesso.righe.size(), t.righe.size() - k) << k;
    for (std::size_t i = 0; i < stesso.righe.size(); ++i) {
      EXPECT_EQ(testo_righe(stesso.righe[i]), testo_righe(t.righe[k + i])) << "from line " << k << ", line " << i;
    }
    TestoARighe largo = t;
    testo_rispezza(b.st, largo, k, 70);
    std::string atteso = pieni(t.righe, k), ottenuto = pieni(largo.righe, 0);
    std::erase(atteso, '|');
    std::erase(ottenuto, '|');
    EXPECT_EQ(ottenuto, atteso) << "from line " << k;
  }
  // Past the last line nothing is left; sizes follow the factor given.
  TestoARighe finito = t;
  testo_rispezza(b.st, finito, t.righe.size(), 40);
  EXPECT_TRUE(finito.righe.empty());
  TestoARighe piccolo = t;
  testo_rispezza(b.st, piccolo, 0, 40, 0.5);
  EXPECT_DOUBLE_EQ(piccolo.righe[0][0].stile.dimensione, 4.5);
}

TEST(RigaDisegna, AlignmentsPlaceTheLineInItsBox) {
  Banco b;
  Riga r{SegmentoTesto{"Total", kNormale}};
  double t = larghezza_testo(b.st, "Total", kNormale);
  EXPECT_NEAR(riga_disegna(b.st, r, 0, 20, 50, 80), 20 + t, 1e-9);
  EXPECT_NEAR(riga_disegna(b.st, r, 1, 20, 50, 80), 20 + (80 - t) / 2 + t, 1e-9);
  EXPECT_NEAR(riga_disegna(b.st, r, 2, 20, 50, 80), 100, 1e-9);
  EXPECT_EQ(riga_disegna(b.st, {}, 2, 20, 50, 80), 20);
  EXPECT_NEAR(testo_blocco_disegna(b.st, "", kNormale, 0, 15, 50, 100), altezza_dimensione(9), 1e-12);
}

TEST(Titolo, HeadingThatFitsOnlyWithoutItsFollowingSpaceMovesToTheNextPage) {
  Banco b;
  const StileTesto s = stile(13, kTitoli, true);
  const double h = altezza_dimensione(13);
  // Room for the heading and 19 mm after it: not enough.
  b.st.cursore = b.fondo() - h - 19;
  titolo_disegna(b.st, "Heading", s, 0, 2);
  EXPECT_EQ(b.pagine(), 2u);
  EXPECT_NEAR(b.st.cursore, 20 + h + 2, 1e-9);
  // Room for the heading and 20 mm, but not for the 2 mm after it as well: the 20 mm count from below
  // the space after the heading, so it moves.
  b.st.cursore = b.fondo() - h - 20 - 1;
  titolo_disegna(b.st, "Heading", s, 0, 2);
  EXPECT_EQ(b.pagine(), 3u);
  // Room for the heading, the space after it and exactly 20 mm: it stays.
  b.st.cursore = b.fondo() - h - 2 - 20;
  titolo_disegna(b.st, "Heading", s, 0, 2);
  EXPECT_EQ(b.pagine(), 3u);
}

TEST(Paragrafo, BreaksPagesBetweenLines) {
  Banco b;
  std::string lungo;
  for (int i = 0; i < 40; ++i) lungo += "line " + std::to_string(i) + "\n";
  b.st.cursore = b.fondo() - 3 * altezza_dimensione(9) - 0.1;
  blocco_pdf_disegna(b.st, blocco::Paragrafo{{{lungo, false, false}}}, false);
  EXPECT_EQ(b.pagine(), 2u);
  // 41 lines (the trailing line feed gives an empty last line): 3 stay on page 1, 38 go to page 2.
  EXPECT_NEAR(b.st.cursore, 20 + 38 * altezza_dimensione(9) + 1.5, 1e-9);
}

TEST(Tabella, TwoUpFormOfShortNarrowTables) {
  blocco::Tabella t;
  t.intestazioni = {"Code", "Name"};
  for (int i = 1; i <= 9; ++i) t.righe.push_back({"C" + std::to_string(i), "N" + std::to_string(i)});
  auto d = tabella_forma(t);
  EXPECT_EQ(d.intestazioni, (std::vector<std::string>{"Code", "Name", "Code", "Name"}));
  ASSERT_EQ(d.righe.size(), 5u);
  EXPECT_EQ(d.righe[0], (std::vector<std::string>{"C1", "N1", "C6", "N6"}));
  EXPECT_EQ(d.righe[3], (std::vector<std::string>{"C4", "N4", "C9", "N9"}));
  EXPECT_EQ(d.righe[4], (std::vector<std::string>{"C5", "N5", "", ""}));

  t.righe.resize(7);
  EXPECT_EQ(tabella_forma(t).intestazioni.size(), 2u);
  blocco::Tabella tre;
  tre.intestazioni = {"a", "b", "c"};
  tre.righe.assign(20, {"1", "2", "3"});
  EXPECT_EQ(tabella_forma(tre).righe.size(), 20u);

  blocco::Tabella una;
  una.intestazioni = {"Only"};
  una.larghezze = {5, 7};
  una.sfondi = {{Colore{1, 2, 3}}};
  for (int i = 0; i < 8; ++i) una.righe.push_back({std::to_string(i)});
  auto u = tabella_forma(una);
  ASSERT_EQ(u.righe.size(), 4u);
  EXPECT_EQ(u.righe[0], (std::vector<std::string>{"0", "4"}));
  EXPECT_EQ(u.larghezze, (std::vector<std::uint64_t>{5, 5}));
  EXPECT_EQ(u.sfondi[0][0], (Colore{1, 2, 3}));
  EXPECT_FALSE(u.sfondi[0][1].has_value());
}

TEST(Tabella, ColumnWidthsFromWeightsAndWidestWords) {
  Banco b;
  auto larghezze = [&](std::vector<std::string> h, std::vector<std::uint64_t> pesi,
                       std::vector<std::vector<std::string>> righe = {}) {
    blocco::Tabella t;
    t.intestazioni = std::move(h);
    t.larghezze = std::move(pesi);
    t.righe = std::move(righe);
    return tabella_larghezze(b.st, t, false);
  };
  auto uguali = larghezze({"a", "b", "c"}, {1, 2});
  for (double w : uguali) EXPECT_NEAR(w, 60, 1e-9);
  auto pesate = larghezze({"a", "b", "c"}, {0, 0, 3});
  EXPECT_NEAR(pesate[0], 36, 1e-9);
  EXPECT_NEAR(pesate[2], 108, 1e-9);
  // A 60 mm word of more than 40 characters (an address, say) sets a minimum of 45 + 3.6 mm, which the
  // narrow weight would not give; a code of 40 characters or fewer counts whole.
  std::string parola;
  while (larghezza_testo(b.st, parola, stile(8, kCorpo)) < 60) parola += "i";
  ASSERT_GT(parola.size(), 40u);
  auto minima = larghezze({"a", "b"}, {1, 20}, {{parola, "x"}});
  EXPECT_NEAR(minima[0], 48.6, 1e-9);
  EXPECT_NEAR(minima[1], 180 - 48.6, 1e-9);
  std::string codice;
  while (larghezza_testo(b.st, codice, stile(8, kCorpo)) < 60) codice += "M";
  ASSERT_LE(codice.size(), 40u);
  auto intera = larghezze({"a", "b"}, {1, 20}, {{codice, "x"}});
  EXPECT_NEAR(intera[0], larghezza_testo(b.st, codice, stile(8, kCorpo)) + 3.6, 1e-9);
  // Minimums adding up to more than the content width shrink together in proportion.
  std::vector<std::string> h(7, "h");
  std::vector<std::string> riga(7, codice);
  auto strette = larghezze(h, {}, {riga});
  double somma = 0;
  for (double w : strette) {
    EXPECT_NEAR(w, 180.0 / 7, 1e-9);
    somma += w;
  }
  EXPECT_NEAR(somma, 180, 1e-9);
  // Only the first line of a cell counts, and Markdown asterisks are not measured.
  EXPECT_NEAR(larghezza_parola_massima(b.st, "ab\nMMMMMMMMMMMMMMMMMMMM", stile(8, kCorpo), false),
              larghezza_testo(b.st, "MMMMMMMMMMMMMMMMMMMM", stile(8, kCorpo)), 1e-9);
  EXPECT_NEAR(larghezza_parola_massima(b.st, "**bold**", stile(8, kCorpo), true),
              larghezza_testo(b.st, "bold", stile(8, kCorpo)), 1e-9);
}

// The text sizes that a drawing set with " Tf" in the current page's operators.
std::vector<double> dimensioni_usate(const std::string& operatori) {
  std::vector<double> out;
  for (std::size_t p = operatori.find(" Tf"); p != std::string::npos; p = operatori.find(" Tf", p + 1)) {
    const std::size_t da = operatori.rfind(' ', p - 1) + 1;
    out.push_back(std::stod(operatori.substr(da, p - da)));
  }
  return out;
}

TEST(Tabella, SmallerTextStopsAtSevenPointsInHeaderAndBody) {
  // From a table that fits at its usual sizes to one too wide even at the smallest: each drawn text size,
  // header, main and secondary lines, is 7 points or more, and the main lines stay the largest.
  for (std::size_t n : {6u, 9u, 10u, 11u, 12u, 13u, 14u, 18u}) {
    SCOPED_TRACE(n);
    Banco b;
    blocco::Tabella t;
    for (std::size_t i = 0; i < n; ++i) t.intestazioni.push_back("Checksum" + std::to_string(i));
    t.righe.assign(3, std::vector<std::string>(n, "2024-10-15\nnote"));
    b.pdf.contenuto().clear();
    const MisureTabella m = tabella_misure(b.st, t, false);
    blocco_pdf_disegna(b.st, t, false);
    const auto dimensioni = dimensioni_usate(b.pdf.contenuto());
    ASSERT_FALSE(dimensioni.empty());
    // Sizes are written with three decimals.
    EXPECT_GE(*std::min_element(dimensioni.begin(), dimensioni.end()), kDimensioneMinima) << "scale " << m.scala;
    EXPECT_NEAR(*std::max_element(dimensioni.begin(), dimensioni.end()), std::max(7.0, 8 * m.scala), 1e-3);
  }
}

TEST(Tabella, CodesAndDatesKeepTheirWidthWhileTheTableHasRoom) {
  // The longest SIF code a project accepts is wider than 45 mm at 8 points: its column holds it whole on
  // either page, while the other columns share the rest by their weights.
  const std::string codice = "ABCDEFGHIJ-KLMNOPQR00-SIF000";
  for (bool orizzontale : {false, true}) {
    Banco b(orizzontale);
    const double parola = larghezza_testo(b.st, codice, stile(8, kCorpo));
    ASSERT_GT(parola, 45);
    blocco::Tabella t;
    t.intestazioni = {"SIF", "Demands", "Rate", "Assumed", "Trips", "Comment"};
    t.larghezze = {3, 2, 2, 2, 2, 10};
    t.righe = {{codice, "3", "0.5", "0.1", "1", "Above the design assumption"}, {"SIF002", "0", "0", "0.1", "0", ""}};
    const MisureTabella m = tabella_misure(b.st, t, false);
    EXPECT_TRUE(m.parole_intere);
    EXPECT_GE(m.larghezze[0], parola + 3.6 - 1e-9);
    EXPECT_EQ(righe_spezza(b.st, {SegmentoTesto{codice, stile(8 * m.scala, kCorpo)}}, m.larghezze[0] - 3).size(), 1u);
  }
}

TEST(Tabella, EmptyTablesAndHeaderOnlyTables) {
  Banco b;
  double prima = b.st.cursore;
  blocco::Tabella senza;
  senza.righe = {{"ignored"}};
  blocco_pdf_disegna(b.st, senza, false);
  EXPECT_EQ(b.st.cursore, prima);
  blocco::Tabella sola;
  sola.intestazioni = {"A", "B"};
  blocco_pdf_disegna(b.st, sola, false);
  EXPECT_NEAR(b.st.cursore, prima + altezza_dimensione(7.5) + 2.8 + 3, 1e-9);
  EXPECT_FALSE(b.st.tabella_aperta.has_value());
}

TEST(Tabella, RowTallerThanAPageGoesOnOverPagesUnderItsHeader) {
  Banco b;
  blocco::Tabella t;
  t.intestazioni = {"Item", "Notes"};
  std::string alta = "first";
  for (int i = 0; i < 90; ++i) alta += "\nline " + std::to_string(i);
  t.righe = {{"short", "row"}, {"tall", alta}, {"after", "row"}};
  const double prima = b.st.cursore;
  blocco_pdf_disegna(b.st, t, false);
  // The tall row starts under the short one on page 1 and ends on page 2, under the repeated header,
  // where the next row follows it; no piece reaches below the content area.
  EXPECT_EQ(b.pagine(), 2u);
  const double intestazione = altezza_dimensione(7.5) + 2.8;
  const double riga = 3.44311328 + 1.8;
  const double sulla_prima = b.fondo() - (prima + intestazione + riga);
  const double tutta = 3.44311328 + 90 * altezza_dimensione(7);
  EXPECT_GT(b.st.cursore, 20 + intestazione + (tutta - sulla_prima) + riga);
  EXPECT_LE(b.st.cursore, b.fondo() + 3);
}

// A table header is never left alone at the foot of a page: it starts on the next page together with its
// first row; and a heading stays with the start of the table after it.
TEST(Tabella, HeaderAndFirstRowStartTogetherAndAHeadingStaysWithThem) {
  blocco::Tabella t;
  t.intestazioni = {"Deviation", "Causes"};
  t.righe = {{"More pressure", "one\ntwo\nthree\nfour\nfive\nsix\nseven"}};
  const double intestazione = altezza_dimensione(7.5) + 2.8;
  const double riga = 3.44311328 + 6 * altezza_dimensione(7) + 1.8;
  {
    Banco b;
    EXPECT_NEAR(tabella_altezza_avvio(b.st, t, false), intestazione + riga, 1e-9);
    // 16 mm are left: room for the header, not for the header and the first row.
    b.st.cursore = b.fondo() - 16;
    blocco_pdf_disegna(b.st, t, false);
    EXPECT_EQ(b.pagine(), 2u);
    EXPECT_NEAR(b.st.cursore, 20 + intestazione + riga + 3, 1e-9);
  }
  {
    Banco b;
    const blocco::Titolo h{"Node N2", 3};
    const double titolo = 2 + altezza_dimensione(9.5) + 1.2;
    // Room for the heading and its usual 20 mm, not for the heading with the table's start.
    b.st.cursore = b.fondo() - titolo - 21;
    blocchi_disegna(b.st, {h, t}, 0, false);
    EXPECT_EQ(b.pagine(), 2u);
    // The heading and the table start together at the top of page 2 (the space before is lost there).
    EXPECT_NEAR(b.st.cursore, 20 + altezza_dimensione(9.5) + 1.2 + intestazione + riga + 3, 1e-9);
  }
}

TEST(Tabella, WordLongerThanItsColumnWrapsInsideTheCell) {
  Banco b;
  blocco::Tabella t;
  t.intestazioni = {"Id", "Reference", "Status"};
  std::string url(200, 'x');
  t.righe = {{"1", url, "open"}};
  t.larghezze = {1, 1, 10};
  auto w = tabella_larghezze(b.st, t, false);
  EXPECT_NEAR(w[1], 48.6, 1e-9);  // capped minimum, well below the word's width
  double prima = b.st.cursore;
  blocco_pdf_disegna(b.st, t, false);
  std::size_t righe = righe_spezza(b.st, {SegmentoTesto{url, stile(8, kCorpo)}}, w[1] - 3).size();
  EXPECT_GT(righe, 3u);
  EXPECT_NEAR(b.st.cursore - prima, altezza_dimensione(7.5) + 2.8 + righe * 3.44311328 + 1.8 + 3, 1e-9);
}

TEST(Tabella, DarkCellColoursTurnTextWhite) {
  // Luminance of #dc2626 is about 92.4 (white text), of #fef3c7 about 241.3 (dark text stays).
  EXPECT_LT(0.299 * 0xdc + 0.587 * 0x26 + 0.114 * 0x26, 140);
  Banco b;
  blocco::Tabella t;
  t.intestazioni = {"Status", "Other"};
  t.righe = {{"failed", "ok"}};
  t.sfondi = {{Colore{0xdc, 0x26, 0x26}, Colore{0xfe, 0xf3, 0xc7}}};
  b.pdf.contenuto().clear();
  blocco_pdf_disegna(b.st, t, false);
  const std::string& c = b.pdf.contenuto();
  // White fill set just before the text of the dark cell, dark body colour for the light one.
  EXPECT_NE(c.find("1 1 1 rg\n"), std::string::npos);
  EXPECT_NE(c.find("0.1176 0.1608 0.2314 rg\n"), std::string::npos);
}

TEST(Campi, ColumnCountAndRowsFollowWhatFits) {
  const double riga = 3.44311328 + 1.8;          // one line per value
  const double doppia = 2 * 3.44311328 + 1.8;    // a value with a line break
  auto avanzamento = [](std::vector<CoppiaTesto> voci) {
    Banco b;
    double prima = b.st.cursore;
    blocco_pdf_disegna(b.st, blocco::Campi{std::move(voci)}, false);
    return b.st.cursore - prima;
  };
  std::vector<CoppiaTesto> sei{{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}, {"E", "5"}, {"F", "6"}};
  EXPECT_NEAR(avanzamento(sei), 2 * riga + 3, 1e-9);
  // Four of six fit: three columns stay, the two others are drawn alone where they occur.
  auto due = sei;
  due[2].valore = "x\ny";
  due[5].valore = "x\ny";
  EXPECT_NEAR(avanzamento(due), riga + doppia + riga + doppia + 3, 1e-9);
  // Three of six do not fit: every pair gets a full-width row.
  auto tre = due;
  tre[0].valore = "x\ny";
  EXPECT_NEAR(avanzamento(tre), 3 * riga + 3 * doppia + 3, 1e-9);
  // Four fitting pairs: a row of three and a row with one pair and two empty slots.
  EXPECT_NEAR(avanzamento({{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}}), 2 * riga + 3, 1e-9);
  EXPECT_EQ(avanzamento({}), 0);
}

TEST(Blocchi, FixedAdvancesAndPageRules) {
  {
    Banco b;
    double prima = b.st.cursore;
    blocco_pdf_disegna(b.st, blocco::Firme{{"Prepared", "Checked", "Approved"}}, false);
    EXPECT_NEAR(b.st.cursore - prima, 43, 1e-9);
    prima = b.st.cursore;
    blocco_pdf_disegna(b.st, blocco::Riquadri{{{"a", "1"}, {"b", "   "}}}, false);
    EXPECT_NEAR(b.st.cursore - prima, 27, 1e-9);
    prima = b.st.cursore;
    blocco_pdf_disegna(b.st, blocco::Firme{}, false);
    blocco_pdf_disegna(b.st, blocco::Riquadri{}, false);
    EXPECT_EQ(b.st.cursore, prima);
    blocco_pdf_disegna(b.st, blocco::Elenco{}, false);
    EXPECT_NEAR(b.st.cursore - prima, 1.5, 1e-9);
  }
  {
    Banco b;
    b.st.cursore = b.fondo() - 5;
    blocco_pdf_disegna(b.st, blocco::Spazio{5}, false);  // no page check
    EXPECT_NEAR(b.st.cursore, b.fondo() + 15, 1e-9);
    EXPECT_EQ(b.pagine(), 1u);
  }
  {
    Banco b;
    b.st.cursore = b.fondo() - 100;
    std::vector<CoppiaTesto> righe(30, CoppiaTesto{"row", "1"});
    blocco_pdf_disegna(b.st, blocco::Riepilogo{righe, "Total", "30"}, false);
    EXPECT_EQ(b.pagine(), 2u);
    EXPECT_NEAR(b.st.cursore, 20 + 1.5 + 30 * 7 + 18.5, 1e-9);
  }
  {
    Banco b;
    blocco_pdf_disegna(b.st, blocco::NuovaPagina{}, false);
    blocco_pdf_disegna(b.st, blocco::NuovaPagina{}, false);
    EXPECT_EQ(b.pagine(), 3u);
    EXPECT_EQ(b.st.cursore, 20);
  }
  {
    Banco b;
    double prima = b.st.cursore;
    std::string png = prova::png_crea(1200, 600, [](auto, auto) { return std::array<std::uint8_t, 4>{9, 9, 9, 255}; });
    blocco_pdf_disegna(b.st, blocco::Immagine{png, ""}, false);
    EXPECT_NEAR(b.st.cursore - prima, 30 + 1 + 2, 1e-9);
    prima = b.st.cursore;
    blocco_pdf_disegna(b.st, blocco::Immagine{"not an image", "Caption"}, false);
    EXPECT_NEAR(b.st.cursore - prima, altezza_dimensione(8) + 2, 1e-9);
  }
}

// A box value is never cut: a value too long for its box wraps and every box of the set grows with it; a
// label kept on one line ends with an ellipsis when it is shortened.
TEST(Riquadri, LongValuesWrapAndTheBoxesGrowLongLabelsEndWithAnEllipsis) {
  Banco b;
  double prima = b.st.cursore;
  const std::string pericolo = "HZ001 \u2014 Overpressure of compressor K-100 discharge piping";
  blocco_pdf_disegna(b.st, blocco::Riquadri{{{"Matrix", "CE-001"},
                                             {"Revision", "01"},
                                             {"Hazard", pericolo},
                                             {"SIL", "2"},
                                             {"Status", "Approved"}}},
                     false);
  const auto righe = righe_spezza(b.st, {SegmentoTesto{pericolo, stile(11, kCorpo)}}, 180.0 / 5 - 6);
  ASSERT_GT(righe.size(), 2u);
  EXPECT_NEAR(b.st.cursore - prima, 27 + righe.size() * altezza_dimensione(11) + 3 - 11, 1e-9);

  const StileTesto s = stile(8, kTitoli, true);
  EXPECT_EQ(testo_accorciato(b.st, "Risk level", s, 30), "Risk level");
  const std::string corto = testo_accorciato(b.st, "Maximum allowed spurious trip rate of the function", s, 30);
  EXPECT_TRUE(corto.ends_with("\u2026")) << corto;
  EXPECT_LE(larghezza_testo(b.st, corto, s), 30);
  EXPECT_TRUE(std::string("Maximum allowed spurious trip rate of the function").starts_with(corto.substr(0, corto.size() - 3)));
}

TEST(Immagine, LogoIsFittedIntoItsBoxAndCentred) {
  Banco b;
  std::string png = prova::png_crea(2400, 600, [](auto, auto) { return std::array<std::uint8_t, 4>{9, 9, 9, 255}; });
  b.st.immagine = immagine_carica(b.st, png);
  ASSERT_TRUE(b.st.immagine);
  EXPECT_EQ(b.st.immagine->larghezza, 1200u);
  EXPECT_EQ(b.st.immagine->altezza, 300u);
  // The cover's logo box: x = 15 + 0.2 x 180, y = 70, 108 x 40 mm; the image is 108 x 27 mm.
  b.pdf.contenuto().clear();
  EXPECT_NEAR(immagine_disegna(b.st, true, 51, 70, 108, 40), 27, 1e-9);
  EXPECT_NE(b.pdf.contenuto().find("306.1418 0 0 76.5354 144.5669 566.9292 cm\n/X1 Do"), std::string::npos)
      << b.pdf.contenuto();
  // A box lower than the image's height at full width: the height decides, and centring shifts x.
  b.pdf.contenuto().clear();
  EXPECT_NEAR(immagine_disegna(b.st, true, 0, 0, 100, 5), 5, 1e-9);
  EXPECT_NE(b.pdf.contenuto().find("56.6929 0 0 14.1732 113.3858 "), std::string::npos) << b.pdf.contenuto();
  // The same bytes again are neither decoded nor embedded a second time.
  EXPECT_EQ(immagine_carica(b.st, png)->nome, "X1");
  b.st.immagine.reset();
  EXPECT_EQ(immagine_disegna(b.st, false, 0, 0, 10, 10), 0);
}

TEST(Markdown, SubsetBecomesBlocks) {
  auto b = markdown_blocchi("# Title\nSome text\n- one\n- two\n\n| A | B |\n|---|:-:|\n| 1 | 2 |");
  ASSERT_EQ(b.size(), 4u);
  auto* t = std::get_if<blocco::Titolo>(&b[0]);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->testo, "Title");
  EXPECT_EQ(t->livello, 1);
  auto* p = std::get_if<blocco::Paragrafo>(&b[1]);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->frammenti, (std::vector<FrammentoTesto>{{"Some text", false, false}}));
  auto* e = std::get_if<blocco::Elenco>(&b[2]);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->voci, (std::vector<std::string>{"one", "two"}));
  auto* tab = std::get_if<blocco::Tabella>(&b[3]);
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->intestazioni, (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(tab->righe.size(), 1u);
  EXPECT_EQ(tab->righe[0], (std::vector<std::string>{"1", "2"}));

  // Consecutive plain lines stay two lines of one paragraph; four number signs are plain text.
  auto due = markdown_blocchi("first\r\n  second  \n#### not a heading");
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(std::get<blocco::Paragrafo>(due[0]).frammenti[0].testo, "first\nsecond\n#### not a heading");
  auto livelli = markdown_blocchi("## Two\n### Three");
  EXPECT_EQ(std::get<blocco::Titolo>(livelli[0]).livello, 2);
  EXPECT_EQ(std::get<blocco::Titolo>(livelli[1]).livello, 3);
}

TEST(Campi, ValuesAreStoredDataAndKeepTheirMarkers) {
  // Tags and formulas in grid values keep every character; only the line breaks split them.
  auto s = valore_segmenti("PT_101_A\n2*10^-3 **x**");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].testo, "PT_101_A");
  EXPECT_EQ(s[1].testo, "\n");
  EXPECT_EQ(s[2].testo, "2*10^-3 **x**");
  EXPECT_FALSE(s[0].stile.corsivo);
  EXPECT_FALSE(s[2].stile.grassetto);
}
