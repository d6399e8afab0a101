// Placeholders of the safety documents: expansion of every name against hand-written goldens (a small
// project and an empty one, in English and Italian), the scanner's edge cases, one resolution per name,
// failures and the size bound, the stored templates, and the pieces every value is made of.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <map>

#include "qrv-base/json.h"
#include "qrv-base/tempo.h"
#include "qrv-base/uuid.h"
#include "qrv-base/vfs_guasti.h"
#include "qrv-db/documenti_sicurezza/corpi.h"
#include "qrv-db/documenti_sicurezza/segnaposti.h"
#include "qrv-db/migrations/database.h"
#include "qrv-db/utenti/profili.h"
#include "qrv-db/tests/supporto.h"

using namespace qrv;
using namespace qrv::db;

namespace {

// The golden files sit in a "segnaposti" folder under the test data directory set at build time,
// and every golden() call reads from it.
const std::filesystem::path DATI = std::filesystem::path(QRV_TEST_DATA) / "segnaposti";

// Reads the file as raw bytes, so expansions are compared with the golden byte for byte, line
// endings included.
std::string golden(const char* nome) { return test::file_byte(DATI / nome); }

// Each test gets a fresh in-memory database with the project schema, a fixed clock and the same
// document header; the helpers below fill tables and run expansions against that connection.
class Segnaposti : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is fixed at 23:00 on 2026-04-20, so any value taken from it is the same on every
    // run. TearDown puts the real clock back.
    orologio_imposta([] { return Istante(std::chrono::sys_days{std::chrono::year{2026} / 4 / 20}) + std::chrono::hours(23); });
    auto c = Connessione::apri_memoria();
    ASSERT_TRUE(c);
    c_ = std::move(*c);
    // A fatal failure here ends SetUp, and gtest then skips the test body.
    ASSERT_TRUE(database_apri(c_, SchemaProgetto));
    documento_.kind = "fsmp";
    // The title and the reviewer are stored with a pipe or a mixed-case name and an ISO timestamp,
    // which the goldens then show as formatted.
    documento_.title = "Plan | A";
    documento_.document_number = "FSMP-001";
    documento_.revision = "03";
    documento_.status = "review";
    documento_.reviewed_by = "Anna Bianchi";
    documento_.review_date = "2026-03-05T09:15:02.123456Z";
    documento_.language = "en";
  }
  void TearDown() override { orologio_ripristina(); }

  // A row written as it is stored, bypassing the entity rules, with the bookkeeping columns filled.
  void riga(const std::string& tabella, const std::string& colonne, const std::string& valori) {
    // The statement is built by concatenation, so colonne and valori must be valid SQL fragments
    // with their text already quoted. Only global_uid is bound, as ?1, and both timestamps are
    // fixed.
    const std::string sql = "INSERT INTO " + tabella + " (global_uid, created_at, updated_at, " + colonne +
                            ") VALUES (?1, '2026-01-01T00:00:00.000000Z', '2026-01-01T00:00:00.000000Z', " + valori + ")";
    auto r = c_.esegui_con(sql, {uuid_v7_genera()});
    ASSERT_TRUE(r) << sql << ": " << json_scrivi(errore_in_json(r.error()));
  }
  // Inserts one profile and then one user_role row per role, and returns the profile's rowid. It
  // uses EXPECT rather than ASSERT, because ASSERT cannot return from a function that returns a
  // value.
  std::int64_t utente(const char* uid, const char* nome, const char* mansione, bool attivo,
                      std::initializer_list<const char*> ruoli) {
    EXPECT_TRUE(c_.esegui_con(
        "INSERT INTO user_profile (global_uid, user_uid, display_name, job_title, active) VALUES (?1, ?2, ?3, ?4, ?5)",
        {uuid_v7_genera(), std::string(uid), std::string(nome), std::string(mansione), std::int64_t{attivo ? 1 : 0}}));
    // The rowid is read straight after the profile insert, before the role inserts replace it.
    const std::int64_t id = c_.ultimo_rowid();
    for (const char* ruolo : ruoli) {
      EXPECT_TRUE(c_.esegui_con("INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (?1, ?2, ?3)",
                                {id, std::string(ruolo), uuid_v7_genera()}));
    }
    return id;
  }

  // Rows are chosen for their edge cases: pipes, LF and CRLF breaks, blank and NULL fields,
  // lowercase names, an inactive user, codes stored out of order, and dates that are not ISO or
  // not valid. The goldens record how each one is rendered.
  void progetto_piccolo() {
    const std::int64_t anna = utente("anna", "Anna Bianchi", "Lead engineer", true, {"safety_engineer", "amministratore"});
    utente("carlo", "carlo Rossi", "", true, {});
    utente("dora", "Dora Verdi", "Auditor", false, {"team_member"});
    utente("bruno", "Bruno | Neri", "Operator", true, {"team_member"});
    // project_manager_id points at anna's profile, so {{project.manager}} has a user to resolve.
    riga("project", "name, project_code, client, location, description, project_manager_id",
         "'North | Plant\nUnit 2', 'NP-01', 'Acme', '', 'Line one\r\nLine two\n', " + std::to_string(anna));
    riga("hazard", "hazard_id, title, severity, likelihood, risk_level, sil_target, status",
         "'H-002', 'Overpressure\nof vessel', 4, 3, 'very_high', 2, 'approved'");
    riga("hazard", "hazard_id, title, severity, likelihood, risk_level, sil_target, status",
         "'H-001', 'Leak | spill', 2, 2, 'low', 0, 'draft'");
    riga("sif", "sif_id, title, sil_target, demand_mode, sil_achieved, status",
         "'SIF-001', 'High level', 2, 'low', 2, 'operational'");
    riga("sif", "sif_id, title, sil_target, demand_mode, sil_achieved, status",
         "'SIF-002', 'Pressure | trip', 3, 'high', NULL, 'design'");
    // sif_id 1 is the first SIF inserted above. functional_requirement is only blanks, and
    // trip_settings holds two lines.
    riga("srs",
         "sif_id, document_number, title, revision, status, sil_requirement, pfd_target, response_time_requirement, "
         "proof_test_interval, energize_to_trip, demand_rate, safety_function_description, functional_requirement, "
         "trip_settings",
         "1, 'SRS-001', 'x', '02', 'review', 2, 0.001, 2.5, 12, 0, 0.5, 'Close inlet\non high level', '  ', "
         "'LT-101 > 80 %\nLT-102 > 80 %'");
    // The second SRS leaves revision and demand_rate unset, so those columns take their defaults.
    riga("srs",
         "sif_id, document_number, title, status, sil_requirement, pfd_target, response_time_requirement, "
         "proof_test_interval, energize_to_trip",
         "2, 'SRS-002', 'y', 'approved', 3, 1e-5, 1, 24, 1");
    riga("fs_assessment", "stage, title, planned_date, assessment_date, lead_assessor, independence, status, outcome",
         "3, 'Before hazards', '2026-03-05', '2026-03-06T10:00:00.000000Z', 'Eva', 'independent_department', "
         "'completed', 'passed_with_actions'");
    riga("fs_assessment", "stage, title, planned_date, assessment_date, lead_assessor, independence, status, outcome",
         "1, 'Concept', '2026-01-10', NULL, '', 'independent_person', 'planned', ''");
    // '01/12/2026' and the month-13 date cannot be read as valid ISO dates, so they are shown as
    // stored (see DatesInTheDocumentLanguage).
    riga("competence_record", "person_name, lifecycle_role, qualifications, training, assessment_date, next_review_date",
         "'zoe Park', 'Assessor', 'TÜV FS Eng', '', '2025-12-01', '01/12/2026'");
    riga("competence_record", "person_name, lifecycle_role, qualifications, training, assessment_date, next_review_date",
         "'Adam Smith', 'Engineer', '', '', NULL, '2026-13-01'");
    riga("modification_request", "request_number, title, sif_id, status, request_date, approval_date",
         "'MOC-002', 'Replace valve | PV-1', 1, 'analysis', '2026-02-01', NULL");
    riga("modification_request", "request_number, title, sif_id, status, request_date, approval_date",
         "'MOC-001', 'Add alarm', NULL, 'requested', '2026-02-01', NULL");
    riga("document", "document_number, title, document_type, revision_date, status",
         "'DOC-002', 'P&ID\nunit 2', 'p_id', '2026-01-15', 'active'");
    riga("document", "document_number, title, document_type, revision_date, status",
         "'DOC-001', 'Procedure A', 'procedure', '2025-11-30T08:00:00Z', 'draft'");
  }

  // Sets the document language before expanding. On failure it records a non-fatal failure and
  // returns an empty string, so one test can go on checking further texts.
  std::string espandi(std::string_view testo, const char* lingua = "en") {
    documento_.language = lingua;
    auto r = segnaposti_espandi(c_, documento_, testo);
    EXPECT_TRUE(r) << json_scrivi(errore_in_json(r.error()));
    return r ? *r : std::string();
  }
  // Returns the error as JSON text so it can be compared whole, or an empty string if the
  // expansion succeeded. It keeps whatever language the last espandi set.
  std::string errore(std::string_view testo) {
    auto r = segnaposti_espandi(c_, documento_, testo);
    EXPECT_FALSE(r);
    return r ? std::string() : json_scrivi(errore_in_json(r.error()));
  }

  Connessione c_;
  DocumentoSicurezza documento_;
};

TEST_F(Segnaposti, EveryNameExpandsToTheGoldenInBothLanguages) {
  progetto_piccolo();
  const std::string modello = golden("modello.md");
  EXPECT_EQ(espandi(modello, "en"), golden("progetto_en.md"));
  EXPECT_EQ(espandi(modello, "it"), golden("progetto_it.md"));
  // Only exactly "it" selects Italian.
  EXPECT_EQ(espandi(modello, "IT"), golden("progetto_en.md"));
}

// With only a bare project row, every register name must give its empty-list message in each
// language.
TEST_F(Segnaposti, AnEmptyProjectShowsTheEmptyMessages) {
  riga("project", "name, project_code", "'Empty', 'E-1'");
  const std::string modello = golden("modello.md");
  EXPECT_EQ(espandi(modello, "en"), golden("vuoto_en.md"));
  EXPECT_EQ(espandi(modello, "it"), golden("vuoto_it.md"));
}

TEST_F(Segnaposti, WithoutAProjectRowTheProjectValuesAreEmpty) {
  // A missing project row is not an error: both values come out empty.
  EXPECT_EQ(espandi("[{{project.name}}][{{project.manager}}]"), "[][]");
}

TEST_F(Segnaposti, ScannerCases) {
  riga("project", "name, project_code", "'Plant', 'P'");
  // Blanks inside the braces are trimmed, Unicode ones included. Names are case-sensitive. Inner
  // blanks, a leading digit, empty segments and unknown names leave the text exactly as written. A
  // third brace stays literal, and an unclosed placeholder is copied while scanning goes on past
  // it.
  const std::pair<const char*, const char*> casi[] = {
      {"{{project.name}}", "Plant"},
      {"{{ project.name }}", "Plant"},
      {"{{\t project.name\n}}", "Plant"},
      {"{{\xE2\x80\x83project.name\xC2\xA0}}", "Plant"},  // Unicode blanks inside the braces
      {"{{Project.Name}}", "{{Project.Name}}"},
      {"{{ project. name }}", "{{ project. name }}"},
      {"{{1st}}", "{{1st}}"},
      {"{{project.}}", "{{project.}}"},
      {"{{project..name}}", "{{project..name}}"},
      {"{{  unknown.thing  }}", "{{  unknown.thing  }}"},
      {"{{{project.name}}}", "{Plant}"},
      {"{{project.name}}{{project.code}}", "PlantP"},
      {"a {{project.name} b {{project.code}}", "a {{project.name} b P"},
      {"", ""},
      {"no placeholders: { } {{ }}", "no placeholders: { } {{ }}"},
  };
  for (const auto& [testo, atteso] : casi) EXPECT_EQ(espandi(testo), atteso) << testo;
  // Values are not scanned again.
  ASSERT_TRUE(c_.esegui("UPDATE project SET name = '{{project.code}}'"));
  EXPECT_EQ(espandi("{{project.name}}"), "{{project.code}}");
}

namespace {
// Called by SQLite's trace hook; it adds one to the int that was passed as context each time a
// statement is reported.
int istruzioni_conta(unsigned, void* contatore, void*, void*) {
  ++*static_cast<int*>(contatore);
  return 0;
}
}  // namespace

TEST_F(Segnaposti, EachNameIsResolvedOncePerText) {
  progetto_piccolo();
  int istruzioni = 0;
  // SQLITE_TRACE_STMT reports each prepared statement as it starts running, so the counter gives
  // the number of statements executed.
  sqlite3_trace_v2(c_.handle(), SQLITE_TRACE_STMT, istruzioni_conta, &istruzioni);
  const std::string una = espandi("{{sif.summary}}");
  EXPECT_EQ(istruzioni, 1);
  istruzioni = 0;
  EXPECT_EQ(espandi("{{sif.summary}}\n{{ sif.summary }}\n{{sif.summary}}"), una + "\n" + una + "\n" + una);
  // Three occurrences, with and without inner blanks, still run one statement, so each name is
  // resolved once per text and its value reused.
  EXPECT_EQ(istruzioni, 1);
  istruzioni = 0;
  espandi("{{project.name}} {{project.name}} {{date}} {{date}} {{unknown}} {{unknown}}");
  // Two project.name, two date and two unknown placeholders together run a single statement, so
  // date and unknown names never reach the database.
  EXPECT_EQ(istruzioni, 1);
  // Removes the hook before the local counter goes out of scope.
  sqlite3_trace_v2(c_.handle(), 0, nullptr, nullptr);
}

TEST_F(Segnaposti, TheFirstFailingNameFailsTheExpansion) {
  riga("project", "name, project_code", "'Plant', 'P'");
  // Foreign keys are turned off so both tables can be dropped; the two register names that read
  // them can then only fail.
  ASSERT_TRUE(c_.esegui("PRAGMA foreign_keys = OFF; DROP TABLE competence_record; DROP TABLE document"));
  // The name is resolved on its own to get the error it gives, which mentions the missing table.
  auto primo = segnaposto_risolvi(c_, documento_, "competence.register", false);
  ASSERT_FALSE(primo);
  EXPECT_NE(json_scrivi(errore_in_json(primo.error())).find("competence_record"), std::string::npos);
  // The expansion returns exactly the error of competence.register, the first failing name in the
  // text, and not the error of documents.register that comes after it.
  EXPECT_EQ(errore("{{project.name}} {{competence.register}} {{documents.register}}"),
            json_scrivi(errore_in_json(primo.error())));
  // The other names still expand.
  EXPECT_EQ(espandi("{{project.name}} {{hazards.summary}}"), "Plant \n*No hazards recorded in the project.*\n");
}

// A disk that stops answering while the registers are read: every attempt gives the whole text or an
// error, never a text with a table missing.
TEST_F(Segnaposti, FailingReadsGiveAnErrorNeverAPartialText) {
  // The database is built on disk, because VfsGuasti injects faults into file reads.
  test::CartellaTemp cartella;
  const auto percorso = cartella.percorso() / "p.quorvel";
  {
    auto c = Connessione::crea(percorso);
    ASSERT_TRUE(c);
    ASSERT_TRUE(database_apri(*c, SchemaProgetto));
    // The swap lets progetto_piccolo fill the file database through c_. Swapping back returns the
    // in-memory connection to c_, and the file connection closes at the end of the block.
    std::swap(c_, *c);
    progetto_piccolo();
    std::swap(c_, *c);
  }
  const std::string modello = golden("modello.md");
  VfsGuasti vfs;
  std::int64_t falliti = 0;
  // On pass n the n-th read fails. n grows until a pass ends before reaching n reads, and that
  // pass must give the golden exactly. The ASSERT caps the loop at 5000 passes.
  for (std::int64_t n = 1;; ++n) {
    ASSERT_LT(n, 5000);
    Esito<std::string> esito = std::string();
    {
      // A new connection each pass, so no cached page from an earlier pass can hide the injected
      // fault.
      auto c = database_connessione_apri(percorso);
      ASSERT_TRUE(c);
      vfs.fallisci_al(n, true, static_cast<unsigned>(ChiamataVfs::lettura));
      esito = segnaposti_espandi(*c, documento_, modello);
      vfs.disarma();
    }
    // colpito() false means the fault never fired, so this was an undisturbed run.
    if (!vfs.colpito()) {
      ASSERT_TRUE(esito);
      EXPECT_EQ(*esito, golden("progetto_en.md"));
      break;
    }
    ++falliti;
    // A pass where the fault fired may still return a text, but only the full golden is accepted.
    EXPECT_FALSE(esito && *esito != golden("progetto_en.md")) << "read " << n << " failed, yet a text came back";
  }
  // At least one pass must have hit a fault, or the loop tested nothing.
  EXPECT_GT(falliti, 0);
}

TEST_F(Segnaposti, AnExpansionBeyondTheBoundFails) {
  riga("project", "name, project_code", "'Plant', 'P'");
  // A large value repeated past the bound: the expansion fails instead of filling the memory.
  ASSERT_TRUE(c_.esegui_con("UPDATE project SET description = ?1", {std::string(1 << 20, 'x')}));
  std::string testo;
  for (int i = 0; i < 63; ++i) testo += "{{project.description}}";
  // 63 copies of 1 MiB give 63 MiB, under the 67108864-byte (64 MiB) bound. The two extra copies
  // make 65 MiB, which goes over it.
  EXPECT_EQ(espandi(testo).size(), std::size_t{63} << 20);
  testo += "{{project.description}}{{project.description}}";
  // The error carries the bound as its max parameter.
  EXPECT_EQ(errore(testo), R"({"key":"safety_document.expansion_too_large","params":{"max":67108864}})");
  // Copied text counts too.
  EXPECT_EQ(errore(std::string(ESPANSIONE_MAX + 1, 'a')),
            R"({"key":"safety_document.expansion_too_large","params":{"max":67108864}})");
}

// Each stored template has placeholders, no catalogue placeholder survives expansion, and the
// tables follow the template's language.
TEST_F(Segnaposti, TheStoredTemplatesLeaveNoCataloguePlaceholder) {
  progetto_piccolo();
  const std::pair<std::string_view, const char*> corpi[] = {
      {CORPO_FSMP_EN, "en"}, {CORPO_FSMP_IT, "it"}, {CORPO_SRS_EN, "en"}, {CORPO_SRS_IT, "it"}};
  for (const auto& [corpo, lingua] : corpi) {
    // Checks that the raw template does match, so an empty match list after expansion means every
    // placeholder was replaced.
    ASSERT_FALSE(segnaposto_regex().tutte(corpo).empty());
    const std::string esito = espandi(corpo, lingua);
    // tutte yields (start, length) pairs, and each leftover placeholder is reported with its text.
    for (const auto& [inizio, lunghezza] : segnaposto_regex().tutte(esito)) {
      ADD_FAILURE() << "left in the " << lingua << " template: " << esito.substr(inizio, lunghezza);
    }
    // The Italian templates get Italian tables.
    const bool italiano = std::string_view(lingua) == "it";
    EXPECT_EQ(esito.find("| SIF | Titolo |") != std::string::npos, italiano) << lingua;
    EXPECT_EQ(esito.find("| SIF | Title |") != std::string::npos, !italiano) << lingua;
  }
}

// The catalogue has 25 names: the first 16 are inline values and the last 9 are blocks, with
// "date" in 16th place.
TEST_F(Segnaposti, CatalogueOrderAndKinds) {
  std::vector<std::string> nomi;
  int blocchi = 0;
  for (const Segnaposto& s : segnaposti_catalogo()) {
    nomi.emplace_back(s.nome);
    blocchi += s.blocco;
    // nomi.size() after the push is the entry's 1-based position, so positions 1 to 16 must be
    // inline and 17 to 25 blocks.
    EXPECT_EQ(s.blocco, nomi.size() > 16) << s.nome;
  }
  ASSERT_EQ(nomi.size(), 25u);
  EXPECT_EQ(nomi.front(), "project.name");
  EXPECT_EQ(nomi[15], "date");
  EXPECT_EQ(nomi.back(), "documents.register");
  // Every catalogue name resolves; a name outside it, however close, does not.
  riga("project", "name, project_code", "'Plant', 'P'");
  for (const std::string& nome : nomi) {
    // The outer result fails only on a database error; the inner optional is empty when the name
    // is not in the catalogue.
    auto r = segnaposto_risolvi(c_, documento_, nome, false);
    ASSERT_TRUE(r) << nome;
    EXPECT_TRUE(r->has_value()) << nome;
  }
  // Near misses (capitalised, trailing blank, catalogue prefixes, empty) succeed but resolve to
  // nothing.
  for (const char* nome : {"Project.name", "project.name ", "users", "sif", ""}) {
    auto r = segnaposto_risolvi(c_, documento_, nome, false);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->has_value()) << nome;
  }
}

// Users come sorted by name without regard to case ("Alfa", "beta", "Gamma"), inactive ones
// included. Roles are sorted alphabetically, and ha_password follows password_hash.
TEST_F(Segnaposti, UsersAreListedByNameWithoutCaseWithSortedRoles) {
  utente("b", "beta", "", true, {"team_member", "amministratore"});
  utente("a", "Alfa", "", false, {});
  utente("c", "Gamma", "", true, {});
  ASSERT_TRUE(c_.esegui("UPDATE user_profile SET password_hash = 'h' WHERE user_uid = 'c'"));
  auto utenti = utenti_con_ruoli_elenca(c_);
  ASSERT_TRUE(utenti);
  ASSERT_EQ(utenti->size(), 3u);
  EXPECT_EQ((*utenti)[0].nome, "Alfa");
  EXPECT_FALSE((*utenti)[0].attivo);
  EXPECT_EQ((*utenti)[1].nome, "beta");
  EXPECT_EQ((*utenti)[1].ruoli, (std::vector<std::string>{"amministratore", "team_member"}));
  EXPECT_FALSE((*utenti)[1].ha_password);
  EXPECT_EQ((*utenti)[2].nome, "Gamma");
  EXPECT_TRUE((*utenti)[2].ruoli.empty());
  EXPECT_TRUE((*utenti)[2].ha_password);
  // Without user_role the listing fails as a whole; it never returns users without their roles.
  ASSERT_TRUE(c_.esegui("PRAGMA foreign_keys = OFF; DROP TABLE user_role"));
  EXPECT_FALSE(utenti_con_ruoli_elenca(c_));
}

// The bool selects Italian. A valid YYYY-MM-DD at the start is kept in English and becomes
// DD/MM/YYYY in Italian, and anything after its ten bytes is dropped. Empty, invalid, unpadded or
// non-ISO text, or text whose tenth byte splits a character, comes back unchanged in both
// languages.
TEST(SegnapostiPezzi, DatesInTheDocumentLanguage) {
  const std::tuple<const char*, const char*, const char*> casi[] = {
      {"", "", ""},
      {"2026-03-05", "2026-03-05", "05/03/2026"},
      {"2026-03-05T09:15:02.123456Z", "2026-03-05", "05/03/2026"},
      {"2026-03-05 later", "2026-03-05", "05/03/2026"},
      {"05/03/2026", "05/03/2026", "05/03/2026"},
      {"2026-13-01", "2026-13-01", "2026-13-01"},
      {"2026-02-30", "2026-02-30", "2026-02-30"},
      {"2026-3-5", "2026-3-5", "2026-3-5"},
      {"2026-03-0\xC3\xA9", "2026-03-0\xC3\xA9", "2026-03-0\xC3\xA9"},  // the cut falls inside "é"
      {"2026-03-05\xC3\xA9", "2026-03-05", "05/03/2026"},
  };
  for (const auto& [testo, inglese, italiano] : casi) {
    EXPECT_EQ(data_formatta(false, testo), inglese) << testo;
    EXPECT_EQ(data_formatta(true, testo), italiano) << testo;
  }
  // A missing optional date formats as an empty string.
  EXPECT_EQ(data_opzionale_formatta(true, std::nullopt), "");
}

TEST(SegnapostiPezzi, CellsAndTables) {
  // Blanks are trimmed, '|' becomes '/' and each of '\r' and '\n' becomes a space. So "a|b\r\nc\n"
  // gives "a/b" + two spaces + "c", and the trailing break is trimmed away.
  EXPECT_EQ(cella_normalizza("  a|b\r\nc\n"), "a/b  c");
  // The no-break space and the em space count as blanks to trim.
  EXPECT_EQ(cella_normalizza("\xC2\xA0x\xE2\x80\x83"), "x");
  // Header cells are written as given ("B|C" keeps its pipe), while body cells are normalised. A
  // blank cell becomes an em dash, a lone "|" becomes "/" and "x\ny" becomes "x y". The table is
  // framed by newlines.
  EXPECT_EQ(tabella_markdown_crea({"A", "B|C", "D"}, {{"1", " ", "x\ny"}, {"", "|", "z"}}, "none"),
            "\n| A | B|C | D |\n| --- | --- | --- |\n| 1 | — | x y |\n| — | / | z |\n");
  // With no rows, the headers are dropped and the message is written in italics between newlines.
  EXPECT_EQ(tabella_markdown_crea({"A"}, {}, "Nothing here."), "\n*Nothing here.*\n");

}

// Text keeps its blanks and integers print plainly. Reals keep their shortest form with ".0" on
// whole values (4.0, -0.0) and exponents as written. 9e999 overflows to infinity and gives "", as
// NULL does. A blob gives "<blob>", and the invalid byte is replaced with U+FFFD.
TEST(SegnapostiPezzi, CellTextOfEverySqlType) {
  auto c = Connessione::apri_memoria();
  ASSERT_TRUE(c);
  auto st = c->prepara("SELECT ' t ', 4, 4.0, 1e-7, 0.5, 1e16, 9e999, NULL, x'01', CAST(x'61ff' AS TEXT), -0.0");
  ASSERT_TRUE(st && *st->passo());
  const char* attese[] = {" t ", "4", "4.0", "1e-7", "0.5", "1e16", "", "", "<blob>", "a\xEF\xBF\xBD", "-0.0"};
  std::string appoggio;
  for (int i = 0; i < static_cast<int>(std::size(attese)); ++i) {
    EXPECT_EQ(cella_testo_sql(*st, i, appoggio), attese[i]) << i;
  }
}

// requisiti_srs_righe reads 27 columns starting at the given index. It gives a labelled row only
// for columns with a value to show, in the document's language and in column order.
TEST(SegnapostiPezzi, RequirementRows) {
  auto c = Connessione::apri_memoria();
  ASSERT_TRUE(c);
  // 27 requirement columns after a leading one: energize_to_trip is the 14th, demand_rate the 6th,
  // max_spurious_trip_rate the 22nd and proof_test_interval the 23rd.
  auto righe_di = [&](const std::map<int, std::string>& valori, bool italiano) {
    std::string sql = "SELECT 'x'";
    // Map key i fills requirement column i; the other columns are NULL.
    for (int i = 0; i < 27; ++i) sql += ", " + (valori.contains(i) ? valori.at(i) : std::string("NULL"));
    auto st = c->prepara(sql);
    EXPECT_TRUE(st && *st->passo());
    return requisiti_srs_righe(*st, 1, italiano);
  };
  using Righe = std::vector<std::pair<std::string_view, std::string>>;
  EXPECT_EQ(righe_di({{13, "0"}}, true), (Righe{{"Intervento per eccitazione", "No"}}));
  EXPECT_EQ(righe_di({{13, "1"}}, true), (Righe{{"Intervento per eccitazione", "S\xC3\xAC"}}));
  EXPECT_EQ(righe_di({{13, "2"}}, false), (Righe{{"Energise to trip", "No"}}));
  EXPECT_EQ(righe_di({{13, "1.0"}}, false), (Righe{{"Energise to trip", "No"}}));  // only the integer 1 means yes
  EXPECT_EQ(righe_di({{13, "'1'"}}, false), (Righe{{"Energise to trip", "1"}}));   // a text is shown as it is
  // Columns 0 and 1 are blank or empty and give no row, and the infinite column 20 is dropped. The
  // rate 1.5e-5 is written as 1.50E-5 and the interval 12 as a plain integer.
  EXPECT_EQ(righe_di({{0, "' \n '"}, {1, "''"}, {5, "0.5"}, {21, "1.5e-5"}, {22, "12"}, {20, "9e999"}}, false),
            (Righe{{"Expected demand rate", "0.5"}, {"Maximum spurious trip rate", "1.50E-5"},
                   {"Proof test interval (months)", "12"}}));
  // Italian writes 0.5 as "0,5". The rows follow column order, so the SIL from column 2 comes
  // before the demand rate from column 5.
  EXPECT_EQ(righe_di({{5, "0.5"}, {2, "2"}}, true), (Righe{{"SIL richiesto", "2"}, {"Frequenza di domanda attesa", "0,5"}}));
}

}  // namespace
