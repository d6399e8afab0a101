// Tests of the project-file parts of the command layer: the project extension, and the session and recent
// projects after opening.
#include <gtest/gtest.h>

#include <unistd.h>

#include "app/core/tests/supporto.h"
#include "app/core/progetto_file.h"
#include "qrv-base/file.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;

namespace {

fs::path cartella_temporanea() { return prova::cartella_temporanea("qrv-pf"); }

}  // namespace

TEST(ProgettoFile, ExtensionIsNormalised) {
  struct Caso {
    const char* dato;
    const char* atteso;  // empty: refused, the path names no file
  } casi[] = {
      {"/p/impianto", "/p/impianto.quorvel"},
      {"/p/impianto.quorvel", "/p/impianto.quorvel"},
      {"/p/impianto.db", "/p/impianto.quorvel"},
      {"/p/impianto.QUORVEL", "/p/impianto.quorvel"},
      {"/p/impianto.", "/p/impianto.quorvel"},
      {"/p/.nascosto", "/p/.nascosto.quorvel"},
      {"/p/a.b.c", "/p/a.b.quorvel"},
      {"/p.d/impianto", "/p.d/impianto.quorvel"},
      {"impianto", "impianto.quorvel"},
      // A folder's name is never turned into a file's: "/p/impianto/" made "/p/impianto.quorvel".
      {"/p/impianto/", ""},
      {"/p/impianto.quorvel/", ""},
      {"/p/impianto//", ""},
      {"/", ""},
      {"", ""},
      {"/p/..", ""},
      {"/p/.", ""},
  };
  for (const auto& c : casi) {
    auto r = progetto_estensione_normalizza(c.dato);
    if (*c.atteso) {
      EXPECT_EQ(r.value_or(""), fs::path(c.atteso)) << c.dato;
    } else {
      ASSERT_FALSE(r) << c.dato;
      EXPECT_EQ(r.error().key, "io.invalid_path") << c.dato;
    }
  }
}

TEST(ProgettoFile, OpeningSetsTheSessionAndTheRecentListBestEffort) {
  fs::path d = cartella_temporanea();
  StatoApp stato(d, d, Preferenze{});
  stato.con_sessione([](DatiSessione& s) {
    s.percorso_progetto = "/vecchio.quorvel";
    s.attore = Attore{1, "u", "n", "g", {}};
  });
  progetto_sessione_apri(stato, "/p/nuovo.quorvel");
  DatiSessione s = stato.sessione_copia();
  EXPECT_EQ(s.percorso_progetto, fs::path("/p/nuovo.quorvel"));
  EXPECT_FALSE(s.attore);
  EXPECT_EQ(preferenze_carica(d).recenti, std::vector<fs::path>{"/p/nuovo.quorvel"});

  // A configuration folder that cannot be written does not prevent the opening.
  ASSERT_TRUE(file_scrivi_atomico(d / "file", "x"));
  StatoApp bloccato(d / "file" / "cfg", d, Preferenze{});
  progetto_sessione_apri(bloccato, "/p/altro.quorvel");
  EXPECT_EQ(bloccato.sessione_copia().percorso_progetto, fs::path("/p/altro.quorvel"));
  EXPECT_EQ(bloccato.preferenze_copia().recenti, std::vector<fs::path>{"/p/altro.quorvel"});
}
