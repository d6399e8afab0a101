// The safety document sections: chapter titles, the split of the text into chapters (preamble, CRLF,
// headings that are not chapters), the document data, and the missing document.
#include <gtest/gtest.h>

#include "qrv-base/uuid.h"
#include "qrv-report/sezioni/documenti_sicurezza.h"
#include "qrv-report/tests/supporto.h"

namespace qrv::report {
namespace {

namespace b = pdf::blocco;

// In these cases a leading number of one, two or four digits, with or without a period, is
// stripped and the rest trimmed. A three-digit number, a dotted number such as "1.2", or a number
// with no text after it leaves the string whole apart from trimming.
TEST(CapitoloTitolo, NumeriIniziali) {
  const std::pair<const char*, const char*> casi[] = {
      {"1. Scope", "Scope"},       {"12 Definitions", "Definitions"}, {"123 Plan", "123 Plan"},
      {"2024. Review", "Review"},  {"1.2 Roles", "1.2 Roles"},        {"Scope", "Scope"},
      {"  3.   Roles  ", "Roles"}, {"7", "7"},                        {"1.", "1."},
  };
  for (const auto& [testo, atteso] : casi) EXPECT_EQ(capitolo_titolo(testo), atteso) << testo;
}

class DocumentiSicurezza : public prova::ProgettoReport {
 protected:
  // A new project holds both documents from their templates; each test writes its own.
  void SetUp() override {
    ProgettoReport::SetUp();
    // The base set-up creates both kinds of safety document from their templates. Deleting them
    // lets each test hold exactly the rows it inserts.
    ASSERT_TRUE(c_.esegui("DELETE FROM safety_document"));
  }
  // Inserts one document with a new v7 UUID, a fixed number and title, and the given kind, status
  // and content.
  void documento(const std::string& kind, const std::string& contenuto, const std::string& stato = "review") {
    ASSERT_TRUE(c_.esegui_con("INSERT INTO safety_document (global_uid, kind, document_number, title, status, "
                              "content, created_at, updated_at) VALUES (?1, ?2, 'FSMP-001', 'Safety plan', ?3, ?4, "
                              "'x', 'x')",
                              {uuid_v7_genera(), kind, stato, contenuto}));
  }
  std::vector<pdf::SezionePdf> sezioni(FunzioneSezione f, Lingua l = Lingua::en) {
    // Both language slots of the context get the same language, and the parameters are an empty
    // object. On failure the error is printed as JSON and an empty list is returned, so the
    // caller's size assertion fails instead of dereferencing a missing value.
    auto r = f(ContestoSezione{c_, l, l}, Json::object());
    EXPECT_TRUE(r) << (r ? "" : json_scrivi(errore_in_json(r.error())));
    return r ? std::move(*r) : std::vector<pdf::SezionePdf>{};
  }
};

TEST_F(DocumentiSicurezza, CapitoliEPreambolo) {
  const std::string lf =
      "Intro for {{ project.name }}\n"
      "\n"
      "# 1. Scope\n"
      "Covers {{ unknown.name }}.\n"
      "## 1.1 Detail\n"
      "#NoChapter\n"
      "   # 12 Definitions\n"
      "# 123 Plan";
  std::string crlf;
  // Builds the CRLF copy by replacing each LF with CR LF and leaving every other character as it
  // is.
  for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  // The same text, once with LF and once with CRLF line ends, must split into the same chapters
  // with the same text.
  for (const std::string& testo : {lf, crlf}) {
    ASSERT_TRUE(c_.esegui("DELETE FROM safety_document"));
    documento("fsmp", testo);
    auto s = sezioni(sezione_doc_fsmp);
    // Only a single "#" followed by a space starts a chapter, even when the line is indented. "##
    // 1.1 Detail" and "#NoChapter" stay in the Scope text, and "123 Plan" keeps its number because
    // capitolo_titolo strips none from it.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].titolo, "Scope");
    EXPECT_EQ(s[1].titolo, "Definitions");
    EXPECT_EQ(s[2].titolo, "123 Plan");
    for (const auto& x : s) EXPECT_FALSE(x.nuova_pagina);
    // The first chapter carries the document data fields, then the preamble before the first
    // heading, then its own body. Later chapters hold only their body.
    ASSERT_EQ(s[0].blocchi.size(), 3u);
    const auto& dati = std::get<b::Campi>(s[0].blocchi[0]).voci;
    ASSERT_EQ(dati.size(), 3u);  // in review: no approver
    // The fields come in this order: the document number, then "01", then the translated status
    // label.
    EXPECT_EQ(dati[0].valore, "FSMP-001");
    EXPECT_EQ(dati[1].valore, "01");
    EXPECT_EQ(dati[2].valore, "Under Review") << dati[2].valore;
    // The project-name placeholder in the preamble is filled in, while the unknown one in the
    // chapter body stays as written. With CRLF input the texts still hold bare LF.
    EXPECT_EQ(std::get<b::Markdown>(s[0].blocchi[1]).testo, "Intro for Plant\n\n");
    EXPECT_EQ(std::get<b::Markdown>(s[0].blocchi[2]).testo, "Covers {{ unknown.name }}.\n## 1.1 Detail\n#NoChapter\n");
    ASSERT_EQ(s[1].blocchi.size(), 1u);
    // A heading with no lines under it gives an empty body, including the last heading, which has
    // no line end.
    EXPECT_EQ(std::get<b::Markdown>(s[1].blocchi[0]).testo, "");
    EXPECT_EQ(std::get<b::Markdown>(s[2].blocchi[0]).testo, "");
  }
}

TEST_F(DocumentiSicurezza, SenzaCapitoliEApprovato) {
  // Content of only spaces, tabs and newlines has no chapter, so the single section takes the
  // document's title.
  documento("srs_overall", "  \n\t\n", "approved");
  ASSERT_TRUE(c_.esegui_con("UPDATE safety_document SET approved_by = ?1, approval_date = '2024-03-05'", {admin_.id}));
  auto s = sezioni(sezione_doc_srs_overall, Lingua::it);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].titolo, "Safety plan");
  ASSERT_EQ(s[0].blocchi.size(), 1u);
  const auto& dati = std::get<b::Campi>(s[0].blocchi[0]).voci;
  // The approved status with an approver set adds a fourth field. It joins the approver's name and
  // the approval date in the Italian day/month/year form.
  ASSERT_EQ(dati.size(), 4u);
  EXPECT_EQ(dati[3].etichetta, testo_traduci(Lingua::it, "field.safety_document.approved_by"));
  EXPECT_EQ(dati[3].valore, admin_.nome + " — 05/03/2024");
  ASSERT_TRUE(c_.esegui("UPDATE safety_document SET content = 'Plain text, no heading.'"));
  auto testo = sezioni(sezione_doc_srs_overall);
  ASSERT_EQ(testo[0].blocchi.size(), 2u);
  // Text with no heading becomes one markdown block after the fields, with a line end added.
  EXPECT_EQ(std::get<b::Markdown>(testo[0].blocchi[1]).testo, "Plain text, no heading.\n");
  // The other kind is missing: the section fails.
  auto r = sezione_doc_fsmp(ctx(), Json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "safety_document.not_found");
}

}  // namespace
}  // namespace qrv::report
