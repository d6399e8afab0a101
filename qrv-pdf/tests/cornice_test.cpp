// The page frame's own texts read back as a reader gets them: long footers and header lines, in portrait
// and landscape, with and without a cover, rendered, checked with qpdf and read with pdftotext -bbox. Every
// word of the frame is on every page and within it, the header's words above the header rule, the footer's
// below the footer rule, the content between the two, and no text below 7 pt.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "qrv-pdf/render.h"
#include "qrv-pdf/tests/immagini_prova.h"
#include "qrv-pdf/tests/strumenti.h"

using namespace qrv;
using namespace qrv::pdf;
using namespace qrv::pdf::prova;

namespace {

// Numbered words ("ft1000 ft1001 ...") of about `caratteri` characters in all, so that each can be found.
std::string parole_numerate(const std::string& radice, std::size_t caratteri) {
  std::string s;
  for (int i = 1000; s.size() + radice.size() + 5 <= caratteri; ++i) s += (s.empty() ? "" : " ") + radice + std::to_string(i);
  return s;
}

std::set<std::string> parole_di(const std::string& s) {
  std::set<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

// What the page's content stream draws, in points from the top-left corner: the y of each stroked line with
// its width, and every text size set.
struct Disegno {
  std::vector<std::pair<double, double>> linee;  // y, line width
  std::vector<double> dimensioni;
  std::vector<std::pair<double, double>> immagini;  // top and bottom y of each image drawn
};

// Reads every page's content streams (a page may have several, drawn in order) from a QDF copy of the file,
// whose streams are uncompressed and marked with their page.
std::vector<Disegno> disegni_leggi(const std::filesystem::path& file, const std::vector<std::pair<double, double>>& pagine) {
  const auto qdf = file.string() + ".qdf";
  auto q = esegui("qpdf", {"--qdf", "--object-streams=disable", file.string(), qdf});
  EXPECT_EQ(q.codice, 0) << q.testo;
  std::ifstream in(qdf, std::ios::binary);
  const std::string t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(qdf.c_str());
  std::vector<std::string> flussi(pagine.size());
  const std::string marca = "%% Contents for page ";
  for (std::size_t p = t.find(marca); p != std::string::npos; p = t.find(marca, p + 1)) {
    const std::size_t n = std::stoul(t.substr(p + marca.size()));
    const std::size_t da = t.find("stream\n", p) + 7, a = t.find("endstream", da);
    if (n >= 1 && n <= flussi.size()) flussi[n - 1] += t.substr(da, a - da) + "\n";
  }
  std::vector<Disegno> out;
  for (std::size_t i = 0; i < flussi.size(); ++i) {
    std::istringstream op(flussi[i]);
    std::vector<double> numeri;
    double larghezza = 1;
    std::vector<double> matrice;
    Disegno d;
    const double H = pagine[i].second;
    for (std::string w; op >> w;) {
      char* fine = nullptr;
      const double v = std::strtod(w.c_str(), &fine);
      if (fine && *fine == 0 && !w.empty()) {
        numeri.push_back(v);
        continue;
      }
      if (w == "w" && !numeri.empty()) larghezza = numeri.back();
      if (w == "m" && numeri.size() >= 2) d.linee.emplace_back(H - numeri.back(), larghezza);
      if (w == "Tf" && !numeri.empty()) d.dimensioni.push_back(numeri.back());
      if (w == "cm" && numeri.size() >= 6) matrice.assign(numeri.end() - 6, numeri.end());
      if (w == "Do" && matrice.size() == 6) d.immagini.emplace_back(H - matrice[5] - matrice[3], H - matrice[5]);
      numeri.clear();
    }
    out.push_back(std::move(d));
  }
  return out;
}

struct Caso {
  std::string nome;
  bool orizzontale = false, copertina = false;
  std::string intestazione, piede;
};

// A report of three pages of body text under the frame of the case.
DocumentoPdf documento(const Caso& c, const std::string& corpo) {
  DocumentoPdf d = documento_pdf_nuovo();
  d.titolo = "Frame check";
  d.orizzontale = c.orizzontale;
  d.copertina = c.copertina;
  d.righe_intestazione = {c.intestazione, "Second header line"};
  d.piede = c.piede;
  SezionePdf s;
  s.titolo = "Body";
  s.blocchi.push_back(blocco::Paragrafo{{{corpo, false, false}}});
  d.sezioni.push_back(std::move(s));
  return d;
}

}  // namespace

TEST(CorniceLetta, EveryWordOfTheFrameOnEveryPageWithinItsBand) {
  constexpr double kPt = 72.0 / 25.4;
  const std::string lungo_piede = parole_numerate("ft", 4000), lunga_riga = parole_numerate("hd", 4000);
  const Caso casi[] = {
      {"footer-374", false, false, "Unit Cento", parole_numerate("ft", 374)},
      {"header-143", false, false, parole_numerate("hd", 143), "Invented data"},
      {"header-4000", false, false, lunga_riga, "Invented data"},
      {"footer-4000", false, false, "Unit Cento", lungo_piede},
      {"both-4000", false, false, lunga_riga, lungo_piede},
      {"both-4000-landscape", true, false, lunga_riga, lungo_piede},
      {"both-4000-cover", false, true, lunga_riga, lungo_piede},
      {"footer-374-landscape-cover", true, true, parole_numerate("hd", 143), parole_numerate("ft", 374)},
  };
  const std::string corpo = parole_numerate("bd", 12000);
  const auto parole_corpo = parole_di(corpo);
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const DocumentoPdf d = documento(c, corpo);
    auto byte = documento_pdf_genera(d);
    ASSERT_TRUE(byte) << byte.error().testo;
    const auto file = file_scrivi("cornice-" + c.nome + ".pdf", *byte);
    auto q = esegui("qpdf", {"--check", file.string()});
    EXPECT_EQ(q.codice, 0) << q.testo;
    const PagineLette l = parole_leggi(file);
    const auto disegni = disegni_leggi(file, l.pagine);
    ASSERT_EQ(disegni.size(), l.pagine.size());
    const auto piede = parole_di(c.piede), riga = parole_di(c.intestazione);

    std::vector<std::set<std::string>> su_pagina(l.pagine.size());
    std::set<std::string> corpo_letto;
    for (const auto& p : l.parole) {
      su_pagina[p.pagina].insert(p.testo);
      if (parole_corpo.count(p.testo)) corpo_letto.insert(p.testo);
    }
    EXPECT_EQ(corpo_letto.size(), parole_corpo.size()) << "body words lost";
    for (std::size_t i = 0; i < l.pagine.size(); ++i) {
      for (const auto& w : piede) EXPECT_TRUE(su_pagina[i].count(w)) << "footer word " << w << " missing on page " << i + 1;
      for (const auto& w : riga) EXPECT_TRUE(su_pagina[i].count(w)) << "header word " << w << " missing on page " << i + 1;
      for (double s : disegni[i].dimensioni) EXPECT_GE(s, 7.0) << "text below 7 pt on page " << i + 1;
    }

    for (const auto& p : l.parole) {
      const auto [W, H] = l.pagine[p.pagina];
      const auto& linee = disegni[p.pagina].linee;
      // The footer rule is the page's thin grey rule (0.5 pt); the header rule the other one (none on a cover).
      double regola_piede = -1, regola_testa = -1;
      for (const auto& [y, w] : linee) (std::abs(w - 0.5) < 1e-6 ? regola_piede : regola_testa) = y;
      ASSERT_GT(regola_piede, 0) << "no footer rule on page " << p.pagina + 1;
      const bool copertina = c.copertina && p.pagina == 0;
      const std::string dove = p.testo + " on page " + std::to_string(p.pagina + 1);
      EXPECT_TRUE(p.x0 >= 0 && p.x1 <= W && p.y0 >= 0 && p.y1 <= H) << dove << " is off the page";
      const bool del_piede = piede.count(p.testo) || p.testo == "Page" || p.testo == "of" ||
                             p.testo.find_first_not_of("0123456789") == std::string::npos;
      if (del_piede) {
        EXPECT_GT(p.y0, regola_piede) << dove << " is above the footer rule";
        continue;
      }
      EXPECT_LT(p.y1, regola_piede) << dove << " is below the footer rule";
      if (copertina) continue;
      ASSERT_GT(regola_testa, 0) << "no header rule on page " << p.pagina + 1;
      if (riga.count(p.testo) || p.testo == "Second" || p.testo == "header" || p.testo == "line") {
        EXPECT_LT(p.y1, regola_testa) << dove << " is below the header rule";
      } else if (parole_corpo.count(p.testo) || p.testo == "BODY") {
        EXPECT_GT(p.y0, regola_testa) << dove << " is above the header rule";
        EXPECT_LT(p.y1, regola_piede - 4 * kPt) << dove << " is in the footer band";
      }
    }
  }
}

TEST(CorniceLetta, FooterOfAFewLinesGrowsUpwardsAndTheContentAreaWithIt) {
  // Two lines keep their place; the fourth line of a long notice moves the band up instead of off the page.
  constexpr double kPt = 72.0 / 25.4;
  for (const auto& [caratteri, spostata] : {std::pair{150, false}, std::pair{374, true}}) {
    Caso c{"notice", false, false, "Unit Cento", parole_numerate("ft", static_cast<std::size_t>(caratteri))};
    auto byte = documento_pdf_genera(documento(c, parole_numerate("bd", 9000)));
    ASSERT_TRUE(byte);
    const auto file = file_scrivi("cornice-notice-" + std::to_string(caratteri) + ".pdf", *byte);
    const PagineLette l = parole_leggi(file);
    const auto disegni = disegni_leggi(file, l.pagine);
    ASSERT_FALSE(disegni.empty());
    double regola = 0;
    for (const auto& [y, w] : disegni[0].linee) regola = std::abs(w - 0.5) < 1e-6 ? y : regola;
    const double H = l.pagine[0].second;
    if (spostata) {
      EXPECT_LT(regola, H - 14 * kPt) << caratteri;
    } else {
      EXPECT_NEAR(regola, H - 13 * kPt, 0.01) << caratteri;
    }
  }
}

TEST(CorniceLetta, FrameTextsThatCannotFitAreARenderingFailure) {
  // 4 KiB of the widest letter in the header line and in the footer need more than the page at 7 pt: the
  // report fails with a message instead of losing text.
  Caso c{"too-wide", false, false, std::string(4096, 'W'), std::string(4096, 'W')};
  auto byte = documento_pdf_genera(documento(c, "body"));
  ASSERT_FALSE(byte);
  EXPECT_EQ(byte.error().testi_troppo_lunghi, (std::vector<std::string>{"header", "footer"})) << byte.error().testo;
}

TEST(CorniceLetta, AnImageStaysBetweenTheBandsOfAGrownFrame) {
  // An image 60 mm wide and 300 mm high, under a 4,000-character header line and footer: drawn smaller, within
  // the content area that the frame leaves, not over the footer.
  Caso c{"image", false, false, parole_numerate("hd", 4000), parole_numerate("ft", 4000)};
  DocumentoPdf d = documento(c, "Before the image");
  d.sezioni[0].blocchi.push_back(blocco::Immagine{
      png_crea(600, 3000, [](auto, auto) { return std::array<std::uint8_t, 4>{120, 140, 160, 255}; }), "Tall figure"});
  auto byte = documento_pdf_genera(d);
  ASSERT_TRUE(byte) << byte.error().testo;
  const auto file = file_scrivi("cornice-image.pdf", *byte);
  const PagineLette l = parole_leggi(file);
  const auto disegni = disegni_leggi(file, l.pagine);
  std::size_t immagini = 0;
  for (const auto& p : disegni) {
    double testa = 0, piede = 0;
    for (const auto& [y, w] : p.linee) (std::abs(w - 0.5) < 1e-6 ? piede : testa) = y;
    for (const auto& [sopra, sotto] : p.immagini) {
      ++immagini;
      EXPECT_GT(sopra, testa) << "the image reaches into the header";
      EXPECT_LT(sotto, piede) << "the image reaches into the footer";
    }
  }
  EXPECT_EQ(immagini, 1u);
}

TEST(CorniceLetta, AWideSectionStaysOnThePortraitPageWhenALandscapeFrameLeavesNoRoom) {
  // A footer of 30 short lines fits a portrait page's band but not a landscape page's: the register that
  // would go landscape is printed on portrait pages, and every page carries the whole footer.
  std::string piede;
  for (int i = 0; i < 30; ++i) piede += (i ? "\n" : "") + std::string("fl") + std::to_string(1000 + i);
  Caso c{"wide-section", false, false, "Unit Cento", piede};
  DocumentoPdf d = documento(c, "Before the register");
  blocco::Tabella t;
  for (int k = 0; k < 16; ++k) t.intestazioni.push_back("Column" + std::to_string(k));
  for (int r = 0; r < 3; ++r) {
    t.righe.emplace_back();
    for (int k = 0; k < 16; ++k) t.righe.back().push_back("ID-" + std::to_string(100000 + r * 100 + k));
  }
  SezionePdf registro;
  registro.titolo = "Register";
  registro.blocchi.push_back(std::move(t));
  registro.nuova_pagina = true;
  d.sezioni.push_back(std::move(registro));
  auto byte = documento_pdf_genera(d);
  ASSERT_TRUE(byte) << byte.error().testo;
  const PagineLette l = parole_leggi(file_scrivi("cornice-wide-section.pdf", *byte));
  ASSERT_GE(l.pagine.size(), 2u);
  std::vector<std::set<std::string>> su_pagina(l.pagine.size());
  for (const auto& p : l.parole) su_pagina[p.pagina].insert(p.testo);
  for (std::size_t i = 0; i < l.pagine.size(); ++i) {
    EXPECT_LT(l.pagine[i].first, l.pagine[i].second) << "page " << i + 1 << " is landscape";
    for (const auto& w : parole_di(piede)) EXPECT_TRUE(su_pagina[i].count(w)) << w << " missing on page " << i + 1;
  }
}

namespace {

// Whether two word boxes of one page overlap (more than a tenth of a point each way).
bool sovrapposte(const ParolaLetta& a, const ParolaLetta& b) {
  return a.pagina == b.pagina && std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > 0.1 &&
         std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > 0.1;
}

}  // namespace

TEST(CorniceLetta, ALongTitleIsPrintedWholeOnItsFirstPageAndInTheRunningHeader) {
  // Titles up to the program's limit of 4 KiB, with and without a cover, in portrait and landscape: every
  // title and subtitle word on the first page, every word within its page and above the footer rule (but
  // the footer's), no word drawn over another, no text below 7 pt, and the running header's title above
  // its rule on the pages after.
  struct CasoTitolo {
    std::string nome;
    bool copertina = false, orizzontale = false;
    std::size_t titolo = 0, sottotitolo = 0;
  };
  const CasoTitolo casi[] = {
      {"4000", false, false, 4000, 0},
      {"4000-subtitle", false, false, 4000, 1000},
      {"4000-landscape", false, true, 4000, 0},
      {"1500-cover", true, false, 1500, 0},
      {"4000-cover-subtitle", true, false, 4000, 1000},
      {"4000-landscape-cover", true, true, 4000, 0},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(k.nome);
    Caso c{"title", k.orizzontale, k.copertina, "Unit Cento", "Invented data for a frame check"};
    DocumentoPdf d = documento(c, parole_numerate("bd", 6000));
    d.titolo = parole_numerate("tt", k.titolo);
    d.sottotitolo = parole_numerate("st", k.sottotitolo);
    auto byte = documento_pdf_genera(d);
    ASSERT_TRUE(byte) << byte.error().testo;
    const auto file = file_scrivi("cornice-title-" + k.nome + ".pdf", *byte);
    auto q = esegui("qpdf", {"--check", file.string()});
    EXPECT_EQ(q.codice, 0) << q.testo;
    const PagineLette l = parole_leggi(file);
    const auto disegni = disegni_leggi(file, l.pagine);
    ASSERT_EQ(disegni.size(), l.pagine.size());
    ASSERT_GE(l.pagine.size(), 2u);

    std::set<std::string> prima_pagina;
    for (const auto& p : l.parole) {
      if (p.pagina == 0) prima_pagina.insert(p.testo);
    }
    for (const auto& w : parole_di(d.titolo + " " + d.sottotitolo)) {
      EXPECT_TRUE(prima_pagina.count(w)) << w << " is not on the first page";
    }
    const auto titolo = parole_di(d.titolo), piede = parole_di(c.piede);
    for (std::size_t i = 0; i < l.parole.size(); ++i) {
      const auto& p = l.parole[i];
      const auto [W, H] = l.pagine[p.pagina];
      const std::string dove = p.testo + " on page " + std::to_string(p.pagina + 1);
      EXPECT_TRUE(p.x0 >= 0 && p.x1 <= W && p.y0 >= 0 && p.y1 <= H) << dove << " is off the page";
      double regola_piede = -1, regola_testa = -1;
      for (const auto& [y, w] : disegni[p.pagina].linee) (std::abs(w - 0.5) < 1e-6 ? regola_piede : regola_testa) = y;
      const bool del_piede = piede.count(p.testo) || p.testo == "Page" || p.testo == "of" ||
                             p.testo.find_first_not_of("0123456789") == std::string::npos;
      if (!del_piede) {
        EXPECT_LT(p.y1, regola_piede) << dove << " is below the footer rule";
      }
      if (p.pagina > 0 && titolo.count(p.testo)) {
        EXPECT_LT(p.y1, regola_testa) << dove << " is below the header rule";
      }
      for (std::size_t j = i + 1; j < l.parole.size() && l.parole[j].pagina == p.pagina; ++j) {
        EXPECT_FALSE(sovrapposte(p, l.parole[j])) << dove << " is drawn over " << l.parole[j].testo;
      }
    }
    for (std::size_t i = 0; i < disegni.size(); ++i) {
      for (double s : disegni[i].dimensioni) EXPECT_GE(s, 7.0) << "text below 7 pt on page " << i + 1;
    }
  }
}

TEST(CorniceLetta, ARefusalNamesTheTextThatDoesNotFit) {
  // 4 KiB of the widest letter need more than the page even at 7 pt: the refusal names that text by its
  // code, not another one that fits, and says the same in its English text for the logs.
  const std::string w(4096, 'W');
  using Codici = std::vector<std::string>;
  struct CasoRifiuto {
    std::string nome;
    bool copertina;
    std::string titolo, sottotitolo, intestazione, piede;
    Codici codici;
    std::string testo;
    std::string seconda_riga = "Second header line", generazione = "Generated by Anna";
  };
  const CasoRifiuto casi[] = {
      {"title", false, w, "", "Unit Cento", "Invented data", {"title"}, "the title text does not fit"},
      {"title-cover", true, w, "", "Unit Cento", "Invented data", {"title"}, "the title text does not fit"},
      {"header-footer", false, "Frame check", "", w, w, {"header", "footer"}, "the header and footer texts do not fit"},
      {"title-footer-cover", true, w, "", "Unit Cento", w, {"title", "footer"}, "the title and footer texts do not fit"},
      // Each of them fits the cover alone and in the running header; together they do not fit the cover.
      {"cover", true, std::string(2000, 'W'), std::string(3000, 'W'), "Unit Cento", "Invented data",
       {"title", "subtitle", "header"}, "the title, subtitle and header texts do not fit", std::string(3000, 'W')},
      // The same for a title and a generated-by line.
      {"generated-by-cover", true, std::string(2400, 'W'), "", "Unit Cento", "Invented data", {"title", "generated_by"},
       "the title and generated-by texts do not fit", "Second header line", w},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(k.nome);
    DocumentoPdf d = documento(Caso{k.nome, false, k.copertina, k.intestazione, k.piede}, "body");
    d.titolo = k.titolo;
    d.sottotitolo = k.sottotitolo;
    d.righe_intestazione[1] = k.seconda_riga;
    d.riga_generazione = k.generazione;
    auto byte = documento_pdf_genera(d);
    ASSERT_FALSE(byte);
    EXPECT_EQ(byte.error().testi_troppo_lunghi, k.codici) << byte.error().testo;
    EXPECT_NE(byte.error().testo.find(k.testo), std::string::npos) << byte.error().testo;
  }
}
