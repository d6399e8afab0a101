// The PDF file under construction: pages with their content streams, the embedded faces, image objects, and
// the document-level objects (information entries, XMP metadata, output intent, the "Content" layer).
//
// Content is drawn into the current page's buffer. When another page becomes current the buffer is
// compressed (on the writer's thread, beside the next page's layout) and written out as one content stream
// of its page, so only a few pages' operators are held at a time; a page may get several streams (its
// body, then its footer). Images and faces are written when they
// are first added; the page tree, fonts' width and Unicode tables and the trailer are written by `chiudi`.
// Not thread-safe; one instance makes one file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-pdf/render/font.h"
#include "qrv-pdf/render/immagine.h"
#include "qrv-pdf/render/scrittore_pdf.h"

namespace qrv::pdf {

// PDF user space is in points; callers give millimetres.
inline constexpr double kPuntiPerMm = 2.834646;

class PdfDocumento {
 public:
  // `creazione` is the PDF date text of the rendering ("D:YYYYMMDDHHmmSS+00'00'").
  PdfDocumento(PozzoByte pozzo, std::string titolo, std::string creazione);
  PdfDocumento(const PdfDocumento&) = delete;
  PdfDocumento& operator=(const PdfDocumento&) = delete;

  // Adds a page of w x h millimetres and makes it current.
  std::size_t pagina_aggiungi(double w_mm, double h_mm);
  void pagina_corrente_imposta(std::size_t indice);
  // Gives the current page a new size and drops what was drawn on it. Only for a page none of whose content
  // has been written out yet (the page made last, still current).
  void pagina_corrente_rifai(double w_mm, double h_mm);
  std::size_t pagina_corrente() const { return corrente_; }
  std::size_t numero_pagine() const { return pagine_.size(); }
  // The operators of the current page's open stream.
  std::string& contenuto() { return contenuto_; }

  // Registers face 0..3 on first use (writing its whole file into the PDF) and gives its resource name.
  const std::string& font_registra(int indice, FacciaMisura& faccia);
  // Writes an image object and gives its resource name.
  std::string immagine_aggiungi(const ImmagineRgb& immagine);

  // Writes everything still pending and the trailer; the error text of the writer, if any. A number refused
  // by numero_pdf on this thread since the document was made is an error too.
  std::optional<std::string> chiudi();

 private:
  struct Pagina {
    int oggetto;
    double w_pt, h_pt;
    std::vector<int> flussi;
  };
  struct FontScritto {
    std::string nome;
    int tipo0 = 0, file = 0;
    FacciaMisura* faccia = nullptr;
  };
  void flusso_pagina_chiudi();

  ScrittorePdf scrittore_;
  std::string titolo_;
  std::string creazione_;
  int risorse_ = 0, pagine_radice_ = 0, livello_ = 0;
  std::vector<Pagina> pagine_;
  std::size_t corrente_ = 0;
  std::string contenuto_;
  std::array<std::optional<FontScritto>, 4> font_;
  int prossimo_font_ = 1;
  std::vector<std::pair<std::string, int>> immagini_;
  std::uint64_t rifiutati_all_avvio_ = numeri_pdf_rifiutati();
};

}  // namespace qrv::pdf
