// The layout state of one rendering and the drawing steps that share it: text measurement and line
// breaking, lines, headings and paragraphs, rules and boxes, the page frame (new page, keep-space,
// watermark, images), the content blocks, the Markdown subset and the table layout.
//
// One `ImpaginazionePdf` lives for one call of `documento_pdf_genera` on one thread; it borrows the PDF under
// construction and the document, both of which must outlive it. Geometry is millimetres from the top-left
// corner of the page; sizes and line widths are points.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qrv-base/cripto.h"
#include "qrv-pdf/doc.h"
#include "qrv-pdf/render/font.h"
#include "qrv-pdf/render/pdf_documento.h"

namespace qrv::pdf {

inline constexpr double kMmPerPunto = 0.352778;
inline constexpr double kFattoreRiga = 1.22;
inline constexpr double kMargine = 15.0;
inline constexpr double kMargineBasso = 18.0;

inline constexpr Colore kTitoli{0x0f, 0x17, 0x2a};
inline constexpr Colore kCorpo{0x1e, 0x29, 0x3b};
inline constexpr Colore kSecondario{0x64, 0x74, 0x8b};
inline constexpr Colore kBordi{0x94, 0xa3, 0xb8};
inline constexpr Colore kEvidenza{0xfe, 0xf3, 0xc7};
inline constexpr Colore kEtichette{0xf1, 0xf5, 0xf9};
inline constexpr Colore kAlterna{0xf8, 0xfa, 0xfc};
inline constexpr Colore kBianco{0xff, 0xff, 0xff};
inline constexpr Colore kFiligrana{0xe2, 0xe8, 0xf0};

using Riga = std::vector<SegmentoTesto>;

inline StileTesto stile(double dimensione, Colore colore, bool grassetto = false, bool corsivo = false) {
  return StileTesto{dimensione, colore, grassetto, corsivo};
}
// Height in mm of a line of text of `dimensione` points.
inline double altezza_dimensione(double dimensione) { return dimensione * kFattoreRiga * kMmPerPunto; }

// The smallest text size the renderer sets, for text made smaller to fit its box (a box value, a wide
// table).
inline constexpr double kDimensioneMinima = 7.0;

// Column widths in mm of a table in the form it is drawn, and its text size against the usual one.
struct MisureTabella {
  std::vector<double> larghezze;
  double scala = 1;
  bool parole_intere = true;  // whether every column holds its longest word
};

struct TabellaAperta {
  std::vector<std::string> intestazioni;
  std::vector<double> larghezze;
  double scala = 1;  // text size of the table against its usual size
  // The table in the form it is drawn and the page width its columns were laid out for: on a page of
  // another width (a landscape section's last page followed by portrait ones) it is laid out again.
  const blocco::Tabella* tabella = nullptr;
  bool markdown = false;
  double pagina = 0;
  // The layout for the width of the pages to come when it differs, measured once.
  double prossima_pagina = 0;
  MisureTabella prossima;
};

// Where a line starts in the segments it was broken from: the segment and the byte in its text.
struct InizioRiga {
  std::size_t segmento = 0;
  std::size_t byte = 0;
};

// A text broken into lines for one width. What is left of it can be broken again for another width when
// it goes on on a page of another orientation.
struct TestoARighe {
  std::vector<SegmentoTesto> segmenti;
  std::vector<Riga> righe;
  std::vector<InizioRiga> inizi;  // where each line starts
};

// An image already written into the PDF: its pixel size and resource name.
struct ImmagineInPdf {
  std::uint32_t larghezza = 0;
  std::uint32_t altezza = 0;
  std::string nome;
};

// A text of the page frame wrapped in its box: its lines, drawn from a top given when the frame is laid out.
struct TestoCornice {
  std::vector<Riga> righe;
  double vuota = 0;  // height of a line without text
  int allineamento = 0;
  double x = 0, larghezza = 0;
  double altezza = 0;
};

// The page frame of one page size, measured from the document's own texts: the running header (first header
// line and title above its rule), the footer (its text and the page number below its rule) and the content
// area they leave. The bands grow with their lines and never reach into the content area or off the page.
struct CornicePagina {
  TestoCornice riga, titolo;  // running header
  double y_riga = 10, y_titolo = 10;
  double regola_intestazione = 15.5;
  double inizio = 20;  // the cursor after the running header
  TestoCornice piede;  // footer text, without lines when there is none
  double y_piede = 0, y_numero = 0;
  double regola_piede = 0;
  double fondo = 0;  // the lowest y that content may reach
  bool entra = true;  // false: the frame's texts leave too little content area even at the smallest size
};

struct ImpaginazionePdf {
  FacceMisura facce;
  PdfDocumento* pdf = nullptr;
  const DocumentoPdf* documento = nullptr;
  TestiDocumento testi;
  std::optional<ImmagineInPdf> immagine;  // the image slot: the logo, or an image block's image
  // Images decoded in this rendering, by the SHA-256 of their bytes (none = could not be decoded), so that
  // a logo repeated on many pages is decoded and embedded once.
  std::map<Sha256, std::optional<ImmagineInPdf>> immagini_note;
  double W = 210, H = 297;
  // The size of the pages that `pagina_nuova` adds (the document's, or a landscape one while a section too
  // wide for a portrait page is drawn), and the size of each page made so far, for the footer pass.
  double W_nuova = 210, H_nuova = 297;
  std::vector<std::pair<double, double>> formati;
  double cursore = 0;
  // Whether anything besides the frame (running header, the document title block, a repeated table header)
  // has been given room on the current page: set by `spazio_assicura`, which every piece of content asks
  // before it is drawn, and cleared by `pagina_nuova`.
  bool pagina_con_contenuto = false;
  bool pagina_in_uso = false;
  std::array<std::optional<std::string>, 4> font;
  std::optional<TabellaAperta> tabella_aperta;
  // The frame of each page size met so far, and the current page's.
  std::map<std::pair<double, double>, CornicePagina> cornici;
  const CornicePagina* cornice = nullptr;
};

// ---- fonts and text ----
const std::string& font_incorporati_carica(ImpaginazionePdf& st, int indice);
double larghezza_testo(ImpaginazionePdf& st, std::string_view testo, const StileTesto& s);
// "**" toggles bold, "*" or "_" toggles italic; unbalanced markers are allowed, there is no escape.
std::vector<FrammentoTesto> enfasi_interpreta(std::string_view testo);
std::vector<Riga> righe_spezza(ImpaginazionePdf& st, const std::vector<SegmentoTesto>& segmenti, double larghezza,
                               std::vector<InizioRiga>* inizi = nullptr);
TestoARighe testo_a_righe(ImpaginazionePdf& st, std::vector<SegmentoTesto> segmenti, double larghezza);
// The text of the lines of `t` from `da` on (none past the last line).
std::vector<SegmentoTesto> segmenti_da(const TestoARighe& t, std::size_t da);
// Keeps the lines of `t` from `da` on, broken again for `larghezza` with every size multiplied by `scala`;
// nothing is left when `da` is past the last line.
void testo_rispezza(ImpaginazionePdf& st, TestoARighe& t, std::size_t da, double larghezza, double scala = 1);
// Height of a line: the largest size among its runs, or `vuota` mm for a line without runs.
double altezza_riga(const Riga& riga, double vuota);
// The lines of `righe` from `da` on that fit in `posto` mm (at least one when `almeno_una`): the index after
// the last of them and their height. Used to split a box, a grid row or a table row over pages.
std::pair<std::size_t, double> righe_entrano(const std::vector<Riga>& righe, std::size_t da, double posto,
                                             double vuota, bool almeno_una);
// Shows a text in the face of the style with its baseline start at (x_pt, y_pt) in PDF user space; gives the
// text's advance in font units.
std::int64_t testo_mostra(ImpaginazionePdf& st, const StileTesto& s, double x_pt, double y_pt,
                          std::string_view testo);
double riga_disegna(ImpaginazionePdf& st, const Riga& riga, int allineamento, double x, double y, double larghezza);
double testo_blocco_disegna(ImpaginazionePdf& st, std::string_view testo, const StileTesto& s, int allineamento,
                            double x, double y, double larghezza);
// A text wrapped in its box without drawing it (`dimensione`: the size of a line without text), and its
// drawing from the top y.
TestoCornice testo_cornice(ImpaginazionePdf& st, const std::vector<SegmentoTesto>& segmenti, double dimensione,
                           int allineamento, double x, double larghezza);
TestoCornice testo_cornice(ImpaginazionePdf& st, std::string_view testo, const StileTesto& s, int allineamento,
                           double x, double larghezza);
void testo_cornice_disegna(ImpaginazionePdf& st, const TestoCornice& t, double y);
// Keeps the heading on one page with `seguente` mm after it (at least 20, so that a heading never ends a
// page; more when the first piece of what follows is taller, as long as both fit on a fresh page).
void titolo_disegna(ImpaginazionePdf& st, std::string_view testo, const StileTesto& s, double prima, double dopo,
                    double seguente = 20);
// The text in one line of at most `larghezza` mm: whole when it fits, else cut at a character boundary and
// ended with an ellipsis, so that a shortened text shows that it was shortened.
std::string testo_accorciato(ImpaginazionePdf& st, std::string_view testo, const StileTesto& s, double larghezza);
void paragrafo_disegna(ImpaginazionePdf& st, const std::vector<SegmentoTesto>& segmenti, double rientro,
                       bool punto, const StileTesto& predefinito);
void linea_orizzontale_disegna(ImpaginazionePdf& st, Colore colore, double x1, double x2, double y,
                               double spessore);
void rettangolo_pieno_disegna(ImpaginazionePdf& st, Colore colore, double x, double y, double w, double h);
void rettangolo_bordo_disegna(ImpaginazionePdf& st, double x, double y, double w, double h, double spessore);

// ---- page frame ----
// Makes room for `altezza` mm of content below the cursor: a new page when it does not fit here and a new
// page has more room (a page that holds only its frame is left only for a page with more room). Content
// taller than the room it then has is the caller's to split.
void spazio_assicura(ImpaginazionePdf& st, double altezza);
// Whether the current page holds nothing yet but its frame.
bool pagina_vuota(const ImpaginazionePdf& st);
// The height of the content area of a fresh page (one of the size that the next page will have, with that
// page's frame).
double altezza_utile(ImpaginazionePdf& st);
// The lowest y that content may reach (above the footer, which grows with its lines).
inline double fondo_pagina(const ImpaginazionePdf& st) {
  return st.cornice ? st.cornice->fondo : st.H - kMargineBasso;
}
// The page frame of a page W x H for this document, measured once per size.
const CornicePagina& cornice_misura(ImpaginazionePdf& st, double W, double H);
// The size of the next page (width, height): the size asked for, or the document's own when the frame of the
// one asked for leaves no room.
std::pair<double, double> formato_prossimo(ImpaginazionePdf& st);
void pagina_nuova(ImpaginazionePdf& st, const blocco::CampoElenco* colonna_destra);
void filigrana_disegna(ImpaginazionePdf& st);
// Decodes (once per rendering for the same bytes) and embeds an image; none when it cannot be decoded.
std::optional<ImmagineInPdf> immagine_carica(ImpaginazionePdf& st, std::string_view dati);
double immagine_disegna(ImpaginazionePdf& st, bool centra, double x, double y, double w, double h);
// The size (width, height) in mm at which the image slot's image fits the box; (0, 0) when the slot is empty.
std::pair<double, double> immagine_adatta(const ImpaginazionePdf& st, double w, double h);
std::vector<std::string> righe_intestazione_effettive(const DocumentoPdf& documento);

// ---- blocks ----
void blocco_pdf_disegna(ImpaginazionePdf& st, const BloccoPdf& blocco, bool markdown);
// Draws blocks in order; a heading among them stays on one page with the first piece of the block after it.
void blocchi_disegna(ImpaginazionePdf& st, const std::vector<BloccoPdf>& blocchi, std::size_t da, bool markdown);
// The height of the first piece of blocks[i] that cannot be split (a heading with what follows it, a grid
// row, a table header with its first row, a paragraph line); 0 past the end.
double altezza_avvio(ImpaginazionePdf& st, const std::vector<BloccoPdf>& blocchi, std::size_t i, bool markdown);
void campi_disegna(ImpaginazionePdf& st, const std::vector<CoppiaTesto>& voci, int colonne_massime);
std::vector<SegmentoTesto> valore_segmenti(std::string_view testo);
std::vector<BloccoPdf> markdown_blocchi(std::string_view testo);

// ---- tables ----
void tabella_disegna(ImpaginazionePdf& st, const blocco::Tabella& tabella, bool markdown);
void intestazione_tabella_disegna(ImpaginazionePdf& st, const std::vector<std::string>& intestazioni,
                                  const std::vector<double>& larghezze, double scala = 1);
// Height of the header row of an open table on the next page (repeated after a page break).
double tabella_intestazione_altezza(ImpaginazionePdf& st, TabellaAperta& t);
// Lays an open table out again for the current page when that page is of another width than the one its
// columns were laid out for.
void tabella_aperta_adatta(ImpaginazionePdf& st, TabellaAperta& t);
double larghezza_parola_massima(ImpaginazionePdf& st, std::string_view testo, const StileTesto& s, bool markdown);
// The widest word of a text among words that are codes (up to 40 characters: identifiers, numbers, dates),
// and among longer ones.
struct ParoleMisura {
  double codici = 0;
  double lunghe = 0;
};
ParoleMisura parole_misura(ImpaginazionePdf& st, std::string_view testo, const StileTesto& s, bool markdown);
// Widths that share `larghezza` mm by `pesi`, none below its minimum while the minimums leave room (a
// width below its minimum is fixed at it and the others share the rest).
std::vector<double> larghezze_distribuisci(const std::vector<double>& minimi, const std::vector<double>& pesi,
                                           double larghezza);
// The table as drawn: a short one- or two-column table becomes its two-up form; otherwise a copy.
blocco::Tabella tabella_forma(const blocco::Tabella& tabella);
// Height of the header row and of the first row of a table, which start on the same page.
double tabella_altezza_avvio(ImpaginazionePdf& st, const blocco::Tabella& tabella, bool markdown);
// Column widths in mm of a table in the form it is drawn, on a content width of `larghezza` mm (the page's
// when 0). Each column is first as wide as its longest word (a code or a date whole; a word of more than 40
// characters, such as a web address, up to 45 mm, since it wraps anyway); when those words do not fit side
// by side the table's text is set smaller, no size below kDimensioneMinima, and only below that are the
// columns narrowed together.
MisureTabella tabella_misure(ImpaginazionePdf& st, const blocco::Tabella& tabella, bool markdown,
                             double larghezza = 0);
std::vector<double> tabella_larghezze(ImpaginazionePdf& st, const blocco::Tabella& tabella, bool markdown);

}  // namespace qrv::pdf
