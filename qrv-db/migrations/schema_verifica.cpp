// Normalised description of a database schema, the expected one per kind and version, and the comparison.
#include "qrv-db/migrations/schema_verifica.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace qrv {

namespace {

// Object name -> lines describing it. The first line of an object in the first stage is its kind and
// name ("table sif", "trigger audit_log_no_delete on audit_log"), so a message can say what it is.
using Descrizione = std::map<std::string, std::vector<std::string>>;

// A schema in two stages: what sqlite_master alone says (kinds, names, CREATE texts of triggers, views
// and indexes, and the parts of a CREATE TABLE that no pragma gives), then what the pragmas of its tables
// and indexes say. The second stage is read only when the first one matched, so a pragma never meets a
// view or a virtual table.
struct SchemaNormalizzato {
  Descrizione oggetti;
  Descrizione dettagli;
};

bool carattere_parola(char ch) {
  const auto u = static_cast<unsigned char>(ch);
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || ch == '_' || ch == '$' ||
         u >= 0x80;
}

char minuscolo(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

std::vector<std::string> sql_token(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const char ch = s[i];
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v') {
      ++i;
    } else if (ch == '-' && i + 1 < n && s[i + 1] == '-') {
      const std::size_t j = s.find('\n', i);
      i = j == std::string_view::npos ? n : j + 1;
    } else if (ch == '/' && i + 1 < n && s[i + 1] == '*') {
      const std::size_t j = s.find("*/", i + 2);
      i = j == std::string_view::npos ? n : j + 2;
    } else if (ch == '\'') {
      // A string literal as written: its case and spacing are its value.
      std::size_t j = i + 1;
      while (j < n && !(s[j] == '\'' && !(j + 1 < n && s[j + 1] == '\''))) j += s[j] == '\'' ? 2 : 1;
      j = std::min(j + 1, n);
      out.emplace_back(s.substr(i, j - i));
      i = j;
    } else if (ch == '"' || ch == '`' || ch == '[') {
      // A quoted identifier means the same as the bare one (SQLite quotes names it rewrites).
      const char fine = ch == '[' ? ']' : ch;
      std::string t;
      std::size_t j = i + 1;
      for (; j < n; ++j) {
        if (s[j] == fine) {
          if (fine != ']' && j + 1 < n && s[j + 1] == fine) {
            t += fine;
            ++j;
            continue;
          }
          break;
        }
        t += minuscolo(s[j]);
      }
      out.push_back(std::move(t));
      i = std::min(j + 1, n);
    } else if (carattere_parola(ch)) {
      std::string t;
      for (; i < n && carattere_parola(s[i]); ++i) t += minuscolo(s[i]);
      out.push_back(std::move(t));
    } else {
      out.emplace_back(1, ch);
      ++i;
    }
  }
  return out;
}

std::string unisci(const std::vector<std::string>& token, std::size_t da, std::size_t a) {
  std::string out;
  for (std::size_t i = da; i < a && i < token.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += token[i];
  }
  return out;
}

// The index of the ")" that closes the "(" at `apre`, or the token count when it is never closed.
std::size_t chiusa(const std::vector<std::string>& token, std::size_t apre) {
  int livello = 0;
  for (std::size_t i = apre; i < token.size(); ++i) {
    if (token[i] == "(") ++livello;
    if (token[i] == ")" && --livello == 0) return i;
  }
  return token.size();
}

// The parts of a CREATE TABLE that the pragmas do not give: the words before the name (a virtual table
// differs here), the CHECK expressions, and the options after the column list (WITHOUT ROWID, STRICT).
// ALTER TABLE ADD COLUMN inserts its text before the closing parenthesis, so these survive it.
void tabella_testo_descrivi(const std::string& sql, std::vector<std::string>& righe) {
  const auto token = sql_token(sql);
  const auto apre = std::find(token.begin(), token.end(), "(") - token.begin();
  const auto p = static_cast<std::size_t>(apre);
  righe.push_back("head " + unisci(token, 0, p == 0 ? 0 : p - 1));
  const std::size_t fine = chiusa(token, p);
  std::vector<std::string> check;
  for (std::size_t i = p; i + 1 < fine; ++i) {
    if (token[i] == "check" && token[i + 1] == "(") {
      const std::size_t c = chiusa(token, i + 1);
      check.push_back("check " + unisci(token, i + 2, c));
      i = c;
    }
  }
  std::sort(check.begin(), check.end());
  righe.insert(righe.end(), check.begin(), check.end());
  righe.push_back("options " + unisci(token, fine + 1, token.size()));
}

std::string testo_o_trattino(Istruzione& st, int i) { return st.nullo(i) ? std::string("-") : st.testo(i); }

// The tables SQLite's ANALYZE makes, in the form SQLite gives them.
bool statistiche_di_sqlite(const std::string& nome, const std::string& sql_normale) {
  return (nome == "sqlite_stat1" && sql_normale == "create table sqlite_stat1 ( tbl , idx , stat )") ||
         (nome == "sqlite_stat4" && sql_normale == "create table sqlite_stat4 ( tbl , idx , neq , nlt , ndlt , sample )");
}

Esito<Descrizione> oggetti_leggi(Connessione& c) {
  auto st = c.prepara("SELECT type, name, tbl_name, sql FROM sqlite_master");
  if (!st) return fallisce(st.error());
  Descrizione out;
  for (;;) {
    auto riga = st->passo();
    if (!riga) return fallisce(riga.error());
    if (!*riga) break;
    const std::string tipo = st->testo(0), nome = st->testo(1), tabella = st->testo(2);
    const std::optional<std::string> sql = st->testo_opz(3);
    const bool tabella_sql = tipo == "table" && sql;
    if (tabella_sql && nome.starts_with("sqlite_stat") && statistiche_di_sqlite(nome, sql_normalizza(*sql))) continue;
    auto& righe = out[nome];
    // Two rows with one name cannot come from SQLite; a hand-edited sqlite_master shows as a difference.
    righe.push_back(tipo + " " + nome + (tipo == "table" ? "" : " on " + tabella));
    if (tabella_sql) {
      tabella_testo_descrivi(*sql, righe);
    } else {
      righe.push_back("sql " + (sql ? sql_normalizza(*sql) : std::string("-")));
    }
  }
  return out;
}

// Reads one table-valued pragma for every table (or index) in one statement; `riga` turns a result row,
// whose column 0 is the object's name, into a line of that object.
template <typename F>
EsitoVuoto pragma_leggi(Connessione& c, const std::string& sql, const Descrizione& oggetti, Descrizione& dettagli,
                        F riga) {
  auto st = c.prepara(sql);
  if (!st) return fallisce(st.error());
  for (;;) {
    auto r = st->passo();
    if (!r) return fallisce(r.error());
    if (!*r) break;
    const std::string nome = st->testo(0);
    if (!oggetti.contains(nome)) continue;  // SQLite's statistics tables
    dettagli[nome].push_back(riga(*st));
  }
  return {};
}

EsitoVuoto dettagli_leggi(Connessione& c, const Descrizione& oggetti, Descrizione& dettagli) {
  if (auto r = pragma_leggi(
          c,
          "SELECT m.name, x.cid, x.name, x.type, x.\"notnull\", x.dflt_value, x.pk, x.hidden"
          " FROM sqlite_master AS m, pragma_table_xinfo(m.name) AS x WHERE m.type = 'table' ORDER BY m.name, x.cid",
          oggetti, dettagli,
          [](Istruzione& st) {
            return "column " + st.testo(1) + " " + st.testo(2) + " " + st.testo(3) + " notnull=" + st.testo(4) +
                   " default=" + testo_o_trattino(st, 5) + " pk=" + st.testo(6) + " hidden=" + st.testo(7);
          });
      !r) {
    return r;
  }
  if (auto r = pragma_leggi(
          c,
          "SELECT m.name, f.id, f.seq, f.\"table\", f.\"from\", f.\"to\", f.on_update, f.on_delete, f.\"match\""
          " FROM sqlite_master AS m, pragma_foreign_key_list(m.name) AS f WHERE m.type = 'table'"
          " ORDER BY m.name, f.id, f.seq",
          oggetti, dettagli,
          [](Istruzione& st) {
            return "fk " + st.testo(1) + "." + st.testo(2) + " " + st.testo(4) + " -> " + st.testo(3) + "(" +
                   testo_o_trattino(st, 5) + ") on update " + st.testo(6) + " on delete " + st.testo(7) +
                   " match " + st.testo(8);
          });
      !r) {
    return r;
  }
  if (auto r = pragma_leggi(
          c,
          "SELECT m.name, i.name, i.\"unique\", i.origin, i.partial"
          " FROM sqlite_master AS m, pragma_index_list(m.name) AS i WHERE m.type = 'table' ORDER BY m.name, i.name",
          oggetti, dettagli,
          [](Istruzione& st) {
            return "index " + st.testo(1) + " unique=" + st.testo(2) + " origin=" + st.testo(3) +
                   " partial=" + st.testo(4);
          });
      !r) {
    return r;
  }
  return pragma_leggi(
      c,
      "SELECT m.name, k.seqno, k.cid, k.name, k.\"desc\", k.coll, k.\"key\""
      " FROM sqlite_master AS m, pragma_index_xinfo(m.name) AS k WHERE m.type = 'index' ORDER BY m.name, k.seqno",
      oggetti, dettagli, [](Istruzione& st) {
        return "key " + st.testo(1) + " " + st.testo(2) + " " + testo_o_trattino(st, 3) + " desc=" + st.testo(4) +
               " coll=" + testo_o_trattino(st, 5) + " key=" + st.testo(6);
      });
}

Esito<SchemaNormalizzato> schema_normalizza(Connessione& c) {
  SchemaNormalizzato s;
  auto oggetti = oggetti_leggi(c);
  if (!oggetti) return fallisce(oggetti.error());
  s.oggetti = std::move(*oggetti);
  if (auto r = dettagli_leggi(c, s.oggetti, s.dettagli); !r) return fallisce(r.error());
  return s;
}

// The first difference in name order, worded for the `detail` of the refusal. In the first stage an
// object's first line names it; in the second the object's name is put before the line.
std::optional<std::string> prima_differenza(const Descrizione& attesa, const Descrizione& trovata, bool con_nome) {
  auto a = attesa.begin();
  auto t = trovata.begin();
  auto voce = [&](const auto& it) { return (con_nome ? it->first + ": " : std::string()) + it->second.front(); };
  while (a != attesa.end() || t != trovata.end()) {
    if (t == trovata.end() || (a != attesa.end() && a->first < t->first)) return "missing " + voce(a);
    if (a == attesa.end() || t->first < a->first) return "unexpected " + voce(t);
    const auto& ra = a->second;
    const auto& rt = t->second;
    const auto [da, dt] = std::mismatch(ra.begin(), ra.end(), rt.begin(), rt.end());
    const bool fine_a = da == ra.end(), fine_t = dt == rt.end();
    if (!fine_a || !fine_t) {
      // A line added or dropped shifts the rest: name it alone rather than the pair it shifted.
      auto contiene = [](const std::vector<std::string>& v, const std::string& x) {
        return std::find(v.begin(), v.end(), x) != v.end();
      };
      const std::string nome = a->first + ": ";
      if (!fine_t && !contiene(ra, *dt) && (fine_a || contiene(rt, *da))) return nome + "unexpected `" + *dt + "`";
      if (!fine_a && !contiene(rt, *da) && (fine_t || contiene(ra, *dt))) return nome + "missing `" + *da + "`";
      if (fine_a) return nome + "unexpected `" + *dt + "`";
      if (fine_t) return nome + "missing `" + *da + "`";
      return nome + "expected `" + *da + "`, found `" + *dt + "`";
    }
    ++a;
    ++t;
  }
  return std::nullopt;
}

// The expected schemas of one kind: after each migration, by version, and the failure that stopped the
// in-memory run, if any (versions after it have no expected schema).
struct SchemiAttesi {
  std::vector<std::pair<std::int64_t, SchemaNormalizzato>> per_versione;
  std::optional<ErroreApp> errore;
};

std::shared_ptr<const SchemiAttesi> schemi_attesi_costruisci(const SchemaFile& schema) {
  auto out = std::make_shared<SchemiAttesi>();
  auto c = Connessione::apri_memoria();
  if (!c) {
    out->errore = c.error();
    return out;
  }
  for (const Migrazione* m : migrazioni_pendenti(schema, 0)) {
    auto r = migrazione_applica(*c, schema, *m);
    auto s = r ? schema_normalizza(*c) : Esito<SchemaNormalizzato>(fallisce(r.error()));
    if (!s) {
      out->errore = s.error();
      break;
    }
    out->per_versione.emplace_back(m->versione, std::move(*s));
  }
  return out;
}

// Kinds are told apart by their content, not by address: tests make kinds of their own on the stack.
std::string schema_impronta(const SchemaFile& schema) {
  std::string k = std::to_string(schema.application_id);
  for (const auto& m : schema.migrazioni) {
    k += '\0';
    k += std::to_string(m.versione) + (m.senza_fk ? "f" : "k");
    k += m.sql;
  }
  return k;
}

std::shared_ptr<const SchemiAttesi> schemi_attesi(const SchemaFile& schema) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const SchemiAttesi>> per_tipo;
  const std::string impronta = schema_impronta(schema);
  std::lock_guard lock(mutex);
  auto& voce = per_tipo[impronta];
  if (!voce) voce = schemi_attesi_costruisci(schema);
  return voce;
}

}  // namespace

std::string sql_normalizza(std::string_view sql) {
  const auto token = sql_token(sql);
  return unisci(token, 0, token.size());
}

EsitoVuoto schema_verifica(Connessione& c, const SchemaFile& schema, std::int64_t versione, std::string_view chiave) {
  const auto attesi = schemi_attesi(schema);
  static const SchemaNormalizzato vuoto;
  const SchemaNormalizzato* atteso = &vuoto;
  std::size_t fatte = 0;
  for (const auto& [v, s] : attesi->per_versione) {
    if (v > versione) break;
    atteso = &s;
    ++fatte;
  }
  // A version at or after a migration that failed in memory has no expected schema.
  const auto dovute = std::count_if(schema.migrazioni.begin(), schema.migrazioni.end(),
                                    [&](const Migrazione& m) { return m.versione <= versione; });
  if (fatte < static_cast<std::size_t>(dovute)) {
    return fallisce(attesi->errore.value_or(errore_crea("db.error").con("detail", "no expected schema")));
  }

  auto refuso = [&](std::string dettaglio) -> EsitoVuoto {
    return fallisce(errore_crea(std::string(chiave)).con("detail", std::move(dettaglio)));
  };
  auto oggetti = oggetti_leggi(c);
  if (!oggetti) return fallisce(oggetti.error());
  if (auto d = prima_differenza(atteso->oggetti, *oggetti, false)) return refuso(std::move(*d));
  Descrizione dettagli;
  if (auto r = dettagli_leggi(c, *oggetti, dettagli); !r) return r;
  if (auto d = prima_differenza(atteso->dettagli, dettagli, true)) return refuso(std::move(*d));
  return {};
}

}  // namespace qrv
