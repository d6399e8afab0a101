// A one-page PDF 1.4 file written byte by byte for the example project's attached files: a title line and
// paragraphs of plain text in Helvetica on an A4 page, without the report renderer. A pure function.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qrv::db {

// Characters per line of the paragraphs, counted before escaping.
inline constexpr std::size_t PDF_MINIMO_COLONNE = 95;

// The paragraphs' lines: words split at White_Space runs, filled greedily up to PDF_MINIMO_COLONNE
// characters; a longer word stands whole on its own line; a paragraph without words gives no line.
std::vector<std::string> pdf_minimo_righe(const std::vector<std::string>& paragrafi);

// The complete file. The title is never wrapped; lines below the page bottom are still written. An empty
// list of paragraphs gives the title alone.
std::string pdf_minimo_scrivi(std::string_view titolo, const std::vector<std::string>& paragrafi);

}  // namespace qrv::db
