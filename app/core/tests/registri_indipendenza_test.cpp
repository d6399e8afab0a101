// The independence check of assessments through the dispatcher: how the assessor is found (by user id, or
// by name with Unicode lower-casing, users in id order, display name before login name), which records of
// the scope count at which stage, and the order and roles of the involvements.
#include <map>

#include "app/core/tests/registri_supporto.h"

using namespace qrv;
using namespace qrv::app;
using namespace qrv::app::prova;

namespace {

class Indipendenza : public Registri {
 protected:
  void SetUp() override {
    Registri::SetUp();
    const std::int64_t a = ing_.id, altro = pm_.id;
    const std::int64_t h1 = inserisci("hazard", {{"hazard_id", "HZ001"}, {"title", "h"}, {"severity", 3}, {"likelihood", 3},
                                                  {"risk_level", "high"}, {"sil_target", 1}, {"created_by", a}});
    inserisci("hazard", {{"hazard_id", "HZ002"}, {"title", "h"}, {"severity", 3}, {"likelihood", 3},
                         {"risk_level", "high"}, {"sil_target", 1}, {"reviewed_by", a}});
    const std::int64_t ce = inserisci("ce_matrix", {{"matrix_id", "CE1"}, {"hazard_id", h1}});
    sif1_ = inserisci("sif", {{"sif_id", "SIF001"}, {"title", "t"}, {"sil_target", 1}, {"ce_matrix_id", ce},
                              {"created_by", a}, {"updated_by", a}});
    sif2_ = inserisci("sif", {{"sif_id", "SIF002"}, {"title", "t"}, {"sil_target", 1}, {"created_by", altro}});
    const Json srs{{"title", "s"}, {"sil_requirement", 1}, {"pfd_target", 0.01}, {"response_time_requirement", 1.0},
                   {"proof_test_interval", 12}};
    Json s1 = srs, s2 = srs;
    s1.update(Json{{"sif_id", sif1_}, {"document_number", "SRS-001"}, {"approved_by", a}});
    s2.update(Json{{"sif_id", sif2_}, {"document_number", "SRS-002"}, {"created_by", a}});
    inserisci("srs", s2);
    inserisci("srs", s1);
    const Json ver{{"sif_id", sif1_}, {"pfd_calculated", 0.01}, {"sil_achieved", 1}, {"verification_date", "2024-01-01"}};
    Json vecchia = ver, corrente = ver;
    vecchia.update(Json{{"revision_number", 1}, {"is_current", 0}, {"approved_by", a}});
    corrente.update(Json{{"revision_number", 2}, {"is_current", 1}, {"verified_by", a}});
    inserisci("sil_verification", vecchia);
    const std::int64_t v2 = inserisci("sil_verification", corrente);
    const Json scenario{{"title", "l"}, {"initiating_event_frequency", 0.1}, {"severity", 3}, {"target_frequency", 1e-4},
                        {"created_by", a}};
    Json l1 = scenario, l2 = scenario;
    l1["scenario_id"] = "LS1";
    l2["scenario_id"] = "LS2";
    const std::int64_t ls1 = inserisci("lopa_scenario", l1);
    inserisci("lopa_scenario", l2);
    inserisci("lopa_layer", {{"scenario_id", ls1}, {"layer_type", "sis"}, {"pfd", 0.01}, {"linked_sif_id", sif1_}});
    id_ = {{"sif", std::to_string(sif1_)}, {"ver", std::to_string(v2)}, {"hz1", std::to_string(h1)},
           {"ls1", std::to_string(ls1)}};
  }
  std::string verifica(const Json& valutazione) {
    Json dati{{"title", " Stage check "}};
    dati.update(valutazione);
    return testo(membro_, "fsa_indipendenza", Json{{"id", riga("fs_assessment", dati)}});
  }
  std::string coinvolto(const char* entita, const std::string& id, const char* codice, const char* ruolo) {
    return std::string(R"({"entita":")") + entita + R"(","id":)" + id + R"(,"codice":")" + codice + R"(","ruolo":")" +
           ruolo + "\"}";
  }
  std::int64_t sif1_ = 0, sif2_ = 0;
  std::map<std::string, std::string> id_;
};

TEST_F(Indipendenza, ScopeOfAnAssessmentByUserId) {
  const std::string sif = coinvolto("sif", id_["sif"], "SIF001", "created_by") + "," +
                          coinvolto("sif", id_["sif"], "SIF001", "updated_by");
  const std::string srs = coinvolto("srs", "2", "SRS-001", "approved_by");
  const std::string ver = coinvolto("sil_verification", id_["ver"], "SIF001 rev. 2", "verified_by");
  const std::string testa = R"({"fsaId":)";
  const std::string coda = R"(,"titolo":"Stage check","utenteId":)" + std::to_string(ing_.id) +
                           R"(,"utente":"Name eng","daNome":false,"coinvolgimenti":[)";
  // Stage 3 on SIF001: its own records only, the superseded revision not counted.
  std::string r = verifica({{"stage", 3}, {"assessor_user_id", ing_.id}, {"sif_id", sif1_}});
  EXPECT_EQ(r.substr(r.find(",\"stage\"")), R"(,"stage":3)" + coda + sif + "," + srs + "," + ver + "]}");
  EXPECT_EQ(r.substr(0, testa.size()), testa);
  // Stage 1 adds the hazard of the SIF's matrix and the scenarios that name the SIF.
  r = verifica({{"stage", 1}, {"assessor_user_id", ing_.id}, {"sif_id", sif1_}});
  EXPECT_EQ(r.substr(r.find(",\"stage\"")), R"(,"stage":1)" + coda + sif + "," + srs + "," + ver + "," +
                                                 coinvolto("hazard", id_["hz1"], "HZ001", "created_by") + "," +
                                                 coinvolto("lopa_scenario", id_["ls1"], "LS1", "created_by") + "]}");
}

TEST_F(Indipendenza, AssessorFoundByName) {
  // The whole project at stage 2: SIFs, every SRS in number order, current revisions; no hazards.
  std::string r = verifica({{"stage", 2}, {"lead_assessor", "  NAME ENG "}});
  EXPECT_NE(r.find(R"("utenteId":)" + std::to_string(ing_.id) + R"(,"utente":"Name eng","daNome":true)"),
            std::string::npos)
      << r;
  Json j = *json_analizza(r);
  std::vector<std::string> codici;
  for (const auto& c : j["coinvolgimenti"]) codici.push_back(c["codice"].get<std::string>() + "/" + c["ruolo"].get<std::string>());
  EXPECT_EQ(codici, (std::vector<std::string>{"SIF001/created_by", "SIF001/updated_by", "SRS-001/approved_by",
                                              "SRS-002/created_by", "SIF001 rev. 2/verified_by"}));

  // A login name in another letter case; limited to SIF002.
  j = *json_analizza(verifica({{"stage", 2}, {"lead_assessor", "ENG"}, {"sif_id", sif2_}}));
  EXPECT_EQ(j["utenteId"], ing_.id);
  EXPECT_EQ(j["coinvolgimenti"].size(), 1u);

  // Unicode lower-casing, not the C locale's.
  const Attore elodie = utente("elodie", {"safety_engineer"});
  sql("UPDATE user_profile SET display_name = 'Élodie Ünal' WHERE id = ?1", {elodie.id});
  sql("UPDATE sif SET updated_by = ?1 WHERE id = ?2", {elodie.id, sif2_});
  j = *json_analizza(verifica({{"stage", 4}, {"lead_assessor", "ÉLODIE ÜNAL"}}));
  EXPECT_EQ(j["utenteId"], elodie.id);
  EXPECT_EQ(j["utente"], "Élodie Ünal");

  // Users in id order, each by display name then login name: the earlier user's login wins over the
  // later user's display name.
  const Attore primo = utente("dana", {"team_member"});
  const Attore secondo = utente("other", {"team_member"});
  sql("UPDATE user_profile SET display_name = 'Dana' WHERE id = ?1", {secondo.id});
  sql("UPDATE sif SET created_by = ?1, updated_by = ?2 WHERE id = ?3", {primo.id, secondo.id, sif2_});
  j = *json_analizza(verifica({{"stage", 4}, {"lead_assessor", "DANA"}}));
  EXPECT_EQ(j["utenteId"], primo.id);
  EXPECT_EQ(j["coinvolgimenti"][0]["ruolo"], "created_by");
}

TEST_F(Indipendenza, NoFinding) {
  const Json casi[] = {
      {{"stage", 3}, {"assessor_user_id", 999}, {"lead_assessor", "Name eng"}},  // the id wins, and names nobody
      {{"stage", 3}, {"lead_assessor", "   "}},
      {{"stage", 3}, {"lead_assessor", "Nobody"}},
      {{"stage", 3}, {"assessor_user_id", membro_.id}},  // took no part
      {{"stage", 2}, {"assessor_user_id", ing_.id}, {"sif_id", sif2_}, {"lead_assessor", "x"}},
  };
  sql("UPDATE srs SET created_by = NULL WHERE sif_id = ?1", {sif2_});
  // A dangling user id (a row that came from elsewhere) is not a failure either.
  sql("PRAGMA foreign_keys = OFF");
  for (const auto& k : casi) EXPECT_EQ(verifica(k), "null") << json_scrivi(k);
  EXPECT_EQ(testo(membro_, "fsa_indipendenza", Json{{"id", 999}}),
            R"({"key":"db.not_found","params":{"entity":"fs_assessment","id":999}})");
  EXPECT_EQ(testo(inattivo_, "fsa_indipendenza", Json{{"id", 1}}), NON_ATTIVO);
}

}  // namespace
