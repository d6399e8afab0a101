// Fault tests of the write paths in qrv-base: every step of an atomic write is failed once through the
// file seam, and the SQLite fault VFS is checked to fail what it says, leaving a database with either the
// state before a transaction or the state after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qrv-base/ambiente_file.h"
#include "qrv-base/ambiente_guasti.h"
#include "qrv-base/file.h"
#include "qrv-base/sqlite.h"
#include "qrv-base/tests/supporto.h"
#include "qrv-base/vfs_guasti.h"

using namespace qrv;
namespace fs = std::filesystem;

namespace {

// The first word of each logged operation: which kinds of step a run went through.
std::set<std::string> tipi_di(const std::vector<std::string>& registro) {
  std::set<std::string> tipi;
  for (const auto& r : registro) tipi.insert(r.substr(0, r.find(' ')));
  return tipi;
}

}  // namespace

TEST(GuastiFile, EveryStepOfAnAtomicWriteFailsWithoutLosingThePreviousFile) {
  for (bool c_era : {true, false}) {
    prova::CartellaTemporanea d;
    const fs::path p = d / "dati.json";
    if (c_era) {
      ASSERT_TRUE(file_scrivi_atomico(p, "vecchio"));
    }
    const std::vector<std::string> prima = d.voci();

    AmbienteFileGuasti guasti;
    AmbienteFileInstallato installato(guasti);
    std::set<std::string> falliti;
    for (std::int64_t n = 1;; ++n) {
      ASSERT_LT(n, 100) << "the write never completes";
      guasti.fallisci_al(n);
      const bool sostituisce = fs::exists(p);
      auto r = file_scrivi_atomico(p, "nuovo");
      if (!guasti.colpito()) {
        ASSERT_TRUE(r) << r.error().key;
        EXPECT_EQ(*file_leggi(p), "nuovo");
        // Every kind of step was reached, so every kind was failed once on the way; a file replaced
        // passes its permission bits on first.
        std::set<std::string> attesi{"crea_cartella", "crea",   "scrivi",
                                     "chiudi",        "sincronizza_file", "rinomina", "sincronizza_cartella"};
        if (sostituisce) attesi.insert("permessi");
        EXPECT_EQ(tipi_di(guasti.registro()), attesi);
        break;
      }
      const std::string passo = guasti.passo_fallito();
      falliti.insert(passo.substr(0, passo.find(' ')));
      if (r) {
        // Only the folder sync comes after the rename: the new file is in place, and that is not a failure.
        EXPECT_TRUE(passo.starts_with("sincronizza_cartella")) << passo;
        EXPECT_EQ(*file_leggi(p), "nuovo");
        ASSERT_TRUE(file_scrivi_atomico(p, "vecchio"));
        continue;
      }
      EXPECT_EQ(r.error(), errore_crea("io.error").con("detail", "Input/output error (os error 5)")) << passo;
      if (c_era) {
        EXPECT_EQ(*file_leggi(p), "vecchio") << passo;
      }
      EXPECT_EQ(d.voci(), prima) << passo;  // no temporary file, no half-written file
    }
    EXPECT_EQ(falliti.size(), c_era ? 8u : 7u);
  }
}

TEST(GuastiFile, AFailedWriteThroughALinkKeepsTheLinkAndTheFileItLeadsTo) {
  prova::CartellaTemporanea d;
  fs::create_directory(d / "altrove");
  const fs::path vero = d / "altrove" / "vero.pdf";
  ASSERT_TRUE(file_scrivi_atomico(vero, "vecchio"));
  fs::create_symlink(vero, d / "link.pdf");
  AmbienteFileGuasti guasti;
  AmbienteFileInstallato installato(guasti);
  for (std::int64_t n = 1;; ++n) {
    ASSERT_LT(n, 100) << "the write never completes";
    guasti.fallisci_al(n);
    auto r = file_scrivi_atomico(d / "link.pdf", "nuovo");
    EXPECT_EQ(fs::read_symlink(d / "link.pdf"), vero);
    EXPECT_EQ(d.voci(), (std::vector<std::string>{"altrove", "link.pdf"}));
    if (!guasti.colpito() || r) {
      ASSERT_TRUE(r) << r.error().key;
      EXPECT_EQ(*file_leggi(vero), "nuovo");
      break;
    }
    // Failed before the rename: the file the link leads to is whole, with no temporary file beside it.
    EXPECT_EQ(*file_leggi(vero), "vecchio") << guasti.passo_fallito();
    EXPECT_EQ(std::distance(fs::directory_iterator(d / "altrove"), fs::directory_iterator()), 1);
  }
}

TEST(GuastiFile, AWriterFailureAndAFailedRenameWithoutReplacingLeaveTheDestinationAlone) {
  prova::CartellaTemporanea d;
  const fs::path p = d / "x.bin";
  ASSERT_TRUE(file_scrivi_atomico(p, "mio"));
  auto r = file_scrivi_atomico_con(p, [](const fs::path& tmp) -> EsitoVuoto {
    EXPECT_TRUE(file_scrivi_atomico(tmp, "parziale"));
    return fallisce(errore_crea("io.error"));
  });
  EXPECT_FALSE(r);
  r = file_scrivi_atomico_con(p, [](const fs::path& tmp) { return file_scrivi_atomico(tmp, "altro"); },
                              SeEsiste::rifiuta);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().params.at("detail"), "File exists (os error 17)");
  // A dangling link is something at the path too.
  fs::create_symlink(d / "manca", d / "link");
  EXPECT_FALSE(file_scrivi_atomico_con(d / "link", [](const fs::path& tmp) { return file_scrivi_atomico(tmp, "y"); },
                                       SeEsiste::rifiuta));
  EXPECT_TRUE(fs::is_symlink(d / "link"));
  EXPECT_EQ(*file_leggi(p), "mio");
  EXPECT_EQ(d.voci(), (std::vector<std::string>{"link", "x.bin"}));
}

namespace {

// A database with one table of (k, v) rows; a transaction moves 50 units from one row to the other and adds
// a row per unit, so a half-applied transaction shows in the totals.
struct StatoConti {
  std::int64_t righe, somma, a;
  bool operator==(const StatoConti&) const = default;
};

StatoConti conti_leggi(const fs::path& p) {
  auto c = Connessione::apri(p);
  EXPECT_TRUE(c);
  return {*c->intero("SELECT COUNT(*) FROM conto"), *c->intero("SELECT SUM(v) FROM conto"),
          *c->intero("SELECT v FROM conto WHERE k = 'a'")};
}

}  // namespace

TEST(GuastiSqlite, ATransactionFailedAtAnyCallLeavesTheStateBeforeOrAfterIt) {
  // Also in a folder whose path is longer than SQLite takes, where the file is opened through the held
  // folder: the journal left by a failed step must be found and rolled back there too.
  for (auto [persistente, lunga] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    prova::CartellaTemporanea base;
    fs::path d = base.percorso();
    for (int i = 0; lunga && d.native().size() < 1000; ++i) d /= std::string(200, static_cast<char>('a' + i));
    fs::create_directories(d);
    const fs::path p = d / "conti.db", modello = d / "modello.db";
    {
      auto c = Connessione::crea(modello);
      ASSERT_TRUE(c);
      ASSERT_TRUE(c->esegui("CREATE TABLE conto (k TEXT PRIMARY KEY, v INTEGER NOT NULL);"
                            "INSERT INTO conto VALUES ('a', 100), ('b', 0);"));
    }
    const StatoConti prima{2, 100, 100};
    const StatoConti dopo{52, 150, 50};
    VfsGuasti vfs;
    std::int64_t falliti = 0;
    for (std::int64_t n = 1;; ++n) {
      ASSERT_LT(n, 1000);
      fs::copy_file(modello, p, fs::copy_options::overwrite_existing);
      EsitoVuoto r;
      {
        auto c = Connessione::apri(p);
        ASSERT_TRUE(c);
        vfs.fallisci_al(n, persistente);
        r = in_transazione(*c, [&]() -> EsitoVuoto {
          if (auto u = c->esegui("UPDATE conto SET v = v - 50 WHERE k = 'a'; UPDATE conto SET v = v + 50 WHERE k = 'b'");
              !u) {
            return u;
          }
          // Rows wide enough to spill over several pages.
          for (int i = 0; i < 50; ++i) {
            auto ins = c->esegui_con("INSERT INTO conto VALUES (?1, 1)", {std::string(300, 'k') + std::to_string(i)});
            if (!ins) return fallisce(ins.error());
          }
          return {};
        });
      }
      vfs.disarma();
      const bool colpito = vfs.colpito();
      // Reopened without faults: a journal left behind is rolled back here.
      const StatoConti ora = conti_leggi(p);
      if (r) {
        EXPECT_EQ(ora, dopo) << "call " << n;
      } else {
        ++falliti;
        EXPECT_TRUE(colpito);
        EXPECT_EQ(ora, prima) << "call " << n;
      }
      if (!colpito) break;
    }
    EXPECT_GT(falliti, 10) << "the transaction should go through many calls that can fail";
  }
}

TEST(GuastiSqlite, OpenDeleteAndAccessFailWithTheirOwnCodes) {
  prova::CartellaTemporanea d;
  VfsGuasti vfs;
  vfs.fallisci_al(1, false, static_cast<unsigned>(ChiamataVfs::apertura));
  auto c = Connessione::crea(d / "x.db");
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().key, "db.error");
  EXPECT_TRUE(vfs.colpito());
  EXPECT_FALSE(fs::exists(d / "x.db"));

  struct Caso {
    ChiamataVfs tipo;
    int codice;
  } casi[] = {{ChiamataVfs::cancellazione, SQLITE_IOERR_DELETE}, {ChiamataVfs::accesso, SQLITE_IOERR_ACCESS},
              {ChiamataVfs::scrittura, SQLITE_IOERR_WRITE}, {ChiamataVfs::sincronizzazione, SQLITE_IOERR_FSYNC}};
  for (const auto& caso : casi) {
    auto db = Connessione::crea(d / (std::to_string(caso.codice) + ".db"));
    ASSERT_TRUE(db);
    vfs.fallisci_al(1, false, static_cast<unsigned>(caso.tipo));
    EXPECT_FALSE(db->esegui("CREATE TABLE IF NOT EXISTS t (x); INSERT INTO t VALUES (1)"));
    EXPECT_EQ(db->ultimo_errore().codice, caso.codice);
    vfs.disarma();
  }
}
