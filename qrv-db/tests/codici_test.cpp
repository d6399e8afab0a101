// Code patterns, voting texts, proposed document numbers, sequential register codes and the rule lookups.
#include <gtest/gtest.h>

#include "qrv-base/regex.h"
#include "qrv-base/testo.h"
#include "qrv-db/registri/validazione.h"
#include "qrv-db/regole/codici.h"
#include "qrv-db/regole/ricerche.h"
#include "qrv-db/tests/entita_supporto.h"

using namespace qrv;
using namespace qrv::db;
using qrv::test::J;

TEST(Codici, Patterns) {
  // Hazard codes are "HZ", exactly three digits, then optionally a hyphen and a short upper-case
  // alphanumeric suffix. Two characters pass, four do not, and a bare hyphen does not. Lowercase
  // is refused, while the non-ASCII digits of the last case are accepted by the digit class.
  for (auto [testo, hazard] : std::vector<std::pair<std::string, bool>>{
           {"HZ001", true}, {"HZ001-AB", true}, {"HZ012-B2", true}, {"hz001", false}, {"HZ01", false},
           {"HZ0001", false}, {"HZ001-", false}, {"HZ001-ABCD", false}, {"HZ٠٠١", true}}) {
    EXPECT_EQ(testo_regex_verifica(codice_hazard_regex(), testo), hazard) << testo;
  }
  // SIF codes take either no prefix or two hyphen-separated prefix segments. A single segment, an
  // 11-character first segment, a two-digit number or a trailing space is refused, so nothing is
  // trimmed before matching.
  for (auto [testo, sif] : std::vector<std::pair<std::string, bool>>{
           {"SIF001", true}, {"A-B-SIF001", true}, {"U100-AREA2-SIF014", true}, {"A-SIF001", false},
           {"SIF01", false}, {"ABCDEFGHIJK-B-SIF001", false}, {"SIF001 ", false}}) {
    EXPECT_EQ(testo_regex_verifica(codice_sif_regex(), testo), sif) << testo;
  }
}

TEST(Codici, Voting) {
  // Valid MooN texts may carry leading zeros and spaces around or inside them. The check accepts
  // these and leaves the stored text exactly as written.
  for (auto testo : {"1oo1", "2oo3", "01oo02", "1 oo 2", " 2oo2 "}) {
    auto r = J(R"({"v":")" + std::string(testo) + "\"}");
    EXPECT_TRUE(voting_verifica(r, "v")) << testo;
    EXPECT_EQ(r["v"], testo);  // kept as written
  }
  // These are refused: M of zero, M above N, N of zero, another separator or case, an N past
  // 4294967295, and non-ASCII digits. The error is built from the trimmed text.
  for (auto testo : {"0oo1", "3oo2", "1oo0", "1of2", "1OO2", "1oo4294967296", "١oo٢"}) {
    auto r = J(R"({"v":")" + std::string(testo) + "\"}");
    EXPECT_EQ(voting_verifica(r, "v").error(), errore_voting_crea("v", testo_trim(testo))) << testo;
  }
  // An absent, null, blank or non-text value is not an error. The field is filled with the default
  // "1oo1".
  for (auto riga : {"{}", R"({"v":null})", R"({"v":"  "})", R"({"v":12})"}) {
    auto r = J(riga);
    EXPECT_TRUE(voting_verifica(r, "v")) << riga;
    EXPECT_EQ(r["v"], "1oo1") << riga;
  }
}

TEST(Codici, SequentialNumbersNeverOverflow) {
  // The next code is one above the largest number found after the exact prefix "AUD-", and is at
  // least three digits wide. In the second case, " AUD-010 " counts as 10 once trimmed, "aud-500"
  // has the wrong case, and the non-numeric tails are skipped, so 10 + 1 gives "AUD-011". Signs,
  // inner spaces, non-ASCII digits and numbers beyond 64 bits are ignored. So is the largest
  // 64-bit value, which has no successor. Padding never truncates, so 999 is followed by 1000.
  struct Caso {
    std::vector<std::string> codici;
    const char* atteso;
  } casi[] = {
      {{}, "AUD-001"},
      {{"AUD-001", "AUD-009", "AUD-X", " AUD-010 ", "aud-500", "AUD-0", "AUD-"}, "AUD-011"},
      {{"AUD-٩٩٩", "AUD-+5", "AUD--5", "AUD- 5"}, "AUD-001"},
      {{"AUD-99999999999999999999999"}, "AUD-001"},
      {{"AUD-18446744073709551615", "AUD-7"}, "AUD-008"},
      {{"AUD-18446744073709551614"}, "AUD-18446744073709551615"},
      {{"AUD-999"}, "AUD-1000"},
  };
  for (const auto& caso : casi) EXPECT_EQ(numero_sequenziale_prossimo(caso.codici, "AUD"), caso.atteso);
}

class CodiciDb : public qrv::test::ProgettoTest {};

TEST_F(CodiciDb, DocumentNumbersAndUniqueness) {
  // A document number is a prefix of three to five capital letters, a hyphen, and 15 upper-case
  // letters or digits.
  const Regex forma(R"(^[A-Z]{3,5}-[A-Z0-9]{15}$)");
  // The prefix follows the document type by exact text. "p_id" maps to PID-, but "P_ID", unknown
  // types and the empty type give OTHER-. "procedure" gives PROCE-.
  for (auto [tipo, prefisso] : std::vector<std::pair<std::string, std::string>>{
           {"p_id", "PID-"}, {"P_ID", "OTHER-"}, {"other", "OTHER-"}, {"procedure", "PROCE-"}, {"", "OTHER-"}}) {
    auto n = documento_numero_genera(c_, tipo);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->rfind(prefisso, 0), 0u) << *n;
    EXPECT_TRUE(forma.corrisponde_tutto(*n)) << *n;
  }
  // The seventh character comes from the UUID's version byte (0x40..0x4F).
  for (int i = 0; i < 50; ++i) {
    auto codice = codice_casuale_genera();
    EXPECT_NE(std::string("23456789ABCDEFGH").find(codice[6]), std::string::npos) << codice;
  }
  // The uniqueness check trims the candidate, so " Z1 " collides with the stored "Z1" and the
  // error reports the trimmed value. Once the candidate carries the stored row's id (1), that row
  // no longer counts against it.
  auto riga = J(R"({"code":" Z1 "})");
  ASSERT_TRUE(c_.esegui_con("INSERT INTO cyber_zone (global_uid, code, name, created_at, updated_at) VALUES (?1, 'Z1', 'n', 'x', 'x')",
                            {uuid_v7_genera()}));
  EXPECT_EQ(codice_univoco_verifica(c_, "cyber_zone", "code", riga, std::nullopt).error(),
            errore_crea("validation.duplicate_code").con("field", "code").con("value", "Z1"));
  riga["id"] = 1;
  EXPECT_TRUE(codice_univoco_verifica(c_, "cyber_zone", "code", riga, std::nullopt));
}

TEST_F(CodiciDb, LookupsTellNoRowFromFailure) {
  auto s = sif();
  // Program versions are counted by code and version. Passing a row's own id leaves that row out,
  // so an edit of it sees no duplicate.
  EXPECT_EQ(*programma_versione_conta(c_, "P", "1", std::nullopt), 0);
  auto p = inserisci("application_program", R"({"code":"P","name":"n","version":"1"})");
  EXPECT_EQ(*programma_versione_conta(c_, "P", "1", std::nullopt), 1);
  EXPECT_EQ(*programma_versione_conta(c_, "P", "1", p), 0);
  // NULL interval, missing SIF and no id at all.
  auto v = sif_intervallo_prova_leggi(c_, s);
  ASSERT_TRUE(v && *v);
  EXPECT_FALSE(**v);
  EXPECT_FALSE(*sif_intervallo_prova_leggi(c_, 999));
  EXPECT_FALSE(*sif_intervallo_prova_leggi(c_, std::nullopt));
  // A stored target frequency of 0 is found and read as 0.0, not taken as absent.
  ASSERT_TRUE(c_.esegui_con("INSERT INTO lopa_target_frequency (global_uid, severity, target_frequency) VALUES (?1, 1, 0)", {uuid_v7_genera()}));
  auto f = lopa_frequenza_obiettivo_leggi(c_, 1);
  ASSERT_TRUE(f && *f);
  EXPECT_EQ(**f, 0.0);
  // A stored value of the wrong type is a failure, not a default.
  ASSERT_TRUE(c_.esegui("INSERT INTO hazard (global_uid, hazard_id, title, severity, likelihood, risk_level, sil_target, created_at, updated_at) "
                        "VALUES ('g', 'HZ001', 't', 1, 1, 'low', 2.5, 'x', 'x')"));
  EXPECT_FALSE(hazard_sil_target_leggi(c_, 1));
  // The project's matrix wins; outside it the default matrix; outside both the empty text.
  matrice_rischio(5, 5, "low", 0);
  EXPECT_EQ(*livello_rischio_da_matrice(c_, 5, 5), "low");
  EXPECT_EQ(*livello_rischio_da_matrice(c_, 4, 5), "very_high");
  for (std::int64_t s : {0, 6, 300}) EXPECT_EQ(*livello_rischio_da_matrice(c_, s, 3), "") << s;
  EXPECT_FALSE(*rischio_da_matrice(c_, 4, 5));
}

TEST(Ricerche, DeviationDatesAndChangedColumns) {
  // Underscores split the guide word and each part is capitalised. A guide word already in
  // capitals, such as "NO", stays as written, and the parameter is capitalised.
  EXPECT_EQ(hazop_deviazione_componi("as_well_as", "composition"), "As Well As Composition");
  EXPECT_EQ(hazop_deviazione_componi("NO", "flow"), "NO Flow");
  EXPECT_EQ(hazop_deviazione_componi("more", "pressure"), "More Pressure");
  // The first ten characters must be a zero-padded date that exists in the calendar. Whatever
  // follows them is not read.
  EXPECT_FALSE(data_iso_prefisso_leggi("2025-3-1"));
  EXPECT_FALSE(data_iso_prefisso_leggi("2025-02-30"));
  EXPECT_TRUE(data_iso_prefisso_leggi("2025-03-01T10:00:00+01:00"));
  EXPECT_TRUE(data_iso_prefisso_leggi("2025-03-01 anything"));
  // Values are compared as the column's type: 1 and "1" match in an INTEGER column, 1.0, 1 and
  // "1,0" in a REAL one, and "5" and 5 in a TEXT one. updated_at is never compared, and a key
  // missing from the new row is no change. A new key, a trailing space, or a non-number in an
  // INTEGER column is a change.
  const std::vector<ColonnaTabella> colonne = {{"a", "INTEGER"}, {"b", "REAL"}, {"c", "TEXT"}, {"updated_at", "TEXT"}};
  struct Caso {
    const char* prima;
    const char* dopo;
    bool cambiato;
  } casi[] = {
      {R"({"a":1,"updated_at":"x"})", R"({"a":1,"updated_at":"y"})", false},
      {R"({"a":1})", R"({"a":1,"c":"new"})", true},
      {R"({"a":1})", R"({"a":"1"})", false},
      {R"({"b":1.0})", R"({"b":1})", false},
      {R"({"b":1.0})", R"({"b":"1,0"})", false},
      {R"({"c":"5"})", R"({"c":5})", false},
      {R"({"c":"x"})", R"({"c":"x "})", true},
      {R"({"a":1})", R"({"a":"x"})", true},
      {R"({"a":1})", "{}", false},
      {R"({"a":1,"c":"k"})", R"({"a":2,"c":"k"})", false},  // "a" is permitted below
  };
  for (std::size_t i = 0; i < std::size(casi); ++i) {
    const auto& caso = casi[i];
    // Only the last case lists "a" as permitted, so its change of "a" alone does not count.
    bool r = i + 1 == std::size(casi) ? campi_altri_modificati(J(caso.prima), J(caso.dopo), colonne, {"a"})
                                      : campi_altri_modificati(J(caso.prima), J(caso.dopo), colonne, {});
    EXPECT_EQ(r, caso.cambiato) << caso.prima << " -> " << caso.dopo;
  }
}

TEST(Registri, DatesAndProgramStatus) {
  // A date that does not exist fails with validation.date naming the field. Surrounding spaces and
  // a time part are accepted and only the date is kept, while an unpadded month or day is refused.
  EXPECT_EQ(data_campo_interpreta("end_date", "2024-02-30").error(), errore_crea("validation.date").con("field", "end_date"));
  EXPECT_EQ(data_iso_formatta(*data_campo_interpreta("d", " 2024-02-29T10:00:00Z ")), "2024-02-29");
  EXPECT_FALSE(data_campo_interpreta("d", "2024-2-5"));
  EXPECT_EQ(data_iso_formatta(std::chrono::sys_days{std::chrono::year{9999} / 12 / 31}), "9999-12-31");
  // An absent, null or blank date gives an empty result, not an error.
  for (auto riga : {"{}", R"({"d":null})", R"({"d":"   "})"}) EXPECT_FALSE(*campo_data_verifica(J(riga), "d")) << riga;
  // A closing date before the audit date fails with validation.date_order. The same day passes,
  // and without an audit date there is nothing to compare.
  EXPECT_EQ(data_ordine_audit_verifica(J(R"({"audit_date":"2024-05-10","closed_date":"2024-05-09"})"), "closed_date").error(),
            errore_crea("validation.date_order").con("field", "closed_date").con("after", "audit_date"));
  EXPECT_TRUE(data_ordine_audit_verifica(J(R"({"audit_date":"2024-05-10","closed_date":"2024-05-10"})"), "closed_date"));
  EXPECT_TRUE(data_ordine_audit_verifica(J(R"({"closed_date":"2024-05-10"})"), "closed_date"));
  // Any JSON that is not an object maps to an empty object.
  EXPECT_EQ(oggetto_json_mappa(J("[1]")), J("{}"));
}
