// The example project's minimal PDF writer: fixed objects 1 to 4, one uncompressed content stream, and a
// cross-reference table computed while the pieces are appended.
#include "qrv-db/esempio/pdf_minimo.h"

#include <array>

#include "qrv-base/testo.h"
#include "qrv-db/documenti/documenti.h"

namespace qrv::db {

// Greedy fill, paragraph by paragraph. A word joins the current line with one space only while the
// total stays within PDF_MINIMO_COLONNE. Otherwise the line is flushed and the word starts a new
// one. Example: with a line at 90 and a limit of 95, a 4-character word gives 90 + 1 + 4 = 95 and
// fits, but a 5-character word gives 96 and opens a new line.
std::vector<std::string> pdf_minimo_righe(const std::vector<std::string>& paragrafi) {
  std::vector<std::string> righe;
  for (const auto& paragrafo : paragrafi) {
    std::string riga;
    std::size_t caratteri = 0;
    for (std::string_view parola : testo_parole(paragrafo)) {
      // Width is the value from testo_conta_scalari, not the byte size of the word, so the limit
      // is not measured in bytes.
      const std::size_t n = testo_conta_scalari(parola);
      // The caratteri > 0 test keeps a space from ever preceding the first word of a line. It also
      // lets a word longer than the limit land whole on an empty line.
      if (caratteri > 0 && caratteri + 1 + n <= PDF_MINIMO_COLONNE) {
        riga += ' ';
        riga += parola;
        caratteri += 1 + n;
        continue;
      }
      // The flush happens only when something is pending, so an over-long first word does not push
      // an empty line.
      if (caratteri > 0) righe.push_back(std::move(riga));
      riga.assign(parola);
      caratteri = n;
    }
    // This pushes the last line of each paragraph, so lines never carry over from one paragraph to
    // the next.
    if (caratteri > 0) righe.push_back(std::move(riga));
  }
  return righe;
}

std::string pdf_minimo_scrivi(std::string_view titolo, const std::vector<std::string>& paragrafi) {
  // The title is set at 15 pt at (56, 780). Then the text switches to 10 pt with 14-point leading
  // and drops 12 points. Each later ' operator moves down one leading before showing its string,
  // so the first body line sits at 780 − 12 − 14 = 754.
  std::string flusso = "BT /F1 15 Tf 56 780 Td (" + testo_pdf_proteggi(titolo) + ") Tj /F1 10 Tf 14 TL 0 -12 Td\n";
  for (const auto& riga : pdf_minimo_righe(paragrafi)) flusso += "(" + testo_pdf_proteggi(riga) + ") '\n";
  flusso += "ET";

  // Objects 1 to 4 link as catalog → page tree → one 595×842 page. That page takes font F1 from
  // object 4 and its content from object 5, which is written below.
  static constexpr std::array<std::string_view, 4> corpi = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
  std::string pdf = "%PDF-1.4\n";
  // These are the byte offsets of objects 1 to 5, indexed by object number minus one.
  // Zero-initialised, they are all filled before the xref is written.
  std::array<std::size_t, 5> posizioni{};
  auto oggetto = [&](std::size_t numero, std::string_view corpo) {
    // The offset is taken before the "n 0 obj" header is appended, because cross-reference entries
    // must point at that header.
    posizioni[numero - 1] = pdf.size();
    pdf += std::to_string(numero) + " 0 obj\n";
    pdf += corpo;
    pdf += "\nendobj\n";
  };
  for (std::size_t i = 0; i < corpi.size(); ++i) oggetto(i + 1, corpi[i]);
  // /Length is the byte size of flusso alone. It excludes the newlines added after "stream" and
  // before "endstream".
  oggetto(5, "<< /Length " + std::to_string(flusso.size()) + " >>\nstream\n" + flusso + "\nendstream");

  // startxref below must give the byte offset of the "xref" keyword itself.
  const std::size_t xref = pdf.size();
  // The table has six entries. Entry 0 is the free-list head with generation 65535, then come
  // objects 1 to 5. Each entry is 20 bytes, ending in a space and a newline.
  pdf += "xref\n0 6\n0000000000 65535 f \n";
  for (std::size_t p : posizioni) {
    const std::string numero = std::to_string(p);
    // Offsets are zero-padded to ten digits, for example 9 becomes "0000000009".
    pdf.append(10 - numero.size(), '0');
    pdf += numero + " 00000 n \n";
  }
  // /Size 6 counts object 0 as well as the five written objects.
  pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace qrv::db
