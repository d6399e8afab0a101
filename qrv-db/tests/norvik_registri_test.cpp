// Tests of the Norvik import of the per-SIF records (verifications with their current revision,
// validations, proof tests, SRS) and of documents and device documents with their files, subtype rows
// and links: whole runs over small exports written here.
#include <gtest/gtest.h>

#include "qrv-db/blob.h"
#include "qrv-db/importa_norvik/importa.h"
#include "qrv-db/importa_norvik/importatori.h"
#include "qrv-db/tests/norvik_supporto.h"

using namespace qrv;
using namespace qrv::db;

namespace {

// Two SIFs the records refer to; the second is renumbered.
constexpr std::string_view SIF_DUE = R"("sifs":[{"sif_id":"SIF-101","title":"a","sil_target":2},
                                               {"sif_id":"SIF101","title":"b","sil_target":1}])";

// The fixture gets ready-made exports: an optional in-memory archive, a full import run, and
// helpers that read the resulting rows and warnings.
class NorvikRegistri : public test::NorvikTest {
 protected:
  void archivio(const std::vector<std::pair<std::string, std::string>>& membri) {
    auto a = ArchivioZip::da_memoria(test::zip_di(membri));
    ASSERT_TRUE(a);
    // The archive is kept in the fixture's archivio_, so the documents' file_zip_path entries have
    // files to read.
    archivio_ = std::make_unique<ArchivioZip>(std::move(*a));
  }
  // Runs every step over `{"project":{"project_manager":"Anna"}, <resto>}`.
  void importa(std::string_view resto, bool reale = true) {
    // resto is spliced after a project that already has project_manager, so it must start with a
    // key and must not end with a comma. reale false runs a preview, and the fixed adesso makes
    // any value taken from "now" predictable.
    auto& s = stato(R"({"project":{"project_manager":"Anna"},)" + std::string(resto) + "}");
    s.importazione_reale = reale;
    s.adesso = "2026-01-02T03:04:05.000000Z";
    auto r = dati_norvik_importa(s);
    ASSERT_TRUE(r) << r.error().key;
  }
  // Joins column r of every row into one comma-separated text, so each query passed in must name
  // its result column r.
  std::string righe(const std::string& sql) { return testo("SELECT group_concat(r, ',') FROM (" + sql + ")"); }
  // Keeps the warnings that do not start with codice (rfind at position 0 tests the prefix). This
  // drops, for example, the code_changed warnings that the renumbered SIF produces.
  std::vector<std::string> avvisi_senza(std::string_view codice) {
    std::vector<std::string> out;
    for (auto& a : avvisi()) {
      if (a.rfind(codice, 0) != 0) out.push_back(a);
    }
    return out;
  }
};

}  // namespace

// For one SIF, when several verifications are current only the later one keeps the flag, so
// [1,1],[2,1] gives 1|0,2|1. When none is current, the later one is made current and
// verification_current_set is reported. A single current one stays current even with a lower
// revision, as in [1,1],[3,0].
TEST_F(NorvikRegistri, OneCurrentVerificationPerSif) {
  struct Caso {
    const char* verifiche;  // (revision, is_current) of one SIF, in export order
    const char* correnti;   // revision_number|is_current by id
    const char* avviso;
  } casi[] = {
      {R"([1,1],[2,1])", "1|0,2|1", ""},
      {R"([1,0],[2,0])", "1|0,2|1", R"(verification_current_set {"code":"SIF-101","revision":2})"},
      {R"([1,1],[3,0])", "1|1,3|0", ""},
      {R"([2,0],[2,0])", "2|0,2|1", R"(verification_current_set {"code":"SIF-101","revision":2})"},
  };
  for (const auto& c : casi) {
    // SetUp is called again so that each case starts from a fresh database and an empty warning
    // list.
    SetUp();
    Json coppie = Json::parse("[" + std::string(c.verifiche) + "]");
    std::string v;
    for (const auto& p : coppie) {
      // Each (revision, is_current) pair becomes one verification object, with both values written
      // as JSON text.
      v += (v.empty() ? "" : ",") + std::string(R"({"sif_id":"SIF-101","pfd_calculated":0.001,"sil_achieved":2,"revision_number":)") +
           json_scrivi(p[0]) + R"(,"is_current":)" + json_scrivi(p[1]) + "}";
    }
    importa(std::string(SIF_DUE) + R"(,"sil_verifications":[)" + v + "]");
    EXPECT_EQ(righe("SELECT revision_number || '|' || is_current AS r FROM sil_verification ORDER BY id"), c.correnti)
        << c.verifiche;
    EXPECT_EQ(avvisi_senza("code_changed"), std::string(c.avviso).empty() ? std::vector<std::string>{}
                                                                           : std::vector<std::string>{c.avviso})
        << c.verifiche;
  }
}

// The snapshot object is stored compactly, with sorted keys and 1.50 written as 1.5. A text
// snapshot is stored as its JSON string, and null as {}. 10:00+02:00 becomes 08:00:00.000000Z. A
// date alone becomes midnight UTC, and an unreadable date takes adesso. A known user name becomes
// that profile's id, while a number or a blank gives null. A missing created_by gives 1.
TEST_F(NorvikRegistri, VerificationValues) {
  importa(std::string(SIF_DUE) + R"(,"sil_verifications":[
      {"sif_id":"SIF-101","revision_number":1,"pfd_calculated":0.001,"sil_achieved":2,
       "calculation_breakdown_snapshot":{ "b" : 1.50, "a" : {"z":[1, 2], "y":null} },
       "verification_date":"2021-05-04T10:00:00+02:00","verified_by":"Anna","approved_by":" ","created_by":"Anna"},
      {"sif_id":"SIF101","pfd_calculated":0.001,"sil_achieved":2,"calculation_breakdown_snapshot":"text",
       "verification_date":"2020-02-29","verified_by":7},
      {"sif_id":"SIF101","revision_number":2,"pfd_calculated":0.001,"sil_achieved":2,"calculation_breakdown_snapshot":null,
       "verification_date":"yesterday","verified_by":" "},
      {"sif_id":"SIF-999","revision_number":1,"pfd_calculated":0.001,"sil_achieved":2},
      {"sif_id":"SIF-101","revision_number":"x","sil_achieved":2}])");
  const std::string adesso = s_->adesso;  // a date that reads as neither form
  EXPECT_EQ(righe("SELECT calculation_breakdown_snapshot || '|' || verification_date || '|' || ifnull(verified_by, '-') ||"
                  " '|' || ifnull(approved_by, '-') || '|' || ifnull(created_by, '-') AS r FROM sil_verification ORDER BY id"),
            R"({"a":{"y":null,"z":[1,2]},"b":1.5}|2021-05-04T08:00:00.000000Z|)" +
                std::to_string(*c_.intero("SELECT id FROM user_profile WHERE user_uid = 'Anna'")) + "|-|" +
                std::to_string(*c_.intero("SELECT id FROM user_profile WHERE user_uid = 'Anna'")) +
                R"(,"text"|2020-02-29T00:00:00.000000Z|-|-|1,{}|)" + adesso + "|-|-|1");
  // An unknown SIF is reported with the code "SIF-999 rev. 1". A non-numeric revision skips the
  // row with db.not_a_number, before its missing pfd_calculated matters.
  EXPECT_EQ(avvisi_senza("code_changed"), (std::vector<std::string>{
      R"(missing_reference {"code":"SIF-999 rev. 1","entity":"sil_verification","ref":"SIF-999","target":"sif"})",
      R"(skipped {"code":"SIF-101 rev. x","entity":"sil_verification","error":"db.not_a_number","errorParams":{"field":"revision_number"}})"}));
}

// An unknown validation status is replaced with "pending", a numeric validated_by becomes null,
// and an unknown SIF gives missing_reference. Proof tests without created_by get 1 in both
// created_by and updated_by.
TEST_F(NorvikRegistri, ValidationsAndProofTests) {
  importa(std::string(SIF_DUE) + R"(,
    "sil_validations":[
      {"sif_id":"SIF-101","status":"completed","validated_by":"Anna","factory_acceptance_test":1},
      {"sif_id":"SIF-101","status":"weird","validated_by":3},
      {"sif_id":"SIF-404"}],
    "proof_tests":[
      {"sif_id":"SIF-101","test_date":"2024-03-01","next_test_date":"2025-03-01","sensor_trigger_test_ok":1,
       "final_element_trigger_test_ok":1,"loop_sicurezza_test_ok":1,"test_result":0},
      {"sif_id":"SIF-101","test_date":"2024-03-02","next_test_date":"2025-03-01","sensor_trigger_test_ok":1,
       "final_element_trigger_test_ok":1,"loop_sicurezza_test_ok":1,"test_result":null,"created_by":"Anna"},
      {"sif_id":"SIF101","test_date":"2024-03-03","next_test_date":"2025-03-01","sensor_trigger_test_ok":0},
      {"sif_id":"SIF101","test_date":"2024-03-04","next_test_date":"2025-03-01","sensor_trigger_test_ok":1,
       "final_element_trigger_test_ok":1,"loop_sicurezza_test_ok":1,"test_result":2},
      {"sif_id":"SIF101","next_test_date":"2025-03-01"},
      {"test_date":"2024-03-05"}])");
  const std::string anna = std::to_string(*c_.intero("SELECT id FROM user_profile WHERE user_uid = 'Anna'"));
  EXPECT_EQ(righe("SELECT status || '|' || ifnull(validated_by, '-') || '|' || factory_acceptance_test AS r"
                  " FROM sil_validation ORDER BY id"),
            "completed|" + anna + "|0,pending|-|0");
  // An exported 0 wins over the derived 1; none keeps the derived value; a 2 is dropped.
  EXPECT_EQ(righe("SELECT test_date || '|' || test_result || '|' || created_by || '|' || updated_by AS r"
                  " FROM proof_test ORDER BY id"),
            "2024-03-01|0|1|1,2024-03-02|1|" + anna + "|1,2024-03-03|0|1|1,2024-03-04|1|1|1");
  // A proof test's code is its SIF and date joined by a space. A missing test_date therefore gives
  // "SIF101 " and a skipped row, and a missing sif_id gives " 2024-03-05" with an empty ref.
  EXPECT_EQ(avvisi_senza("code_changed"), (std::vector<std::string>{
      R"(invalid_value {"code":"SIF-101","entity":"sil_validation","field":"status","replacement":"pending","value":"weird"})",
      R"(missing_reference {"code":"SIF-404","entity":"sil_validation","ref":"SIF-404","target":"sif"})",
      R"(invalid_value_ignored {"code":"SIF101 2024-03-04","entity":"proof_test","field":"test_result","value":"2"})",
      R"(skipped {"code":"SIF101 ","entity":"proof_test","error":"validation.required","errorParams":{"field":"test_date"}})",
      R"(missing_reference {"code":" 2024-03-05","entity":"proof_test","ref":"","target":"sif"})"}));
}

// Only the first SRS of a SIF is kept, and later ones give duplicate_srs. Numbers must be unique:
// " D-1 " is trimmed, collides with D-1 and becomes D-1-2. A missing number becomes IMPORTED, then
// IMPORTED-2. sil_requirement 9 is clamped to 4.
TEST_F(NorvikRegistri, OneSrsPerSifWithUniqueNumbers) {
  importa(R"("sifs":[{"sif_id":"SIF001","title":"a","sil_target":2},{"sif_id":"SIF002","title":"b","sil_target":1},
                     {"sif_id":"SIF003","title":"c","sil_target":1},{"sif_id":"SIF004","title":"d","sil_target":1}],
    "srs":[
      {"sif_id":"SIF001","document_number":"D-1","title":"first","sil_requirement":9,"pfd_target":0.01,"response_time_requirement":2,"proof_test_interval":12},
      {"sif_id":"SIF001","document_number":"D-9","title":"again"},
      {"sif_id":"SIF002","document_number":" D-1 ","title":"second","sil_requirement":1,"pfd_target":0.1,"response_time_requirement":2,"proof_test_interval":12,
       "approved_by":"Anna","revisions":[{"x":1}]},
      {"sif_id":"SIF003","title":"no number","sil_requirement":1,"pfd_target":0.1,"response_time_requirement":2,"proof_test_interval":12},
      {"sif_id":"SIF004","title":"fails","sil_requirement":1,"response_time_requirement":2,"proof_test_interval":12},
      {"sif_id":"SIF004","title":"retry","sil_requirement":1,"pfd_target":0.1,"response_time_requirement":2,"proof_test_interval":12},
      {"sif_id":"SIF404","document_number":"D-4"}])");
  EXPECT_EQ(righe("SELECT f.sif_id || '|' || s.document_number || '|' || s.title || '|' || ifnull(s.approved_by, '-') AS r"
                  " FROM srs s JOIN sif f ON f.id = s.sif_id ORDER BY s.id"),
            "SIF001|D-1|first|-,SIF002|D-1-2|second|-,SIF003|IMPORTED|no number|-,SIF004|IMPORTED-2|retry|-");
  auto v = avvisi();
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(v[0], R"(invalid_value {"code":"D-1","entity":"srs","field":"sil_requirement","replacement":"4","value":9.0})");
  EXPECT_EQ(v[1], R"(duplicate_srs {"code":"D-9","sif":"SIF001"})");
  EXPECT_EQ(v[2], R"(code_changed {"entity":"srs","from":"D-1","to":"D-1-2"})");
  EXPECT_EQ(v[3], R"(code_changed {"entity":"srs","from":"","to":"IMPORTED"})");
  EXPECT_EQ(v[4], R"(code_changed {"entity":"srs","from":"","to":"IMPORTED-2"})");
  // SIF004's first SRS lacks pfd_target and is skipped after it was numbered IMPORTED-2. Its retry
  // then receives IMPORTED-2 again, as v[6] shows.
  EXPECT_EQ(v[5], R"(skipped {"code":"IMPORTED-2","entity":"srs","error":"validation.required","errorParams":{"field":"pfd_target"}})");
  // The failed write gave its number back.
  EXPECT_EQ(v[6], R"(code_changed {"entity":"srs","from":"","to":"IMPORTED-2"})");
  // An SRS for an unknown SIF is reported with its document number as the code.
  EXPECT_EQ(v[7], R"(missing_reference {"code":"D-4","entity":"srs","ref":"SIF404","target":"sif"})");
}

TEST_F(NorvikRegistri, DocumentsWithFilesSubtypesAndLinks) {
  const std::string pdf = "%PDF-1.4";
  std::string maiuscolo = sha256_hex(pdf);
  // The upper-cased digest differs from the stored lower-case one only in case, yet it gives no
  // file_hash_mismatch for DOC-1.
  for (auto& ch : maiuscolo) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  archivio({{"project_data.json", "{}"}, {"docs/a.pdf", pdf}});
  // This run covers several behaviours. A repeated number is renumbered. The category is trimmed
  // and " Manuals " and "manuals" share one category. A non-text owner becomes null. An unknown
  // document_type becomes "other". A missing model or one that does not fit the type gives
  // subtype_mismatch and no subtype row. Repeated or unknown SIF references link once or give
  // missing_reference, and a null hazard reference gives ref "".
  importa(R"("hazards":[{"hazard_id":"HZ001","title":"h","severity":2,"likelihood":2}],
    "sifs":[{"sif_id":"SIF001","title":"a","sil_target":2}],
    "documents":[
      {"document_number":"DOC-1","title":"Manual","document_type":"manual","file_zip_path":"docs/a.pdf",
       "file_hash":")" + maiuscolo + R"(","category":" Manuals ","author":"Anna","owner":5,"created_by":"Anna",
       "specialized_data":{"model":"manual","id":99,"document_id":99,"global_uid":"g","x\" = 1; --":"y","language":"Italiano"},
       "related_sifs":["SIF001","SIF001","SIF404"],"related_hazards":["HZ001",null]},
      {"document_number":"DOC-1","title":"Other","document_type":"fsmp","file_zip_path":"docs/a.pdf","file_hash":"abc",
       "category":"manuals","specialized_data":{"model":"fsmp","audit_procedures":"yearly"}},
      {"title":"No number","document_type":"drawing","file_zip_path":"docs/missing.pdf","specialized_data":{}},
      {"document_number":"DOC-2","title":"Bad type","document_type":"memo","specialized_data":{"model":"memo"}},
      {"document_number":"DOC-3","title":"Mismatch","document_type":"memo","specialized_data":{"model":"drawing"}},
      {"document_number":"DOC-4","document_type":"manual","related_sifs":["SIF001"],"category":"Skipped"}])");
  const std::string anna = std::to_string(*c_.intero("SELECT id FROM user_profile WHERE user_uid = 'Anna'"));
  // DOC-1-2 still stores the hash of the file actually read, even though its exported "abc" gave a
  // mismatch warning.
  EXPECT_EQ(righe("SELECT d.document_number || '|' || d.document_type || '|' || d.file_name || '|' || ifnull(d.file_sha256, '-') ||"
                  " '|' || ifnull(c.name, '-') || '|' || ifnull(d.author_id, '-') || '|' || ifnull(d.owner_id, '-') || '|' ||"
                  " ifnull(d.created_by, '-') AS r FROM document d LEFT JOIN document_category c ON c.id = d.category_id"
                  " WHERE d.document_number LIKE 'DOC-%' ORDER BY d.id"),
            "DOC-1|manual|a.pdf|" + sha256_hex(pdf) + "|Manuals|" + anna + "|-|" + anna + ",DOC-1-2|fsmp|a.pdf|" +
                sha256_hex(pdf) + "|Manuals|-|-|1,DOC-2|other||-|-|-|-|1,DOC-3|other||-|-|-|-|1");
  // A document without a number gets one beginning with "DRAWG-" even though its file is missing.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document WHERE title = 'No number' AND document_number LIKE 'DRAWG-%'"), 1);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_category WHERE name = 'Skipped'"), 1);  // made before the item
  // The manual row is tied to DOC-1's own id, not to the exported id or document_id 99. Its
  // manual_type is "operation", though the export gives none.
  EXPECT_EQ(righe("SELECT manual_type || '|' || language || '|' || document_id AS r FROM document_manual"),
            "operation|Italiano|" + std::to_string(*c_.intero("SELECT id FROM document WHERE document_number = 'DOC-1'")));
  EXPECT_EQ(righe("SELECT audit_procedures AS r FROM document_fsmp"), "yearly");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_drawing"), 0);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_sif"), 1);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_hazard"), 1);
  EXPECT_EQ(avvisi(), (std::vector<std::string>{
      R"(missing_reference {"code":"DOC-1","entity":"document_sif","ref":"SIF404","target":"sif"})",
      R"(missing_reference {"code":"DOC-1","entity":"document_hazard","ref":"","target":"hazard"})",
      R"(code_changed {"entity":"document","from":"DOC-1","to":"DOC-1-2"})",
      R"(file_hash_mismatch {"code":"DOC-1-2","entity":"document","path":"docs/a.pdf"})",
      R"(file_missing {"code":"No number","entity":"document","path":"docs/missing.pdf"})",
      R"(subtype_mismatch {"code":"No number","model":"","type":"drawing"})",
      R"(invalid_value {"code":"DOC-2","entity":"document","field":"document_type","replacement":"other","value":"memo"})",
      R"(subtype_mismatch {"code":"DOC-2","model":"memo","type":"memo"})",
      R"(invalid_value {"code":"DOC-3","entity":"document","field":"document_type","replacement":"other","value":"memo"})",
      R"(subtype_mismatch {"code":"DOC-3","model":"drawing","type":"other"})",
      R"(skipped {"code":"DOC-4","entity":"document","error":"validation.required","errorParams":{"field":"title"}})"}));
}

// A file of exactly ALLEGATO_MASSIMO_BYTE is read, while one byte more gives file_too_large and
// leaves file_size null. The run is a preview (reale false), which still records the size.
TEST_F(NorvikRegistri, AttachmentsUpToTheLimit) {
  archivio({{"project_data.json", "{}"},
            {"giusto.bin", std::string(ALLEGATO_MASSIMO_BYTE, '\0')},
            {"troppo.bin", std::string(ALLEGATO_MASSIMO_BYTE + 1, '\0')}});
  importa(R"("documents":[{"document_number":"A","title":"a","document_type":"other","file_zip_path":"giusto.bin"},
                          {"document_number":"B","title":"b","document_type":"other","file_zip_path":"troppo.bin"}])",
          false);
  EXPECT_EQ(righe("SELECT document_number || '|' || ifnull(file_size, '-') AS r FROM document WHERE document_number IN ('A', 'B')"
                  " ORDER BY id"),
            "A|" + std::to_string(ALLEGATO_MASSIMO_BYTE) + ",B|-");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM blob WHERE size > 1000"), 0);  // the preview stores none
  EXPECT_EQ(avvisi(), std::vector<std::string>{R"(file_too_large {"code":"B","entity":"document","path":"troppo.bin"})"});
}

// Device documents are matched to library devices by manufacturer and model with case kept. Pairs
// that match no device, such as "ACME" or "Other", add no document and no warning. Only the exact
// type "manual" makes a manual, with manual_type "user" and the model number. "Manual" and a
// missing type make SIL certificates.
TEST_F(NorvikRegistri, DeviceDocumentsOfImportedDevices) {
  archivio({{"project_data.json", "{}"}, {"cert.pdf", "%PDF"}});
  importa(R"("device_library":[{"manufacturer":"Acme","model":"PT1","device_type":"input","sil_capable":2},
                               {"manufacturer":"Acme","model":"Idle","device_type":"input","sil_capable":2}],
    "sifs":[{"sif_id":"SIF001","title":"a","sil_target":2,"input_devices":[{"device_manufacturer":"Acme","device_model":"PT1"}],
             "output_devices":[{"device_manufacturer":"Acme","device_model":"PT1"}]},
            {"sif_id":"SIF002","title":"b","sil_target":2,"logic_devices":[{"device_manufacturer":"Acme","device_model":"Idle"}]}],
    "device_documents":[
      {"device_manufacturer":"Acme","device_model":"PT1","title":"SIL cert","document_type":"Manual","file_zip_path":"cert.pdf"},
      {"device_manufacturer":"Acme","device_model":"PT1","title":"Op","document_type":"manual","certificate_number":"C9",
       "file_zip_path":"gone.pdf"},
      {"device_manufacturer":"ACME","device_model":"PT1","title":"case"},
      {"device_manufacturer":"Other","device_model":"X","title":"none"},
      {"device_manufacturer":"Acme","device_model":"PT1","title":"Full","certificate_number":"C1","issuing_authority":"TUV",
       "issue_date":"2020-01-02","valid_until":"2030-01-01","description":"scope"},
      {"device_manufacturer":"Acme","device_model":"Idle","title":"Unused"}])");
  // Device documents are picked out by status 'approved', and titles containing SRS are excluded.
  // The number prefix, CERT- or MANSF, follows the chosen type.
  EXPECT_EQ(righe("SELECT title || '|' || document_type || '|' || status || '|' || substr(document_number, 1, 5) || '|' ||"
                  " file_name || '|' || (author_id = 1) AS r FROM document WHERE title NOT LIKE '%SRS%' AND status = 'approved'"
                  " ORDER BY id"),
            "SIL cert|certificate|approved|CERT-|cert.pdf|1,Op|manual|approved|MANSF||1,Full|certificate|approved|CERT-||1,"
            "Unused|certificate|approved|CERT-||1");
  // Certificates without details get "N/A" texts and null dates. equipment_covered joins
  // manufacturer and model with a space.
  EXPECT_EQ(righe("SELECT certificate_type || '|' || certificate_number || '|' || issuing_authority || '|' ||"
                  " ifnull(issue_date, 'null') || '|' || ifnull(valid_until, 'null') || '|' || scope_of_certificate || '|' ||"
                  " equipment_covered || '|' || manufacturer || '|' || model_numbers AS r FROM document_certificate ORDER BY document_id"),
            "sil_certificate|N/A|N/A|null|null|N/A|Acme PT1|Acme|PT1,"
            "sil_certificate|C1|TUV|2020-01-02|2030-01-01|scope|Acme PT1|Acme|PT1,"
            "sil_certificate|N/A|N/A|null|null|N/A|Acme Idle|Acme|Idle");
  EXPECT_EQ(righe("SELECT manual_type || '|' || model_number AS r FROM document_manual"), "user|PT1");
  // Two devices of one pair used by one SIF: one link; a device of another SIF links that one.
  EXPECT_EQ(righe("SELECT d.title || '|' || s.sif_id AS r FROM document_sif l JOIN document d ON d.id = l.document_id"
                  " JOIN sif s ON s.id = l.sif_id ORDER BY l.id"),
            "SIL cert|SIF001,Op|SIF001,Full|SIF001,Unused|SIF002");
  EXPECT_EQ(avvisi_senza("device_type_changed"),
            std::vector<std::string>{R"(file_missing {"code":"Acme PT1: Op","entity":"document","path":"gone.pdf"})"});
}

// The temporary trigger makes every document_certificate insert fail. Neither document row nor any
// SIF link is left behind, so a failing subtype insert removes its document too.
TEST_F(NorvikRegistri, AFailingSubtypeTakesTheDeviceDocumentWithIt) {
  ASSERT_TRUE(c_.esegui("CREATE TEMP TRIGGER rifiuta BEFORE INSERT ON document_certificate"
                        " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  importa(R"("device_library":[{"manufacturer":"Acme","model":"PT1","device_type":"input","sil_capable":2}],
    "sifs":[{"sif_id":"SIF001","title":"a","sil_target":2,"input_devices":[{"device_manufacturer":"Acme","device_model":"PT1"}]}],
    "device_documents":[{"device_manufacturer":"Acme","device_model":"PT1","title":"T"},
                        {"device_manufacturer":"Acme","device_model":"PT1"}])");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document WHERE status = 'approved'"), 0);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM document_sif"), 0);
  auto v = avvisi();
  ASSERT_EQ(v.size(), 2u);
  // Only the first 59 characters are compared, because the error key that follows comes from the
  // failed insert.
  EXPECT_EQ(v[0].substr(0, 59), R"(skipped {"code":"Acme PT1: T","entity":"document","error":")");
  // The device document code is "manufacturer model: title", so a missing title leaves "Acme PT1:
  // ".
  EXPECT_EQ(v[1], R"(skipped {"code":"Acme PT1: ","entity":"document","error":"validation.required","errorParams":{"field":"title"}})");
}

// Each element gives one text in place. Strings are trimmed, numbers and booleans become their
// text, and null and objects become "". A value that is not an array, or a null pointer, gives an
// empty list.
TEST(NorvikRiferimenti, TextsOfAReferenceArray) {
  Json v = Json::parse(R"([" SIF001 ", 7, null, true, {"a":1}])");
  EXPECT_EQ(riferimenti_testi_raccogli(&v), (std::vector<std::string>{"SIF001", "7", "", "true", ""}));
  Json o = Json::parse(R"({"a":"SIF001"})");
  EXPECT_TRUE(riferimenti_testi_raccogli(&o).empty());
  EXPECT_TRUE(riferimenti_testi_raccogli(nullptr).empty());
}
