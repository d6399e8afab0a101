// Calculation input of a SIF: the strict readers of stored rows, the device mapping and the loader's
// order, defaults, composites and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qrv-calc/moon.h"
#include "qrv-db/libreria/dispositivi.h"
#include "qrv-db/sif/ingresso.h"
#include "qrv-db/sif/righe.h"
#include "qrv-db/tests/sif_supporto.h"

using namespace qrv;
using namespace qrv::db;
using qrv::test::J;

namespace {

using Intero = std::optional<std::int64_t>;

// riga_intero truncates reals toward zero (2.9 gives 2, -2.9 gives -2) and reads true and false as
// 1 and 0. It reads NaN as 0 and clamps ±1e30 to the int64 limits, while text (even "5"), null, an
// array or an absent key give nullopt.
TEST(SifRighe, ReadersTakeStoredValuesAsTheyAre) {
  RigaJson r = J(R"({"reale":2.9,"negativo":-2.9,"vero":true,"falso":false,"testo":"5","nullo":null,
                     "lista":[1],"enorme":1e30,"piccolo":-1e30,"t":"  x \u00a0","n":7,"grande":300,"meno":-1})");
  // JSON text has no NaN literal, so the value is set on the parsed row.
  r["nan"] = std::nan("");
  EXPECT_EQ(riga_intero(r, "reale"), Intero{2});
  EXPECT_EQ(riga_intero(r, "negativo"), Intero{-2});
  EXPECT_EQ(riga_intero(r, "vero"), Intero{1});
  EXPECT_EQ(riga_intero(r, "falso"), Intero{0});
  EXPECT_EQ(riga_intero(r, "nan"), Intero{0});
  EXPECT_EQ(riga_intero(r, "enorme"), Intero{std::numeric_limits<std::int64_t>::max()});
  EXPECT_EQ(riga_intero(r, "piccolo"), Intero{std::numeric_limits<std::int64_t>::min()});
  // The key is streamed into the failure message so that a broken case names itself.
  for (auto k : {"testo", "nullo", "lista", "assente"}) EXPECT_EQ(riga_intero(r, k), std::nullopt) << k;

  EXPECT_EQ(riga_testo(r, "t"), "x");
  // A number under the text reader gives the empty string, not "7"; riga_reale in turn takes 7 as
  // 7.0 but refuses the text "5".
  EXPECT_EQ(riga_testo(r, "n"), "");
  EXPECT_EQ(riga_reale(r, "n"), std::optional<double>{7.0});
  EXPECT_EQ(riga_reale(r, "testo"), std::nullopt);
  // riga_piccolo_intero keeps only values that fit a std::uint8_t: 7 passes, while 300 and -1 give
  // nullopt rather than a wrapped value.
  EXPECT_EQ(riga_piccolo_intero(r, "n"), std::optional<std::uint8_t>{7});
  EXPECT_EQ(riga_piccolo_intero(r, "grande"), std::nullopt);
  EXPECT_EQ(riga_piccolo_intero(r, "meno"), std::nullopt);

  // Only the identity and audit columns (id, global_uid, created_at/by, updated_at/by) are
  // dropped; sif_id is an ordinary column here and stays.
  RigaJson copia = riga_copia_senza_identita(J(R"({"id":1,"global_uid":"g","created_at":"a","updated_at":"b",
      "created_by":2,"updated_by":3,"title":"T","sif_id":"SIF001"})"));
  EXPECT_EQ(copia, J(R"({"title":"T","sif_id":"SIF001"})"));
}

// One reader serves the SIF input and the write path that derives the stored values: numbers given as text
// (a decimal comma, blanks) read as the row writer would store them, and fractional integers are refused.
TEST(SifRighe, DeviceMappingIsTheWritePathReader) {
  // Names are trimmed, yet "a" maps to architecture B and "2h" to route 1H, so codes match
  // case-sensitively and unmatched text takes the default. Null hft and pfd_value read as 0,
  // sff_sil 300 is out of the small range and gives nullopt, 0/1 flags become bools and " 1,5 "
  // reads as 1.5.
  auto d = ingresso_dispositivo_compila(J(R"({"manufacturer":" Acme ","model":"X1 ","arch_type":"a","route":"2h",
      "hft":null,"pfd_value":null,"sff_sil":300,"sff_sil_manual":0,"is_composite":1,"lambda_du":" 1,5 "})"));
  EXPECT_EQ(d.manufacturer, "Acme");
  EXPECT_EQ(d.model, "X1");
  EXPECT_EQ(d.arch_type, calc::TipoArchitettura::B);
  EXPECT_EQ(d.route, calc::Route::R1H);
  EXPECT_EQ(d.hft, 0);
  EXPECT_EQ(d.pfd_value, 0.0);
  EXPECT_EQ(d.sff_sil, std::nullopt);
  EXPECT_FALSE(d.sff_sil_manual);
  EXPECT_TRUE(d.is_composite);
  EXPECT_EQ(d.lambda_du, std::optional<double>{1.5});
  EXPECT_EQ(d.limite_alta_domanda, std::nullopt);

  // " A " shows that codes are trimmed before they are matched, while 12 and 90 stored as integers
  // read as reals.
  auto a = ingresso_dispositivo_compila(J(R"({"arch_type":" A ","route":"2H","sff_sil_manual":1,"is_composite":0,
      "lambda_du":12,"test_interval":24.7,"proof_test_coverage":90})"));
  EXPECT_EQ(a.arch_type, calc::TipoArchitettura::A);
  EXPECT_EQ(a.route, calc::Route::R2H);
  EXPECT_TRUE(a.sff_sil_manual);
  EXPECT_FALSE(a.is_composite);
  EXPECT_EQ(a.lambda_du, std::optional<double>{12.0});
  // A fractional test_interval of 24.7 is refused, unlike riga_intero, which would truncate it to
  // 24.
  EXPECT_EQ(a.test_interval, std::nullopt);
  EXPECT_EQ(a.proof_test_coverage, std::optional<double>{90.0});
}

// Reuses the SIF fixture, with its users and row helpers, under this suite's name.
class SifIngresso : public test::SifTest {};

// sif_dispositivi_carica reads a subsystem's settings from the columns prefixed by the given name.
// A blank logic_voting falls back to "1oo1" and a missing beta to 0.05, while logic_beta_d is
// taken as stored.
TEST_F(SifIngresso, SubsystemDefaultsFromTheSifRow) {
  // The row's id of 0 loads no device rows.
  auto s = sif_dispositivi_carica(c_, J(R"({"id":0,"logic_voting":"   ","output_beta_factor":null,
      "input_beta_d":null,"input_sc_independence":2,"output_sc_independence":1,"logic_beta_d":0.02})"), "logic");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->dispositivi.empty());
  EXPECT_EQ(s->voting, "1oo1");
  EXPECT_EQ(s->beta, 0.05);
  EXPECT_EQ(s->beta_d, std::optional<double>{0.02});
  auto in = sif_dispositivi_carica(c_, J(R"({"input_sc_independence":2,"input_voting":"2oo3"})"), "input");
  ASSERT_TRUE(in);
  // The stored 2 reads as false and output's 1 as true, so this is not a nonzero test; the absent
  // input_beta_d stays nullopt instead of taking a default.
  EXPECT_FALSE(in->sc_independence);
  EXPECT_EQ(in->beta_d, std::nullopt);
  EXPECT_EQ(in->voting, "2oo3");
  auto out = sif_dispositivi_carica(c_, J(R"({"output_sc_independence":1})"), "output");
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->sc_independence);
}

TEST_F(SifIngresso, SifSettingsReadStrictlyWithTheirDefaults) {
  const std::int64_t s = sif();
  ASSERT_TRUE(c_.esegui("PRAGMA ignore_check_constraints = ON"));
  struct Caso {
    const char* assegnazioni;
    calc::ModalitaDomanda modalita;
    calc::ModelloCalcolo modello;
    std::uint8_t sil;
    bool rilevati;
  };
  // The updates accumulate from case to case. Case 1 shows that 'HIGH' (upper case) falls to low
  // demand, 'Extended' to the simplified model and SIL 300 to 1. Case 2 truncates 2.9 to SIL 2 and
  // matches ' high '. Later cases keep pfd_model 'extended': -1 and 'tre' fall to SIL 1, 0 stays
  // 0, and trip values 2 and 1 both read true.
  const Caso casi[] = {
      {"demand_mode = 'HIGH', pfd_model = 'Extended', sil_target = 300, detected_failures_trip = 0",
       calc::ModalitaDomanda::bassa, calc::ModelloCalcolo::simplified, 1, false},
      {"demand_mode = ' high ', pfd_model = 'extended', sil_target = 2.9, detected_failures_trip = 2",
       calc::ModalitaDomanda::alta, calc::ModelloCalcolo::extended, 2, true},
      {"demand_mode = 'low', sil_target = -1, detected_failures_trip = 1", calc::ModalitaDomanda::bassa,
       calc::ModelloCalcolo::extended, 1, true},
      {"sil_target = 0", calc::ModalitaDomanda::bassa, calc::ModelloCalcolo::extended, 0, true},
      {"sil_target = 'tre'", calc::ModalitaDomanda::bassa, calc::ModelloCalcolo::extended, 1, true},
  };
  for (const auto& caso : casi) {
    // The UPDATE has no WHERE; the only SIF row here is s.
    ASSERT_TRUE(c_.esegui(std::string("UPDATE sif SET ") + caso.assegnazioni));
    auto in = sif_ingresso_carica(c_, s);
    ASSERT_TRUE(in) << caso.assegnazioni;
    EXPECT_EQ(in->modalita_domanda, caso.modalita) << caso.assegnazioni;
    EXPECT_EQ(in->modello, caso.modello) << caso.assegnazioni;
    EXPECT_EQ(in->sil_target, caso.sil) << caso.assegnazioni;
    EXPECT_EQ(in->detected_failures_trip, caso.rilevati) << caso.assegnazioni;
  }
  // The interval reads as an integer, the years and hours as reals, and the justification is
  // trimmed.
  ASSERT_TRUE(c_.esegui("UPDATE sif SET proof_test_interval = 24, mission_time_years = 10, mttr_hours = 4, "
                        "sc_justification = '  proven  '"));
  auto in = sif_ingresso_carica(c_, s);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->proof_test_interval, Intero{24});
  EXPECT_EQ(in->mission_time_years, std::optional<double>{10.0});
  EXPECT_EQ(in->mttr_hours, std::optional<double>{4.0});
  EXPECT_EQ(in->sc_justification, "proven");
}

TEST_F(SifIngresso, DevicesInSortOrderThenIdEachOccurrenceOnItsOwn) {
  const std::int64_t s = sif();
  const std::int64_t a = dispositivo_dati("input", "A", 100.0);
  const std::int64_t b = dispositivo_dati("input", "B", 200.0);
  // b's row is inserted first, so of the two sort_order 2 rows it has the lower id and comes
  // before TA3.
  sif_dispositivo(s, b, "input", 2, "TB");
  sif_dispositivo(s, a, "input", 1, " TA1, TA2 ");
  sif_dispositivo(s, a, "input", 2, "TA3");
  // The other rows, inserted without a quantity, read back a quantity of 1.
  ASSERT_TRUE(c_.esegui("UPDATE sif_device SET quantity = 3 WHERE tag_numbers = 'TA3'"));
  auto in = sif_ingresso_carica(c_, s);
  ASSERT_TRUE(in);
  // Device a occurs twice and yields two entries; its occurrences are not merged.
  ASSERT_EQ(in->ingresso.dispositivi.size(), 3u);
  EXPECT_EQ(in->ingresso.dispositivi[0].tag, " TA1, TA2 ");  // neither trimmed nor split
  EXPECT_EQ(in->ingresso.dispositivi[0].dispositivo.model, "A");
  EXPECT_EQ(in->ingresso.dispositivi[1].tag, "TB");  // same sort order: lower id first
  EXPECT_EQ(in->ingresso.dispositivi[2].tag, "TA3");
  EXPECT_EQ(in->ingresso.dispositivi[2].quantita, Intero{3});
  EXPECT_EQ(in->ingresso.dispositivi[0].quantita, Intero{1});
  // Devices go only into their own subsystem's list.
  EXPECT_TRUE(in->logica.dispositivi.empty());
  EXPECT_TRUE(in->uscita.dispositivi.empty());
}

TEST_F(SifIngresso, CompositeTakesItsMembersValuesOneLevelDeep) {
  const std::int64_t membro = dispositivo_dati("output", "Valve", 400.0);
  // vuoto is flagged composite but gets no device_component rows.
  const std::int64_t vuoto = dispositivo_dati("output", "Empty", 111.0, R"(,"is_composite":1)");
  const std::int64_t composito = dispositivo_dati("output", "Assembly", 999.0, R"(,"is_composite":1)");
  // One member link: two Valve devices voted 1oo2 with beta 0.1.
  inserisci("device_component", R"({"parent_id":)" + std::to_string(composito) + R"(,"device_id":)" +
                                    std::to_string(membro) + R"(,"quantity":2,"voting":"1oo2","beta_factor":0.1})");
  const std::int64_t s = sif();
  sif_dispositivo(s, composito, "output", 0);
  sif_dispositivo(s, vuoto, "output", 1);

  // The values the engine derives from the member as it is stored.
  auto riga_membro = carica("device", membro);
  // The engine is run directly on the composite's own mapped row plus the member as stored. The
  // loader must therefore pass the same quantity, voting and beta to reach equal results.
  calc::IngressoDispositivo atteso = ingresso_dispositivo_compila(carica("device", composito));
  calc::IngressoComponente m;
  m.dispositivo = ingresso_dispositivo_compila(riga_membro);
  m.quantita = 2;
  m.voting = "1oo2";
  m.beta = 0.1;
  calc::dispositivo_composito_calcola(atteso, {m});

  auto in = sif_ingresso_carica(c_, s);
  ASSERT_TRUE(in);
  ASSERT_EQ(in->uscita.dispositivi.size(), 2u);
  const auto& d = in->uscita.dispositivi[0].dispositivo;
  EXPECT_EQ(d.lambda_du, atteso.lambda_du);
  EXPECT_EQ(d.pfd_value, atteso.pfd_value);
  EXPECT_EQ(d.hft, atteso.hft);
  // The composite's own lambda_du of 999 is replaced by what the members give.
  EXPECT_NE(d.lambda_du, std::optional<double>{999.0});
  // Without members a composite keeps its own row's data.
  EXPECT_EQ(in->uscita.dispositivi[1].dispositivo.lambda_du, std::optional<double>{111.0});
}

// A value another program stored as text (a decimal comma) enters the calculation as it does the stored
// derived values: a PFD of 0,002 is not a PFD of 0.
TEST_F(SifIngresso, AStoredNumberInTextReadsAsTheWritePathReadsIt) {
  const std::int64_t d = dispositivo_dati("input", "Tx", 100.0);
  // The decimal commas and blanks keep these values as text in the column.
  ASSERT_TRUE(c_.esegui_con("UPDATE device SET lambda_du = '150,5', pfd_value = ' 0,002 ' WHERE id = ?1", {d}));
  // This confirms SQLite kept the value as text, so the test really goes through the reader's text
  // path rather than a converted number.
  ASSERT_EQ(*c_.intero("SELECT typeof(pfd_value) = 'text' FROM device WHERE id = ?1", {d}), 1);
  const std::int64_t s = sif();
  sif_dispositivo(s, d, "input");
  auto in = sif_ingresso_carica(c_, s);
  ASSERT_TRUE(in);
  ASSERT_EQ(in->ingresso.dispositivi.size(), 1u);
  // '150,5' reads as 150.5 and ' 0,002 ' as 0.002.
  EXPECT_EQ(in->ingresso.dispositivi[0].dispositivo.lambda_du, std::optional<double>{150.5});
  EXPECT_EQ(in->ingresso.dispositivi[0].dispositivo.pfd_value, 0.002);
}

TEST_F(SifIngresso, MissingRowsFailWithTheirEntity) {
  // The error key carries the entity and the missing id as its params.
  EXPECT_EQ(errore_in_json(sif_ingresso_carica(c_, 42).error()),
            Json::parse(R"({"key":"db.not_found","params":{"entity":"sif","id":42}})"));
  const std::int64_t s = sif();
  // With foreign keys off, a sif_device row can point at device 999, which does not exist.
  ASSERT_TRUE(c_.esegui("PRAGMA foreign_keys = OFF"));
  ASSERT_TRUE(c_.esegui_con("INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem) VALUES ('g', ?1, 999, 'logic')",
                            {s}));
  auto r = sif_ingresso_carica(c_, s);
  ASSERT_FALSE(r);
  // The whole load fails, and the error names the device rather than the SIF.
  EXPECT_EQ(errore_in_json(r.error()), Json::parse(R"({"key":"db.not_found","params":{"entity":"device","id":999}})"));
}

}  // namespace
