// The statements a connection keeps for reuse: one handed out again must behave as a fresh one (first row,
// no bindings, no lock held, the present schema), and none may survive the connection's end. Files whose
// paths are longer than SQLite takes open like any other, with their journals beside them.
#include <gtest/gtest.h>

#include <filesystem>

#include "qrv-base/file.h"
#include "qrv-base/sqlite.h"
#include "qrv-base/tests/supporto.h"

using namespace qrv;

namespace {

Connessione memoria_con_righe() {
  auto c = Connessione::apri_memoria();
  EXPECT_TRUE(c);
  EXPECT_TRUE(c->esegui("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1), (2), (3);"));
  return std::move(*c);
}

}  // namespace

TEST(Istruzioni, ReusedStatementStartsOverWithoutBindings) {
  auto c = memoria_con_righe();
  const char* sql = "SELECT n, ?1 FROM t ORDER BY n";
  sqlite3_stmt* primo = nullptr;
  {
    auto st = c.prepara(sql);
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->lega_tutti({std::int64_t{7}}));
    ASSERT_TRUE(*st->passo());
    ASSERT_TRUE(*st->passo());  // left on the second row
    EXPECT_EQ(st->intero(0), 2);
    primo = st->handle();
  }
  auto st = c.prepara(sql);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->handle(), primo);
  ASSERT_TRUE(*st->passo());
  EXPECT_EQ(st->intero(0), 1);
  EXPECT_TRUE(st->nullo(1));
}

TEST(Istruzioni, SameTextTwiceAtOnceRunsApart) {
  auto c = memoria_con_righe();
  const char* sql = "SELECT n FROM t WHERE n >= ?1 ORDER BY n";
  auto esterna = c.prepara(sql);
  ASSERT_TRUE(esterna);
  ASSERT_TRUE(esterna->lega_tutti({std::int64_t{2}}));
  std::vector<std::int64_t> coppie;
  while (*esterna->passo()) {
    auto interna = c.prepara(sql);
    ASSERT_TRUE(interna);
    EXPECT_NE(interna->handle(), esterna->handle());
    ASSERT_TRUE(interna->lega_tutti({esterna->intero(0)}));
    while (*interna->passo()) coppie.push_back(esterna->intero(0) * 10 + interna->intero(0));
  }
  EXPECT_EQ(coppie, (std::vector<std::int64_t>{22, 23, 33}));
}

TEST(Istruzioni, KeptStatementSeesTheSchemaOfNow) {
  auto c = memoria_con_righe();
  {
    auto st = c.prepara("SELECT * FROM t");
    ASSERT_TRUE(st);
    EXPECT_EQ(st->colonne(), 1);
  }
  ASSERT_TRUE(c.esegui("ALTER TABLE t ADD COLUMN m TEXT"));
  auto st = c.prepara("SELECT * FROM t");
  ASSERT_TRUE(st);
  ASSERT_TRUE(*st->passo());
  EXPECT_EQ(st->colonne(), 2);
}

TEST(Istruzioni, StatementLeftMidwayHoldsNoReadLock) {
  prova::CartellaTemporanea d;
  {
    auto c = Connessione::crea(d / "x.db");
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->esegui("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1), (2);"));
  }
  auto lettore = Connessione::apri(d / "x.db");
  auto scrittore = Connessione::apri(d / "x.db");
  ASSERT_TRUE(lettore && scrittore);
  {
    auto st = lettore->prepara("SELECT n FROM t");
    ASSERT_TRUE(st);
    ASSERT_TRUE(*st->passo());
  }
  // A shared lock still held by the idle statement would make the commit busy at once.
  EXPECT_TRUE(scrittore->esegui("INSERT INTO t VALUES (3)"));
}

// A lent connection goes back to its keeper with its idle statements, and adopted again it hands them out:
// a kept statement holds no result, so it reads what another connection committed meanwhile, a new column
// included, and a statement dropped since reads the columns of that moment. A statement still in use when
// the connection ends keeps the handle from serving again; it is finalised at its own end.
TEST(Istruzioni, IdleStatementsTravelWithALentConnection) {
  prova::CartellaTemporanea d;
  {
    auto c = Connessione::crea(d / "x.db");
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->esegui("CREATE TABLE t (n INTEGER, v TEXT, w TEXT); INSERT INTO t VALUES (1, 'a', 'b');"));
  }
  static ConnessioneInattiva tenuta;
  auto presta = [](Connessione& c) {
    c.al_termine_restituisci([](ConnessioneInattiva&& i, std::string&&) { tenuta = std::move(i); }, "k");
  };
  const char* sql = "SELECT * FROM t ORDER BY n";
  sqlite3_stmt* primo = nullptr;
  {
    auto c = Connessione::apri(d / "x.db");
    ASSERT_TRUE(c);
    presta(*c);
    auto st = c->prepara(sql);
    ASSERT_TRUE(st);
    ASSERT_TRUE(*st->passo());
    EXPECT_EQ(st->colonne(), 3);
    primo = st->handle();
  }
  ASSERT_TRUE(tenuta);
  EXPECT_TRUE(tenuta.solo_istruzioni_inattive());
  {
    auto altra = Connessione::apri(d / "x.db");
    ASSERT_TRUE(altra);
    ASSERT_TRUE(altra->esegui("ALTER TABLE t DROP COLUMN v; ALTER TABLE t ADD COLUMN m TEXT DEFAULT 'x';"
                              "INSERT INTO t VALUES (2, 'c', 'y');"));
  }
  auto c = Connessione::adotta(std::move(tenuta));
  {
    auto st = c.prepara(sql);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->handle(), primo);
    std::vector<std::string> righe;
    while (*st->passo()) {
      ASSERT_EQ(st->colonne(), 3);
      righe.push_back(st->nome_colonna(1) + "=" + st->testo(1) + " " + st->nome_colonna(2) + "=" + st->testo(2));
    }
    EXPECT_EQ(righe, (std::vector<std::string>{"w=b m=x", "w=c m=y"}));
  }
  presta(c);
  auto viva = c.prepara("SELECT n FROM t");
  ASSERT_TRUE(viva);
  c = Connessione();
  ASSERT_TRUE(tenuta);
  EXPECT_FALSE(tenuta.solo_istruzioni_inattive());
  tenuta.chiudi();
  EXPECT_FALSE(tenuta);
  viva = Istruzione();
}

// A read runs in a transaction of its own, ended whatever the outcome; inside a caller's transaction it reads
// in that one, sees the caller's uncommitted rows and leaves the transaction open, also when it fails.
TEST(Transazioni, LetturaDentroEFuoriDaUnaTransazione) {
  auto c = memoria_con_righe();
  auto conta = [&]() -> Esito<std::int64_t> {
    EXPECT_TRUE(c.in_transazione());
    return c.intero("SELECT count(*) FROM t");
  };
  auto fallita = [&]() -> Esito<std::int64_t> { return fallisce(errore_crea("prova.fallita")); };
  EXPECT_EQ(in_lettura(c, conta), std::int64_t{3});
  EXPECT_FALSE(c.in_transazione());
  EXPECT_FALSE(in_lettura(c, fallita));
  EXPECT_FALSE(c.in_transazione());

  ASSERT_TRUE(c.esegui("BEGIN; INSERT INTO t VALUES (4);"));
  EXPECT_EQ(in_lettura(c, conta), std::int64_t{4});
  EXPECT_TRUE(c.in_transazione());
  EXPECT_FALSE(in_lettura(c, fallita));
  EXPECT_TRUE(c.in_transazione());
  ASSERT_TRUE(c.esegui("COMMIT"));
  EXPECT_EQ(in_lettura(c, conta), std::int64_t{4});
}

TEST(PercorsiLunghi, AFileBeyondSqlitesPathLimitKeepsItsJournalBesideItAndIsADatabaseOfTheProcess) {
  namespace fs = std::filesystem;
  prova::CartellaTemporanea base;
  fs::path d = base.percorso();
  for (int i = 0; d.native().size() < 3000; ++i) d /= std::string(250, static_cast<char>('a' + i));
  fs::create_directories(d);
  const fs::path p = d / "lungo.db";
  const fs::path giornale = p.string() + "-journal";
  {
    auto c = Connessione::crea(p);
    ASSERT_TRUE(c) << errore_in_json(c.error()).dump();
    ASSERT_TRUE(c->esegui("CREATE TABLE t (x); BEGIN IMMEDIATE; INSERT INTO t VALUES (1)"));
    EXPECT_TRUE(fs::is_regular_file(giornale));
    // Known by its real name: neither the file nor its journal's name may be written over.
    for (const fs::path& nome : {p, giornale, fs::path(p.string() + "-wal")}) {
      EXPECT_TRUE(database_del_processo(nome)) << nome.filename();
      EXPECT_FALSE(file_scrivi_atomico(nome, "x")) << nome.filename();
    }
    // A folder swapped in at the path meanwhile changes nothing: the connection holds its own.
    const fs::path spostata = d.parent_path() / "spostata";
    fs::rename(d, spostata);
    fs::create_directories(d);
    ASSERT_TRUE(c->esegui("INSERT INTO t VALUES (2); COMMIT"));
    EXPECT_TRUE(fs::is_empty(d));
    fs::remove(d);
    fs::rename(spostata, d);
    auto lettura = Connessione::apri_sola_lettura(p);
    ASSERT_TRUE(lettura);
    EXPECT_EQ(*lettura->intero("SELECT COUNT(*) FROM t"), 2);
  }
  EXPECT_FALSE(database_del_processo(p));
  EXPECT_FALSE(fs::exists(giornale));
}
