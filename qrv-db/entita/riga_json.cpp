// Rows as JSON, JSON to SQL value conversion, tolerant comparison and statement runners.
#include "qrv-db/entita/riga_json.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>
#include <limits>

#include "qrv-base/limiti.h"
#include "qrv-base/numero.h"
#include "qrv-base/testo.h"
#include "qrv-db/entita/limiti_colonne.h"

namespace qrv::db {

// A non-finite REAL becomes null because JSON cannot express it. Invalid UTF-8 text is repaired
// only when found. A BLOB is replaced by a fixed marker, so its bytes never reach JSON.
RigaJson valore_json_da_sql(const Istruzione& st, int i) {
  switch (st.tipo(i)) {
    case SQLITE_INTEGER: return RigaJson(st.intero(i));
    case SQLITE_FLOAT: {
      double d = st.reale(i);
      return std::isfinite(d) ? RigaJson(d) : RigaJson(nullptr);
    }
    case SQLITE_TEXT: {
      std::string t = st.testo(i);
      return RigaJson(utf8_valido(t) ? std::move(t) : utf8_sostituisci_invalidi(t));
    }
    case SQLITE_BLOB: return RigaJson("<blob>");
    default: return RigaJson(nullptr);
  }
}

// The names follow result-column order and may repeat, as when a join yields two id columns.
std::vector<std::string> colonne_nomi_raccogli(const Istruzione& st) {
  std::vector<std::string> nomi;
  const int n = st.colonne();
  nomi.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) nomi.push_back(st.nome_colonna(i));
  return nomi;
}

namespace {

// Column positions in ascending byte order of their names (a later column of the same name after an
// earlier one), so that each row is built by appending to its sorted map instead of searching it.
std::vector<std::size_t> ordine_nomi(const std::vector<std::string>& nomi) {
  // Starts from the identity permutation 0..n-1.
  std::vector<std::size_t> ordine(nomi.size());
  for (std::size_t i = 0; i < ordine.size(); ++i) ordine[i] = i;
  // The stable sort keeps equal names in column order. For names {"b","a","b"} the order is
  // {1,0,2}, so the later "b" comes last.
  std::stable_sort(ordine.begin(), ordine.end(), [&](std::size_t a, std::size_t b) { return nomi[a] < nomi[b]; });
  return ordine;
}

// The current row of the statement.
RigaJson riga_costruisci(const Istruzione& st, const std::vector<std::string>& nomi,
                         const std::vector<std::size_t>& ordine, bool senza_segreto) {
  RigaJson riga = RigaJson::object();
  auto& mappa = riga.get_ref<RigaJson::object_t&>();
  for (std::size_t i : ordine) {
    if (senza_segreto && nomi[i] == "sync_secret") continue;
    // The keys arrive sorted, so a repeated name can only match the last key. Overwriting it makes
    // the later column win. For {"id","name","id"} the order is {0,2,1}, and the final id is
    // column 2's value.
    if (!mappa.empty() && std::prev(mappa.end())->first == nomi[i]) {
      std::prev(mappa.end())->second = valore_json_da_sql(st, static_cast<int>(i));
    } else {
      // The hint at the end makes each insertion constant time, because every new key is greater
      // than all the keys already present.
      mappa.emplace_hint(mappa.end(), nomi[i], valore_json_da_sql(st, static_cast<int>(i)));
    }
  }
  return riga;
}

Esito<std::optional<RigaJson>> riga_leggi(Istruzione& st, const std::vector<std::string>& nomi,
                                          const std::vector<std::size_t>& ordine, bool senza_segreto) {
  auto passo = st.passo();
  if (!passo) return fallisce(passo.error());
  // An empty optional means the statement reached its end, not that something failed.
  if (!*passo) return std::optional<RigaJson>{};
  return std::optional<RigaJson>{riga_costruisci(st, nomi, ordine, senza_segreto)};
}

}  // namespace

// An empty result returns an empty vector without reading any column names.
Esito<std::vector<RigaJson>> righe_json_tutte(Istruzione& st, bool senza_segreto) {
  std::vector<RigaJson> righe;
  auto passo = st.passo();
  if (!passo) return fallisce(passo.error());
  if (!*passo) return righe;
  // The names are those of the first row (see righe_json_testo); the first row is read as it stands.
  const auto nomi = colonne_nomi_raccogli(st);
  const auto ordine = ordine_nomi(nomi);
  righe.push_back(riga_costruisci(st, nomi, ordine, senza_segreto));
  // Later rows reuse the names and order taken from the first row.
  for (;;) {
    auto r = riga_leggi(st, nomi, ordine, senza_segreto);
    if (!r) return fallisce(r.error());
    if (!*r) break;
    righe.push_back(std::move(**r));
  }
  return righe;
}

namespace {

// A raw-handle writer for righe_json_testo. It must produce the same text that json_scrivi gives
// for valore_json_da_sql, so the two paths stay byte-identical.
void valore_json_scrivi(std::string& out, sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: {
      char b[24];
      // Twenty-four bytes fit the longest int64 text (20 characters with the sign), so to_chars
      // cannot run out of room.
      auto r = std::to_chars(b, b + sizeof b, static_cast<std::int64_t>(sqlite3_column_int64(st, i)));
      out.append(b, r.ptr);
      break;
    }
    case SQLITE_FLOAT: {
      const double d = sqlite3_column_double(st, i);
      if (std::isfinite(d)) out += numero_testo(d);
      else out += "null";
      break;
    }
    case SQLITE_TEXT: {
      const unsigned char* t = sqlite3_column_text(st, i);
      const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st, i));
      // A null text pointer is written as an empty string.
      json_stringa_scrivi(out, t ? std::string_view(reinterpret_cast<const char*>(t), n) : std::string_view());
      break;
    }
    case SQLITE_BLOB: out += "\"<blob>\""; break;
    default: out += "null"; break;
  }
}

}  // namespace

void valore_json_scrivi(std::string& out, const Istruzione& st, int colonna) {
  valore_json_scrivi(out, st.handle(), colonna);
}

// Writes JSON text directly instead of building RigaJson values. The column list is fixed on the
// first row, after the step that may have re-prepared the statement.
Esito<RigheTestoJson> righe_json_testo(Istruzione& st, bool senza_segreto) {
  RigheTestoJson out;
  out.json.push_back('[');
  // Each written column once, with its key text ready: of several columns of one name only the last.
  std::vector<std::pair<int, std::string>> colonne;
  for (;;) {
    auto passo = st.passo();
    if (!passo) return fallisce(passo.error());
    if (!*passo) break;
    // The names are read once the first step has run: a statement kept from an earlier use is prepared
    // again by that step when the schema changed since, and the columns may then be others.
    if (out.righe == 0) {
      const auto nomi = colonne_nomi_raccogli(st);
      const auto ordine = ordine_nomi(nomi);
      for (std::size_t k = 0; k < ordine.size(); ++k) {
        // Among equal names in sorted order, only the last is kept, so the later column wins as in
        // riga_costruisci. With order {0,2,1} for {"id","name","id"}, k=0 is skipped and column 2
        // supplies id.
        if (k + 1 < ordine.size() && nomi[ordine[k + 1]] == nomi[ordine[k]]) continue;
        if (senza_segreto && nomi[ordine[k]] == "sync_secret") continue;
        std::string chiave;
        json_stringa_scrivi(chiave, nomi[ordine[k]]);
        chiave.push_back(':');
        colonne.emplace_back(static_cast<int>(ordine[k]), std::move(chiave));
      }
    }
    // The post-increment counts this row and puts a comma before every row except the first.
    if (out.righe++ > 0) out.json.push_back(',');
    out.json.push_back('{');
    bool primo = true;
    for (const auto& [i, chiave] : colonne) {
      if (!primo) out.json.push_back(',');
      primo = false;
      out.json += chiave;
      valore_json_scrivi(out.json, st.handle(), i);
    }
    out.json.push_back('}');
  }
  // With no rows the text is "[]" and righe stays 0.
  out.json.push_back(']');
  return out;
}

namespace {

// Keeps sync_secret; the public readers below pass rows through with every column.
Esito<std::vector<RigaJson>> tutte_le_righe(Istruzione& st) { return righe_json_tutte(st, false); }

}  // namespace

Esito<std::vector<RigaJson>> righe_json_leggi(Connessione& c, std::string_view sql, std::int64_t id) {
  auto st = c.prepara(sql);
  if (!st) return fallisce(st.error());
  // The id is bound as the statement's only parameter.
  if (auto r = st->lega_tutti({id}); !r) return fallisce(r.error());
  return tutte_le_righe(*st);
}

Esito<std::vector<RigaJson>> tabella_righe_leggi(Connessione& c, std::string_view sql) {
  auto st = c.prepara(sql);
  if (!st) return fallisce(st.error());
  // Binds an empty list for a statement without parameters.
  if (auto r = st->lega_tutti({}); !r) return fallisce(r.error());
  return tutte_le_righe(*st);
}

Esito<std::vector<ColonnaTabella>> colonne_pragma_leggi(Connessione& c, std::string_view tabella) {
  // The table name is bound as a parameter, never spliced into the SQL. upper() lets the later
  // "REAL" and "INTEGER" checks ignore the letter case of the declared type. "notnull" is quoted
  // as an identifier.
  auto st = c.prepara(R"(SELECT name, upper(type), "notnull", pk FROM pragma_table_info(?1))");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({std::string(tabella)}); !r) return fallisce(r.error());
  std::vector<ColonnaTabella> colonne;
  for (;;) {
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (!*p) break;
    colonne.push_back(ColonnaTabella{st->testo(0), st->testo(1), st->intero(2) != 0, st->intero(3) != 0});
  }
  return colonne;
}

// Each inner double quote is doubled, so a"b becomes "a""b" and cannot end the identifier early.
std::string sql_identificatore(std::string_view nome) {
  std::string out = "\"";
  for (char ch : nome) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

ErroreApp errore_non_numero_crea(std::string_view campo) {
  return errore_crea("db.not_a_number").con("field", std::string(campo));
}

// Every comma becomes a point, so "3,5" reads as 3.5. A text like "1,234.5" becomes "1.234.5",
// which decimale_leggi refuses.
std::string virgola_in_punto(std::string_view testo) {
  std::string out(testo);
  for (char& c : out) {
    if (c == ',') c = '.';
  }
  return out;
}

// The sign is checked and stripped only to recognise inf and nan. The grammar check then runs on
// the unsigned body, and numero_reale_leggi reads the original signed text. A sign before nan is
// accepted and ignored.
std::optional<double> decimale_leggi(std::string_view s) {
  std::string_view corpo = s;
  bool negativo = false;
  if (!corpo.empty() && (corpo.front() == '+' || corpo.front() == '-')) {
    negativo = corpo.front() == '-';
    corpo.remove_prefix(1);
  }
  std::string minuscolo;
  for (char c : corpo) minuscolo.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  if (minuscolo == "inf" || minuscolo == "infinity") {
    return negativo ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (minuscolo == "nan") return std::numeric_limits<double>::quiet_NaN();

  // Digits, optional point and fraction, optional exponent: checked by hand so that nothing else passes.
  std::size_t i = 0;
  std::size_t cifre_intere = 0, cifre_frazione = 0;
  while (i < corpo.size() && corpo[i] >= '0' && corpo[i] <= '9') ++i, ++cifre_intere;
  if (i < corpo.size() && corpo[i] == '.') {
    ++i;
    while (i < corpo.size() && corpo[i] >= '0' && corpo[i] <= '9') ++i, ++cifre_frazione;
  }
  // A lone point, or an empty body, has no digits and is refused. ".5" and "5." pass.
  if (cifre_intere + cifre_frazione == 0) return std::nullopt;
  if (i < corpo.size() && (corpo[i] == 'e' || corpo[i] == 'E')) {
    ++i;
    if (i < corpo.size() && (corpo[i] == '+' || corpo[i] == '-')) ++i;
    std::size_t cifre_esp = 0;
    while (i < corpo.size() && corpo[i] >= '0' && corpo[i] <= '9') ++i, ++cifre_esp;
    // An exponent mark needs at least one digit, so "1e" and "1e+" fail while "-.5e3" passes as
    // -500.
    if (cifre_esp == 0) return std::nullopt;
  }
  // Any trailing character, including whitespace, fails, so callers must trim first.
  if (i != corpo.size()) return std::nullopt;
  auto v = numero_reale_leggi(s);
  return v;
}

// Per the header, only an optional sign and digits pass, so "3.0" and "3,0" are refused.
std::optional<std::int64_t> intero_decimale_leggi(std::string_view s) { return numero_intero_leggi(s); }

namespace {

// 2^63 is exact as a double, unlike INT64_MAX, which rounds up to it.
constexpr double DUE_ALLA_63 = 9223372036854775808.0;

// A whole number within the signed 64-bit range; none for a fraction, a non-finite value or one outside
// the range (storing the nearest limit instead would keep a value nobody entered).
std::optional<std::int64_t> intero_esatto(double d) {
  // d >= 2^63 is refused because the int64 maximum is 2^63-1, while -2^63 itself is exact and
  // allowed. For example, 9.3e18 and 1.5 are both refused, and 4.0 gives 4.
  if (!std::isfinite(d) || std::trunc(d) != d || d >= DUE_ALLA_63 || d < -DUE_ALLA_63) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

// The default is the general text limit; valore_limitato passes the column's own limit.
ErroreApp errore_troppo_grande(std::size_t massimo = TESTO_LUNGO_MAX) {
  return errore_crea("io.too_large").con("max", static_cast<std::int64_t>(massimo));
}

// The column's own limits on a converted value: the length of a text, the size of a number.
Esito<ValoreSql> valore_limitato(const ColonnaTabella& col, ValoreSql v) {
  if (const auto* t = std::get_if<std::string>(&v)) {
    const std::size_t massimo = testo_colonna_massimo(col.nome);
    if (t->size() > massimo) return fallisce(errore_troppo_grande(massimo));
  } else if (const auto* d = std::get_if<double>(&v)) {
    if (auto e = numero_colonna_verifica(col.nome, *d)) return fallisce(std::move(*e));
  } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
    if (auto e = numero_colonna_verifica(col.nome, static_cast<double>(*i))) return fallisce(std::move(*e));
  }
  return v;
}

// Declared ahead so that valore_colonna_converti can call it before its definition below.
Esito<ValoreSql> valore_colonna_tipo_converti(const ColonnaTabella& col, const RigaJson& v);

}  // namespace

// Two phases: first the conversion by declared type, then the column's own limits on the converted
// value.
Esito<ValoreSql> valore_colonna_converti(const ColonnaTabella& col, const RigaJson& v) {
  auto r = valore_colonna_tipo_converti(col, v);
  if (!r) return r;
  return valore_limitato(col, std::move(*r));
}

namespace {

Esito<ValoreSql> valore_colonna_tipo_converti(const ColonnaTabella& col, const RigaJson& v) {
  const bool reale = col.tipo == "REAL";
  const bool intero = col.tipo == "INTEGER";
  auto non_numero = [&] { return fallisce(errore_non_numero_crea(col.nome)); };

  if (v.is_null()) {
    // Null in a NOT NULL column that is neither REAL nor INTEGER becomes an empty text. In numeric
    // columns null stays NULL whatever non_nullo says.
    if (!reale && !intero && col.non_nullo) return ValoreSql{std::string()};
    return ValoreSql{nullptr};
  }
  if (v.is_boolean()) {
    bool b = v.get<bool>();
    // A boolean is refused by REAL columns. INTEGER columns get 1 or 0, and other columns the text
    // "true" or "false".
    if (reale) return non_numero();
    if (intero) return ValoreSql{static_cast<std::int64_t>(b ? 1 : 0)};
    return ValoreSql{std::string(b ? "true" : "false")};
  }
  if (v.is_number_unsigned()) {
    std::uint64_t u = v.get<std::uint64_t>();
    if (reale) return ValoreSql{static_cast<double>(u)};
    if (intero) {
      // An unsigned value above INT64_MAX, such as 2^63, cannot become an INTEGER and is refused.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return non_numero();
      return ValoreSql{static_cast<std::int64_t>(u)};
    }
    return ValoreSql{std::to_string(u)};
  }
  if (v.is_number_integer()) {
    std::int64_t i = v.get<std::int64_t>();
    if (reale) return ValoreSql{static_cast<double>(i)};
    if (intero) return ValoreSql{i};
    return ValoreSql{std::to_string(i)};
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (reale) {
      if (!std::isfinite(d)) return non_numero();
      return ValoreSql{d};
    }
    if (intero) {
      auto i = intero_esatto(d);
      if (!i) return non_numero();
      return ValoreSql{*i};
    }
    // A non-numeric column receives the number's JSON text.
    return ValoreSql{json_scrivi(v)};
  }
  if (v.is_string()) {
    const std::string& t = v.get_ref<const std::string&>();
    // The general length limit is checked before trimming; the column's own limit follows in
    // valore_limitato.
    if (t.size() > TESTO_LUNGO_MAX) return fallisce(errore_troppo_grande());
    if (!reale && !intero) return ValoreSql{t};
    std::string_view pulito = testo_trim(t);
    // A blank text in a numeric column becomes NULL, even when the column is NOT NULL.
    if (pulito.empty()) return ValoreSql{nullptr};
    if (reale) {
      auto d = decimale_leggi(virgola_in_punto(pulito));
      // A non-finite value would vanish on its way into SQLite; refuse it instead.
      if (!d || !std::isfinite(*d)) return non_numero();
      return ValoreSql{*d};
    }
    // Integer columns get no comma-to-point conversion.
    auto i = intero_decimale_leggi(pulito);
    if (!i) return non_numero();
    return ValoreSql{*i};
  }
  // Arrays and objects.
  if (reale || intero) return non_numero();
  // Arrays and objects are stored in text columns as their JSON text, and that text is subject to
  // the same length limit.
  std::string testo = json_scrivi(v);
  if (testo.size() > TESTO_LUNGO_MAX) return fallisce(errore_troppo_grande());
  return ValoreSql{std::move(testo)};
}

}  // namespace

EsitoVuoto campo_obbligatorio_verifica(const RigaJson& riga, std::string_view campo) {
  auto it = riga.find(std::string(campo));
  // Only absent, null or blank text counts as missing. A 0, false or empty array counts as
  // present.
  bool manca = it == riga.end() || it->is_null() || (it->is_string() && testo_vuoto(it->get_ref<const std::string&>()));
  if (manca) return fallisce(errore_crea("validation.required").con("field", std::string(campo)));
  return {};
}

std::optional<double> valore_json_numero(const RigaJson& v) {
  // Booleans read as 1 or 0. Strings are trimmed, their commas become points, and then they go
  // through decimale_leggi, so "inf" yields infinity. Arrays and objects give none.
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return decimale_leggi(virgola_in_punto(testo_trim(v.get_ref<const std::string&>())));
  return std::nullopt;
}

bool valori_json_confronta(const RigaJson* a, const RigaJson* b) {
  // A null pointer stands for an absent key and compares like a JSON null.
  static const RigaJson NULLO = nullptr;
  const RigaJson& x = a ? *a : NULLO;
  const RigaJson& y = b ? *b : NULLO;
  auto vuoto = [](const RigaJson& v) {
    return v.is_null() || (v.is_string() && testo_vuoto(v.get_ref<const std::string&>()));
  };
  bool vx = vuoto(x), vy = vuoto(y);
  // If either side is empty, the result is equal only when both are empty, so "" equals null but
  // never 0.
  if (vx || vy) return vx && vy;
  // When either side is a number or boolean, both are compared as numbers. "1" equals 1 and true
  // equals 1, while "abc" against 1 is unequal. Two strings such as "1.0" and "1" fall through to
  // exact comparison and differ.
  if (x.is_boolean() || x.is_number() || y.is_boolean() || y.is_number()) {
    auto nx = valore_json_numero(x);
    auto ny = valore_json_numero(y);
    if (!nx || !ny) return false;
    // The exact test comes first so that equal infinities match; their difference would be NaN.
    // NaN equals nothing, not even NaN.
    if (*nx == *ny) return true;
    // Relative tolerance: 0.1+0.2 against 0.3 differs by about 5.6e-17, below 1e-12×0.3, so they
    // match. A value compared with 0 must be exactly 0.
    return std::fabs(*nx - *ny) <= 1e-12 * std::max(std::fabs(*nx), std::fabs(*ny));
  }
  return x == y;
}

// A thin wrapper over Connessione::esegui_con that passes its result unchanged.
Esito<std::int64_t> sql_esegui_con_valori(Connessione& c, std::string_view sql, const std::vector<ValoreSql>& valori) {
  return c.esegui_con(sql, valori);
}

// Binds the id as the statement's only parameter.
Esito<std::int64_t> sql_esegui_con_id(Connessione& c, std::string_view sql, std::int64_t id) {
  return c.esegui_con(sql, {id});
}

Esito<std::vector<std::int64_t>> id_elenco_leggi(Istruzione& st) {
  std::vector<std::int64_t> ids;
  for (;;) {
    auto p = st.passo();
    if (!p) return fallisce(p.error());
    if (!*p) break;
    // A NULL or a non-integer in column 0 aborts the whole read instead of being skipped or
    // converted, and the ids gathered so far are discarded.
    if (st.tipo(0) != SQLITE_INTEGER) {
      return fallisce(errore_da_sqlite(ErroreSqlite{0, "column 0 is not an integer"}));
    }
    ids.push_back(st.intero(0));
  }
  return ids;
}

}  // namespace qrv::db
