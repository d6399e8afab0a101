// The inline placeholder values (project, document, today's date) and the shared pieces of every value:
// cell normalisation, dates in the document's language and the Markdown table layout.
#include <cmath>

#include "qrv-base/numero.h"
#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-db/documenti_sicurezza/segnaposti.h"

namespace qrv::db {

namespace {

// code, English, Italian; reviewed line by line against the product's label list.
constexpr VoceCodice STATI_DOCUMENTO_ETICHETTE[] = {
    {"draft", "Draft", "Bozza"},
    {"review", "In review", "In revisione"},
    {"approved", "Approved", "Approvato"},
    {"active", "Active", "Attivo"},
    {"archived", "Archived", "Archiviato"},
    {"obsolete", "Obsolete", "Obsoleto"},
    {"implemented", "Implemented", "Implementata"},
};

// The statements of the project values: fixed texts, so no column name ever comes from outside.
struct ColonnaProgetto {
  std::string_view nome, sql;
  bool utente;  // the column holds a user id: the value is that user's display name
};
constexpr ColonnaProgetto COLONNE_PROGETTO[] = {
    {"project.name", "SELECT name FROM project ORDER BY id LIMIT 1", false},
    {"project.code", "SELECT project_code FROM project ORDER BY id LIMIT 1", false},
    {"project.client", "SELECT client FROM project ORDER BY id LIMIT 1", false},
    {"project.location", "SELECT location FROM project ORDER BY id LIMIT 1", false},
    {"project.description", "SELECT description FROM project ORDER BY id LIMIT 1", false},
    {"project.manager", "SELECT project_manager_id FROM project ORDER BY id LIMIT 1", true},
    {"project.safety_engineer", "SELECT safety_engineer_id FROM project ORDER BY id LIMIT 1", true},
};

// The first project row's value as text; no row or NULL give "".
Esito<std::string> progetto_colonna_leggi(Connessione& c, std::string_view sql) {
  // A failure to prepare or step is passed on as an error and not turned into "", so a caller can
  // tell a broken read from a missing project.
  auto st = c.prepara(sql);
  if (!st) return fallisce(st.error());
  auto riga = st->passo();
  if (!riga) return fallisce(riga.error());
  if (!*riga) return std::string();
  // appoggio holds the text of a converted integer or real, and the view from cella_testo_sql may
  // point into it or into the statement, so the result is copied into a std::string before both go
  // out of scope.
  std::string appoggio;
  return std::string(cella_testo_sql(*st, 0, appoggio));
}

// The display name of the user whose id the first project row holds; "" for no row, NULL, a value that
// is not an integer or an id no user bears.
Esito<std::string> progetto_utente_nome_leggi(Connessione& c, std::string_view sql) {
  auto st = c.prepara(sql);
  if (!st) return fallisce(st.error());
  auto riga = st->passo();
  if (!riga) return fallisce(riga.error());
  // Only an integer cell is taken as an id: a real, a text (even one made of digits) or a NULL
  // gives "" without querying user_profile.
  if (!*riga || st->tipo(0) != SQLITE_INTEGER) return std::string();
  // A second query on the same connection while st is still open, with the project's id bound as
  // ?1.
  auto nome = c.testo_opzionale("SELECT display_name FROM user_profile WHERE id = ?1", {st->intero(0)});
  if (!nome) return fallisce(nome.error());
  // The result is checked at both of its optional layers, and either one being empty gives "".
  if (!*nome || !**nome) return std::string();
  return ***nome;
}

// Gives std::nullopt only for a name it does not know, which tells the caller that the placeholder
// is not a value; a known field that is unset gives "" instead.
std::optional<std::string> documento_valore(const DocumentoSicurezza& d, std::string_view nome, bool italiano) {
  if (nome == "document.title") return d.title;
  if (nome == "document.number") return d.document_number;
  if (nome == "document.revision") return d.revision;
  // The stored code is translated through the label table: for example "review" becomes "In
  // revisione" when italiano is true and "In review" otherwise.
  if (nome == "document.status") return codice_traduci(italiano, STATI_DOCUMENTO_ETICHETTE, d.status);
  if (nome == "document.reviewed_by") return d.reviewed_by.value_or(std::string());
  if (nome == "document.review_date") return data_opzionale_formatta(italiano, d.review_date);
  if (nome == "document.approved_by") return d.approved_by.value_or(std::string());
  if (nome == "document.approval_date") return data_opzionale_formatta(italiano, d.approval_date);
  // The date placeholder is today's date, formatted like the document's own dates.
  if (nome == "date") return data_formatta(italiano, data_oggi());
  return std::nullopt;
}

}  // namespace

// The same table as a span, so other code shares the single list of status codes and labels.
std::span<const VoceCodice> etichette_stato_documento() { return STATI_DOCUMENTO_ETICHETTE; }

// Project names are tried first, then document fields. An unknown name gives an empty optional and
// not an error, while a database failure gives an error. Every value found goes through
// cella_normalizza, so it can sit in a table cell.
Esito<std::optional<std::string>> segnaposto_valore_risolvi(Connessione& c, const DocumentoSicurezza& documento,
                                                            std::string_view nome, bool italiano) {
  for (const ColonnaProgetto& colonna : COLONNE_PROGETTO) {
    if (colonna.nome != nome) continue;
    // The utente flag picks the reader: an id column is turned into a display name, any other
    // column gives its own text.
    auto valore = colonna.utente ? progetto_utente_nome_leggi(c, colonna.sql) : progetto_colonna_leggi(c, colonna.sql);
    if (!valore) return fallisce(valore.error());
    return std::optional<std::string>(cella_normalizza(*valore));
  }
  auto valore = documento_valore(documento, nome, italiano);
  if (!valore) return std::optional<std::string>();
  return std::optional<std::string>(cella_normalizza(*valore));
}

namespace {
// Appends `testo` normalised as cella_normalizza does, straight into `uscita`; true when something was
// left.
bool cella_aggiungi(std::string& uscita, std::string_view testo) {
  // inizio marks where the new text starts, so only the appended bytes are rewritten and trimmed,
  // and what uscita already held stays as it was.
  const std::size_t inizio = uscita.size();
  uscita += testo;
  for (std::size_t i = inizio; i < uscita.size(); ++i) {
    char& ch = uscita[i];
    // Line breaks become spaces and '|' becomes '/', so a value can neither end a Markdown row nor
    // split it into more cells: "a|b\nc" becomes "a/b c".
    if (ch == '\r' || ch == '\n') ch = ' ';
    else if (ch == '|') ch = '/';
  }
  const std::string_view aggiunto = std::string_view(uscita).substr(inizio);
  // Trimming runs after the replacement, so a line break at either end, now a space, is trimmed
  // like any other blank.
  const std::string_view ritagliato = testo_trim(aggiunto);
  if (ritagliato.size() == aggiunto.size()) return !aggiunto.empty();
  // The bytes trimmed from the front are found from the offset of the trimmed view inside the
  // appended one, which requires testo_trim to return a view into its own argument.
  const std::size_t davanti = static_cast<std::size_t>(ritagliato.data() - aggiunto.data());
  const std::size_t lunghezza = ritagliato.size();
  // The tail is erased first, while inizio + davanti + lunghezza still points at unshifted bytes.
  // For "  ab " appended, davanti is 2 and lunghezza is 2: the first erase leaves "  ab", and the
  // second removes the two leading bytes to leave "ab".
  uscita.erase(inizio + davanti + lunghezza);
  uscita.erase(inizio, davanti);
  // False for empty or all-blank text, which is the case where riga_aggiungi writes a dash.
  return lunghezza > 0;
}
}  // namespace

// The flag from cella_aggiungi is dropped here, so an all-blank input gives "" and not the dash
// that a table row would show.
std::string cella_normalizza(std::string_view testo) {
  std::string esito;
  cella_aggiungi(esito, testo);
  return esito;
}

// Only the first ten bytes are read as a YYYY-MM-DD date. Anything after them, such as a time, is
// dropped in both languages, and Italian reorders the date to DD/MM/YYYY. Text that is shorter or
// that is not a date comes back unchanged.
std::string data_formatta(bool italiano, std::string_view testo) {
  if (testo.size() < 10) return std::string(testo);
  // A cut after ten bytes inside a multi-byte character would not leave a date.
  if (testo.size() > 10 && (static_cast<unsigned char>(testo[10]) & 0xC0) == 0x80) return std::string(testo);
  const std::string_view data = testo.substr(0, 10);
  // Whatever data_iso_leggi rejects comes back whole, including any part after the ten bytes.
  if (!data_iso_leggi(data)) return std::string(testo);
  if (!italiano) return std::string(data);
  std::string esito;
  esito.reserve(10);
  // Takes bytes 8-9 (day), then 5-6 (month), then 0-3 (year) of YYYY-MM-DD and joins them with
  // slashes.
  esito.append(data.substr(8, 2)).append("/").append(data.substr(5, 2)).append("/").append(data.substr(0, 4));
  return esito;
}

std::string data_opzionale_formatta(bool italiano, const std::optional<std::string>& testo) {
  // An absent date gives "" and not any placeholder text.
  return testo ? data_formatta(italiano, *testo) : std::string();
}

namespace {
// Celle is any range whose items can be appended to a std::string: string_view spans for the
// header, vectors of std::string for data rows.
template <typename Celle>
void riga_aggiungi(std::string& uscita, const Celle& celle, bool normalizza) {
  // Cells {"a", "b"} give "| a | b |\n": a space pads each bar, and the separator goes only
  // between cells.
  uscita += "| ";
  bool prima = true;
  for (const auto& cella : celle) {
    if (!prima) uscita += " | ";
    prima = false;
    // Header cells go in raw, while a data cell left empty after normalising is shown as a dash so
    // that no cell is blank.
    if (!normalizza) uscita += cella;
    else if (!cella_aggiungi(uscita, cella)) uscita += "—";
  }
  uscita += " |\n";
}
}  // namespace

// The leading newline keeps the table apart from the text before it, and the separator row has one
// " --- |" per heading, so two headings give "| --- | --- |".
void tabella_intestazione_aggiungi(std::string& uscita, std::span<const std::string_view> intestazioni) {
  uscita += '\n';
  riga_aggiungi(uscita, intestazioni, false);
  uscita += '|';
  for (std::size_t i = 0; i < intestazioni.size(); ++i) uscita += " --- |";
  uscita += '\n';
}

void tabella_riga_aggiungi(std::string& uscita, std::span<const std::string_view> celle) {
  // The number of cells is not checked against the header.
  riga_aggiungi(uscita, celle, true);
}

void tabella_vuota_aggiungi(std::string& uscita, std::string_view vuoto) {
  // Instead of a table, the empty-table text is written in italics on a line of its own.
  uscita.append("\n*").append(vuoto).append("*\n");
}

std::string tabella_markdown_crea(const std::vector<std::string_view>& intestazioni,
                                  const std::vector<std::vector<std::string>>& righe, std::string_view vuoto) {
  std::string esito;
  // With no rows no header is written, only the italic text.
  if (righe.empty()) {
    tabella_vuota_aggiungi(esito, vuoto);
    return esito;
  }
  tabella_intestazione_aggiungi(esito, intestazioni);
  for (const auto& riga : righe) riga_aggiungi(esito, riga, true);
  return esito;
}

// Turns a cell of any type into text. The view points into appoggio for integers, reals and
// invalid UTF-8, and into SQLite's own buffer for valid text, which stays valid only until the
// statement steps or is reset.
std::string_view cella_testo_sql(const Istruzione& st, int colonna, std::string& appoggio) {
  switch (st.tipo(colonna)) {
    case SQLITE_INTEGER:
      appoggio = std::to_string(st.intero(colonna));
      return appoggio;
    case SQLITE_FLOAT: {
      const double d = st.reale(colonna);
      // NaN and infinities give an empty view, just as NULL does through the default branch.
      if (!std::isfinite(d)) return {};
      appoggio = numero_testo(d);
      return appoggio;
    }
    case SQLITE_TEXT: {
      const auto* byte = reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), colonna));
      // The length comes from sqlite3_column_bytes, so text containing zero bytes is not cut
      // short.
      const std::string_view testo(byte, static_cast<std::size_t>(sqlite3_column_bytes(st.handle(), colonna)));
      // Valid UTF-8 is returned without a copy; otherwise a copy with the invalid sequences
      // replaced is kept in appoggio.
      if (utf8_valido(testo)) return testo;
      appoggio = utf8_sostituisci_invalidi(testo);
      return appoggio;
    }
    case SQLITE_BLOB:
      // A blob's bytes are never shown, only this fixed text.
      return "<blob>";
    default:
      return {};
  }
}

}  // namespace qrv::db
