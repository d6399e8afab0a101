// The evaluation reply, the preview and the verification snapshot: every key of every record in its
// order (checked against key lists written out from the record definitions, not from the writer), null
// for absent values, the preview's bands and risk reduction, and the conversion of engine failures.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qrv-db/sif/anteprima.h"
#include "qrv-db/sif/serializza.h"
#include "qrv-db/sif/verifica.h"
#include "qrv-db/tests/sif_supporto.h"

using namespace qrv;
using namespace qrv::db;

namespace {

using Chiavi = std::vector<std::string>;

// Each list gives a record's keys in the order the writer must emit them; the evaluation has
// eleven.
const Chiavi VALUTAZIONE = {"dettaglio", "modalitaDomanda", "etichettaMetrica", "unitaMetrica", "valoreMetrica",
                            "misuraTarget", "intervalloRichiesto", "silProbabilistico", "silArchitetturale", "silLoop",
                            "vincoloDeterminante"};
const Chiavi DETTAGLIO = {"ingresso", "logica", "uscita", "pfhTotale", "pfdTotale", "modello", "spurio"};
const Chiavi SOTTOSISTEMA = {"sottosistema", "voting", "disponibile", "m", "n", "beta", "betaConfigurato",
                             "lambdaDuOra", "lambdaDuFit", "intervalloTestOre", "mttrOreHdm", "qInd",
                             "termineIndipendente", "termineCausaComune", "pfhTermineIndipendente",
                             "pfhTermineCausaComune", "kPfh", "pfhSottosistema", "pfdSottosistema", "espansionePfd",
                             "espansionePfh", "dispositivi", "inSerie", "modello", "esteso", "spurio"};
const Chiavi ESPANSIONE_PFD = {"indipendenteSimbolica", "indipendenteNumerica", "comuneSimbolica", "comuneNumerica",
                               "totaleSimbolica", "totaleNumerica", "qIndNumerica"};
const Chiavi ESPANSIONE_PFH = {"indipendenteSimbolica", "indipendenteNumerica", "comuneSimbolica", "comuneNumerica",
                               "totaleSimbolica", "totaleNumerica", "mttrNumerica"};
const Chiavi DISPOSITIVO = {"nome", "tag", "quantita", "lambdaDuFit", "lambdaDuOra", "intervalloTestOre",
                            "intervalloDiagnosticoOreHdm", "pfhDispositivo", "pfdDispositivo", "lambdaDdFit",
                            "lambdaSafeFit", "coperturaProofTest", "hft"};
const Chiavi ESTESO = {"tempoMissioneOre", "tempoMissioneDichiarato", "mttrOre", "betaD", "coperturaProofTestMedia",
                       "lambdaDdOra", "canali"};
const Chiavi SPURIO_SOTTOSISTEMA = {"m", "n", "beta", "lambdaSOra", "strOra"};
const Chiavi SPURIO = {"calcolabile", "totaleOra", "totaleAnno", "mttrOre", "guastiRilevatiIntervento"};
const Chiavi CONFORMITA = {"esito", "controlli"};
const Chiavi CONTROLLO = {"codice", "riferimento", "esito", "sottosistema", "indiceDispositivo", "messaggio",
                          "parametri"};

// Keys come back in the object's iteration order, so comparing with a list checks the order as
// well as the set of keys.
Chiavi chiavi(const Json& o) {
  Chiavi k;
  for (auto it = o.begin(); it != o.end(); ++it) k.push_back(it.key());
  return k;
}

// Checks one object's keys and recurses into the objects it holds; counts the objects that were present
// (not null) by record, so a test can tell which optional records its fixture reached.
class Verificatore {
 public:
  // Counts, by record name, the objects that passed through oggetto.
  std::map<std::string, int> visti;

  // ASSERT_TRUE in a void helper returns only from the helper: a non-object skips the key check
  // and the count, and the calling test carries on.
  void oggetto(const Json& o, const Chiavi& attese, const std::string& nome, const std::string& percorso) {
    ASSERT_TRUE(o.is_object()) << percorso;
    EXPECT_EQ(chiavi(o), attese) << percorso;
    ++visti[nome];
  }
  // A null optional record is neither checked nor counted.
  void facoltativo(const Json& o, const Chiavi& attese, const std::string& nome, const std::string& percorso) {
    if (!o.is_null()) oggetto(o, attese, nome, percorso);
  }
  // The three subsystems must be objects; only the top-level spurio may be null.
  void valutazione(const Json& v, const std::string& p) {
    oggetto(v, VALUTAZIONE, "valutazione", p);
    const Json& d = v["dettaglio"];
    oggetto(d, DETTAGLIO, "dettaglio", p + ".dettaglio");
    for (auto s : {"ingresso", "logica", "uscita"}) sottosistema(d[s], p + ".dettaglio." + s);
    facoltativo(d["spurio"], SPURIO, "spurio", p + ".dettaglio.spurio");
  }
  void sottosistema(const Json& s, const std::string& p) {
    oggetto(s, SOTTOSISTEMA, "sottosistema", p);
    facoltativo(s["espansionePfd"], ESPANSIONE_PFD, "espansionePfd", p + ".espansionePfd");
    facoltativo(s["espansionePfh"], ESPANSIONE_PFH, "espansionePfh", p + ".espansionePfh");
    facoltativo(s["esteso"], ESTESO, "esteso", p + ".esteso");
    facoltativo(s["spurio"], SPURIO_SOTTOSISTEMA, "spurioSottosistema", p + ".spurio");
    // dispositivi must be an array, possibly empty, and each element is checked as a device
    // record.
    ASSERT_TRUE(s["dispositivi"].is_array());
    for (const auto& d : s["dispositivi"]) oggetto(d, DISPOSITIVO, "dispositivo", p + ".dispositivi[]");
  }
  void conformita(const Json& c, const std::string& p) {
    oggetto(c, CONFORMITA, "conformita", p);
    ASSERT_TRUE(c["controlli"].is_array());
    for (const auto& k : c["controlli"]) {
      oggetto(k, CONTROLLO, "controllo", p + ".controlli[]");
      ASSERT_TRUE(k["parametri"].is_object());
      // prima starts empty, so the first key need only be non-empty; each later key must be
      // strictly greater, which requires sorted, unique parameter names.
      std::string prima;
      for (auto it = k["parametri"].begin(); it != k["parametri"].end(); ++it) {
        // Every parameter value must be written as a string.
        EXPECT_TRUE(it.value().is_string()) << it.key();
        EXPECT_LT(prima, it.key());
        prima = it.key();
      }
    }
  }
};

// Writing and reparsing checks the text a client receives rather than the in-memory Json; on a
// parse failure the test is marked failed and an empty Json is returned.
Json rilettura(const Json& valore) {
  auto j = json_analizza(json_scrivi(valore));
  EXPECT_TRUE(j);
  return j ? *j : Json();
}

class SifValutazione : public test::SifTest {
 protected:
  // An SRS whose demands the SIF does not meet, so the checks report with parameters.
  void srs(std::int64_t sif) {
    inserisci("srs", R"({"sif_id":)" + std::to_string(sif) +
                         R"(,"document_number":"SRS-1","title":"S","sil_requirement":3,"pfd_target":0.0001,
                            "response_time_requirement":2.0,"proof_test_interval":6,"max_spurious_trip_rate":0.0001})");
  }
};

TEST_F(SifValutazione, PreviewWritesEveryKeyInItsOrder) {
  const std::int64_t s = sif_completa();
  srs(s);
  auto a = verifica_calcola(c_, s);
  ASSERT_TRUE(a) << json_scrivi(errore_in_json(a.error()));
  const Json j = rilettura(anteprima_json(*a));
  EXPECT_EQ(chiavi(j), (Chiavi{"silTarget", "valutazione", "conformita", "bande", "rrf"}));
  Verificatore v;
  v.valutazione(j["valutazione"], "valutazione");
  v.conformita(j["conformita"], "conformita");
  // sif_completa has two input rows of one device, one logic row and one output row, giving four
  // devices. Each of the three subsystems gets a PFD expansion, a PFH expansion and a
  // spurious-trip record, plus one spurious record for the whole SIF.
  EXPECT_EQ(v.visti["sottosistema"], 3);
  EXPECT_EQ(v.visti["dispositivo"], 4);
  EXPECT_EQ(v.visti["espansionePfd"], 3);
  EXPECT_EQ(v.visti["espansionePfh"], 3);
  EXPECT_EQ(v.visti["spurio"], 1);
  EXPECT_EQ(v.visti["spurioSottosistema"], 3);
  EXPECT_GE(v.visti["controllo"], 1);
  EXPECT_EQ(v.visti["esteso"], 0);  // simplified model

  // The values are the engine's, written unchanged.
  EXPECT_EQ(j["silTarget"], 2);
  EXPECT_EQ(j["valutazione"]["modalitaDomanda"], "low");
  EXPECT_EQ(j["valutazione"]["etichettaMetrica"], "PFDavg");
  EXPECT_EQ(j["valutazione"]["unitaMetrica"], "");
  EXPECT_EQ(j["valutazione"]["valoreMetrica"].get<double>(), a->valutazione.dettaglio.pfdTotale);
  // For SIL target 2 in low demand the target measure is 0.01, the upper bound of the SIL 2 band
  // below.
  EXPECT_EQ(j["valutazione"]["misuraTarget"].get<double>(), 0.01);
  EXPECT_EQ(j["valutazione"]["dettaglio"]["ingresso"]["dispositivi"][1]["tag"], "PT-102");
  EXPECT_EQ(j["valutazione"]["dettaglio"]["ingresso"]["voting"], "1oo2");
  EXPECT_EQ(j["valutazione"]["dettaglio"]["modello"], "simplified");
  // Low-demand bands: SIL n spans 10^-(n+1) to 10^-n, from 0.01–0.1 for SIL 1 to 1e-5–1e-4 for SIL
  // 4.
  EXPECT_EQ(json_scrivi(j["bande"]),
            R"([{"sil":1,"minimo":0.01,"massimo":0.1},{"sil":2,"minimo":0.001,"massimo":0.01},)"
            R"({"sil":3,"minimo":0.0001,"massimo":0.001},{"sil":4,"minimo":0.00001,"massimo":0.0001}])");
  const double pfd = a->valutazione.dettaglio.pfdTotale;
  ASSERT_GT(pfd, 0.0);
  // The risk reduction factor is the exact reciprocal of the total PFDavg; a PFDavg of 0.002 would
  // give 500.
  EXPECT_EQ(j["rrf"].get<double>(), 1.0 / pfd);
  // The SRS asks for SIL 3, so the outcome is non_conforme.
  EXPECT_EQ(j["conformita"]["esito"], "non_conforme");
}

TEST_F(SifValutazione, HighDemandExtendedModelAndEmptySubsystems) {
  const std::int64_t s = inserisci("sif", R"({"sif_id":"SIF002","title":"T","sil_target":1,"demand_mode":"high",
                                              "pfd_model":"extended","mission_time_years":5})");
  // The _hdm columns give the device's high-demand data: a PFH value, a diagnostic interval and
  // lambda_du.
  const std::int64_t in = dispositivo_dati("input", "TX", 300.0,
                                           R"(,"pfh_value_hdm":3e-7,"diagnostic_test_interval_hours_hdm":1.0,"lambda_du_hdm":300.0)");
  sif_dispositivo(s, in, "input", 0, "TX-1");
  auto a = verifica_calcola(c_, s);
  ASSERT_TRUE(a) << json_scrivi(errore_in_json(a.error()));
  const Json j = rilettura(anteprima_json(*a));
  Verificatore v;
  v.valutazione(j["valutazione"], "valutazione");
  v.conformita(j["conformita"], "conformita");
  // Only one subsystem carries an esteso record; logica, which has no devices, writes null.
  EXPECT_EQ(v.visti["esteso"], 1);
  EXPECT_EQ(v.visti["espansionePfh"], 0);  // the extended model writes no closed formula
  EXPECT_EQ(j["valutazione"]["modalitaDomanda"], "high");
  EXPECT_EQ(j["valutazione"]["etichettaMetrica"], "PFH");
  EXPECT_EQ(j["valutazione"]["unitaMetrica"], "1/h");
  // No risk reduction factor is written in high demand.
  EXPECT_TRUE(j["rrf"].is_null());
  // High-demand bands are PFH per hour: SIL 1 starts at 1e-6, and SIL 4 spans 1e-9 to 1e-8.
  EXPECT_EQ(j["bande"][0]["minimo"].get<double>(), 1e-6);
  EXPECT_EQ(json_scrivi(j["bande"][3]), R"({"sil":4,"minimo":1e-9,"massimo":1e-8})");
  // A subsystem without devices is still written whole.
  const Json& logica = j["valutazione"]["dettaglio"]["logica"];
  // The empty logic subsystem reports itself as not available, with a zero PFD and the default
  // beta 0.05 both as used and as configured.
  EXPECT_EQ(logica["disponibile"], false);
  EXPECT_EQ(json_scrivi(logica["dispositivi"]), "[]");
  EXPECT_EQ(logica["pfdSottosistema"].get<double>(), 0.0);
  EXPECT_EQ(logica["beta"].get<double>(), 0.05);
  EXPECT_EQ(logica["betaConfigurato"].get<double>(), 0.05);
  for (auto k : {"espansionePfd", "espansionePfh", "esteso", "spurio"}) EXPECT_TRUE(logica[k].is_null()) << k;
}

TEST_F(SifValutazione, AbsentAndNonFiniteValuesAreNull) {
  calc::ValutazioneSif v;
  v.valoreMetrica = std::numeric_limits<double>::infinity();
  v.dettaglio.pfdTotale = std::nan("");
  // A default-constructed device leaves its optional fields, such as proof-test coverage, absent.
  v.dettaglio.ingresso.dispositivi.push_back({});
  calc::Conformita c;
  // No subsystem or device index is given, so both are written as null, and the empty parameter
  // map is written as {}.
  calc::controllo_aggiungi(c, "X", "IEC 61511-1 §11.4", calc::Esito::avviso, "m", {});
  // The snapshot writes the evaluation's keys flat at the top level, followed by conformita from
  // the pointer.
  const std::string testo = istantanea_verifica_serializza({v, &c});
  auto j = json_analizza(testo);
  ASSERT_TRUE(j) << testo;
  // The evaluation's eleven keys at the top level, then "conformita".
  Json valutazione = *j;
  // Removing conformita leaves an object shaped like an evaluation, so the same checker applies.
  valutazione.erase("conformita");
  Verificatore ver;
  ver.valutazione(valutazione, "istantanea");
  EXPECT_EQ(chiavi(*j).back(), "conformita");
  EXPECT_EQ(chiavi(*j).size(), 12u);
  ver.conformita((*j)["conformita"], "conformita");
  // Infinity and NaN both become null, since JSON has no literal for them.
  EXPECT_TRUE((*j)["valoreMetrica"].is_null());
  EXPECT_TRUE((*j)["dettaglio"]["pfdTotale"].is_null());
  EXPECT_TRUE((*j)["misuraTarget"].is_null());
  // A default evaluation has no target measure and no architectural SIL, so both are written as
  // null, and vincoloDeterminante defaults to "probability".
  EXPECT_TRUE((*j)["silArchitetturale"].is_null());
  EXPECT_EQ((*j)["vincoloDeterminante"], "probability");
  EXPECT_TRUE((*j)["dettaglio"]["ingresso"]["dispositivi"][0]["coperturaProofTest"].is_null());
  EXPECT_EQ(json_scrivi((*j)["conformita"]["controlli"][0]),
            R"({"codice":"X","riferimento":"IEC 61511-1 §11.4","esito":"avviso","sottosistema":null,)"
            R"("indiceDispositivo":null,"messaggio":"m","parametri":{}})");
  // Both texts share the same evaluation prefix, so cutting the second at the first one's
  // conformita offset isolates its tail: a null pointer writes conformita as null.
  EXPECT_EQ(istantanea_verifica_serializza({v, nullptr}).substr(testo.find(",\"conformita\":")),
            ",\"conformita\":null}");
  // find("IEC") + 3 is the blank inside "IEC 61511-1"; requiring the first blank to be there shows
  // that no separator blanks come before it.
  EXPECT_EQ(testo.find(' '), testo.find("IEC") + 3);  // compact: the only blanks are inside texts
}

// A SIF with no devices and no SRS still evaluates, and silTarget comes from its row.
TEST_F(SifValutazione, WithoutSrsOrDevicesThePreviewStillAnswers) {
  const std::int64_t s = sif();
  auto a = verifica_calcola(c_, s);
  ASSERT_TRUE(a) << json_scrivi(errore_in_json(a.error()));
  const Json j = rilettura(anteprima_json(*a));
  EXPECT_TRUE(j["rrf"].is_null());  // PFDavg 0
  EXPECT_EQ(j["silTarget"], 2);
}

TEST_F(SifValutazione, EngineFailuresBecomeTheirKeys) {
  // Devices without any failure data: the low-demand engine refuses them (a failure the historic engine
  // did not report), the high-demand one misses their PFH.
  struct Caso {
    std::string demand, atteso;
  };
  const Caso casi[] = {
      {"low", R"({"key":"sif.missing_failure_data","params":{"devices":"Acme A, Acme B","subsystem":"input"}})"},
      {"high", R"({"key":"sif.missing_pfh","params":{"devices":"Acme A, Acme B","subsystem":"input"}})"},
  };
  for (const auto& caso : casi) {
    // Clearing the tables lets each case reuse the code SIF001 and start with no devices.
    ASSERT_TRUE(c_.esegui("DELETE FROM sif_device; DELETE FROM sif; DELETE FROM device"));
    const std::int64_t s =
        inserisci("sif", R"({"sif_id":"SIF001","title":"T","sil_target":1,"demand_mode":")" + caso.demand + "\"}");
    // Two devices named alike and one of another name, given in the opposite order.
    const std::int64_t b = dispositivo_dati("input", "B", 0.0);
    const std::int64_t a = dispositivo_dati("input", "A", 0.0);
    sif_dispositivo(s, b, "input");
    sif_dispositivo(s, a, "input");
    sif_dispositivo(s, a, "input");
    auto r = verifica_calcola(c_, s);
    ASSERT_FALSE(r) << caso.atteso;
    EXPECT_EQ(json_scrivi(errore_in_json(r.error())), caso.atteso);
  }
  // Each engine error type maps to its own key; LambdaNegativo carries no params.
  EXPECT_EQ(errore_calcolo_converti(calc::errore_calcolo_crea(calc::TipoErroreCalcolo::LambdaNegativo, {})),
            errore_crea("sif.negative_lambda"));
  // Subsystem index 1 is written as "logic", and the error's dettaglio becomes the voting param.
  calc::ErroreCalcolo voto = calc::errore_calcolo_crea(calc::TipoErroreCalcolo::VotingNonValido, 1);
  voto.dettaglio = "3oo2";
  EXPECT_EQ(json_scrivi(errore_in_json(errore_calcolo_converti(voto))),
            R"({"key":"sif.invalid_voting","params":{"subsystem":"logic","voting":"3oo2"}})");
  EXPECT_EQ(errore_calcolo_converti(calc::errore_calcolo_crea(calc::TipoErroreCalcolo::RisultatoNonValido, {})).key,
            "sif.invalid_result");
}

TEST_F(SifValutazione, SystematicCapabilityOfCompositesComesFromMembers) {
  const std::int64_t m1 = dispositivo_dati("output", "M1", 10.0, R"(,"systematic_capability":3)");
  const std::int64_t m2 = dispositivo_dati("output", "M2", 10.0, R"(,"systematic_capability":2)");
  const std::int64_t m3 = dispositivo_dati("output", "M3", 10.0);
  const std::int64_t proprio = dispositivo_dati("output", "Own", 10.0, R"(,"systematic_capability":4,"is_composite":1)");
  const std::int64_t comp = dispositivo_dati("output", "C", 10.0, R"(,"is_composite":1)");
  const std::int64_t comp_buco = dispositivo_dati("output", "CH", 10.0, R"(,"is_composite":1)");
  const std::int64_t vuoto = dispositivo_dati("output", "CE", 10.0, R"(,"is_composite":1)");
  // Member links here carry only a parent and a child, with no quantity, voting or beta.
  auto membro = [&](std::int64_t padre, std::int64_t figlio) {
    inserisci("device_component", R"({"parent_id":)" + std::to_string(padre) + R"(,"device_id":)" +
                                      std::to_string(figlio) + "}");
  };
  membro(comp, m1);
  membro(comp, m2);
  membro(comp_buco, m1);
  membro(comp_buco, m3);
  membro(proprio, m2);
  using Sc = std::optional<std::uint8_t>;
  // comp's members have 3 and 2, and the lowest, 2, is taken.
  EXPECT_EQ(*capacita_sistematica_leggi(c_, comp), Sc{2});
  // One member without a value (M3) makes the composite's capability unknown, even though M1 has
  // 3.
  EXPECT_EQ(*capacita_sistematica_leggi(c_, comp_buco), std::nullopt);
  // A composite's own stored value of 4 takes precedence over its member's 2.
  EXPECT_EQ(*capacita_sistematica_leggi(c_, proprio), Sc{4});
  // A composite with neither members nor its own value, and a plain device without a value, both
  // give nullopt; an unknown id fails with db.not_found.
  EXPECT_EQ(*capacita_sistematica_leggi(c_, vuoto), std::nullopt);
  EXPECT_EQ(*capacita_sistematica_leggi(c_, m3), std::nullopt);
  EXPECT_EQ(capacita_sistematica_leggi(c_, 9999).error().key, "db.not_found");

  const std::int64_t s = sif();
  // comp_buco is inserted first but with sort_order 1, so the list follows sort order: comp's 2,
  // then nullopt.
  sif_dispositivo(s, comp_buco, "output", 1);
  sif_dispositivo(s, comp, "output", 0);
  auto lista = capacita_sistematiche_sottosistema(c_, s, "output");
  ASSERT_TRUE(lista);
  EXPECT_EQ(*lista, (std::vector<Sc>{Sc{2}, std::nullopt}));
}

}  // namespace
