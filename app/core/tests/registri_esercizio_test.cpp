// Operational statistics through the dispatcher, with today fixed at 2024-03-15: the period and its
// errors, the first day taken from the records, demand and trip rates against the SRS, bypasses, failure
// groups with the observed λDU, and the same figures whether one SIF or all are asked for.
#include <cmath>

#include "app/core/tests/registri_supporto.h"

using namespace qrv;
using namespace qrv::app;
using namespace qrv::app::prova;

namespace {

// Helpers write records straight into the tables and read the statistics as membro_.
class Esercizio : public Registri {
 protected:
  Json statistiche(const Json& filtro) {
    Json r = ok(membro_, "esercizio_statistiche", Json{{"filtro", filtro}});
    EXPECT_TRUE(r.is_array()) << json_scrivi(r);
    return r;
  }
  // Adds sifId to the filter and returns the single entry. If the answer does not have exactly one
  // entry, it returns a null JSON.
  Json di(std::int64_t sif, const Json& filtro = Json::object()) {
    Json f = filtro;
    f["sifId"] = sif;
    Json r = statistiche(f);
    return r.size() == 1 ? r[0] : Json();
  }
  // The outcome defaults to "success", which is not counted as a failed demand.
  void domanda(std::int64_t sif, const char* data, const char* tipo, const char* esito = "success") {
    inserisci("sif_demand", {{"sif_id", sif}, {"event_date", data}, {"event_type", tipo}, {"outcome", esito}});
  }
  // A null chiuso stores a null closed_date, which leaves the failure open. Every failure made
  // here is detected by proof test.
  void guasto(std::int64_t sif, Json dispositivo, const char* tag, const char* data, const char* modo,
              Json chiuso = nullptr) {
    inserisci("sif_failure", {{"sif_id", sif},
                              {"device_id", dispositivo},
                              {"tag_number", tag},
                              {"detected_date", data},
                              {"failure_mode", modo},
                              {"detected_by", "proof_test"},
                              {"closed_date", chiuso}});
  }
  // An end that is null or "" keeps the bypass open whatever stato says, as the Bypasses test
  // shows.
  void bypass(std::int64_t sif, const char* inizio, Json prevista, Json fine, const char* stato = "active") {
    inserisci("sif_bypass", {{"sif_id", sif}, {"start_date", inizio}, {"planned_end_date", prevista},
                             {"end_date", fine}, {"status", stato}});
  }
};

// 2020-03-15 to 2024-03-15 is 4 × 365 + 1 = 1461 days, and 1461 / 365.25 is exactly 4.0 years, so
// every rate divides by 4.
const Json QUATTRO_ANNI{{"dal", "2020-03-15"}, {"al", "2024-03-15"}};  // 1461 days

// With no SIF the answer is an empty array. SIF002 is made first, yet the entry with the trimmed
// code SIF001 (id 2) comes first. With no records, dal and anni are null, al is today and every
// count is zero.
TEST_F(Esercizio, ASifWithoutRecords) {
  EXPECT_EQ(json_scrivi(statistiche(nullptr)), "[]");
  sif("SIF002");
  sif(" SIF001 ", {{"demand_mode", "high"}});
  Json r = statistiche(nullptr);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(json_scrivi(r[0]),
            R"({"sifId":2,"codice":"SIF001","titolo":"Function  SIF001","demandMode":"high","dal":null,"al":"2024-03-15",)"
            R"("anni":null,"domandeReali":0,"domandeFallite":0,"interventiSpuri":0,"interventiManuali":0,"prove":0,)"
            R"("frequenzaDomanda":null,"frequenzaSpuria":null,"domandaSrs":null,"spurioSrs":null,"domandaSuperata":false,)"
            R"("spurioSuperato":false,"oltreBassaDomanda":false,"bypass":0,"bypassAttivi":0,"bypassScaduti":0,"guasti":[]})");
  EXPECT_EQ(r[1]["codice"], "SIF002");
  // An unknown sifId is refused as not found instead of giving an empty array.
  EXPECT_EQ(testo(membro_, "esercizio_statistiche", Json{{"filtro", {{"sifId", 999}}}}),
            R"({"key":"db.not_found","params":{"entity":"sif","id":999}})");
  EXPECT_EQ(testo(inattivo_, "esercizio_statistiche", Json::object()), NON_ATTIVO);
}

TEST_F(Esercizio, Period) {
  const std::int64_t s = sif("SIF001");
  domanda(s, "2024-03-01", "real_demand");
  domanda(s, "2024-03-02", "real_demand");
  // A one-day period counts that day's demand but has no length, so anni is null. A blank dal
  // falls back to the first record, 03-01. A dal with a time is cut to its date and a null al
  // becomes today, giving 14 / 365.25 ≈ 0.0383 years and both demands. A dal after al or after
  // today is an order error, and any form other than YYYY-MM-DD is a date error.
  struct Caso {
    Json filtro;
    const char* atteso;  // "dal|al|anni|domandeReali", or the error
  } casi[] = {
      {{{"dal", "2024-03-01"}, {"al", "2024-03-01"}}, "\"2024-03-01\"|\"2024-03-01\"|null|1"},
      {{{"dal", "   "}, {"al", "2024-03-01"}}, "\"2024-03-01\"|\"2024-03-01\"|null|1"},
      {{{"dal", "2024-03-01T22:00"}, {"al", nullptr}}, "\"2024-03-01\"|\"2024-03-15\"|0.038329911019849415|2"},
      {{{"dal", "2024-03-02"}, {"al", "2024-03-01"}},
       R"({"key":"validation.date_order","params":{"after":"dal","field":"al"}})"},
      {{{"dal", "2024-03-16"}}, R"({"key":"validation.date_order","params":{"after":"dal","field":"al"}})"},
      {{{"dal", "15/03/2024"}}, R"({"key":"validation.date","params":{"field":"dal"}})"},
      {{{"al", "2024-3-1"}}, R"({"key":"validation.date","params":{"field":"al"}})"},
  };
  for (const auto& k : casi) {
    Json f = k.filtro;
    f["sifId"] = s;
    auto r = come(membro_, "esercizio_statistiche", Json{{"filtro", f}});
    // Errors come back as text and are compared whole with the expected key.
    if (r.tipo != Tipo::json) {
      EXPECT_EQ(r.testo, k.atteso) << json_scrivi(k.filtro);
      continue;
    }
    Json e = (*json_analizza(r.testo))[0];
    EXPECT_EQ(json_scrivi(e["dal"]) + "|" + json_scrivi(e["al"]) + "|" + json_scrivi(e["anni"]) + "|" +
                  json_scrivi(e["domandeReali"]),
              k.atteso)
        << json_scrivi(k.filtro);
  }
}

TEST_F(Esercizio, FirstDayFromTheEarliestRecord) {
  const std::int64_t s = sif("SIF001");
  // Only a completed validation with a date sets the first day, and its time is dropped.
  inserisci("sil_validation", {{"sif_id", s}, {"status", "completed"}, {"validation_date", "2022-03-15T09:00:00Z"}});
  inserisci("sil_validation", {{"sif_id", s}, {"status", "completed"}, {"validation_date", nullptr}});
  // This pending validation is earlier but does not count.
  inserisci("sil_validation", {{"sif_id", s}, {"status", "pending"}, {"validation_date", "2021-01-01"}});
  // Empty and impossible dates neither set the first day nor count as demands.
  domanda(s, "", "real_demand");
  domanda(s, "2021-13-01", "real_demand");
  domanda(s, "2023-05-01", "real_demand");
  Json e = di(s);
  EXPECT_EQ(e["dal"], "2022-03-15");
  // 2022-03-15 to 2024-03-15 is 731 days, crossing 29 February 2024.
  EXPECT_DOUBLE_EQ(e["anni"].get<double>(), 731 / 365.25);
  EXPECT_EQ(e["domandeReali"], 1);  // the undated ones count nowhere
  // A proof test, a failure or a bypass that is earlier moves the first day.
  inserisci("proof_test", {{"sif_id", s}, {"test_date", "2022-01-10"}, {"next_test_date", "2023-01-10"}});
  EXPECT_EQ(di(s)["dal"], "2022-01-10");
  bypass(s, "2021-06-01", nullptr, "2021-06-02");
  EXPECT_EQ(di(s)["dal"], "2021-06-01");
}

// Six real demands fall inside the period, with both ends included. d[3] is the last digit of the
// year, so only 2021-01-01 is "partial", the one failed demand.
TEST_F(Esercizio, RatesAgainstTheSrs) {
  const std::int64_t s = sif("SIF001");
  for (const char* d : {"2020-03-15", "2021-01-01", "2022-01-01", "2023-01-01", "2024-01-01", "2024-03-15"}) {
    domanda(s, d, "real_demand", d[3] == '1' ? "partial" : "success");
  }
  domanda(s, "2020-03-14", "real_demand");  // the day before the period
  domanda(s, "2022-06-01", "spurious_trip");
  domanda(s, "2023-06-01", "spurious_trip");
  domanda(s, "2023-07-01", "manual_trip");
  domanda(s, "2023-08-01", "test");
  // Over 4.0 years there are 6 / 4 = 1.5 demands and 2 / 4 = 0.5 spurious trips a year. Manual
  // trips and tests are counted separately and enter neither rate.
  Json e = di(s, QUATTRO_ANNI);
  EXPECT_EQ(e["anni"], 4.0);
  EXPECT_EQ(e["domandeReali"], 6);
  EXPECT_EQ(e["domandeFallite"], 1);
  EXPECT_EQ(e["interventiSpuri"], 2);
  EXPECT_EQ(e["interventiManuali"], 1);
  EXPECT_EQ(e["prove"], 1);
  EXPECT_EQ(e["frequenzaDomanda"], 1.5);
  EXPECT_EQ(e["frequenzaSpuria"], 0.5);
  EXPECT_EQ(e["oltreBassaDomanda"], true);  // no demand mode counts as low demand
  EXPECT_EQ(e["domandaSuperata"], false);   // no SRS
  struct Caso {
    const char* modo;
    double domanda_srs, spurio_srs;
    bool domanda_superata, spurio_superato, oltre_bassa;
  } casi[] = {
      {"low", 1.5, 0.5, false, false, true},
      {"high", 1.4, 0.4, true, true, false},
  };
  // Each pass replaces the SRS, so only one row is read. A rate equal to the SRS figure is not
  // exceeded (low, 1.5 against 1.5), while a higher rate is (high, 1.5 against 1.4). 1.5 demands a
  // year is flagged as beyond low demand in low mode but not in high mode.
  for (const auto& k : casi) {
    sql("DELETE FROM srs");
    sql("UPDATE sif SET demand_mode = ?1", {std::string(k.modo)});
    inserisci("srs", {{"sif_id", s}, {"document_number", "SRS-1"}, {"title", "t"}, {"sil_requirement", 1},
                      {"pfd_target", 0.01}, {"response_time_requirement", 1.0}, {"proof_test_interval", 12},
                      {"demand_rate", k.domanda_srs}, {"max_spurious_trip_rate", k.spurio_srs}});
    e = di(s, QUATTRO_ANNI);
    EXPECT_EQ(e["domandaSrs"], k.domanda_srs);
    EXPECT_EQ(e["domandaSuperata"], k.domanda_superata) << k.modo;
    EXPECT_EQ(e["spurioSuperato"], k.spurio_superato) << k.modo;
    EXPECT_EQ(e["oltreBassaDomanda"], k.oltre_bassa) << k.modo;
  }
}

TEST_F(Esercizio, Bypasses) {
  const std::int64_t s = sif("SIF001");
  bypass(s, "2023-12-01", "2024-03-14", "", "closed");  // open whatever its status, and overdue
  bypass(s, "2023-12-01", "2024-03-15", nullptr);       // due today: not overdue
  bypass(s, "2023-12-01", "2024-01-15", "2024-01-15");  // started before, ended inside: overlaps
  bypass(s, "2023-12-01", nullptr, "2023-12-31");       // ended the day before the first day
  bypass(s, "2024-03-01", nullptr, "2024-03-02");       // started after the last day
  // The period runs from 2024-01-01 to 2024-02-29, and today is 2024-03-15. The first three
  // bypasses overlap the period and are counted; the last two fall wholly outside it. The two with
  // no end are active, and only the one planned to end on 03-14, before today, is overdue.
  Json e = di(s, {{"dal", "2024-01-01"}, {"al", "2024-02-29"}});
  EXPECT_EQ(e["bypassAttivi"], 2);
  EXPECT_EQ(e["bypassScaduti"], 1);
  EXPECT_EQ(e["bypass"], 3);
}

// Failures are grouped by device, and those without a device by trimmed tag.
TEST_F(Esercizio, FailureGroups) {
  const std::int64_t s = sif("SIF001");
  const std::int64_t d = inserisci("device", {{"device_type", "input"}, {"manufacturer", " Acme"}, {"model", "PT-9 "},
                                              {"sil_capable", 2}, {"lambda_du", 500.0}});
  const std::int64_t senza_dati = inserisci("device", {{"device_type", "output"}, {"manufacturer", "Valv"},
                                                       {"model", "XV"}, {"sil_capable", 2}, {"lambda_du", nullptr}});
  // d is held twice in input and once in output, so its group's quantity is 3.
  riga("sif_device", {{"sif_id", s}, {"device_id", d}, {"subsystem", "input"}, {"quantity", 2}});
  // The same device once more in another subsystem (a combination the rules would question, which the
  // count must still add up).
  sql("INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem, quantity) VALUES (?1, ?2, ?3, 'output', 1)",
      {uuid_v7_genera(), s, d});
  // This failure is closed, so it is not open, and its empty tag does not split it from d's other
  // failures.
  guasto(s, d, "", "2021-01-01", "safe_detected", "2021-01-05");
  guasto(s, d, "PT-101", "2021-02-01", "dangerous_undetected");
  for (const char* data : {"2021-03-01", "2022-01-01", "2022-02-01", "2023-01-01", "2023-02-01", "2024-01-01"}) {
    guasto(s, d, "PT-102", data, "dangerous_undetected", "2024-02-01");
  }
  guasto(s, d, "PT-100", "2020-03-14", "dangerous_undetected");  // before the period: not even open
  guasto(s, nullptr, "TT-1", "2022-05-01", "dangerous_detected");
  // It joins the "TT-1" group despite the leading blank. An empty closed_date counts as open, so
  // the group has two open failures.
  guasto(s, nullptr, " TT-1", "2022-04-01", "safe_undetected", "");
  guasto(s, nullptr, "", "2022-04-01", "safe_undetected");
  // A device without lambda_du still gets an observed rate, but there is no design value for it to
  // exceed.
  guasto(s, senza_dati, "", "2022-04-01", "dangerous_undetected");
  Json g = di(s, QUATTRO_ANNI)["guasti"];
  // The expected order is the two groups without a device (empty tag, then TT-1), then d, then
  // senza_dati.
  ASSERT_EQ(g.size(), 4u) << json_scrivi(g);
  EXPECT_EQ(json_scrivi(g[0]),
            R"({"deviceId":null,"dispositivo":"","tag":"","quantita":1,"dangerousDetected":0,"dangerousUndetected":0,)"
            R"("safeDetected":0,"safeUndetected":1,"aperti":1,"lambdaDuProgetto":null,"lambdaDuOsservato":null,)"
            R"("lambdaDuSuperato":false})");
  // Tags that differ by a blank make one group, tagged as its first failure stored it.
  EXPECT_EQ(g[1]["tag"], "TT-1");
  EXPECT_EQ(g[1]["dangerousDetected"], 1);
  EXPECT_EQ(g[1]["safeUndetected"], 1);
  EXPECT_EQ(g[1]["aperti"], 2);
  EXPECT_EQ(g[2]["deviceId"], d);
  EXPECT_EQ(g[2]["dispositivo"], "Acme PT-9");
  EXPECT_EQ(g[2]["tag"], "PT-101");
  EXPECT_EQ(g[2]["quantita"], 3);
  EXPECT_EQ(g[2]["safeDetected"], 1);
  // One PT-101 and six PT-102 failures count; PT-100 is before the period.
  EXPECT_EQ(g[2]["dangerousUndetected"], 7);
  // Only PT-101 is still open.
  EXPECT_EQ(g[2]["aperti"], 1);
  EXPECT_EQ(g[2]["lambdaDuProgetto"], 500.0);
  // The rate is in FIT per hour: 7 failures × 10^9 over 3 units × 4 years × 8766 hours (365.25 ×
  // 24). That is about 66,500, well above the design value of 500.
  EXPECT_DOUBLE_EQ(g[2]["lambdaDuOsservato"].get<double>(), 7e9 / (3 * 4 * 8766.0));
  EXPECT_EQ(g[2]["lambdaDuSuperato"], true);
  EXPECT_EQ(g[3]["deviceId"], senza_dati);
  EXPECT_EQ(g[3]["quantita"], 1);
  EXPECT_TRUE(g[3]["lambdaDuProgetto"].is_null());
  EXPECT_FALSE(g[3]["lambdaDuOsservato"].is_null());
  EXPECT_EQ(g[3]["lambdaDuSuperato"], false);

  // Two dangerous undetected failures a year of a device held three times: 2 × 10^9 / (3 × 8766) FIT.
  sql("DELETE FROM sif_failure WHERE tag_number IN ('PT-101', 'PT-102')");
  // d's remaining failure is safe detected, so only these eight count as dangerous undetected: 8 ×
  // 10^9 / (3 × 4 × 8766).
  for (const char* data : {"2021-03-01", "2022-01-01", "2022-02-01", "2023-01-01", "2023-02-01", "2024-01-01",
                           "2024-02-01", "2024-03-01"}) {
    guasto(s, d, "PT-102", data, "dangerous_undetected");
  }
  EXPECT_DOUBLE_EQ(di(s, QUATTRO_ANNI)["guasti"][2]["lambdaDuOsservato"].get<double>(), 2e9 / (3 * 8766.0));
}

// The operating experience example printed in the IEC guide: four years of a low demand SIF whose final
// element is two valves in 1oo2; the guide's figures are the ones the statistics tab shows.
TEST_F(Esercizio, WorkedExampleOfTheIecGuide) {
  const std::int64_t s = sif("SIF001", {{"demand_mode", "low"}});
  inserisci("srs", {{"sif_id", s}, {"document_number", "SRS-1"}, {"title", "t"}, {"sil_requirement", 2},
                    {"pfd_target", 0.005}, {"response_time_requirement", 1.0}, {"proof_test_interval", 12},
                    {"demand_rate", 0.1}, {"max_spurious_trip_rate", 0.5}});
  const std::int64_t valvola = inserisci("device", {{"device_type", "output"}, {"manufacturer", "V"}, {"model", "XV"},
                                                    {"sil_capable", 2}, {"lambda_du", 500.0}});
  riga("sif_device", {{"sif_id", s}, {"device_id", valvola}, {"subsystem", "output"}, {"quantity", 2}});
  domanda(s, "2021-05-10", "real_demand");
  domanda(s, "2023-02-20", "real_demand");
  domanda(s, "2022-08-01", "spurious_trip");
  guasto(s, valvola, "XV-101", "2022-11-15", "dangerous_undetected", "2022-11-16");

  // 2020-01-01 to 2024-01-01 includes 29 February 2020, giving 1461 days, which is 4.0 years.
  Json e = di(s, {{"dal", "2020-01-01"}, {"al", "2024-01-01"}});  // 1461 days
  EXPECT_EQ(e["anni"], 4.0);
  // Two demands over 4 years gives 0.5, above the SRS figure of 0.1. One spurious trip gives 0.25,
  // below 0.5. A rate of 0.5 a year stays within low demand.
  EXPECT_EQ(e["frequenzaDomanda"], 0.5);
  EXPECT_EQ(e["frequenzaSpuria"], 0.25);
  EXPECT_EQ(e["domandaSuperata"], true);
  EXPECT_EQ(e["spurioSuperato"], false);
  EXPECT_EQ(e["oltreBassaDomanda"], false);
  ASSERT_EQ(e["guasti"].size(), 1u);
  const Json& valvole = e["guasti"][0];
  EXPECT_EQ(valvole["quantita"], 2);
  // The guide prints one decimal, as the screen does.
  EXPECT_EQ(std::round(valvole["lambdaDuOsservato"].get<double>() * 10) / 10, 14259.6);
  EXPECT_EQ(valvole["lambdaDuSuperato"], true);
}

// Each SIF differs in its demand date, device lambda and quantity. SIF003 also has a proof test in
// 2019 that moves its first day.
TEST_F(Esercizio, AllSifsGiveWhatEachGivesAlone) {
  std::vector<std::int64_t> sif_ids;
  for (int i = 1; i <= 3; ++i) {
    const std::int64_t s = sif("SIF00" + std::to_string(i));
    sif_ids.push_back(s);
    domanda(s, i == 2 ? "2022-01-01" : "2023-01-01", "real_demand");
    bypass(s, "2023-06-01", "2023-06-05", nullptr);
    const std::int64_t d = inserisci("device", {{"device_type", "input"}, {"manufacturer", "M"},
                                                {"model", std::to_string(i)}, {"sil_capable", 2}, {"lambda_du", 10.0 * i}});
    riga("sif_device", {{"sif_id", s}, {"device_id", d}, {"subsystem", "input"}, {"quantity", i}});
    guasto(s, d, "", "2023-02-01", "dangerous_undetected");
    guasto(s, nullptr, "X", "2023-03-01", "safe_detected");
  }
  inserisci("proof_test", {{"sif_id", sif_ids[2]}, {"test_date", "2019-05-01"}, {"next_test_date", "2020-05-01"}});
  // Both with no filter and with a dal, each entry of the all-SIF answer must match, as text, the
  // answer for that SIF alone.
  for (const Json& filtro : {Json::object(), Json{{"dal", "2022-06-01"}}}) {
    Json tutte = statistiche(filtro);
    ASSERT_EQ(tutte.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(json_scrivi(tutte[i]), json_scrivi(di(sif_ids[i], filtro)));
  }
}

}  // namespace
