// Helpers shared by the qrv-db tests: private temporary folders, whole-file reads, and a textual
// description of a database schema in the form of the golden files under tests/data.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qrv-base/ambiente_file.h"
#include "qrv-base/sqlite.h"
#include "qrv-base/tests/supporto.h"

namespace qrv::test {

using CartellaTemp = prova::CartellaTemporanea;

using prova::file_byte;

// A file environment in which another program creates `destinazione` while a file is being written
// (when the writer syncs it), so that a final rename must not replace what appeared.
class AltroProgramma final : public prova::AmbienteFileInoltro {
 public:
  explicit AltroProgramma(std::filesystem::path destinazione) : destinazione_(std::move(destinazione)) {}
  EsitoOs<void> sincronizza_file(const std::filesystem::path& p) override {
    std::ofstream(destinazione_) << "suo";
    return reale_.sincronizza_file(p);
  }
  EsitoOs<void> sincronizza_file_in(int c, const std::string& n) override {
    std::ofstream(destinazione_) << "suo";
    return reale_.sincronizza_file_in(c, n);
  }

 private:
  std::filesystem::path destinazione_;
};

// A database file made by `sql` and two connections to it: the first runs (and keeps) the statements under
// test, the second changes the schema behind its back as another process would.
inline std::pair<Connessione, Connessione> file_e_due_connessioni(const std::filesystem::path& p, std::string_view sql) {
  {
    auto c = Connessione::crea(p);
    EXPECT_TRUE(c && c->esegui(sql));
  }
  auto nostra = Connessione::apri(p);
  auto altra = Connessione::apri(p);
  if (!nostra || !altra) std::abort();
  return {std::move(*nostra), std::move(*altra)};
}

inline std::vector<std::string> righe_testo(const std::string& testo) {
  std::vector<std::string> righe;
  std::istringstream in(testo);
  std::string r;
  while (std::getline(in, r)) {
    if (!r.empty() && r[0] != '#') righe.push_back(r);
  }
  return righe;
}

// The lines of a text, cut at line feeds; a final line feed gives no empty last line.
inline std::vector<std::string> righe_di(std::string_view testo) {
  std::vector<std::string> out;
  std::size_t inizio = 0;
  while (inizio < testo.size()) {
    std::size_t fine = testo.find('\n', inizio);
    if (fine == std::string_view::npos) fine = testo.size();
    out.emplace_back(testo.substr(inizio, fine - inizio));
    inizio = fine + 1;
  }
  return out;
}

// How many times `cosa` occurs in the text, without overlaps.
inline std::size_t occorrenze_conta(std::string_view testo, std::string_view cosa) {
  std::size_t n = 0;
  for (std::size_t p = testo.find(cosa); p != std::string_view::npos; p = testo.find(cosa, p + cosa.size())) ++n;
  return n;
}

inline std::string testo_di(Istruzione& st, int i) { return st.nullo(i) ? std::string("-") : st.testo(i); }

// The text with line breaks and tabs as spaces and every run of spaces as one.
inline std::string spazi_riduci(const std::string& testo) {
  std::string out;
  for (char ch : testo) {
    if (ch == '\n' || ch == '\t') ch = ' ';
    if (ch == ' ' && !out.empty() && out.back() == ' ') continue;
    out += ch;
  }
  return out;
}

// Every CHECK expression in a CREATE TABLE text, without the outer parentheses, white space collapsed.
inline std::vector<std::string> check_estrai(const std::string& sql) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while ((pos = sql.find("CHECK", pos)) != std::string::npos) {
    std::size_t i = sql.find('(', pos);
    int livello = 0;
    bool in_stringa = false;
    std::size_t inizio = i + 1, j = i;
    for (; j < sql.size(); ++j) {
      char ch = sql[j];
      if (ch == '\'') in_stringa = !in_stringa;
      if (in_stringa) continue;
      if (ch == '(') ++livello;
      if (ch == ')' && --livello == 0) break;
    }
    out.push_back(spazi_riduci(sql.substr(inizio, j - inizio)));
    pos = j;
  }
  return out;
}

// The schema as sorted golden lines: per table its columns in order (type, NOT NULL, default, primary-key
// position), CHECK expressions, foreign keys with ON DELETE, UNIQUE constraints, AUTOINCREMENT, named
// indexes (marked when unique) and triggers by their whole definition.
inline std::vector<std::string> schema_descrivi(Connessione& c) {
  std::vector<std::string> righe;
  auto tabelle = c.prepara(
      "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
  EXPECT_TRUE(tabelle);
  while (*tabelle->passo()) {
    const std::string nome = tabelle->testo(0);
    const std::string sql = tabelle->testo(1);
    righe.push_back("table " + nome);
    auto col = c.prepara("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1) ORDER BY cid");
    (void)col->lega_tutti({nome});
    while (*col->passo()) {
      righe.push_back("column " + col->testo(0) + " " + col->testo(1) + " notnull=" + col->testo(2) +
                      " default=" + testo_di(*col, 3) + " pk=" + col->testo(4));
    }
    std::vector<std::string> gruppo;
    for (auto& e : check_estrai(sql)) gruppo.push_back("check " + e);
    std::sort(gruppo.begin(), gruppo.end());
    righe.insert(righe.end(), gruppo.begin(), gruppo.end());
    gruppo.clear();
    auto fk = c.prepara("SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?1)");
    (void)fk->lega_tutti({nome});
    while (*fk->passo()) {
      gruppo.push_back("fk " + fk->testo(0) + " -> " + fk->testo(1) + "(" + fk->testo(2) + ") on delete " +
                       fk->testo(3));
    }
    std::sort(gruppo.begin(), gruppo.end());
    righe.insert(righe.end(), gruppo.begin(), gruppo.end());
    gruppo.clear();
    auto idx = c.prepara("SELECT name, origin, \"unique\" FROM pragma_index_list(?1)");
    (void)idx->lega_tutti({nome});
    std::vector<std::string> indici;
    while (*idx->passo()) {
      const std::string nome_idx = idx->testo(0), origine = idx->testo(1);
      const bool unico = idx->testo(2) == "1";
      if (origine == "pk") continue;
      auto ic = c.prepara("SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
      (void)ic->lega_tutti({nome_idx});
      std::string colonne;
      while (*ic->passo()) colonne += (colonne.empty() ? "" : ", ") + ic->testo(0);
      if (origine == "u") gruppo.push_back("unique (" + colonne + ")");
      else indici.push_back(std::string(unico ? "unique index " : "index ") + nome_idx + " (" + colonne + ")");
    }
    std::sort(gruppo.begin(), gruppo.end());
    righe.insert(righe.end(), gruppo.begin(), gruppo.end());
    if (sql.find("AUTOINCREMENT") != std::string::npos) righe.push_back("autoincrement");
    std::sort(indici.begin(), indici.end());
    righe.insert(righe.end(), indici.begin(), indici.end());
    // A trigger by its whole definition: timing, event, guarded columns and message all count.
    auto trg = c.prepara("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 ORDER BY name");
    (void)trg->lega_tutti({nome});
    while (*trg->passo()) righe.push_back("trigger " + spazi_riduci(trg->testo(0)));
  }
  return righe;
}

// Compares a described schema with a golden file and reports each line that differs.
inline void schema_confronta(const std::vector<std::string>& reale, const std::string& file_golden) {
  const auto atteso = righe_testo(file_byte(std::filesystem::path(QRV_TEST_DATA) / file_golden));
  ASSERT_FALSE(atteso.empty()) << file_golden;
  std::multiset<std::string> a(atteso.begin(), atteso.end()), r(reale.begin(), reale.end());
  for (const auto& x : atteso) EXPECT_TRUE(r.count(x)) << "missing from the database: " << x;
  for (const auto& x : reale) EXPECT_TRUE(a.count(x)) << "not in " << file_golden << ": " << x;
  EXPECT_EQ(reale, atteso) << "order of tables or columns differs";
}

}  // namespace qrv::test
