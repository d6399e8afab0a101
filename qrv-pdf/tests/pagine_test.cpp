// Page layout read back as a reader gets it: each document of the table is rendered, checked with qpdf and
// read with pdftotext -bbox, and then nothing may lie below the content area or beyond a side margin (or off
// the page, and so be missing from the text), no page after the first may hold only its frame, and a heading
// stands on the page of what it introduces. Blocks that follow a landscape page onto portrait ones are read
// back the same way.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "qrv-pdf/render.h"
#include "qrv-pdf/tests/immagini_prova.h"
#include "qrv-pdf/tests/strumenti.h"

using namespace qrv;
using namespace qrv::pdf;
using namespace qrv::pdf::prova;

namespace {

constexpr double kPt = 72.0 / 25.4;

using Parola = ParolaLetta;

struct Lettura : PagineLette {
  // The page of the first word equal to `testo`, or -1.
  int pagina_di(const std::string& testo) const {
    for (const auto& p : parole) {
      if (p.testo == testo) return static_cast<int>(p.pagina);
    }
    return -1;
  }
  const Parola* parola(const std::string& testo) const {
    for (const auto& p : parole) {
      if (p.testo == testo) return &p;
    }
    return nullptr;
  }
};

// Renders the document, checks the file with qpdf and reads every word with its box.
Lettura leggi(const std::string& nome, const DocumentoPdf& d) {
  Lettura l;
  auto byte = documento_pdf_genera(d);
  EXPECT_TRUE(byte) << nome;
  if (!byte) return l;
  const auto file = file_scrivi("pagine-" + nome + ".pdf", *byte);
  auto q = esegui("qpdf", {"--check", file.string()});
  EXPECT_EQ(q.codice, 0) << nome << ": " << q.testo;
  static_cast<PagineLette&>(l) = parole_leggi(file);
  return l;
}

// What every document of the table must show: every word above the bottom margin (the footer's own words
// below it), every page after the first with some content below its running header.
void cornice_rispettata(const std::string& nome, const Lettura& l) {
  ASSERT_FALSE(l.pagine.empty()) << nome;
  for (const auto& w : parole_sotto_il_margine(l, {"Page", "of"})) ADD_FAILURE() << nome << ": " << w << " below the content area";
  for (const auto& w : parole_fuori_dai_lati(l)) ADD_FAILURE() << nome << ": " << w << " beyond a side margin";
  const std::set<std::string> cornice{"Layout", "check"};  // the document title
  std::vector<bool> contenuto(l.pagine.size(), false);
  for (const auto& p : l.parole) {
    if (p.y0 > 16 * kPt && p.y1 < l.pagine[p.pagina].second - 18 * kPt && !cornice.count(p.testo)) {
      contenuto[p.pagina] = true;
    }
  }
  for (std::size_t i = 1; i < contenuto.size(); ++i) {
    EXPECT_TRUE(contenuto[i]) << nome << ": page " << i + 1 << " of " << contenuto.size() << " holds only its frame";
  }
}

// An image of 600 pixels across, drawn 60 mm wide: `altezza_mm` high.
std::string immagine(double altezza_mm) {
  auto h = static_cast<std::uint32_t>(altezza_mm * 10);
  return png_crea(600, h, [](auto, auto) { return std::array<std::uint8_t, 4>{120, 140, 160, 255}; });
}

std::string parole_numerate(const std::string& radice, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + radice + std::to_string(1000 + i);
  return s;
}

DocumentoPdf documento(std::vector<SezionePdf> sezioni) {
  DocumentoPdf d = documento_pdf_nuovo();
  d.titolo = "Layout check";
  d.sezioni = std::move(sezioni);
  return d;
}

SezionePdf sezione(std::string titolo, std::vector<BloccoPdf> blocchi, bool nuova_pagina = false) {
  SezionePdf s;
  s.titolo = std::move(titolo);
  s.blocchi = std::move(blocchi);
  s.nuova_pagina = nuova_pagina;
  return s;
}

blocco::Paragrafo paragrafo(const std::string& t) { return blocco::Paragrafo{{{t, false, false}}}; }

// A register as the application program register prints it: narrow columns of identifiers, dates and
// names that no reader may find cut in two.
blocco::Tabella registro(std::size_t colonne) {
  const std::vector<std::string> intestazioni{"Program", "Version", "Platform", "Linked", "Author",   "Date",
                                              "Status",  "Checksum", "Approver", "Review", "Location", "Backup",
                                              "Notes",   "Owner",    "Format",   "Media"};
  const std::vector<std::string> celle{"AP-0001",  "4.2.17",   "SIS-U100", "SIF001",   "Chiara",   "2024-10-15",
                                       "approved", "9F3A77C2", "Marco",    "2025-01-31", "Rack-B7", "NAS-02",
                                       "none",     "Process",  "binary",   "USB-3"};
  blocco::Tabella t;
  t.intestazioni.assign(intestazioni.begin(), intestazioni.begin() + static_cast<long>(colonne));
  for (int r = 0; r < 3; ++r) t.righe.emplace_back(celle.begin(), celle.begin() + static_cast<long>(colonne));
  return t;
}

struct Caso {
  std::string nome;
  DocumentoPdf documento;
  std::function<void(const Lettura&)> verifica;
};

std::vector<Caso> casi() {
  std::vector<Caso> out;
  {
    // A first block taller than the room under the document title, not taller than a page: it goes to
    // the next page instead of running over the footer of the first.
    std::vector<CoppiaTesto> righe;
    for (int i = 0; i < 33; ++i) righe.push_back({"Summary row " + std::string(1, char('a' + i % 26)), "value"});
    out.push_back({"first-block-below-title",
                   documento({sezione("", {blocco::Riepilogo{righe, "Total", "overall"}})}),
                   [](const Lettura& l) { EXPECT_EQ(l.pagina_di("Total"), 1); }});
  }
  {
    // A set of boxes taller than a page (a hazard title of 4,000 characters): split by lines, the labels
    // again on every page, every word of the value printed, and the short values at the top of the grown
    // box, beside their labels.
    const std::string pericolo = "HZ001 \u2014 " + parole_numerate("hz", 570);
    out.push_back({"boxes-taller-than-a-page",
                   documento({sezione("", {blocco::Riquadri{{{"Matrix", "CE-001"},
                                                             {"Revision", "R01"},
                                                             {"Hazard", pericolo},
                                                             {"SIL", "SIL2"},
                                                             {"Status", "Approved"}}},
                                           paragrafo("After the boxes")})}),
                   [](const Lettura& l) {
                     for (int i = 0; i < 570; ++i) {
                       EXPECT_GE(l.pagina_di("hz" + std::to_string(1000 + i)), 0) << "hz" << 1000 + i << " lost";
                     }
                     const Parola* etichetta = l.parola("Matrix");
                     const Parola* valore = l.parola("CE-001");
                     ASSERT_TRUE(etichetta && valore);
                     EXPECT_EQ(etichetta->pagina, valore->pagina);
                     EXPECT_LT(valore->y0 - etichetta->y0, 15 * kPt) << "the matrix id is not beside its label";
                     EXPECT_GE(l.pagina_di("After"), 1);
                   }});
  }
  {
    // A section heading taller than a page breaks between its lines; nothing of it is lost.
    out.push_back({"heading-taller-than-a-page",
                   documento({sezione("Opening", {paragrafo("Some text")}),
                              sezione(parole_numerate("hd", 800), {paragrafo("Under the long heading")})}),
                   [](const Lettura& l) {
                     for (int i = 0; i < 800; ++i) {
                       EXPECT_GE(l.pagina_di("HD" + std::to_string(1000 + i)), 0) << "HD" << 1000 + i << " lost";
                     }
                     EXPECT_EQ(l.pagina_di("Under"), l.pagina_di("HD1799"));
                   }});
  }
  {
    // A chain of headings at the foot of a page: the section heading, a level-2 and a level-3 heading
    // and the first line of text stay together on the next page.
    out.push_back({"heading-chain-at-page-foot",
                   documento({sezione("", {paragrafo("Opening"), blocco::NuovaPagina{},
                                           blocco::Immagine{immagine(219.6), "Spacer"}}),
                              sezione("Chain heading",
                                      {blocco::Markdown{"## Second heading\n### Third heading\nBody under the chain"}})}),
                   [](const Lettura& l) {
                     const int p = l.pagina_di("CHAIN");
                     EXPECT_GE(p, 0);
                     EXPECT_EQ(l.pagina_di("Second"), p);
                     EXPECT_EQ(l.pagina_di("Third"), p);
                     EXPECT_EQ(l.pagina_di("Body"), p);
                   }});
  }
  {
    // A block that draws nothing (an SRS group without short fields gives an empty grid) does not end the
    // chain: the group heading stays with the heading and the text after the empty grid.
    out.push_back({"heading-chain-over-empty-grid",
                   documento({sezione("", {paragrafo("Opening"), blocco::NuovaPagina{},
                                           blocco::Immagine{immagine(220.6), "Spacer"},
                                           blocco::Titolo{"Group heading", 2}, blocco::Campi{},
                                           blocco::Titolo{"Requirement heading", 3},
                                           blocco::Markdown{"Text of the requirement"}})}),
                   [](const Lettura& l) {
                     EXPECT_EQ(l.pagina_di("Group"), 2);
                     EXPECT_EQ(l.pagina_di("Requirement"), 2);
                     EXPECT_EQ(l.pagina_di("Text"), 2);
                   }});
  }
  {
    // A heading at the top of a page before a block that just fits under it: both stay on that page.
    std::string righe;
    for (int i = 10; i < 49; ++i) righe += (i > 10 ? "\n" : "") + std::string("L") + std::to_string(i);
    out.push_back({"heading-before-near-page-tall-block",
                   documento({sezione("", {paragrafo("Opening"), blocco::NuovaPagina{},
                                           blocco::Titolo{"Tall follows", 2},
                                           blocco::Riquadri{{{"Lines", righe}, {"Other", "short"}}}})}),
                   [](const Lettura& l) {
                     EXPECT_EQ(l.pagina_di("Tall"), 1);
                     EXPECT_EQ(l.pagina_di("L10"), 1);
                     EXPECT_EQ(l.pagina_di("L48"), 1);
                   }});
  }
  {
    // A heading before an image that does not fit under it: the two move to the next page together.
    out.push_back({"heading-before-image",
                   documento({sezione("", {paragrafo("Opening"), blocco::NuovaPagina{},
                                           blocco::Immagine{immagine(180), "Spacer"}, blocco::Titolo{"Figure heading", 2},
                                           blocco::Immagine{immagine(70), "Figure caption"}})}),
                   [](const Lettura& l) {
                     EXPECT_EQ(l.pagina_di("Figure"), 2);
                     EXPECT_EQ(l.pagina_di("caption"), 2);
                   }});
  }
  {
    // A table row taller than a page goes on over pages under the repeated header, line by line.
    blocco::Tabella t;
    t.intestazioni = {"Item", "Notes"};
    std::string alta;
    for (int i = 0; i < 110; ++i) alta += (i ? "\n" : "") + std::string("tl") + std::to_string(1000 + i);
    t.righe = {{"short", "row"}, {"tall", alta}, {"after", "row"}};
    out.push_back({"table-row-taller-than-a-page", documento({sezione("Register", {t})}), [](const Lettura& l) {
                     for (int i = 0; i < 110; ++i) {
                       EXPECT_GE(l.pagina_di("tl" + std::to_string(1000 + i)), 0) << "tl" << 1000 + i << " lost";
                     }
                     EXPECT_EQ(l.pagina_di("tl1000"), 0);
                     EXPECT_EQ(l.pagina_di("after"), 1);
                     int intestazioni = 0;
                     for (const auto& p : l.parole) intestazioni += p.testo == "Notes" ? 1 : 0;
                     EXPECT_EQ(intestazioni, 2) << "the header is not repeated on the row's second page";
                   }});
  }
  {
    // A label/value row taller than a page goes on over pages line by line, its label beside every piece.
    std::string alto;
    for (int i = 0; i < 100; ++i) alto += (i ? "\n" : "") + std::string("gv") + std::to_string(1000 + i);
    out.push_back({"grid-row-taller-than-a-page",
                   documento({sezione("Fields", {blocco::Campi{{{"Short", "one"}, {"Longvalue", alto}}},
                                                 paragrafo("After the grid")})}),
                   [](const Lettura& l) {
                     for (int i = 0; i < 100; ++i) {
                       EXPECT_GE(l.pagina_di("gv" + std::to_string(1000 + i)), 0) << "gv" << 1000 + i << " lost";
                     }
                     int etichette = 0;
                     for (const auto& p : l.parole) etichette += p.testo == "Longvalue" ? 1 : 0;
                     EXPECT_EQ(etichette, 2) << "the label is not beside the row's second piece";
                     EXPECT_EQ(l.pagina_di("After"), 1);
                   }});
  }
  {
    // Long identifiers in narrow columns: set smaller so that every word stays whole on the portrait page.
    out.push_back({"table-identifiers-smaller-text",
                   documento({sezione("Register", {registro(13)})}),
                   [](const Lettura& l) {
                     EXPECT_EQ(l.pagine.size(), 1u);
                     for (const char* w : {"Program", "Version", "Platform", "Checksum", "Approver", "SIS-U100",
                                           "SIF001", "Chiara", "2024-10-15", "9F3A77C2", "2025-01-31", "AP-0001", "Rack-B7"}) {
                       EXPECT_NE(l.parola(w), nullptr) << w << " is cut";
                     }
                   }});
  }
  {
    // A register too wide for a portrait page even in the smallest text: its section is printed on a
    // landscape page, and the print goes back to portrait after it.
    out.push_back({"table-identifiers-landscape-section",
                   documento({sezione("Introduction", {paragrafo("Before the register")}),
                              sezione("Register", {registro(16)}, true),
                              sezione("Afterwards", {paragrafo("After the register")}, true)}),
                   [](const Lettura& l) {
                     ASSERT_EQ(l.pagine.size(), 3u);
                     EXPECT_LT(l.pagine[0].first, l.pagine[0].second);
                     EXPECT_GT(l.pagine[1].first, l.pagine[1].second) << "the register's page is not landscape";
                     EXPECT_LT(l.pagine[2].first, l.pagine[2].second);
                     for (const char* w : {"Checksum", "Location", "SIS-U100", "2024-10-15", "9F3A77C2", "USB-3"}) {
                       const Parola* p = l.parola(w);
                       ASSERT_NE(p, nullptr) << w << " is cut";
                       EXPECT_EQ(p->pagina, 1u) << w;
                     }
                     EXPECT_EQ(l.pagina_di("After"), 2);
                   }});
  }
  // The same register wherever its section stands turns its page to landscape, and no page is left empty:
  // first in the document (the first page with its full header and title turns), after a cover, after a
  // page break, and as a table inside Markdown.
  auto registro_orizzontale = [](std::size_t pagine, std::size_t pagina) {
    return [pagine, pagina](const Lettura& l) {
      ASSERT_EQ(l.pagine.size(), pagine);
      EXPECT_GT(l.pagine[pagina].first, l.pagine[pagina].second) << "the register's page is not landscape";
      for (const char* w : {"Checksum", "Location", "SIS-U100", "2024-10-15", "9F3A77C2", "USB-3"}) {
        const Parola* p = l.parola(w);
        ASSERT_NE(p, nullptr) << w << " is cut";
        EXPECT_EQ(p->pagina, pagina) << w;
      }
    };
  };
  {
    DocumentoPdf d = documento({sezione("Register", {blocco::CampoElenco{"Unit", {"U-100"}}, registro(16)})});
    out.push_back({"table-identifiers-landscape-first", d, [registro_orizzontale](const Lettura& l) {
                     registro_orizzontale(1, 0)(l);
                     EXPECT_EQ(l.pagina_di("Layout"), 0) << "the document title is not redrawn";
                     const Parola* u = l.parola("U-100");
                     ASSERT_NE(u, nullptr) << "the header's right-hand column is not redrawn";
                     EXPECT_GT(u->x0, l.pagine[0].first / 2);
                   }});
    d.copertina = true;
    out.push_back({"table-identifiers-landscape-after-cover", d, [registro_orizzontale](const Lettura& l) {
                     registro_orizzontale(2, 1)(l);
                     EXPECT_LT(l.pagine[0].first, l.pagine[0].second) << "the cover turned too";
                   }});
  }
  out.push_back({"table-identifiers-landscape-after-break",
                 documento({sezione("Introduction", {paragrafo("Before the register"), blocco::NuovaPagina{}}),
                            sezione("Register", {registro(16)})}),
                 registro_orizzontale(2, 1)});
  {
    const blocco::Tabella t = registro(16);
    std::string md;
    for (const auto& riga : {t.intestazioni, std::vector<std::string>(16, "---"), t.righe[0]}) {
      for (const auto& c : riga) md += "| " + c + " ";
      md += "|\n";
    }
    out.push_back({"table-identifiers-landscape-markdown",
                   documento({sezione("Introduction", {paragrafo("Before the register")}),
                              sezione("Register", {blocco::Markdown{md}}, true)}),
                   registro_orizzontale(2, 1)});
  }
  // The longest valid SIF code in the first of four boxes: its box widens to hold it whole.
  out.push_back({"boxes-long-code",
                 documento({sezione("", {blocco::Riquadri{{{"SIF", "ABCDEFGHIJ-KLMNOPQR00-SIF000"},
                                                           {"SIL target", "SIL 2"},
                                                           {"Demand mode", "Low demand"},
                                                           {"Status", "Operational"}}}})}),
                 [](const Lettura& l) {
                   for (const char* w : {"ABCDEFGHIJ-KLMNOPQR00-SIF000", "SIL", "Low", "demand", "Operational"}) {
                     EXPECT_NE(l.parola(w), nullptr) << w << " is cut";
                   }
                 }});
  return out;
}

// A register on a landscape page, `riempi` x 4 mm of space under it, and then a section that starts on that
// landscape page and goes on on portrait pages.
DocumentoPdf dopo_orizzontale(std::vector<BloccoPdf> blocchi, std::uint8_t riempi, std::string titolo = "Following") {
  return documento({sezione("Introduction", {paragrafo("Before the register")}),
                    sezione("Register", {registro(16), blocco::Spazio{riempi}}, true),
                    sezione(std::move(titolo), std::move(blocchi))});
}

// Every word `radice`1000, `radice`1001, ... of the `n` is printed.
void parole_numerate_lette(const Lettura& l, const std::string& radice, int n) {
  for (int i = 0; i < n; ++i) {
    const std::string w = radice + std::to_string(1000 + i);
    const Parola* p = l.parola(w);
    EXPECT_NE(p, nullptr) << w << " lost";
  }
}

struct CasoOrientamento {
  std::string nome;
  std::vector<std::uint8_t> riempimenti;  // how far the landscape page is filled, as blocco::Spazio
  std::function<DocumentoPdf(std::uint8_t)> documento;
  std::function<void(const Lettura&)> verifica;
};

// Whatever follows a landscape section on its last page is laid out for the page it is drawn on: a table
// goes on on the portrait pages in columns of their width under its header again, and a paragraph, a
// heading, a grid, boxes, a summary and signatures moved or carried over to a portrait page take its width.
// The landscape page is filled so that the block starts on it and is carried over in the middle, or so that
// it is measured on the landscape page and then moves whole to the next one (a table after a paragraph).
TEST(PagineLette, AfterALandscapePageEveryBlockTakesThePortraitWidth) {
  std::vector<CasoOrientamento> casi;
  {
    blocco::Tabella t;
    t.intestazioni = {"Ref", "Description", "Owner", "Status", "Actions", "Reporter"};
    for (int i = 0; i < 45; ++i) {
      const std::string n = std::to_string(1000 + i);
      t.righe.push_back({"rw" + n, "A longer description of the event number " + n, "Owner" + n, "open",
                         "Corrective action agreed at the review " + n, "rp" + n});
    }
    casi.push_back({"table", {12, 24}, [t](std::uint8_t f) { return dopo_orizzontale({paragrafo(parole_numerate("ld", 120)), t}, f); },
                    [](const Lettura& l) {
                      parole_numerate_lette(l, "rw", 45);
                      parole_numerate_lette(l, "rp", 45);
                      // Every page the table runs on has its header.
                      std::set<std::size_t> righe, intestazioni;
                      for (const auto& p : l.parole) {
                        if (p.testo.starts_with("rp")) righe.insert(p.pagina);
                        if (p.testo == "Reporter") intestazioni.insert(p.pagina);
                      }
                      EXPECT_EQ(righe, intestazioni);
                    }});
  }
  {
    // A row taller than a page whose long cell is carried over from the landscape page.
    blocco::Tabella t;
    t.intestazioni = {"Item", "Notes", "Tail"};
    std::string alta;
    for (int i = 0; i < 60; ++i) alta += (i ? "\n" : "") + std::string("tl") + std::to_string(1000 + i);
    t.righe = {{"tall", parole_numerate("tw", 700), alta}, {"after", "row", "end"}};
    casi.push_back({"table-tall-row", {12, 24}, [t](std::uint8_t f) { return dopo_orizzontale({t}, f); },
                    [](const Lettura& l) {
                      parole_numerate_lette(l, "tw", 700);
                      parole_numerate_lette(l, "tl", 60);
                    }});
  }
  {
    // A row taller than the landscape page but not than a portrait one moves whole to the portrait page.
    blocco::Tabella t;
    t.intestazioni = {"Item", "Lines"};
    std::string alta;
    for (int i = 0; i < 60; ++i) alta += (i ? "\n" : "") + std::string("fr") + std::to_string(1000 + i);
    t.righe = {{"tall", alta}};
    casi.push_back({"table-row-for-the-next-page", {24}, [t](std::uint8_t f) { return dopo_orizzontale({t}, f); },
                    [](const Lettura& l) {
                      parole_numerate_lette(l, "fr", 60);
                      EXPECT_EQ(l.pagina_di("fr1000"), 2);
                      EXPECT_EQ(l.pagina_di("fr1059"), 2);
                    }});
  }
  casi.push_back({"paragraph", {12},
                  [](std::uint8_t f) { return dopo_orizzontale({paragrafo(parole_numerate("pw", 900))}, f); },
                  [](const Lettura& l) { parole_numerate_lette(l, "pw", 900); }});
  casi.push_back({"heading", {30},
                  [](std::uint8_t f) {
                    return dopo_orizzontale({paragrafo(parole_numerate("uh", 400))}, f, parole_numerate("hd", 70));
                  },
                  [](const Lettura& l) {
                    parole_numerate_lette(l, "HD", 70);
                    parole_numerate_lette(l, "uh", 400);
                  }});
  {
    // Values too long for a third of a portrait page: three columns on the landscape page, fewer after it.
    std::vector<CoppiaTesto> voci;
    for (int i = 0; i < 30; ++i) {
      voci.push_back({"Field " + std::to_string(i), "gv" + std::to_string(1000 + i) + "-ABCDEFGHIJKLMNOPQRSTU"});
    }
    std::string alto;
    for (int i = 0; i < 90; ++i) alto += (i ? "\n" : "") + parole_numerate("gl" + std::to_string(10 + i) + "x", 3);
    casi.push_back({"grid", {24},
                    [voci, alto](std::uint8_t f) {
                      return dopo_orizzontale({blocco::Campi{voci}, blocco::Campi{{{"Short", "one"}, {"Tall", alto}}}},
                                              f);
                    },
                    [](const Lettura& l) {
                      for (int i = 0; i < 30; ++i) {
                        const std::string w = "gv" + std::to_string(1000 + i) + "-ABCDEFGHIJKLMNOPQRSTU";
                        EXPECT_NE(l.parola(w), nullptr) << w << " lost";
                      }
                      for (int i = 0; i < 90; ++i) {
                        parole_numerate_lette(l, "gl" + std::to_string(10 + i) + "x", 3);
                      }
                    }});
  }
  casi.push_back(
      {"boxes", {12, 24},
       [](std::uint8_t f) {
         return dopo_orizzontale({blocco::Riquadri{{{"Matrix", "CE-001"}, {"Revision", "R01"}, {"SIL", "SIL2"},
                                                    {"Status", "Approved"}, {"Owner", "bx-owner-name"}}},
                                  blocco::Riquadri{{{"Matrix", "CE-002"},
                                                    {"Hazard", "HZ001 " + parole_numerate("hz", 600)},
                                                    {"Status", "Draft"}}}},
                                 f);
       },
       [](const Lettura& l) {
         for (const char* w : {"CE-001", "R01", "SIL2", "Approved", "bx-owner-name", "CE-002", "Draft"}) {
           EXPECT_NE(l.parola(w), nullptr) << w << " lost";
         }
         parole_numerate_lette(l, "hz", 600);
       }});
  {
    std::vector<CoppiaTesto> righe;
    for (int i = 0; i < 12; ++i) righe.push_back({"Summary row " + std::to_string(i), "sv" + std::to_string(1000 + i)});
    casi.push_back({"summary-and-signatures", {12},
                    [righe](std::uint8_t f) {
                      return dopo_orizzontale({paragrafo(parole_numerate("lead", 40)),
                                               blocco::Riepilogo{righe, "Total", "sumtotal"},
                                               blocco::Firme{{"Prepared", "Checked", "Approved"}}},
                                              f);
                    },
                    [](const Lettura& l) {
                      parole_numerate_lette(l, "sv", 12);
                      for (const char* w : {"sumtotal", "Prepared", "Checked", "Approved"}) {
                        EXPECT_NE(l.parola(w), nullptr) << w << " lost";
                      }
                    }});
  }
  for (auto& c : casi) {
    for (std::uint8_t riempi : c.riempimenti) {
      const std::string nome = "after-landscape-" + c.nome + "-" + std::to_string(riempi);
      SCOPED_TRACE(nome);
      Lettura l = leggi(nome, c.documento(riempi));
      cornice_rispettata(nome, l);
      if (l.pagine.size() < 3) {
        ADD_FAILURE() << "nothing goes on after the landscape page";
        continue;
      }
      EXPECT_GT(l.pagine[1].first, l.pagine[1].second) << "the register's page is not landscape";
      for (std::size_t i = 2; i < l.pagine.size(); ++i) EXPECT_LT(l.pagine[i].first, l.pagine[i].second);
      c.verifica(l);
    }
  }
}

TEST(PagineLette, NothingBelowTheContentAreaNoFrameOnlyPageHeadingsWithTheirContent) {
  for (auto& c : casi()) {
    SCOPED_TRACE(c.nome);
    Lettura l = leggi(c.nome, c.documento);
    cornice_rispettata(c.nome, l);
    c.verifica(l);
  }
}

}  // namespace
