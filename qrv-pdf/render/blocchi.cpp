// The content blocks: how each kind is laid out at the cursor, the label/value grid shared by three kinds,
// and the Markdown subset that the Markdown block understands.
#include <algorithm>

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

void riga_campi_disegna(ImpaginazionePdf& st, const std::vector<const CoppiaTesto*>& coppie, int k) {
  double c = larghezza_contenuto(st) / k;
  double lc = (k == 1 ? 0.22 : 0.38) * c;
  double vc = c - lc;
  std::vector<std::vector<Riga>> etichette, valori;
  double altezza = 0;
  for (const CoppiaTesto* p : coppie) {
    etichette.push_back(righe_spezza(st, {SegmentoTesto{p->etichetta, stile(7.5, kTitoli, true)}}, lc - 3));
    std::string_view v = testo_vuoto(p->valore) ? std::string_view(kTrattino) : std::string_view(p->valore);
    valori.push_back(righe_spezza(st, valore_segmenti(v), vc - 3));
    altezza = std::max({altezza, altezza_righe(etichette.back(), kRigaEtichetta),
                        altezza_righe(valori.back(), kRigaValore)});
  }
  double H = altezza + 1.8;
  spazio_assicura(st, H);
  double y = st.cursore;
  for (int j = 0; j < k; ++j) {
    double x = kMargine + j * c;
    if (static_cast<std::size_t>(j) < coppie.size()) {
      rettangolo_pieno_disegna(st, kEtichette, x, y, lc, H);
      righe_disegna(st, etichette[static_cast<std::size_t>(j)], 0, x + 1.5, y + 0.9, lc - 3, kRigaEtichetta);
      righe_disegna(st, valori[static_cast<std::size_t>(j)], 0, x + lc + 1.5, y + 0.9, vc - 3, kRigaValore);
    }
    rettangolo_bordo_disegna(st, x, y, lc, H, 0.4);
    rettangolo_bordo_disegna(st, x + lc, y, vc, H, 0.4);
  }
  st.cursore += H;
}

void riquadri_disegna(ImpaginazionePdf& st, const std::vector<CoppiaTesto>& voci) {
  if (voci.empty()) return;
  double b = larghezza_contenuto(st) / static_cast<double>(voci.size());
  spazio_assicura(st, 25);
  double y = st.cursore;
  for (std::size_t i = 0; i < voci.size(); ++i) {
    double x = kMargine + static_cast<double>(i) * b;
    rettangolo_pieno_disegna(st, kEvidenza, x, y, b, 10);
    rettangolo_bordo_disegna(st, x, y, b, 10, 0.5);
    rettangolo_bordo_disegna(st, x, y + 10, b, 11, 0.5);
    riga_disegna(st, {SegmentoTesto{voci[i].etichetta, stile(8, kTitoli, true)}}, 0, x + 3,
                 y + (10 - kRigaValore) / 2, b - 6);
    StileTesto s = i == 0 ? stile(14, kTitoli, true) : stile(11, kCorpo);
    std::string v = testo_vuoto(voci[i].valore) ? std::string(kTrattino) : voci[i].valore;
    auto righe = righe_spezza(st, {SegmentoTesto{std::move(v), s}}, b - 6);
    riga_disegna(st, righe.front(), 0, x + 3, y + 10 + (11 - altezza_dimensione(s.dimensione)) / 2, b - 6);
  }
  st.cursore += 27;
}

void riepilogo_disegna(ImpaginazionePdf& st, const blocco::Riepilogo& r) {
  const double C = larghezza_contenuto(st), W = st.W;
  spazio_assicura(st, 7.0 * static_cast<double>(r.righe.size()) + 16);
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
  const double C = larghezza_contenuto(st);
  const double n = static_cast<double>(ruoli.size());
  spazio_assicura(st, 41);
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

void immagine_blocco_disegna(ImpaginazionePdf& st, const blocco::Immagine& b) {
  if (auto img = immagine_carica(st, b.dati)) {
    double w = std::min(larghezza_contenuto(st), 60.0);
    double h = img->larghezza == 0 ? 0 : w * img->altezza / img->larghezza;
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

void campi_disegna(ImpaginazionePdf& st, const std::vector<CoppiaTesto>& voci, int colonne_massime) {
  if (voci.empty()) return;
  const std::size_t n = voci.size();
  auto quante_entrano = [&](int k) {
    std::size_t conta = 0;
    for (const auto& p : voci) conta += coppia_entra(st, p, k) ? 1 : 0;
    return conta;
  };
  int k = 1;
  if (colonne_massime >= 3 && 3 * quante_entrano(3) >= 2 * n) {
    k = 3;
  } else if (colonne_massime >= 2) {
    k = 3 * quante_entrano(2) >= 2 * n ? 2 : 1;
  }
  std::vector<const CoppiaTesto*> in_corso;
  for (const auto& p : voci) {
    if (coppia_entra(st, p, k)) {
      in_corso.push_back(&p);
      if (in_corso.size() == static_cast<std::size_t>(k)) {
        riga_campi_disegna(st, in_corso, k);
        in_corso.clear();
      }
    } else {
      if (!in_corso.empty()) {
        riga_campi_disegna(st, in_corso, k);
        in_corso.clear();
      }
      riga_campi_disegna(st, {&p}, 1);
    }
  }
  if (!in_corso.empty()) riga_campi_disegna(st, in_corso, k);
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
    void operator()(const blocco::Titolo& t) const {
      double dim = 9.5, prima = 2, dopo = 1.2;
      if (t.livello == 1) dim = 13, prima = 3, dopo = 2;
      if (t.livello == 2) dim = 11, prima = 2.5, dopo = 1.5;
      titolo_disegna(st, t.testo, stile(dim, kTitoli, true), prima, dopo);
    }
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
    void operator()(const blocco::Markdown& m) const {
      for (const auto& interno : markdown_blocchi(m.testo)) blocco_pdf_disegna(st, interno, true);
    }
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

}  // namespace qrv::pdf
