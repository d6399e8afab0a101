// qrv-schema-tabelle: writes the front end's mirror of the project schema (app/frontend/src/entita/
// schemaTabelle.ts) from the project migrations run on an in-memory database, so the mirror never drifts
// from the schema by hand.
//
//   qrv-schema-tabelle            prints the module on standard output
//   qrv-schema-tabelle FILE       writes it to FILE (atomically)
//
// Per column: the declared type; `obbligatorio` for NOT NULL without DEFAULT (never the integer key `id`);
// `valori` from an IN-list CHECK (the empty text left out, integers for INTEGER columns); `intervallo` from an
// integer BETWEEN check of an INTEGER column; `ref` from REFERENCES. Roles are checked by the core's role
// list, so `user_role.role` carries no `valori`.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qrv-base/file.h"
#include "qrv-base/json.h"
#include "qrv-base/numero.h"
#include "qrv-base/regex.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/migrations/database.h"

namespace {

using namespace qrv;

struct Colonna {
  std::string nome;
  std::string tipo;
  bool obbligatorio = false;
  std::vector<std::string> valori;  // already written as TypeScript literals
  std::optional<std::pair<std::int64_t, std::int64_t>> intervallo;
  std::string ref;
};

struct Tabella {
  std::string nome;
  std::vector<Colonna> colonne;
};

[[noreturn]] void fallisci(const ErroreApp& e) {
  std::cerr << "qrv-schema-tabelle: " << e.key;
  auto d = e.params.find("detail");
  if (d != e.params.end()) std::cerr << ": " << json_scrivi(d->second);
  std::cerr << '\n';
  std::exit(1);
}

template <typename T>
T valore_o_fine(Esito<T> r) {
  if (!r) fallisci(r.error());
  return std::move(*r);
}

void riuscito_o_fine(const EsitoVuoto& r) {
  if (!r) fallisci(r.error());
}

char minuscola(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The text inside the parentheses of every CHECK of a CREATE TABLE statement; quoted texts are skipped so a
// parenthesis or the word CHECK inside a literal counts for nothing.
std::vector<std::string> espressioni_check(std::string_view sql) {
  std::vector<std::string> out;
  std::size_t i = 0;
  auto salta_letterale = [&](std::size_t& j) {
    const char q = sql[j];
    for (++j; j < sql.size(); ++j) {
      if (sql[j] == q) {
        if (j + 1 < sql.size() && sql[j + 1] == q) { ++j; continue; }
        return;
      }
    }
  };
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      salta_letterale(i);
      ++i;
      continue;
    }
    const bool inizio_parola = i == 0 || !(std::isalnum(static_cast<unsigned char>(sql[i - 1])) || sql[i - 1] == '_');
    if (inizio_parola && i + 5 <= sql.size()) {
      std::string parola;
      for (std::size_t k = 0; k < 5; ++k) parola += minuscola(sql[i + k]);
      if (parola == "check") {
        std::size_t j = i + 5;
        while (j < sql.size() && std::isspace(static_cast<unsigned char>(sql[j]))) ++j;
        if (j < sql.size() && sql[j] == '(') {
          int profondita = 0;
          const std::size_t inizio = j + 1;
          for (; j < sql.size(); ++j) {
            if (sql[j] == '\'' || sql[j] == '"') { salta_letterale(j); continue; }
            if (sql[j] == '(') ++profondita;
            if (sql[j] == ')' && --profondita == 0) break;
          }
          out.emplace_back(sql.substr(inizio, j - inizio));
          i = j + 1;
          continue;
        }
      }
    }
    ++i;
  }
  return out;
}

// The literals of an IN list as TypeScript values: texts quoted, integers as numbers; the empty text left out.
std::vector<std::string> valori_di(std::string_view lista, bool intera) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < lista.size()) {
    while (i < lista.size() && (std::isspace(static_cast<unsigned char>(lista[i])) || lista[i] == ',')) ++i;
    if (i >= lista.size()) break;
    if (lista[i] == '\'') {
      std::string testo;
      for (++i; i < lista.size(); ++i) {
        if (lista[i] == '\'') {
          if (i + 1 < lista.size() && lista[i + 1] == '\'') { testo += '\''; ++i; continue; }
          ++i;
          break;
        }
        testo += lista[i];
      }
      if (testo.empty()) continue;
      std::string literale;
      json_stringa_scrivi(literale, testo);
      out.push_back(std::move(literale));
    } else {
      std::size_t fine = i;
      while (fine < lista.size() && lista[fine] != ',') ++fine;
      std::string_view parola = lista.substr(i, fine - i);
      while (!parola.empty() && std::isspace(static_cast<unsigned char>(parola.back()))) parola.remove_suffix(1);
      auto n = numero_intero_leggi(parola);
      if (!n || !intera) {
        std::cerr << "qrv-schema-tabelle: unexpected IN-list value " << parola << '\n';
        std::exit(1);
      }
      out.push_back(std::to_string(*n));
      i = fine;
    }
  }
  return out;
}

void leggi_check(Colonna& col, const std::vector<std::string>& checks) {
  const bool intera = col.tipo == "INTEGER";
  // A name preceded by a letter, a digit, "_" or "." is another column's; NOT IN is no list of allowed values.
  const Regex in_lista("(?i)(?<![\\w.])\"?" + col.nome + "\"?\\s+(NOT\\s+)?IN\\s*\\(([^()]*)\\)");
  const Regex tra("(?i)(?<![\\w.])\"?" + col.nome + "\"?\\s+BETWEEN\\s+(-?\\d+)(?![\\d.eE])\\s+AND\\s+(-?\\d+)(?![\\d.eE])");
  for (const auto& e : checks) {
    if (col.valori.empty()) {
      if (auto m = in_lista.cattura(e); m && (*m)[1].empty()) col.valori = valori_di((*m)[2], intera);
    }
    if (intera && !col.intervallo) {
      if (auto m = tra.cattura(e)) {
        auto lo = numero_intero_leggi((*m)[1]);
        auto hi = numero_intero_leggi((*m)[2]);
        if (lo && hi) col.intervallo = std::pair{*lo, *hi};
      }
    }
  }
}

std::vector<Tabella> leggi_schema(Connessione& c) {
  std::vector<Tabella> out;
  auto elenco = valore_o_fine(c.prepara(
      "SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
  std::vector<std::pair<std::string, std::string>> tabelle;
  while (valore_o_fine(elenco.passo())) tabelle.emplace_back(elenco.testo(0), elenco.testo(1));
  for (const auto& [nome, sql] : tabelle) {
    Tabella t{nome, {}};
    const auto checks = espressioni_check(sql);
    auto info = valore_o_fine(c.prepara("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)"));
    riuscito_o_fine(info.lega_tutti({nome}));
    while (valore_o_fine(info.passo())) {
      Colonna col;
      col.nome = info.testo(0);
      for (char ch : info.testo(1)) col.tipo += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      const bool chiave_intera = col.nome == "id" && info.intero(4) > 0 && col.tipo == "INTEGER";
      col.obbligatorio = info.intero(2) != 0 && info.nullo(3) && !chiave_intera;
      if (!(nome == "user_role" && col.nome == "role")) leggi_check(col, checks);
      t.colonne.push_back(std::move(col));
    }
    auto fk = valore_o_fine(c.prepara("SELECT \"from\", \"table\" FROM pragma_foreign_key_list(?1)"));
    riuscito_o_fine(fk.lega_tutti({nome}));
    while (valore_o_fine(fk.passo())) {
      for (auto& col : t.colonne)
        if (col.nome == fk.testo(0)) col.ref = fk.testo(1);
    }
    out.push_back(std::move(t));
  }
  return out;
}

// Tables in the order in which the migrations first create them: a later rebuild (create a copy, rename it)
// moves a table to the end of sqlite_schema, not in the mirror.
void ordina_per_creazione(std::vector<Tabella>& tabelle) {
  std::vector<std::pair<std::size_t, std::size_t>> posizione;
  for (const auto& t : tabelle) {
    const Regex crea("(?i)CREATE\\s+TABLE\\s+(IF\\s+NOT\\s+EXISTS\\s+)?\"?" + t.nome + "\"?\\s*\\(");
    std::optional<std::pair<std::size_t, std::size_t>> trovata;
    const auto migrazioni = migrazioni_pendenti(SchemaProgetto, 0);
    for (std::size_t i = 0; i < migrazioni.size() && !trovata; ++i) {
      auto m = crea.tutte(migrazioni[i]->sql);
      if (!m.empty()) trovata = std::pair{i, m.front().first};
    }
    if (!trovata) {
      std::cerr << "qrv-schema-tabelle: no migration creates " << t.nome << '\n';
      std::exit(1);
    }
    posizione.push_back(*trovata);
  }
  std::vector<std::size_t> ordine(tabelle.size());
  for (std::size_t i = 0; i < ordine.size(); ++i) ordine[i] = i;
  std::stable_sort(ordine.begin(), ordine.end(), [&](std::size_t a, std::size_t b) { return posizione[a] < posizione[b]; });
  std::vector<Tabella> out;
  for (std::size_t i : ordine) out.push_back(std::move(tabelle[i]));
  tabelle = std::move(out);
}

std::string modulo_ts(const std::vector<Tabella>& tabelle) {
  std::size_t n_colonne = 0;
  for (const auto& t : tabelle) n_colonne += t.colonne.size();
  std::string out =
      "// The project schema as the front end sees it: per table, per column, its type, whether it is required, its\n"
      "// allowed values, its integer range and the table it references. Generated by tools/schema-tabelle from the\n"
      "// project migrations (" + std::to_string(tabelle.size()) + " tables, " + std::to_string(n_colonne) +
      " columns); a CTest test fails when this file differs from what they give.\n"
      "import type { SchemaTabelle } from \"./tipiSchema\";\n\n"
      "export const schemaTabelle: SchemaTabelle = {\n";
  for (const auto& t : tabelle) {
    out += "  " + t.nome + ": {\n";
    for (const auto& c : t.colonne) {
      out += "    " + c.nome + ": { tipo: \"" + c.tipo + "\"";
      if (c.obbligatorio) out += ", obbligatorio: true";
      if (!c.valori.empty()) {
        out += ", valori: [";
        for (std::size_t i = 0; i < c.valori.size(); ++i) out += (i ? ", " : "") + c.valori[i];
        out += "]";
      }
      if (c.intervallo)
        out += ", intervallo: [" + std::to_string(c.intervallo->first) + ", " + std::to_string(c.intervallo->second) + "]";
      if (!c.ref.empty()) out += ", ref: \"" + c.ref + "\"";
      out += " },\n";
    }
    out += "  },\n";
  }
  out += "};\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: qrv-schema-tabelle [FILE]\n";
    return 2;
  }
  auto c = valore_o_fine(Connessione::apri_memoria());
  riuscito_o_fine(uuid_v7_registra(c));
  for (const Migrazione* m : migrazioni_pendenti(SchemaProgetto, 0)) riuscito_o_fine(migrazione_applica(c, SchemaProgetto, *m));
  auto tabelle = leggi_schema(c);
  ordina_per_creazione(tabelle);
  const std::string testo = modulo_ts(tabelle);
  if (argc == 2) {
    riuscito_o_fine(file_scrivi_atomico(argv[1], testo));
  } else {
    std::fwrite(testo.data(), 1, testo.size(), stdout);
  }
  return 0;
}
