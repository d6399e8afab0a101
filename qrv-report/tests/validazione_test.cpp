// The validation dossier: the real catalogue run all passed, and a run with a failed, an erroring and a text
// case, in both languages.
#include <gtest/gtest.h>

#include "qrv-report/sezioni/validazione.h"
#include "qrv-report/tests/supporto.h"
#include "qrv-report/tests/testi_fascicolo.h"

namespace qrv::report {
namespace {

namespace b = pdf::blocco;

template <typename T>
const T& a(const pdf::SezionePdf& s, std::size_t i) {
  static const T vuoto{};
  if (i >= s.blocchi.size()) {
    ADD_FAILURE() << "no block " << i << " in " << s.titolo;
    return vuoto;
  }
  const T* p = std::get_if<T>(&s.blocchi[i]);
  EXPECT_NE(p, nullptr) << s.titolo << " block " << i << " has kind " << s.blocchi[i].index();
  return p ? *p : vuoto;
}

TEST(DossierValidazione, CatalogoIntero) {
  prova::OrologioFisso orologio;
  auto s = dossier_validazione(Lingua::en, Lingua::en, calc::validazione_esegui());
  ASSERT_EQ(s.size(), 6u);
  std::vector<std::string> titoli;
  std::vector<bool> pagine;
  for (const auto& x : s) {
    titoli.push_back(x.titolo);
    pagine.push_back(x.nuova_pagina);
  }
  EXPECT_EQ(titoli, (std::vector<std::string>{"Scope and limits", "Method", "Environment", "Results",
                                              "Inputs and derivation of the expected values", "Overall outcome"}));
  EXPECT_EQ(pagine, (std::vector<bool>{false, false, false, true, true, true}));
  const auto& env = a<b::Campi>(s[2], 0).voci;
  ASSERT_EQ(env.size(), 6u);
  EXPECT_EQ(env[0].valore, "0.1.0");
  EXPECT_EQ(env[1].valore, "2026-03-10 13:00");
  EXPECT_EQ(env[3].valore, "129");
  EXPECT_EQ(env[4].valore, "129 / 129");
  EXPECT_EQ(env[5].valore, "1E-09");
  // Every area of the catalogue has cases: a heading and a table each, 129 rows in all.
  ASSERT_EQ(s[3].blocchi.size(), 22u);
  EXPECT_EQ(a<b::Titolo>(s[3], 0).testo, "PFDavg (low demand)");
  EXPECT_EQ(a<b::Titolo>(s[3], 20).testo, "Spurious trip rate");
  std::size_t righe = 0;
  for (std::size_t i = 1; i < 22; i += 2) righe += a<b::Tabella>(s[3], i).righe.size();
  EXPECT_EQ(righe, 129u);
  ASSERT_EQ(s[5].blocchi.size(), 2u);
  EXPECT_EQ(a<b::Markdown>(s[5], 0).testo.rfind("All 129 test cases passed", 0), 0u);
  EXPECT_EQ(a<b::Nota>(s[5], 1).testo, testo_traduci(Lingua::en, "validation.review.note"));
}

TEST(DossierValidazione, CasiFallitiETesti) {
  auto catalogo = calc::validazione_catalogo();
  std::vector<calc::EsitoValidazione> esiti;
  for (const auto& c : catalogo) esiti.push_back(calc::validazione_caso_esegui(c));
  // The first case fails with a deviation, the second with an error; a text case expecting "not allowed".
  esiti[0].superato = false;
  esiti[0].ottenuto = 2.0;
  esiti[0].scarto = 0.25;
  esiti[1].superato = false;
  esiti[1].ottenuto.reset();
  esiti[1].scarto.reset();
  esiti[1].errore = "division by zero";
  std::size_t testo = 0;
  while (testo < esiti.size() && !std::holds_alternative<std::string>(esiti[testo].caso.atteso)) ++testo;
  ASSERT_LT(testo, esiti.size());
  esiti[testo].caso.atteso = std::string("not allowed");
  esiti[testo].ottenuto = std::string("not allowed");
  esiti[testo].scarto.reset();
  const auto area_testo = esiti[testo].caso.area;
  ASSERT_EQ(esiti[0].caso.area, calc::AreaValidazione::pfd);
  ASSERT_EQ(esiti[1].caso.area, calc::AreaValidazione::pfd);

  for (Lingua l : {Lingua::en, Lingua::it}) {
    const bool it = l == Lingua::it;
    auto s = dossier_validazione(l, l, esiti);
    EXPECT_EQ(a<b::Campi>(s[2], 0).voci[4].valore, "127 / 129");
    const auto& pfd = a<b::Tabella>(s[3], 1);
    EXPECT_EQ(pfd.intestazioni[1], it ? "Caso" : "Case") << pfd.intestazioni[1];
    EXPECT_EQ(pfd.righe[0][1], it ? catalogo[0].descrizioneIt : catalogo[0].descrizione);
    EXPECT_EQ(pfd.righe[0][2], catalogo[0].riferimento);
    EXPECT_EQ(pfd.righe[0][4], it ? "2,000000E+00" : "2.000000E+00");
    EXPECT_EQ(pfd.righe[0][5], it ? "2,5E-01" : "2.5E-01");
    EXPECT_EQ(pfd.righe[0][6], it ? "Non superato" : "Failed");
    EXPECT_EQ(pfd.sfondi[0][6], colore_esadecimale(0xf8d7da));
    EXPECT_EQ(pfd.sfondi[0][4], std::nullopt);
    EXPECT_EQ(pfd.righe[1][4], "—\ndivision by zero");
    EXPECT_EQ(pfd.righe[1][5], "—");
    EXPECT_EQ(pfd.sfondi[2][6], colore_esadecimale(0xd4edda));
    // The text case, found in its area's table.
    std::size_t blocco = 1;
    for (; blocco < s[3].blocchi.size(); blocco += 2) {
      if (a<b::Titolo>(s[3], blocco - 1).testo ==
          testo_traduci(l, std::string("validation.area.") + calc::area_validazione_testo(area_testo))) {
        break;
      }
    }
    const auto& tabella = a<b::Tabella>(s[3], blocco);
    bool trovato = false;
    for (const auto& r : tabella.righe) {
      if (r[0] != esiti[testo].caso.id) continue;
      trovato = true;
      const std::string non_ammesso = testo_traduci(l, "validation.not_allowed");
      EXPECT_EQ(r[3], non_ammesso);
      EXPECT_EQ(r[4], non_ammesso);
      EXPECT_EQ(r[5], "—");
    }
    EXPECT_TRUE(trovato);
    // Derivations are printed as stored in English, in their Italian texts with the comma in Italian.
    EXPECT_EQ(a<b::Tabella>(s[4], 1).righe[0],
              it ? (std::vector<std::string>{catalogo[0].id, "\u03bbDU = 1,0E-6 /h, T1 = 8760 h",
                                             "\u03bbDU\u00b7T1/2 = 1,0E-6 \u00d7 8760 / 2 = 4,380E-3"})
                 : (std::vector<std::string>{catalogo[0].id, catalogo[0].ingressi, catalogo[0].derivazione}));
    ASSERT_EQ(s[5].blocchi.size(), 3u);
    EXPECT_EQ(a<b::Markdown>(s[5], 0).testo.rfind("2 ", 0), 0u) << a<b::Markdown>(s[5], 0).testo;
    EXPECT_EQ(a<b::Elenco>(s[5], 1).voci, (std::vector<std::string>{catalogo[0].id, catalogo[1].id}));
  }
  // One failed case: "1 of 129".
  esiti[1] = calc::validazione_caso_esegui(catalogo[1]);
  auto uno = dossier_validazione(Lingua::en, Lingua::en, esiti);
  EXPECT_EQ(a<b::Markdown>(uno[5], 0).testo.rfind("1 of 129 test cases failed", 0), 0u);
  EXPECT_EQ(a<b::Elenco>(uno[5], 1).voci, (std::vector<std::string>{catalogo[0].id}));
}

// The dossier is offered as evidence for the qualification of the tool: its texts are pinned word for word,
// in English as written for the dossier, and the Italian method keeps every element of the English one.
TEST(DossierValidazione, TestiDelFascicolo) {
  for (const auto& [chiave, testo] : prova::kTestiFascicoloInglese) {
    EXPECT_EQ(testo_traduci(Lingua::en, chiave), testo) << chiave;
  }
  const std::pair<const char*, const char*> italiano[] = {
      {"section.tool_validation", "Validazione dello strumento"},
      {"validation.not_allowed", "non ammesso"},
      {"validation.area.pfd", "PFDavg (bassa domanda)"},
      {"validation.area.pfh", "PFH (alta domanda)"},
      {"validation.area.sif", "Calcolo della SIF e SIL del loop"},
      {"validation.area.unita", "Unit\u00e0 e conversioni"},
      {"validation.area.bande", "Bande SIL"},
      {"validation.area.architettura", "Vincoli architetturali"},
      {"validation.area.lopa", "LOPA"},
      {"validation.area.rischio", "Matrice di rischio"},
      {"validation.area.conformita", "Controlli di conformit\u00e0"},
      {"validation.area.esteso", "Modello di calcolo esteso"},
      {"validation.area.spurio", "Frequenza di intervento spurio"},
  };
  for (const auto& [chiave, testo] : italiano) EXPECT_EQ(testo_traduci(Lingua::it, chiave), testo) << chiave;
  // The Italian method states the pass criterion, the conditions of the comparison with Annex B and that the
  // catalogue is an automated test, as the English one does.
  const std::string metodo = testo_traduci(Lingua::it, "validation.method.text");
  for (const char* parte : {"|ottenuto \u2212 atteso| / |atteso|", "tolleranza", "devono coincidere esattamente",
                            "Allegato B", "\u03bbDD = 0, MTTR = 0", "2oo2", "test automatico"}) {
    EXPECT_NE(metodo.find(parte), std::string::npos) << parte;
  }
  const std::string scopo = testo_traduci(Lingua::it, "validation.scope.text");
  for (const char* parte : {"IEC 61508-3 \u00a77.4.4", "Allegato B", "bande SIL", "matrice di rischio"}) {
    EXPECT_NE(scopo.find(parte), std::string::npos) << parte;
  }
}

// The Italian dossier is one language with one number form: its derivation table has an Italian text for
// every case of the catalogue, with the decimal comma, while the English one keeps the catalogue's texts.
TEST(DossierValidazione, DerivazioniInItalianoConLaVirgola) {
  const auto esiti = calc::validazione_esegui();
  auto derivazioni = [&](Lingua l) {
    auto s = dossier_validazione(l, l, esiti);
    std::vector<std::vector<std::string>> righe;
    for (std::size_t i = 1; i < s[4].blocchi.size(); i += 2) {
      for (const auto& r : a<b::Tabella>(s[4], i).righe) righe.push_back(r);
    }
    return righe;
  };
  const auto en = derivazioni(Lingua::en), it = derivazioni(Lingua::it);
  ASSERT_EQ(it.size(), esiti.size());
  ASSERT_EQ(en.size(), esiti.size());
  std::size_t tradotte = 0;
  for (std::size_t i = 0; i < it.size(); ++i) {
    const auto& caso = esiti[i].caso;
    EXPECT_TRUE(testi_caso_it(caso.id).has_value()) << caso.id << " has no Italian texts";
    EXPECT_EQ(en[i], (std::vector<std::string>{caso.id, caso.ingressi, caso.derivazione}));
    for (std::size_t k : {1u, 2u}) {
      const std::string& t = it[i][k];
      for (std::size_t p = 1; p + 1 < t.size(); ++p) {
        auto cifra = [&](std::size_t q) { return t[q] >= '0' && t[q] <= '9'; };
        // A decimal point between digits, other than in a section number (FDS §5.1, one digit after "§").
        const bool sezione = p >= 3 && t.compare(p - 3, 2, "\u00a7") == 0;
        EXPECT_FALSE(t[p] == '.' && cifra(p - 1) && cifra(p + 1) && !sezione) << caso.id << ": " << t;
      }
      for (const char* inglese : {"Mean over", "/yr", "Either", " with ", " the ", "months", "Table ", "demand",
                                  "device", " and ", "target", "Required", "Severity", "Input", "absent"}) {
        EXPECT_EQ(t.find(inglese), std::string::npos) << caso.id << ": \"" << inglese << "\" in " << t;
      }
    }
    tradotte += it[i][2] != caso.derivazione ? 1 : 0;
  }
  EXPECT_GT(tradotte, 100u);
  EXPECT_EQ(it[0][2], "\u03bbDU\u00b7T1/2 = 1,0E-6 \u00d7 8760 / 2 = 4,380E-3");
}

}  // namespace
}  // namespace qrv::report
