// The safety document sections (see documenti_sicurezza.h).
#include "qrv-report/sezioni/documenti_sicurezza.h"

#include "qrv-base/testo.h"
#include "qrv-db/documenti_sicurezza/segnaposti.h"

namespace qrv::report {

namespace {

// Only the ASCII digits 0 to 9 count, whatever the locale.
bool cifra(char c) { return c >= '0' && c <= '9'; }

// Leading spaces and tabs, as a Markdown heading may be indented.
std::string_view senza_spazi_iniziali(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// One level-one heading of the document: its cleaned title and every line up to the next heading.
struct Capitolo {
  std::string titolo, corpo;
};

}  // namespace

// Counts the leading digits n of the trimmed text. "12 Definitions" has n = 2 followed by a space,
// so it gives "Definitions". "123 Plan" has n = 3, which is too many for the space form, so it
// stays whole. "1.2 Roles" has "." after the digit but no ". ", so it stays whole. "7. Scope" has
// ". " after the number, which strips it at any length of n.
std::string capitolo_titolo(std::string_view testo) {
  std::string_view t = testo_trim(testo);
  std::size_t n = 0;
  while (n < t.size() && cifra(t[n])) ++n;
  // Text that does not start with a digit is returned trimmed.
  if (n == 0) return std::string(t);
  std::string_view resto;
  if (t.substr(n).starts_with(". ")) {
    resto = t.substr(n + 2);
  } else if (n <= 2 && t.substr(n).starts_with(" ")) {
    resto = t.substr(n + 1);
  } else {
    return std::string(t);
  }
  // The end is trimmed already: this skips the white space after the number.
  return std::string(testo_trim(resto));
}

// Reads the document of the kind and expands its placeholders on the caller's connection. It
// splits the text into a preamble and chapters at level-one headings, then builds one section per
// chapter, with the document data at the top of the first. A failing read or expansion returns
// that error.
Esito<std::vector<pdf::SezionePdf>> documento_sicurezza_sezioni(const ContestoSezione& ctx, std::string_view kind) {
  const Lingua l = ctx.lingua_testi;
  auto documento = db::documento_sicurezza_leggi(ctx.connessione, kind);
  if (!documento) return fallisce(documento.error());
  auto testo = db::segnaposti_espandi(ctx.connessione, *documento, documento->content);
  if (!testo) return fallisce(testo.error());

  std::string preambolo;
  std::vector<Capitolo> capitoli;
  std::string_view resto = *testo;
  while (!resto.empty()) {
    std::size_t fine = resto.find('\n');
    std::string_view riga = resto.substr(0, fine);
    // When no '\n' is left, fine is npos, so the line is the whole rest and the loop ends.
    resto = fine == std::string_view::npos ? std::string_view() : resto.substr(fine + 1);
    // A '\r' is dropped only before a '\n', so CRLF text splits like LF text. A final line without
    // '\n' keeps its '\r'.
    if (fine != std::string_view::npos && riga.ends_with('\r')) riga.remove_suffix(1);
    // A heading needs "# " after optional spaces or tabs. "## Sub" and "#Title" stay in the body
    // as Markdown.
    if (std::string_view dopo = senza_spazi_iniziali(riga); dopo.starts_with("# ")) {
      capitoli.push_back({capitolo_titolo(dopo.substr(2)), {}});
      continue;
    }
    // Lines before any heading go to the preamble, the rest to the latest chapter. Each line gets
    // '\n' back, the last one too.
    std::string& corpo = capitoli.empty() ? preambolo : capitoli.back().corpo;
    corpo.append(riga);
    corpo += '\n';
  }

  pdf::blocco::Campi dati{{
      {testo_traduci(l, "field.safety_document.document_number"), documento->document_number},
      {testo_traduci(l, "field.safety_document.revision"), documento->revision},
      {testo_traduci(l, "field.safety_document.status"),
       valore_enum_etichetta(l, "safety_document", "status", documento->status)},
  }};
  // The approval entry needs both the approver and the date. With only one of them, nothing is
  // shown.
  if (documento->approved_by && documento->approval_date) {
    dati.voci.push_back({testo_traduci(l, "field.safety_document.approved_by"),
                         *documento->approved_by + " \u2014 " + data_testo(ctx.lingua_numeri, *documento->approval_date)});
  }

  std::vector<pdf::SezionePdf> out;
  pdf::SezionePdf prima;
  // With no headings the whole text is the preamble, and the section takes the document's own
  // title.
  prima.titolo = capitoli.empty() ? documento->title : capitoli.front().titolo;
  prima.blocchi.push_back(std::move(dati));
  // The preamble goes between the data block and the first chapter's body, and is skipped when
  // testo_vuoto finds it empty.
  if (!testo_vuoto(preambolo)) prima.blocchi.push_back(pdf::blocco::Markdown{std::move(preambolo)});
  if (!capitoli.empty()) prima.blocchi.push_back(pdf::blocco::Markdown{std::move(capitoli.front().corpo)});
  out.push_back(std::move(prima));
  // Every chapter after the first is its own section: three headings give three sections.
  for (std::size_t i = 1; i < capitoli.size(); ++i) {
    pdf::SezionePdf s;
    s.titolo = std::move(capitoli[i].titolo);
    s.blocchi.push_back(pdf::blocco::Markdown{std::move(capitoli[i].corpo)});
    out.push_back(std::move(s));
  }
  return out;
}

Esito<std::vector<pdf::SezionePdf>> sezione_doc_fsmp(const ContestoSezione& ctx, const Json&) {
  return documento_sicurezza_sezioni(ctx, "fsmp");
}

Esito<std::vector<pdf::SezionePdf>> sezione_doc_srs_overall(const ContestoSezione& ctx, const Json&) {
  return documento_sicurezza_sezioni(ctx, "srs_overall");
}

}  // namespace qrv::report
