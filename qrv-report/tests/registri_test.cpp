// The register sections: the SIL verification overview (two current revisions, missing revision, the
// colours), the proof test register against a fixed clock, and the document register.
#include <gtest/gtest.h>

#include "qrv-base/uuid.h"
#include "qrv-report/sezioni/registri.h"
#include "qrv-report/tests/supporto.h"

namespace qrv::report {
namespace {

namespace b = pdf::blocco;

// Wraps colore_esadecimale so that an expected background can be written as one hex literal and
// compared directly with the optional colours in a table's sfondi.
std::optional<pdf::Colore> C(std::uint32_t rgb) { return colore_esadecimale(rgb); }

// Fixture on top of the report project fixture: one helper runs a register section and hands back
// its table, and the other seeds sil_verification rows straight through SQL.
class Registri : public prova::ProgettoReport {
 protected:
  // Runs a section with empty parameters and returns the table that must be the first block of its
  // only section. The sections are moved into the caller's tenuta so the returned reference stays
  // valid while the test reads it. On an error, a section count other than one, or a first block
  // that is not a table, an expectation fails and a shared empty table comes back, so the caller's
  // later size assertions fail instead of indexing into nothing.
  const b::Tabella& tabella(FunzioneSezione f, std::vector<pdf::SezionePdf>& tenuta) {
    auto r = f(ctx(), Json::object());
    EXPECT_TRUE(r) << (r ? "" : json_scrivi(errore_in_json(r.error())));
    static const b::Tabella vuota{};
    if (!r || r->size() != 1) return vuota;
    tenuta = std::move(*r);
    // These register sections are expected to continue on the current page rather than force a
    // break.
    EXPECT_FALSE(tenuta[0].nuova_pagina);
    const auto* t = std::get_if<b::Tabella>(&tenuta[0].blocchi.at(0));
    EXPECT_NE(t, nullptr);
    return t ? *t : vuota;
  }
  // The fixed columns give pfd 0.001, sil_achieved 2 and a verification date. altre_colonne and
  // valori each begin with a comma and must list the same number of items in the same order,
  // because they are spliced into the column list and the VALUES list. The uuid, SIF id and
  // revision number are bound as ?1 to ?3.
  void revisione(std::int64_t sif, int numero, const std::string& altre_colonne, const std::string& valori) {
    ASSERT_TRUE(c_.esegui_con("INSERT INTO sil_verification (global_uid, sif_id, revision_number, pfd_calculated, "
                              "sil_achieved, verification_date, created_at, updated_at" + altre_colonne +
                                  ") VALUES (?1, ?2, ?3, 0.001, 2, '2026-03-01', 'x', 'x'" + valori + ")",
                              {uuid_v7_genera(), sif, static_cast<std::int64_t>(numero)}));
  }
};

// With no rows, each of the three registers still yields one titled section whose single block is
// a note rather than a table.
TEST_F(Registri, SenzaRigheUnaNota) {
  const std::pair<FunzioneSezione, const char*> casi[] = {
      {sezione_verifications_overview, "SIL verification overview"},
      {sezione_proof_tests_register, "Proof test register"},
      {sezione_documents_register, "Document register"}};
  for (const auto& [f, titolo] : casi) {
    auto r = f(ctx(), Json::object());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].titolo, titolo);
    ASSERT_EQ((*r)[0].blocchi.size(), 1u);
    EXPECT_EQ(std::get<b::Nota>((*r)[0].blocchi[0]).testo, "No items.");
  }
}

TEST_F(Registri, PanoramicaVerifiche) {
  auto a = inserisci("sif", R"({"sif_id":"SIF001","title":"A","sil_target":3})");
  auto senza = inserisci("sif", R"({"sif_id":"SIF002","title":"B","sil_target":2})");
  auto piena = inserisci("sif", R"({"sif_id":"SIF003","title":"C","sil_target":3})");
  // sil_achieved is set after the insert. SIF002 gets neither an achieved value nor any revision.
  ASSERT_TRUE(c_.esegui_con("UPDATE sif SET sil_achieved = 2 WHERE id = ?1", {a}));
  ASSERT_TRUE(c_.esegui_con("UPDATE sif SET sil_achieved = 4 WHERE id = ?1", {piena}));
  // Two current revisions of SIF001 (as a pull may leave them): the higher one is shown.
  revisione(a, 1, ", approved, sil_by_probability, sil_architecture, probability_metric_value", ", 1, 3, 3, 5e-4");
  revisione(a, 2, ", approved, sil_by_probability, sil_architecture, probability_metric_value", ", 0, 0, 0, 1.5e-3");
  revisione(piena, 1, ", approved, sil_by_probability, is_current", ", 1, 3, 0");  // history only
  revisione(piena, 2, ", approved, sil_by_probability, probability_metric_value", ", 1, 4, 2");
  std::vector<pdf::SezionePdf> s;
  const auto& t = tabella(sezione_verifications_overview, s);
  ASSERT_EQ(t.righe.size(), 3u);
  EXPECT_EQ(t.intestazioni[8], "Current revision");
  // Columns 4 to 9 show revision 2's values: probability and architecture 0 as "SIL 0" and "Not
  // allowed", metric 1.50E-03, revision 2, approval "No". None of revision 1's values appear.
  EXPECT_EQ(t.righe[0], (std::vector<std::string>{"SIF001", "A", "Low Demand Mode", "SIL 3", "SIL 0", "Not allowed", "SIL 2",
                                                  "1.50E-03", "2", "No"}));
  EXPECT_EQ(t.sfondi[0][3], C(0xffe5b4));
  EXPECT_EQ(t.sfondi[0][6], C(0xf8d7da));
  EXPECT_EQ(t.sfondi[0][9], C(0xf8d7da));
  // A SIF without a revision shows em dashes in the verification columns and an empty approval
  // cell. Those cells get no background, but its target cell is still coloured.
  EXPECT_EQ(t.righe[1], (std::vector<std::string>{"SIF002", "B", "Low Demand Mode", "SIL 2", "—", "—", "—", "—", "—", ""}));
  EXPECT_EQ(t.sfondi[1][3], C(0xfff3cd));
  EXPECT_EQ(t.sfondi[1][6], std::nullopt);
  EXPECT_EQ(t.sfondi[1][9], std::nullopt);
  // An integer metric value is printed as a real; achieved above target is green.
  EXPECT_EQ(t.righe[2][4], "SIL 4");
  // Revision 2 of SIF003 sets no sil_architecture, so that cell falls back to an em dash.
  EXPECT_EQ(t.righe[2][5], "—");
  EXPECT_EQ(t.righe[2][7], "2.00E+00");
  EXPECT_EQ(t.righe[2][9], "Yes");
  EXPECT_EQ(t.sfondi[2][6], C(0xd4edda));
  EXPECT_EQ(t.sfondi[2][9], C(0xd4edda));
  (void)senza;
}

TEST_F(Registri, ProveScaduteControOrologioFisso) {
  prova::OrologioFisso orologio;  // today is 2026-03-10
  auto s = inserisci("sif", R"({"sif_id":"SIF001","title":"High pressure trip","sil_target":1})");
  // Writes the same esito into all three check fields, and adds performed_by only when esecutore
  // is set.
  auto prova = [&](const char* data, const char* prossima, int esito, bool esecutore) {
    std::string r = R"({"sif_id":)" + std::to_string(s) + R"(,"test_date":")" + data + R"(","next_test_date":")" +
                    prossima + R"(")";
    // The result follows the three checks.
    for (auto k : {"sensor_trigger_test_ok", "final_element_trigger_test_ok", "loop_sicurezza_test_ok"}) {
      r += std::string(R"(,")") + k + R"(":)" + std::to_string(esito);
    }
    if (esecutore) r += R"(,"performed_by":)" + std::to_string(admin_.id);
    inserisci("proof_test", r + "}");
  };
  prova("2026-01-03", "2026-03-10", 1, true);
  prova("2026-01-02", "2026-03-09", 0, false);
  // The next test date is deliberately not zero-padded.
  prova("2026-01-01", "2026-3-1", 1, false);
  std::vector<pdf::SezionePdf> tenuta;
  const auto& t = tabella(sezione_proof_tests_register, tenuta);
  ASSERT_EQ(t.righe.size(), 3u);
  // The first column joins the SIF code and title with an em dash.
  EXPECT_EQ(t.righe[0][0], "SIF001 — High pressure trip");
  EXPECT_EQ(t.righe[0][3], "Yes");
  EXPECT_EQ(t.righe[0][7], admin_.nome);
  // Without performed_by, the performer cell is empty.
  EXPECT_EQ(t.righe[1][7], "");
  const std::vector<std::optional<pdf::Colore>> prossime{t.sfondi[0][2], t.sfondi[1][2], t.sfondi[2][2]};
  // Against the fixed clock, the next date equal to today gets no colour, the day before gets
  // 0xf8d7da, and the unpadded date gets none.
  EXPECT_EQ(prossime, (std::vector<std::optional<pdf::Colore>>{std::nullopt, C(0xf8d7da), std::nullopt}));
  // The result cell follows the outcome: a passed test (row 0) gets 0xd4edda and a failed one (row
  // 1) gets 0xf8d7da.
  EXPECT_EQ(t.sfondi[0][3], C(0xd4edda));
  EXPECT_EQ(t.sfondi[1][3], C(0xf8d7da));
}

// Obsolete documents stay in the register. Rows come back in document_number order, so DOC-1 leads
// even though it was inserted second.
TEST_F(Registri, DocumentiAncheObsoleti) {
  inserisci("document", R"({"document_number":"DOC-2","title":"Old","document_type":"manual","status":"obsolete","revision_date":"2026-01-01"})");
  inserisci("document", R"({"document_number":"DOC-1","title":"Plan","document_type":"fsmp","status":"active","revision_date":"2026-01-01","file_name":"plan.pdf"})");
  std::vector<pdf::SezionePdf> tenuta;
  const auto& t = tabella(sezione_documents_register, tenuta);
  ASSERT_EQ(t.righe.size(), 2u);
  EXPECT_EQ(t.righe[0][0], "DOC-1");
  // Enum columns hold the English label from valore_enum_etichetta, not the stored code.
  EXPECT_EQ(t.righe[0][2], valore_enum_etichetta(Lingua::en, "document", "document_type", "fsmp"));
  EXPECT_EQ(t.righe[0][6], "plan.pdf");
  EXPECT_EQ(t.righe[1][3], valore_enum_etichetta(Lingua::en, "document", "status", "obsolete"));
  // An empty sfondi means this register colours no cell at all.
  EXPECT_TRUE(t.sfondi.empty());
}

}  // namespace
}  // namespace qrv::report
