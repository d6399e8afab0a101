// Tables of cases for the SIF and hazard codes, SIFs from matrices and matrix copies, SIF copies, HAZOP
// promotion and LOPA evaluation.
#include <gtest/gtest.h>

#include <cmath>

#include "qrv-base/numero.h"

#include "qrv-db/sif/codici.h"
#include "qrv-db/sif/copia.h"
#include "qrv-db/sif/hazop.h"
#include "qrv-db/sif/lopa.h"
#include "qrv-db/sif/matrici.h"
#include "qrv-db/sif/verifica.h"
#include "qrv-db/tests/sif_supporto.h"

using namespace qrv;
using namespace qrv::db;
using qrv::test::J;

namespace {

// Adds helpers to the shared SIF fixture for the code, matrix and copy tests below.
class SifCodici : public test::SifTest {
 protected:
  // Records a verification and then forces the operational status straight in SQL, so a copy has
  // verification data and a status to reset.
  void registra_e_opera(std::int64_t s) {
    ASSERT_TRUE(verifica_registra(c_, ing1_, s));
    ASSERT_TRUE(c_.esegui_con("UPDATE sif SET status = 'operational' WHERE id = ?1", {s}));
  }
  // Clears both tables so each case's next code depends only on its own codes.
  void svuota() { ASSERT_TRUE(c_.esegui("DELETE FROM sif; DELETE FROM hazard")); }
  // The JSON is built by concatenation, so extra must start with a comma and hold valid members.
  std::int64_t matrice(const std::string& codice, const std::string& extra = "") {
    return inserisci("ce_matrix", R"({"matrix_id":")" + codice + "\"" + extra + "}");
  }
};

// The next code is the highest three-digit number among codes of the form prefix + "SIF" + digits,
// plus one, matched without regard to case. Unprefixed and prefixed families are counted apart, so
// {SIF001, SIF010, AREA1-UNIT2-SIF050} gives SIF011 with no prefix and AREA1-UNIT2-SIF051 with
// that prefix. A padded, short, long, preceded or non-ASCII-digit code is ignored, and after 999
// the number grows to four digits.
TEST_F(SifCodici, NextSifCode) {
  struct Caso {
    std::vector<std::string> codici;
    std::string prefisso, atteso;
  };
  const Caso casi[] = {
      {{}, "", "SIF001"},
      {{"SIF000"}, "", "SIF001"},
      {{"SIF001", "SIF010", "AREA1-UNIT2-SIF050"}, "", "SIF011"},
      {{"SIF001", "SIF010", "AREA1-UNIT2-SIF050"}, "AREA1-UNIT2-", "AREA1-UNIT2-SIF051"},
      {{"SIF001", "SIF010", "AREA1-UNIT2-SIF050"}, "AREA9-UNIT2-", "AREA9-UNIT2-SIF001"},
      {{"sif009"}, "", "SIF010"},
      {{"area1-unit2-sif004"}, "AREA1-UNIT2-", "AREA1-UNIT2-SIF005"},
      {{" SIF020", "SIF20", "SIF0200", "XSIF020", "ABCDEFGHIJK-U-SIF030", "SIF\u0660\u0660\u0669"}, "", "SIF001"},
      {{"SIF005", "SIF001"}, "", "SIF006"},
      {{"SIF998", "SIF999"}, "", "SIF1000"},
  };
  for (const auto& caso : casi) {
    svuota();
    for (const auto& k : caso.codici) sif_grezza(k);
    auto r = sif_codice_prossimo(c_, caso.prefisso);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, caso.atteso) << caso.prefisso << " after " << caso.codici.size() << " codes";
  }
}

// Codes are HZ + three digits with an optional short dash suffix. HZ004-A counts, so the next code
// is HZ005, while HZ003-ABCD is ignored and the next code is HZ001. Lowercase counts too, and
// HZ999 is followed by HZ1000.
TEST_F(SifCodici, NextHazardCode) {
  struct Caso {
    std::vector<std::string> codici;
    std::string atteso;
  };
  const Caso casi[] = {
      {{}, "HZ001"},
      {{"HZ003-A", "HZ007"}, "HZ008"},
      {{"HZ003-ABCD"}, "HZ001"},
      {{"HZ001", "HZ004-A"}, "HZ005"},
      {{"hz002-b"}, "HZ003"},
      {{"HZ999"}, "HZ1000"},
  };
  for (const auto& caso : casi) {
    svuota();
    for (const auto& k : caso.codici) hazard_grezzo(k);
    auto r = hazard_codice_prossimo(c_);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, caso.atteso);
  }
}

// The matrix's sil_target beats the one in the data (2, not 3), with 1 as the default. Blank
// sif_id and title fall back to the next code and "SIF " + the matrix code, and an explicit code
// is uppercased. The matrix's input voting requirement replaces the data's voting. Status, results
// and id in the data are ignored.
TEST_F(SifCodici, SifFromMatrix) {
  struct Caso {
    std::string matrice, dati;
    std::int64_t sil;
    std::string codice, titolo;
  };
  const Caso casi[] = {
      {R"(,"sil_target":2)", R"({"sil_target":3})", 2, "SIF001", "SIF M0"},
      {"", "{}", 1, "SIF002", "SIF M1"},
      {"", R"({"sil_target":3,"title":"Custom"})", 3, "SIF003", "Custom"},
      {"", R"({"sif_id":"   ","title":"  "})", 1, "SIF004", "SIF M3"},
      {R"(,"input_voting_required":"2oo3")",
       R"({"sif_id":"sif050","status":"operational","input_voting":"1oo1","pfd_total":0.1,"id":99,"global_uid":"x"})", 1,
       "SIF050", "SIF M4"},
  };
  int n = 0;
  for (const auto& caso : casi) {
    // Each case gets its own matrix, M0 to M4, with a padded effect description that must arrive
    // trimmed.
    const std::int64_t m = matrice("M" + std::to_string(n++), caso.matrice + R"(,"effect_description":"  Close XV  ")");
    auto id = sif_da_matrice_crea(c_, ing1_, m, J(caso.dati));
    ASSERT_TRUE(id) << caso.dati << ": " << json_scrivi(errore_in_json(id.error()));
    auto s = carica("sif", *id);
    EXPECT_EQ(s["sil_target"], caso.sil) << caso.dati;
    EXPECT_EQ(s["sif_id"], caso.codice) << caso.dati;
    EXPECT_EQ(s["title"], caso.titolo) << caso.dati;
    EXPECT_EQ(s["description"], "Close XV");
    EXPECT_EQ(s["ce_matrix_id"], m);
    EXPECT_EQ(s["status"], "design");
    EXPECT_TRUE(s["pfd_total"].is_null());
    EXPECT_EQ(s["input_voting"], caso.matrice.find("2oo3") == std::string::npos ? "1oo1" : "2oo3");
    EXPECT_NE(s["id"], 99);
  }
  // One SIF per matrix; nothing is written by a refusal.
  const std::int64_t prima = conta("SELECT COUNT(*) FROM sif");
  // Matrix 1 already has SIF001 from the first case, and the error names that SIF.
  EXPECT_EQ(errore_in_json(sif_da_matrice_crea(c_, ing1_, 1, J("{}")).error()),
            Json::parse(R"({"key":"sif.ce_matrix_already_linked","params":{"sif":"SIF001"}})"));
  EXPECT_EQ(errore_in_json(sif_da_matrice_crea(c_, ing1_, 77, J("{}")).error()),
            Json::parse(R"({"key":"db.not_found","params":{"entity":"ce_matrix","id":77}})"));
  EXPECT_EQ(sif_da_matrice_crea(c_, pm_, 1, J("{}")).error().key, "auth.forbidden");
  const std::int64_t libera = matrice("FREE");
  // An explicit code that is taken or malformed is refused, and the unchanged count shows that no
  // refusal wrote a row.
  EXPECT_EQ(sif_da_matrice_crea(c_, ing1_, libera, J(R"({"sif_id":"SIF001"})")).error().key,
            "validation.duplicate_code");
  EXPECT_EQ(sif_da_matrice_crea(c_, ing1_, libera, J(R"({"sif_id":"BAD"})")).error().key, "validation.sif_id_format");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM sif"), prima);
}

// Each copy gets the next free suffix (-CPY, -CPY2, -CPY3), goes back to draft with its approval
// cleared, keeps its other fields and copies its I/O rows in id order. The SIF link stays with the
// original.
TEST_F(SifCodici, MatrixCopy) {
  const std::int64_t m = matrice("CE-010", R"(,"status":"approved","approved_by":1,"approval_date":"2025-01-01",
                                              "sil_target":3,"logic_voting_required":"2oo3")");
  // The rows are inserted in this order, so the copy's id order must give XV-2, PT-1, PT-0.
  for (auto [tipo, tag] : {std::pair{"output", "XV-2"}, {"input", "PT-1"}, {"input", "PT-0"}}) {
    inserisci("ce_io", R"({"matrix_id":)" + std::to_string(m) + R"(,"io_type":")" + tipo + R"(","tag_number":")" + tag +
                           "\"}");
  }
  const std::int64_t s = *sif_da_matrice_crea(c_, ing1_, m, J("{}"));
  const std::vector<std::string> codici = {"CE-010-CPY", "CE-010-CPY2", "CE-010-CPY3"};
  for (const auto& atteso : codici) {
    auto id = ce_matrice_duplica(c_, pm_, m);
    ASSERT_TRUE(id) << json_scrivi(errore_in_json(id.error()));
    auto copia = carica("ce_matrix", *id);
    EXPECT_EQ(copia["matrix_id"], atteso);
    EXPECT_EQ(copia["status"], "draft");
    EXPECT_TRUE(copia["approved_by"].is_null());
    EXPECT_TRUE(copia["approval_date"].is_null());
    EXPECT_EQ(copia["sil_target"], 3);
    EXPECT_EQ(copia["logic_voting_required"], "2oo3");
    std::vector<std::string> tag;
    auto st = c_.prepara("SELECT tag_number FROM ce_io WHERE matrix_id = ?1 ORDER BY id");
    (void)st->lega_tutti({*id});
    while (*st->passo()) tag.push_back(st->testo(0));
    EXPECT_EQ(tag, (std::vector<std::string>{"XV-2", "PT-1", "PT-0"}));
  }
  EXPECT_EQ(carica("sif", s)["ce_matrix_id"], m);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM sif"), 1);

  // The raw insert skips validation to leave matrix_id empty, so its copy is just "-CPY" and has
  // no I/O rows.
  ASSERT_TRUE(c_.esegui("INSERT INTO ce_matrix (global_uid, matrix_id, created_at, updated_at) VALUES ('e', '', 'x', 'x')"));
  auto vuota = ce_matrice_duplica(c_, ing1_, c_.ultimo_rowid());
  ASSERT_TRUE(vuota);
  EXPECT_EQ(carica("ce_matrix", *vuota)["matrix_id"], "-CPY");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM ce_io WHERE matrix_id = " + std::to_string(*vuota)), 0);
  EXPECT_EQ(ce_matrice_duplica(c_, membro_, m).error().key, "auth.forbidden");
  EXPECT_EQ(ce_matrice_duplica(c_, ing1_, 500).error().key, "db.not_found");
}

// The copy takes the next code in the source's prefix family: {SIF002..SIF004} with SIF001 gives
// SIF005, and the AREA1-UNIT2 family gives 008 while SIF009 is ignored. A source outside the
// format, such as X-1, gets the next plain code, SIF003.
TEST_F(SifCodici, SifCopy) {
  struct Caso {
    std::vector<std::string> altri;
    std::string sorgente, atteso;
  };
  const Caso casi[] = {
      {{"SIF002", "SIF003", "SIF004"}, "SIF001", "SIF005"},
      {{"SIF009", "AREA1-UNIT2-SIF003"}, "AREA1-UNIT2-SIF007", "AREA1-UNIT2-SIF008"},
      {{"SIF002"}, "X-1", "SIF003"},
  };
  for (const auto& caso : casi) {
    ASSERT_TRUE(c_.esegui("DELETE FROM sif_device; DELETE FROM sif; DELETE FROM ce_matrix"));
    for (const auto& k : caso.altri) sif_grezza(k);
    const std::int64_t m = matrice("CE-" + caso.sorgente);
    std::int64_t s = 0;
    if (caso.sorgente == "X-1") {
      sif_grezza("X-1");
      s = c_.ultimo_rowid();
    } else {
      // A complete SIF linked to the matrix, verified and made operational, so the copy has a
      // link, results and a status to drop.
      s = sif_completa(caso.sorgente, R"(,"ce_matrix_id":)" + std::to_string(m));
      registra_e_opera(s);
    }
    const auto sorgente_prima = carica("sif", s);
    auto id = sif_duplica(c_, ing2_, s);
    ASSERT_TRUE(id) << caso.sorgente << ": " << json_scrivi(errore_in_json(id.error()));
    auto copia = carica("sif", *id);
    EXPECT_EQ(copia["sif_id"], caso.atteso);
    EXPECT_EQ(copia["title"], sorgente_prima["title"]);
    EXPECT_EQ(copia["input_voting"], sorgente_prima["input_voting"]);
    EXPECT_EQ(copia["status"], "design");
    for (auto k : {"ce_matrix_id", "sil_achieved", "pfd_total", "pfh_total", "rrf_achieved", "spurious_trip_rate"}) {
      EXPECT_TRUE(copia[k].is_null()) << k;
    }
    // The source row must be untouched by the copy.
    EXPECT_EQ(carica("sif", s), sorgente_prima);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM sil_verification WHERE sif_id = " + std::to_string(*id)), 0);
    auto dispositivi = [&](std::int64_t sif) {
      std::vector<std::string> v;
      // Joining the device fields in id order compares the devices and their order in one vector.
      auto st = c_.prepara("SELECT device_id || subsystem || tag_numbers || sort_order FROM sif_device WHERE sif_id = ?1 ORDER BY id");
      (void)st->lega_tutti({sif});
      while (*st->passo()) v.push_back(st->testo(0));
      return v;
    };
    EXPECT_EQ(dispositivi(*id), dispositivi(s));
    EXPECT_EQ(dispositivi(s).size(), caso.sorgente == "X-1" ? 0u : 4u);
  }
  EXPECT_EQ(sif_duplica(c_, pm_, 1).error().key, "auth.forbidden");
  EXPECT_EQ(errore_in_json(sif_duplica(c_, ing1_, 999).error()),
            Json::parse(R"({"key":"db.not_found","params":{"entity":"sif","id":999}})"));
  ASSERT_TRUE(c_.esegui("DELETE FROM sif"));
  // From SIF999 the next code would be SIF1000, which fails the SIF code format, so nothing is
  // copied and the count stays 1.
  sif_grezza("SIF999");
  EXPECT_EQ(sif_duplica(c_, ing1_, c_.ultimo_rowid()).error().key, "validation.sif_id_format");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM sif"), 1);
}

class SifHazop : public test::SifTest {
 protected:
  // Each call makes a new study (HS-1, HS-2, ...), one node and one entry with parameter "flow"
  // and guide word "no". extra must start with a comma.
  std::int64_t voce(const std::string& studio, const std::string& numero, const std::string& nome,
                    const std::string& extra) {
    const std::int64_t st = inserisci("hazop_study", R"({"study_id":"HS-)" + std::to_string(++n_) + R"(","title":")" +
                                                         studio + "\"}");
    const std::int64_t nodo = inserisci("hazop_node", R"({"study_id":)" + std::to_string(st) + R"(,"node_number":")" +
                                                          numero + R"(","name":")" + nome + "\"}");
    return inserisci("hazop_entry", R"({"node_id":)" + std::to_string(nodo) + R"(,"parameter":"flow","guide_word":"no")" +
                                        extra + "}");
  }
  int n_ = 0;
};

// The title is the deviation, or "No / Not Flow" built from the guide word and parameter. The
// description is "Causes: ...\n\nConsequences: ..." when causes are given, else the consequences
// alone. The location is "study / node - name", and the entry gets linked to the new hazard.
TEST_F(SifHazop, PromotionBuildsTheHazardFromTheEntry) {
  struct Caso {
    std::string extra, titolo, descrizione, luogo, livello;
    std::int64_t sil;
  };
  const Caso casi[] = {
      {R"(,"severity":3,"likelihood":2,"possible_causes":" A ","consequences":"B","deviation":"Loss of feed",
          "existing_safeguards":" PSV ")",
       "Loss of feed", "Causes: A\n\nConsequences: B", "Study / N1 - Reactor", "low", 0},
      {R"(,"severity":3,"likelihood":2,"consequences":"B")", "No / Not Flow", "B", "Study / N1 - Reactor", "low", 0},
      {R"(,"severity":3,"likelihood":2,"possible_causes":"A")", "No / Not Flow", "Causes: A\n\nConsequences: ",
       "Study / N1 - Reactor", "low", 0},
  };
  for (const auto& caso : casi) {
    const std::int64_t e = voce("Study", "N1", "Reactor", caso.extra);
    auto id = hazard_da_hazop_crea(c_, pm_, e);
    ASSERT_TRUE(id) << caso.extra << ": " << json_scrivi(errore_in_json(id.error()));
    auto h = carica("hazard", *id);
    EXPECT_EQ(h["title"], caso.titolo);
    EXPECT_EQ(h["description"], caso.descrizione);
    EXPECT_EQ(h["location"], caso.luogo);
    EXPECT_EQ(h["risk_level"], caso.livello);
    EXPECT_EQ(h["sil_target"], caso.sil);
    EXPECT_EQ(h["status"], "draft");
    EXPECT_EQ(h["severity"], 3);
    EXPECT_EQ(carica("hazop_entry", e)["hazard_record_id"], *id);
  }
  // The safeguards arrive trimmed, and the third promotion got the third code.
  EXPECT_EQ(carica("hazard", 1)["existing_safeguards"], "PSV");
  EXPECT_EQ(carica("hazard", 3)["hazard_id"], "HZ003");

  // A blank deviation composes the title; empty location parts keep both separators.
  const std::int64_t e = voce("X", "X", "X", R"(,"severity":1,"likelihood":1)");
  ASSERT_TRUE(c_.esegui_con("UPDATE hazop_entry SET deviation = '   ' WHERE id = ?1", {e}));
  ASSERT_TRUE(c_.esegui("UPDATE hazop_node SET node_number = '', name = ''; UPDATE hazop_study SET title = ''"));
  auto h = carica("hazard", *hazard_da_hazop_crea(c_, ing1_, e));
  EXPECT_EQ(h["title"], "No / Not Flow");
  // With study, node number and name all empty, the separators stay: "" + " / " + "" + " - " + "".
  EXPECT_EQ(h["location"], " /  - ");
}

// Promoting the same entry again updates the title, description and severity of its hazard, but
// keeps the status, location and code, and adds no row (two raw hazards plus one).
TEST_F(SifHazop, PromotingAgainRefreshesTheLinkedHazard) {
  hazard_grezzo("HZ001");
  hazard_grezzo("HZ004-A");
  const std::int64_t e = voce("S", "1", "M", R"(,"severity":2,"likelihood":2,"consequences":"old")");
  const std::int64_t id = *hazard_da_hazop_crea(c_, ing1_, e);
  // After HZ001 and HZ004-A, the next code is HZ005.
  EXPECT_EQ(carica("hazard", id)["hazard_id"], "HZ005");
  ASSERT_TRUE(c_.esegui_con("UPDATE hazop_entry SET consequences = 'new', severity = 4, deviation = 'Blocked' "
                            "WHERE id = ?1", {e}));
  ASSERT_TRUE(c_.esegui_con("UPDATE hazard SET status = 'review', location = 'kept' WHERE id = ?1", {id}));
  auto di_nuovo = hazard_da_hazop_crea(c_, ing1_, e);
  ASSERT_TRUE(di_nuovo);
  EXPECT_EQ(*di_nuovo, id);
  auto h = carica("hazard", id);
  EXPECT_EQ(h["description"], "new");
  EXPECT_EQ(h["severity"], 4);
  EXPECT_EQ(h["title"], "Blocked");
  EXPECT_EQ(h["status"], "review");
  EXPECT_EQ(h["location"], "kept");
  EXPECT_EQ(h["hazard_id"], "HZ005");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM hazard"), 3);
}

// A severity without a likelihood is refused. The role and active-user checks and a missing entry
// give their own errors, and no refusal writes a hazard or links the entry.
TEST_F(SifHazop, RefusalsAndTheRiskMatrix) {
  const std::int64_t senza = voce("S", "1", "M", R"(,"severity":4)");
  EXPECT_EQ(hazard_da_hazop_crea(c_, ing1_, senza).error().key, "hazop.promote_requires_risk");
  EXPECT_EQ(hazard_da_hazop_crea(c_, membro_, senza).error(),
            errore_crea("auth.forbidden").con("roles", "amministratore, project_manager, safety_engineer"));
  EXPECT_EQ(hazard_da_hazop_crea(c_, inattivo_, senza).error().key, "auth.user_not_active");
  EXPECT_EQ(errore_in_json(hazard_da_hazop_crea(c_, ing1_, 404).error()),
            Json::parse(R"({"key":"db.not_found","params":{"entity":"hazop_entry","id":404}})"));
  EXPECT_EQ(conta("SELECT COUNT(*) FROM hazard"), 0);
  EXPECT_TRUE(carica("hazop_entry", senza)["hazard_record_id"].is_null());
  // After HZ999 the next code no longer has the hazard code's form.
  hazard_grezzo("HZ999");
  const std::int64_t oltre = voce("S", "3", "M", R"(,"severity":2,"likelihood":2)");
  EXPECT_EQ(hazard_da_hazop_crea(c_, ing1_, oltre).error().key, "validation.hazard_id_format");
  EXPECT_TRUE(carica("hazop_entry", oltre)["hazard_record_id"].is_null());
  ASSERT_TRUE(c_.esegui("DELETE FROM hazard"));
  // The project's risk matrix decides the hazard's level and SIL target.
  matrice_rischio(5, 4, "very_high", 3);
  // This entry's severity and likelihood fall on the cell set just above, so the hazard takes that
  // cell's level and SIL.
  auto h = carica("hazard", *hazard_da_hazop_crea(c_, ing1_, voce("S", "2", "M", R"(,"severity":5,"likelihood":4)")));
  EXPECT_EQ(h["risk_level"], "very_high");
  EXPECT_EQ(h["sil_target"], 3);
}

class SifLopa : public test::SifTest {};

// The product is the product of the layer PFDs, mitigated is initial times product, and the RRF is
// initial over mitigated, null when mitigated is zero. Acceptable means mitigated is at most the
// target, and is null for a zero target. When not acceptable, the additional PFD is target over
// mitigated (1e-4 / 0.1 = 1e-3, SIL 2).
TEST_F(SifLopa, EvaluationTable) {
  using Opz = std::optional<double>;
  struct Caso {
    double iniziale, target;
    std::vector<double> strati;
    double prodotto, mitigata;
    Opz rrf;
    std::optional<bool> accettabile;
    Opz pfd_aggiuntiva;
    int sil;
  };
  const Caso casi[] = {
      // Above the target by a rounding error only: acceptable through the allowance.
      {0.1, 0.0001, {0.1, 0.01}, 0.001, 0.0001, 1000.0, true, {}, 0},
      {1.0, 0.0001, {0.1}, 0.1, 0.1, 10.0, false, 0.001, 2},
      {1.0, 0.1, {}, 1.0, 1.0, 1.0, false, 0.1, 0},
      {1.0, 0.01, {}, 1.0, 1.0, 1.0, false, 0.01, 1},
      {1.0, 0.0001, {}, 1.0, 1.0, 1.0, false, 0.0001, 3},
      {1.0, 0.00005, {}, 1.0, 1.0, 1.0, false, 0.00005, 4},
      {0.5, 0.0, {0.1}, 0.1, 0.05, 10.0, std::nullopt, {}, 0},
      {0.0, 0.001, {}, 1.0, 0.0, {}, true, {}, 0},
      {2.0, 0.001, {0.5, 0.0}, 0.0, 0.0, {}, true, {}, 0},
  };
  // A missing expectation must be JSON null; otherwise the value must be within a relative 1e-12
  // of it.
  auto vicino = [](const Json& j, Opz atteso) {
    if (!atteso) return j.is_null();
    return j.is_number() && std::fabs(j.get<double>() - *atteso) <= 1e-12 * std::fabs(*atteso);
  };
  int n = 0;
  for (const auto& caso : casi) {
    const std::int64_t s = inserisci("lopa_scenario", R"({"scenario_id":"L)" + std::to_string(n++) +
                                                          R"(","title":"T","severity":3,"initiating_event_frequency":)" +
                                                          numero_testo(caso.iniziale) + R"(,"target_frequency":)" +
                                                          numero_testo(caso.target) + "}");
    // Layers stored in reverse sort order, so the query's order is what lists them.
    for (std::size_t i = 0; i < caso.strati.size(); ++i) {
      inserisci("lopa_layer", R"({"scenario_id":)" + std::to_string(s) + R"(,"layer_type":"bpcs","pfd":)" +
                                  numero_testo(caso.strati[i]) + R"(,"sort_order":)" +
                                  std::to_string(caso.strati.size() - i) + "}");
    }
    auto v = lopa_scenario_valuta(c_, s);
    ASSERT_TRUE(v) << json_scrivi(errore_in_json(v.error()));
    // The evaluation is written and parsed again, so the checks see exactly what the serialised
    // JSON holds.
    const Json j = *json_analizza(json_scrivi(lopa_valutazione_json(*v)));
    const std::string testo = json_scrivi(j);
    // Input frequencies must come back exactly, with no rounding.
    EXPECT_EQ(j["frequenzaIniziale"].get<double>(), caso.iniziale) << testo;
    EXPECT_EQ(j["frequenzaTarget"].get<double>(), caso.target) << testo;
    EXPECT_EQ(j["numeroIpl"], caso.strati.size()) << testo;
    EXPECT_TRUE(vicino(j["pfdIplTotale"], caso.prodotto)) << testo;
    EXPECT_TRUE(vicino(j["frequenzaMitigata"], caso.mitigata)) << testo;
    EXPECT_TRUE(vicino(j["rrfOttenuta"], caso.rrf)) << testo;
    EXPECT_EQ(j["rischioAccettabile"], caso.accettabile ? Json(*caso.accettabile) : Json(nullptr)) << testo;
    EXPECT_TRUE(vicino(j["pfdAggiuntivaRichiesta"], caso.pfd_aggiuntiva)) << testo;
    EXPECT_EQ(j["silRichiesto"], caso.sil) << testo;
    std::vector<std::string> chiavi;
    // The keys must appear in this fixed order, which is not alphabetical.
    for (auto it = j.begin(); it != j.end(); ++it) chiavi.push_back(it.key());
    EXPECT_EQ(chiavi, (std::vector<std::string>{"frequenzaIniziale", "frequenzaTarget", "numeroIpl", "pfdIplTotale",
                                                 "frequenzaMitigata", "rrfOttenuta", "rischioAccettabile",
                                                 "pfdAggiuntivaRichiesta", "silRichiesto"}));
  }
  // An unknown scenario gives not_found with the entity and the id.
  EXPECT_EQ(errore_in_json(lopa_scenario_valuta(c_, 999).error()),
            Json::parse(R"({"key":"db.not_found","params":{"entity":"lopa_scenario","id":999}})"));
}

}  // namespace
