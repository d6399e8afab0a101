// Reading and parsing the constraints of a target table for the Norvik import.
#include "qrv-db/importa_norvik/schema.h"

#include "qrv-base/regex.h"
#include "qrv-db/entita/riga_json.h"

namespace qrv::db {

namespace {

const Regex& in_regex() {
  // Group 1 is the column and group 2 the raw list. The list cannot contain ')', so a list with
  // parentheses inside does not match.
  static const Regex r(R"(CHECK \((\w+) IN \(([^)]*)\)\))");
  return r;
}
const Regex& citato_regex() {
  static const Regex r(R"('([^']*)')");
  return r;
}
const Regex& between_regex() {
  // Also accepts the nullable form "x IS NULL OR col BETWEEN a AND b". The groups are the column,
  // the low bound and the high bound.
  static const Regex r(R"(CHECK \((?:\w+ IS NULL OR )?(\w+) BETWEEN (-?[0-9.]+) AND (-?[0-9.]+)\))");
  return r;
}
const Regex& minimo_regex() {
  static const Regex r(R"(CHECK \((\w+) >= (-?[0-9.]+)\))");
  return r;
}

// The capture groups of every match, left to right.
std::vector<std::vector<std::string>> corrispondenze(const Regex& r, std::string_view testo) {
  std::vector<std::vector<std::string>> out;
  // Each match is captured again on its own text to get its groups.
  for (auto [inizio, lunghezza] : r.tutte(testo)) {
    if (auto g = r.cattura(testo.substr(inizio, lunghezza))) out.push_back(std::move(*g));
  }
  return out;
}

std::string apostrofi_togli(std::string t) {
  // Removes every leading and trailing apostrophe, so 'open' becomes open, and a text made only of
  // apostrophes becomes empty.
  std::size_t a = t.find_first_not_of('\'');
  if (a == std::string::npos) return {};
  std::size_t b = t.find_last_not_of('\'');
  return t.substr(a, b + 1 - a);
}

// A list item that is a plain decimal number, such as the 0 of IN (0, 1).
std::optional<double> numero_elenco(std::string_view voce) {
  std::size_t a = voce.find_first_not_of(' ');
  if (a == std::string_view::npos) return std::nullopt;
  std::size_t b = voce.find_last_not_of(' ');
  voce = voce.substr(a, b + 1 - a);
  auto d = decimale_leggi(voce);
  // Only spaces are trimmed; a value that reads as infinite or NaN is refused.
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

}  // namespace

std::string nome_sql_norvik(std::string_view nome) {
  std::string out = "\"";
  for (char c : nome) {
    out.push_back(c);
    // Embedded double quotes are doubled, so a"b becomes "a""b".
    if (c == '"') out.push_back('"');
  }
  return out + "\"";
}

const ColonnaNorvik* SchemaTabellaNorvik::colonna(std::string_view nome) const {
  for (const auto& c : colonne) {
    // The first column with exactly this name, compared case-sensitively; nullptr when there is
    // none.
    if (c.nome == nome) return &c;
  }
  return nullptr;
}

void vincoli_norvik_analizza(std::string_view sql, SchemaTabellaNorvik& schema) {
  for (const auto& g : corrispondenze(in_regex(), sql)) {
    std::vector<std::string> testi;
    // Each quoted match loses its two apostrophes. Any quoted item makes this a text list, and
    // unquoted items in it are dropped.
    for (auto [inizio, lunghezza] : citato_regex().tutte(g[2])) testi.push_back(g[2].substr(inizio + 1, lunghezza - 2));
    if (!testi.empty()) {
      schema.valori_ammessi[g[1]] = std::move(testi);
      continue;
    }
    // A list of numbers only: every item must read as one.
    std::vector<double> numeri;
    std::string_view resto = g[2];
    bool tutti = true;
    while (tutti) {
      std::size_t virgola = resto.find(',');
      auto n = numero_elenco(resto.substr(0, virgola));
      // One item that does not read as a number discards the whole list. (0, x) stores nothing.
      if (!n) tutti = false;
      else numeri.push_back(*n);
      if (virgola == std::string_view::npos) break;
      resto.remove_prefix(virgola + 1);
    }
    if (tutti && !numeri.empty()) schema.numeri_ammessi[g[1]] = std::move(numeri);
  }
  for (const auto& g : corrispondenze(between_regex(), sql)) {
    auto lo = decimale_leggi(g[2]);
    auto hi = decimale_leggi(g[3]);
    // Both bounds must read; a later clause for the same column replaces earlier bounds.
    if (lo && hi) schema.limiti[g[1]] = LimitiNorvik{*lo, *hi};
  }
  for (const auto& g : corrispondenze(minimo_regex(), sql)) {
    // Parsed after BETWEEN, so a >= clause on the same column replaces its upper bound with none.
    if (auto lo = decimale_leggi(g[2])) schema.limiti[g[1]] = LimitiNorvik{*lo, std::nullopt};
  }
}

Esito<std::shared_ptr<const SchemaTabellaNorvik>> schema_tabella_norvik_leggi(ImportazioneNorvik& s,
                                                                               std::string_view tabella) {
  // Cache hit: the same shared description is returned for the rest of the run.
  if (auto i = s.schemi.find(tabella); i != s.schemi.end()) return i->second;
  Connessione& c = s.connessione;
  auto sql = c.testo_opzionale("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1",
                               {std::string(tabella)});
  if (!sql) return fallisce(sql.error());
  // Covers both no row and a row whose sql is NULL.
  if (!*sql || !**sql) {
    return fallisce(errore_da_sqlite(ErroreSqlite{0, "no such table: " + std::string(tabella)}));
  }
  auto schema = std::make_shared<SchemaTabellaNorvik>();
  auto st = c.prepara(R"(SELECT name, upper(type), "notnull", dflt_value FROM pragma_table_info(?1))");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega(1, std::string(tabella)); !r) return fallisce(r.error());
  while (true) {
    auto riga = st->passo();
    if (!riga) return fallisce(riga.error());
    if (!*riga) break;
    ColonnaNorvik col;
    col.nome = st->testo(0);
    col.tipo = st->testo(1);
    col.non_nullo = st->intero(2) != 0;
    // SQLite gives the default as its SQL text, so quotes are stripped to leave the bare value.
    if (auto d = st->testo_opz(3)) col.predefinito = apostrofi_togli(*d);
    schema->colonne.push_back(std::move(col));
  }
  vincoli_norvik_analizza(***sql, *schema);
  // Stored only after columns and constraints are read, so an earlier failure leaves nothing
  // cached.
  s.schemi.emplace(std::string(tabella), schema);
  return std::shared_ptr<const SchemaTabellaNorvik>(std::move(schema));
}

}  // namespace qrv::db
