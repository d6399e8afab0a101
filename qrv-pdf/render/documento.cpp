// Document rendering and the page frame: page size, cover, full and running headers, title block, contents,
// section headings and breaks, watermark, images, and the closing footer pass with "page X of Y".
#include <algorithm>
#include <cmath>
#include <optional>
#include <functional>
#include <tuple>

#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-pdf/render.h"
#include "qrv-pdf/render/impaginazione.h"

namespace qrv::pdf {

namespace {

// "D:YYYYMMDDHHmmSS+00'00'" for the moment of rendering, in UTC.
std::string data_pdf() {
  std::string r = rfc3339_utc(adesso());  // 2026-03-01T09:15:02.123456Z
  std::string cifre;
  for (char c : r.substr(0, 19)) {
    if (c >= '0' && c <= '9') cifre.push_back(c);
  }
  return "D:" + cifre + "+00'00'";
}

bool ha_riquadri(const SezionePdf& s) {
  for (const auto& b : s.blocchi) {
    if (std::holds_alternative<blocco::Riquadri>(b)) return true;
  }
  return false;
}

// The frame's bands: the running header and the footer each take at most this share of the page height, so
// that a fifth of the page is always left for content; the first page's full header, drawn once, may take up
// to half the page.
constexpr double kQuotaBanda = 0.4;
constexpr double kQuotaIntestazionePiena = 0.5;
// The footer's lines end at least this far above the bottom edge of the page.
constexpr double kMarginePiede = 4.5;
// How much smaller each step sets the frame's texts, until all of them reach kDimensioneMinima.
constexpr double kPassoRiduzione = 0.25;

double ridotta(double dimensione, double riduzione) { return std::max(kDimensioneMinima, dimensione - riduzione); }

// The order in which a frame text gives way: `entra(r)` lays it out with its texts set `r` points smaller, step
// by step from `da` up to `minima` (which brings its largest text to kDimensioneMinima); true at the first
// layout that fits.
template <typename F>
bool riduci(double da, double minima, F&& entra) {
  for (double r = da;; r += kPassoRiduzione) {
    if (entra(r)) return true;
    if (r >= minima) return false;
  }
}

// The order in which a frame band gives way: `entra(larga, riduzione)` lays the band out with its texts set
// smaller, step by step down to `minima`, then with more room (the whole width) at that smallest size.
template <typename F>
bool riduci_poi_allarga(double minima, F&& entra) {
  return riduci(0, minima, [&](double r) { return entra(false, r); }) || entra(true, minima);
}

// The texts a refusal names, in this order.
enum TestoTroppoLungo : unsigned { kTitolo = 1, kSottotitolo = 2, kIntestazione = 4, kPiede = 8, kGenerazione = 16 };

// Which of the `presenti` texts keep a layout from fitting: each one whose leaving out lets the others fit
// (`entra_senza`), or all of them when no single one does.
template <typename F>
unsigned testi_troppo_lunghi(unsigned presenti, F&& entra_senza) {
  unsigned colpevoli = 0;
  for (unsigned t = 1; t <= kGenerazione; t <<= 1) {
    if ((presenti & t) && entra_senza(static_cast<TestoTroppoLungo>(t))) colpevoli |= t;
  }
  return colpevoli ? colpevoli : presenti;
}

// The refusal of a report whose texts do not fit, naming them, so that the user knows which to shorten.
ErrorePdf testi_non_entrano(unsigned testi) {
  static constexpr std::pair<unsigned, const char*> kCodici[] = {
      {kTitolo, "title"}, {kSottotitolo, "subtitle"}, {kIntestazione, "header"}, {kPiede, "footer"},
      {kGenerazione, "generated_by"}};
  ErrorePdf out;
  for (const auto& [t, codice] : kCodici) {
    if (testi & t) out.testi_troppo_lunghi.emplace_back(codice);
  }
  const auto& codici = out.testi_troppo_lunghi;
  std::string elenco;
  for (std::size_t i = 0; i < codici.size(); ++i) {
    elenco += i == 0 ? "" : i + 1 == codici.size() ? " and " : ", ";
    elenco += codici[i] == "generated_by" ? "generated-by" : codici[i];
  }
  out.testo = "frame: the " + elenco + (codici.size() == 1 ? " text does" : " texts do") + " not fit the page even at 7 pt";
  return out;
}

// The cover's texts, which a refusal may leave out one by one to find the one that does not fit.
struct TestiCopertina {
  std::string_view titolo, sottotitolo, generazione;
  std::vector<std::string> righe;
  double fondo = 0;  // the lowest y the cover's texts may reach: the footer's rule less its space
};

TestiCopertina testi_copertina(ImpaginazionePdf& st) {
  const DocumentoPdf& d = *st.documento;
  return {d.titolo, d.sottotitolo, d.riga_generazione, righe_intestazione_effettive(d), fondo_pagina(st)};
}

// The cover measured: each text with its top.
struct Copertina {
  double y_logo = 70;
  std::vector<std::pair<TestoCornice, double>> testi;
  bool entra = true;
};

// The cover's texts from the logo down, stacked from y = 70. When they would reach the footer, the stack moves
// up (to y = 10 at most), then the spaces between its parts close up to 4 mm; when even that does not fit, all
// of its texts are set smaller together, each down to 7 pt, and placed again in that order. The room above the
// stack goes before any size, so that a short title stays large under long header lines. Not `entra` when
// nothing fits.
Copertina copertina_misura(ImpaginazionePdf& st, const TestiCopertina& t) {
  const double w = st.W - 2 * kMargine;
  const double logo = immagine_adatta(st, 0.6 * w, 40).second;
  Copertina out;
  out.entra = riduci(0, 24 - kDimensioneMinima, [&](double r) {
    out.testi.clear();
    double spazi[3] = {18, 14, 10};  // below the logo, above the header lines, above the generated-by line
    const TestoCornice titolo = testo_cornice(st, t.titolo, stile(ridotta(24, r), kTitoli, true), 1, kMargine, w);
    std::optional<TestoCornice> sottotitolo;
    if (!t.sottotitolo.empty()) {
      sottotitolo = testo_cornice(st, t.sottotitolo, stile(ridotta(13, r), kSecondario), 1, kMargine, w);
    }
    const TestoCornice generazione =
        testo_cornice(st, t.generazione, stile(ridotta(8, r), kSecondario, false, true), 1, kMargine, w);
    std::vector<TestoCornice> intestazione;
    double testi = logo + titolo.altezza + (sottotitolo ? 2 + sottotitolo->altezza : 0) + generazione.altezza;
    for (std::size_t i = 0; i < t.righe.size(); ++i) {
      StileTesto s = i == 0 ? stile(ridotta(12, r), kCorpo, true) : stile(ridotta(9, r), kSecondario);
      intestazione.push_back(testo_cornice(st, t.righe[i], s, 1, kMargine, w));
      testi += intestazione.back().altezza;
    }
    double y = std::min(70.0, std::max(10.0, t.fondo - testi - spazi[0] - spazi[1] - spazi[2]));
    if (y + testi + spazi[0] + spazi[1] + spazi[2] > t.fondo) {
      for (double& s : spazi) s = 4;
      y = std::max(10.0, t.fondo - testi - 12);
    }
    if (y + testi + spazi[0] + spazi[1] + spazi[2] > t.fondo) return false;
    out.y_logo = y;
    y += logo + spazi[0];
    out.testi.emplace_back(titolo, y);
    y += titolo.altezza;
    if (sottotitolo) {
      out.testi.emplace_back(*sottotitolo, y + 2);
      y += 2 + sottotitolo->altezza;
    }
    y += spazi[1];
    for (const auto& r : intestazione) {
      out.testi.emplace_back(r, y);
      y += r.altezza;
    }
    out.testi.emplace_back(generazione, y + spazi[2]);
    return true;
  });
  return out;
}

// The texts of the cover that do not fit it (0 when it fits).
unsigned copertina_troppo_lunghi(ImpaginazionePdf& st) {
  const TestiCopertina t = testi_copertina(st);
  if (copertina_misura(st, t).entra) return 0;
  unsigned presenti = kTitolo | kPiede;
  if (!t.sottotitolo.empty()) presenti |= kSottotitolo;
  if (!t.righe.empty()) presenti |= kIntestazione;
  if (!t.generazione.empty()) presenti |= kGenerazione;
  return testi_troppo_lunghi(presenti, [&](TestoTroppoLungo senza) {
    TestiCopertina u = t;
    if (senza == kTitolo) u.titolo = {};
    if (senza == kSottotitolo) u.sottotitolo = {};
    if (senza == kIntestazione) u.righe.clear();
    if (senza == kGenerazione) u.generazione = {};
    if (senza == kPiede) u.fondo = st.H - kMargineBasso;
    return copertina_misura(st, u).entra;
  });
}

void copertina_disegna(ImpaginazionePdf& st) {
  const Copertina c = copertina_misura(st, testi_copertina(st));
  const double w = st.W - 2 * kMargine;
  immagine_disegna(st, true, kMargine + 0.2 * w, c.y_logo, 0.6 * w, 40);
  for (const auto& [testo, y] : c.testi) testo_cornice_disegna(st, testo, y);
}

// The running header of a page W wide and H high: the first header line at the left and the title at the
// right, both from y = 10, the rule 2 mm below the taller of them (at 15.5 for one line) and the content
// 4.5 mm below the rule. A band taller than its share of the page has its texts set smaller, down to 7 pt,
// and then each of them takes the whole width, the title below the line.
bool intestazione_corrente_misura(ImpaginazionePdf& st, CornicePagina& c, double W, double H, std::string_view prima,
                                  std::string_view titolo) {
  return riduci_poi_allarga(8 - kDimensioneMinima, [&](bool larga, double r) {
    const StileTesto s_riga = stile(ridotta(8, r), kTitoli, true), s_titolo = stile(ridotta(7.5, r), kSecondario);
    if (larga) {
      c.riga = testo_cornice(st, prima, s_riga, 0, kMargine, W - 2 * kMargine);
      c.titolo = testo_cornice(st, titolo, s_titolo, 2, kMargine, W - 2 * kMargine);
      c.y_riga = 10;
      c.y_titolo = 10 + c.riga.altezza;
    } else {
      c.riga = testo_cornice(st, prima, s_riga, 0, kMargine, 110);
      c.titolo = testo_cornice(st, titolo, s_titolo, 2, 125, W - 140);
      c.y_riga = c.y_titolo = 10;
    }
    const double fine = std::max(c.y_riga + c.riga.altezza, c.y_titolo + c.titolo.altezza);
    c.regola_intestazione = std::max(15.5, fine + 2);
    c.inizio = c.regola_intestazione + 4.5;
    return c.inizio <= H * kQuotaBanda;
  });
}

// The footer of a page W wide and H high: the text centred between the margins left by the page number,
// the page number at the right of its first line, the rule 2 mm above them and the content 5 mm above the
// rule. Its first line stays at H - 11 while the lines end 4.5 mm above the bottom edge; a longer text moves
// the band up. A band taller than its share of the page takes the whole width for its text, below the page
// number (the text is at 7 pt already).
bool piede_misura(ImpaginazionePdf& st, CornicePagina& c, double W, double H) {
  const DocumentoPdf& d = *st.documento;
  std::vector<SegmentoTesto> segmenti;
  if (!testo_vuoto(d.piede)) {
    for (auto& f : enfasi_interpreta(testo_trim(d.piede))) {
      segmenti.push_back({std::move(f.testo), stile(7, kSecondario, f.grassetto, f.corsivo)});
    }
  }
  // Measured with five digits for the page and the count, more than any report reaches.
  const TestoCornice numero =
      testo_cornice(st, segnaposti_pagina_sostituisci(st.testi.pagina, 99999, 99999), stile(7, kSecondario), 2,
                    W - 40, 25);
  for (bool larga : {false, true}) {
    c.piede = segmenti.empty() ? TestoCornice{}
                               : testo_cornice(st, segmenti, 7, 1, larga ? kMargine : 40,
                                               larga ? W - 2 * kMargine : W - 80);
    const double alta = larga ? numero.altezza + c.piede.altezza : std::max(numero.altezza, c.piede.altezza);
    c.y_numero = std::min(H - 11, H - kMarginePiede - alta);
    c.y_piede = larga ? c.y_numero + numero.altezza : c.y_numero;
    c.regola_piede = c.y_numero - 2;
    c.fondo = c.regola_piede - 5;
    if (H - c.fondo <= H * kQuotaBanda) return true;
    if (segmenti.empty()) break;
  }
  return false;
}

// The texts of the frame of a page W x H that do not fit their bands even at 7 pt (0 when they fit).
unsigned cornice_troppo_lunghi(ImpaginazionePdf& st, double W, double H) {
  if (cornice_misura(st, W, H).entra) return 0;
  CornicePagina c;
  unsigned out = piede_misura(st, c, W, H) ? 0u : unsigned{kPiede};
  const auto righe = righe_intestazione_effettive(*st.documento);
  const std::string_view prima = righe.empty() ? std::string_view() : std::string_view(righe[0]);
  const std::string_view titolo = st.documento->titolo;
  if (!intestazione_corrente_misura(st, c, W, H, prima, titolo)) {
    out |= testi_troppo_lunghi(prima.empty() ? kTitolo : kTitolo | kIntestazione, [&](TestoTroppoLungo senza) {
      return intestazione_corrente_misura(st, c, W, H, senza == kIntestazione ? "" : prima,
                                          senza == kTitolo ? "" : titolo);
    });
  }
  return out;
}

// The first page's full header, measured: the logo's height, each text with its top, and the rule.
struct IntestazionePiena {
  double logo = 0;
  std::vector<std::pair<TestoCornice, double>> testi;
  double regola = 0;
  bool entra = true;
};

// The logo and the header lines at the left, the right-hand column at the right, the rule 3 mm below the
// longer column. A header taller than its share of the page has its texts set smaller, down to 7 pt, and then
// the header lines take the whole width below the logo and the right-hand column.
IntestazionePiena intestazione_piena_misura(ImpaginazionePdf& st, const blocco::CampoElenco* colonna) {
  const DocumentoPdf& d = *st.documento;
  IntestazionePiena out;
  out.logo = immagine_adatta(st, 62, 20).second;
  const double inizio = out.logo > 0 ? 12 + out.logo + 4 : 12;
  const auto righe = righe_intestazione_effettive(d);
  out.entra = riduci_poi_allarga(9.5 - kDimensioneMinima, [&](bool larga, double r) {
    out.testi.clear();
    double destra = 14;
    if (colonna) {
      out.testi.emplace_back(testo_cornice(st, colonna->etichetta, stile(ridotta(7.5, r), kTitoli, true), 2, 125,
                                           st.W - 140),
                             destra);
      destra += out.testi.back().first.altezza + 3;
      bool primo = true;
      for (const auto& v : colonna->valori) {
        if (testo_vuoto(v)) continue;
        StileTesto s = primo ? stile(ridotta(9.5, r), kTitoli, true) : stile(ridotta(8, r), kCorpo);
        out.testi.emplace_back(testo_cornice(st, v, s, 2, 125, st.W - 140), destra);
        destra += out.testi.back().first.altezza;
        primo = false;
      }
    }
    double sinistra = larga && colonna ? std::max(inizio, destra + 2) : inizio;
    for (std::size_t i = 0; i < righe.size(); ++i) {
      StileTesto s = i == 0 ? stile(ridotta(9, r), kTitoli, true) : stile(ridotta(8, r), kCorpo);
      out.testi.emplace_back(testo_cornice(st, righe[i], s, 0, kMargine, larga ? st.W - 2 * kMargine : 105),
                             sinistra);
      sinistra += out.testi.back().first.altezza;
    }
    out.regola = std::max(sinistra, destra) + 3;
    return out.regola + 7 <= st.H * kQuotaIntestazionePiena;
  });
  return out;
}

// The document title block of the first page: the title and, 1 mm below it, the subtitle, from the top y.
// When the block would reach below `fondo`, both are set smaller together, each down to 7 pt (the block has
// the whole width already): a title printed whole on its first page. Not `entra` when even that does not fit.
struct TitoloDocumento {
  TestoCornice titolo;
  std::optional<TestoCornice> sottotitolo;
  double altezza = 0;
  bool entra = true;
};

TitoloDocumento titolo_documento_misura(ImpaginazionePdf& st, std::string_view titolo, std::string_view sottotitolo,
                                        double y, double fondo) {
  const double w = st.W - 2 * kMargine;
  TitoloDocumento out;
  out.entra = riduci(0, 16 - kDimensioneMinima, [&](double r) {
    out.titolo = testo_cornice(st, titolo, stile(ridotta(16, r), kTitoli, true), 0, kMargine, w);
    out.altezza = out.titolo.altezza;
    out.sottotitolo.reset();
    if (!sottotitolo.empty()) {
      out.sottotitolo = testo_cornice(st, sottotitolo, stile(ridotta(10, r), kSecondario), 0, kMargine, w);
      out.altezza += 1 + out.sottotitolo->altezza;
    }
    return y + out.altezza <= fondo;
  });
  return out;
}

void titolo_documento_disegna(ImpaginazionePdf& st) {
  const DocumentoPdf& d = *st.documento;
  const TitoloDocumento t = titolo_documento_misura(st, d.titolo, d.sottotitolo, st.cursore, fondo_pagina(st));
  testo_cornice_disegna(st, t.titolo, st.cursore);
  if (t.sottotitolo) testo_cornice_disegna(st, *t.sottotitolo, st.cursore + t.titolo.altezza + 1);
  st.cursore += t.altezza + 4;
}

// The texts that do not fit the first page of a document without cover, were it W x H: the full header within
// its share of the page, and below it, when drawn, the title block within the content area (0 when they fit).
unsigned prima_pagina_troppo_lunghi(ImpaginazionePdf& st, double W, double H, const blocco::CampoElenco* colonna,
                                    bool titolo) {
  const DocumentoPdf& d = *st.documento;
  const double W0 = st.W, H0 = st.H;
  st.W = W;
  st.H = H;
  unsigned out = 0;
  const IntestazionePiena piena = intestazione_piena_misura(st, colonna);
  if (!piena.entra) {
    out = kIntestazione;
  } else if (titolo) {
    const double y = piena.regola + 7, fondo = cornice_misura(st, W, H).fondo;
    if (!titolo_documento_misura(st, d.titolo, d.sottotitolo, y, fondo).entra) {
      out = testi_troppo_lunghi(d.sottotitolo.empty() ? kTitolo : kTitolo | kSottotitolo, [&](TestoTroppoLungo senza) {
        return titolo_documento_misura(st, senza == kTitolo ? std::string_view() : d.titolo,
                                       senza == kSottotitolo ? std::string_view() : d.sottotitolo, y, fondo)
            .entra;
      });
    }
  }
  st.W = W0;
  st.H = H0;
  return out;
}

void indice_disegna(ImpaginazionePdf& st) {
  titolo_disegna(st, st.testi.indice, stile(13, kTitoli, true), 0, 2);
  const StileTesto s = stile(9, kCorpo);
  const auto& sezioni = st.documento->sezioni;
  for (std::size_t i = 0; i < sezioni.size(); ++i) {
    std::string voce = std::to_string(i + 1) + ".  " + sezioni[i].titolo;
    paragrafo_disegna(st, {SegmentoTesto{std::move(voce), s}}, 2, false, s);
  }
  st.cursore += 4;
}

// Whether the section holds a table, directly or in its Markdown, that keeps its words whole only on a
// landscape page.
bool sezione_larga(ImpaginazionePdf& st, const SezionePdf& sezione, std::size_t primo) {
  const double verticale = std::min(st.W, st.H) - 2 * kMargine, orizzontale = std::max(st.W, st.H) - 2 * kMargine;
  auto larga = [&](const BloccoPdf& b, bool markdown) {
    const auto* t = std::get_if<blocco::Tabella>(&b);
    if (!t || t->intestazioni.empty()) return false;
    const blocco::Tabella forma = tabella_forma(*t);
    return !tabella_misure(st, forma, markdown, verticale).parole_intere &&
           tabella_misure(st, forma, markdown, orizzontale).parole_intere;
  };
  for (std::size_t i = primo; i < sezione.blocchi.size(); ++i) {
    if (larga(sezione.blocchi[i], false)) return true;
    if (const auto* m = std::get_if<blocco::Markdown>(&sezione.blocchi[i])) {
      for (const auto& b : markdown_blocchi(m->testo)) {
        if (larga(b, true)) return true;
      }
    }
  }
  return false;
}

// What a section heading keeps below it: the first piece of the section, or, for a section without blocks,
// the heading of the next section with its own first piece when that section follows on the same page.
double sezione_altezza_avvio(ImpaginazionePdf& st, const std::vector<SezionePdf>& sezioni, std::size_t k,
                             const std::function<std::size_t(std::size_t)>& primo_blocco) {
  const SezionePdf& s = sezioni[k];
  const std::size_t primo = primo_blocco(k);
  if (primo < s.blocchi.size() || k + 1 >= sezioni.size()) return altezza_avvio(st, s.blocchi, primo, false);
  const SezionePdf& prossima = sezioni[k + 1];
  if (prossima.nuova_pagina || ha_riquadri(prossima) || prossima.titolo.empty()) return 0;
  const StileTesto stile_titolo = stile(10, kTitoli, true);
  double h = 3 + 2.5;
  for (const auto& r : righe_spezza(st, {SegmentoTesto{testo_maiuscolo(prossima.titolo), stile_titolo}},
                                    st.W - 2 * kMargine)) {
    h += altezza_riga(r, altezza_dimensione(10));
  }
  return h + std::max(20.0, sezione_altezza_avvio(st, sezioni, k + 1, primo_blocco));
}

// Gives the current page, which holds nothing but its frame, the size of the pages to come and draws its
// frame again: the header (with the right-hand column on the first page) and, when asked, the document title.
void pagina_rifai(ImpaginazionePdf& st, const blocco::CampoElenco* colonna_destra, bool titolo) {
  std::tie(st.W_nuova, st.H_nuova) = formato_prossimo(st);
  if (st.W == st.W_nuova && st.H == st.H_nuova) return;
  st.W = st.W_nuova;
  st.H = st.H_nuova;
  st.pdf->pagina_corrente_rifai(st.W, st.H);
  st.formati.back() = {st.W, st.H};
  filigrana_disegna(st);
  st.pagina_in_uso = false;
  pagina_nuova(st, colonna_destra);
  if (titolo) titolo_documento_disegna(st);
}

void piede_disegna(ImpaginazionePdf& st, std::size_t pagina, std::size_t pagine) {
  const CornicePagina& c = cornice_misura(st, st.W, st.H);
  linea_orizzontale_disegna(st, kBordi, kMargine, st.W - kMargine, c.regola_piede, 0.5);
  testo_cornice_disegna(st, c.piede, c.y_piede);
  std::string numero = segnaposti_pagina_sostituisci(st.testi.pagina, pagina + 1, pagine);
  testo_blocco_disegna(st, numero, stile(7, kSecondario), 2, st.W - 40, c.y_numero, 25);
}

}  // namespace

std::vector<std::string> righe_intestazione_effettive(const DocumentoPdf& documento) {
  for (const auto& r : documento.righe_intestazione) {
    if (!testo_vuoto(r)) return documento.righe_intestazione;
  }
  if (!testo_vuoto(documento.organizzazione)) return {documento.organizzazione};
  return {};
}

void filigrana_disegna(ImpaginazionePdf& st) {
  const auto& f = st.documento->filigrana;
  if (!f || testo_vuoto(*f)) return;
  const StileTesto s = stile(72, kFiligrana, true);
  double w = larghezza_testo(st, *f, s);
  std::string& c = st.pdf->contenuto();
  c += "q\n";
  operatore_pdf(c, {1, 0, 0, 1, st.W / 2 * kPuntiPerMm, st.H / 2 * kPuntiPerMm}, "cm");
  const double a = 35.0 * M_PI / 180.0;
  operatore_pdf(c, {std::cos(a), -std::sin(a), std::sin(a), std::cos(a), 0, 0}, "cm");
  testo_mostra(st, s, -w / 2 * kPuntiPerMm, -22.677168, *f);
  st.pdf->contenuto() += "Q\n";
}

const CornicePagina& cornice_misura(ImpaginazionePdf& st, double W, double H) {
  auto [it, nuova] = st.cornici.try_emplace({W, H});
  if (nuova) {
    const auto righe = righe_intestazione_effettive(*st.documento);
    const bool intestazione = intestazione_corrente_misura(st, it->second, W, H, righe.empty() ? "" : righe[0],
                                                           st.documento->titolo);
    const bool piede = piede_misura(st, it->second, W, H);
    it->second.entra = intestazione && piede;
  }
  return it->second;
}

std::pair<double, double> formato_prossimo(ImpaginazionePdf& st) {
  // A page size whose frame leaves no room (a landscape page for a wide section, under a footer that
  // needs the height of a portrait page) gives way to the document's own size.
  if (cornice_misura(st, st.W_nuova, st.H_nuova).entra) return {st.W_nuova, st.H_nuova};
  const bool orizzontale = st.documento->orizzontale;
  return {orizzontale ? 297.0 : 210.0, orizzontale ? 210.0 : 297.0};
}

void pagina_nuova(ImpaginazionePdf& st, const blocco::CampoElenco* colonna_destra) {
  const DocumentoPdf& d = *st.documento;
  if (st.pagina_in_uso) {
    std::tie(st.W_nuova, st.H_nuova) = formato_prossimo(st);
    st.W = st.W_nuova;
    st.H = st.H_nuova;
    st.pdf->pagina_aggiungi(st.W, st.H);
    st.formati.emplace_back(st.W, st.H);
    filigrana_disegna(st);
  }
  st.pagina_in_uso = true;
  st.cornice = &cornice_misura(st, st.W, st.H);
  if (st.pdf->numero_pagine() > 1 || d.copertina) {
    const CornicePagina& c = *st.cornice;
    testo_cornice_disegna(st, c.riga, c.y_riga);
    testo_cornice_disegna(st, c.titolo, c.y_titolo);
    linea_orizzontale_disegna(st, kTitoli, kMargine, st.W - kMargine, c.regola_intestazione, 0.8);
    st.cursore = c.inizio;
    st.pagina_con_contenuto = false;
    return;
  }
  const IntestazionePiena piena = intestazione_piena_misura(st, colonna_destra);
  immagine_disegna(st, false, kMargine, 12, 62, 20);
  for (const auto& [testo, y] : piena.testi) testo_cornice_disegna(st, testo, y);
  linea_orizzontale_disegna(st, kTitoli, kMargine, st.W - kMargine, piena.regola, 2.2);
  st.cursore = piena.regola + 7;
  st.pagina_con_contenuto = false;
}

bool pagina_vuota(const ImpaginazionePdf& st) { return st.pagina_in_uso && !st.pagina_con_contenuto; }

double altezza_utile(ImpaginazionePdf& st) {
  // The room of a fresh page: the next page's size, with the frame that page will have.
  const auto [W, H] = formato_prossimo(st);
  const CornicePagina& c = cornice_misura(st, W, H);
  return c.fondo - c.inizio;
}

void spazio_assicura(ImpaginazionePdf& st, double altezza) {
  const double fondo = fondo_pagina(st);
  if (st.cursore + altezza > fondo) {
    // A page that holds only its frame is left only for one of its size with more room: below the document
    // title of the first page, not at the top of a page (where the caller splits what is taller than the
    // room), nor for a taller page of the other orientation, which would leave this one empty.
    double fresca = altezza_utile(st);
    if (st.tabella_aperta) fresca -= tabella_intestazione_altezza(st, *st.tabella_aperta);
    if (!pagina_vuota(st) || (st.H_nuova == st.H && fresca > fondo - st.cursore + 1e-9)) {
      pagina_nuova(st, nullptr);
      if (st.tabella_aperta) {
        tabella_aperta_adatta(st, *st.tabella_aperta);
        const TabellaAperta& t = *st.tabella_aperta;
        intestazione_tabella_disegna(st, t.intestazioni, t.larghezze, t.scala);
      }
    }
  }
  st.pagina_con_contenuto = true;
}

std::optional<ImmagineInPdf> immagine_carica(ImpaginazionePdf& st, std::string_view dati) {
  Sha256 chiave = sha256(dati);
  if (auto it = st.immagini_note.find(chiave); it != st.immagini_note.end()) return it->second;
  std::optional<ImmagineInPdf> esito;
  if (auto img = immagine_rgb_decodifica(dati)) {
    esito = ImmagineInPdf{img->larghezza, img->altezza, st.pdf->immagine_aggiungi(*img)};
  }
  st.immagini_note.emplace(chiave, esito);
  return esito;
}

std::pair<double, double> immagine_adatta(const ImpaginazionePdf& st, double bw, double bh) {
  if (!st.immagine || st.immagine->larghezza == 0 || st.immagine->altezza == 0) return {0, 0};
  double iw = st.immagine->larghezza, ih = st.immagine->altezza;
  double u = bw * ih / iw;
  if (bh < u) return {bh * iw / ih, bh};
  return {bw, u};
}

double immagine_disegna(ImpaginazionePdf& st, bool centra, double x, double y, double bw, double bh) {
  const auto [dw, dh] = immagine_adatta(st, bw, bh);
  if (dh == 0) return 0;
  if (centra) x += (bw - dw) / 2;
  std::string& c = st.pdf->contenuto();
  c += "q\n";
  operatore_pdf(c, {dw * kPuntiPerMm, 0, 0, dh * kPuntiPerMm, x * kPuntiPerMm, (st.H - y - dh) * kPuntiPerMm}, "cm");
  c += "/" + st.immagine->nome + " Do\nQ\n";
  return dh;
}

std::expected<std::string, ErrorePdf> documento_pdf_genera(const DocumentoPdf& d) {
  const double W = d.orizzontale ? 297 : 210, H = d.orizzontale ? 210 : 297;
  std::string uscita;
  PdfDocumento pdf(
      [&uscita](std::string_view s) {
        uscita.append(s);
        return true;
      },
      d.titolo, data_pdf());
  pdf.pagina_aggiungi(W, H);
  auto facce = facce_incorporate_leggi();
  if (!facce) return std::unexpected(ErrorePdf{facce.error()});

  ImpaginazionePdf st;
  st.facce = std::move(*facce);
  st.pdf = &pdf;
  st.documento = &d;
  st.testi = testi_documento_imposta(d);
  st.W = st.W_nuova = W;
  st.H = st.H_nuova = H;
  st.formati.emplace_back(W, H);
  if (d.logo) st.immagine = immagine_carica(st, *d.logo);
  filigrana_disegna(st);

  // A list block that opens the document goes to the right-hand column of the first page's header.
  const blocco::CampoElenco* colonna = nullptr;
  if (!d.sezioni.empty() && !d.sezioni[0].blocchi.empty()) {
    colonna = std::get_if<blocco::CampoElenco>(&d.sezioni[0].blocchi[0]);
  }
  bool con_riquadri = false;
  for (const auto& s : d.sezioni) con_riquadri = con_riquadri || ha_riquadri(s);

  // The frame's texts and the title are never cut or drawn over: when they cannot be placed even at the
  // smallest size, the report fails with a message that names them, rather than lose them.
  st.cornice = &cornice_misura(st, W, H);
  unsigned troppo_lunghi = cornice_troppo_lunghi(st, W, H);
  if (d.copertina) {
    if (!troppo_lunghi) troppo_lunghi = copertina_troppo_lunghi(st);
  } else {
    troppo_lunghi |= prima_pagina_troppo_lunghi(st, W, H, colonna, !con_riquadri);
  }
  if (troppo_lunghi) return std::unexpected(testi_non_entrano(troppo_lunghi));
  if (d.copertina) {
    st.pagina_in_uso = true;
    copertina_disegna(st);
    pagina_nuova(st, nullptr);
  } else {
    pagina_nuova(st, colonna);
    if (!con_riquadri) titolo_documento_disegna(st);
  }
  if (d.indice && d.sezioni.size() >= 2) indice_disegna(st);

  auto primo_blocco = [&](std::size_t k) -> std::size_t { return k == 0 && colonna && !d.copertina ? 1 : 0; };
  for (std::size_t k = 0; k < d.sezioni.size(); ++k) {
    const SezionePdf& sezione = d.sezioni[k];
    const std::size_t primo = primo_blocco(k);
    // A section with a table whose words do not fit a portrait page side by side, even in the smallest text,
    // is drawn on landscape pages, from a page of its own; the pages after it take the document's size again.
    // A page that holds only its frame (the first page below the document title, the page after the cover or
    // after a page break) is turned itself rather than left empty.
    const bool orizzontale = !d.orizzontale && sezione_larga(st, sezione, primo);
    if (orizzontale) {
      st.W_nuova = H;
      st.H_nuova = W;
      const bool prima = pdf.numero_pagine() == 1 && !d.copertina;
      // The first page is turned only when its header and title block fit it in landscape too.
      if (pagina_vuota(st) && (!prima || !prima_pagina_troppo_lunghi(st, H, W, colonna, !con_riquadri))) {
        pagina_rifai(st, prima ? colonna : nullptr, prima && !con_riquadri);
      } else {
        pagina_nuova(st, nullptr);
      }
    } else if (sezione.nuova_pagina && (k > 0 || d.copertina || d.indice) && !pagina_vuota(st)) {
      // A section that starts on a new page starts on the current one while that page holds nothing but its
      // frame (after the cover, or below the document title): no page is left empty.
      pagina_nuova(st, nullptr);
    }
    if (!ha_riquadri(sezione) && !sezione.titolo.empty()) {
      titolo_disegna(st, testo_maiuscolo(sezione.titolo), stile(10, kTitoli, true), 3, 2.5,
                     sezione_altezza_avvio(st, d.sezioni, k, primo_blocco));
    }
    blocchi_disegna(st, sezione.blocchi, primo, false);
    st.W_nuova = W;
    st.H_nuova = H;
  }

  const std::size_t pagine = pdf.numero_pagine();
  for (std::size_t i = 0; i < pagine; ++i) {
    pdf.pagina_corrente_imposta(i);
    std::tie(st.W, st.H) = st.formati[i];
    piede_disegna(st, i, pagine);
  }
  if (auto errore = pdf.chiudi()) return std::unexpected(ErrorePdf{*errore});
  return uscita;
}

}  // namespace qrv::pdf
