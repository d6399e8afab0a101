// Filling the "to be completed" markers of the safety document templates: line handling, how entries meet
// markers, and the four built-in bodies, each of whose fill entries must find exactly one marker line with
// as many markers as it has values.
#include <gtest/gtest.h>

#include "qrv-db/documenti_sicurezza/corpi.h"
#include "qrv-db/esempio/esempio.h"
#include "qrv-db/tests/supporto.h"

namespace qrv::db {
namespace {

constexpr std::string_view EN = "**[to be completed]**";

TEST(MarcatoriCompila, LinesEntriesAndMarkers) {
  using Anchors = std::vector<std::string>;
  struct Caso {
    std::string testo;
    std::vector<VoceDaCompletare> voci;
    std::string atteso;
    Anchors non_usate;
  } casi[] = {
      // A carriage return before a line feed is dropped; the final line feed stays.
      {"Title\r\nItem: " + std::string(EN) + "\n", {{"Item:", {"x"}}}, "Title\nItem: x\n", {}},
      {"Title\r\nItem: " + std::string(EN) + "\n", {{"Other", {"x"}}}, "Title\nItem: " + std::string(EN) + "\n",
       {"Other"}},
      // Two values for one marker fill it with the first; one value for two markers leaves the second.
      {"a " + std::string(EN), {{"a", {"1", "2"}}}, "a 1", {}},
      {"| r | " + std::string(EN) + " | " + std::string(EN) + " |", {{"| r |", {"1"}}},
       "| r | 1 | " + std::string(EN) + " |", {}},
      // The first matching entry wins; an entry matches again on a later line; a line without a marker
      // is never filled although its anchor is there.
      {"k: " + std::string(EN) + "\nk: " + std::string(EN) + "\nk: none",
       {{"k", {"1"}}, {"k:", {"2"}}}, "k: 1\nk: 1\nk: none", {"k:"}},
      // The Italian marker only in an Italian fill; empty text gives no line.
      {"i: **[da completare]**\ne: " + std::string(EN), {{"i:", {"1"}}, {"e:", {"2"}}},
       "i: **[da completare]**\ne: 2", {"i:"}},
      {"", {{"a", {"1"}}}, "", {"a"}},
      {"\n\n", {}, "\n\n", {}},
  };
  for (const auto& c : casi) {
    const auto r = marcatori_compila(c.testo, false, c.voci);
    EXPECT_EQ(r.testo, c.atteso) << c.testo;
    EXPECT_EQ(r.non_usate, c.non_usate) << c.testo;
  }
  EXPECT_EQ(marcatori_compila("i: **[da completare]**\n", true, {{"i:", {"1"}}}).testo, "i: 1\n");
}

std::vector<std::string> righe_con(std::string_view testo, std::string_view marcatore) {
  std::vector<std::string> righe;
  for (auto& r : test::righe_di(testo)) {
    if (r.find(marcatore) != std::string::npos) righe.push_back(std::move(r));
  }
  return righe;
}

using test::occorrenze_conta;

TEST(MarcatoriCompila, EveryTemplateBodyHoldsEachAnchorOnceAndKeepsOnlyTheOpeningMarker) {
  struct Corpo {
    const char* nome;
    std::string_view testo;
    bool italiano;
    std::vector<VoceDaCompletare> voci;
    std::size_t quante;
  } corpi[] = {
      {"fsmp en", CORPO_FSMP_EN, false, piano_sicurezza_voci(false, "2023-02-28"), 32},
      {"fsmp it", CORPO_FSMP_IT, true, piano_sicurezza_voci(true, "2023-02-28"), 32},
      {"srs en", CORPO_SRS_EN, false, srs_generale_voci(false, "2023-04-30"), 21},
      {"srs it", CORPO_SRS_IT, true, srs_generale_voci(true, "2023-04-30"), 21},
  };
  for (const auto& c : corpi) {
    const std::string_view marcatore = c.italiano ? "**[da completare]**" : "**[to be completed]**";
    EXPECT_EQ(c.voci.size(), c.quante) << c.nome;
    const auto righe = righe_con(c.testo, marcatore);
    ASSERT_FALSE(righe.empty()) << c.nome;
    // The first marker line is the opening paragraph, which names the marker and holds no anchor.
    const std::string apertura = righe.front();
    for (const auto& v : c.voci) {
      std::vector<std::string> trovate;
      for (const auto& r : righe) {
        if (r.find(v.ancora) != std::string::npos) trovate.push_back(r);
      }
      ASSERT_EQ(trovate.size(), 1u) << c.nome << ": " << v.ancora;
      EXPECT_EQ(occorrenze_conta(trovate[0], marcatore), v.valori.size()) << c.nome << ": " << trovate[0];
      EXPECT_EQ(apertura.find(v.ancora), std::string::npos) << c.nome << ": " << v.ancora;
    }
    const auto r = marcatori_compila(c.testo, c.italiano, c.voci);
    EXPECT_TRUE(r.non_usate.empty()) << c.nome << ": " << r.non_usate.front();
    EXPECT_EQ(righe_con(r.testo, marcatore), std::vector<std::string>{apertura}) << c.nome;
    EXPECT_EQ(occorrenze_conta(apertura, marcatore), 1u) << c.nome;
  }
  // The Italian plan keeps the English role text that its template writes, and the names of the English.
  const auto it = marcatori_compila(CORPO_FSMP_IT, true, piano_sicurezza_voci(true, "2023-02-28")).testo;
  EXPECT_NE(it.find("| Project manager | Paolo Serra | Riverbend Gas Processing |"), std::string::npos);
  EXPECT_NE(it.find("| Preparato da | Chiara Valli | 2023-02-28 |"), std::string::npos);
  EXPECT_NE(it.find("| 01 | 2023-02-28 | Prima emissione |"), std::string::npos);
  EXPECT_NE(it.find("Almeno ogni 12 mesi"), std::string::npos);
}

}  // namespace
}  // namespace qrv::db
