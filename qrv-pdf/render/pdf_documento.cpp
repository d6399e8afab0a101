// The PDF file under construction (see pdf_documento.h).
#include "qrv-pdf/render/pdf_documento.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "qrv-base/cripto.h"
#include "qrv-pdf/render/utf8.h"
#include "qrv-pdf/risorse/risorse.h"

namespace qrv::pdf {

namespace {

// Builds an indirect reference to object n with generation 0, e.g. rif(12) gives "12 0 R".
std::string rif(int n) { return std::to_string(n) + " 0 R"; }

// Wraps numero_pdf into a fresh string, so a refused value still counts toward the check in
// chiudi.
std::string numero(double v) {
  std::string s;
  numero_pdf(s, v);
  return s;
}

// Text for XML character data and attribute values: markup characters escaped, and characters that
// XML 1.0 does not allow (most controls, unpaired surrogates, U+FFFE/U+FFFF) dropped.
std::string xml_testo(std::string_view s) {
  // Walks the text one code point at a time; `prima` remembers where the current sequence starts,
  // so allowed characters are copied as their own bytes rather than re-encoded.
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t prima = i;
    char32_t c = utf8_prossimo(s, i);
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      case '\'': out += "&apos;"; continue;
      default: break;
    }
    bool ammesso = c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) ||
                   (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
    // A character XML does not allow is dropped without trace, e.g. U+0001 or U+FFFE.
    if (!ammesso) continue;
    // A genuine U+FFFD in the input is three bytes starting 0xEF; any other way of getting 0xFFFD
    // means utf8_prossimo met bytes that are not valid UTF-8, and copying those bytes would make
    // the XML ill-formed.
    if (c == 0xFFFD && !(i - prima == 3 && static_cast<unsigned char>(s[prima]) == 0xEF)) {
      out += "\xEF\xBF\xBD";  // an invalid byte becomes the replacement character
      continue;
    }
    out.append(s.substr(prima, i - prima));
  }
  return out;
}

std::string identificatore_casuale() {
  unsigned char b[16];
  byte_casuali(b, sizeof b);
  return esadecimale(b, sizeof b);
}

std::string esadecimale4(unsigned v) {
  static const char* cifre = "0123456789ABCDEF";
  std::string s(4, '0');
  // Fills the four digits from the right, one nibble at a time; bits above the lowest 16 are
  // ignored.
  for (int k = 3; k >= 0; --k, v >>= 4) s[static_cast<std::size_t>(k)] = cifre[v & 15];
  return s;
}

// One UTF-16 code unit as four hex digits, or a surrogate pair as eight, e.g. U+1F600 gives
// 0x1F600-0x10000 = 0xF600, high 0xD800+0x3D = D83D, low 0xDC00+0x200 = DE00, so "D83DDE00".
std::string utf16_esadecimale(char32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    return esadecimale4(0xD800 + (c >> 10)) + esadecimale4(0xDC00 + (c & 0x3FF));
  }
  return esadecimale4(c);
}

// The built-in faces (0..3) and the output profile (4) as written into every file: compressed once per
// process, since they never change and compressing them dominates the time of a short report.
const FlussoPreparato& risorsa_preparata(std::size_t indice) {
  // One once_flag per resource, so concurrent documents compress each one only once and never wait
  // on a different resource; `indice` must be below 5.
  static std::array<std::once_flag, 5> fatto;
  static std::array<FlussoPreparato, 5> pronte;
  std::call_once(fatto[indice], [indice] {
    auto dati = indice < 4 ? faccia_incorporata(static_cast<int>(indice)) : profilo_fogra39();
    pronte[indice] = flusso_prepara(std::string_view(reinterpret_cast<const char*>(dati.data()), dati.size()),
                                    kLivelloFlateRisorse);
  });
  return pronte[indice];
}

}  // namespace

PdfDocumento::PdfDocumento(PozzoByte pozzo, std::string titolo, std::string creazione)
    : scrittore_(std::move(pozzo)), titolo_(std::move(titolo)), creazione_(std::move(creazione)) {
  // The header must come first; then objects 1, 2 and 3 are reserved for the shared resources, the
  // page tree root and the single optional-content layer.
  scrittore_.intestazione("1.3");
  risorse_ = scrittore_.riserva();
  pagine_radice_ = scrittore_.riserva();
  livello_ = scrittore_.riserva();
  // The layer is written at once because it never changes; pages refer to it through /oc0 in the
  // shared resources.
  scrittore_.oggetto(livello_, "<< /Type /OCG /Name (Content) >>");
}

void PdfDocumento::flusso_pagina_chiudi() {
  // Nothing drawn means no stream, so a page left empty gets an empty /Contents array.
  if (pagine_.empty() || contenuto_.empty()) return;
  std::string dati;
  // The 24 extra bytes cover the 17 bytes of the BDC/EMC wrapper.
  dati.reserve(contenuto_.size() + 24);
  // Every stream is marked as content of the layer, so each stream opens and closes its own
  // marked-content section.
  dati += "/OC /oc0 BDC\n";
  dati += contenuto_;
  dati += "EMC\n";
  int n = scrittore_.riserva();
  // Compressed beside the layout of the next page, which takes about as long.
  scrittore_.flusso_differito(n, "", std::move(dati));
  // Streams are listed in the order they are closed, so switching back to a page appends after
  // what it already has.
  pagine_[corrente_].flussi.push_back(n);
  contenuto_.clear();
}

std::size_t PdfDocumento::pagina_aggiungi(double w_mm, double h_mm) {
  // The open buffer belongs to the previous current page and must be closed into it before
  // `corrente_` changes.
  flusso_pagina_chiudi();
  // The page object number is reserved now but the page dictionary is only written by chiudi, once
  // its streams are all known.
  pagine_.push_back(Pagina{scrittore_.riserva(), w_mm * kPuntiPerMm, h_mm * kPuntiPerMm, {}});
  corrente_ = pagine_.size() - 1;
  return corrente_;
}

void PdfDocumento::pagina_corrente_imposta(std::size_t indice) {
  // Staying on the same page keeps the buffer open instead of splitting it into another stream.
  if (indice == corrente_) return;
  // `indice` must be below numero_pagine; it is not checked here.
  flusso_pagina_chiudi();
  corrente_ = indice;
}

void PdfDocumento::pagina_corrente_rifai(double w_mm, double h_mm) {
  Pagina& p = pagine_.at(corrente_);
  // Written streams cannot be taken back, so dropping "what was drawn" would be impossible; the
  // process is stopped rather than leaving half of the old content.
  if (!p.flussi.empty()) std::abort();  // its first stream is already written
  p.w_pt = w_mm * kPuntiPerMm;
  p.h_pt = h_mm * kPuntiPerMm;
  contenuto_.clear();
}

const std::string& PdfDocumento::font_registra(int indice, FacciaMisura& faccia) {
  // `indice` selects one of four slots, 0..3; resource names F1, F2, ... follow the order of first
  // registration, not the slot.
  auto& slot = font_[static_cast<std::size_t>(indice)];
  if (!slot) {
    FontScritto f;
    f.nome = "F" + std::to_string(prossimo_font_++);
    f.tipo0 = scrittore_.riserva();
    f.file = scrittore_.riserva();
    f.faccia = &faccia;
    // The face's whole file is embedded; /Length1 is its size before compression.
    auto dati = faccia.dati();
    std::string dizionario = " /Length1 " + std::to_string(dati.size());
    // Only when the face hands back the built-in face's own bytes is the shared precompressed copy
    // used; any other data is compressed for this file.
    if (dati.data() == faccia_incorporata(indice).data()) {
      scrittore_.flusso_preparato(f.file, dizionario, risorsa_preparata(static_cast<std::size_t>(indice)));
    } else {
      scrittore_.flusso(f.file, dizionario, std::string_view(reinterpret_cast<const char*>(dati.data()), dati.size()));
    }
    // The face is kept by pointer and read again in chiudi, so it must outlive that call.
    slot = std::move(f);
  }
  return slot->nome;
}

std::string PdfDocumento::immagine_aggiungi(const ImmagineRgb& immagine) {
  // Names are X1, X2, ... by count; the same image added twice is written twice.
  std::string nome = "X" + std::to_string(immagini_.size() + 1);
  int n = scrittore_.riserva();
  std::string d = " /Type /XObject /Subtype /Image /Width " + std::to_string(immagine.larghezza) + " /Height " +
                  std::to_string(immagine.altezza) +
                  " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate true";
  scrittore_.flusso(n, d,
                    std::string_view(reinterpret_cast<const char*>(immagine.pixel.data()), immagine.pixel.size()));
  immagini_.emplace_back(nome, n);
  return nome;
}

std::optional<std::string> PdfDocumento::chiudi() {
  // The last open buffer must become a stream before the page tree lists its streams.
  flusso_pagina_chiudi();
  // The count is per thread, so the comparison holds only when all content of this document was
  // written on the thread that made it.
  if (numeri_pdf_rifiutati() != rifiutati_all_avvio_) {
    return "a number that PDF cannot hold (infinite, not a number or beyond 3.4e38) was given to the page content";
  }

  // Faces: composite fonts with a TrueType descendant, every glyph's width, and a ToUnicode map built from
  // the face's whole character map so that text can be copied and searched.
  std::string dizionario_font;
  for (auto& slot : font_) {
    if (!slot) continue;
    FacciaMisura& f = *slot->faccia;
    auto m = f.metriche();
    // Glyph space is 1000 units per em, e.g. 2048 units/em gives 0.48828125, and a 1229-unit
    // advance becomes 600.1, rounded to 600.
    double scala = 1000.0 / f.unita_em();
    int cid = scrittore_.riserva(), descrittore = scrittore_.riserva(), unicode = scrittore_.riserva();
    // Flag 32 marks the font non-symbolic, 64 italic.
    int flags = 32 | (m.corsivo ? 64 : 0);
    std::string fd = "<< /Type /FontDescriptor /FontName /" + m.nome_postscript + " /Flags " + std::to_string(flags) +
                     " /FontBBox [" + numero(m.x_min * scala) + " " + numero(m.y_min * scala) + " " +
                     numero(m.x_max * scala) + " " + numero(m.y_max * scala) + "] /ItalicAngle " +
                     numero(m.angolo_corsivo) + " /Ascent " + numero(m.ascendente * scala) + " /Descent " +
                     numero(m.discendente * scala) + " /CapHeight " + numero(m.altezza_maiuscole * scala) +
                     " /StemV " + (m.grassetto ? "120" : "80") + " /FontFile2 " + rif(slot->file) + " >>";
    scrittore_.oggetto(descrittore, fd);
    // Widths are one run starting at CID 0; with the identity CID-to-glyph map a CID is the glyph
    // index.
    std::string w = "[0 [";
    for (std::size_t g = 0; g < f.numero_glifi(); ++g) {
      if (g) w.push_back(' ');
      w += numero(std::round(f.avanzamento(static_cast<std::uint16_t>(g)) * scala));
    }
    w += "]]";
    scrittore_.oggetto(cid, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + m.nome_postscript +
                                " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                                " /FontDescriptor " +
                                rif(descrittore) + " /W " + w + " /CIDToGIDMap /Identity >>");
    // Pairs of glyph index and code point; the map covers every mapped glyph, not just the glyphs
    // used.
    auto inversa = f.mappa_inversa();
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // Each bfchar block holds at most 100 entries, so 250 pairs give blocks of 100, 100 and 50.
    for (std::size_t i = 0; i < inversa.size(); i += 100) {
      std::size_t n = std::min<std::size_t>(100, inversa.size() - i);
      cmap += std::to_string(n) + " beginbfchar\n";
      for (std::size_t k = i; k < i + n; ++k) {
        cmap += "<" + esadecimale4(inversa[k].first) + "> <" + utf16_esadecimale(inversa[k].second) + ">\n";
      }
      cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    scrittore_.flusso(unicode, "", cmap);
    // The Type0 object was reserved at registration; Identity-H makes each two-byte code in the
    // text a CID.
    scrittore_.oggetto(slot->tipo0, "<< /Type /Font /Subtype /Type0 /BaseFont /" + m.nome_postscript +
                                        " /Encoding /Identity-H /DescendantFonts [" + rif(cid) + "] /ToUnicode " +
                                        rif(unicode) + " >>");
    dizionario_font += " /" + slot->nome + " " + rif(slot->tipo0);
  }

  // One resources dictionary is shared by every page, so it names every font and image of the
  // whole document.
  std::string r = "<< /ProcSet [/PDF /Text /ImageC]";
  if (!dizionario_font.empty()) r += " /Font <<" + dizionario_font + " >>";
  if (!immagini_.empty()) {
    r += " /XObject <<";
    for (auto& [nome, n] : immagini_) r += " /" + nome + " " + rif(n);
    r += " >>";
  }
  r += " /Properties << /oc0 " + rif(livello_) + " >> >>";
  scrittore_.oggetto(risorse_, r);

  std::string figli;
  for (const auto& p : pagine_) {
    std::string box = "[0 0 " + numero(p.w_pt) + " " + numero(p.h_pt) + "]";
    // MediaBox, TrimBox and CropBox are the same full-page rectangle in points.
    std::string d = "<< /Type /Page /Parent " + rif(pagine_radice_) + " /MediaBox " + box + " /TrimBox " + box +
                    " /CropBox " + box + " /Resources " + rif(risorse_) + " /Contents [";
    for (std::size_t i = 0; i < p.flussi.size(); ++i) d += (i ? " " : "") + rif(p.flussi[i]);
    d += "] >>";
    scrittore_.oggetto(p.oggetto, d);
    if (!figli.empty()) figli.push_back(' ');
    figli += rif(p.oggetto);
  }
  // The page tree is flat: every page is a direct kid of the root and /Count equals numero_pagine.
  scrittore_.oggetto(pagine_radice_,
                     "<< /Type /Pages /Kids [" + figli + "] /Count " + std::to_string(pagine_.size()) + " >>");

  // Output intent: the press condition the document declares (PDF/X-3).
  int profilo = scrittore_.riserva();
  // /N 4 declares a four-component profile.
  scrittore_.flusso_preparato(profilo, " /N 4", risorsa_preparata(4));
  std::string intento =
      "<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (FOGRA39) /OutputCondition (Commercial and "
      "special offset print acccording to ISO 12647-2:2004 / Amd 1, paper type 1 or 2 \\(matte or gloss-coated "
      "offset paper, 115 g/m2\\), screen ruling 60/cm) /Info (Coated FOGRA39 \\(ISO 12647-2:2004\\)) "
      "/RegistryName (http://www.color.org) /DestOutputProfile " +
      rif(profilo) + " >>";

  // Each is 16 random bytes as hex; the document id also becomes both halves of the trailer /ID.
  std::string id_documento = identificatore_casuale(), id_istanza = identificatore_casuale();
  int metadati = scrittore_.riserva();
  std::string xmp =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
      " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:pdfx=\"http://ns.adobe.com/pdfx/1.3/\""
      " xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">\n"
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
      xml_testo(titolo_) +
      "</rdf:li></rdf:Alt></dc:title>\n"
      "<pdf:Trapped>False</pdf:Trapped>\n"
      "<pdfx:GTS_PDFXVersion>PDF/X-3:2002</pdfx:GTS_PDFXVersion>\n"
      "<xmpMM:RenditionClass>default</xmpMM:RenditionClass>\n"
      "<xmpMM:VersionID>1</xmpMM:VersionID>\n"
      "<xmpMM:DocumentID>uuid:" +
      id_documento + "</xmpMM:DocumentID>\n<xmpMM:InstanceID>uuid:" + id_istanza +
      "</xmpMM:InstanceID>\n"
      "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  scrittore_.flusso(metadati, " /Type /Metadata /Subtype /XML", xmp);

  // The catalog takes the highest number reserved so far, after every object it points to.
  int catalogo = scrittore_.riserva();
  scrittore_.oggetto(catalogo, "<< /Type /Catalog /Pages " + rif(pagine_radice_) + " /Metadata " + rif(metadati) +
                                   " /OutputIntents [" + intento + "] /OCProperties << /OCGs [" + rif(livello_) +
                                   "] /D << /Order [" + rif(livello_) + "] /ON [" + rif(livello_) + "] >> >> >>");
  int info = scrittore_.riserva();
  // The title is written as hex UTF-16, while `creazione_` is inserted into a literal string as
  // given.
  scrittore_.oggetto(info, "<< /Title " + testo_pdf_esadecimale(titolo_) + " /CreationDate (" + creazione_ +
                               ") /ModDate (" + creazione_ +
                               ") /Trapped /False /GTS_PDFXVersion (PDF/X-3:2002) >>");
  // The trailer names the catalog as root; any object reserved above and never written becomes the
  // writer's error.
  scrittore_.chiudi(catalogo, info, id_documento);
  return scrittore_.errore();
}

}  // namespace qrv::pdf
