// The register summary of the dashboard through the dispatcher, with today fixed at 2024-03-15: the reply's
// shape, zones below their security level, risks by level and in each finding list, SIFs without a
// released program, independence findings and overdue audits.
#include "app/core/tests/registri_supporto.h"

using namespace qrv;
using namespace qrv::app;
using namespace qrv::app::prova;

namespace {

// Adds a summary call, a raw writer of cyber risks and a list flattener, so each test seeds rows
// directly and reads back only the summary.
class Riepilogo : public Registri {
 protected:
  // Asked as the team member with no arguments; ok() also expects a JSON reply.
  Json riepilogo() { return ok(membro_, "registri2_riepilogo", Json::object()); }
  // Countermeasures default to a non-blank value, so only cases passing another value reach the
  // missing-countermeasure list; the review date is a Json so a case can pass null, empty, a date
  // or a timestamp.
  std::int64_t rischio(const char* numero, const char* stato, const char* livello, const char* residuo,
                       Json riesame, const char* contromisure = "Firewall") {
    return inserisci("cyber_risk", {{"risk_number", numero}, {"threat", "Threat " + std::string(numero)},
                                    {"status", stato}, {"risk_level", livello}, {"residual_risk_level", residuo},
                                    {"review_date", riesame}, {"countermeasures", contromisure}});
  }
  // Keeps reply order, so each comparison also checks how the summary sorts its lists.
  static std::vector<std::string> numeri(const Json& lista, const char* chiave = "numero") {
    std::vector<std::string> out;
    for (const auto& e : lista) out.push_back(e[chiave].get<std::string>());
    return out;
  }
  using Numeri = std::vector<std::string>;
};

// Compared as text, so key order and the empty objects and arrays are part of the expected shape.
TEST_F(Riepilogo, AnEmptyProject) {
  EXPECT_EQ(json_scrivi(riepilogo()),
            R"({"cyber":{"zone":0,"condotti":0,"rischi":0,"rischiAperti":0,"perLivello":{},"perLivelloResiduo":{},)"
            R"("zoneSl":[],"residuoAlto":[],"senzaContromisure":[],"senzaRiesame":[],"riesameScaduto":[]},)"
            R"("sifSenzaProgramma":[],"indipendenza":[],"audit":[]})");
  EXPECT_EQ(testo(inattivo_, "registri2_riepilogo", Json::object()), NON_ATTIVO);
}

// Only rows that include the SIS and fall short of their target are listed: C1 reached 2 of 3, Z3
// reached none; Z1 holds no SIS and Z2 meets its target. Rows without a kind report "zone".
TEST_F(Riepilogo, ZonesBelowTheirTarget) {
  inserisci("cyber_zone", {{"code", "Z1"}, {"name", "Office"}, {"includes_sis", 0}, {"security_level_target", 2},
                           {"security_level_achieved", nullptr}});
  const std::int64_t c1 = inserisci("cyber_zone", {{"code", "C1"}, {"name", "Link"}, {"kind", "conduit"}, {"includes_sis", 1},
                                                   {"security_level_target", 3}, {"security_level_achieved", 2}});
  inserisci("cyber_zone", {{"code", "Z2"}, {"name", "SIS"}, {"includes_sis", 1}, {"security_level_target", 3},
                           {"security_level_achieved", 3}});
  const std::int64_t z3 = inserisci("cyber_zone", {{"code", "Z3"}, {"name", "Safety"}, {"includes_sis", 1},
                                                   {"security_level_target", 2}, {"security_level_achieved", nullptr}});
  Json c = riepilogo()["cyber"];
  EXPECT_EQ(c["zone"], 3);
  EXPECT_EQ(c["condotti"], 1);
  EXPECT_EQ(json_scrivi(c["zoneSl"]),
            R"([{"id":)" + std::to_string(c1) + R"(,"codice":"C1","nome":"Link","tipo":"conduit","slTarget":3,"slRaggiunto":2},)" +
                R"({"id":)" + std::to_string(z3) + R"(,"codice":"Z3","nome":"Safety","tipo":"zone","slTarget":2,"slRaggiunto":null}])");
}

// All six count as risks and three are open, but closed CR-001 drops out of both tallies and every
// list: perLivello sums to five, and CR-003 and CR-004, with no residual level, fall under the
// empty key.
TEST_F(Riepilogo, RisksByLevelAndFinding) {
  rischio("CR-001", "closed", "very_high", "very_high", nullptr, "");
  rischio("CR-002", "mitigated", "medium", "high", "2024-03-15");
  // Countermeasures made only of spaces count as missing.
  const std::int64_t r3 = rischio("CR-003", "open", "very_high", "", nullptr, "  ");
  rischio("CR-004", "open", "low", "", "2024-03-14");
  rischio("CR-005", "accepted", "low", "low", "2024-03-14T10:00:00Z");
  rischio("CR-006", "open", "high", "medium", "");
  Json c = riepilogo()["cyber"];
  EXPECT_EQ(c["rischi"], 6);
  EXPECT_EQ(c["rischiAperti"], 3);
  EXPECT_EQ(json_scrivi(c["perLivello"]), R"({"high":1,"low":2,"medium":1,"very_high":1})");
  EXPECT_EQ(json_scrivi(c["perLivelloResiduo"]), R"({"":2,"high":1,"low":1,"medium":1})");
  // Only the open very_high CR-003 without residual level is listed; mitigated CR-002 with a high
  // residual is not.
  EXPECT_EQ(numeri(c["residuoAlto"]), (Numeri{"CR-003"}));
  EXPECT_EQ(numeri(c["senzaContromisure"]), (Numeri{"CR-003"}));
  // Null and empty review dates both count as missing.
  EXPECT_EQ(numeri(c["senzaRiesame"]), (Numeri{"CR-003", "CR-006"}));
  // A date or timestamp on the day before today is overdue whatever the status, open or accepted;
  // CR-002, due today, is not.
  EXPECT_EQ(numeri(c["riesameScaduto"]), (Numeri{"CR-004", "CR-005"}));
  EXPECT_EQ(c["riesameScaduto"][1]["reviewDate"], "2024-03-14T10:00:00Z");
  EXPECT_EQ(json_scrivi(c["residuoAlto"][0]), R"({"id":)" + std::to_string(r3) +
                                                  R"(,"numero":"CR-003","minaccia":"Threat CR-003","stato":"open",)"
                                                  R"("livello":"very_high","livelloResiduo":"","reviewDate":null})");
}

// Audits not yet completed with a planned date before today, and audits whose follow-up is before
// today, are listed in insertion order; a planned date of today (AUD-002), a completed audit's old
// planned date (AUD-003) and a closed audit (AUD-005) are not.
TEST_F(Riepilogo, OverdueAudits) {
  struct Caso {
    const char* numero;
    const char* stato;
    Json prevista, seguito;
  } casi[] = {
      {"AUD-001", "in_progress", "2024-03-14", nullptr},      {"AUD-002", "planned", "2024-03-15", nullptr},
      {"AUD-003", "completed", "2020-01-01", nullptr},        {"AUD-004", "completed", nullptr, "2024-03-14T23:00"},
      {"AUD-005", "closed", "2020-01-01", "2020-01-01"},      {"AUD-006", "planned", "2024-02-01", "2024-03-20"},
  };
  for (const auto& k : casi) {
    inserisci("fs_audit", {{"audit_number", k.numero}, {"title", "Audit"}, {"status", k.stato},
                           {"planned_date", k.prevista}, {"follow_up_date", k.seguito}});
  }
  Json a = riepilogo()["audit"];
  ASSERT_EQ(a.size(), 3u) << json_scrivi(a);
  EXPECT_EQ(json_scrivi(a[0]),
            R"({"id":1,"numero":"AUD-001","titolo":"Audit","stato":"in_progress","data":"2024-03-14","motivo":"planned_overdue"})");
  EXPECT_EQ(a[1]["numero"], "AUD-004");
  // The follow-up timestamp is reported as its date part.
  EXPECT_EQ(a[1]["data"], "2024-03-14");
  EXPECT_EQ(a[1]["motivo"], "follow_up_overdue");
  EXPECT_EQ(a[2]["numero"], "AUD-006");
}

// SIF001 is linked only to a tested program and SIF004 to none, so both are listed; SIF002 has a
// released program and SIF003, still in design, is left out.
TEST_F(Riepilogo, SifsWithoutAReleasedProgramAndIndependence) {
  const std::int64_t solo_testato = sif("SIF001", {{"status", "operational"}});
  const std::int64_t rilasciato = sif("SIF002", {{"status", "operational"}});
  sif("SIF003", {{"status", "design"}});
  const std::int64_t senza = sif("SIF004", {{"status", "validation"}});
  const std::int64_t testato = inserisci("application_program", {{"code", "P1"}, {"name", "n"}, {"status", "tested"}});
  const std::int64_t uscito = inserisci("application_program", {{"code", "P2"}, {"name", "n"}, {"status", "released"}});
  // Links are written by raw SQL with fresh global ids, two rows in one statement.
  sql("INSERT INTO application_program_sif (global_uid, application_program_id, sif_id) VALUES (?1, ?2, ?3), (?4, ?5, ?6)",
      {uuid_v7_genera(), testato, solo_testato, uuid_v7_genera(), uscito, rilasciato});
  // Only the assessment whose assessor took part in the SIFs is flagged.
  riga("fs_assessment", {{"stage", 3}, {"title", "FSA 3"}, {"assessor_user_id", admin_.id}});
  riga("fs_assessment", {{"stage", 2}, {"title", "FSA 2"}, {"assessor_user_id", membro_.id}});
  Json r = riepilogo();
  EXPECT_EQ(numeri(r["sifSenzaProgramma"], "codice"), (Numeri{"SIF001", "SIF004"}));
  EXPECT_EQ(json_scrivi(r["sifSenzaProgramma"][1]),
            R"({"sifId":)" + std::to_string(senza) + R"(,"codice":"SIF004","titolo":"Function SIF004","stato":"validation"})");
  // The administrator created and last edited the four SIFs; the team member took no part.
  ASSERT_EQ(r["indipendenza"].size(), 1u);
  EXPECT_EQ(r["indipendenza"][0]["titolo"], "FSA 3");
  // Four SIFs, each created and last edited by the assessor: eight involvements.
  EXPECT_EQ(r["indipendenza"][0]["coinvolgimenti"].size(), 8u);
}

}  // namespace
