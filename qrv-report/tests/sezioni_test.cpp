// The shared section functions and the hazard-analysis and cause and effect sections on small projects.
#include <gtest/gtest.h>

#include "qrv-base/numero.h"
#include "qrv-report/sezioni/pha/pha.h"
#include "qrv-report/tests/supporto.h"

namespace qrv::report {
namespace {

using prova::J;
using Sezioni = prova::ProgettoReport;
namespace b = pdf::blocco;

// Returns block i of a section as T. An index past the end fails the expectation and then makes
// at() throw. A block of another kind reports its variant index and returns a shared default T, so
// the test keeps running with empty values.
template <typename T>
const T& blocco(const pdf::SezionePdf& s, std::size_t i) {
  EXPECT_LT(i, s.blocchi.size());
  const T* p = std::get_if<T>(&s.blocchi.at(i));
  EXPECT_NE(p, nullptr) << "block " << i << " has kind " << s.blocchi.at(i).index();
  static const T vuoto{};
  return p ? *p : vuoto;
}

// Parses params as JSON, so the text must be valid, and runs the section with it. On failure the
// error is printed as JSON and an empty vector is returned, so the caller's size assertion is what
// stops the test.
std::vector<pdf::SezionePdf> genera(FunzioneSezione f, const ContestoSezione& ctx, const char* params = "{}") {
  auto r = f(ctx, *json_analizza(params));
  EXPECT_TRUE(r) << (r ? "" : json_scrivi(errore_in_json(r.error())));
  return r ? std::move(*r) : std::vector<pdf::SezionePdf>{};
}

std::optional<pdf::Colore> C(std::uint32_t rgb) { return colore_esadecimale(rgb); }

// On a project with no rows, five sections each reduce to one titled note, while the summaries
// still print their zero counts.
TEST_F(Sezioni, ProgettoVuotoDaNoteESoloConteggi) {
  auto cx = ctx();
  struct Caso {
    FunzioneSezione f;
    const char* titolo;
  } vuote[] = {{sezione_hazards_detail, "Hazard register — detail with C&E matrices"},
               {sezione_hazop_worksheet, "HAZOP worksheet"},
               {sezione_lopa_scenarios, "LOPA scenarios"},
               {sezione_ce_grid, "Cause & Effect grid"},
               {sezione_ce_matrices, "Cause & Effect matrices"}};
  for (const auto& k : vuote) {
    auto s = genera(k.f, cx);
    ASSERT_EQ(s.size(), 1u) << k.titolo;
    EXPECT_EQ(s[0].titolo, k.titolo);
    EXPECT_FALSE(s[0].nuova_pagina);
    ASSERT_EQ(s[0].blocchi.size(), 1u);
    EXPECT_EQ(blocco<b::Nota>(s[0], 0).testo, "No items.");
  }
  auto riepilogo = genera(sezione_hazards_summary, cx);
  // The hazard summary puts its count fields first and the note after them.
  EXPECT_EQ(blocco<b::Campi>(riepilogo[0], 0).voci[0].valore, "0");
  EXPECT_EQ(blocco<b::Nota>(riepilogo[0], 1).testo, "No items.");
  auto progetto = genera(sezione_project_summary, cx);
  // The two blocks are the project fields (first value "Plant") and the five entity counts,
  // starting with Hazards.
  ASSERT_EQ(progetto[0].blocchi.size(), 2u);  // no manager, no description
  EXPECT_EQ(blocco<b::Campi>(progetto[0], 0).voci[0].valore, "Plant");
  const auto& conteggi = blocco<b::Risultati>(progetto[0], 1).voci;
  ASSERT_EQ(conteggi.size(), 5u);
  EXPECT_EQ(conteggi[0].etichetta, "Hazards");
  EXPECT_EQ(conteggi[0].valore, "0");
  // With Italian in both language slots of the context, the title and the three role labels come
  // out in Italian.
  auto segno = genera(sezione_signatures, ContestoSezione{c_, Lingua::it, Lingua::it});
  EXPECT_EQ(segno[0].titolo, "Firme");
  EXPECT_EQ(blocco<b::Firme>(segno[0], 0).ruoli, (std::vector<std::string>{"Redatto da", "Verificato da", "Approvato da"}));
}

TEST_F(Sezioni, RiepilogoProgettoConResponsabiliEDescrizione) {
  // The description is stored with leading spaces and a trailing newline, and the Markdown block
  // must carry it unchanged.
  ASSERT_TRUE(c_.esegui_con("UPDATE project SET project_manager_id = ?1, description = ?2",
                            {admin_.id, std::string("  **Unit** 100\n")}));
  auto s = genera(sezione_project_summary, ctx());
  // The project manager adds a Campi block at index 1, pushing the description to index 2.
  const auto& responsabili = blocco<b::Campi>(s[0], 1).voci;
  ASSERT_EQ(responsabili.size(), 1u);
  EXPECT_EQ(responsabili[0].etichetta, "Project manager");
  EXPECT_EQ(responsabili[0].valore, admin_.nome);
  EXPECT_EQ(blocco<b::Markdown>(s[0], 2).testo, "  **Unit** 100\n");
  // A description of only blanks, newline and tab drops the Markdown block, leaving fields,
  // managers and counts: 3 blocks.
  ASSERT_TRUE(c_.esegui("UPDATE project SET description = ' \n\t'"));
  EXPECT_EQ(genera(sezione_project_summary, ctx())[0].blocchi.size(), 3u);
}

// Three hazards share severity 4 and likelihood 3, so one cell counts 3 and every other cell
// counts 0.
TEST_F(Sezioni, MatriceDiRischioContaIPericoliPerCella) {
  for (auto id : {"HZ001", "HZ002", "HZ003"}) {
    inserisci("hazard", std::string(R"({"hazard_id":")") + id + R"(","title":"T","severity":4,"likelihood":3})");
  }
  auto s = genera(sezione_risk_matrix, ctx());
  const auto& t = blocco<b::Tabella>(s[0], 0);
  // There is one corner header plus five likelihood columns. Rows run from severity 5 down, so S4
  // is row 1 and L3 is column 3.
  ASSERT_EQ(t.intestazioni.size(), 6u);
  EXPECT_EQ(t.intestazioni[1], "L1 Very Rare (< 1/year)");
  ASSERT_EQ(t.righe.size(), 5u);
  EXPECT_EQ(t.righe[0][0], "S5 Catastrophic");
  // A cell shows its level and SIL, and adds the hazard count in parentheses only when it is
  // non-zero.
  EXPECT_EQ(t.righe[1][3], "High\nSIL 2\n(3)");  // S4, L3
  EXPECT_EQ(t.sfondi[1][3], C(0xffe5b4));
  EXPECT_EQ(t.righe[1][2], "Medium\nSIL 2");  // no hazard: two lines
  EXPECT_EQ(t.sfondi[1][0], std::nullopt);
  // With the risk_matrix rows deleted, the grid keeps its 5 by 5 shape, but every cell becomes an
  // em dash with no background.
  ASSERT_TRUE(c_.esegui("DELETE FROM risk_matrix"));
  const auto senza_matrice = genera(sezione_risk_matrix, ctx());
  const auto& vuota = blocco<b::Tabella>(senza_matrice[0], 0);
  ASSERT_EQ(vuota.righe.size(), 5u);
  EXPECT_EQ(vuota.righe[1][3], "\u2014");
  EXPECT_EQ(vuota.sfondi[1][3], std::nullopt);
}

// HZ001 (S5, L5) gets the Process category and two linked matrices. CE-3 has no hazard_id and is
// counted for nobody.
TEST_F(Sezioni, RiepilogoPericoliColoriCategorieEMatrici) {
  const auto h1 = inserisci("hazard", R"({"hazard_id":"HZ001","title":"Loss of containment","severity":5,"likelihood":5})");
  inserisci("hazard", R"({"hazard_id":"HZ002","title":"Overpressure","severity":1,"likelihood":1})");
  const auto cat = inserisci("hazard_category", R"({"name":"Process"})");
  ASSERT_TRUE(c_.esegui_con("UPDATE hazard SET category_id = ?1 WHERE id = ?2", {cat, h1}));
  for (auto m : {"CE-1", "CE-2"}) {
    inserisci("ce_matrix", std::string(R"({"matrix_id":")") + m + R"(","hazard_id":)" + std::to_string(h1) + "}");
  }
  inserisci("ce_matrix", R"({"matrix_id":"CE-3"})");
  auto s = genera(sezione_hazards_summary, ctx(Lingua::it));
  // Block 0 holds the summary fields, so the hazard table is block 1.
  const auto& t = blocco<b::Tabella>(s[0], 1);
  ASSERT_EQ(t.righe.size(), 2u);
  // Severity and likelihood show as the number, an en dash and the Italian label. Column 7 counts
  // linked matrices (2), and the status is the Italian label.
  EXPECT_EQ(t.righe[0], (std::vector<std::string>{"HZ001", "Loss of containment", "Process", "5 \u2013 Catastrofico",
                                                  "5 \u2013 Molto probabile (> 1000/anno)", "Molto alto", "SIL 4", "2",
                                                  "Bozza"}));
  EXPECT_EQ(t.sfondi[0][5], C(0xf8d7da));
  EXPECT_EQ(t.sfondi[0][6], C(0xf8d7da));
  // HZ002 has no category, so it shows an em dash. S1 with L1 gives SIL 0, shaded 0xf2f4f7, and a
  // matrix count of 0.
  EXPECT_EQ(t.righe[1][2], "\u2014");
  EXPECT_EQ(t.righe[1][6], "SIL 0");
  EXPECT_EQ(t.sfondi[1][6], C(0xf2f4f7));
  EXPECT_EQ(t.righe[1][7], "0");
}

// Each hazard gets its own section, starting a new page. CE-2 is inserted before CE-1 to check the
// ordering.
TEST_F(Sezioni, DettaglioPericoliConMatriciCollegate) {
  const auto h = inserisci("hazard", R"({"hazard_id":"HZ003","title":"Fire","severity":3,"likelihood":2,"description":"Pool fire"})");
  inserisci("hazard", R"({"hazard_id":"HZ004","title":"Leak","severity":1,"likelihood":1})");
  inserisci("ce_matrix", R"({"matrix_id":"CE-2","hazard_id":)" + std::to_string(h) + R"(,"sil_target":2})");
  inserisci("ce_matrix", R"({"matrix_id":"CE-1","hazard_id":)" + std::to_string(h) + "}");
  auto s = genera(sezione_hazards_detail, ctx());
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].titolo, "HZ003 \u2014 Fire");
  EXPECT_TRUE(s[0].nuova_pagina);
  // The hazard's page starts with its code and title: a section with boxes has no heading line.
  EXPECT_EQ(blocco<b::Titolo>(s[0], 0).testo, "HZ003 \u2014 Fire");
  EXPECT_EQ(blocco<b::Titolo>(s[0], 0).livello, 1);
  // The second box gives the SIL for severity 3 and likelihood 2.
  EXPECT_EQ(blocco<b::Riquadri>(s[0], 1).voci[1].valore, "SIL 1");
  const auto& campi = blocco<b::Campi>(s[0], 2).voci;
  ASSERT_EQ(campi.size(), 2u);  // no category, no location
  EXPECT_EQ(campi[0].etichetta, "Severity");
  EXPECT_EQ(blocco<b::Titolo>(s[0], 3).testo, "Description");
  EXPECT_EQ(blocco<b::Markdown>(s[0], 4).testo, "Pool fire");
  EXPECT_EQ(blocco<b::Titolo>(s[0], 5).testo, "Related C&E matrices");
  // The matrices in matrix_id order; the related matrix shows the bare hazard code.
  const auto& prima = blocco<b::Riquadri>(s[0], 6).voci;
  EXPECT_EQ(prima[0].valore, "CE-1");
  EXPECT_EQ(prima[2].valore, "HZ003");
  // HZ004 has no matrix: its code and title are its only heading.
  EXPECT_EQ(blocco<b::Titolo>(s[1], 0).testo, "HZ004 \u2014 Leak");
  // HZ004 has no description and no matrix, so no heading follows its opening title.
  for (std::size_t i = 1; i < s[1].blocchi.size(); ++i) EXPECT_EQ(std::get_if<b::Titolo>(&s[1].blocchi[i]), nullptr);

  // An integer hazard parameter keeps only that hazard's section. A string "12" or a null is
  // treated as absent, and both hazards are returned.
  EXPECT_EQ(genera(sezione_hazards_detail, ctx(), (R"({"hazard":)" + std::to_string(h) + "}").c_str()).size(), 1u);
  EXPECT_EQ(genera(sezione_hazards_detail, ctx(), R"({"hazard":"12"})").size(), 2u);
  EXPECT_EQ(genera(sezione_hazards_detail, ctx(), R"({"hazard":null})").size(), 2u);
  // An integer id with no row fails with db.not_found, carrying the entity name and the id.
  auto mancante = sezione_hazards_detail(ctx(), *json_analizza(R"({"hazard":999})"));
  ASSERT_FALSE(mancante);
  EXPECT_EQ(mancante.error(), errore_crea("db.not_found").con("entity", "hazard").con("id", 999));
}

// Every scenario has an initiating frequency of 0.5 and one BPCS layer with PFD 0.1, giving a
// mitigated frequency of 0.05. The required PFD is target over 0.05: for example 0.0002 / 0.05 =
// 4.00E-03, which is SIL 2. A target of 0.05 is met outright, so the result is "Yes" with no PFD.
TEST_F(Sezioni, ScalaSilDellaLopa) {
  struct Caso {
    double ft;
    const char* accettabile;
    std::uint32_t colore_acc;
    const char* pfd;
    const char* sil;
    std::uint32_t colore_sil;
  } casi[] = {
      {0.05, "Yes", 0xd4edda, "\u2014", "SIL 0", 0xf2f4f7},
      {0.01, "No", 0xf8d7da, "2.00E-01", "SIL 0", 0xf2f4f7},
      {0.001, "No", 0xf8d7da, "2.00E-02", "SIL 1", 0xd4edda},
      {0.0002, "No", 0xf8d7da, "4.00E-03", "SIL 2", 0xfff3cd},
      {0.00002, "No", 0xf8d7da, "4.00E-04", "SIL 3", 0xffe5b4},
      {0.000002, "No", 0xf8d7da, "4.00E-05", "SIL 4", 0xf8d7da},
  };
  int i = 0;
  for (const auto& k : casi) {
    const std::string id = "LS-" + std::to_string(++i);
    // numero_testo writes the target as JSON number text, so the small fractions reach the insert
    // in a form json_analizza accepts.
    const auto sc = inserisci("lopa_scenario", R"({"scenario_id":")" + id + R"(","title":"Overfill","severity":4,)" +
                                                   R"("initiating_event_frequency":0.5,"target_frequency":)" +
                                                   numero_testo(k.ft) + "}");
    inserisci("lopa_layer", R"({"scenario_id":)" + std::to_string(sc) + R"(,"layer_type":"bpcs","pfd":0.1})");
  }
  auto s = genera(sezione_lopa_scenarios, ctx());
  ASSERT_EQ(s.size(), std::size(casi));
  for (std::size_t n = 0; n < s.size(); ++n) {
    // Block 2 is the layer table: the type label, an empty cell, the formatted PFD and an empty
    // cell.
    const auto& strati = blocco<b::Tabella>(s[n], 2);
    EXPECT_EQ(strati.righe[0], (std::vector<std::string>{"BPCS Control Loop", "", "1.00E-01", ""}));
    // Block 4 is the one-row result table: mitigated frequency, the factor 10.0, acceptability,
    // required PFD and SIL.
    const auto& r = blocco<b::Tabella>(s[n], 4);
    ASSERT_EQ(r.righe.size(), 1u);
    EXPECT_EQ(r.righe[0][0], "5.00E-02") << n;
    EXPECT_EQ(r.righe[0][1], "10.0") << n;
    EXPECT_EQ(r.righe[0][2], casi[n].accettabile) << n;
    EXPECT_EQ(r.righe[0][3], casi[n].pfd) << n;
    EXPECT_EQ(r.righe[0][4], casi[n].sil) << n;
    EXPECT_EQ(r.sfondi[0][2], C(casi[n].colore_acc)) << n;
    EXPECT_EQ(r.sfondi[0][4], C(casi[n].colore_sil)) << n;
  }
  // Italian: decimal comma and Sì.
  auto it = genera(sezione_lopa_scenarios, ContestoSezione{c_, Lingua::it, Lingua::it});
  const auto& r = blocco<b::Tabella>(it[0], 4);
  EXPECT_EQ(r.righe[0][0], "5,00E-02");
  EXPECT_EQ(r.righe[0][1], "10,0");
  EXPECT_EQ(r.righe[0][2], "Sì");
}

TEST_F(Sezioni, LopaSenzaObiettivoESenzaStrati) {
  inserisci("lopa_scenario", R"({"scenario_id":"LS-1","title":"A","severity":4,"initiating_event_frequency":0.5})");
  // The insert leaves target_frequency out, so it is forced to 0 here.
  ASSERT_TRUE(c_.esegui("UPDATE lopa_scenario SET target_frequency = 0"));
  // With no layers, block 2 becomes a note. The mitigated frequency stays 5.00E-01 with factor
  // 1.0. With a target of 0, acceptability and required PFD are dashes, the SIL is 0, and the
  // acceptability cell has no colour.
  auto s = genera(sezione_lopa_scenarios, ctx());
  EXPECT_EQ(blocco<b::Nota>(s[0], 2).testo, "No items.");
  const auto& r = blocco<b::Tabella>(s[0], 4);
  EXPECT_EQ(r.righe[0], (std::vector<std::string>{"5.00E-01", "1.0", "\u2014", "\u2014", "SIL 0"}));
  EXPECT_EQ(r.sfondi[0][2], std::nullopt);
}

// All entries go to node N1, so N2 must still get its own heading followed by a note.
TEST_F(Sezioni, FoglioHazop) {
  const auto st = inserisci("hazop_study", R"({"study_id":"HZS-1","title":"Feed"})");
  const auto n1 = inserisci("hazop_node", R"({"study_id":)" + std::to_string(st) + R"(,"node_number":"N1","name":"Feed drum"})");
  inserisci("hazop_node", R"({"study_id":)" + std::to_string(st) + R"(,"node_number":"N2","name":"Pump"})");
  inserisci("hazop_entry", R"({"node_id":)" + std::to_string(n1) + R"(,"parameter":"level","guide_word":"more","severity":4,)" +
                               R"("likelihood":2,"action_owner_id":)" + std::to_string(admin_.id) + "}");
  inserisci("hazop_entry", R"({"node_id":)" + std::to_string(n1) + R"(,"parameter":"flow","guide_word":"no"})");
  // One study gives one section titled with its code and title. Within it, each node has a heading
  // at an odd index, followed by a table or note two blocks later.
  auto s = genera(sezione_hazop_worksheet, ctx());
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].titolo, "HZS-1 \u2014 Feed");
  EXPECT_EQ(blocco<b::Titolo>(s[0], 1).testo, "Node N1 \u2014 Feed drum");
  const auto& t = blocco<b::Tabella>(s[0], 3);
  ASSERT_EQ(t.righe.size(), 2u);
  // Severity 4 with likelihood 2 rates Medium, shaded 0xfff3cd, and the action owner's name is
  // shown.
  EXPECT_EQ(t.righe[0][4], "4");
  EXPECT_EQ(t.righe[0][6], "Medium");
  EXPECT_EQ(t.sfondi[0][6], C(0xfff3cd));
  EXPECT_EQ(t.righe[0][8], admin_.nome);
  EXPECT_EQ(t.righe[1][8], "");
  // An entry with no severity or likelihood leaves the severity cell empty and the risk cell
  // uncoloured.
  EXPECT_EQ(t.righe[1][4], "");
  EXPECT_EQ(t.sfondi[1][6], std::nullopt);
  // The second node has no entries.
  EXPECT_EQ(blocco<b::Titolo>(s[0], 4).testo, "Node N2 \u2014 Pump");
  EXPECT_EQ(blocco<b::Nota>(s[0], 6).testo, "No items.");
}

// matrice inserts a ce_matrix from a full JSON object. io takes the remaining ce_io members
// without braces and prepends the matrix id.
class GrigliaCeTest : public prova::ProgettoReport {
 protected:
  std::int64_t matrice(const std::string& dati) { return inserisci("ce_matrix", dati); }
  void io(std::int64_t m, const std::string& dati) {
    inserisci("ce_io", R"({"matrix_id":)" + std::to_string(m) + "," + dati + "}");
  }
};

// PV-9 is an output of both matrices but yields a single effect column. Effects sort by bytes, so
// "PV-10" precedes "PV-9" because '1' < '9'.
TEST_F(GrigliaCeTest, EffettiOrdinatiPerByteECelleDiTrip) {
  const auto h = inserisci("hazard", R"({"hazard_id":"HZ001","title":"T","severity":3,"likelihood":3})");
  const auto m1 = matrice(R"({"matrix_id":"CE-1","sil_target":4,"hazard_id":)" + std::to_string(h) + "}");
  const auto m2 = matrice(R"({"matrix_id":"CE-2","sil_target":2,"input_description":"From the DCS"})");
  io(m1, R"("io_type":"output","tag_number":"PV-9","action_type":"close")");
  io(m1, R"("io_type":"output","tag_number":"PV-10")");
  io(m1, R"("io_type":"input","tag_number":"PT_101_B","units":"bar")");
  io(m1, R"("io_type":"input","tag_number":"PT_101_A","description":"Pressure","units":"bar")");
  io(m2, R"("io_type":"output","tag_number":"PV-9")");
  const auto sif = inserisci("sif", R"({"sif_id":"SIF001","title":"High pressure","sil_target":2,"ce_matrix_id":)" +
                                        std::to_string(m1) + "}");
  ASSERT_TRUE(c_.esegui_con("UPDATE sif SET sil_achieved = 2 WHERE id = ?1", {sif}));
  // Two input devices: the first carries trip condition LL with value 2.5, the second an empty
  // condition.
  for (auto dati : {R"("trip_condition":"LL","trip_value":2.5)", R"("trip_condition":"")"}) {
    const auto d = inserisci("device", R"({"device_type":"input","manufacturer":"Acme","model":"PT","sil_capable":2})");
    inserisci("sif_device", R"({"sif_id":)" + std::to_string(sif) + R"(,"device_id":)" + std::to_string(d) +
                                R"(,"subsystem":"input",)" + dati + "}");
  }
  auto matrici = db::entita_elenca(c_, "ce_matrix");
  ASSERT_TRUE(matrici);
  auto g = griglia_ce_costruisci(ctx(), *matrici);
  ASSERT_TRUE(g);
  ASSERT_EQ(g->effetti.size(), 2u);
  EXPECT_EQ(g->effetti[0].tag, "PV-10");
  EXPECT_EQ(g->effetti[1].tag, "PV-9");
  ASSERT_EQ(g->righe.size(), 2u);
  // The row shows matrix, hazard code, SIF code and achieved SIL 2, then input PT_101_A, which
  // precedes PT_101_B in tag order. Its description, the LL 2.5 trip and the units follow.
  EXPECT_EQ(g->righe[0].celle, (std::vector<std::string>{"CE-1", "HZ001", "SIF001", "2", "", "PT_101_A", "Pressure",
                                                         "LL", "2.5", "bar"}));
  // segni holds, per effect column, the matrix's sil_target where that matrix drives the output:
  // CE-1 drives both, so {4, 4}.
  EXPECT_EQ(g->righe[0].segni, (std::vector<std::optional<std::int64_t>>{4, 4}));
  // Without ce_io input and SIF: the matrix's own input description, empty SIF and trip cells.
  EXPECT_EQ(g->righe[1].celle, (std::vector<std::string>{"CE-2", "", "", "", "", "", "From the DCS", "", "", ""}));
  // CE-2 drives only PV-9, so PV-10 stays empty and PV-9 takes its target 2.
  EXPECT_EQ(g->righe[1].segni, (std::vector<std::optional<std::int64_t>>{std::nullopt, 2}));
  // Italian: the trip value with the decimal comma, every digit kept.
  auto gi = griglia_ce_costruisci(ctx(Lingua::it), *matrici);
  ASSERT_TRUE(gi);
  EXPECT_EQ(gi->righe[0].celle[8], "2,5");

  auto s = genera(sezione_ce_grid, ctx());
  const auto& t = blocco<b::Tabella>(s[0], 0);
  // The rendered grid has six fixed headers plus the two effect columns. An effect with an
  // action_type adds it on a second line of its header.
  ASSERT_EQ(t.intestazioni.size(), 8u);
  EXPECT_EQ(t.intestazioni[6], "PV-10");
  EXPECT_EQ(t.intestazioni[7], "PV-9\nclose");
  EXPECT_EQ(t.righe[0][5], "PT_101_A");
  // A marked cell shows "SIL n": target 4 is shaded 0xf8d7da and target 2 is shaded 0xfff3cd,
  // while an unmarked cell is empty with no colour.
  EXPECT_EQ(t.righe[0][6], "SIL 4");
  EXPECT_EQ(t.sfondi[0][6], C(0xf8d7da));
  EXPECT_EQ(t.righe[1][6], "");
  EXPECT_EQ(t.sfondi[1][6], std::nullopt);
  EXPECT_EQ(t.sfondi[1][7], C(0xfff3cd));

  auto m = genera(sezione_ce_matrices, ctx());
  // Each matrix gets its own section, and every matrix after the first starts a new page.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].titolo, "Cause & Effect matrix \u2014 CE-1");
  EXPECT_FALSE(m[0].nuova_pagina);
  EXPECT_TRUE(m[1].nuova_pagina);
  EXPECT_EQ(blocco<b::Riquadri>(m[0], 0).voci[2].valore, "HZ001 \u2014 T");
  // CE-2 has no hazard, so its third box is an em dash; the fourth box shows its SIL target.
  EXPECT_EQ(blocco<b::Riquadri>(m[1], 0).voci[2].valore, "\u2014");
  EXPECT_EQ(blocco<b::Riquadri>(m[1], 0).voci[3].valore, "SIL 2");
  // CE-2: its input description, no inputs (note) and one output.
  EXPECT_EQ(blocco<b::Titolo>(m[1], 2).testo, "Input description");
  EXPECT_EQ(blocco<b::Titolo>(m[1], 4).testo, "Inputs");
  EXPECT_EQ(blocco<b::Nota>(m[1], 5).testo, "No items.");
  const auto& uscite = blocco<b::Tabella>(m[1], 7);
  EXPECT_EQ(uscite.intestazioni[3], "Action type");
  EXPECT_EQ(uscite.righe.size(), 1u);
}

TEST_F(Sezioni, LettoriDiRigheEParametri) {
  inserisci("hazard", R"({"hazard_id":"HZ001","title":"x","severity":1,"likelihood":1})");
  ASSERT_TRUE(c_.esegui("UPDATE hazard SET title = ''"));
  // With the title blanked, the value for the id is just the hazard code.
  auto mappa = righe_per_id(c_, "hazard", {"hazard_id", "title"});
  ASSERT_TRUE(mappa);
  ASSERT_EQ(mappa->size(), 1u);
  EXPECT_EQ(mappa->begin()->second, "HZ001");
  // Filtering on a field the table lacks fails with db.unknown_field.
  auto filtro = righe_filtrate(c_, "hazard", {{"nope", 1}});
  ASSERT_FALSE(filtro);
  EXPECT_EQ(filtro.error().key, "db.unknown_field");
  EXPECT_EQ(riga_id_valore(J(R"({"x":1})")), nullptr);

  auto cx = ctx();
  // Only one field survives: the empty string and the null are dropped, while approved 0 stays and
  // is shown as "No".
  auto campi = campi_riga_blocco(cx, "sil_verification", J(R"({"approved":0,"verification_method":"","assumptions":null})"),
                                 {"verification_method", "approved", "assumptions"});
  ASSERT_EQ(campi.voci.size(), 1u);
  EXPECT_EQ(campi.voci[0].valore, "No");
  // A description of only blanks and newlines yields no blocks.
  EXPECT_TRUE(campi_markdown_blocchi(cx, "hazard", J(R"({"description":" \n \n"})"), {"description"}).empty());
}

TEST(SegnapostiSostituisci, UnPassaggio) {
  // Each {name} is replaced from the pairs, and a placeholder with no pair is left as written.
  EXPECT_EQ(segnaposti_sostituisci("{number} ({threat})", {{"number", "RSK-01"}, {"threat", "malware"}}),
            "RSK-01 (malware)");
  EXPECT_EQ(segnaposti_sostituisci("due {date}", {{"number", "1"}}), "due {date}");
  // A value is never scanned again, whatever the order of the pairs.
  EXPECT_EQ(segnaposti_sostituisci("{title}: {date}", {{"title", "Check {date}"}, {"date", "2026-03-10"}}),
            "Check {date}: 2026-03-10");
  // Only the inner placeholder matches, so the outer braces survive as literal text.
  EXPECT_EQ(segnaposti_sostituisci("{{a}}", {{"a", "x"}}), "{x}");
}

TEST(ColoreScadenza, RispettoAOggi) {
  prova::OrologioFisso orologio;  // today 2026-03-10
  // Relative to 2026-03-10, any past date gets 0xf8d7da. Today through 2026-05-09, 60 days ahead,
  // gets 0xfff3cd. From 61 days on, and for an empty date, there is no colour.
  EXPECT_EQ(colore_scadenza("2026-03-09"), colore_esadecimale(0xf8d7da));
  EXPECT_EQ(colore_scadenza("2026-03-10"), colore_esadecimale(0xfff3cd));
  EXPECT_EQ(colore_scadenza("2026-05-09"), colore_esadecimale(0xfff3cd));
  EXPECT_EQ(colore_scadenza("2026-05-10"), std::nullopt);
  EXPECT_EQ(colore_scadenza(""), std::nullopt);
}

}  // namespace
}  // namespace qrv::report
