// Tests of the application state: reading and writing preferenze.json, the recent projects, path
// equality, the library path and the start-up choice of folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/core/tests/supporto.h"
#include "app/core/stato.h"
#include "qrv-base/ambiente_guasti.h"
#include "qrv-base/file.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;

namespace {

// Delegates to the shared helper with the "qrv-stato" prefix. The folder is named after the
// process id and the running test, and it is emptied first, so each test below starts from an
// empty folder of its own.
fs::path cartella_temporanea() { return prova::cartella_temporanea("qrv-stato"); }

// Builds an expected Preferenze from its four fields in one call: language, optional library path,
// recent projects and theme. The test tables can then write each expectation on one line.
Preferenze pref(std::string lingua, std::optional<fs::path> libreria, std::vector<fs::path> recenti, std::string tema) {
  Preferenze p;
  p.lingua = std::move(lingua);
  p.libreria = std::move(libreria);
  p.recenti = std::move(recenti);
  p.tema = std::move(tema);
  return p;
}

}  // namespace

// Each text must parse, and the result must equal the expectation field by field. Two forms are
// accepted. The object form reads known keys, skips unknown ones even when they are nested, and
// treats null for "libreria" as no choice. The array form is positional (language, library,
// recents, theme), and it may stop early. Surrounding whitespace is allowed.
TEST(Preferenze, ReaderAcceptsObjectsAndArraysAndGivesEmptyValuesForMissingKeys) {
  struct Caso {
    const char* testo;
    Preferenze atteso;
  } casi[] = {
      {R"({"lingua":"it","libreria":"/l/x.qrvlib","recenti":["/a","/b"],"tema":"dark"})",
       pref("it", fs::path("/l/x.qrvlib"), {"/a", "/b"}, "dark")},
      {R"({"recenti":[]})", pref("", std::nullopt, {}, "")},
      {"{}", pref("", std::nullopt, {}, "")},
      {" \t\r\n{\"tema\":\"light\"}\n ", pref("", std::nullopt, {}, "light")},
      {R"({"altro":{"x":[1,2]},"lingua":"en","zzz":[null]})", pref("en", std::nullopt, {}, "")},
      {R"({"libreria":null,"lingua":"fr"})", pref("fr", std::nullopt, {}, "")},
      {R"(["it"])", pref("it", std::nullopt, {}, "")},
      {R"(["it",null,[],"dark"])", pref("it", std::nullopt, {}, "dark")},
      {R"(["it","/lib",["/p"],"dark"])", pref("it", fs::path("/lib"), {"/p"}, "dark")},
      // A library path that names no file, as older versions stored it, leaves the default library.
      {R"({"libreria":"","lingua":"it"})", pref("it", std::nullopt, {}, "")},
      {R"({"libreria":"/l/x\u0000.qrvlib"})", pref("", std::nullopt, {}, "")},
  };
  // ASSERT stops the case before `*p` is dereferenced on a failed parse. Streaming the input text
  // names the failing case in the report.
  for (const auto& c : casi) {
    auto p = preferenze_analizza(c.testo);
    ASSERT_TRUE(p) << c.testo;
    EXPECT_EQ(*p, c.atteso) << c.testo;
  }
}

// Every text here must be refused as a whole, with no partial result. Refused are: a repeated
// known key, a value of the wrong type (null is allowed only for the library), a non-string recent
// entry, a top level that is neither object nor array, empty input, trailing content, more than
// four array elements, and a leading byte-order mark.
TEST(Preferenze, InvalidContentGivesNoPreferences) {
  const char* casi[] = {
      R"({"lingua":"it","lingua":"en"})",  // a known key twice
      R"({"lingua":5})",
      R"({"tema":null})",
      R"({"libreria":3})",
      R"({"recenti":["/a",1]})",
      R"({"recenti":"/a"})",
      "null",
      "\"en\"",
      "",
      "{} x",
      "{}}",
      R"(["it",null,[],"dark","x"])",  // a fifth element
      "\xEF\xBB\xBF{}",                // byte-order mark
  };
  for (const char* c : casi) EXPECT_FALSE(preferenze_analizza(c)) << c;
}

// Loading never fails outright: a missing file, a folder in the file's place and unparsable
// content all give default preferences. Only the last step shows that a valid file is actually
// read.
TEST(Preferenze, LoadFallsBackToDefaultsWhenTheFileCannotBeUsed) {
  fs::path d = cartella_temporanea();
  EXPECT_EQ(preferenze_carica(d), Preferenze{});  // missing
  fs::create_directories(d / "preferenze.json");  // a folder in its place
  EXPECT_EQ(preferenze_carica(d), Preferenze{});
  // The folder has to go before the atomic write, which could not replace a directory with a file.
  fs::remove_all(d / "preferenze.json");
  ASSERT_TRUE(file_scrivi_atomico(d / "preferenze.json", R"({"lingua":7})"));
  EXPECT_EQ(preferenze_carica(d), Preferenze{});
  ASSERT_TRUE(file_scrivi_atomico(d / "preferenze.json", R"({"lingua":"it"})"));
  EXPECT_EQ(preferenze_carica(d), pref("it", std::nullopt, {}, ""));
}

// The writer's layout is fixed. It uses two-space indentation and the key order lingua, libreria,
// recenti, tema. An unset library is written as null, an empty list as [], and a non-empty list
// puts one path per line at four spaces. There is no final newline. UTF-8 bytes pass through
// unchanged, and quotes are escaped with a backslash.
TEST(Preferenze, SavedFileHasTheDocumentedLayoutAndReadsBack) {
  fs::path d = cartella_temporanea() / "nuova" / "config";  // missing parents are created
  // The first constructor argument is the configuration folder, where preferenze.json goes. The
  // second is the data folder.
  StatoApp stato(d, d, pref("it", std::nullopt, {}, "sc\xC3\xBAro \"x\""));
  ASSERT_TRUE(preferenze_salva(stato));
  auto testo = file_leggi(d / "preferenze.json");
  ASSERT_TRUE(testo);
  EXPECT_EQ(*testo,
            "{\n  \"lingua\": \"it\",\n  \"libreria\": null,\n  \"recenti\": [],\n  \"tema\": \"sc\xC3\xBAro \\\"x\\\"\"\n}");

  // The save writes whatever the state holds at call time, so changes made through con_preferenze
  // are picked up without further steps.
  stato.con_preferenze([](Preferenze& p) {
    p.libreria = "/l/lib.qrvlib";
    p.recenti = {"/a.quorvel", "/b.quorvel"};
  });
  ASSERT_TRUE(preferenze_salva(stato));
  testo = file_leggi(d / "preferenze.json");
  EXPECT_EQ(*testo,
            "{\n  \"lingua\": \"it\",\n  \"libreria\": \"/l/lib.qrvlib\",\n  \"recenti\": [\n    \"/a.quorvel\",\n"
            "    \"/b.quorvel\"\n  ],\n  \"tema\": \"sc\xC3\xBAro \\\"x\\\"\"\n}");
  // Round trip: reading back the written file gives the in-memory preferences exactly.
  EXPECT_EQ(preferenze_carica(d), stato.preferenze_copia());
}

// The configuration folder is placed under a regular file, so creating it must fail. The failure
// has to surface as "io.error" with a "detail" parameter.
TEST(Preferenze, SaveFailureIsAnIoError) {
  fs::path d = cartella_temporanea();
  ASSERT_TRUE(file_scrivi_atomico(d / "file", "x"));
  StatoApp bloccato(d / "file" / "config", d, Preferenze{});  // a file where a folder must be
  auto r = preferenze_salva(bloccato);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "io.error");
  EXPECT_TRUE(r.error().params.contains("detail"));
}

// Injects a failure at file step n = 1, 2, … of the same save. When no step was hit, the save ran
// to completion and the loop ends. When a step was hit but the save still succeeded (it came after
// the new file was in place), the file already says "light" and is reset. Otherwise the old file
// must read "dark", memory must keep "light", and no temporary file may be left beside it. The
// bound of 100 stops a save that never completes.
TEST(Preferenze, ASaveFailedAtAnyStepKeepsThePreviousFileWhole) {
  fs::path d = cartella_temporanea();
  StatoApp stato(d, d, pref("it", std::nullopt, {}, "dark"));
  ASSERT_TRUE(preferenze_salva(stato));
  stato.con_preferenze([](Preferenze& p) { p.tema = "light"; });

  AmbienteFileGuasti guasti;
  AmbienteFileInstallato installato(guasti);
  for (std::int64_t n = 1;; ++n) {
    ASSERT_LT(n, 100);
    guasti.fallisci_al(n);
    auto r = preferenze_salva(stato);
    if (!guasti.colpito() || r) {
      ASSERT_TRUE(r);
      EXPECT_EQ(preferenze_carica(d).tema, "light");
      if (!guasti.colpito()) break;
      // Restores the "dark" file so that the next n starts from the same previous content.
      ASSERT_TRUE(file_scrivi_atomico(d / "preferenze.json", R"({"lingua":"it","tema":"dark"})"));
      continue;
    }
    EXPECT_EQ(r.error().key, "io.error");
    EXPECT_EQ(preferenze_carica(d).tema, "dark") << guasti.passo_fallito();
    EXPECT_EQ(stato.preferenze_copia().tema, "light");  // memory is not rolled back
    std::vector<fs::path> voci(fs::directory_iterator(d), fs::directory_iterator{});
    EXPECT_EQ(voci, std::vector<fs::path>{d / "preferenze.json"}) << guasti.passo_fallito();
  }
}

// Ten distinct paths fill the list, with 9 at the front and 0 at the back. Re-adding 5 in another
// spelling moves it to the front, stored as spelled, and drops the old entry: 5', 9, 8, 7, 6, 4,
// 3, 2, 1, 0. An eleventh path then pushes out the oldest, 0, so the back becomes 1. Every
// addition is also saved, as the final load shows.
TEST(Preferenze, RecentProjectsMoveToTheFrontWithoutDuplicatesAndKeepTen) {
  fs::path d = cartella_temporanea();
  StatoApp stato(d, d, Preferenze{});
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(recenti_aggiungi(stato, "/p/" + std::to_string(i) + ".quorvel"));
  EXPECT_EQ(stato.preferenze_copia().recenti.size(), 10u);
  ASSERT_TRUE(recenti_aggiungi(stato, "/p//5.quorvel/"));  // equal to /p/5.quorvel
  auto r = stato.preferenze_copia().recenti;
  ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(r.front(), fs::path("/p//5.quorvel/"));  // stored as given
  EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const fs::path& p) { return percorsi_uguali(p, "/p/5.quorvel"); }), 1);
  ASSERT_TRUE(recenti_aggiungi(stato, "/p/nuovo.quorvel"));  // an eleventh distinct path
  r = stato.preferenze_copia().recenti;
  ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(r.front(), fs::path("/p/nuovo.quorvel"));
  EXPECT_EQ(r.back(), fs::path("/p/1.quorvel"));  // /p/0 was the oldest
  EXPECT_EQ(preferenze_carica(d).recenti, r);
}

// The configuration folder is a regular file, so the save fails. The addition must still stay in
// memory while the error is reported.
TEST(Preferenze, RecentProjectsStayInMemoryWhenTheSaveFails) {
  fs::path d = cartella_temporanea();
  ASSERT_TRUE(file_scrivi_atomico(d / "file", "x"));
  StatoApp stato(d / "file", d, Preferenze{});
  auto r = recenti_aggiungi(stato, "/x.quorvel");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "io.error");
  EXPECT_EQ(stato.preferenze_copia().recenti, std::vector<fs::path>{"/x.quorvel"});
}

// Equality is textual, by components. Repeated separators, inner "." components and a trailing
// slash are ignored, and "//a" equals "/a". ".." is not resolved, case matters, absolute differs
// from relative, and a leading "./" differs from none.
TEST(Preferenze, PathEqualityByComponents) {
  struct Caso {
    const char* a;
    const char* b;
    bool uguali;
  } casi[] = {
      {"/a/b", "/a//b", true},   {"/a/b", "/a/./b", true}, {"/a/b", "/a/b/", true},  {"./a", "a", false},
      {"/a/../b", "/b", false},  {"/A/b", "/a/b", false},  {"a/./b", "a/b", true},   {"./a/./b", "./a/b", true},
      {"/a", "a", false},        {"//a", "/a", true},      {"", "", true},           {".", "./", true},
  };
  for (const auto& c : casi) EXPECT_EQ(percorsi_uguali(c.a, c.b), c.uguali) << c.a << " vs " << c.b;
}

// With no library chosen, the path is the data folder (the second constructor argument) joined
// with "libreria.qrvlib". A chosen path replaces it unchanged.
TEST(Preferenze, LibraryPathDefaultsToTheDataFolder) {
  StatoApp stato("/c", "/d", Preferenze{});
  EXPECT_EQ(libreria_percorso_risolvi(stato), fs::path("/d/libreria.qrvlib"));
  stato.con_preferenze([](Preferenze& p) { p.libreria = "/scelta.qrvlib"; });
  EXPECT_EQ(libreria_percorso_risolvi(stato), fs::path("/scelta.qrvlib"));
}

TEST(Avvio, FoldersFromTheEnvironment) {
  using Ambiente = std::map<std::string, std::string>;
  // Turns a map into an environment reader that answers nullopt for unset names. The map is
  // captured by value so the reader outlives its argument.
  auto lettore = [](Ambiente a) {
    return [a](std::string_view n) -> std::optional<std::string> {
      auto it = a.find(std::string(n));
      return it == a.end() ? std::nullopt : std::optional(it->second);
    };
  };
  // Cases, in table order. QRV_CONFIG_DIR, when set, becomes both folders, even when empty. No
  // variables gives ".". HOME gives the .config and .local/share defaults. Absolute
  // XDG_CONFIG_HOME and XDG_DATA_HOME override those defaults, and a relative one is ignored. With
  // only XDG_CONFIG_HOME set, both folders come from it.
  struct Caso {
    Ambiente amb;
    const char* config;
    const char* dati;
  } casi[] = {
      {{{"QRV_CONFIG_DIR", "/cfg"}, {"HOME", "/h"}}, "/cfg", "/cfg"},
      {{{"QRV_CONFIG_DIR", ""}, {"HOME", "/h"}}, "", ""},
      {{}, ".", "."},
      {{{"HOME", "/h"}}, "/h/.config/quorvel", "/h/.local/share/quorvel"},
      {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x/c"}, {"XDG_DATA_HOME", "/x/d"}}, "/x/c/quorvel", "/x/d/quorvel"},
      {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "relativo"}}, "/h/.config/quorvel", "/h/.local/share/quorvel"},
      {{{"XDG_CONFIG_HOME", "/x/c"}}, "/x/c/quorvel", "/x/c/quorvel"},
  };
  for (const auto& c : casi) {
    Cartelle f = cartelle_scegli(lettore(c.amb));
    EXPECT_EQ(f.config, fs::path(c.config));
    EXPECT_EQ(f.dati, fs::path(c.dati));
  }
}

// Start-up takes both folders from QRV_CONFIG_DIR and loads the preferences found there. It opens
// a session with no project and no signed-in user, and the library falls back to the data folder.
TEST(Avvio, StartReadsPreferencesFromTheConfigFolderAndWritesNothing) {
  fs::path d = cartella_temporanea();
  ASSERT_TRUE(file_scrivi_atomico(d / "preferenze.json", R"({"lingua":"it","tema":"dark"})"));
  auto stato = avvio_prepara([&](std::string_view n) -> std::optional<std::string> {
    if (n == "QRV_CONFIG_DIR") return d.string();
    return std::nullopt;
  });
  EXPECT_EQ(stato->cartella_config, d);
  EXPECT_EQ(stato->cartella_dati, d);
  EXPECT_EQ(stato->preferenze_copia(), pref("it", std::nullopt, {}, "dark"));
  EXPECT_EQ(libreria_percorso_risolvi(*stato), d / "libreria.qrvlib");
  DatiSessione s = stato->sessione_copia();
  EXPECT_FALSE(s.percorso_progetto);
  EXPECT_FALSE(s.attore);

  // A configuration folder that does not exist is no failure at start, and is not created.
  auto altro = avvio_prepara([&](std::string_view n) -> std::optional<std::string> {
    if (n == "QRV_CONFIG_DIR") return (d / "manca").string();
    return std::nullopt;
  });
  EXPECT_EQ(altro->preferenze_copia(), Preferenze{});
  EXPECT_FALSE(fs::exists(d / "manca"));
}

// The clone must compare equal but own separate storage: the uid buffers differ. Changing the
// original's roles or name afterwards leaves the copy as it was.
TEST(Attore, CloneSharesNothing) {
  Attore a{7, "mrossi", "Mario Rossi", "0190-uid", {"amministratore", "team_member"}, true};
  Attore copia = attore_clona(a);
  EXPECT_EQ(copia, a);
  EXPECT_NE(copia.uid.data(), a.uid.data());
  a.ruoli.clear();
  a.nome = "altro";
  EXPECT_EQ(copia.ruoli.size(), 2u);
  EXPECT_EQ(copia.nome, "Mario Rossi");
}
