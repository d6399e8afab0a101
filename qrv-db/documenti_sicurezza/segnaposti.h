// Placeholders of the Markdown safety documents: the catalogue the editor offers, the values of the inline
// placeholders (project, document, today's date), the register tables of the block placeholders, and the
// expansion of a text for the preview and the report composer.
//
// Everything runs on the caller's connection, reads only and opens no transaction. Values are inserted as
// they are: no Markdown or HTML is escaped here; rendering without raw HTML is the viewer's job.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/regex.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/documenti_sicurezza/documento_sicurezza.h"
#include "qrv-db/documenti/testi_proposta.h"

namespace qrv::db {

// One entry of the catalogue; `blocco` marks a value that is a Markdown block (tables, sections).
struct Segnaposto {
  std::string_view nome;
  bool blocco = false;
};

// The 25 placeholders in the order the editor lists them.
std::span<const Segnaposto> segnaposti_catalogo();

// Two braces, optional blanks, a dotted lower-case name, optional blanks, two braces; group 1 is the name.
// Compiled on first use and kept for the process.
const Regex& segnaposto_regex();

// The value of a catalogue name (exact comparison) in the language; none for any other name. Only the
// project values and the register tables read the database, and only they can fail.
Esito<std::optional<std::string>> segnaposto_risolvi(Connessione& c, const DocumentoSicurezza& documento,
                                                     std::string_view nome, bool italiano);

// An expanded text may not grow beyond this: stored content also arrives from other workstations, and a
// block placeholder repeated many times would otherwise fill the memory.
inline constexpr std::size_t ESPANSIONE_MAX = std::size_t{64} << 20;

// Replaces every placeholder of `testo` with its value in the document's language (Italian when its
// `language` is exactly "it"), resolving each distinct name once; unknown names stay as written and
// values are not scanned again. The first failing name's error fails the whole expansion;
// "safety_document.expansion_too_large" {max} when the result would exceed ESPANSIONE_MAX.
Esito<std::string> segnaposti_espandi(Connessione& c, const DocumentoSicurezza& documento, std::string_view testo);

// ---- building blocks of the values, shared by the inline values and the tables ----

// Line breaks become blanks, "|" becomes "/", surrounding white space goes: a value never breaks a line
// or a table row.
std::string cella_normalizza(std::string_view testo);
// An ISO date, or a text beginning with one, as "%Y-%m-%d" (English) or "%d/%m/%Y" (Italian), without
// what followed the date; any other text unchanged.
std::string data_formatta(bool italiano, std::string_view testo);
std::string data_opzionale_formatta(bool italiano, const std::optional<std::string>& testo);
// A Markdown table with a header block and one line per row (cells normalised, an empty cell as "—"), or
// the italic empty message on a line of its own when there are no rows.
std::string tabella_markdown_crea(const std::vector<std::string_view>& intestazioni,
                                  const std::vector<std::vector<std::string>>& righe, std::string_view vuoto);
// The labels of document statuses, shared by "document.status" and the document and SRS tables.
std::span<const VoceCodice> etichette_stato_documento();
// The same layout written piece by piece into `uscita`, for callers that make their rows as they read them.
void tabella_intestazione_aggiungi(std::string& uscita, std::span<const std::string_view> intestazioni);
void tabella_riga_aggiungi(std::string& uscita, std::span<const std::string_view> celle);
void tabella_vuota_aggiungi(std::string& uscita, std::string_view vuoto);
// A result column as a cell shows it: a text as it is (invalid UTF-8 replaced), an integer in decimal, a
// finite real in the JSON number form ("4.0", "0.5", "1e-7"), a blob as "<blob>", NULL and non-finite
// reals as "". The view lives until the statement steps again or `appoggio` changes.
std::string_view cella_testo_sql(const Istruzione& st, int colonna, std::string& appoggio);

// The inline value of a project, document or date name; none for other names.
Esito<std::optional<std::string>> segnaposto_valore_risolvi(Connessione& c, const DocumentoSicurezza& documento,
                                                            std::string_view nome, bool italiano);
// The Markdown block of a register name; none for other names.
Esito<std::optional<std::string>> segnaposto_blocco_risolvi(Connessione& c, std::string_view nome, bool italiano);

// The (label, value) rows of an SRS's non-empty requirement fields, from the 27 requirement columns of the
// current row of `st` in their fixed order, beginning at column `prima`.
std::vector<std::pair<std::string_view, std::string>> requisiti_srs_righe(const Istruzione& st, int prima, bool italiano);

}  // namespace qrv::db
