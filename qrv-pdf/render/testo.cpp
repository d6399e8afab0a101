// Our own typesetting: measuring with the faces' advances, inline emphasis, line breaking, and the drawing
// steps for lines, fixed-position text, headings, paragraphs, rules and boxes.
#include <algorithm>

#include "qrv-pdf/render/impaginazione.h"
#include "qrv-pdf/render/utf8.h"

namespace qrv::pdf {

namespace {

constexpr double kAscendente = 1854.0 / 2048.0;

int indice_faccia(const StileTesto& s) { return (s.grassetto ? 1 : 0) + (s.corsivo ? 2 : 0); }

// Font units times the size in points, divided by the face's units per em, give points, which
// kMmPerPunto turns into mm; for example, 1024 units at 8 pt with 2048 units per em give 4 pt.
double unita_in_mm(ImpaginazionePdf& st, std::int64_t unita, const StileTesto& s) {
  const auto& f = st.facce[static_cast<std::size_t>(indice_faccia(s))];
  return static_cast<double>(unita) * s.dimensione / f->unita_em() * kMmPerPunto;
}

// Components held as 0–255 are scaled to the 0–1 range the PDF fill-colour operator takes;
// colore_tratto below does the same for the stroke colour.
void colore_riempimento(std::string& c, Colore k) { operatore_pdf(c, {k.r / 255.0, k.g / 255.0, k.b / 255.0}, "rg"); }

void colore_tratto(std::string& c, Colore k) { operatore_pdf(c, {k.r / 255.0, k.g / 255.0, k.b / 255.0}, "RG"); }

// A rectangle with its top-left corner at (x, y) mm, then the painting operator.
void rettangolo(ImpaginazionePdf& st, double x, double y, double w, double h, std::string_view dipingi) {
  // PDF's y axis grows upward from the page bottom, so the rectangle's lower edge is the page
  // height minus its top y minus its height, all converted from mm to points.
  operatore_pdf(st.pdf->contenuto(), {x * kPuntiPerMm, (st.H - y - h) * kPuntiPerMm, w * kPuntiPerMm, h * kPuntiPerMm},
                dipingi);
}

}  // namespace

// Each face's font is registered in the PDF only on its first use; the returned name is kept in
// st.font, so later calls reuse it.
const std::string& font_incorporati_carica(ImpaginazionePdf& st, int indice) {
  auto& nome = st.font[static_cast<std::size_t>(indice)];
  if (!nome) nome = st.pdf->font_registra(indice, *st.facce[static_cast<std::size_t>(indice)]);
  return *nome;
}

double larghezza_testo(ImpaginazionePdf& st, std::string_view testo, const StileTesto& s) {
  // Empty text measures 0 without consulting the face.
  if (testo.empty()) return 0;
  auto& f = st.facce[static_cast<std::size_t>(indice_faccia(s))];
  return unita_in_mm(st, f->avanzamento_testo(testo), s);
}

// A "**" pair toggles bold, while a single "*" or "_" toggles italic; the markers are dropped and
// a marker left open keeps its style to the end. For example, "a **b** _c_" gives "a " plain, "b"
// bold, " " plain and "c" italic, and empty runs between markers produce no fragment.
std::vector<FrammentoTesto> enfasi_interpreta(std::string_view testo) {
  std::vector<FrammentoTesto> pezzi;
  bool grassetto = false, corsivo = false;
  std::string corrente;
  auto chiudi = [&] {
    if (!corrente.empty()) pezzi.push_back({std::move(corrente), grassetto, corsivo});
    corrente.clear();
  };
  for (std::size_t i = 0; i < testo.size(); ++i) {
    char c = testo[i];
    if (c == '*' && i + 1 < testo.size() && testo[i + 1] == '*') {
      chiudi();
      grassetto = !grassetto;
      ++i;
    } else if (c == '*' || c == '_') {
      chiudi();
      corsivo = !corsivo;
    } else {
      corrente.push_back(c);
    }
  }
  chiudi();
  return pezzi;
}

// Greedy line breaking to width L; the result always has at least one line, and when inizi is
// given it gets, for each line, the segment and byte where that line's text begins, which
// segmenti_da later uses to rebuild the rest of the text.
std::vector<Riga> righe_spezza(ImpaginazionePdf& st, const std::vector<SegmentoTesto>& segmenti, double L,
                               std::vector<InizioRiga>* inizi) {
  std::vector<Riga> righe(1);
  double x = 0;
  // Where the token being placed starts in the segments, for the start of each line.
  InizioRiga qui;
  if (inizi) inizi->assign(1, InizioRiga{});
  // The offset is added to the start of the current token, so a break inside an over-long word
  // records the exact byte where the new line starts.
  auto a_capo = [&](std::size_t scostamento) {
    righe.emplace_back();
    x = 0;
    if (inizi) inizi->push_back(InizioRiga{qui.segmento, qui.byte + scostamento});
  };
  auto accoda = [&](std::string_view t, const StileTesto& s) {
    Riga& r = righe.back();
    if (!r.empty() && r.back().stile == s) {
      r.back().testo.append(t);
    } else {
      r.push_back(SegmentoTesto{std::string(t), s});
    }
  };
  std::string gettone;
  // A token holding only white space is measured but dropped when the line is empty. When it
  // overflows a non-empty line, it ends that line and is not placed. A word's width here includes
  // the spaces that follow it.
  auto gettone_tratta = [&](const StileTesto& s, bool solo_spazi) {
    double w = larghezza_testo(st, gettone, s);
    if (solo_spazi && righe.back().empty()) return;
    if (!righe.back().empty() && x + w > L) {
      a_capo(0);
      if (solo_spazi) return;
    }
    if (w > L) {
      // A word longer than the whole line: as many characters per line as fit, at least one.
      auto& f = st.facce[static_cast<std::size_t>(indice_faccia(s))];
      bool posato = false;
      std::size_t i = 0;
      while (i < gettone.size()) {
        std::size_t da = i;
        char32_t c = utf8_prossimo(gettone, i);
        double cw = unita_in_mm(st, f->avanzamento(f->glifo(c)), s);
        // The spaces after the word never start a line: they would only leave a blank line behind.
        if (c == ' ' && x + cw > L) continue;
        // The break happens only after at least one character of the word has been placed, so a
        // character wider than the line still advances instead of looping on empty lines.
        if (x + cw > L && posato) a_capo(da);
        accoda(std::string_view(gettone).substr(da, i - da), s);
        x += cw;
        posato = true;
      }
      return;
    }
    accoda(gettone, s);
    x += w;
  };
  for (std::size_t si = 0; si < segmenti.size(); ++si) {
    const auto& seg = segmenti[si];
    std::string_view testo = seg.testo;
    bool primo = true;
    while (true) {
      std::size_t fine = testo.find('\n');
      std::string_view pezzo = testo.substr(0, fine);
      // The piece is a view into the segment's own text, so this subtraction gives its byte offset
      // within the segment, which the recorded line starts need.
      const std::size_t base = static_cast<std::size_t>(pezzo.data() - seg.testo.data());
      qui = InizioRiga{si, base};
      // A newline inside a segment forces a new line, while consecutive segments without one
      // continue on the same line.
      if (!primo) a_capo(0);
      primo = false;
      // Tokens: a stretch of non-space characters with the white space after it, each white-space
      // character becoming one space; leading white space is a token of its own.
      gettone.clear();
      bool in_spazi = false, ha_parola = false;
      std::size_t i = 0;
      while (i < pezzo.size()) {
        std::size_t da = i;
        char32_t c = utf8_prossimo(pezzo, i);
        if (spazio_bianco(c)) {
          gettone.push_back(' ');
          in_spazi = true;
        } else {
          // When the first non-space after white space arrives, the pending word-plus-spaces token
          // is placed, and the start moves to this new word, so a break before it records the
          // right byte.
          if (in_spazi) {
            gettone_tratta(seg.stile, !ha_parola);
            gettone.clear();
            in_spazi = false;
            ha_parola = false;
            qui.byte = base + da;
          }
          gettone.append(pezzo.substr(da, i - da));
          ha_parola = true;
        }
      }
      // The last token of the piece has no following word to trigger it, so it is placed here.
      if (!gettone.empty()) gettone_tratta(seg.stile, !ha_parola);
      if (fine == std::string_view::npos) break;
      testo = testo.substr(fine + 1);
    }
  }
  // Only the last segment of each line is trimmed, removing the trailing spaces that token widths
  // carried so they do not shift right or centred alignment.
  for (auto& r : righe) {
    if (r.empty()) continue;
    std::string& t = r.back().testo;
    while (!t.empty() && t.back() == ' ') t.pop_back();
  }
  return righe;
}

TestoARighe testo_a_righe(ImpaginazionePdf& st, std::vector<SegmentoTesto> segmenti, double larghezza) {
  TestoARighe t;
  t.segmenti = std::move(segmenti);
  t.righe = righe_spezza(st, t.segmenti, larghezza, &t.inizi);
  return t;
}

// For a line index past the end, the result is empty; otherwise the segments start at that line's
// recorded segment with its leading bytes cut, and segments left empty are skipped.
std::vector<SegmentoTesto> segmenti_da(const TestoARighe& t, std::size_t da) {
  std::vector<SegmentoTesto> resto;
  if (da >= t.righe.size()) return resto;
  const InizioRiga inizio = t.inizi[da];
  for (std::size_t i = inizio.segmento; i < t.segmenti.size(); ++i) {
    SegmentoTesto s = t.segmenti[i];
    if (i == inizio.segmento) s.testo.erase(0, inizio.byte);
    if (!s.testo.empty()) resto.push_back(std::move(s));
  }
  return resto;
}

// With da past the last line, t is emptied. Otherwise t keeps only the text from line da on, with
// every size multiplied by scala, broken again at the new width.
void testo_rispezza(ImpaginazionePdf& st, TestoARighe& t, std::size_t da, double larghezza, double scala) {
  if (da >= t.righe.size()) {
    t = TestoARighe{};
    return;
  }
  t.segmenti = segmenti_da(t, da);
  for (auto& s : t.segmenti) s.stile.dimensione *= scala;
  t.righe = righe_spezza(st, t.segmenti, larghezza, &t.inizi);
}

// A line with no segments takes the given height vuota; any other line takes the height of its
// largest text size.
double altezza_riga(const Riga& riga, double vuota) {
  if (riga.empty()) return vuota;
  double massima = 0;
  for (const auto& s : riga) massima = std::max(massima, s.stile.dimensione);
  return altezza_dimensione(massima);
}

// Returns the index just past the last line, from da on, that fits within posto, together with the
// height of those lines. For example, heights 4, 4, 4 with posto 10 give da+2 and 8. The
// almeno_una flag lets the first line through even when it is too tall.
std::pair<std::size_t, double> righe_entrano(const std::vector<Riga>& righe, std::size_t da, double posto,
                                             double vuota, bool almeno_una) {
  double h = 0;
  std::size_t k = da;
  while (k < righe.size()) {
    const double r = altezza_riga(righe[k], vuota);
    if (h + r > posto && !(almeno_una && k == da)) break;
    h += r;
    ++k;
  }
  return {k, h};
}

// The output is one text object: font and size, fill colour, position in points, then the glyph
// ids. The return value is the summed advance in font units, which the caller turns into mm to
// move along the line.
std::int64_t testo_mostra(ImpaginazionePdf& st, const StileTesto& s, double x_pt, double y_pt,
                          std::string_view testo) {
  int idx = indice_faccia(s);
  const std::string& nome = font_incorporati_carica(st, idx);
  auto& f = st.facce[static_cast<std::size_t>(idx)];
  std::string& c = st.pdf->contenuto();
  c += "BT /";
  c += nome;
  c.push_back(' ');
  numero_pdf(c, s.dimensione);
  c += " Tf ";
  colore_riempimento(c, s.colore);
  numero_pdf(c, x_pt);
  c.push_back(' ');
  numero_pdf(c, y_pt);
  c += " Td <";
  // Each glyph id is written as four hex digits, high nibble first; for example, glyph 0x01A3
  // becomes "01A3".
  static const char* cifre = "0123456789ABCDEF";
  std::int64_t unita = 0;
  std::size_t i = 0;
  while (i < testo.size()) {
    char32_t ch = utf8_prossimo(testo, i);
    std::uint16_t g = f->glifo(ch);
    unita += f->avanzamento(g);
    c.push_back(cifre[g >> 12]);
    c.push_back(cifre[(g >> 8) & 15]);
    c.push_back(cifre[(g >> 4) & 15]);
    c.push_back(cifre[g & 15]);
  }
  c += "> Tj ET\n";
  return unita;
}

// Alignment 0 is left, 1 is centred and any other value is right-aligned, against the segments'
// summed widths. The baseline sits below the top y by the largest size times kAscendente. The
// result is the x after the last segment, or x itself for an empty line.
double riga_disegna(ImpaginazionePdf& st, const Riga& riga, int allineamento, double x, double y, double larghezza) {
  if (riga.empty()) return x;
  double totale = 0, massima = 0;
  for (const auto& s : riga) {
    totale += larghezza_testo(st, s.testo, s.stile);
    massima = std::max(massima, s.stile.dimensione);
  }
  double cx = allineamento == 0 ? x : allineamento == 1 ? x + (larghezza - totale) / 2 : x + larghezza - totale;
  double base = y + massima * kAscendente * kMmPerPunto;
  for (const auto& s : riga) {
    if (s.testo.empty()) continue;
    std::int64_t unita = testo_mostra(st, s.stile, cx * kPuntiPerMm, (st.H - base) * kPuntiPerMm, s.testo);
    cx += unita_in_mm(st, unita, s.stile);
  }
  return cx;
}

// The lines are broken once and their total height summed, so callers can learn the height before
// choosing where to draw the frame.
TestoCornice testo_cornice(ImpaginazionePdf& st, const std::vector<SegmentoTesto>& segmenti, double dimensione,
                           int allineamento, double x, double larghezza) {
  TestoCornice t;
  t.righe = righe_spezza(st, segmenti, larghezza);
  t.vuota = altezza_dimensione(dimensione);
  t.allineamento = allineamento;
  t.x = x;
  t.larghezza = larghezza;
  for (const auto& r : t.righe) t.altezza += altezza_riga(r, t.vuota);
  return t;
}

TestoCornice testo_cornice(ImpaginazionePdf& st, std::string_view testo, const StileTesto& s, int allineamento,
                           double x, double larghezza) {
  return testo_cornice(st, {SegmentoTesto{std::string(testo), s}}, s.dimensione, allineamento, x, larghezza);
}

void testo_cornice_disegna(ImpaginazionePdf& st, const TestoCornice& t, double y) {
  for (const auto& r : t.righe) {
    riga_disegna(st, r, t.allineamento, t.x, y, t.larghezza);
    y += altezza_riga(r, t.vuota);
  }
}

double testo_blocco_disegna(ImpaginazionePdf& st, std::string_view testo, const StileTesto& s, int allineamento,
                            double x, double y, double larghezza) {
  const TestoCornice t = testo_cornice(st, testo, s, allineamento, x, larghezza);
  testo_cornice_disegna(st, t, y);
  return t.altezza;
}

void titolo_disegna(ImpaginazionePdf& st, std::string_view testo, const StileTesto& s, double prima, double dopo,
                    double seguente) {
  double larghezza = st.W - 2 * kMargine;
  TestoARighe t = testo_a_righe(st, {SegmentoTesto{std::string(testo), s}}, larghezza);
  double vuota = altezza_dimensione(s.dimensione);
  std::vector<double> altezze;
  double totale = 0;
  auto misura = [&] {
    altezze.clear();
    totale = 0;
    for (const auto& r : t.righe) {
      altezze.push_back(altezza_riga(r, vuota));
      totale += altezze.back();
    }
  };
  misura();
  // At least 20 mm keep a heading together with the start of what follows it; the whole first piece of what
  // follows when the two fit on a fresh page.
  const double fresca = altezza_utile(st);
  // The heading is kept with at least 20 mm, or with the whole next piece when that is taller. For
  // example, with a fresh page of 250, totale 10, dopo 3 and seguente 300, the sum 313 exceeds
  // 250, so tieni drops back to 20.
  double tieni = std::max(20.0, seguente);
  if (totale + dopo + tieni > fresca) tieni = 20;
  // On a page that holds nothing yet the space before the heading gives way to what the heading keeps.
  if (pagina_vuota(st) && st.cursore + prima + totale + dopo + tieni > fondo_pagina(st)) prima = 0;
  // Line by line: the rest of the heading with what it keeps stays on one page when a fresh page holds it;
  // a heading taller than that breaks between its lines.
  double resto = totale;
  bool prima_riga = true;
  for (std::size_t i = 0; i < t.righe.size(); ++i) {
    const double tutto = resto + dopo + tieni;
    const double davanti = prima_riga ? prima : 0;
    prima_riga = false;
    // The page count taken before spazio_assicura shows whether that call started a new page.
    const std::size_t pagina = st.pdf->numero_pagine();
    // When everything left fits a fresh page, all of it is asked for at once; otherwise only the
    // current line is asked for.
    spazio_assicura(st, davanti + (tutto <= fresca ? tutto : altezze[i]));
    // The space before is lost at the top of a new page.
    if (st.pdf->numero_pagine() == pagina) st.cursore += davanti;
    if (st.W - 2 * kMargine != larghezza) {
      // The rest of the heading goes on on a page of another width: broken again for it.
      larghezza = st.W - 2 * kMargine;
      testo_rispezza(st, t, i, larghezza);
      misura();
      resto = totale;
      // After breaking again, t holds only the remaining lines, so drawing restarts from its first
      // line.
      i = 0;
    }
    riga_disegna(st, t.righe[i], 0, kMargine, st.cursore, larghezza);
    st.cursore += altezze[i];
    resto -= altezze[i];
  }
  st.cursore += dopo;
}

// Text too wide keeps the longest prefix that still leaves room for the ellipsis, measuring each
// prefix whole, then loses its trailing spaces before the ellipsis is added.
std::string testo_accorciato(ImpaginazionePdf& st, std::string_view testo, const StileTesto& s, double larghezza) {
  if (larghezza_testo(st, testo, s) <= larghezza) return std::string(testo);
  static constexpr std::string_view kEllissi = "\u2026";
  const double resta = larghezza - larghezza_testo(st, kEllissi, s);
  std::string out;
  std::size_t i = 0;
  while (i < testo.size()) {
    std::size_t da = i;
    utf8_prossimo(testo, i);
    if (larghezza_testo(st, testo.substr(0, i), s) > resta) break;
    out.append(testo.substr(da, i - da));
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + std::string(kEllissi);
}

void paragrafo_disegna(ImpaginazionePdf& st, const std::vector<SegmentoTesto>& segmenti, double rientro, bool punto,
                       const StileTesto& predefinito) {
  double larghezza = st.W - 2 * kMargine - rientro;
  TestoARighe t = testo_a_righe(st, segmenti, larghezza);
  double vuota = altezza_dimensione(predefinito.dimensione);
  bool prima_riga = true;
  for (std::size_t i = 0; i < t.righe.size(); ++i) {
    // Room is made for this one line first, because the page this creates may have a new width.
    // Its height is read again afterwards, since the lines may have been broken anew.
    spazio_assicura(st, altezza_riga(t.righe[i], vuota));
    if (st.W - 2 * kMargine - rientro != larghezza) {
      // The rest of the paragraph goes on on a page of another width: broken again for it.
      larghezza = st.W - 2 * kMargine - rientro;
      testo_rispezza(st, t, i, larghezza);
      i = 0;
    }
    const double h = altezza_riga(t.righe[i], vuota);
    if (prima_riga && punto) {
      // The bullet goes only on the paragraph's first line, in a 3 mm box placed 3.5 mm left of
      // the text.
      riga_disegna(st, {SegmentoTesto{"\u2022", predefinito}}, 0, kMargine + rientro - 3.5, st.cursore, 3);
    }
    prima_riga = false;
    riga_disegna(st, t.righe[i], 0, kMargine + rientro, st.cursore, larghezza);
    st.cursore += h;
  }
}

void linea_orizzontale_disegna(ImpaginazionePdf& st, Colore colore, double x1, double x2, double y,
                               double spessore) {
  std::string& c = st.pdf->contenuto();
  colore_tratto(c, colore);
  // The thickness reaches the w operator unconverted, so it is in points while the coordinates are
  // given in mm.
  operatore_pdf(c, {spessore}, "w");
  operatore_pdf(c, {x1 * kPuntiPerMm, (st.H - y) * kPuntiPerMm}, "m");
  operatore_pdf(c, {x2 * kPuntiPerMm, (st.H - y) * kPuntiPerMm}, "l S");
}

void rettangolo_pieno_disegna(ImpaginazionePdf& st, Colore colore, double x, double y, double w, double h) {
  colore_riempimento(st.pdf->contenuto(), colore);
  rettangolo(st, x, y, w, h, "re f");
}

void rettangolo_bordo_disegna(ImpaginazionePdf& st, double x, double y, double w, double h, double spessore) {
  // Borders always use kBordi; only the thickness is chosen by the caller.
  colore_tratto(st.pdf->contenuto(), kBordi);
  operatore_pdf(st.pdf->contenuto(), {spessore}, "w");
  rettangolo(st, x, y, w, h, "re S");
}

}  // namespace qrv::pdf
