// The SRS chapter: the long-text rule, the groups always printed, the SIF's devices, the SRS-related
// checks only, the revision history, the cross references and the workflow pairs.
#include <gtest/gtest.h>

#include "qrv-report/sezioni/sif/srs.h"
#include "qrv-report/tests/supporto.h"

namespace qrv::report {
namespace {

namespace b = pdf::blocco;

// Eleven column names that campo_testo_lungo must treat as long text, then ten it must not; each
// failed expectation prints the name that broke it.
TEST(CampoTestoLungo, Terminazioni) {
  for (const char* lungo : {"safety_function_description", "functional_requirement", "bypass_requirements",
                            "process_conditions", "process_hazards", "trip_settings", "output_actions",
                            "fail_safe_state", "diagnostic_testing", "maintenance_procedure", "acceptance_criteria"}) {
    EXPECT_TRUE(campo_testo_lungo(lungo)) << lungo;
  }
  for (const char* corto : {"input_range", "humidity_range", "sil_requirement", "temperature_range",
                            "partial_stroke_testing", "response_time_requirement", "demand_rate", "energize_to_trip",
                            "dangerous_output_combinations", "operating_modes"}) {
    EXPECT_FALSE(campo_testo_lungo(corto)) << corto;
  }
  // Column counts are summed over every group of gruppi_srs: 14 groups holding 51 columns in all,
  // so adding or removing a group or a column means changing both numbers.
  std::size_t colonne = 0;
  for (const auto& g : gruppi_srs()) colonne += g.colonne.size();
  EXPECT_EQ(gruppi_srs().size(), 14u);
  EXPECT_EQ(colonne, 51u);
}

class SezioneSrs : public prova::ProgettoReport {
 protected:
  // Creates SIF001 with SIL target 2 and one device per subsystem (input, logic, output), each
  // linked by a sif_device row; returns the SIF's row id.
  std::int64_t sif_con_dispositivi() {
    auto s = inserisci("sif", R"({"sif_id":"SIF001","title":"High pressure trip","sil_target":2})");
    // tipo fills both device_type and subsystem; extra must begin with a comma, because it is
    // pasted straight after the subsystem value and an empty extra closes the object there.
    auto collega = [&](const char* tipo, double lambda, const std::string& extra) {
      auto d = inserisci("device", std::string(R"({"device_type":")") + tipo +
                                       R"(","manufacturer":"Acme","model":"M","sil_capable":3,"lambda_du":)" +
                                       std::to_string(lambda) + R"(,"test_interval":12})");
      inserisci("sif_device", R"({"sif_id":)" + std::to_string(s) + R"(,"device_id":)" + std::to_string(d) +
                                  R"(,"subsystem":")" + tipo + "\"" + extra + "}");
    };
    // Only the input link carries tag and trip data, which CapitoloCompleto expects as the first
    // row of the inputs table.
    collega("input", 300, R"(,"tag_numbers":"PT-1","trip_condition":"HH","trip_value":2.5,"safe_state":"Trip")");
    collega("logic", 20, "");
    collega("output", 500, R"(,"tag_numbers":"XV-1")");
    return s;
  }
  // Both language slots of the context get the same language and the parameters are empty; on
  // error a failure is recorded with the error as JSON and an empty vector returned, so callers'
  // size assertions stop the test before any indexing.
  std::vector<pdf::SezionePdf> genera(Lingua l = Lingua::en) {
    auto r = sezione_srs_document(ContestoSezione{c_, l, l}, Json::object());
    EXPECT_TRUE(r) << (r ? "" : json_scrivi(errore_in_json(r.error())));
    return r ? std::move(*r) : std::vector<pdf::SezionePdf>{};
  }
  // Heading texts of one level, in block order.
  static std::vector<std::string> titoli(const pdf::SezionePdf& s, std::uint8_t livello) {
    std::vector<std::string> out;
    for (const auto& bl : s.blocchi) {
      if (auto t = std::get_if<b::Titolo>(&bl); t && t->livello == livello) out.push_back(t->testo);
    }
    return out;
  }
  // The first table whose first header equals intestazione, or nullptr; at(0) throws on a table
  // without headers.
  static const b::Tabella* tabella_con(const pdf::SezionePdf& s, std::string_view intestazione) {
    for (const auto& bl : s.blocchi) {
      if (auto t = std::get_if<b::Tabella>(&bl); t && t->intestazioni.at(0) == intestazione) return t;
    }
    return nullptr;
  }
};

// No SRS row: one section with the chapter title and no page break, while asking for SRS id 5,
// which does not exist, fails with db.not_found.
TEST_F(SezioneSrs, SenzaSrsUnaNota) {
  auto s = genera();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].titolo, "Safety Requirements Specification");
  EXPECT_FALSE(s[0].nuova_pagina);
  // Called directly instead of through genera, since genera would record the expected error as a
  // failure.
  auto r = sezione_srs_document(ctx(), *json_analizza(R"({"srs":5})"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "db.not_found");
}

TEST_F(SezioneSrs, CapitoloCompleto) {
  auto sif = sif_con_dispositivi();
  // process_hazards holds only blanks and a newline, so it must count as empty; trip_settings is
  // filled, which brings in the inputs group.
  auto srs = inserisci("srs", R"({"sif_id":)" + std::to_string(sif) +
                                  R"(,"document_number":"SRS-001","title":"HP trip","sil_requirement":2,"pfd_target":0.001,"response_time_requirement":2,"proof_test_interval":12,"process_hazards":"  \n ")"
                                  R"(,"trip_settings":"**12 bar**"})");
  inserisci("srs_cross_reference", R"({"srs_id":)" + std::to_string(srs) +
                                       R"(,"reference_type":"pid","reference_number":"P-1","reference_title":"Drum"})");
  // No WHERE clause: every srs row gets the reviewer, and only one exists here.
  ASSERT_TRUE(c_.esegui_con("UPDATE srs SET reviewed_by = ?1, review_date = '2026-02-03'", {admin_.id}));
  auto s = genera();
  ASSERT_EQ(s.size(), 1u);
  const auto& c = s[0];
  EXPECT_EQ(c.titolo, "SRS-001 — HP trip");
  EXPECT_TRUE(c.nuova_pagina);
  // The first block is the boxes, whose third holds the SIF code.
  EXPECT_EQ(std::get<b::Riquadri>(c.blocchi[0]).voci[2].valore, "SIF001");
  // Empty requirements: only the groups whose columns always hold a value, plus the inputs group of the
  // filled trip settings; a blank long text counts as empty.
  const auto& l = Lingua::en;
  EXPECT_EQ(titoli(c, 2), (std::vector<std::string>{testo_traduci(l, "section.srsDemand"), testo_traduci(l, "section.inputs"),
                                                    testo_traduci(l, "section.srsOutputsLogic"),
                                                    testo_traduci(l, "section.srsTesting"),
                                                    testo_traduci(l, "entity.srs_cross_reference")}));
  const auto* ingressi = tabella_con(c, "Tag");
  ASSERT_NE(ingressi, nullptr);
  // The second cell is compared with itself, so any value passes; trip_value 2.5 must print as
  // "2.500".
  EXPECT_EQ(ingressi->righe.at(0), (std::vector<std::string>{"PT-1", ingressi->righe[0][1], "HH", "2.500", "Trip"}));
  auto t3 = titoli(c, 3);
  EXPECT_NE(std::find(t3.begin(), t3.end(), "Inputs (SIF001)"), t3.end());
  EXPECT_NE(std::find(t3.begin(), t3.end(), "Outputs (SIF001)"), t3.end());
  // Only the SRS-related checks.
  const auto* controlli = tabella_con(c, "Check");
  ASSERT_NE(controlli, nullptr);
  ASSERT_FALSE(controlli->righe.empty());
  for (const auto& r : controlli->righe) {
    EXPECT_FALSE(r[0].starts_with("Minimum hardware fault tolerance")) << r[0];
    EXPECT_FALSE(r[0].starts_with("Systematic capability")) << r[0];
  }
  const auto* riferimenti = tabella_con(c, "Reference type");
  ASSERT_NE(riferimenti, nullptr);
  EXPECT_EQ(riferimenti->righe[0][1], "P-1");
  // The last block is the workflow pair: reviewer name and review date joined by a blank.
  const auto& flusso = std::get<b::Campi>(c.blocchi.back()).voci;
  ASSERT_EQ(flusso.size(), 1u);
  EXPECT_EQ(flusso[0].valore, admin_.nome + " 2026-02-03");

  // A revision of a user who is gone shows no author; the date alone without a reviewer.
  ASSERT_TRUE(c_.esegui_con("INSERT INTO srs_revision (global_uid, srs_id, revision_number, revision_date, "
                            "revision_description, created_at, updated_at) VALUES ('r1', ?1, '02', '2026-02-01', "
                            "'Trip value', 'x', 'x')",
                            {srs}));
  // With the reviewer cleared, the workflow shows the date alone, in Italian as 03/02/2026 for
  // 2026-02-03.
  ASSERT_TRUE(c_.esegui("UPDATE srs SET reviewed_by = NULL"));
  auto dopo = genera(Lingua::it);
  // The revision table is found by its translated first header; its third cell, the author, is
  // expected empty.
  const auto* revisioni = tabella_con(dopo[0], testo_traduci(Lingua::it, "field.srs_revision.revision_number"));
  ASSERT_NE(revisioni, nullptr);
  EXPECT_EQ(revisioni->righe[0][2], "");
  EXPECT_EQ(std::get<b::Campi>(dopo[0].blocchi.back()).voci.at(0).valore, "03/02/2026");
  const auto* ingressi_it = tabella_con(dopo[0], "Tag");
  ASSERT_NE(ingressi_it, nullptr);
  // Same trip value in Italian: decimal comma, "2,500".
  EXPECT_EQ(ingressi_it->righe[0][3], "2,500");
}

// The target of a high-demand SIF is a frequency: its SRS names it PFH in both languages, as its
// compliance line does; a low-demand SIF's stays PFD.
TEST_F(SezioneSrs, BersaglioPfhPerLaDomandaAlta) {
  // No demand_mode on the first SIF, "high" on the second; each gets its own SRS with the same
  // target 0.000001.
  auto bassa = inserisci("sif", R"({"sif_id":"SIF001","title":"Low","sil_target":2})");
  auto alta = inserisci("sif", R"({"sif_id":"SIF005","title":"High","sil_target":2,"demand_mode":"high"})");
  for (auto [sif, numero] : {std::pair{bassa, "SRS-001"}, std::pair{alta, "SRS-005"}}) {
    inserisci("srs", R"({"sif_id":)" + std::to_string(sif) + R"(,"document_number":")" + numero +
                         R"(","title":"t","sil_requirement":2,"pfd_target":0.000001,"response_time_requirement":2,"proof_test_interval":12})");
  }
  for (Lingua l : {Lingua::en, Lingua::it}) {
    auto s = genera(l);
    // The low-demand SIF's chapter is expected first, the high-demand one second.
    ASSERT_EQ(s.size(), 2u);
    auto etichette = [&](const pdf::SezionePdf& c) {
      std::vector<std::string> out;
      // Labels of the second block, the Campi holding the requirement fields.
      for (const auto& v : std::get<b::Campi>(c.blocchi.at(1)).voci) out.push_back(v.etichetta);
      return out;
    };
    const auto e_bassa = etichette(s[0]), e_alta = etichette(s[1]);
    const std::string pfd = testo_traduci(l, "field.srs.pfd_target");
    EXPECT_NE(std::find(e_bassa.begin(), e_bassa.end(), pfd), e_bassa.end());
    EXPECT_EQ(std::find(e_alta.begin(), e_alta.end(), pfd), e_alta.end());
    // The PFH label is checked as literal text in each language, not through a catalogue key.
    const std::string pfh = l == Lingua::it ? "PFH obiettivo" : "PFH target";
    EXPECT_NE(std::find(e_alta.begin(), e_alta.end(), pfh), e_alta.end()) << s[1].titolo;
  }
}

}  // namespace
}  // namespace qrv::report
