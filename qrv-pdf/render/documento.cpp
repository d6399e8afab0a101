// Document rendering and the page frame: page size, cover, full and running headers, title block, contents,
// section headings and breaks, watermark, images, and the closing footer pass with "page X of Y".
#include <cmath>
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

void copertina_disegna(ImpaginazionePdf& st) {
  const DocumentoPdf& d = *st.documento;
  double w = st.W - 2 * kMargine;
  double h = immagine_disegna(st, true, kMargine + 0.2 * w, 70, 0.6 * w, 40);
  double y = 70 + h + 18;
  y += testo_blocco_disegna(st, d.titolo, stile(24, kTitoli, true), 1, kMargine, y, w);
  if (!d.sottotitolo.empty()) {
    y += 2;
    y += testo_blocco_disegna(st, d.sottotitolo, stile(13, kSecondario), 1, kMargine, y, w);
  }
  y += 14;
  auto righe = righe_intestazione_effettive(d);
  for (std::size_t i = 0; i < righe.size(); ++i) {
    StileTesto s = i == 0 ? stile(12, kCorpo, true) : stile(9, kSecondario);
    y += testo_blocco_disegna(st, righe[i], s, 1, kMargine, y, w);
  }
  y += 10;
  testo_blocco_disegna(st, d.riga_generazione, stile(8, kSecondario, false, true), 1, kMargine, y, w);
}

void titolo_documento_disegna(ImpaginazionePdf& st) {
  const DocumentoPdf& d = *st.documento;
  double w = st.W - 2 * kMargine;
  st.cursore += testo_blocco_disegna(st, d.titolo, stile(16, kTitoli, true), 0, kMargine, st.cursore, w);
  if (!d.sottotitolo.empty()) {
    st.cursore += 1;
    st.cursore += testo_blocco_disegna(st, d.sottotitolo, stile(10, kSecondario), 0, kMargine, st.cursore, w);
  }
  st.cursore += 4;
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
  const DocumentoPdf& d = *st.documento;
  linea_orizzontale_disegna(st, kBordi, kMargine, st.W - kMargine, st.H - 13, 0.5);
  if (!testo_vuoto(d.piede)) {
    std::vector<SegmentoTesto> segmenti;
    for (auto& f : enfasi_interpreta(testo_trim(d.piede))) {
      segmenti.push_back({std::move(f.testo), stile(7, kSecondario, f.grassetto, f.corsivo)});
    }
    double y = st.H - 11;
    for (const auto& r : righe_spezza(st, segmenti, st.W - 80)) {
      riga_disegna(st, r, 1, 40, y, st.W - 80);
      y += altezza_riga(r, altezza_dimensione(7));
    }
  }
  std::string numero = segnaposti_pagina_sostituisci(st.testi.pagina, pagina + 1, pagine);
  testo_blocco_disegna(st, numero, stile(7, kSecondario), 2, st.W - 40, st.H - 11, 25);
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

void pagina_nuova(ImpaginazionePdf& st, const blocco::CampoElenco* colonna_destra) {
  const DocumentoPdf& d = *st.documento;
  if (st.pagina_in_uso) {
    st.W = st.W_nuova;
    st.H = st.H_nuova;
    st.pdf->pagina_aggiungi(st.W, st.H);
    st.formati.emplace_back(st.W, st.H);
    filigrana_disegna(st);
  }
  st.pagina_in_uso = true;
  auto righe = righe_intestazione_effettive(d);
  if (st.pdf->numero_pagine() > 1 || d.copertina) {
    testo_blocco_disegna(st, righe.empty() ? std::string() : righe[0], stile(8, kTitoli, true), 0, kMargine, 10, 110);
    testo_blocco_disegna(st, d.titolo, stile(7.5, kSecondario), 2, 125, 10, st.W - 140);
    linea_orizzontale_disegna(st, kTitoli, kMargine, st.W - kMargine, 15.5, 0.8);
    st.cursore = 20;
    st.pagina_con_contenuto = false;
    return;
  }
  double a = immagine_disegna(st, false, kMargine, 12, 62, 20);
  double sinistra = a > 0 ? 12 + a + 4 : 12;
  for (std::size_t i = 0; i < righe.size(); ++i) {
    StileTesto s = i == 0 ? stile(9, kTitoli, true) : stile(8, kCorpo);
    sinistra += testo_blocco_disegna(st, righe[i], s, 0, kMargine, sinistra, 105);
  }
  double destra = 14;
  if (colonna_destra) {
    destra += testo_blocco_disegna(st, colonna_destra->etichetta, stile(7.5, kTitoli, true), 2, 125, 14, st.W - 140);
    destra += 3;
    bool primo = true;
    for (const auto& v : colonna_destra->valori) {
      if (testo_vuoto(v)) continue;
      StileTesto s = primo ? stile(9.5, kTitoli, true) : stile(8, kCorpo);
      destra += testo_blocco_disegna(st, v, s, 2, 125, destra, st.W - 140);
      primo = false;
    }
  }
  double f = std::max(sinistra, destra) + 3;
  linea_orizzontale_disegna(st, kTitoli, kMargine, st.W - kMargine, f, 2.2);
  st.cursore = f + 7;
  st.pagina_con_contenuto = false;
}

bool pagina_vuota(const ImpaginazionePdf& st) { return st.pagina_in_uso && !st.pagina_con_contenuto; }

double altezza_utile(const ImpaginazionePdf& st) { return st.H - kMargineBasso - 20; }

void spazio_assicura(ImpaginazionePdf& st, double altezza) {
  const double fondo = fondo_pagina(st);
  if (st.cursore + altezza > fondo) {
    // A page that holds only its frame is left only for one with more room: below the document title of the
    // first page, not at the top of a page (where the caller splits what is taller than the room).
    double fresca = altezza_utile(st);
    if (st.tabella_aperta) fresca -= tabella_intestazione_altezza(st, *st.tabella_aperta);
    if (!pagina_vuota(st) || fresca > fondo - st.cursore + 1e-9) {
      pagina_nuova(st, nullptr);
      if (st.tabella_aperta) {
        TabellaAperta t = *st.tabella_aperta;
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

double immagine_disegna(ImpaginazionePdf& st, bool centra, double x, double y, double bw, double bh) {
  if (!st.immagine || st.immagine->larghezza == 0 || st.immagine->altezza == 0) return 0;
  double iw = st.immagine->larghezza, ih = st.immagine->altezza;
  double u = bw * ih / iw;
  double dw = bw, dh = u;
  if (bh < u) {
    dw = bh * iw / ih;
    dh = bh;
  }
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
      if (pagina_vuota(st)) {
        const bool prima = pdf.numero_pagine() == 1 && !d.copertina;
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
