// The SIF chapter: the evaluation blocks on hand-made engine records, the two texts of a compliance check,
// and the section on small projects (a computable SIF, one that cannot be evaluated, two current revisions).
#include <gtest/gtest.h>

#include "qrv-base/uuid.h"
#include "qrv-report/sezioni/sif/sif.h"
#include "qrv-report/tests/supporto.h"

namespace qrv::report {
namespace {

namespace b = pdf::blocco;
using prova::J;

// Shorthand that turns a hex RGB value into the optional colour type held in the tables' sfondi
// cells, so expected backgrounds can be compared directly.
std::optional<pdf::Colore> C(std::uint32_t rgb) { return colore_esadecimale(rgb); }

// Builds a seven-part expansion in which the symbolic and numeric texts are the fifth and sixth
// parts. The tests below expect the symbolic one in the formula paragraph and the numeric one in
// the note that follows it.
calc::EspansioneFormula formula(const std::string& simbolica, const std::string& numerica) {
  calc::EspansioneFormula f;
  for (const std::string& parte : {std::string("a"), std::string("b"), std::string("c"), std::string("d"), simbolica,
                                   numerica, std::string("g")}) {
    f.testo() += parte;
    f.parte_chiudi();
  }
  return f;
}

// Input with one device and both formulas, logic without devices, output with the extended record and a
// spurious rate per subsystem.
calc::ValutazioneSif valutazione(calc::ModalitaDomanda modo) {
  calc::ValutazioneSif v;
  v.modalitaDomanda = modo;
  // The label follows the mode. The tests expect "PFD" wording for low demand and "PFH" for high
  // demand in table headers and result labels.
  v.etichettaMetrica = modo == calc::ModalitaDomanda::alta ? "PFH" : "PFDavg";
  v.unitaMetrica = "";
  // One metric value serves every case. RisultatiComplessivi expects it printed as "2.50E-03",
  // with " 1/h" appended only when unitaMetrica is non-empty.
  v.valoreMetrica = 2.5e-3;
  // This text lands in the second cell of the overall results table; the Italian case replaces it
  // to show the decimal comma.
  v.intervalloRichiesto = "1E-03 – 1E-02";
  v.silProbabilistico = 2;
  v.silLoop = 2;
  // Builds a fresh device on each call. The values make the mode pick visibly different cells:
  // 8760 h and 1.3e-3 in low demand, 8 h and 3e-7 in high demand.
  auto dispositivo = [] {
    calc::RisultatoDispositivo d;
    d.nome = "Transmitter";
    d.tag = "PT-1";
    d.quantita = 2;
    d.lambdaDuFit = 300;
    d.intervalloTestOre = 8760;
    d.intervalloDiagnosticoOreHdm = 8;
    d.pfdDispositivo = 1.3e-3;
    d.pfhDispositivo = 3e-7;
    return d;
  };
  auto& in = v.dettaglio.ingresso;
  in.sottosistema = "input";
  in.voting = "1oo2";
  in.disponibile = true;
  // M=1 and N=2 match the 1oo2 voting and are printed as "1 / 2" among the result pairs.
  in.m = 1;
  in.n = 2;
  in.kPfh = 2;
  in.beta = 0.1;
  in.lambdaDuOra = 3e-7;
  in.pfdSottosistema = 1.5e-4;
  in.pfhSottosistema = 3e-8;
  in.dispositivi = {dispositivo()};
  in.espansionePfd = formula("PFD_in = sym", "PFD_in = 1.5E-04");
  in.espansionePfh = formula("PFH_in = sym", "PFH_in = 3.0E-08");
  auto& lo = v.dettaglio.logica;
  lo.sottosistema = "logic";
  lo.voting = "1oo1";
  lo.disponibile = true;
  // All three counts are 1, matching the 1oo1 voting; with no devices the logic subsystem is shown
  // as a heading plus "No items.".
  lo.m = lo.n = lo.kPfh = 1;
  lo.espansionePfd = formula("never", "printed");
  auto& out = v.dettaglio.uscita;
  // Output starts as a full copy of input, with the same device and numbers. It then drops both
  // formulas, so its blocks carry no formula paragraph, and only the extended and spurious records
  // set it apart.
  out = in;
  out.sottosistema = "output";
  out.voting = "1oo1";
  out.espansionePfd.reset();
  out.espansionePfh.reset();
  out.esteso = calc::RisultatoEsteso{8760, false, 8, 0.05, 87.5, 1e-6};
  out.spurio = calc::SpurioSottosistema{1, 1, 0, 2e-6, 2e-6};
  return v;
}

// Fetches block i as alternative T. A missing index or a block of another kind records a non-fatal
// failure and returns a static default, so later expectations still run; the message prints the
// variant index actually found.
template <typename T>
const T& a(const std::vector<pdf::BloccoPdf>& bl, std::size_t i) {
  static const T vuoto{};
  if (i >= bl.size()) {
    ADD_FAILURE() << "no block " << i;
    return vuoto;
  }
  const T* p = std::get_if<T>(&bl[i]);
  EXPECT_NE(p, nullptr) << "block " << i << " has kind " << bl[i].index();
  return p ? *p : vuoto;
}

// Keeps only the labels, in order, so a whole list of result pairs can be compared in one
// expectation.
std::vector<std::string> etichette(const std::vector<pdf::CoppiaTesto>& v) {
  std::vector<std::string> out;
  for (const auto& c : v) out.push_back(c.etichetta);
  return out;
}

// Block positions are fixed in both modes: 0 input heading, 1 device table, 2 result pairs, 3
// formula paragraph, 4 numeric note, 5–6 logic, 7 output heading, 9 output pairs, 10 the results
// heading.
TEST(BlocchiValutazione, SottosistemiNelleDueModalita) {
  for (auto modo : {calc::ModalitaDomanda::bassa, calc::ModalitaDomanda::alta}) {
    const bool alta = modo == calc::ModalitaDomanda::alta;
    const std::string m = alta ? "PFH" : "PFD";
    // The final 2 is the target SIL, the same argument that RisultatiComplessivi varies.
    auto bl = blocchi_valutazione(Lingua::en, Lingua::en, valutazione(modo), 2);
    EXPECT_EQ(a<b::Titolo>(bl, 0).testo, "Input subsystem — 1oo2");
    const auto& t = a<b::Tabella>(bl, 1);
    EXPECT_EQ(t.intestazioni, (std::vector<std::string>{"Device", "Tag", "Quantity", "λDU [FIT]",
                                                        alta ? "Exposure (h)" : "T [h]", m}));
    EXPECT_EQ(t.righe.at(0), (std::vector<std::string>{"Transmitter", "PT-1", "2", "300.00", alta ? "8" : "8,760",
                                                       alta ? "3.00E-07" : "1.30E-03"}));
    const auto& r = a<b::Risultati>(bl, 2).voci;
    EXPECT_EQ(etichette(r), (std::vector<std::string>{"M / N", "k = N−M+1", "β", "λDU [1/h]", m + " Input subsystem"}));
    EXPECT_EQ(r[0].valore, "1 / 2");
    EXPECT_EQ(r[4].valore, alta ? "3.00E-08" : "1.50E-04");
    const auto& f = a<b::Paragrafo>(bl, 3).frammenti;
    // The mode picks the expansion: espansionePfd in low demand, espansionePfh in high demand. The
    // paragraph opens with a "PFD = " or "PFH = " fragment built with flags true and false, then
    // carries the chosen symbolic text.
    EXPECT_EQ(f.at(0), (pdf::FrammentoTesto{m + " = ", true, false}));
    EXPECT_EQ(f.at(1).testo, m + "_in = sym");
    EXPECT_EQ(a<b::Nota>(bl, 4).testo, alta ? "PFH_in = 3.0E-08" : "PFD_in = 1.5E-04");
    // In Italian the written-out formula takes the decimal comma; its names and operators stay.
    auto vi = valutazione(modo);
    // A plain text range shows the conversion: 1.0e-03 becomes 1,0e-03, while "<=" and "PFDavg"
    // are left untouched.
    vi.intervalloRichiesto = "1.0e-03 <= PFDavg < 1.0e-02";
    auto it = blocchi_valutazione(Lingua::it, Lingua::it, vi, 2);
    EXPECT_EQ(a<b::Nota>(it, 4).testo, alta ? "PFH_in = 3,0E-08" : "PFD_in = 1,5E-04");
    // The last block is the overall results table, and its second cell holds the required range.
    EXPECT_EQ(a<b::Tabella>(it, it.size() - 1).righe.at(0).at(1), "1,0e-03 <= PFDavg < 1,0e-02");
    // Logic has no devices: heading and note only, its formula is not printed.
    EXPECT_EQ(a<b::Titolo>(bl, 5).testo, "Logic solver — 1oo1");
    EXPECT_EQ(a<b::Nota>(bl, 6).testo, "No items.");
    EXPECT_EQ(a<b::Titolo>(bl, 7).testo, "Final elements — 1oo1");
    // Output: extended pairs with the proof test interval standing in for the mission time, the spurious
    // pairs, no formula.
    const auto& u = a<b::Risultati>(bl, 9).voci;
    EXPECT_EQ(etichette(u), (std::vector<std::string>{"M / N", "k = N−M+1", "β", "λDU [1/h]", m + " Final elements",
                                                      "Mission time", "MTTR [h]", "β_D",
                                                      "Proof test coverage (λDU-weighted)", "λDD [1/h]", "λS [1/h]",
                                                      "STR [1/h]"}));
    // The mission time is not declared, so the value is the proof test interval marked "(= T)",
    // printed with the English thousands comma.
    EXPECT_EQ(u[5].valore, "8,760 h (= T)");
    EXPECT_EQ(u[6].valore, "8.0");
    EXPECT_EQ(u[8].valore, "87.5 %");
    EXPECT_EQ(a<b::Titolo>(bl, 10).testo, "Results");
  }
  // With the mission time declared, the "(= T)" mark disappears. The Italian output uses a dot for
  // thousands ("8.760") and a comma for decimals ("300,00").
  auto v = valutazione(calc::ModalitaDomanda::bassa);
  v.dettaglio.uscita.esteso->tempoMissioneDichiarato = true;
  auto it = blocchi_valutazione(Lingua::it, Lingua::it, v, 2);
  EXPECT_EQ(a<b::Risultati>(it, 9).voci[5].valore, "8.760 h");
  EXPECT_EQ(a<b::Tabella>(it, 1).righe[0][3], "300,00");
}

// Each case sets architectural SIL, loop SIL, target and unit. The probabilistic SIL is forced to
// 0, so column 2 always reads "SIL 0" and column 5 the label of the tie constraint.
TEST(BlocchiValutazione, RisultatiComplessivi) {
  struct Caso {
    const char* nome;
    std::optional<std::uint8_t> arch;
    std::uint8_t loop;
    std::optional<std::int64_t> target;
    const char* unita;
    const char* cella_arch;
    const char* raggiunto;
    std::optional<pdf::Colore> colore_loop, colore_raggiunto;
    const char* cella_metrica;
  } casi[] = {
      {"met", 3, 3, 2, "1/h", "SIL 3", "Yes", C(0xffe5b4), C(0xd4edda), "2.50E-03 1/h"},
      {"not met", 0, 1, 2, "", "Not allowed", "No", C(0xd4edda), C(0xf8d7da), "2.50E-03"},
      {"architecture absent", std::nullopt, 0, 0, "", "—", "Yes", C(0xf2f4f7), C(0xd4edda), "2.50E-03"},
      {"no target", 2, 2, std::nullopt, "", "SIL 2", "—", C(0xfff3cd), std::nullopt, "2.50E-03"},
  };
  for (const auto& k : casi) {
    auto v = valutazione(calc::ModalitaDomanda::bassa);
    v.silArchitetturale = k.arch;
    v.silLoop = k.loop;
    v.silProbabilistico = 0;
    v.unitaMetrica = k.unita;
    v.vincoloDeterminante = calc::VincoloDeterminante::tie;
    auto bl = blocchi_valutazione(Lingua::en, Lingua::en, v, k.target);
    // The overall results table is the last block and holds a single row.
    const auto& t = a<b::Tabella>(bl, bl.size() - 1);
    ASSERT_EQ(t.righe.size(), 1u) << k.nome;
    EXPECT_EQ(t.intestazioni[0], "PFDavg") << k.nome;
    const auto& r = t.righe[0];
    EXPECT_EQ(r[0], k.cella_metrica) << k.nome;
    EXPECT_EQ(r[2], "SIL 0") << k.nome;
    EXPECT_EQ(r[3], k.cella_arch) << k.nome;
    EXPECT_EQ(r[4], "SIL " + std::to_string(k.loop)) << k.nome;
    EXPECT_EQ(r[5], valore_enum_etichetta(Lingua::en, "sil_verification", "governing_constraint", "tie")) << k.nome;
    EXPECT_EQ(r[6], k.raggiunto) << k.nome;
    // Only the loop cell and the achieved cell take a background; the metric cell stays uncoloured
    // in every case.
    EXPECT_EQ(t.sfondi[0][4], k.colore_loop) << k.nome;
    EXPECT_EQ(t.sfondi[0][6], k.colore_raggiunto) << k.nome;
    EXPECT_EQ(t.sfondi[0][0], std::nullopt) << k.nome;
  }
}

TEST(BlocchiValutazione, ModelloESpurio) {
  auto v = valutazione(calc::ModalitaDomanda::bassa);
  // Both lambdas index from the end: the model fields sit third from last and the model note
  // second from last, so earlier blocks never shift them.
  auto campi = [](const std::vector<pdf::BloccoPdf>& bl) { return a<b::Campi>(bl, bl.size() - 3).voci; };
  auto nota = [](const std::vector<pdf::BloccoPdf>& bl) { return a<b::Nota>(bl, bl.size() - 2).testo; };
  // The simplified model with no spurious result yields a single field.
  auto semplice = blocchi_valutazione(Lingua::en, Lingua::en, v, 1);
  ASSERT_EQ(campi(semplice).size(), 1u);
  EXPECT_EQ(campi(semplice)[0].etichetta, "Calculation model");
  EXPECT_EQ(campi(semplice)[0].valore, "Simplified");
  EXPECT_EQ(nota(semplice), testo_traduci(Lingua::en, "label.calc.simplified_note"));

  v.dettaglio.modello = calc::ModelloCalcolo::extended;
  // The spurious frequency is shown per year and per hour: 2e-6 1/h times 8760 h is 1.752e-2,
  // printed as "1.75E-02 /a". The third field reads "Yes".
  v.dettaglio.spurio = calc::RisultatoSpurio{true, 2e-6, 1.752e-2, 8, true};
  auto esteso = blocchi_valutazione(Lingua::en, Lingua::en, v, 1);
  EXPECT_EQ(nota(esteso), testo_traduci(Lingua::en, "label.calc.extended_note"));
  ASSERT_EQ(campi(esteso).size(), 3u);
  EXPECT_EQ(campi(esteso)[0].valore, "Extended");
  EXPECT_EQ(campi(esteso)[1].valore, "1.75E-02 /a (2.00E-06 1/h)");
  EXPECT_EQ(campi(esteso)[2].valore, "Yes");

  // A spurious result that cannot be computed shows a fixed explanatory text in place of the
  // frequency, and "No" in the third field.
  v.dettaglio.spurio = calc::RisultatoSpurio{false, 0, 0, 0, false};
  auto non_calcolabile = blocchi_valutazione(Lingua::en, Lingua::en, v, 1);
  ASSERT_EQ(campi(non_calcolabile).size(), 3u);
  EXPECT_EQ(campi(non_calcolabile)[1].valore, "not computable (no safe failure rates)");
  EXPECT_EQ(campi(non_calcolabile)[2].valore, "No");
}

// The model note speaks of the SIF's own metric: a high-demand SIF gets the PFH wording, never "PFDavg".
TEST(BlocchiValutazione, NotaDelModelloSecondoIlModo) {
  // Checked in both languages and both models. The high-demand note must differ from the
  // low-demand one and never contain "PFDavg". It may contain either "PFH" or "frequen", which
  // covers the wording of both languages.
  auto nota = [](const std::vector<pdf::BloccoPdf>& bl) { return a<b::Nota>(bl, bl.size() - 2).testo; };
  for (Lingua l : {Lingua::en, Lingua::it}) {
    for (auto modello : {calc::ModelloCalcolo::simplified, calc::ModelloCalcolo::extended}) {
      auto bassa = valutazione(calc::ModalitaDomanda::bassa);
      auto alta = valutazione(calc::ModalitaDomanda::alta);
      bassa.dettaglio.modello = alta.dettaglio.modello = modello;
      const std::string nb = nota(blocchi_valutazione(l, l, bassa, 1));
      const std::string na = nota(blocchi_valutazione(l, l, alta, 1));
      EXPECT_NE(na, nb);
      EXPECT_EQ(na.find("PFDavg"), std::string::npos) << na;
      EXPECT_TRUE(na.find("PFH") != std::string::npos || na.find("frequen") != std::string::npos) << na;
      // Only the simplified model is required to name PFDavg in the low-demand note.
      if (modello == calc::ModelloCalcolo::simplified) {
        EXPECT_NE(nb.find("PFDavg"), std::string::npos) << nb;
      }
    }
  }
}

// Fills the four fields that the text functions read; esito keeps its default value.
calc::Controllo controllo(std::string codice, std::optional<std::string> sottosistema, std::string messaggio,
                          std::map<std::string, std::string> parametri) {
  calc::Controllo c;
  c.codice = std::move(codice);
  c.sottosistema = std::move(sottosistema);
  c.messaggio = std::move(messaggio);
  c.parametri = std::move(parametri);
  return c;
}

// For capacita_sistematica the title adds the device, with the tag in brackets after trimming; a
// blank tag is dropped. Without parameters it falls back to the bare name, even though a subsystem
// is given. hft_minima instead adds the subsystem name, and an unknown code returns its text key
// unchanged.
TEST(ControlloTesti, TitoloEDettaglio) {
  const Lingua en = Lingua::en;
  EXPECT_EQ(controllo_titolo(en, controllo("capacita_sistematica", "input", "sc_ok",
                                           {{"dispositivo", "Level switch"}, {"tag", " LS-101 "}})),
            "Systematic capability — Level switch (LS-101)");
  EXPECT_EQ(controllo_titolo(en, controllo("capacita_sistematica", "input", "sc_ok",
                                           {{"dispositivo", "Level switch"}, {"tag", "  "}})),
            "Systematic capability — Level switch");
  EXPECT_EQ(controllo_titolo(en, controllo("capacita_sistematica", "input", "sc_ok", {})), "Systematic capability");
  EXPECT_EQ(controllo_titolo(en, controllo("hft_minima", "logic", "hft_ok", {})),
            "Minimum hardware fault tolerance — Logic solver");
  EXPECT_EQ(controllo_titolo(en, controllo("srs_presente", std::nullopt, "srs_assente", {})),
            "Safety requirements specification");
  EXPECT_EQ(controllo_titolo(en, controllo("nuovo", std::nullopt, "x", {})), "compliance.check.nuovo");

  const std::map<std::string, std::string> hft{{"voting", "1oo2"}, {"m", "1"}, {"n", "2"}, {"hft", "1"},
                                               {"richiesta", "1"}, {"hftVoting", "1oo2"}};
  // {silTarget} stays a literal placeholder in the expected text because no silTarget parameter is
  // passed.
  const std::string base = "1oo2 (M=1, N=2): HFT 1, at least the 1 required for SIL {silTarget}.";
  const std::string suffisso = " (HFT from voting 1oo2, plus 1 from the devices' internal redundancy.)";
  // hftInterno absent or "0" adds nothing, while "1" appends the suffix. "01" also gets the suffix
  // and is printed exactly as given, not as 1.
  struct Caso {
    const char* interno;
    std::string atteso;
  } casi[] = {{nullptr, base}, {"0", base}, {"1", base + suffisso}, {"01", base + " (HFT from voting 1oo2, plus 01 from the devices' internal redundancy.)"}};
  for (const auto& k : casi) {
    auto p = hft;
    if (k.interno) p["hftInterno"] = k.interno;
    EXPECT_EQ(controllo_dettaglio(en, controllo("hft_minima", "input", "hft_ok", p)), k.atteso) << (k.interno ? k.interno : "-");
  }
  // The demand mode value is shown through its enum label, while the frequency is printed as
  // passed.
  EXPECT_EQ(controllo_dettaglio(en, controllo("modo_domanda", std::nullopt, "modo_domanda_ok",
                                              {{"frequenza", "0.1"}, {"modo", "low"}})),
            "Demand rate 0.1 /yr, consistent with the SIF demand mode (" +
                valore_enum_etichetta(en, "sif", "demand_mode", "low") + ").");
  // Italian: the engine's numbers with the decimal comma; a voting such as 1oo2 stays as it is.
  EXPECT_EQ(controllo_dettaglio(Lingua::it, controllo("intervento_spurio", std::nullopt, "str_ok",
                                                      {{"str", "2.50E-03"}, {"massimo", "0.1"}})),
            "Frequenza stimata di intervento spurio 2,50E-03 /anno, entro i 0,1 /anno ammessi dalla SRS.");
  // rfind at position 0 is a prefix test: the Italian detail starts with the same voting and M/N
  // text, which is not reformatted.
  EXPECT_EQ(controllo_dettaglio(Lingua::it, controllo("hft_minima", "input", "hft_ok", hft)).rfind("1oo2 (M=1, N=2)", 0),
            0u);
}

// Each helper call builds one check per outcome. Block 1 holds the summary, and block 2 the table
// whose column 2 carries the outcome colour.
TEST(ControlloTesti, EsitoPeggioreEColori) {
  auto con = [](std::initializer_list<calc::Esito> esiti) {
    std::vector<calc::Controllo> v;
    for (auto e : esiti) {
      auto c = controllo("srs_presente", std::nullopt, "srs_assente", {});
      c.esito = e;
      v.push_back(c);
    }
    return blocchi_conformita(Lingua::en, v);
  };
  using E = calc::Esito;
  // The worst outcome decides the summary: not compliant outranks warning, which outranks ok and
  // info.
  EXPECT_EQ(a<b::Campi>(con({E::ok, E::avviso, E::info}), 1).voci[0].valore, "Warning");
  EXPECT_EQ(a<b::Campi>(con({E::ok, E::non_conforme, E::avviso}), 1).voci[0].valore, "Not compliant");
  EXPECT_EQ(a<b::Campi>(con({E::ok}), 1).voci[0].valore, "Compliant");
  auto bl = con({E::ok, E::info, E::da_verificare, E::avviso, E::non_conforme});
  const auto& t = a<b::Tabella>(bl, 2);
  std::vector<std::optional<pdf::Colore>> colori;
  for (const auto& s : t.sfondi) colori.push_back(s.at(2));
  // ok, warning and not compliant each get a colour, while info and to-be-verified rows stay
  // uncoloured.
  EXPECT_EQ(colori, (std::vector<std::optional<pdf::Colore>>{C(0xd4edda), std::nullopt, std::nullopt, C(0xfff3cd),
                                                             C(0xf8d7da)}));
  EXPECT_EQ(t.righe[2][2], "To be verified");
}

class SezioneSif : public prova::ProgettoReport {
 protected:
  // Inserts a device with the given λDU and fixed other rates; the type doubles as the model
  // suffix. std::to_string of a double prints six decimals, e.g. "300.000000", which is still a
  // valid JSON number.
  std::int64_t dispositivo(const std::string& tipo, double lambda_du) {
    return inserisci("device", R"({"device_type":")" + tipo + R"(","manufacturer":"Acme","model":"M-)" + tipo +
                                   R"(","sil_capable":3,"lambda_du":)" + std::to_string(lambda_du) +
                                   R"(,"lambda_dd":100.0,"lambda_sd":50.0,"lambda_su":50.0,"test_interval":12})");
  }
  // Links an existing device to a SIF under the named subsystem.
  void collega(std::int64_t sif, std::int64_t d, const char* sottosistema) {
    inserisci("sif_device", R"({"sif_id":)" + std::to_string(sif) + R"(,"device_id":)" + std::to_string(d) +
                                R"(,"subsystem":")" + sottosistema + R"("})");
  }
  // A low-demand SIF with one device per subsystem.
  std::int64_t sif_calcolabile(const std::string& codice) {
    auto s = inserisci("sif", R"({"sif_id":")" + codice + R"(","title":"High pressure trip","sil_target":2})");
    collega(s, dispositivo("input", 300), "input");
    collega(s, dispositivo("logic", 20), "logic");
    collega(s, dispositivo("output", 500), "output");
    return s;
  }
  // Writes the revision by SQL, with is_current and revision_number chosen by the caller, which
  // allows two current revisions for one SIF. An ASSERT inside this void helper returns only from
  // the helper, not from the test.
  void revisione(std::int64_t sif, int numero, int corrente, const std::string& metodo) {
    ASSERT_TRUE(c_.esegui_con(
        "INSERT INTO sil_verification (global_uid, sif_id, is_current, revision_number, pfd_calculated, "
        "sil_achieved, verification_date, verification_method, device_data_confirmed, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, 0.001, 2, '2026-03-01', ?5, 1, 'x', 'x')",
        {uuid_v7_genera(), sif, static_cast<std::int64_t>(corrente), static_cast<std::int64_t>(numero), metodo}));
  }
  // The default context comes from ctx(); the second overload lets a test pass a context that has
  // composition memory.
  std::vector<pdf::SezionePdf> genera(const char* params = "{}") { return genera(params, ctx()); }
  std::vector<pdf::SezionePdf> genera(const char* params, const ContestoSezione& contesto) {
    auto r = sezione_sif_report(contesto, *json_analizza(params));
    // On error the message prints the error as JSON. An empty vector is returned instead, so later
    // size assertions fail rather than dereference anything.
    EXPECT_TRUE(r) << (r ? "" : json_scrivi(errore_in_json(r.error())));
    return r ? std::move(*r) : std::vector<pdf::SezionePdf>{};
  }
  static std::vector<std::string> titoli(const pdf::SezionePdf& s) {
    std::vector<std::string> out;
    for (const auto& bl : s.blocchi) {
      if (auto t = std::get_if<b::Titolo>(&bl)) out.push_back(t->testo);
    }
    return out;
  }
  // Returns the first table whose first header matches, or null, so a test can also assert that a
  // table is absent.
  static const b::Tabella* tabella_con(const pdf::SezionePdf& s, std::string_view intestazione) {
    for (const auto& bl : s.blocchi) {
      if (auto t = std::get_if<b::Tabella>(&bl); t && !t->intestazioni.empty() && t->intestazioni[0] == intestazione) {
        return t;
      }
    }
    return nullptr;
  }
};

// With no SIF the report is a single chapter section without a page break. Asking for the unknown
// id 99 fails with db.not_found.
TEST_F(SezioneSif, NessunaSifEParametro) {
  auto vuota = genera();
  ASSERT_EQ(vuota.size(), 1u);
  EXPECT_EQ(vuota[0].titolo, "SIF report — architecture and SIL verification");
  EXPECT_FALSE(vuota[0].nuova_pagina);
  auto r = sezione_sif_report(ctx(), *json_analizza(R"({"sif":99})"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "db.not_found");
  inserisci("sif", R"({"sif_id":"SIF002","title":"B","sil_target":1})");
  // SIF001 is inserted after SIF002 yet comes first, since sections follow the code order. It is
  // the high-demand SIF.
  inserisci("sif", R"({"sif_id":"SIF001","title":"A","sil_target":1,"demand_mode":"high"})");
  // Digits in a text are no id: every SIF, in code order.
  auto tutte = genera(R"({"sif":"1"})");
  ASSERT_EQ(tutte.size(), 2u);
  EXPECT_EQ(tutte[0].titolo, "SIF001 — A");
  EXPECT_TRUE(tutte[0].nuova_pagina);
  // The metric field follows the demand mode.
  ASSERT_TRUE(c_.esegui("UPDATE sif SET pfd_total = 0.001, pfh_total = 0.000001"));
  tutte = genera();
  EXPECT_EQ(etichette(a<b::Campi>(tutte[0].blocchi, 1).voci), (std::vector<std::string>{"PFH total (per hour)"}));
  EXPECT_EQ(etichette(a<b::Campi>(tutte[1].blocchi, 1).voci), (std::vector<std::string>{"PFD total"}));
}

TEST_F(SezioneSif, CapitoloCompletoConDueRevisioniCorrenti) {
  // Chain under test: a hazard, a C&E matrix pointing at it, and a SIF pointing at the matrix.
  // Three revisions follow, two of them current.
  auto h = inserisci("hazard", R"({"hazard_id":"HZ001","title":"Overpressure","severity":4,"likelihood":3})");
  auto m = inserisci("ce_matrix", R"({"matrix_id":"CE-1","hazard_id":)" + std::to_string(h) +
                                      R"(,"cause_description":"High pressure"})");
  auto s = sif_calcolabile("SIF001");
  ASSERT_TRUE(c_.esegui_con("UPDATE sif SET ce_matrix_id = ?1, description = 'Trips the feed' WHERE id = ?2", {m, s}));
  revisione(s, 1, 1, "stale");
  revisione(s, 2, 1, "newer");
  revisione(s, 3, 0, "old history");
  inserisci("proof_test", R"({"sif_id":)" + std::to_string(s) +
                              R"(,"test_date":"2026-01-10","next_test_date":"2027-01-10","sensor_trigger_test_ok":1,)"
                              R"("final_element_trigger_test_ok":1,"loop_sicurezza_test_ok":1})");
  // Alone and within a composition, whose sections read the related rows once per table.
  MemoriaComposizione memoria;
  // Both contexts must produce the same chapter: a plain one and one sharing composition memory.
  for (const ContestoSezione& contesto : {ctx(), ContestoSezione{c_, Lingua::en, Lingua::en, &memoria}}) {
    auto sezioni = genera(("{\"sif\":" + std::to_string(s) + "}").c_str(), contesto);
    ASSERT_EQ(sezioni.size(), 1u);
    const auto& c = sezioni[0];
    EXPECT_EQ(c.titolo, "SIF001 — High pressure trip");
    auto t = titoli(c);
    // pos returns t.size() for a missing title, so each EXPECT_LT below proves the title is
    // present.
    auto pos = [&](const std::string& x) { return std::find(t.begin(), t.end(), x) - t.begin(); };
    for (const char* atteso :
         {"Description", "Cause & Effect matrix", "Cause description", "Architecture and calculation",
          "Input subsystem — 1oo1", "Results", "Compliance checks", "Current SIL verification",
          "Validation and proof tests"}) {
      EXPECT_LT(pos(atteso), static_cast<std::ptrdiff_t>(t.size())) << atteso;
    }
    EXPECT_LT(pos("Cause & Effect matrix"), pos("Architecture and calculation"));
    EXPECT_LT(pos("Results"), pos("Compliance checks"));
    EXPECT_LT(pos("Compliance checks"), pos("Current SIL verification"));
    // The matrix carries its hazard; the revision printed is the newer of the two current ones.
    bool pericolo = false, revisione_2 = false;
    for (const auto& bl : c.blocchi) {
      if (auto campi = std::get_if<b::Campi>(&bl)) {
        for (const auto& v : campi->voci) {
          pericolo |= v.valore == "HZ001 — Overpressure";
          // The last "Verification method" seen decides. It must be "newer", from revision 2, the
          // higher-numbered of the two current revisions.
          if (v.etichetta == "Verification method") revisione_2 = v.valore == "newer";
        }
      }
    }
    EXPECT_TRUE(pericolo);
    EXPECT_TRUE(revisione_2);
    const auto* lista = tabella_con(c, "Checklist");
    ASSERT_NE(lista, nullptr);
    // Rows 0 and 2 of the checklist carry the not-compliant and compliant colours used by the
    // compliance table.
    EXPECT_EQ(lista->sfondi[0][1], C(0xf8d7da));
    EXPECT_EQ(lista->sfondi[2][1], C(0xd4edda));
    const auto* prove = tabella_con(c, "Test date");
    ASSERT_NE(prove, nullptr);
    // The proof test with all three trigger tests passed gets the compliant colour in its column
    // 2.
    EXPECT_EQ(prove->sfondi[0][2], C(0xd4edda));
    EXPECT_EQ(tabella_con(c, "Status"), nullptr);  // no validation table without validations
    const auto* controlli = tabella_con(c, "Check");
    ASSERT_NE(controlli, nullptr);
    EXPECT_FALSE(controlli->righe.empty());
  }
}

TEST_F(SezioneSif, CalcoloNonDisponibileNonFermaIlCapitolo) {
  // A device without failure data cannot be evaluated.
  auto s = inserisci("sif", R"({"sif_id":"SIF009","title":"No data","sil_target":1})");
  // A λDU of 0 counts as missing failure data. The chapter keeps only two headings and shows the
  // engine's error key verbatim in a note.
  collega(s, dispositivo("input", 0), "input");
  revisione(s, 1, 1, "m");
  auto c = genera()[0];
  auto t = titoli(c);
  ASSERT_EQ(t, (std::vector<std::string>{"Architecture and calculation", "Current SIL verification"}));
  bool nota = false;
  for (const auto& bl : c.blocchi) {
    if (auto n = std::get_if<b::Nota>(&bl)) nota |= n->testo == "The calculation is not available: sif.missing_failure_data";
  }
  EXPECT_TRUE(nota);
  // Without any current revision the heading stands over "No items.".
  ASSERT_TRUE(c_.esegui("UPDATE sil_verification SET is_current = 0"));
  auto senza = genera()[0];
  EXPECT_EQ(a<b::Nota>(senza.blocchi, senza.blocchi.size() - 1).testo, "No items.");
}

TEST_F(SezioneSif, UnCalcoloPerComposizione) {
  // Within one composition the SIF report and the SRS document share the calculation of a SIF: the second
  // request gives the first result even after the rows changed, where a context without memory reads again.
  auto s = inserisci("sif", R"({"sif_id":"SIF009","title":"No data","sil_target":1})");
  collega(s, dispositivo("input", 0), "input");
  MemoriaComposizione memoria;
  const ContestoSezione condiviso{c_, Lingua::en, Lingua::en, &memoria};
  auto primo = verifica_calcola_condivisa(condiviso, s);
  ASSERT_FALSE(primo);
  EXPECT_EQ(primo.error().key, "sif.missing_failure_data");
  // Removing the link changes the rows, yet the shared memory returns the first, cached error.
  ASSERT_TRUE(c_.esegui_con("DELETE FROM sif_device WHERE sif_id = ?1", {s}));
  auto secondo = verifica_calcola_condivisa(condiviso, s);
  ASSERT_FALSE(secondo);
  EXPECT_EQ(secondo.error().key, "sif.missing_failure_data");
  // ctx() has no memory and recomputes: without devices the result either succeeds or fails with
  // some other key.
  auto nuovo = verifica_calcola_condivisa(ctx(), s);
  EXPECT_TRUE(nuovo || nuovo.error().key != "sif.missing_failure_data");
}

TEST_F(SezioneSif, RigheCollegateDellaComposizioneComeLaQuery) {
  // Rows of two SIFs interleaved, ordered by the registry otherwise than by insertion; a parent without rows.
  auto a = sif_calcolabile("SIF001");
  auto b2 = sif_calcolabile("SIF002");
  // The proof test dates are interleaved across the two SIFs, so insertion order differs from date
  // order.
  for (auto [sif, data] : {std::pair{a, "2026-03-01"}, {b2, "2026-01-01"}, {a, "2025-06-01"}, {b2, "2026-02-01"}}) {
    inserisci("proof_test", R"({"sif_id":)" + std::to_string(sif) + R"(,"test_date":")" + data +
                                R"(","next_test_date":"2027-01-10"})");
  }
  revisione(a, 1, 1, "x");
  // b2 has only a non-current revision, while a has one current and one non-current revision.
  revisione(b2, 1, 0, "y");
  revisione(a, 2, 0, "z");
  MemoriaComposizione memoria;
  const ContestoSezione condiviso{c_, Lingua::en, Lingua::en, &memoria};
  for (auto [tabella, colonna] : {std::pair{"proof_test", "sif_id"}, {"sil_verification", "sif_id"},
                                  {"sif_device", "sif_id"}}) {
    // The id 999 has no rows, and the composition must return the same empty list as the direct
    // query.
    for (std::int64_t id : {a, b2, std::int64_t{999}}) {
      auto attese = righe_filtrate(c_, tabella, {{colonna, id}});
      ASSERT_TRUE(attese);
      for (const ContestoSezione& contesto : {ctx(), condiviso}) {
        auto avute = righe_collegate(contesto, tabella, colonna, id);
        ASSERT_TRUE(avute);
        EXPECT_EQ(*avute, *attese) << tabella << " " << id;
      }
    }
  }
  // Three tables are read, giving three groups, one per table, however many parents were
  // requested.
  EXPECT_EQ(memoria.gruppi.size(), 3u);  // each table read once for all its parents
}

}  // namespace
}  // namespace qrv::report
