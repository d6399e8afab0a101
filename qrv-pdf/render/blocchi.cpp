// The content blocks: how each kind is laid out at the cursor, the label/value grid shared by three kinds,
// and the Markdown subset that the Markdown block understands.
#include <algorithm>
#include <span>
#include <tuple>

#include "qrv-base/testo.h"
#include "qrv-pdf/render/impaginazione.h"

namespace qrv::pdf {

namespace {

constexpr double kRigaEtichetta = 3.2279187;  // 7.5 points
constexpr double kRigaValore = 3.44311328;    // 8 points
const char* const kTrattino = "\u2014";

double larghezza_contenuto(const ImpaginazionePdf& st) { return st.W - 2 * kMargine; }

std::vector<SegmentoTesto> segmenti_enfasi(std::string_view testo, double dimensione, Colore colore,
                                           bool corsivo_sempre = false) {
  std::vector<SegmentoTesto> out;
  for (auto& f : enfasi_interpreta(testo)) {
    out.push_back({std::move(f.testo), stile(dimensione, colore, f.grassetto, f.corsivo || corsivo_sempre)});
  }
  return out;
}

double altezza_righe(const std::vector<Riga>& righe, double vuota) {
  double h = 0;
  for (const auto& r : righe) h += altezza_riga(r, vuota);
  return h;
}

void righe_disegna(ImpaginazionePdf& st, const std::vector<Riga>& righe, int allineamento, double x, double y,
                   double larghezza, double vuota) {
  for (const auto& r : righe) {
    riga_disegna(st, r, allineamento, x, y, larghezza);
    y += altezza_riga(r, vuota);
  }
}

// Whether a pair fits a grid of k columns without crowding its cell.
bool coppia_entra(ImpaginazionePdf& st, const CoppiaTesto& p, int k) {
  if (k == 1) return true;
  double c = larghezza_contenuto(st) / k;
  if (p.valore.find('\n') != std::string::npos) return false;
  if (larghezza_parola_massima(st, p.valore, stile(8, kCorpo), false) > 0.62 * c - 3 - 0.5) return false;
  if (righe_spezza(st, {SegmentoTesto{p.etichetta, stile(7.5, kTitoli, true)}}, 0.38 * c - 3).size() >= 3) {
    return false;
  }
  return righe_spezza(st, valore_segmenti(p.valore), 0.62 * c - 3).size() < 3;
}

// One row of the label/value grid, broken into lines and measured.
struct RigaCampi {
  double c = 0, lc = 0, vc = 0, H = 0;
  std::vector<std::vector<Riga>> etichette;
  std::vector<TestoARighe> valori;
};

// The row's cells and labels for the current page's width.
void riga_campi_geometria(ImpaginazionePdf& st, RigaCampi& m, const std::vector<const CoppiaTesto*>& coppie, int k) {
  m.c = larghezza_contenuto(st) / k;
  m.lc = (k == 1 ? 0.22 : 0.38) * m.c;
  m.vc = m.c - m.lc;
  m.etichette.clear();
  for (const CoppiaTesto* p : coppie) {
    m.etichette.push_back(righe_spezza(st, {SegmentoTesto{p->etichetta, stile(7.5, kTitoli, true)}}, m.lc - 3));
  }
}

RigaCampi riga_campi_misura(ImpaginazionePdf& st, const std::vector<const CoppiaTesto*>& coppie, int k) {
  RigaCampi m;
  riga_campi_geometria(st, m, coppie, k);
  double altezza = 0;
  for (std::size_t u = 0; u < coppie.size(); ++u) {
    const CoppiaTesto* p = coppie[u];
    std::string_view v = testo_vuoto(p->valore) ? std::string_view(kTrattino) : std::string_view(p->valore);
    m.valori.push_back(testo_a_righe(st, valore_segmenti(v), m.vc - 3));
    altezza = std::max({altezza, altezza_righe(m.etichette[u], kRigaEtichetta),
                        altezza_righe(m.valori.back().righe, kRigaValore)});
  }
  m.H = altezza + 1.8;
  return m;
}

// Draws one row of the grid; false, with nothing drawn, when the row would start on a page of another
// width than the one it was laid out for, whose grid the caller lays out again.
bool riga_campi_disegna(ImpaginazionePdf& st, const std::vector<const CoppiaTesto*>& coppie, int k) {
  RigaCampi m = riga_campi_misura(st, coppie, k);
  double pagina = st.W;
  const std::size_t n = std::min(coppie.size(), static_cast<std::size_t>(k));
  // The lines [da[j], a[j]) of each value beside the whole label, as one piece of the row `H` high.
  auto pezzo_disegna = [&](const std::vector<std::size_t>& da, const std::vector<std::size_t>& a, double H) {
    const double y = st.cursore, c = m.c, lc = m.lc, vc = m.vc;
    for (int j = 0; j < k; ++j) {
      const auto u = static_cast<std::size_t>(j);
      double x = kMargine + j * c;
      if (u < n) {
        rettangolo_pieno_disegna(st, kEtichette, x, y, lc, H);
        righe_disegna(st, m.etichette[u], 0, x + 1.5, y + 0.9, lc - 3, kRigaEtichetta);
        double ry = y + 0.9;
        for (std::size_t r = da[u]; r < a[u]; ++r) {
          riga_disegna(st, m.valori[u].righe[r], 0, x + lc + 1.5, ry, vc - 3);
          ry += altezza_riga(m.valori[u].righe[r], kRigaValore);
        }
      }
      rettangolo_bordo_disegna(st, x, y, lc, H, 0.4);
      rettangolo_bordo_disegna(st, x + lc, y, vc, H, 0.4);
    }
    st.cursore += H;
  };
  std::vector<std::size_t> da(n, 0), a(n);
  for (std::size_t u = 0; u < n; ++u) a[u] = m.valori[u].righe.size();
  if (m.H <= altezza_utile(st)) {
    spazio_assicura(st, m.H);
    if (st.W != pagina) return false;
    // Whole when it fits where it stands (a page of another size may have kept it on a shorter one).
    if (st.cursore + m.H <= fondo_pagina(st) + 1e-9) {
      pezzo_disegna(da, a, m.H);
      return true;
    }
  }
  // A row taller than a page goes on over pages, line by line, its labels beside every piece.
  auto etichette_altezza = [&] {
    double h = 0;
    for (std::size_t u = 0; u < n; ++u) h = std::max(h, altezza_righe(m.etichette[u], kRigaEtichetta));
    return h;
  };
  double etichette = etichette_altezza();
  spazio_assicura(st, std::max(etichette, kRigaValore) + 1.8);
  if (st.W != pagina) return false;
  while (true) {
    const double posto = fondo_pagina(st) - st.cursore - 1.8;
    double alta = etichette;
    bool resta = false;
    for (std::size_t u = 0; u < n; ++u) {
      double h = 0;
      std::tie(a[u], h) = righe_entrano(m.valori[u].righe, da[u], posto, kRigaValore, false);
      alta = std::max(alta, h);
      resta = resta || a[u] < m.valori[u].righe.size();
    }
    pezzo_disegna(da, a, alta + 1.8);
    if (!resta) break;
    da = a;
    spazio_assicura(st, fondo_pagina(st));  // the rest on the next page
    if (st.W != pagina) {
      // The rest of the row on a page of another width: its cells and the rest of its values laid out again.
      pagina = st.W;
      riga_campi_geometria(st, m, coppie, k);
      etichette = etichette_altezza();
      for (std::size_t u = 0; u < n; ++u) {
        testo_rispezza(st, m.valori[u], da[u], m.vc - 3);
        da[u] = 0;
      }
    }
  }
  return true;
}

// A set of boxes, measured. A value is never cut: a word wider than its box (an identifier such as a
// document number) is set smaller until it fits, down to 7 points, and the value wraps inside its box; every
// box of the set grows to the tallest value. The boxes share the width equally, except that a box is
// widened, at the others' expense, to hold its longest word at 7 points while they have room to give.
struct RiquadriMisura {
  std::vector<double> x, b;  // left edge and width of each box
  double valore_h = 11;  // height of the value boxes
  std::vector<TestoARighe> valori;
  std::vector<double> altezze;  // height of each value's lines
};

// `resto`: the values are what is left of values already partly drawn, and one left empty stays empty.
RiquadriMisura riquadri_misura(ImpaginazionePdf& st, const std::vector<CoppiaTesto>& voci, bool resto = false) {
  RiquadriMisura m;
  std::vector<std::string> testi;
  std::vector<StileTesto> stili;
  std::vector<double> parole, minimi;
  std::vector<bool> vuoti;
  for (std::size_t i = 0; i < voci.size(); ++i) {
    // What is left of a value already drawn whole stays empty.
    vuoti.push_back(resto && voci[i].valore.empty());
    testi.push_back(vuoti.back() || !testo_vuoto(voci[i].valore) ? voci[i].valore : std::string(kTrattino));
    stili.push_back(i == 0 ? stile(14, kTitoli, true) : stile(11, kCorpo));
    parole.push_back(larghezza_parola_massima(st, testi.back(), stili.back(), false));
    minimi.push_back(parole.back() * kDimensioneMinima / stili.back().dimensione + 6 + 0.6);
  }
  const double C = larghezza_contenuto(st);
  double somma = 0;
  for (double x : minimi) somma += x;
  if (somma > C) {
    for (double& x : minimi) x *= C / somma;
  }
  m.b = larghezze_distribuisci(minimi, std::vector<double>(voci.size(), 1.0), C);
  double x = kMargine;
  for (std::size_t i = 0; i < voci.size(); ++i) {
    m.x.push_back(x);
    x += m.b[i];
    if (vuoti[i]) {
      m.valori.emplace_back();
      m.altezze.push_back(0);
      continue;
    }
    const double spazio = m.b[i] - 6;
    StileTesto& s = stili[i];
    if (parole[i] > spazio) s.dimensione = std::max(kDimensioneMinima, s.dimensione * spazio / parole[i] * 0.999);
    m.valori.push_back(testo_a_righe(st, {SegmentoTesto{std::move(testi[i]), s}}, spazio));
    m.altezze.push_back(altezza_righe(m.valori.back().righe, altezza_dimensione(s.dimensione)));
    m.valore_h = std::max(m.valore_h, m.altezze.back() + 3);
  }
  return m;
}

// Where a value starts in its box: a value of one line in the usual 11 mm box is centred in it; in a box
// grown for a longer value, every value sits at the top, beside its label.
double riquadro_scostamento(double altezza_valore) { return std::max(1.5, (11 - altezza_valore) / 2); }

// One box of a set at (x, y): its label band, its value box `valore_h` high and the value's lines [da, a)
// from `scostamento` below the band.
void riquadro_disegna(ImpaginazionePdf& st, const std::string& etichetta, const std::vector<Riga>& righe,
                      std::size_t da, std::size_t a, double x, double y, double b, double valore_h,
                      double scostamento) {
  const StileTesto s = stile(8, kTitoli, true);
  rettangolo_pieno_disegna(st, kEvidenza, x, y, b, 10);
  rettangolo_bordo_disegna(st, x, y, b, 10, 0.5);
  rettangolo_bordo_disegna(st, x, y + 10, b, valore_h, 0.5);
  // The label keeps its single line; when it is too long it ends with an ellipsis.
  riga_disegna(st, {SegmentoTesto{testo_accorciato(st, etichetta, s, b - 6), s}}, 0, x + 3, y + (10 - kRigaValore) / 2,
               b - 6);
  double ry = y + 10 + scostamento;
  for (std::size_t k = da; k < a; ++k) {
    riga_disegna(st, righe[k], 0, x + 3, ry, b - 6);
    ry += altezza_riga(righe[k], 0);
  }
}

// A set of boxes as tall as a page or taller: the label band comes back on every page, and the values go
// on, line by line, in boxes as tall as the page lets them be.
void riquadri_spezzati_disegna(ImpaginazionePdf& st, const std::vector<CoppiaTesto>& voci, RiquadriMisura m) {
  std::vector<std::size_t> da(voci.size(), 0);
  double pagina = st.W;
  // On a page of another width the boxes take its width, and what is left of each value is measured again
  // for them (the size of its text too).
  auto adatta = [&] {
    if (st.W == pagina) return;
    pagina = st.W;
    std::vector<CoppiaTesto> resto = voci;
    for (std::size_t i = 0; i < voci.size(); ++i) {
      resto[i].valore.clear();
      for (const auto& s : segmenti_da(m.valori[i], da[i])) resto[i].valore += s.testo;
    }
    m = riquadri_misura(st, resto, true);
    std::fill(da.begin(), da.end(), 0);
  };
  auto restano = [&] {
    for (std::size_t i = 0; i < voci.size(); ++i) {
      if (da[i] < m.valori[i].righe.size()) return true;
    }
    return false;
  };
  bool primo = true;
  while (primo || restano()) {
    spazio_assicura(st, 25);
    adatta();
    const double y = st.cursore;
    const double posto = fondo_pagina(st) - y - 10 - 3;
    std::vector<std::size_t> a(voci.size());
    std::vector<double> altezze(voci.size(), 0);
    double alta = 0;
    for (std::size_t i = 0; i < voci.size(); ++i) {
      std::tie(a[i], altezze[i]) = righe_entrano(m.valori[i].righe, da[i], posto, 0, true);
      alta = std::max(alta, altezze[i]);
    }
    const double valore_h = std::max(11.0, alta + 3);
    for (std::size_t i = 0; i < voci.size(); ++i) {
      riquadro_disegna(st, voci[i].etichetta, m.valori[i].righe, da[i], a[i], m.x[i], y, m.b[i], valore_h,
                       primo ? riquadro_scostamento(altezze[i]) : 1.5);
      da[i] = a[i];
    }
    st.cursore = y + 10 + valore_h;
    primo = false;
    if (restano()) pagina_nuova(st, nullptr);
  }
  st.cursore += 2;
}

void riquadri_disegna(ImpaginazionePdf& st, const std::vector<CoppiaTesto>& voci) {
  if (voci.empty()) return;
  RiquadriMisura m = riquadri_misura(st, voci);
  double extra = m.valore_h - 11;
  if (25 + extra > altezza_utile(st)) {
    riquadri_spezzati_disegna(st, voci, m);
    return;
  }
  const double pagina = st.W;
  spazio_assicura(st, 25 + extra);
  if (st.W != pagina) {
    // Moved to a page of another width: the boxes are measured again for it.
    m = riquadri_misura(st, voci);
    extra = m.valore_h - 11;
  }
  if (st.cursore + 25 + extra > fondo_pagina(st) + 1e-9) {
    riquadri_spezzati_disegna(st, voci, m);
    return;
  }
  const double y = st.cursore;
  for (std::size_t i = 0; i < voci.size(); ++i) {
    riquadro_disegna(st, voci[i].etichetta, m.valori[i].righe, 0, m.valori[i].righe.size(), m.x[i], y, m.b[i],
                     m.valore_h, riquadro_scostamento(m.altezze[i]));
  }
  st.cursore += 27 + extra;
}

void riepilogo_disegna(ImpaginazionePdf& st, const blocco::Riepilogo& r) {
  spazio_assicura(st, 7.0 * static_cast<double>(r.righe.size()) + 16);
  const double C = larghezza_contenuto(st), W = st.W;  // the page's it is drawn on
  linea_orizzontale_disegna(st, kBordi, kMargine, W - kMargine, st.cursore, 0.6);
  st.cursore += 1.5;
  const double xv = kMargine + 0.62 * C;
  for (const auto& riga : r.righe) {
    double top = st.cursore + (7 - 3.6583079) / 2;
    riga_disegna(st, {SegmentoTesto{riga.etichetta, stile(8.5, kCorpo, true)}}, 0, 18, top, xv - 18);
    riga_disegna(st, {SegmentoTesto{riga.valore, stile(9, kCorpo, true)}}, 2, xv, top, W - 18 - xv);
    st.cursore += 7;
  }
  const double Y = st.cursore;
  linea_orizzontale_disegna(st, kTitoli, kMargine, W - kMargine, Y, 2);
  rettangolo_pieno_disegna(st, kEvidenza, kMargine, Y + 0.4, C, 10);
  double top = Y + 0.4 + (10 - 5.59505908) / 2;
  riga_disegna(st, {SegmentoTesto{r.totale_etichetta, stile(13, kTitoli, true)}}, 0, 18, top, xv - 18);
  riga_disegna(st, {SegmentoTesto{r.totale_valore, stile(13, kTitoli, true)}}, 2, xv, top, W - 18 - xv);
  linea_orizzontale_disegna(st, kBordi, kMargine, W - kMargine, Y + 12.5, 0.6);
  st.cursore = Y + 18.5;
}

void firme_disegna(ImpaginazionePdf& st, const std::vector<std::string>& ruoli) {
  if (ruoli.empty()) return;
  spazio_assicura(st, 41);
  const double C = larghezza_contenuto(st);  // the page's it is drawn on
  const double n = static_cast<double>(ruoli.size());
  st.cursore += 2;
  const StileTesto etichetta = stile(7.5, kSecondario);
  const double b = (C - (n - 1) * 4) / n;
  double massima = std::max({12.0, larghezza_testo(st, st.testi.nome, etichetta),
                             larghezza_testo(st, st.testi.data, etichetta),
                             larghezza_testo(st, st.testi.firma, etichetta)});
  const double L = std::min(0.4 * b, massima) + 2;
  const double y = st.cursore;
  for (std::size_t i = 0; i < ruoli.size(); ++i) {
    double x = kMargine + static_cast<double>(i) * (b + 4);
    rettangolo_pieno_disegna(st, kEvidenza, x, y, b, 6);
    rettangolo_bordo_disegna(st, x, y, b, 37, 0.5);
    linea_orizzontale_disegna(st, kBordi, x, x + b, y + 6, 0.5);
    testo_blocco_disegna(st, ruoli[i], stile(8, kTitoli, true), 0, x + 2.5, y + (6 - kRigaValore) / 2, b - 5);
    const std::pair<double, const std::string*> linee[] = {
        {y + 14, &st.testi.nome}, {y + 22, &st.testi.data}, {y + 35, &st.testi.firma}};
    for (const auto& [ly, testo] : linee) {
      testo_blocco_disegna(st, *testo, etichetta, 0, x + 2.5, ly - (kRigaEtichetta + 0.6), L);
      linea_orizzontale_disegna(st, kSecondario, x + 2.5 + L, x + b - 3, ly, 0.4);
    }
  }
  st.cursore += 41;
}

// Height in mm of an image block's image, drawn 60 mm wide (or the content width, if narrower), and smaller
// when that would be taller than a fresh page's content area (which a long header or footer makes shorter).
double immagine_altezza(ImpaginazionePdf& st, const ImmagineInPdf& img) {
  const double w = std::min(larghezza_contenuto(st), 60.0);
  return img.larghezza == 0 ? 0 : std::min(w * img.altezza / img.larghezza, altezza_utile(st) - 6);
}

void immagine_blocco_disegna(ImpaginazionePdf& st, const blocco::Immagine& b) {
  if (auto img = immagine_carica(st, b.dati)) {
    double w = std::min(larghezza_contenuto(st), 60.0);
    double h = immagine_altezza(st, *img);
    spazio_assicura(st, h + 6);
    // The block's image takes the image slot for this drawing; the logo comes back afterwards.
    auto logo = std::move(st.immagine);
    st.immagine = std::move(img);
    immagine_disegna(st, false, kMargine, st.cursore, w, std::max(h, 1.0));
    st.immagine = std::move(logo);
    st.cursore += h + 1;
  }
  if (!b.didascalia.empty()) {
    StileTesto s = stile(8, kSecondario, false, true);
    paragrafo_disegna(st, {SegmentoTesto{b.didascalia, s}}, 0, false, s);
  }
  st.cursore += 2;
}

struct FormaTitolo {
  double dimensione, prima, dopo;
};

FormaTitolo titolo_forma(const blocco::Titolo& t) {
  if (t.livello == 1) return {13, 3, 2};
  if (t.livello == 2) return {11, 2.5, 1.5};
  return {9.5, 2, 1.2};
}

void titolo_blocco_disegna(ImpaginazionePdf& st, const blocco::Titolo& t, double seguente) {
  const FormaTitolo f = titolo_forma(t);
  titolo_disegna(st, t.testo, stile(f.dimensione, kTitoli, true), f.prima, f.dopo, seguente);
}

}  // namespace

// Grid values are stored data (tags such as PT_101_A, formulas such as 2*10^-3): drawn as written, with
// no emphasis markers read, one segment per line.
std::vector<SegmentoTesto> valore_segmenti(std::string_view testo) {
  std::vector<SegmentoTesto> out;
  bool primo = true;
  while (true) {
    std::size_t fine = testo.find('\n');
    if (!primo) out.push_back({"\n", stile(8, kCorpo)});
    primo = false;
    std::string_view riga = testo.substr(0, fine);
    if (!riga.empty()) out.push_back({std::string(riga), stile(8, kCorpo)});
    if (fine == std::string_view::npos) break;
    testo = testo.substr(fine + 1);
  }
  return out;
}

namespace {

int campi_colonne(ImpaginazionePdf& st, std::span<const CoppiaTesto> voci, int colonne_massime) {
  const std::size_t n = voci.size();
  auto quante_entrano = [&](int k) {
    std::size_t conta = 0;
    for (const auto& p : voci) conta += coppia_entra(st, p, k) ? 1 : 0;
    return conta;
  };
  if (colonne_massime >= 3 && 3 * quante_entrano(3) >= 2 * n) return 3;
  if (colonne_massime >= 2) return 3 * quante_entrano(2) >= 2 * n ? 2 : 1;
  return 1;
}

// Height of the first row of a label/value grid.
double campi_altezza_avvio(ImpaginazionePdf& st, const std::vector<CoppiaTesto>& voci, int colonne_massime) {
  if (voci.empty()) return 0;
  const int k = campi_colonne(st, voci, colonne_massime);
  std::vector<const CoppiaTesto*> prima;
  for (const auto& p : voci) {
    if (!coppia_entra(st, p, k)) {
      if (prima.empty()) return riga_campi_misura(st, {&p}, 1).H;
      break;
    }
    prima.push_back(&p);
    if (prima.size() == static_cast<std::size_t>(k)) break;
  }
  return riga_campi_misura(st, prima, k).H;
}

}  // namespace

void campi_disegna(ImpaginazionePdf& st, const std::vector<CoppiaTesto>& voci, int colonne_massime) {
  if (voci.empty()) return;
  std::span<const CoppiaTesto> resto(voci);
  int k = campi_colonne(st, resto, colonne_massime);
  while (!resto.empty()) {
    // The pairs that fit k columns go k to a row; one that does not has a row of its own.
    std::vector<const CoppiaTesto*> riga;
    int colonne = k;
    if (!coppia_entra(st, resto[0], k)) {
      riga.push_back(&resto[0]);
      colonne = 1;
    } else {
      for (std::size_t j = 0; j < resto.size() && riga.size() < static_cast<std::size_t>(k); ++j) {
        if (!coppia_entra(st, resto[j], k)) break;
        riga.push_back(&resto[j]);
      }
    }
    if (!riga_campi_disegna(st, riga, colonne)) {
      // The row goes to a page of another width: the rest of the grid takes the columns that page holds.
      k = campi_colonne(st, resto, colonne_massime);
      continue;
    }
    resto = resto.subspan(riga.size());
  }
  st.cursore += 3;
}

std::vector<BloccoPdf> markdown_blocchi(std::string_view testo) {
  std::vector<BloccoPdf> out;
  std::vector<std::string> paragrafo, voci;
  std::optional<blocco::Tabella> tabella;
  auto paragrafo_chiudi = [&] {
    if (paragrafo.empty()) return;
    std::string unito;
    for (std::size_t i = 0; i < paragrafo.size(); ++i) {
      if (i) unito.push_back('\n');
      unito += paragrafo[i];
    }
    out.push_back(blocco::Paragrafo{enfasi_interpreta(unito)});
    paragrafo.clear();
  };
  auto elenco_chiudi = [&] {
    if (voci.empty()) return;
    out.push_back(blocco::Elenco{std::move(voci)});
    voci.clear();
  };
  auto tabella_chiudi = [&] {
    if (!tabella) return;
    out.push_back(std::move(*tabella));
    tabella.reset();
  };
  auto inizia = [](std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; };
  while (true) {
    std::size_t fine = testo.find('\n');
    std::string_view grezza = testo.substr(0, fine);
    if (!grezza.empty() && grezza.back() == '\r') grezza.remove_suffix(1);
    std::string_view riga = testo_trim(grezza);
    if (inizia(riga, "|")) {
      paragrafo_chiudi();
      elenco_chiudi();
      bool separatore = riga.find_first_not_of("|-: ") == std::string_view::npos;
      if (!separatore) {
        std::string_view corpo = riga.substr(1);
        if (!corpo.empty() && corpo.back() == '|') corpo.remove_suffix(1);
        std::vector<std::string> celle;
        while (true) {
          std::size_t p = corpo.find('|');
          celle.emplace_back(testo_trim(corpo.substr(0, p)));
          if (p == std::string_view::npos) break;
          corpo = corpo.substr(p + 1);
        }
        if (!tabella) {
          tabella.emplace();
          tabella->intestazioni = std::move(celle);
        } else {
          tabella->righe.push_back(std::move(celle));
        }
      }
    } else {
      tabella_chiudi();
      if (riga.empty()) {
        paragrafo_chiudi();
        elenco_chiudi();
      } else if (inizia(riga, "### ") || inizia(riga, "## ") || inizia(riga, "# ")) {
        paragrafo_chiudi();
        elenco_chiudi();
        std::uint8_t livello = inizia(riga, "### ") ? 3 : inizia(riga, "## ") ? 2 : 1;
        out.push_back(blocco::Titolo{std::string(riga.substr(livello + 1u)), livello});
      } else if (inizia(riga, "- ") || inizia(riga, "* ")) {
        paragrafo_chiudi();
        voci.emplace_back(riga.substr(2));
      } else {
        elenco_chiudi();
        paragrafo.emplace_back(riga);
      }
    }
    if (fine == std::string_view::npos) break;
    testo = testo.substr(fine + 1);
  }
  tabella_chiudi();
  paragrafo_chiudi();
  elenco_chiudi();
  return out;
}

void blocco_pdf_disegna(ImpaginazionePdf& st, const BloccoPdf& b, bool markdown) {
  struct Visitatore {
    ImpaginazionePdf& st;
    bool markdown;
    void operator()(const blocco::Titolo& t) const { titolo_blocco_disegna(st, t, 20); }
    void operator()(const blocco::Paragrafo& p) const {
      std::vector<SegmentoTesto> s;
      for (const auto& f : p.frammenti) s.push_back({f.testo, stile(9, kCorpo, f.grassetto, f.corsivo)});
      paragrafo_disegna(st, s, 0, false, stile(9, kCorpo));
      st.cursore += 1.5;
    }
    void operator()(const blocco::Elenco& e) const {
      for (const auto& voce : e.voci) {
        paragrafo_disegna(st, segmenti_enfasi(voce, 9, kCorpo), 5, true, stile(9, kCorpo));
        st.cursore += 0.6;
      }
      st.cursore += 1.5;
    }
    void operator()(const blocco::Campi& c) const { campi_disegna(st, c.voci, 3); }
    void operator()(const blocco::Tabella& t) const { tabella_disegna(st, t, markdown); }
    void operator()(const blocco::Markdown& m) const { blocchi_disegna(st, markdown_blocchi(m.testo), 0, true); }
    void operator()(const blocco::Nota& n) const {
      StileTesto s = stile(8, kSecondario, false, true);
      paragrafo_disegna(st, {SegmentoTesto{n.testo, s}}, 0, false, s);
      st.cursore += 1.5;
    }
    void operator()(const blocco::Immagine& i) const { immagine_blocco_disegna(st, i); }
    void operator()(const blocco::CampoElenco& c) const {
      std::string unito;
      for (std::size_t i = 0; i < c.valori.size(); ++i) {
        if (i) unito.push_back('\n');
        unito += c.valori[i];
      }
      campi_disegna(st, {CoppiaTesto{c.etichetta, std::move(unito)}}, 1);
    }
    void operator()(const blocco::Riquadri& r) const { riquadri_disegna(st, r.voci); }
    void operator()(const blocco::Risultati& r) const { campi_disegna(st, r.voci, 3); }
    void operator()(const blocco::Riepilogo& r) const { riepilogo_disegna(st, r); }
    void operator()(const blocco::Firme& f) const { firme_disegna(st, f.ruoli); }
    void operator()(const blocco::Spazio& s) const { st.cursore += 4.0 * s.n; }
    void operator()(const blocco::NuovaPagina&) const { pagina_nuova(st, nullptr); }
  };
  std::visit(Visitatore{st, markdown}, b);
}

void blocchi_disegna(ImpaginazionePdf& st, const std::vector<BloccoPdf>& blocchi, std::size_t da, bool markdown) {
  for (std::size_t i = da; i < blocchi.size(); ++i) {
    if (const auto* t = std::get_if<blocco::Titolo>(&blocchi[i])) {
      titolo_blocco_disegna(st, *t, altezza_avvio(st, blocchi, i + 1, markdown));
    } else {
      blocco_pdf_disegna(st, blocchi[i], markdown);
    }
  }
}

double altezza_avvio(ImpaginazionePdf& st, const std::vector<BloccoPdf>& blocchi, std::size_t i, bool markdown) {
  if (i >= blocchi.size()) return 0;
  struct Visitatore {
    ImpaginazionePdf& st;
    const std::vector<BloccoPdf>& blocchi;
    std::size_t i;
    bool markdown;
    double operator()(const blocco::Titolo& t) const {
      const FormaTitolo f = titolo_forma(t);
      const StileTesto s = stile(f.dimensione, kTitoli, true);
      double h = altezza_righe(righe_spezza(st, {SegmentoTesto{t.testo, s}}, larghezza_contenuto(st)),
                               altezza_dimensione(f.dimensione));
      // What the heading itself will keep below it: at least 20 mm, or the chain that follows it.
      return f.prima + h + f.dopo + std::max(20.0, altezza_avvio(st, blocchi, i + 1, markdown));
    }
    double operator()(const blocco::Paragrafo& p) const { return p.frammenti.empty() ? 0 : altezza_dimensione(9); }
    double operator()(const blocco::Elenco& e) const { return e.voci.empty() ? 0 : altezza_dimensione(9); }
    double operator()(const blocco::Nota&) const { return altezza_dimensione(8); }
    // A block that draws nothing (an empty grid, set of boxes or signature row, a table without headers)
    // leaves the first piece to the block after it.
    double seguente() const { return altezza_avvio(st, blocchi, i + 1, markdown); }
    double operator()(const blocco::Campi& c) const {
      return c.voci.empty() ? seguente() : campi_altezza_avvio(st, c.voci, 3);
    }
    double operator()(const blocco::Risultati& r) const {
      return r.voci.empty() ? seguente() : campi_altezza_avvio(st, r.voci, 3);
    }
    double operator()(const blocco::CampoElenco& c) const {
      std::string unito;
      for (std::size_t k = 0; k < c.valori.size(); ++k) unito += (k ? "\n" : "") + c.valori[k];
      return campi_altezza_avvio(st, {CoppiaTesto{c.etichetta, std::move(unito)}}, 1);
    }
    double operator()(const blocco::Tabella& t) const {
      return t.intestazioni.empty() ? seguente() : tabella_altezza_avvio(st, t, markdown);
    }
    double operator()(const blocco::Markdown& m) const {
      const auto dentro = markdown_blocchi(m.testo);
      return dentro.empty() ? seguente() : altezza_avvio(st, dentro, 0, true);
    }
    double operator()(const blocco::Immagine& b) const {
      const auto img = immagine_carica(st, b.dati);
      if (!img || img->larghezza == 0) return b.didascalia.empty() ? seguente() : altezza_dimensione(8);
      return immagine_altezza(st, *img) + 6;
    }
    double operator()(const blocco::Riquadri& r) const {
      if (r.voci.empty()) return seguente();
      // A set taller than a page is split; its first piece is the band with a line of each value.
      const double h = 25 + riquadri_misura(st, r.voci).valore_h - 11;
      return h > altezza_utile(st) ? 25 : h;
    }
    double operator()(const blocco::Riepilogo& r) const { return 7.0 * static_cast<double>(r.righe.size()) + 16; }
    double operator()(const blocco::Firme& f) const { return f.ruoli.empty() ? seguente() : 41; }
    double operator()(const blocco::Spazio&) const { return 0; }
    double operator()(const blocco::NuovaPagina&) const { return 0; }
  };
  return std::visit(Visitatore{st, blocchi, i, markdown}, blocchi[i]);
}

}  // namespace qrv::pdf
