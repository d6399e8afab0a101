// Report texts: the built-in catalogues against the real schemas, and the display text of stored values.
#include <gtest/gtest.h>

#include <set>

#include "qrv-base/regex.h"
#include "qrv-db/migrations/database.h"
#include "qrv-report/risorse/cataloghi.h"
#include "qrv-report/testi/testi.h"
#include "qrv-report/tests/supporto.h"

namespace qrv::report {
namespace {

using prova::J;
using Testi = prova::ProgettoReport;

// Parses a catalogue resource. On a parse error it records a non-fatal failure and returns a
// default Json, so the test goes on to its next expectation instead of dereferencing an empty
// result.
Json analizza(std::string_view testo) {
  auto j = json_analizza(testo);
  EXPECT_TRUE(j);
  return j ? *j : Json();
}

// Collects the keys of one language section into an ordered set. Two catalogues then compare equal
// whatever the order of their keys, and merging sets counts a shared key once.
std::set<std::string> chiavi(const Json& catalogo, const char* lingua) {
  std::set<std::string> out;
  for (const auto& [k, v] : catalogo.at(lingua).items()) out.insert(k);
  return out;
}

TEST(CatalogoTesti, ConteggiDelleDueRisorse) {
  Json etichette = analizza(catalogo_etichette_json());
  Json report = analizza(catalogo_report_json());
  // These counts are pinned: adding or removing a label or report text means updating these
  // numbers and the merged total below.
  EXPECT_EQ(etichette.at("en").size(), 1287u);
  EXPECT_EQ(etichette.at("it").size(), 1287u);
  EXPECT_EQ(etichette.at("booleani").size(), 38u);
  // 286 and 277, plus the two notes of the calculation models for a PFH and the SRS's PFH target.
  EXPECT_EQ(report.at("en").size(), 289u);
  EXPECT_EQ(report.at("it").size(), 280u);
  // The merged maps: report texts replace 14 English and 5 Italian labels.
  for (const char* l : {"en", "it"}) {
    // The union of label and report keys: 1287 + 289 − 14 shared = 1562 in English, and 1287 + 280
    // − 5 shared = 1562 in Italian. The same total in both languages is a consequence of the
    // overlaps, not something the code enforces.
    auto a = chiavi(etichette, l), b = chiavi(report, l);
    a.insert(b.begin(), b.end());
    EXPECT_EQ(a.size(), 1562u) << l;
  }
  // Every label key exists in both languages.
  EXPECT_EQ(chiavi(etichette, "en"), chiavi(etichette, "it"));
}

// Extracts the {name} placeholders of a text, using each match as an offset and a length. The set
// ignores order and repetition, so "{n} of {n}" and "{n}" give the same set. Braces around
// anything other than letters, digits or underscore, such as "{}", are not placeholders.
std::set<std::string> segnaposti(const std::string& testo) {
  static const Regex r(R"(\{[A-Za-z0-9_]+\})");
  std::set<std::string> out;
  for (auto [i, n] : r.tutte(testo)) out.insert(testo.substr(i, n));
  return out;
}

TEST(CatalogoTesti, StessiSegnapostiNelleDueLingue) {
  for (std::string_view risorsa : {catalogo_etichette_json(), catalogo_report_json()}) {
    Json c = analizza(risorsa);
    // The loop runs over the Italian keys only. The ASSERT stops at the first Italian key with no
    // English text. Keys that exist only in English, as some report texts do (289 against 280),
    // are not checked here.
    for (const auto& [k, it] : c.at("it").items()) {
      ASSERT_TRUE(c.at("en").contains(k)) << k;
      EXPECT_EQ(segnaposti(c.at("en").at(k).get<std::string>()), segnaposti(it.get<std::string>())) << k;
    }
  }
}

// Every column and every CHECK (column IN (...)) value of a schema, read from a newly made file.
// Tables present in both files (blob) count once.
void schema_verifica(Connessione& c, std::set<std::string>& colonne, std::set<std::string>& valori) {
  // The first group is the word before IN and the second is the list up to the first ')'. The
  // second regex then picks each single-quoted item out of that list.
  static const Regex in_lista(R"((\w+)\s+IN\s*\(([^)]*)\))");
  static const Regex valore(R"('([^']*)')");
  // Skips SQLite's own internal tables, which have no labels.
  auto tabelle = c.prepara("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  ASSERT_TRUE(tabelle);
  while (*tabelle->passo()) {
    const std::string t = tabelle->testo(0), sql = tabelle->testo(1);
    auto info = c.prepara("SELECT name FROM pragma_table_info(?1)");
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->lega(1, ValoreSql(t)));
    std::set<std::string> nomi;
    while (*info->passo()) {
      // testo_traduci returns the key itself when a text is missing (see TraduzioneConRicaduta).
      // So each EXPECT_NE requires a real label for the column in that language.
      const std::string k = "field." + t + "." + info->testo(0);
      nomi.insert(info->testo(0));
      EXPECT_NE(testo_traduci(Lingua::en, k), k);
      EXPECT_NE(testo_traduci(Lingua::it, k), k);
      colonne.insert(k);
    }
    for (auto [i, n] : in_lista.tutte(sql)) {
      // tutte gives only positions, so the match is captured again on its own substring to read
      // the column and the list.
      auto g = in_lista.cattura(sql.substr(i, n));
      const std::string col = (*g)[1];
      // Skips matches whose word is not a column of this table. user_role.role is deliberately
      // excluded from the labelled values.
      if (!nomi.contains(col) || (t == "user_role" && col == "role")) continue;
      const std::string lista = (*g)[2];
      for (auto [vi, vn] : valore.tutte(lista)) {
        // Strips the quotes: a match "'low'" has length 5, and substr(vi+1, 3) gives "low".
        std::string v = lista.substr(vi + 1, vn - 2);
        // An empty '' list item would produce a key ending in a dot, so it is skipped.
        if (v.empty()) continue;
        const std::string k = "enum." + t + "." + col + "." + v;
        EXPECT_NE(testo_traduci(Lingua::en, k), k);
        EXPECT_NE(testo_traduci(Lingua::it, k), k);
        valori.insert(k);
      }
    }
  }
}

TEST_F(Testi, OgniColonnaEValoreDegliSchemiHaEtichetta) {
  std::set<std::string> colonne, valori;
  schema_verifica(c_, colonne, valori);
  // The library schema lives in a separate file. Collecting into the same sets means a table in
  // both schemas counts once.
  auto lib = database_connessione_crea(cartella_ / "l.qrvlib");
  ASSERT_TRUE(lib);
  ASSERT_TRUE(database_apri(*lib, SchemaLibreria));
  schema_verifica(*lib, colonne, valori);
  // The catalogue holds exactly these keys, besides the four shared 1-5 scales: none is stale.
  Json etichette = analizza(catalogo_etichette_json());
  std::size_t campi = 0, enum_ = 0;
  for (const auto& [k, v] : etichette.at("en").items()) {
    campi += k.starts_with("field.");
    enum_ += k.starts_with("enum.");
  }
  // The equalities prove that no field. or enum. key is stale. The 20 extra enum keys are the four
  // shared 1-5 scales, each with five values.
  EXPECT_EQ(colonne.size(), campi);
  EXPECT_EQ(valori.size() + 20, enum_);
}

// An unknown key comes back unchanged in both languages. colonna_booleana is true for is_current
// and false for the text column approved_by.
TEST(CatalogoTesti, TraduzioneConRicaduta) {
  EXPECT_EQ(testo_traduci(Lingua::en, "field.sif.pfd_model"), "Calculation model");
  EXPECT_EQ(testo_traduci(Lingua::it, "field.sif.pfd_model"), "Modello PFD");
  EXPECT_EQ(testo_traduci(Lingua::it, "field.srs.mttr_hours"), "Tempo medio di ripristino (h)");
  EXPECT_EQ(testo_traduci(Lingua::it, "label.yes"), "Sì");
  EXPECT_EQ(testo_traduci(Lingua::en, "no.such.key"), "no.such.key");
  EXPECT_EQ(testo_traduci(Lingua::it, "no.such.key"), "no.such.key");
  EXPECT_TRUE(colonna_booleana("sil_verification", "is_current"));
  EXPECT_FALSE(colonna_booleana("sil_verification", "approved_by"));
}

TEST_F(Testi, CampoTesto) {
  // The fixed clock and the CET zone make the date and time cases below independent of where the
  // test runs.
  prova::OrologioFisso orologio;
  struct Caso {
    const char* tabella;
    const char* riga;
    const char* colonna;
    Lingua lingua;
    const char* atteso;
  } casi[] = {
      {"sil_verification", R"({"is_current": 1})", "is_current", Lingua::en, "Yes"},
      {"sil_verification", R"({"is_current": 1})", "is_current", Lingua::it, "Sì"},
      {"sil_verification", R"({"is_current": 0})", "is_current", Lingua::en, "No"},
      {"sil_verification", R"({"is_current": 2})", "is_current", Lingua::en, "No"},
      {"sil_verification", R"({"is_current": 1.0})", "is_current", Lingua::en, "No"},
      {"hazard", R"({"severity": 4})", "severity", Lingua::en, "4 \u2013 Major"},
      {"cyber_risk", R"({"likelihood": 2})", "likelihood", Lingua::en, "2 \u2013 Rare (1-10/year)"},
      {"hazard", R"({"severity": 7})", "severity", Lingua::en, "7 \u2013 7"},
      {"hazard", R"({"severity": "4"})", "severity", Lingua::en, "Major"},
      {"sif", R"({"status": "validation"})", "status", Lingua::en, "Validation"},
      {"sif", R"({"status": "validation"})", "status", Lingua::it, "Validazione"},
      {"sif", R"({"status": "odd"})", "status", Lingua::en, "odd"},
      {"sif", R"({"pfd_total": 0.00123})", "pfd_total", Lingua::en, "1.23E-03"},
      {"device", R"({"lambda_du": 250.0})", "lambda_du", Lingua::en, "2.50E+02"},
      {"lopa_scenario", R"({"initiating_event_frequency": 0.1})", "initiating_event_frequency", Lingua::it, "1,00E-01"},
      {"sif", R"({"mission_time_years": 20.0})", "mission_time_years", Lingua::en, "20"},
      {"sif", R"({"mttr_hours": 8.25})", "mttr_hours", Lingua::en, "8.25"},
      {"sif", R"({"mttr_hours": 8.25})", "mttr_hours", Lingua::it, "8,25"},
      {"sif", R"({"mttr_hours": 1234.5})", "mttr_hours", Lingua::it, "1.234,5"},
      {"srs", R"({"demand_rate": 0.00012})", "demand_rate", Lingua::en, "1.20E-04"},
      {"srs", R"({"demand_rate": 0.00004})", "demand_rate", Lingua::it, "4,00E-05"},
      {"srs", R"({"demand_rate": 0.05})", "demand_rate", Lingua::en, "0.05"},
      {"srs", R"({"demand_rate": 0.125})", "demand_rate", Lingua::en, "0.125"},
      {"sif", R"({"sil_target": -42})", "sil_target", Lingua::en, "-42"},
      {"proof_test", R"({"test_date": "2025-03-14"})", "test_date", Lingua::it, "14/03/2025"},
      {"proof_test", R"({"test_date": "2025-03-14"})", "test_date", Lingua::en, "2025-03-14"},
      {"srs", R"({"approval_date": "2025-03-14T10:30:00+01:00"})", "approval_date", Lingua::it, "14/03/2025 10:30"},
      {"document", R"({"valid_until": "n/a"})", "valid_until", Lingua::en, "n/a"},
      {"library_document", R"({"certificate_expiry": "2030-01-31"})", "certificate_expiry", Lingua::it, "31/01/2030"},
      {"sif", R"({"created_at": "2025-03-14T10:30:00Z"})", "created_at", Lingua::it, "2025-03-14T10:30:00Z"},
      {"sif", R"({"notes": true})", "notes", Lingua::en, "true"},
      {"sif", R"({"notes": [1]})", "notes", Lingua::en, ""},
      {"sif", R"({"notes": null})", "notes", Lingua::en, ""},
      {"sif", R"({})", "notes", Lingua::en, ""},
  };
  // The cases show the rules of campo_testo. Only an integer 1 is "Yes": 2 and 1.0 give "No". An
  // integer on a 1-5 scale prints as number plus label, a value off the scale repeats the number
  // ("7 – 7"), and a string "4" gives the label alone. An unknown enum value passes through
  // unchanged. Large and small reals use two-decimal E notation, and other reals drop trailing
  // zeros. Italian uses the decimal comma and the thousands dot. created_at stays raw. Arrays,
  // null and a missing column print as "".
  for (const auto& k : casi) {
    ContestoSezione cx{c_, k.lingua, k.lingua};
    EXPECT_EQ(campo_testo(cx, k.tabella, J(k.riga), k.colonna), k.atteso) << k.tabella << " " << k.riga;
  }
}

TEST(TestiCella, DataTesto) {
  // Instants with a zone are shown in local time. 09:05Z in March is CET, +1, so 10:05.
  // 23:30-02:00 on 1 July is 01:30Z on 2 July, which is 03:30 in CEST. The leap second 23:59:60Z
  // becomes midnight, so 01:00 CET on the next day.
  prova::OrologioFisso orologio;  // local zone CET / CEST
  struct Caso {
    Lingua lingua;
    const char* testo;
    const char* atteso;
  } casi[] = {
      {Lingua::en, "", ""},
      {Lingua::en, "2025-03-14T09:05:00Z", "2025-03-14 10:05"},
      {Lingua::it, "2025-03-14T09:05:00Z", "14/03/2025 10:05"},
      {Lingua::it, "2025-07-01 23:30:00.123456-02:00", "02/07/2025 03:30"},
      {Lingua::en, "2025-03-14t09:05:00z", "2025-03-14 10:05"},
      {Lingua::en, "2016-12-31T23:59:60Z", "2017-01-01 01:00"},
      {Lingua::it, "2025-03-14 and more", "14/03/2025"},
      {Lingua::it, "2025-03-14T09:05:00", "14/03/2025"},  // no zone: a date followed by text
      {Lingua::en, "2025-02-30", "2025-02-30"},
      {Lingua::en, "2025-3-1", "2025-3-1"},
      {Lingua::en, "n/a", "n/a"},
  };
  // A lowercase t or z is accepted. Text with no zone keeps only its leading date. Impossible
  // dates and unpadded dates are returned unchanged.
  for (const auto& k : casi) EXPECT_EQ(data_testo(k.lingua, k.testo), k.atteso) << k.testo;
  // The clock is fixed at 12:00 UTC on 10 March 2026, which is 13:00 in CET. Only the order of the
  // date parts differs between the two languages.
  EXPECT_EQ(data_ora_corrente_testo(Lingua::it), "10/03/2026 13:00");
  EXPECT_EQ(data_ora_corrente_testo(Lingua::en), "2026-03-10 13:00");
}

TEST(TestiCella, TroncaEIntero) {
  // Truncation counts characters, not bytes: five two-byte letters cut to 3 keeps 3 letters, 6
  // bytes. A text shorter than the limit is left unchanged.
  EXPECT_EQ(testo_tronca("\u00e0\u00e8\u00ec\u00f2\u00f9", 3), "\u00e0\u00e8\u00ec");
  EXPECT_EQ(testo_tronca("ab", 3), "ab");
  EXPECT_EQ(intero_testo(-42), "-42");
  EXPECT_EQ(valore_enum_etichetta(Lingua::en, "hazard", "risk_level", ""), "");
  EXPECT_EQ(valore_enum_etichetta(Lingua::en, "risk_matrix", "likelihood", "5"), "Very Likely (> 1000/year)");
}

TEST_F(Testi, NomiUtenti) {
  // A newly created project has only its administrator account, so the map holds one name, keyed
  // by that account's id.
  auto m = utenti_nomi_mappa(c_);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->size(), 1u);
  EXPECT_EQ(m->at(admin_.id), admin_.nome);
}

}  // namespace
}  // namespace qrv::report
