// Composition of the document: the order of sections, landscape pages, title and subtitle, watermark,
// the report settings and the generated-by line.
#include <gtest/gtest.h>

#include "qrv-report/composizione.h"
#include "qrv-report/tests/supporto.h"

namespace qrv::report {
namespace {

using Composizione = prova::ProgettoReport;

// Wraps each id in a SezioneScelta with an empty JSON object as its parameters. The given order is
// kept, and a repeated id stays as its own entry. The ids are taken by value and moved from, so
// the caller's list is not changed.
Selezione selezione(std::vector<std::string> ids, OpzioniReport o = {}) {
  Selezione s;
  for (auto& id : ids) s.sezioni.push_back(SezioneScelta{std::move(id), Json::object()});
  s.opzioni = std::move(o);
  return s;
}

// A repeated id yields a repeated section rather than a merged one. With default options, both the
// cover and the table of contents are on.
TEST_F(Composizione, SezioniNellOrdineScelto) {
  auto d = report_documento_componi(c_, admin_, selezione({"signatures", "risk_matrix", "signatures"}));
  ASSERT_TRUE(d);
  ASSERT_EQ(d->sezioni.size(), 3u);
  EXPECT_EQ(d->sezioni[0].titolo, "Signatures");
  EXPECT_EQ(d->sezioni[1].titolo, "Risk matrix");
  EXPECT_EQ(d->sezioni[2].titolo, "Signatures");
  EXPECT_TRUE(d->copertina);
  EXPECT_TRUE(d->indice);
  // A valid section followed by an unknown one: the whole report fails.
  auto r = report_documento_componi(c_, admin_, selezione({"signatures", "nope"}));
  ASSERT_FALSE(r);
  // The error carries the unknown id as its "id" parameter, and the valid section before it does
  // not turn the result into a partial report.
  EXPECT_EQ(r.error(), errore_crea("report.unknown_section").con("id", "nope"));
}

// The composition reads in a transaction of its own, ended whatever the outcome; inside a caller's
// transaction it reads in that one and leaves it open.
TEST_F(Composizione, LetturaInUnaTransazione) {
  ASSERT_TRUE(report_documento_componi(c_, admin_, selezione({"signatures", "risk_matrix"})));
  // The connection is left with no open transaction both after success and after failure, so a
  // failed composition cannot keep a read open.
  EXPECT_FALSE(c_.in_transazione());
  ASSERT_FALSE(report_documento_componi(c_, admin_, selezione({"signatures", "nope"})));
  EXPECT_FALSE(c_.in_transazione());
  // When the caller has begun a transaction, the composition reads in it and does not end it. The
  // COMMIT closes it before the fixture ends.
  ASSERT_TRUE(c_.esegui("BEGIN"));
  EXPECT_TRUE(report_documento_componi(c_, admin_, selezione({"signatures"})));
  EXPECT_TRUE(c_.in_transazione());
  ASSERT_TRUE(c_.esegui("COMMIT"));
}

// Each case gives the chosen ids, the landscape option and the expected result. "ce.grid" alone is
// landscape even with the option off. Adding "signatures" makes it landscape only when the option
// asks for it, and "signatures" alone stays upright.
TEST_F(Composizione, PagineOrizzontali) {
  struct Caso {
    std::vector<std::string> ids;
    bool opzione, atteso;
  } casi[] = {{{"ce.grid"}, false, true},
              {{"ce.grid", "signatures"}, false, false},
              {{"ce.grid", "signatures"}, true, true},
              {{"signatures"}, false, false}};
  for (auto& k : casi) {
    OpzioniReport o;
    o.orizzontale = k.opzione;
    auto d = report_documento_componi(c_, admin_, selezione(k.ids, o));
    ASSERT_TRUE(d);
    // The cases have no names, so the message prints the id count and the option to tell them
    // apart.
    EXPECT_EQ(d->orizzontale, k.atteso) << k.ids.size() << " " << k.opzione;
  }
}

// The cases trace the title rules. A blank title falls back to the project name "Plant" with no
// subtitle. A custom title moves "Plant" into the subtitle. A title that trims to "Plant" leaves
// the subtitle empty, so the name is not repeated. A given subtitle is trimmed and takes the
// name's place.
TEST_F(Composizione, TitoloSottotitoloEFiligrana) {
  struct Caso {
    const char* titolo;
    const char* sottotitolo;
    const char* atteso_titolo;
    const char* atteso_sottotitolo;
  } casi[] = {{"  ", "", "Plant", ""},
              {"Dossier", "", "Dossier", "Plant"},
              {" Plant ", "", "Plant", ""},
              {"Dossier", "  Rev. B ", "Dossier", "Rev. B"}};
  for (const auto& k : casi) {
    OpzioniReport o;
    o.titolo = k.titolo;
    o.sottotitolo = k.sottotitolo;
    auto d = report_documento_componi(c_, admin_, selezione({"signatures"}, o));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titolo, k.atteso_titolo) << k.titolo;
    EXPECT_EQ(d->sottotitolo, k.atteso_sottotitolo) << k.titolo;
  }
  OpzioniReport o;
  // Unlike title and subtitle, the watermark is only tested for blankness. All spaces gives none,
  // while a non-blank value keeps its surrounding spaces.
  o.filigrana = "   ";
  EXPECT_EQ(report_documento_componi(c_, admin_, selezione({"signatures"}, o))->filigrana, std::nullopt);
  o.filigrana = " DRAFT ";
  EXPECT_EQ(report_documento_componi(c_, admin_, selezione({"signatures"}, o))->filigrana, " DRAFT ");
}

TEST_F(Composizione, ImpostazioniLinguaERigaDiGenerazione) {
  // The fixed clock supplies the time printed in the generated-by line, so it must live until the
  // composition runs.
  prova::OrologioFisso orologio;
  // The header value holds CRLF breaks, a blank line and padded text. The composition splits it
  // into lines, trims each one and drops the empty line.
  inserisci("setting", R"({"config_type":"report","key":"header_lines","value":"Unit 100\r\n\r\n  Rev. B  ","is_active":1})");
  inserisci("setting", R"({"config_type":"report","key":"organization_name","value":"ACME","is_active":0})");
  inserisci("setting", R"({"config_type":"report","key":"footer_text","value":"**Confidential**","is_active":1})");
  OpzioniReport o;
  // A regional tag such as "it-IT" still selects Italian, which translates section titles and the
  // generated-by line with its day/month/year date. An unsupported "de" falls back to English
  // rather than failing.
  o.lingua = "it-IT";
  auto d = report_documento_componi(c_, admin_, selezione({"signatures"}, o));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->righe_intestazione, (std::vector<std::string>{"Unit 100", "Rev. B"}));
  EXPECT_EQ(d->organizzazione, "");  // the row is not active
  // The footer text is kept as stored, markdown marks included.
  EXPECT_EQ(d->piede, "**Confidential**");
  EXPECT_EQ(d->lingua, Lingua::it);
  EXPECT_EQ(d->sezioni[0].titolo, "Firme");
  EXPECT_EQ(d->riga_generazione, "Generato da " + admin_.nome + " il 10/03/2026 13:00");
  // The fixture project stores no logo setting, so the document has no logo.
  EXPECT_EQ(d->logo, std::nullopt);
  o.lingua = "de";
  EXPECT_EQ(report_documento_componi(c_, admin_, selezione({"signatures"}, o))->lingua, Lingua::en);
}

}  // namespace
}  // namespace qrv::report
