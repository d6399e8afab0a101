// The prints of the example project in both languages, read back with qpdf and pdftotext as a reader gets
// them: no page without content between its header and footer, each hazard's detail page names its hazard,
// identifiers are printed whole, and the validation dossier carries its own texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "qrv-db/esempio/esempio.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-base/testo.h"
#include "qrv-pdf/render.h"
#include "qrv-pdf/render/impaginazione.h"
#include "qrv-pdf/tests/strumenti.h"
#include "qrv-report/catalogo.h"
#include "qrv-report/composizione.h"
#include "qrv-report/tests/supporto.h"
#include "qrv-report/tests/testi_fascicolo.h"

namespace qrv::report {
namespace {

namespace strumenti = pdf::prova;

// White space of any kind and length becomes one blank, so that texts wrapped over lines compare whole.
std::string spazi_uniti(std::string_view s) {
  std::string out;
  bool spazio = false;
  for (char c : s) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
      spazio = !out.empty();
      continue;
    }
    if (spazio) out.push_back(' ');
    spazio = false;
    out.push_back(c);
  }
  return out;
}

std::vector<std::string> pagine_dividi(const std::string& testo) {
  std::vector<std::string> out;
  std::size_t da = 0;
  for (std::size_t p = testo.find('\f'); p != std::string::npos; p = testo.find('\f', da)) {
    out.push_back(testo.substr(da, p - da));
    da = p + 1;
  }
  return out;
}

std::vector<std::string> parole_dividi(const std::string& s) {
  std::vector<std::string> out;
  std::size_t da = 0;
  while (da < s.size()) {
    std::size_t fine = s.find(' ', da);
    if (fine == std::string::npos) fine = s.size();
    if (fine > da) out.push_back(s.substr(da, fine - da));
    da = fine + 1;
  }
  return out;
}

void togli_tutte(std::string& s, const std::string& parte) {
  if (parte.empty()) return;
  for (std::size_t p = s.find(parte); p != std::string::npos; p = s.find(parte)) s.erase(p, parte.size());
}

struct Stampa {
  std::string nome;
  pdf::DocumentoPdf documento;
  std::vector<std::string> pagine;  // each page's text, white space joined, without the contents list
  std::vector<std::string> corpi;   // each page's text between the header rule and the footer rule
  std::filesystem::path file;
};

class StampeEsempio : public ::testing::TestWithParam<Lingua> {
 protected:
  void SetUp() override {
    const bool it = GetParam() == Lingua::it;
    percorso_ = cartella_ / "esempio.quorvel";
    auto e = db::progetto_esempio_crea(percorso_, it);
    ASSERT_TRUE(e) << json_scrivi(errore_in_json(e.error()));
    auto c = progetto_file_apri(percorso_);
    ASSERT_TRUE(c);
    c_ = std::move(*c);
    admin_ = prova::amministratore_leggi(c_);
  }

  std::string suffisso() const { return GetParam() == Lingua::it ? "-it" : "-en"; }

  // Composes and renders a selection, checks the file with qpdf and reads its pages with pdftotext.
  Stampa stampa(const std::string& nome, const Selezione& selezione) {
    Stampa s;
    s.nome = nome + suffisso();
    auto d = report_documento_componi(c_, admin_, selezione);
    EXPECT_TRUE(d) << s.nome << ": " << (d ? "" : json_scrivi(errore_in_json(d.error())));
    if (!d) return s;
    s.documento = std::move(*d);
    auto byte = pdf::documento_pdf_genera(s.documento);
    EXPECT_TRUE(byte) << s.nome;
    if (!byte) return s;
    // Tests of this file run as separate processes at once and print the same selections: each writes
    // under its own test's name, so none reads a file that another is still writing.
    std::string prova = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(prova.begin(), prova.end(), '/', '-');
    const auto file = strumenti::file_scrivi("esempio-" + s.nome + "-" + prova + ".pdf", *byte);
    s.file = file;
    auto q = strumenti::esegui("qpdf", {"--check", file.string()});
    EXPECT_EQ(q.codice, 0) << s.nome << ": " << q.testo;
    auto tutto = strumenti::esegui("pdftotext", {"-enc", "UTF-8", file.string(), "-"});
    EXPECT_EQ(tutto.codice, 0) << s.nome;
    for (auto& p : pagine_dividi(tutto.testo)) {
      // The contents list names every section in full; what is checked below is the sections' own pages.
      std::string pagina = spazi_uniti(p);
      for (std::size_t k = 0; k < s.documento.sezioni.size(); ++k) {
        togli_tutte(pagina, spazi_uniti(std::to_string(k + 1) + ". " + s.documento.sezioni[k].titolo));
      }
      s.pagine.push_back(std::move(pagina));
    }
    // The content area in points at 72 dpi: below the header rule (15.5 mm) and above the footer rule
    // (13 mm from the bottom).
    const int larghezza = s.documento.orizzontale ? 842 : 595, altezza = s.documento.orizzontale ? 595 : 842;
    const int alto = 46, basso = altezza - 38;
    auto corpo = strumenti::esegui("pdftotext", {"-enc", "UTF-8", "-x", "0", "-y", std::to_string(alto), "-W",
                                                 std::to_string(larghezza), "-H", std::to_string(basso - alto),
                                                 file.string(), "-"});
    EXPECT_EQ(corpo.codice, 0) << s.nome;
    s.corpi = pagine_dividi(corpo.testo);
    EXPECT_EQ(s.corpi.size(), s.pagine.size()) << s.nome;
    return s;
  }

  // Every page but the cover holds something besides the frame: the document title block and the header
  // lines of the first page, and the watermark, do not count.
  void nessuna_pagina_vuota(const Stampa& s) {
    std::vector<std::string> cornice{s.documento.titolo, s.documento.sottotitolo};
    for (const auto& r : s.documento.righe_intestazione) cornice.push_back(r);
    cornice.push_back(s.documento.organizzazione);
    if (s.documento.filigrana) cornice.push_back(*s.documento.filigrana);
    for (std::size_t i = s.documento.copertina ? 1 : 0; i < s.corpi.size(); ++i) {
      std::string resto = s.corpi[i];
      for (auto& riga : cornice) {
        for (const auto& pezzo : {riga, spazi_uniti(riga)}) togli_tutte(resto, pezzo);
      }
      EXPECT_FALSE(spazi_uniti(resto).empty())
          << s.nome << ": page " << i + 1 << " of " << s.corpi.size() << " has no content";
    }
  }

  std::vector<std::pair<std::string, std::string>> coppie(const char* sql) {
    std::vector<std::pair<std::string, std::string>> out;
    auto st = c_.prepara(sql);
    EXPECT_TRUE(st);
    while (st && *st->passo()) out.emplace_back(st->testo(0), st->testo(1));
    return out;
  }

  qrv::prova::CartellaTemporanea cartella_;
  std::filesystem::path percorso_;
  Connessione c_;
  db::Attore admin_;
};

Selezione standard(Lingua l, std::string_view id) {
  for (const auto& s : stampe_standard(l)) {
    if (s.id == id) return s.selezione;
  }
  ADD_FAILURE() << "no standard print " << id;
  return {};
}

Selezione sola(std::string id, Json params, bool copertina) {
  Selezione s;
  s.sezioni.push_back(SezioneScelta{std::move(id), std::move(params)});
  s.opzioni.copertina = copertina;
  return s;
}

// The headings of a document as they are printed: section titles upper-cased, heading blocks and the
// headings of Markdown texts as written.
std::vector<std::string> titoli_documento(const pdf::DocumentoPdf& d) {
  std::vector<std::string> out;
  std::function<void(const std::vector<pdf::BloccoPdf>&)> blocchi = [&](const std::vector<pdf::BloccoPdf>& bb) {
    for (const auto& b : bb) {
      if (const auto* t = std::get_if<pdf::blocco::Titolo>(&b)) out.push_back(spazi_uniti(t->testo));
      if (const auto* m = std::get_if<pdf::blocco::Markdown>(&b)) blocchi(pdf::markdown_blocchi(m->testo));
    }
  };
  for (const auto& s : d.sezioni) {
    bool riquadri = false;
    for (const auto& b : s.blocchi) riquadri = riquadri || std::holds_alternative<pdf::blocco::Riquadri>(b);
    if (!riquadri && !s.titolo.empty()) out.push_back(spazi_uniti(testo_maiuscolo(s.titolo)));
    blocchi(s.blocchi);
  }
  return out;
}

// The words of the tables of a document that a column must hold whole: the header's and the first line's
// of each cell, of four to sixteen characters (an identifier, a date, a name).
std::set<std::string> parole_tabelle(const pdf::DocumentoPdf& d) {
  std::set<std::string> out;
  auto aggiungi = [&](std::string_view testo) {
    testo = testo.substr(0, testo.find('\n'));
    for (const auto& w : parole_dividi(spazi_uniti(testo))) {
      if (w.size() >= 4 && w.size() <= 16) out.insert(w);
    }
  };
  for (const auto& s : d.sezioni) {
    for (const auto& b : s.blocchi) {
      const auto* t = std::get_if<pdf::blocco::Tabella>(&b);
      if (!t) continue;
      for (const auto& h : t->intestazioni) aggiungi(h);
      for (const auto& r : t->righe) {
        for (std::size_t i = 0; i < r.size() && i < t->intestazioni.size(); ++i) aggiungi(r[i]);
      }
    }
  }
  return out;
}

// A print read back word by word: nothing below the content area, beyond a side margin or off the page, no
// text below 7 points, no page (but the last) ending with a heading, no word of a table split across lines.
void impaginazione_verifica(const Stampa& s) {
  const auto lette = strumenti::parole_leggi(s.file);
  ASSERT_EQ(lette.pagine.size(), s.pagine.size()) << s.nome;
  // The footer's own words: its text and the page numbering.
  auto piede = parole_dividi(spazi_uniti(
      s.documento.piede + " " +
      pdf::segnaposti_pagina_sostituisci(pdf::testi_documento_imposta(s.documento).pagina, 0, 0)));
  for (auto& w : piede) togli_tutte(w, "*");
  for (const auto& w : strumenti::parole_sotto_il_margine(lette, piede)) {
    ADD_FAILURE() << s.nome << ": " << w << " below the content area";
  }
  for (const auto& w : strumenti::parole_fuori_dai_lati(lette)) ADD_FAILURE() << s.nome << ": " << w << " off the page";
  // Each page's body in reading order (lines top to bottom, words left to right), the contents list
  // taken out.
  constexpr double kPt = 72.0 / 25.4;
  std::vector<std::vector<const strumenti::ParolaLetta*>> per_pagina(lette.pagine.size());
  for (const auto& p : lette.parole) {
    const double H = lette.pagine[p.pagina].second;
    if (p.y0 > 16 * kPt && p.y1 < H - 13 * kPt) per_pagina[p.pagina].push_back(&p);
  }
  const auto titoli = titoli_documento(s.documento);
  for (std::size_t i = s.documento.copertina ? 1 : 0; i + 1 < per_pagina.size(); ++i) {
    auto& pp = per_pagina[i];
    std::stable_sort(pp.begin(), pp.end(), [](auto* a, auto* b) {
      if (std::abs(a->y0 - b->y0) > 2) return a->y0 < b->y0;
      return a->x0 < b->x0;
    });
    std::string corpo;
    for (const auto* p : pp) corpo += (corpo.empty() ? "" : " ") + p->testo;
    for (std::size_t k = 0; k < s.documento.sezioni.size(); ++k) {
      togli_tutte(corpo, spazi_uniti(std::to_string(k + 1) + ". " + s.documento.sezioni[k].titolo));
    }
    corpo = spazi_uniti(corpo);
    for (const auto& t : titoli) {
      EXPECT_FALSE(!t.empty() && corpo.ends_with(t)) << s.nome << ": page " << i + 1 << " ends with the heading \""
                                                     << t << "\"";
    }
  }
  // No word off its page, and none set below 7 points: no word's box is lower than those of the page
  // numbers, which the footer sets at 7 points.
  double sette = 0;
  for (const auto& p : lette.parole) {
    const bool numero = !p.testo.empty() && p.testo.find_first_not_of("0123456789") == std::string::npos;
    if (numero && p.y0 > lette.pagine[p.pagina].second - 13 * kPt) sette = p.y1 - p.y0;
  }
  ASSERT_GT(sette, 0) << s.nome << ": no page number read";
  for (const auto& p : lette.parole) {
    EXPECT_FALSE(p.x0 < 0 || p.x1 > lette.pagine[p.pagina].first + 0.5)
        << s.nome << ": \"" << p.testo << "\" off page " << p.pagina + 1;
    EXPECT_GE(p.y1 - p.y0, sette - 0.01) << s.nome << ": \"" << p.testo << "\" below 7 points on page " << p.pagina + 1;
  }
  std::set<std::string> stampate;
  for (const auto& p : lette.parole) stampate.insert(p.testo);
  for (const auto& w : parole_tabelle(s.documento)) {
    EXPECT_TRUE(stampate.count(w)) << s.nome << ": the table word \"" << w << "\" is not printed whole";
  }
}

TEST_P(StampeEsempio, NessunaPaginaSenzaContenuto) {
  const Lingua l = GetParam();
  for (const auto& voce : stampe_standard(l)) {
    if (voce.id == "project") continue;  // read back in portrait and landscape below
    auto s = stampa(voce.id, voce.selezione);
    nessuna_pagina_vuota(s);
    impaginazione_verifica(s);
  }
  // One section after the default cover, and a section alone without a cover: the section starts on the
  // page that would otherwise stay empty.
  auto sif = c_.intero("SELECT id FROM sif ORDER BY sif_id LIMIT 1");
  ASSERT_TRUE(sif);
  auto uno = stampa("sif-one", sola("sif.report", Json{{"sif", *sif}}, true));
  nessuna_pagina_vuota(uno);
  auto hazop = stampa("hazop-alone", sola("hazop.worksheet", Json::object(), false));
  nessuna_pagina_vuota(hazop);
}

TEST_P(StampeEsempio, OgniPericoloSullaSuaPagina) {
  const Lingua l = GetParam();
  auto s = stampa("hazards", standard(l, "hazards"));
  const auto pericoli = coppie("SELECT hazard_id, title FROM hazard ORDER BY hazard_id");
  ASSERT_FALSE(pericoli.empty());
  const std::string livello = testo_traduci(l, "field.hazard.risk_level");
  for (const auto& [codice, titolo] : pericoli) {
    const std::string intestazione = spazi_uniti(codice + " \u2014 " + titolo);
    std::size_t trovate = 0;
    for (std::size_t i = 0; i < s.pagine.size(); ++i) {
      // The detail page: its boxes, headed by the hazard's code and title.
      const auto& p = s.pagine[i];
      if (p.find(livello) != std::string::npos && p.find(intestazione) != std::string::npos) {
        ++trovate;
      }
    }
    EXPECT_EQ(trovate, 1u) << s.nome << ": " << intestazione;
  }
}

// A document number or a SIF code is printed whole wherever it appears: no word of any page is a shortened
// identifier, and each identifier stands on a page of its own chapter, not only in the contents list.
TEST_P(StampeEsempio, IdentificativiInteri) {
  const Lingua l = GetParam();
  std::set<std::string> codici;
  for (const auto& [a, b] : coppie("SELECT document_number, '' FROM srs")) codici.insert(a);
  for (const auto& [a, b] : coppie("SELECT sif_id, '' FROM sif")) codici.insert(a);
  for (const auto& [a, b] : coppie("SELECT matrix_id, '' FROM ce_matrix")) codici.insert(a);
  ASSERT_GT(codici.size(), 3u);
  for (const char* id : {"srs", "sif", "ce"}) {
    auto s = stampa(std::string("ids-") + id, standard(l, id));
    std::set<std::string> visti;
    for (std::size_t i = 0; i < s.pagine.size(); ++i) {
      const auto& p = s.pagine[i];
      std::size_t da = 0;
      while (da < p.size()) {
        std::size_t fine = p.find(' ', da);
        if (fine == std::string::npos) fine = p.size();
        std::string parola = p.substr(da, fine - da);
        da = fine + 1;
        while (!parola.empty() && std::string_view("(),;:.").find(parola.back()) != std::string_view::npos) {
          parola.pop_back();
        }
        while (!parola.empty() && parola.front() == '(') parola.erase(0, 1);
        if (parola.size() < 4 || codici.count(parola)) {
          if (codici.count(parola)) visti.insert(parola);
          continue;
        }
        for (const auto& c : codici) {
          EXPECT_FALSE(c.starts_with(parola)) << s.nome << ": \"" << parola << "\" printed for " << c;
        }
      }
    }
    const auto tabella = std::string(id) == "srs" ? "SELECT document_number, '' FROM srs"
                         : std::string(id) == "sif" ? "SELECT sif_id, '' FROM sif"
                                                    : "SELECT matrix_id, '' FROM ce_matrix";
    for (const auto& [codice, vuoto] : coppie(tabella)) EXPECT_TRUE(visti.count(codice)) << s.nome << ": " << codice;
  }
}

TEST_P(StampeEsempio, IlFascicoloDiValidazioneDiceIlSuoMetodo) {
  const Lingua l = GetParam();
  auto s = stampa("tool-validation", standard(l, "tool_validation"));
  std::string tutto;
  for (const auto& p : s.pagine) tutto += p + " ";
  // English as written for the dossier, word for word; Italian as its catalogue has it.
  for (std::string_view chiave : {"validation.scope.text", "validation.limits.text", "validation.method.text",
                                  "validation.review.note"}) {
    std::string atteso = testo_traduci(l, chiave);
    if (l == Lingua::en) {
      for (const auto& [k, testo] : prova::kTestiFascicoloInglese) {
        if (k == chiave) atteso = testo;
      }
    }
    EXPECT_NE(tutto.find(spazi_uniti(atteso)), std::string::npos) << s.nome << ": " << chiave;
  }
}

// The whole project, portrait and landscape, read back: no page holds only its frame, no word lies below
// the content area, no page ends with a heading, and no word of a table is split across lines.
TEST_P(StampeEsempio, StampaDelProgettoInVerticaleEOrizzontale) {
  const Lingua l = GetParam();
  for (bool orizzontale : {false, true}) {
    Selezione sel = standard(l, "project");
    sel.opzioni.orizzontale = orizzontale;
    auto s = stampa(orizzontale ? "project-landscape" : "project-portrait", sel);
    ASSERT_FALSE(s.pagine.empty());
    nessuna_pagina_vuota(s);
    impaginazione_verifica(s);
  }
}

// A register that goes on from the change register's landscape pages onto portrait ones is laid out again
// for them: every word of both registers lies on its page within the side margins, and the operations
// register's header and last columns are printed on each portrait page it runs onto.
TEST_P(StampeEsempio, UnRegistroDopoLePagineOrizzontaliHaLeColonneDellaPagina) {
  const Lingua l = GetParam();
  std::string indirizzo = "https://example.invalid/";
  for (int i = 0; i < 40; ++i) indirizzo += "seg" + std::string(i < 10 ? "00" : "0") + std::to_string(i);
  indirizzo += "END";
  ASSERT_TRUE(c_.esegui("UPDATE modification_request SET title = '" + indirizzo +
                        "' WHERE id = (SELECT MAX(id) FROM modification_request)"));
  Selezione sel;
  sel.sezioni = {SezioneScelta{"registers.moc"}, SezioneScelta{"operations.register"}};
  sel.opzioni.lingua = l == Lingua::it ? "it" : "en";
  auto s = stampa("moc-then-operations", sel);
  ASSERT_FALSE(s.file.empty());
  const auto lette = strumenti::parole_leggi(s.file);
  impaginazione_verifica(s);
  // The operations register's first wide table.
  const pdf::blocco::Tabella* tabella = nullptr;
  for (const auto& sezione : s.documento.sezioni) {
    for (const auto& b : sezione.blocchi) {
      const auto* t = std::get_if<pdf::blocco::Tabella>(&b);
      if (t && !tabella && sezione.titolo == s.documento.sezioni.back().titolo && t->intestazioni.size() >= 6) {
        tabella = t;
      }
    }
  }
  ASSERT_NE(tabella, nullptr) << s.nome << ": no wide table in the operations register";
  ASSERT_FALSE(tabella->righe.empty());
  // The first portrait page after the landscape ones, where the register goes on.
  std::size_t verticale = 0;
  for (std::size_t i = 1; i < lette.pagine.size() && !verticale; ++i) {
    const auto& [w0, h0] = lette.pagine[i - 1];
    const auto& [w, h] = lette.pagine[i];
    if (w0 > h0 && w < h) verticale = i;
  }
  ASSERT_NE(verticale, 0u) << s.nome << ": no portrait page after the landscape ones";
  // The longest word of a text, which no other text near it is likely to hold.
  auto lunga = [](const std::string& testo) {
    std::string out;
    for (const auto& w : parole_dividi(spazi_uniti(testo))) {
      if (w.size() > out.size()) out = w;
    }
    return out;
  };
  auto riga_lunga = [&](const std::vector<std::string>& riga) {
    std::string out;
    for (const auto& c : riga) {
      if (auto w = lunga(c); w.size() > out.size()) out = w;
    }
    return out;
  };
  const std::string ultima = lunga(tabella->intestazioni.back());
  const std::string prima_riga = riga_lunga(tabella->righe.front()), ultima_riga = riga_lunga(tabella->righe.back());
  bool intestazione = false, inizia = false, continua = false;
  for (const auto& p : lette.parole) {
    intestazione = intestazione || (p.pagina == verticale && p.testo == ultima);
    inizia = inizia || (p.pagina < verticale && p.testo == prima_riga);
    continua = continua || (p.pagina == verticale && p.testo == ultima_riga);
  }
  // The Italian print is the case as reported: its table starts on the last landscape page.
  if (l == Lingua::it) EXPECT_TRUE(inizia && continua) << s.nome << ": the register does not go on from landscape";
  if (inizia && continua) {
    EXPECT_TRUE(intestazione) << s.nome << ": page " << verticale + 1 << " has no \"" << ultima << "\"";
  }
}

// A title pasted at length, up to the program's limit, on the sections that leave the first page to it: printed
// whole on its first page (the cover when there is one), no word drawn over another.
TEST_P(StampeEsempio, UnTitoloLungoStampatoInteroSullaPrimaPagina) {
  const Lingua l = GetParam();
  std::string titolo;
  for (int i = 0; titolo.size() < 3990; ++i) titolo += (i ? " " : "") + std::string(1 + i % 13, 'a' + i % 26) + std::to_string(i);
  titolo.resize(titolo.rfind(' '));
  for (const char* id : {"signatures", "risk_matrix", "registers.competence"}) {
    for (const auto& [copertina, caratteri] : {std::pair{false, titolo.size()}, std::pair{true, std::size_t{1500}}}) {
      Selezione sel = sola(id, Json::object(), copertina);
      sel.opzioni.lingua = l == Lingua::it ? "it" : "en";
      sel.opzioni.titolo = titolo.substr(0, titolo.rfind(' ', caratteri));
      auto s = stampa(std::string(id) + (copertina ? "-cover" : "") + "-long-title", sel);
      ASSERT_FALSE(s.file.empty());
      impaginazione_verifica(s);
      const auto lette = strumenti::parole_leggi(s.file);
      std::set<std::string> prima;
      for (const auto& p : lette.parole) {
        if (p.pagina == 0) prima.insert(p.testo);
      }
      for (const auto& w : parole_dividi(sel.opzioni.titolo)) {
        EXPECT_TRUE(prima.count(w)) << s.nome << ": the title word " << w << " is not on the first page";
      }
      for (std::size_t i = 0; i < lette.parole.size(); ++i) {
        const auto& a = lette.parole[i];
        for (std::size_t j = i + 1; j < lette.parole.size() && lette.parole[j].pagina == a.pagina; ++j) {
          const auto& b = lette.parole[j];
          EXPECT_FALSE(std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > 0.1 && std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > 0.1)
              << s.nome << ": " << a.testo << " and " << b.testo << " drawn over each other on page " << a.pagina + 1;
        }
      }
    }
  }
}

// Texts that cannot be laid out even at 7 pt are refused by their codes, for the window to name in its own
// language, and the same way whenever the report is asked for again; nothing is saved.
TEST_P(StampeEsempio, TestiCheNonEntranoRifiutatiPerCodice) {
  struct Caso {
    std::string nome;
    bool copertina;
    std::string titolo, sottotitolo, intestazione;
    std::vector<std::string> codici;
  } casi[] = {
      {"widest-title-cover", true, std::string(4096, 'W'), "", "", {"title"}},
      {"widest-title", false, std::string(4096, 'W'), "", "", {"title"}},
      // As reported: a title and a subtitle of 3,000 characters under 2,500 characters of header lines, pasted
      // without a blank.
      {"reported", false, std::string(3000, 'T'), std::string(3000, 'S'), std::string(2500, 'H'), {"title", "header"}},
      {"reported-cover", true, std::string(3000, 'T'), std::string(3000, 'S'), std::string(2500, 'H'), {"title", "header"}},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(k.nome);
    if (!k.intestazione.empty()) {
      ASSERT_TRUE(c_.esegui_con("UPDATE setting SET value = ?1 WHERE config_type = 'report' AND key = 'header_lines'",
                                {ValoreSql(k.intestazione)}));
    }
    Selezione sel = sola("signatures", Json::object(), k.copertina);
    sel.opzioni.lingua = GetParam() == Lingua::it ? "it" : "en";
    sel.opzioni.titolo = k.titolo;
    sel.opzioni.sottotitolo = k.sottotitolo;
    const auto rifiuto = errore_crea("report.texts_too_long").con("texts", Json(k.codici));
    for (int volta = 1; volta <= 3; ++volta) {
      auto r = report_componi_esegui(c_, admin_, sel);
      ASSERT_FALSE(r) << "run " << volta;
      EXPECT_EQ(r.error(), rifiuto) << "run " << volta << ": " << json_scrivi(errore_in_json(r.error()));
    }
    const auto destinazione = cartella_ / "long-title.pdf";
    auto salvato = report_salva_esegui(c_, admin_, sel, destinazione);
    ASSERT_FALSE(salvato);
    EXPECT_EQ(salvato.error(), rifiuto) << json_scrivi(errore_in_json(salvato.error()));
    EXPECT_FALSE(std::filesystem::exists(destinazione));
  }
}

INSTANTIATE_TEST_SUITE_P(DueLingue, StampeEsempio, ::testing::Values(Lingua::en, Lingua::it),
                         [](const auto& i) { return i.param == Lingua::it ? std::string("it") : std::string("en"); });

}  // namespace
}  // namespace qrv::report
