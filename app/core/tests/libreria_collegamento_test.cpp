// The link between project devices and the device library through the dispatcher: the gate, roles and
// inactive users of the four commands, copying (twice, members listed twice, composites), comparing,
// updating (links rewritten, SIF use kept, a library that reaches itself), importing documents, the
// library file left untouched, and failed SQLite calls leaving the project before or after a command.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <fstream>

#include "app/core/tests/supporto.h"
#include "qrv-base/tests/supporto.h"
#include "qrv-base/tempo.h"
#include "qrv-base/vfs_guasti.h"
#include "qrv-db/blob.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;

namespace {

using qrv::prova::file_byte;

// Each test gets `ing_`, a user with the safety_engineer role made in SetUp, and builds its
// library rows through the library commands themselves. It keeps their ids in `lib_id_` so that
// later member links and document uploads can name them.
class Collegamento : public app::prova::ComandiSuProgetto {
 protected:
  void SetUp() override {
    app::prova::ComandiSuProgetto::SetUp();
    // `ing_` is the default actor of bene and male. GateRolesAndInactiveUsers shows that this role
    // may run all four link commands.
    ing_ = utente("ing", {"safety_engineer"});
  }

  // Sends the command on behalf of `chi`, checks the reply type against `tipo` (the failure
  // message carries the command and its arguments) and parses the reply text. A text that is not
  // JSON gives a null Json.
  Json chiama(const Attore& chi, std::string_view comando, const Json& argomenti, Tipo tipo) {
    auto r = come(chi, comando, json_scrivi(argomenti));
    // The types are compared as int so that a mismatch prints as plain numbers.
    EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(tipo)) << comando << " " << json_scrivi(argomenti) << " -> " << r.testo;
    auto j = json_analizza(r.testo);
    return j ? *j : Json();
  }
  // Expects a JSON reply from `ing_`.
  Json bene(std::string_view comando, const Json& argomenti) { return chiama(ing_, comando, argomenti, Tipo::json); }
  // Expects an error and returns it serialized again, so tests compare the whole error text, key
  // order included. A null `chi` means `ing_`.
  std::string male(std::string_view comando, const Json& argomenti, const Attore* chi = nullptr) {
    return json_scrivi(chiama(chi ? *chi : ing_, comando, argomenti, Tipo::errore));
  }

  // Library rows through the library commands; answers the global uid and keeps the id.
  std::string lib_dispositivo(const std::string& modello, Json extra = Json::object()) {
    // These defaults make a valid simple device. `extra` then overrides or adds keys, and a null
    // there replaces a default with null, which is how lib_composito clears lambda_du.
    Json dati = {{"device_type", "input"}, {"manufacturer", "Acme"}, {"model", modello}, {"sil_capable", 2},
                 {"lambda_du", 100}, {"test_interval", 12}};
    for (auto& [k, v] : extra.items()) dati[k] = v;
    Json r = bene("libreria_crea", {{"dati", dati}});
    // Keyed by global uid because project devices refer to library rows by uid, while member links
    // and document uploads need the library id.
    lib_id_[r["global_uid"].get<std::string>()] = r["id"].get<std::int64_t>();
    return r["global_uid"].get<std::string>();
  }
  std::string lib_composito(const std::string& modello) {
    // A composite with no λDU of its own.
    return lib_dispositivo(modello, {{"is_composite", 1}, {"lambda_du", nullptr}});
  }
  // Every link gets voting 1oo2 and beta 0.02, which is why each expected collegamenti string
  // carries ":1oo2:0.02:". Answers the link's library id.
  std::int64_t lib_membro(const std::string& padre, const std::string& membro, int quantita, int ordine) {
    return bene("libreria_componente_crea",
                {{"dati", {{"parent_id", lib_id_[padre]}, {"device_id", lib_id_[membro]}, {"quantity", quantita},
                           {"voting", "1oo2"}, {"beta_factor", 0.02}, {"sort_order", ordine}}}})["id"]
        .get<std::int64_t>();
  }
  // The copy command answers a bare device id. Copying the same uid again answers the same id, as
  // CopyingTwiceAndCompositesWithARepeatedMember shows.
  std::int64_t copia(const std::string& uid) { return bene("dispositivo_da_libreria", {{"libraryUid", uid}}).get<std::int64_t>(); }
  // The library file that these tests expect the commands to use, under the config folder of the
  // test's folder.
  fs::path libreria() const { return cartella_ / "config" / "libreria.qrvlib"; }
  Connessione diretta_libreria() {
    auto c = Connessione::apri(libreria());
    EXPECT_TRUE(c);
    // An empty Connessione after a failed open lets the test go on and report its own failures.
    return c ? std::move(*c) : Connessione();
  }
  // Answers the single integer the query gives, or -1 after a failed expectation naming the SQL
  // when it gives none.
  std::int64_t n(const std::string& sql) {
    auto v = c_.intero(sql);
    EXPECT_TRUE(v) << sql;
    return v ? *v : -1;
  }
  // The member links of a project composite as "member:quantity:voting:beta:order" in link order.
  std::string collegamenti(std::int64_t padre) {
    // Ties in sort_order fall back to link id. With copies 12 and 14 linked at orders 1 and 2, the
    // text reads "12:1:1oo2:0.02:1 14:2:1oo2:0.02:2".
    return valore("SELECT group_concat(x, ' ') FROM (SELECT c.device_id || ':' || c.quantity || ':' || c.voting || ':' || "
                  "c.beta_factor || ':' || c.sort_order AS x FROM device_component c WHERE c.parent_id = " +
                  std::to_string(padre) + " ORDER BY c.sort_order, c.id)");
  }
  std::string documento_libreria(const std::string& uid, const std::string& nome, const std::string& contenuto,
                                 const Json& dati) {
    // Writes the content under the test's file folder, uploads it to the library device of `uid`
    // and answers the new library document's global uid.
    fs::path p = cartella_ / "file" / nome;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contenuto;
    return bene("libreria_documento_carica", {{"deviceId", lib_id_[uid]}, {"percorso", p.string()}, {"dati", dati}})["global_uid"]
        .get<std::string>();
  }

  Attore ing_;
  std::map<std::string, std::int64_t> lib_id_;
};

}  // namespace

// Each of the four commands is tried in this order: by an inactive user, with nobody signed in,
// then by a team member. The team member is refused with the exact list of allowed roles, or, for
// the comparison, served.
TEST_F(Collegamento, GateRolesAndInactiveUsers) {
  const std::string a = lib_dispositivo("A");
  const std::int64_t copia_a = copia(a);
  const Attore membro = utente("tm", {"team_member"});
  const Attore pm = utente("pm", {"project_manager"});
  const Attore spento = utente("off", {"amministratore"}, false);
  struct {
    const char* comando;
    Json argomenti;
    const char* ruoli;  // refused roles message, or null when team members may run it
  } casi[] = {
      {"dispositivo_da_libreria", {{"libraryUid", a}}, "amministratore, safety_engineer"},
      {"dispositivo_aggiorna_da_libreria", {{"id", copia_a}}, "amministratore, safety_engineer"},
      {"dispositivo_importa_documenti", {{"id", copia_a}}, "amministratore, project_manager, safety_engineer"},
      {"dispositivo_confronta_libreria", {{"id", copia_a}}, nullptr},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(male(c.comando, c.argomenti, &spento), R"({"key":"auth.user_not_active"})") << c.comando;
    // Clears the session's actor, so the next call, made straight through the dispatcher, runs
    // with nobody signed in.
    stato_->con_sessione([&](DatiSessione& s) { s.attore.reset(); });
    auto r = comando_instrada(*stato_, c.comando, c.argomenti);
    EXPECT_EQ(r->testo, R"({"key":"auth.not_logged_in"})") << c.comando;
    if (c.ruoli) {
      EXPECT_EQ(male(c.comando, c.argomenti, &membro),
                json_scrivi(Json{{"key", "auth.forbidden"}, {"params", {{"roles", c.ruoli}}}}))
          << c.comando;
    } else {
      chiama(membro, c.comando, c.argomenti, Tipo::json);
    }
  }
  // A project manager imports documents but may neither copy nor update.
  chiama(pm, "dispositivo_importa_documenti", {{"id", copia_a}}, Tipo::json);
  // Only the key is checked here, not the roles text.
  EXPECT_NE(male("dispositivo_da_libreria", {{"libraryUid", a}}, &pm).find("auth.forbidden"), std::string::npos);
  // With the project path cleared, even the comparison, which team members may run, answers
  // project.none_open.
  stato_->con_sessione([&](DatiSessione& s) { s.percorso_progetto.reset(); });
  EXPECT_EQ(comando_instrada(*stato_, "dispositivo_confronta_libreria", Json{{"id", copia_a}})->testo,
            R"({"key":"project.none_open"})");
}

TEST_F(Collegamento, CopyingTwiceAndCompositesWithARepeatedMember) {
  const std::string a = lib_dispositivo("A");
  const std::string b = lib_dispositivo("B", {{"part_number", nullptr}, {"description", "primo"}});
  const std::string k = lib_composito("K");
  lib_membro(k, b, 2, 2);
  lib_membro(k, a, 1, 1);
  lib_membro(k, a, 3, 3);

  const std::int64_t copia_a = copia(a);
  // The sync stamp and the change rows in dirty_entity (emptied first) show that a second copy of
  // the same uid writes nothing: it gives the same id, the same stamp and no dirty rows.
  const std::string segnato = valore("SELECT library_synced_at FROM device WHERE id = " + std::to_string(copia_a));
  ASSERT_TRUE(c_.esegui("DELETE FROM dirty_entity"));
  EXPECT_EQ(copia(a), copia_a);
  EXPECT_EQ(valore("SELECT library_synced_at FROM device WHERE id = " + std::to_string(copia_a)), segnato);
  EXPECT_EQ(n("SELECT COUNT(*) FROM dirty_entity"), 0);

  // Copying K brings B along as a new copy while A's existing copy is used, so there are three
  // devices in all.
  const std::int64_t kk = copia(k);
  EXPECT_GT(kk, copia_a);
  // B's copy is found by its library uid, since the copy command answers only the composite's id.
  const std::int64_t copia_b = n("SELECT id FROM device WHERE library_uid = '" + b + "'");
  // The composite row goes in before the member it copies; the repeated member is linked twice.
  EXPECT_LT(kk, copia_b);
  EXPECT_EQ(n("SELECT COUNT(*) FROM device"), 3);
  // Links come out in sort_order 1, 2, 3 whatever order they were created in, and A's copy appears
  // twice, with quantities 1 and 3.
  EXPECT_EQ(collegamenti(kk), std::to_string(copia_a) + ":1:1oo2:0.02:1 " + std::to_string(copia_b) + ":2:1oo2:0.02:2 " +
                                   std::to_string(copia_a) + ":3:1oo2:0.02:3");
  // "primo/0": the description is copied, and the part number that was null in the library is not
  // null in the project.
  EXPECT_EQ(valore("SELECT description || '/' || (part_number IS NULL) FROM device WHERE id = " + std::to_string(copia_b)),
            "primo/0");
  EXPECT_EQ(n("SELECT is_composite FROM device WHERE id = " + std::to_string(kk)), 1);

  EXPECT_EQ(male("dispositivo_da_libreria", {{"libraryUid", "nessuno"}}),
            R"({"key":"library.device_not_found","params":{"uid":"nessuno"}})");
}

TEST_F(Collegamento, ComparisonCases) {
  const std::string a = lib_dispositivo("A", {{"description", "input"}, {"proof_test_coverage", 0.1}});
  const std::int64_t id = copia(a);
  // A fresh copy shows no differences.
  EXPECT_EQ(json_scrivi(bene("dispositivo_confronta_libreria", {{"id", id}})["differenze"]), "[]");
  struct {
    const char* progetto_sql;  // applied to the project device
    const char* attese;        // the differing columns, or "" for none
  } casi[] = {
      {"test_interval = '12'", ""},
      {"proof_test_coverage = 0.1000000000001", ""},
      {"proof_test_coverage = 0.10001", "proof_test_coverage"},
      {"description = 'input '", "description"},
      {"description = '   '", "description"},
      {"firmware_version = 'v2', test_interval = 24", "firmware_version,test_interval"},
  };
  // Each case starts from a row reset to the same values, so only its own change counts. Per the
  // cases, text '12' equals the number 12, 0.1000000000001 equals 0.1 while 0.10001 does not, and
  // a trailing space or an all-blank text is a difference, not an absent value.
  for (const auto& c : casi) {
    ASSERT_TRUE(c_.esegui("UPDATE device SET description = 'input', part_number = '', test_interval = 12, "
                          "proof_test_coverage = 0.1, firmware_version = '' WHERE id = " + std::to_string(id)));
    ASSERT_TRUE(c_.esegui(std::string("UPDATE device SET ") + c.progetto_sql + " WHERE id = " + std::to_string(id)));
    Json r = bene("dispositivo_confronta_libreria", {{"id", id}});
    std::string campi;
    // Joins the `campo` of each difference in reply order, so the expected text also fixes that
    // order: firmware_version before test_interval.
    for (const auto& d : r["differenze"]) campi += (campi.empty() ? "" : ",") + d["campo"].get<std::string>();
    EXPECT_EQ(campi, c.attese) << c.progetto_sql;
    EXPECT_EQ(r["inLibreria"], true);
    EXPECT_EQ(r["componentiDiversi"], false);
    EXPECT_TRUE(r["libraryUpdatedAt"].is_string());
  }
  // A difference carries both values as the rows hold them.
  Json d = bene("dispositivo_confronta_libreria", {{"id", id}})["differenze"][0];
  // The last case's change is still in place after the loop, so the first difference is the
  // firmware, with the library side given as an empty string.
  EXPECT_EQ(json_scrivi(d), R"({"campo":"firmware_version","progetto":"v2","libreria":""})");

  // Composites: same members; another order; a member's failure data changed in the library.
  const std::string b = lib_dispositivo("B");
  const std::string k = lib_composito("K");
  const std::int64_t l1 = lib_membro(k, a, 1, 1);
  lib_membro(k, b, 1, 2);
  // Brings the simple copy back to the values it had before the cases, so the copy of K starts
  // from a matching member.
  ASSERT_TRUE(c_.esegui("UPDATE device SET firmware_version = '', test_interval = 12 WHERE id = " + std::to_string(id)));
  const std::int64_t kk = copia(k);
  EXPECT_EQ(bene("dispositivo_confronta_libreria", {{"id", kk}})["componentiDiversi"], false);
  // Moving a library link to another sort order is enough to mark the members as different. After
  // it is put back, changing B's λDU marks them different again, so member failure data counts
  // too.
  bene("libreria_componente_aggiorna", {{"id", l1}, {"dati", {{"sort_order", 5}}}});
  EXPECT_EQ(bene("dispositivo_confronta_libreria", {{"id", kk}})["componentiDiversi"], true);
  bene("libreria_componente_aggiorna", {{"id", l1}, {"dati", {{"sort_order", 1}}}});
  bene("libreria_aggiorna", {{"id", lib_id_[b]}, {"dati", {{"lambda_du", 250}}}});
  Json r = bene("dispositivo_confronta_libreria", {{"id", kk}});
  EXPECT_EQ(r["componentiDiversi"], true);

  // A library device that is gone; a device made in the project.
  bene("libreria_elimina", {{"id", lib_id_[k]}});
  // Once the library composite is deleted, its copy is reported as no longer in the library, with
  // no differences, its sync stamp kept and no library update time.
  r = bene("dispositivo_confronta_libreria", {{"id", kk}});
  EXPECT_EQ(r["inLibreria"], false);
  EXPECT_EQ(json_scrivi(r["differenze"]), "[]");
  EXPECT_TRUE(r["librarySyncedAt"].is_string());
  EXPECT_TRUE(r["libraryUpdatedAt"].is_null());
  // A blank library uid counts as none.
  ASSERT_TRUE(c_.esegui("UPDATE device SET library_uid = '  ' WHERE id = " + std::to_string(id)));
  EXPECT_EQ(male("dispositivo_confronta_libreria", {{"id", id}}), R"({"key":"device.not_from_library"})");
  EXPECT_EQ(male("dispositivo_confronta_libreria", {{"id", 999}}),
            R"({"key":"db.not_found","params":{"entity":"device","id":999}})");
}

TEST_F(Collegamento, UpdateRewritesLinksAndKeepsSifUse) {
  const std::string a = lib_dispositivo("A");
  const std::string b = lib_dispositivo("B");
  const std::string c = lib_dispositivo("C");
  const std::string k = lib_composito("K");
  lib_membro(k, a, 1, 1);
  const std::int64_t kk = copia(k);
  const std::int64_t copia_a = n("SELECT id FROM device WHERE library_uid = '" + a + "'");
  const std::int64_t copia_c = copia(c);
  // A SIF entry that uses the composite copy; the update must keep it, tag numbers included.
  ASSERT_TRUE(c_.esegui("INSERT INTO sif (global_uid, sif_id, title, sil_target, created_at, updated_at) VALUES ('s1', 'SIF-1', 'T', 2, '', '')"));
  ASSERT_TRUE(c_.esegui("INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem, tag_numbers) "
                        "VALUES ('sd1', 1, " + std::to_string(kk) + ", 'input', 'PT-1')"));
  // The uids of the links before the update. None may survive it, so every link row is written
  // anew rather than edited.
  const std::string link_prima = valore("SELECT group_concat(global_uid) FROM device_component");

  // The library gains B, keeps A with new data, and C joins as a member the project already has.
  bene("libreria_aggiorna", {{"id", lib_id_[a]}, {"dati", {{"lambda_du", 300}}}});
  // B joins at order 2, and C, already copied into the project, joins at order 0 so that it sorts
  // first.
  lib_membro(k, b, 2, 2);
  lib_membro(k, c, 1, 0);
  // A local change to the composite, which the update puts back to the library's 12.
  ASSERT_TRUE(c_.esegui("UPDATE device SET test_interval = 48 WHERE id = " + std::to_string(kk)));
  bene("dispositivo_aggiorna_da_libreria", {{"id", kk}});
  const std::int64_t copia_b = n("SELECT id FROM device WHERE library_uid = '" + b + "'");
  // C's existing copy is linked rather than a second copy being made, and A keeps its copy while
  // taking the library's new λDU of 300.
  EXPECT_EQ(collegamenti(kk), std::to_string(copia_c) + ":1:1oo2:0.02:0 " + std::to_string(copia_a) +
                                   ":1:1oo2:0.02:1 " + std::to_string(copia_b) + ":2:1oo2:0.02:2");
  // The value is stored as REAL, so its text is "300.0".
  EXPECT_EQ(valore("SELECT lambda_du FROM device WHERE id = " + std::to_string(copia_a)), "300.0");
  EXPECT_EQ(valore("SELECT test_interval FROM device WHERE id = " + std::to_string(kk)), "12");
  EXPECT_EQ(valore("SELECT tag_numbers FROM sif_device WHERE device_id = " + std::to_string(kk)), "PT-1");
  // instr over the comma-joined old uids: a count of 0 means that no current link uid appears in
  // that text.
  EXPECT_EQ(n("SELECT COUNT(*) FROM device_component WHERE instr('" + link_prima + "', global_uid) > 0"), 0);
  // After the update the copy matches the library both in its own fields and in its members.
  Json r = bene("dispositivo_confronta_libreria", {{"id", kk}});
  EXPECT_EQ(json_scrivi(r["differenze"]), "[]");
  EXPECT_EQ(r["componentiDiversi"], false);

  // Without a library uid the update is refused as not from the library; with a uid the library
  // lacks, it is refused as not found.
  ASSERT_TRUE(c_.esegui("UPDATE device SET library_uid = NULL WHERE id = " + std::to_string(copia_c)));
  EXPECT_EQ(male("dispositivo_aggiorna_da_libreria", {{"id", copia_c}}), R"({"key":"device.not_from_library"})");
  ASSERT_TRUE(c_.esegui("UPDATE device SET library_uid = 'via' WHERE id = " + std::to_string(copia_c)));
  EXPECT_EQ(male("dispositivo_aggiorna_da_libreria", {{"id", copia_c}}),
            R"({"key":"library.device_not_found","params":{"uid":"via"}})");
}

// A crafted library whose two composites list each other: the update (which walks members that the
// project already holds) and the copy fail, and the project stays as it was.
TEST_F(Collegamento, ALibraryCompositeThatReachesItselfFailsCleanly) {
  const std::string a = lib_dispositivo("A");
  const std::string k1 = lib_composito("K1");
  const std::string k2 = lib_composito("K2");
  lib_membro(k1, a, 1, 1);
  lib_membro(k2, a, 1, 1);
  // Both composites are copied while the library still has no cycle, so the project holds K1, K2
  // and A before the cycle is made.
  const std::int64_t kk1 = copia(k1);
  copia(k2);
  {
    // Writing links straight into the file skips the checks of libreria_componente_crea, which
    // refuses a composite as a member with validation.nested_composite.
    auto l = diretta_libreria();
    // K1 lists K2 and K2 lists K1, each at sort_order 9 with a uid of its own.
    for (auto [padre, membro] : {std::pair{k1, k2}, std::pair{k2, k1}}) {
      ASSERT_TRUE(l.esegui("INSERT INTO library_component (global_uid, parent_id, device_id, quantity, voting, "
                           "beta_factor, sort_order) VALUES ('" + padre + "-ciclo', " + std::to_string(lib_id_[padre]) +
                           ", " + std::to_string(lib_id_[membro]) + ", 1, '1oo1', 0.1, 9)"));
    }
  }
  // The sync stamps of every device and the uids of every link: any device stamped or link
  // rewritten changes this text.
  const std::string stato = "SELECT (SELECT group_concat(library_synced_at) FROM device) || '/' || "
                            "(SELECT group_concat(global_uid) FROM device_component)";
  const std::string prima = valore(stato);
  EXPECT_EQ(male("dispositivo_aggiorna_da_libreria", {{"id", kk1}}), R"({"key":"validation.nested_composite"})");
  EXPECT_EQ(valore(stato), prima);
  // Empties the project so the copy starts from nothing; the count afterwards shows that not even
  // the first row it would add remains.
  ASSERT_TRUE(c_.esegui("DELETE FROM device_component"));
  ASSERT_TRUE(c_.esegui("DELETE FROM device"));
  EXPECT_EQ(male("dispositivo_da_libreria", {{"libraryUid", k1}}), R"({"key":"validation.nested_composite"})");
  EXPECT_EQ(n("SELECT COUNT(*) FROM device"), 0);
}

TEST_F(Collegamento, DocumentImportDefaultsAndSecondRun) {
  // The spaces around the maker are trimmed in the certificate's equipment_covered, which reads
  // "Acme A".
  const std::string a = lib_dispositivo("A", {{"manufacturer", " Acme "}, {"model", "A"}});
  // This model is emptied in the library before the import, so B's certificate covers just "Solo".
  const std::string b = lib_dispositivo("tmp", {{"manufacturer", "Solo"}});
  const std::string k = lib_composito("K");
  lib_membro(k, a, 1, 1);
  // A is listed twice, yet each of its documents is imported once, which gives three documents in
  // all.
  lib_membro(k, a, 1, 2);
  lib_membro(k, b, 1, 3);
  // cert.pdf and man.pdf have the same content, so the project gets two blobs for three documents.
  documento_libreria(a, "cert.pdf", "stesso", Json::object());
  documento_libreria(a, "man.pdf", "stesso", {{"document_type", "manual"}});
  documento_libreria(b, "b.pdf", "altro",
                     {{"certificate_number", "C-9"}, {"issuing_authority", "TUV"}, {"issue_date", "2025-02-03"},
                      {"valid_until", "2030-01-01"}, {"description", "scope"}});
  const std::int64_t kk = copia(k);
  // The particulars come from the library rows: a model emptied there since the copy leaves the maker alone.
  { ASSERT_TRUE(diretta_libreria().esegui("UPDATE library_device SET model = '' WHERE model = 'tmp'")); }
  Json r = bene("dispositivo_importa_documenti", {{"id", kk}});
  EXPECT_EQ(json_scrivi(r), R"({"importati":3,"giaPresenti":0})");
  EXPECT_EQ(n("SELECT COUNT(*) FROM blob"), 2);
  // With empty metadata a certificate gets N/A for number, authority and scope, today's date as
  // issue date, no expiry, maker plus model as equipment, and the model in model_numbers.
  EXPECT_EQ(valore("SELECT certificate_number || '|' || issuing_authority || '|' || issue_date || '|' || "
                   "ifnull(valid_until, 'null') || '|' || scope_of_certificate || '|' || equipment_covered || '|' || "
                   "model_numbers FROM document_certificate c JOIN document d ON d.id = c.document_id "
                   "WHERE d.file_name = 'cert.pdf'"),
            "N/A|N/A|" + data_oggi() + "|null|N/A|Acme A|A");
  EXPECT_EQ(valore("SELECT certificate_number || '|' || issue_date || '|' || valid_until || '|' || equipment_covered "
                   "FROM document_certificate c JOIN document d ON d.id = c.document_id WHERE d.file_name = 'b.pdf'"),
            "C-9|2025-02-03|2030-01-01|Solo");
  // The manual type defaults to user, and the imported document is approved, with the importing
  // user as its author.
  EXPECT_EQ(valore("SELECT manual_type || '|' || model_number || '|' || d.status || '|' || d.author_id FROM document_manual m "
                   "JOIN document d ON d.id = m.document_id"),
            "user|A|approved|" + std::to_string(ing_.id));
  EXPECT_EQ(valore("SELECT file_sha256 FROM document WHERE file_name = 'man.pdf'"), db::sha256_hex("stesso"));

  // A second run finds all three documents present and adds nothing.
  EXPECT_EQ(json_scrivi(bene("dispositivo_importa_documenti", {{"id", kk}})), R"({"importati":0,"giaPresenti":3})");
  // A deleted register document comes back on the next run.
  ASSERT_TRUE(c_.esegui("DELETE FROM document WHERE file_name = 'b.pdf'"));
  EXPECT_EQ(json_scrivi(bene("dispositivo_importa_documenti", {{"id", kk}})), R"({"importati":1,"giaPresenti":2})");

  // A content missing from the library's store fails and leaves nothing.
  ASSERT_TRUE(c_.esegui("DELETE FROM document"));
  { ASSERT_TRUE(diretta_libreria().esegui("DELETE FROM blob WHERE sha256 = '" + db::sha256_hex("altro") + "'")); }
  EXPECT_EQ(male("dispositivo_importa_documenti", {{"id", kk}}),
            R"({"key":"file.content_missing","params":{"sha256":")" + db::sha256_hex("altro") + R"("}})");
  EXPECT_EQ(n("SELECT COUNT(*) FROM document"), 0);
}

// None of the four commands writes a library file that is already up to date.
TEST_F(Collegamento, AnUpToDateLibraryStaysByteIdentical) {
  const std::string a = lib_dispositivo("A");
  const std::string k = lib_composito("K");
  lib_membro(k, a, 1, 1);
  documento_libreria(a, "cert.pdf", "x", Json::object());
  // The bytes are taken only after every library edit and this read; from then on only the four
  // link commands run.
  bene("libreria_info", Json::object());
  const std::string prima = file_byte(libreria());
  const std::int64_t kk = copia(k);
  bene("dispositivo_confronta_libreria", {{"id", kk}});
  bene("dispositivo_aggiorna_da_libreria", {{"id", kk}});
  bene("dispositivo_importa_documenti", {{"id", kk}});
  EXPECT_EQ(file_byte(libreria()), prima);
}

// Every counted SQLite call of each writing command is failed once: the project then holds the state
// before the command or after it, never a part of it.
TEST_F(Collegamento, FailedSqliteCallsLeaveTheProjectBeforeOrAfter) {
  const std::string a = lib_dispositivo("A");
  const std::string k = lib_composito("K");
  lib_membro(k, a, 1, 1);
  documento_libreria(a, "cert.pdf", "x", Json::object());
  // Counts of devices, links, documents and blobs, plus the sync stamps. A successful run of each
  // command must change this text.
  const std::string stato = "SELECT (SELECT COUNT(*) FROM device) || '/' || (SELECT COUNT(*) FROM device_component) || '/' || "
                            "(SELECT COUNT(*) FROM document) || '/' || (SELECT COUNT(*) FROM blob) || '/' || "
                            "ifnull((SELECT group_concat(library_synced_at) FROM device), '')";
  struct {
    const char* comando;
    std::function<Json()> argomenti;
  } casi[] = {
      {"dispositivo_da_libreria", [&] { return Json{{"libraryUid", k}}; }},
      {"dispositivo_aggiorna_da_libreria", [&] { return Json{{"id", n("SELECT MIN(id) FROM device")}}; }},
      {"dispositivo_importa_documenti", [&] { return Json{{"id", n("SELECT MIN(id) FROM device")}}; }},
  };
  for (const auto& c : casi) {
    const Json argomenti = c.argomenti();
    const std::string prima = valore(stato);
    // Fails the i-th counted SQLite call for i = 1, 2, … until a run is not hit, meaning the
    // command made fewer than i calls. Each failed attempt must leave the state unchanged, so
    // every attempt starts from the same place.
    for (std::int64_t i = 1;; ++i) {
      // This cap ends the test if a command never gets through.
      ASSERT_LT(i, 3000) << c.comando << " never completes";
      RispostaComando r;
      bool colpito = false;
      {
        // The failing VFS is in force only inside this block; the state is read after the block
        // ends.
        VfsGuasti vfs;
        vfs.fallisci_al(i);
        r = come(ing_, c.comando, json_scrivi(argomenti));
        colpito = vfs.colpito();
      }
      const std::string ora = valore(stato);
      // Not hit, or hit yet answered with success, meaning the failure came after the commit:
      // either way the command must have succeeded and changed the state, and the case is done.
      if (!colpito || r.tipo == Tipo::json) {
        ASSERT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::json)) << c.comando << " " << r.testo;
        EXPECT_NE(ora, prima) << c.comando << " call " << i;
        break;
      }
      EXPECT_EQ(ora, prima) << c.comando << " call " << i << ": " << r.testo;
    }
  }
}
