// The PDF document renderer: lays a `DocumentoPdf` out on A4 pages with its own typesetting (cover,
// contents, running headers, footers with page numbers, watermark, blocks and tables, all in the embedded
// Liberation Sans faces) and gives the bytes of a PDF 1.3 file declared as PDF/X-3:2002.
//
// One call renders one document on the calling thread and keeps nothing afterwards; calls on different
// threads do not share state. Streams are compressed while the file is written, so memory holds one page's
// drawing at a time besides the output itself.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "qrv-pdf/doc.h"

namespace qrv::pdf {

// A rendering failure; `testo` says what failed ("font: ..." for a damaged built-in face, "frame: ..." for
// texts that do not fit, or the writer's own text). When the frame's texts or the title do not fit the page
// even at 7 pt, `testi_troppo_lunghi` names them as codes, in this order: "title", "subtitle", "header",
// "footer", "generated_by" (the generated-by line); it is empty for every other failure. The codes are what a
// caller shows, in its own language: `testo` is English, for logs.
struct ErrorePdf {
  std::string testo;
  std::vector<std::string> testi_troppo_lunghi = {};
};

std::expected<std::string, ErrorePdf> documento_pdf_genera(const DocumentoPdf& documento);

}  // namespace qrv::pdf
