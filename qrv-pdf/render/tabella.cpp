// Table layout: the two-up form of short narrow tables, column widths from content and weights, the dark
// header row repeated on every page the table runs onto, and rows with shading, cell colours and borders.
#include <algorithm>
#include <limits>
#include <optional>
#include <tuple>

#include "qrv-pdf/render/impaginazione.h"
#include "qrv-pdf/render/utf8.h"

namespace qrv::pdf {

namespace {

constexpr double kRigaCella = 3.44311328;  // 8 points; the main lines of a table never reach the 7 point floor

std::string_view prima_riga(std::string_view s) { return s.substr(0, s.find('\n')); }

// A word of up to kCaratteriCodice characters (a code, a number, a date) counts whole in its column's minimum
// width, so it is not broken while the table has room; a longer one (a web address, a run of text without
// spaces) counts for at most kParolaLunga mm and wraps.
constexpr std::size_t kCaratteriCodice = 40;
constexpr double kParolaLunga = 45;

// A table's text set smaller keeps every size at kDimensioneMinima at least.
double dimensione_in_scala(double dimensione, double scala) {
  return std::max(std::min(dimensione, kDimensioneMinima), dimensione * scala);
}

// Height of an empty header line.
double riga_intestazione(double scala) { return altezza_dimensione(dimensione_in_scala(7.5, scala)); }

std::vector<SegmentoTesto> segmenti_cella(std::string_view testo, bool markdown, double scala) {
  const StileTesto principale = stile(dimensione_in_scala(8, scala), kCorpo);
  const StileTesto secondario = stile(dimensione_in_scala(7, scala), kSecondario, false, true);
  std::vector<SegmentoTesto> out;
  bool prima = true;
  while (true) {
    std::size_t fine = testo.find('\n');
    std::string_view riga = testo.substr(0, fine);
    if (!prima) out.push_back({"\n", principale});
    const StileTesto& s = prima ? principale : secondario;
    if (markdown) {
      for (auto& f : enfasi_interpreta(riga)) {
        out.push_back({std::move(f.testo), stile(s.dimensione, s.colore, f.grassetto, f.corsivo || !prima)});
      }
    } else {
      out.push_back({std::string(riga), s});
    }
    prima = false;
    if (fine == std::string_view::npos) break;
    testo = testo.substr(fine + 1);
  }
  return out;
}

const std::string& cella(const std::vector<std::string>& riga, std::size_t i) {
  static const std::string vuota;
  return i < riga.size() ? riga[i] : vuota;
}

std::optional<Colore> sfondo(const blocco::Tabella& t, std::size_t r, std::size_t i) {
  if (r >= t.sfondi.size() || i >= t.sfondi[r].size()) return std::nullopt;
  return t.sfondi[r][i];
}

// The cells of row r broken into lines; gives the row's height.
double riga_misura(ImpaginazionePdf& st, const blocco::Tabella& t, std::size_t r, const std::vector<double>& larghezze,
                   double scala, bool markdown, std::vector<TestoARighe>& celle) {
  const std::size_t n = t.intestazioni.size();
  celle.assign(n, {});
  double altezza = 0;
  for (std::size_t i = 0; i < n; ++i) {
    auto segmenti = segmenti_cella(cella(t.righe[r], i), markdown, scala);
    if (auto c = sfondo(t, r, i); c && 0.299 * c->r + 0.587 * c->g + 0.114 * c->b < 140) {
      for (auto& s : segmenti) s.stile.colore = kBianco;
    }
    celle[i] = testo_a_righe(st, std::move(segmenti), larghezze[i] - 3);
    double a = 0;
    for (const auto& riga : celle[i].righe) a += altezza_riga(riga, kRigaCella * scala);
    altezza = std::max(altezza, a);
  }
  return altezza + 1.8;
}

double intestazione_altezza(ImpaginazionePdf& st, const std::vector<std::string>& h, const std::vector<double>& w,
                            double scala, std::vector<std::vector<Riga>>* righe) {
  const std::size_t n = std::min(h.size(), w.size());
  const StileTesto s = stile(dimensione_in_scala(7.5, scala), kBianco, true);
  double massima = 0;
  for (std::size_t i = 0; i < n; ++i) {
    auto r = righe_spezza(st, {SegmentoTesto{h[i], s}}, w[i] - 3);
    double a = 0;
    for (const auto& x : r) a += altezza_riga(x, riga_intestazione(scala));
    massima = std::max(massima, a);
    if (righe) righe->push_back(std::move(r));
  }
  return massima + 1.8 + 1;
}

// Room asked before a table starts: its header row and its first row stay together (a header alone at the
// foot of a page says nothing), unless the two are taller than a fresh page; never less than 16 mm.
double avvio_altezza(ImpaginazionePdf& st, const blocco::Tabella& t, const MisureTabella& m, bool markdown) {
  double h = intestazione_altezza(st, t.intestazioni, m.larghezze, m.scala, nullptr);
  if (!t.righe.empty()) {
    std::vector<TestoARighe> celle;
    h += riga_misura(st, t, 0, m.larghezze, m.scala, markdown, celle);
  }
  return h > altezza_utile(st) ? 16 : std::max(16.0, h);
}

}  // namespace

double tabella_altezza_avvio(ImpaginazionePdf& st, const blocco::Tabella& originale, bool markdown) {
  if (originale.intestazioni.empty()) return 0;
  const blocco::Tabella t = tabella_forma(originale);
  return avvio_altezza(st, t, tabella_misure(st, t, markdown), markdown);
}

namespace {

// The layout of an open table for the pages to come, when they are of another width than the one its
// columns were laid out for; none otherwise.
const MisureTabella* misure_prossime(ImpaginazionePdf& st, TabellaAperta& t) {
  if (!t.tabella || st.W_nuova == t.pagina) return nullptr;
  if (t.prossima_pagina != st.W_nuova) {
    t.prossima = tabella_misure(st, *t.tabella, t.markdown, st.W_nuova - 2 * kMargine);
    t.prossima_pagina = st.W_nuova;
  }
  return &t.prossima;
}

}  // namespace

double tabella_intestazione_altezza(ImpaginazionePdf& st, TabellaAperta& t) {
  if (const MisureTabella* m = misure_prossime(st, t)) {
    return intestazione_altezza(st, t.intestazioni, m->larghezze, m->scala, nullptr);
  }
  return intestazione_altezza(st, t.intestazioni, t.larghezze, t.scala, nullptr);
}

void tabella_aperta_adatta(ImpaginazionePdf& st, TabellaAperta& t) {
  if (st.W == t.pagina) return;
  if (const MisureTabella* m = misure_prossime(st, t)) {
    t.larghezze = m->larghezze;
    t.scala = m->scala;
    t.pagina = st.W;
  }
}

ParoleMisura parole_misura(ImpaginazionePdf& st, std::string_view testo, const StileTesto& s, bool markdown) {
  ParoleMisura m;
  std::string parola;
  std::size_t caratteri = 0;
  auto chiudi = [&] {
    if (!parola.empty()) {
      double& massima = caratteri <= kCaratteriCodice ? m.codici : m.lunghe;
      massima = std::max(massima, larghezza_testo(st, parola, s));
    }
    parola.clear();
    caratteri = 0;
  };
  std::size_t i = 0;
  while (i < testo.size()) {
    std::size_t da = i;
    char32_t c = utf8_prossimo(testo, i);
    if (c == '\n' || spazio_bianco(c)) {
      chiudi();
    } else if (!(markdown && c == '*')) {
      parola.append(testo.substr(da, i - da));
      ++caratteri;
    }
  }
  chiudi();
  return m;
}

double larghezza_parola_massima(ImpaginazionePdf& st, std::string_view testo, const StileTesto& s, bool markdown) {
  const ParoleMisura m = parole_misura(st, testo, s, markdown);
  return std::max(m.codici, m.lunghe);
}

blocco::Tabella tabella_forma(const blocco::Tabella& t) {
  const std::size_t n = t.intestazioni.size();
  if (n == 0 || n >= 3 || t.righe.size() < 8) return t;
  blocco::Tabella d;
  const std::size_t meta = t.righe.size() - t.righe.size() / 2;
  for (int volta = 0; volta < 2; ++volta) {
    for (std::size_t i = 0; i < n; ++i) {
      d.intestazioni.push_back(t.intestazioni[i]);
      d.allineamenti.push_back(i < t.allineamenti.size() ? t.allineamenti[i] : 0);
      d.larghezze.push_back(i < t.larghezze.size() ? t.larghezze[i] : 1);
    }
  }
  for (std::size_t r = 0; r < meta; ++r) {
    std::vector<std::string> riga;
    std::vector<std::optional<Colore>> colori;
    for (std::size_t i = 0; i < n; ++i) {
      riga.push_back(cella(t.righe[r], i));
      colori.push_back(sfondo(t, r, i));
    }
    const std::size_t r2 = meta + r;
    for (std::size_t i = 0; i < n; ++i) {
      riga.push_back(r2 < t.righe.size() ? cella(t.righe[r2], i) : std::string());
      colori.push_back(r2 < t.righe.size() ? sfondo(t, r2, i) : std::nullopt);
    }
    d.righe.push_back(std::move(riga));
    d.sfondi.push_back(std::move(colori));
  }
  return d;
}

// Column widths for given minimums (step 6 of the layout): free columns share what the fixed ones leave
// by their weights, and a column whose share is below its minimum is fixed at its minimum.
std::vector<double> larghezze_distribuisci(const std::vector<double>& minimi, const std::vector<double>& pesi,
                                           double A) {
  const std::size_t n = minimi.size();
  std::vector<bool> fissa(n, false);
  std::vector<double> larghezze(n);
  while (true) {
    double F = 0, T = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (fissa[i]) {
        F += minimi[i];
      } else {
        T += pesi[i];
      }
    }
    double R = A - F;
    for (std::size_t i = 0; i < n; ++i) {
      larghezze[i] = fissa[i] ? minimi[i] : pesi[i] / std::max(T, std::numeric_limits<double>::epsilon()) * R;
    }
    bool cambiato = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!fissa[i] && minimi[i] > larghezze[i]) {
        fissa[i] = true;
        cambiato = true;
      }
    }
    if (!cambiato || std::all_of(fissa.begin(), fissa.end(), [](bool f) { return f; })) break;
  }
  return larghezze;
}

MisureTabella tabella_misure(ImpaginazionePdf& st, const blocco::Tabella& t, bool markdown, double larghezza) {
  const std::size_t n = t.intestazioni.size();
  const double A = larghezza > 0 ? larghezza : st.W - 2 * kMargine;
  std::vector<double> pesi(n, 1.0);
  if (t.larghezze.size() == n) {
    for (std::size_t i = 0; i < n; ++i) pesi[i] = static_cast<double>(std::max<std::uint64_t>(t.larghezze[i], 1));
  }
  // Widest words of each column at the usual sizes, header and body apart: each scales with its own text
  // size, which stops at kDimensioneMinima.
  std::vector<ParoleMisura> intestazione(n), corpo(n);
  for (std::size_t i = 0; i < n; ++i) {
    intestazione[i] = parole_misura(st, t.intestazioni[i], stile(7.5, kBianco, true), markdown);
    for (const auto& riga : t.righe) {
      const ParoleMisura p = parole_misura(st, prima_riga(cella(riga, i)), stile(8, kCorpo), markdown);
      corpo[i].codici = std::max(corpo[i].codici, p.codici);
      corpo[i].lunghe = std::max(corpo[i].lunghe, p.lunghe);
    }
  }
  auto minimi_a = [&](double scala) {
    const double fi = dimensione_in_scala(7.5, scala) / 7.5, fc = dimensione_in_scala(8, scala) / 8;
    std::vector<double> minimi(n);
    for (std::size_t i = 0; i < n; ++i) {
      minimi[i] = std::max({intestazione[i].codici * fi, std::min(intestazione[i].lunghe * fi, kParolaLunga),
                            corpo[i].codici * fc, std::min(corpo[i].lunghe * fc, kParolaLunga)}) +
                  3 + 0.6;
    }
    return minimi;
  };
  auto somma = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s;
  };
  MisureTabella m;
  std::vector<double> minimi = minimi_a(1);
  if (somma(minimi) > A) {
    const double pavimento = kDimensioneMinima / 8;
    if (somma(minimi_a(pavimento)) > A) {
      m.scala = pavimento;
      minimi = minimi_a(pavimento);
      m.parole_intere = false;
      const double s = somma(minimi);
      for (double& x : minimi) x *= A / s;
    } else {
      // The largest size at which the words fit, found by halving (the sum grows with the size).
      double basso = pavimento, alto = 1;
      for (int k = 0; k < 40; ++k) {
        const double medio = (basso + alto) / 2;
        (somma(minimi_a(medio)) > A ? alto : basso) = medio;
      }
      m.scala = basso;
      minimi = minimi_a(basso);
    }
  }
  m.larghezze = larghezze_distribuisci(minimi, pesi, A);
  return m;
}

std::vector<double> tabella_larghezze(ImpaginazionePdf& st, const blocco::Tabella& t, bool markdown) {
  return tabella_misure(st, t, markdown).larghezze;
}

void intestazione_tabella_disegna(ImpaginazionePdf& st, const std::vector<std::string>& h,
                                  const std::vector<double>& w, double scala) {
  const std::size_t n = std::min(h.size(), w.size());
  std::vector<std::vector<Riga>> righe;
  const double B = intestazione_altezza(st, h, w, scala, &righe);
  double totale = 0;
  for (double x : w) totale += x;
  rettangolo_pieno_disegna(st, kTitoli, kMargine, st.cursore, totale, B);
  double x = kMargine;
  for (std::size_t i = 0; i < n; ++i) {
    double y = st.cursore + 0.9 + 0.5;
    for (const auto& r : righe[i]) {
      riga_disegna(st, r, 1, x + 1.5, y, w[i] - 3);
      y += altezza_riga(r, riga_intestazione(scala));
    }
    x += w[i];
  }
  st.cursore += B;
}

void tabella_disegna(ImpaginazionePdf& st, const blocco::Tabella& originale, bool markdown) {
  if (originale.intestazioni.empty()) return;
  const blocco::Tabella t = tabella_forma(originale);
  const std::size_t n = t.intestazioni.size();
  MisureTabella misure = tabella_misure(st, t, markdown);
  const double pagina = st.W;
  spazio_assicura(st, avvio_altezza(st, t, misure, markdown));
  // The columns are those of the page the table starts on, which may be of another width than the last.
  if (st.W != pagina) misure = tabella_misure(st, t, markdown);
  std::vector<double> larghezze = misure.larghezze;
  double scala = misure.scala;
  double totale = 0;
  auto totale_misura = [&] {
    totale = 0;
    for (double w : larghezze) totale += w;
  };
  totale_misura();

  intestazione_tabella_disegna(st, t.intestazioni, larghezze, scala);
  st.tabella_aperta = TabellaAperta{t.intestazioni, larghezze, scala, &t, markdown, st.W, 0, {}};
  // After a page break onto a page of another width the table goes on in the columns laid out again for
  // that page (under the header drawn in them); gives the old text size against the new one when it did.
  auto adotta = [&]() -> std::optional<double> {
    const TabellaAperta& a = *st.tabella_aperta;
    if (a.larghezze == larghezze && a.scala == scala) return std::nullopt;
    const double fattore = a.scala / scala;
    larghezze = a.larghezze;
    scala = a.scala;
    totale_misura();
    return fattore;
  };

  std::vector<TestoARighe> celle;
  for (std::size_t r = 0; r < t.righe.size(); ++r) {
    double H = riga_misura(st, t, r, larghezze, scala, markdown, celle);
    // The lines [da[i], a[i]) of each cell, drawn as one piece of the row `h` high at the cursor.
    auto pezzo_disegna = [&](const std::vector<std::size_t>& da, const std::vector<std::size_t>& a, double h) {
      if (r % 2 == 1) rettangolo_pieno_disegna(st, kAlterna, kMargine, st.cursore, totale, h);
      double x = kMargine;
      for (std::size_t i = 0; i < n; ++i) {
        if (auto c = sfondo(t, r, i)) rettangolo_pieno_disegna(st, *c, x, st.cursore, larghezze[i], h);
        int allineamento = i < t.allineamenti.size() && t.allineamenti[i] == 1 ? 2 : 0;
        double y = st.cursore + 0.9;
        for (std::size_t k = da[i]; k < a[i]; ++k) {
          riga_disegna(st, celle[i].righe[k], allineamento, x + 1.5, y, larghezze[i] - 3);
          y += altezza_riga(celle[i].righe[k], kRigaCella * scala);
        }
        rettangolo_bordo_disegna(st, x, st.cursore, larghezze[i], h, 0.4);
        x += larghezze[i];
      }
      st.cursore += h;
    };
    std::vector<std::size_t> da(n, 0), a(n);
    auto tutte = [&] {
      for (std::size_t i = 0; i < n; ++i) a[i] = celle[i].righe.size();
    };
    const double fresca = altezza_utile(st) - tabella_intestazione_altezza(st, *st.tabella_aperta);
    if (H <= fresca) {
      spazio_assicura(st, H);
      if (adotta()) H = riga_misura(st, t, r, larghezze, scala, markdown, celle);
      if (st.cursore + H <= fondo_pagina(st) + 1e-9) {
        tutte();
        pezzo_disegna(da, a, H);
        continue;
      }
    }
    // A row taller than a page under the table's header goes on over pages, line by line, each piece
    // under the header again.
    spazio_assicura(st, kRigaCella * scala + 1.8);
    if (adotta()) riga_misura(st, t, r, larghezze, scala, markdown, celle);
    while (true) {
      const double posto = fondo_pagina(st) - st.cursore - 1.8;
      double alta = 0;
      bool resta = false;
      for (std::size_t i = 0; i < n; ++i) {
        double h = 0;
        std::tie(a[i], h) = righe_entrano(celle[i].righe, da[i], posto, kRigaCella * scala, false);
        alta = std::max(alta, h);
        resta = resta || a[i] < celle[i].righe.size();
      }
      pezzo_disegna(da, a, alta + 1.8);
      if (!resta) break;
      da = a;
      spazio_assicura(st, fondo_pagina(st));  // the rest on the next page, under the repeated header
      if (const auto fattore = adotta()) {
        // The rest of each cell broken again for the new columns.
        for (std::size_t i = 0; i < n; ++i) {
          testo_rispezza(st, celle[i], da[i], larghezze[i] - 3, *fattore);
          da[i] = 0;
        }
      }
    }
  }
  st.tabella_aperta.reset();
  st.cursore += 3;
}

}  // namespace qrv::pdf
