// The device-library commands through the dispatcher, on real library files: choosing and creating the
// file (names, folders, foreign and newer files, a version 1 library), device and member edits with
// their refusals, composite recomputation and deletion, the composite detail of the library and of a
// project, and documents (upload, defaults, shared contents, export, open), with failed SQLite calls and
// failed file steps leaving the previous state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/comandi.h"
#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "app/core/tests/supporto.h"
#include "qrv-base/ambiente_guasti.h"
#include "qrv-base/lanciatore.h"
#include "qrv-base/sqlite.h"
#include "qrv-base/tempo.h"
#include "qrv-base/tests/supporto.h"
#include "qrv-base/uuid.h"
#include "qrv-base/vfs_guasti.h"
#include "qrv-db/blob.h"
#include "qrv-db/migrations/database.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;
using Tipo = RispostaComando::Tipo;

namespace {

using qrv::prova::file_byte;

// The fixture makes library devices and links through the commands, and each test checks the
// library file directly through its own connections from `diretta`.
class LibreriaComandi : public app::prova::ComandiSenzaSessione {
 protected:
  // "qrv-lib" is also the name SetUpTestSuite gives the project template that tests copy with
  // copia_in.
  LibreriaComandi() : ComandiSenzaSessione("qrv-lib") {}
  // The project template is made once for the whole suite and removed after it.
  static void SetUpTestSuite() { app::prova::ModelloProgetto::crea("qrv-lib"); }
  static void TearDownTestSuite() { app::prova::ModelloProgetto::rimuovi(); }

  // Creates a library device and answers its id.
  std::int64_t dispositivo(const Json& dati) { return ok("libreria_crea", {{"dati", dati}})["id"].get<std::int64_t>(); }
  // λDU 100 and a 12-month test interval. The composite detail turns these into 8640 hours and a
  // row PFD of 100e-9 × 8640 / 2 = 4.32e-4.
  std::int64_t semplice(const std::string& modello, double lambda_du = 100) {
    return dispositivo({{"device_type", "input"}, {"manufacturer", "Acme"}, {"model", modello}, {"sil_capable", 2},
                        {"lambda_du", lambda_du}, {"test_interval", 12}});
  }
  // A composite with no λDU of its own, since its failure data comes from its members.
  std::int64_t composito(const std::string& modello) {
    return dispositivo({{"device_type", "input"}, {"manufacturer", "Acme"}, {"model", modello}, {"is_composite", 1}});
  }
  // Beta 0.05 on each link, with quantity 1 and 1oo1 unless given.
  std::int64_t membro(std::int64_t padre, std::int64_t membro, int quantita = 1, const char* voting = "1oo1") {
    return ok("libreria_componente_crea", {{"dati", {{"parent_id", padre}, {"device_id", membro}, {"quantity", quantita},
                                                     {"voting", voting}, {"beta_factor", 0.05}}}})["id"]
        .get<std::int64_t>();
  }
  // The default library path, as FirstUseCreatesTheDefaultLibrary shows.
  fs::path libreria() const { return cartella_ / "libreria.qrvlib"; }
  // A connection of the test's own to the library file.
  Connessione diretta() {
    auto c = Connessione::apri(libreria());
    EXPECT_TRUE(c);
    return c ? std::move(*c) : Connessione();
  }
  // A new connection for each call, so each count reads what the commands have committed.
  std::int64_t conta(const std::string& sql) {
    auto c = diretta();
    auto n = c.intero(sql);
    EXPECT_TRUE(n) << sql;
    return n ? *n : -1;
  }
  // Writes an input file under the test folder's "file" subfolder and answers its path.
  fs::path file(const std::string& nome, const std::string& contenuto) {
    fs::path p = cartella_ / "file" / nome;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contenuto;
    return p;
  }
};

}  // namespace

// ---- the library file ----

TEST_F(LibreriaComandi, FirstUseCreatesTheDefaultLibrary) {
  // The first command to need the library makes the file and reports it with no devices.
  Json info = ok("libreria_info");
  EXPECT_EQ(json_scrivi(info), json_scrivi(Json{{"percorso", libreria().string()}, {"dispositivi", 0}}));
  auto c = diretta();
  // Schema version 4 and SQLite's application_id header field are both set on a new file.
  EXPECT_EQ(*c.intero("PRAGMA user_version"), 4);
  EXPECT_EQ(*c.intero("PRAGMA application_id"), 1364350540);
  EXPECT_EQ(*c.intero("SELECT COUNT(*) FROM library_meta WHERE key = 'created_at'"), 1);
  // A new library holds exactly one meta row: its creation time.
  EXPECT_EQ(*c.intero("SELECT COUNT(*) FROM library_meta"), 1);
}

// A missing extension gets .qrvlib, any extension stays, a name starting with a dot counts as
// having none, and missing folders are made.
TEST_F(LibreriaComandi, ChoosingAPathAddsTheExtensionAndCreatesFolders) {
  struct {
    std::string dato, usato;
  } casi[] = {
      {"a/devices", "a/devices.qrvlib"},
      {"b/devices.db", "b/devices.db"},
      {"c/.lib", "c/.lib.qrvlib"},
      {"nuove/cartelle/sotto/lib", "nuove/cartelle/sotto/lib.qrvlib"},
  };
  for (const auto& c : casi) {
    Json r = ok("libreria_scegli", {{"percorso", (cartella_ / c.dato).string()}});
    EXPECT_EQ(json_scrivi(r), json_scrivi(Json{{"percorso", (cartella_ / c.usato).string()}, {"dispositivi", 0}}));
    EXPECT_TRUE(fs::is_regular_file(cartella_ / c.usato)) << c.usato;
    // The choice is held in memory and on disk, and the next command uses it.
    EXPECT_EQ(stato_->preferenze_copia().libreria, cartella_ / c.usato);
    // Remembered for the next start, and used by the next command.
    EXPECT_EQ(preferenze_carica(cartella_).libreria, cartella_ / c.usato);
    EXPECT_EQ(ok("libreria_info")["percorso"], (cartella_ / c.usato).string());
  }
  // An empty path names no file: refused, and no hidden ".qrvlib" appears in the working folder.
  const Preferenze prima = stato_->preferenze_copia();
  EXPECT_EQ(json_scrivi(errore("libreria_scegli", {{"percorso", ""}})), R"({"key":"file.invalid_path"})");
  // symlink_status is used so that even a dangling link named .qrvlib would count.
  EXPECT_FALSE(fs::exists(fs::symlink_status(".qrvlib")));
  EXPECT_EQ(stato_->preferenze_copia(), prima);
}

TEST_F(LibreriaComandi, ForeignEmptyOldAndNewerFiles) {
  // A valid choice comes first, so that the refusals below can be seen to keep it.
  ok("libreria_scegli", {{"percorso", (cartella_ / "scelta.qrvlib").string()}});
  const Preferenze prima = stato_->preferenze_copia();

  // A project file is no library; the choice stays as it was.
  const fs::path progetto = app::prova::ModelloProgetto::copia_in(cartella_);
  const std::string byte_progetto = file_byte(progetto);
  // A project file is refused by its kind, and its bytes stay as they were.
  EXPECT_EQ(errore("libreria_scegli", {{"percorso", progetto.string()}})["key"], "file.wrong_type");
  EXPECT_EQ(stato_->preferenze_copia(), prima);
  // Refusals leave the preferences on disk unchanged as well as those in memory.
  EXPECT_EQ(preferenze_carica(cartella_), prima);
  EXPECT_EQ(file_byte(progetto), byte_progetto);

  // A newer library is refused and left byte for byte.
  const fs::path nuova = cartella_ / "nuova.qrvlib";
  {
    // A library made with the current schema and then marked version 5, one above the 4 this build
    // writes.
    auto c = database_connessione_crea(nuova);
    ASSERT_TRUE(c);
    ASSERT_TRUE(database_apri(*c, SchemaLibreria));
    ASSERT_TRUE(c->esegui("PRAGMA user_version = 5"));
  }
  const std::string byte_nuova = file_byte(nuova);
  EXPECT_EQ(json_scrivi(errore("libreria_scegli", {{"percorso", nuova.string()}})),
            R"({"key":"file.newer_than_app","params":{"version":5}})");
  EXPECT_EQ(file_byte(nuova), byte_nuova);
  EXPECT_EQ(stato_->preferenze_copia(), prima);

  // An empty file becomes a library with the whole schema and no creation row.
  const fs::path vuota = cartella_ / "vuota.qrvlib";
  // A zero-byte file.
  std::ofstream(vuota).close();
  EXPECT_EQ(ok("libreria_scegli", {{"percorso", vuota.string()}})["dispositivi"], 0);
  auto c = Connessione::apri(vuota);
  EXPECT_EQ(*c->intero("PRAGMA user_version"), 4);
  // Unlike a library made on first use, it gets no created_at row.
  EXPECT_EQ(*c->intero("SELECT COUNT(*) FROM library_meta"), 0);
}

TEST_F(LibreriaComandi, AVersionOneLibraryKeepsItsIdsAndSequence) {
  {
    // Runs only the first migration, then fills ids 3, 7 and 9 and deletes 9, so the highest id
    // ever used is above the highest id left.
    auto c = database_connessione_crea(libreria());
    ASSERT_TRUE(c);
    ASSERT_TRUE(migrazione_esegui(*c, SchemaLibreria.application_id, SchemaLibreria.migrazioni[0], false));
    for (int id : {3, 7, 9}) {
      ASSERT_TRUE(c->esegui_con(
          "INSERT INTO library_device (id, global_uid, device_type, manufacturer, model, sil_capable, sff_sil, "
          "created_at, updated_at) VALUES (?1, ?2, 'input', 'Old', ?3, 2, 1, 't', 't')",
          {std::int64_t{id}, uuid_v7_genera(), "m" + std::to_string(id)}));
    }
    ASSERT_TRUE(c->esegui("DELETE FROM library_device WHERE id = 9"));
  }
  // Opening through a command migrates the file to version 4 and keeps the two rows with their
  // ids.
  EXPECT_EQ(ok("libreria_info")["dispositivi"], 2);
  EXPECT_EQ(conta("PRAGMA user_version"), 4);
  EXPECT_EQ(conta("SELECT group_concat(id) = '3,7' FROM (SELECT id FROM library_device ORDER BY id)"), 1);
  // The next id comes after the highest ever used, and SIL 0 from SFF is storable now.
  Json nuovo = ok("libreria_crea", {{"dati", {{"device_type", "input"}, {"manufacturer", "New"}, {"model", "x"},
                                              {"sil_capable", 1}, {"sff_sil", 0}}}});
  // The id is 10, not 8: the sequence remembers the deleted 9.
  EXPECT_EQ(nuovo["id"], 10);
  EXPECT_EQ(nuovo["sff_sil"], 0);
}

// ---- devices and members ----

TEST_F(LibreriaComandi, DeviceAndMemberCommandsRefuseWhatTheyMust) {
  // Three devices and one link exist before the refusals; the counts at the end show that no
  // refusal wrote anything.
  const std::int64_t a = semplice("A");
  const std::int64_t k = composito("K");
  const std::int64_t m = membro(k, a);
  const std::int64_t k2 = composito("K2");
  struct {
    const char* comando;
    Json argomenti;
    const char* errore;  // the whole error value
  } casi[] = {
      {"libreria_crea", {{"dati", nullptr}}, R"({"key":"validation.required","params":{"field":"device_type"}})"},
      {"libreria_crea", {{"dati", {1}}}, R"({"key":"json.object_expected"})"},
      {"libreria_crea", {{"dati", {{"colour", "red"}, {"zz", 1}}}}, R"({"key":"db.unknown_field","params":{"field":"colour"}})"},
      {"libreria_crea",
       {{"dati", {{"device_type", "input"}, {"manufacturer", "Acme"}, {"model", "A"}, {"sil_capable", 2}}}},
       R"({"key":"validation.duplicate_device","params":{"manufacturer":"Acme","model":"A"}})"},
      {"libreria_crea",
       {{"dati", {{"device_type", "input"}, {"manufacturer", "Z"}, {"model", "Z"}, {"sil_capable", 2},
                  {"confidence_level", "high"}}}},
       R"({"key":"db.not_a_number","params":{"field":"confidence_level"}})"},
      {"libreria_leggi", {{"id", 999}}, R"({"key":"db.not_found","params":{"entity":"library_device","id":999}})"},
      {"libreria_aggiorna", {{"id", 999}, {"dati", Json::object()}},
       R"({"key":"db.not_found","params":{"entity":"library_device","id":999}})"},
      {"libreria_elimina", {{"id", a}}, R"({"key":"library.device_in_composite"})"},
      {"libreria_elimina", {{"id", 999}}, R"({"key":"db.not_found","params":{"entity":"library_device","id":999}})"},
      {"libreria_componente_crea", {{"dati", {{"parent_id", a}, {"device_id", a}}}},
       R"({"key":"validation.component_of_itself"})"},
      {"libreria_componente_crea", {{"dati", {{"parent_id", a}, {"device_id", k}}}},
       R"({"key":"validation.parent_not_composite"})"},
      {"libreria_componente_crea", {{"dati", {{"parent_id", k2}, {"device_id", k}}}},
       R"({"key":"validation.nested_composite"})"},
      {"libreria_componente_aggiorna", {{"id", m}, {"dati", {{"quantity", 0}}}}, nullptr},
      {"libreria_componente_elimina", {{"id", 999}},
       R"({"key":"db.not_found","params":{"entity":"library_component","id":999}})"},
  };
  // Cases with no error text check only the key, db.invalid_value, which a quantity of 0 gives.
  for (const auto& c : casi) {
    Json e = errore(c.comando, c.argomenti);
    if (c.errore) {
      EXPECT_EQ(json_scrivi(e), c.errore) << c.comando << " " << json_scrivi(c.argomenti);
    } else {
      EXPECT_EQ(e["key"], "db.invalid_value") << json_scrivi(e);
    }
  }
  EXPECT_EQ(conta("SELECT COUNT(*) FROM library_device"), 3);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM library_component"), 1);
}

TEST_F(LibreriaComandi, RowsKeepTheirBookkeepingAndReadNumbersTolerantly) {
  // The id, global_uid and created_at sent by the caller give way to the command's own values, and
  // a decimal comma is read as a point.
  Json d = ok("libreria_crea", {{"dati", {{"device_type", "input"}, {"manufacturer", "Acme"}, {"model", "X"},
                                          {"sil_capable", 2}, {"id", 77}, {"global_uid", "mine"},
                                          {"created_at", "1999"}, {"confidence_level", "95,5"}}}});
  EXPECT_NE(d["id"], 77);
  EXPECT_NE(d["global_uid"], "mine");
  // 36 characters, the length of a hyphenated UUID text.
  EXPECT_EQ(d["global_uid"].get<std::string>().size(), 36u);
  // A new row has equal creation and update times.
  EXPECT_EQ(d["created_at"], d["updated_at"]);
  EXPECT_EQ(d["confidence_level"], 95.5);
  const std::int64_t id = d["id"].get<std::int64_t>();
  // A blank number clears the field; created_at stays and updated_at does not go back.
  Json vuoto = ok("libreria_aggiorna", {{"id", id}, {"dati", {{"confidence_level", " "}}}});
  EXPECT_TRUE(vuoto["confidence_level"].is_null());
  EXPECT_EQ(vuoto["created_at"], d["created_at"]);
  EXPECT_GE(vuoto["updated_at"].get<std::string>(), d["updated_at"].get<std::string>());
  // Reading the row answers exactly what the update answered.
  EXPECT_EQ(ok("libreria_leggi", {{"id", id}}), vuoto);
}

TEST_F(LibreriaComandi, ListingFiltersSearchesAndCounts) {
  // Two manufacturers differ only in case (abb, ABB), one is non-ASCII, and one part number holds
  // the search text in mixed case.
  const std::int64_t a = dispositivo({{"device_type", "input"}, {"manufacturer", "abb"}, {"model", "m1"}, {"sil_capable", 2}});
  dispositivo({{"device_type", "output"}, {"manufacturer", "ABB"}, {"model", "m2"}, {"sil_capable", 2}});
  dispositivo({{"device_type", "logic"}, {"manufacturer", "Zeta"}, {"model", "m3"}, {"part_number", "xAbBx"}, {"sil_capable", 2}});
  dispositivo({{"device_type", "input"}, {"manufacturer", "ÖLWERK"}, {"model", "Ärger"}, {"sil_capable", 2}});
  const std::int64_t k = composito("K");
  membro(k, a);
  const fs::path pdf = file("cert.pdf", "%PDF");
  ok("libreria_documento_carica", {{"deviceId", a}, {"percorso", pdf.string()}, {"dati", nullptr}});

  auto modelli = [&](const Json& filtro) {
    std::string out;
    for (const auto& r : ok("libreria_elenco", {{"filtro", filtro}})) out += r["model"].get<std::string>() + " ";
    return out;
  };
  // Upper-case initials first: the order compares bytes.
  EXPECT_EQ(modelli(nullptr), "m2 K m3 m1 Ärger ");
  // The search text is trimmed and matches manufacturer or part number without regard to case, so
  // m3 is found through xAbBx.
  EXPECT_EQ(modelli({{"ricerca", "  ABB "}}), "m2 m3 m1 ");
  // Both sides are folded fully, so a name typed as stored with a non-ASCII capital is found.
  EXPECT_EQ(modelli({{"ricerca", "ÖLWERK"}}), "Ärger ");
  EXPECT_EQ(modelli({{"ricerca", "ärg"}}), "Ärger ");
  // An empty type is no filter, and an unknown type matches nothing.
  EXPECT_EQ(modelli({{"tipo", ""}}), modelli(nullptr));
  EXPECT_EQ(modelli({{"tipo", "output"}}), "m2 ");
  EXPECT_EQ(modelli({{"tipo", "valve"}}), "");
  // soloSemplici leaves out the composite K.
  EXPECT_EQ(modelli({{"soloSemplici", true}}), "m2 m3 m1 Ärger ");
  composito("Vuoto");  // composite without members: still left out
  EXPECT_EQ(modelli({{"soloSemplici", true}, {"ricerca", "vuoto"}}), "");

  // component_count counts K's one link, and document_count counts m1's one upload.
  for (const auto& r : ok("libreria_elenco")) {
    const std::string m = r["model"];
    EXPECT_EQ(r["component_count"], m == "K" ? 1 : 0) << m;
    EXPECT_EQ(r["document_count"], m == "m1" ? 1 : 0) << m;
  }
}

TEST_F(LibreriaComandi, AMemberChangeRecomputesEveryCompositeHoldingIt) {
  const std::int64_t a = semplice("A");
  const std::int64_t b = semplice("B");
  const std::int64_t k1 = composito("K1");
  const std::int64_t k2 = composito("K2");
  const std::int64_t k3 = composito("K3");
  membro(k1, a);
  membro(k2, a, 2, "1oo2");
  membro(k3, b);
  auto riga = [&](std::int64_t id) { return ok("libreria_leggi", {{"id", id}}); };
  // K3 holds only B, so a change to A must leave it exactly as it was.
  const Json k3_prima = riga(k3);
  EXPECT_EQ(riga(k1)["lambda_du"], 100.0);
  // 200 = 2 × 100, the member's λDU times its quantity.
  EXPECT_EQ(riga(k2)["lambda_du"], 200.0);

  // A clock that moves on at every reading shows the order of the writes.
  std::int64_t tic = 0;
  // Each clock reading is 1 µs later than the last, so the updated_at values order the writes: A
  // first, then K1, then K2.
  orologio_imposta([&] { return Istante{} + std::chrono::hours(24 * 365 * 56) + std::chrono::microseconds(++tic); });
  ok("libreria_aggiorna", {{"id", a}, {"dati", {{"lambda_du", 300}}}});
  orologio_ripristina();
  EXPECT_EQ(riga(k1)["lambda_du"], 300.0);
  EXPECT_EQ(riga(k2)["lambda_du"], 600.0);
  EXPECT_LT(riga(a)["updated_at"].get<std::string>(), riga(k1)["updated_at"].get<std::string>());
  EXPECT_LT(riga(k1)["updated_at"].get<std::string>(), riga(k2)["updated_at"].get<std::string>());
  // 300e-9 × 8640 / 2 = 1.296e-3, from A's new λDU and A's 12-month interval.
  EXPECT_NEAR(riga(k1)["pfd_value"].get<double>(), 300e-9 * 8640 / 2, 1e-15);
  EXPECT_EQ(riga(k3), k3_prima);  // not a holder: not written, its updated_at stays

  // Moving a member link recomputes its former and its new composite.
  const std::int64_t link = ok("libreria_componenti", {{"padre", k3}})[0]["id"].get<std::int64_t>();
  // Moving the link gives K1 a total of 300 + 100 = 400.
  ok("libreria_componente_aggiorna", {{"id", link}, {"dati", {{"parent_id", k1}}}});
  EXPECT_EQ(riga(k1)["lambda_du"], 400.0);
  Json membri = ok("libreria_componenti", {{"padre", k1}});
  ASSERT_EQ(membri.size(), 2u);
  // Member rows carry the member device's fields with a device_ prefix, and B is second in K1's
  // list.
  EXPECT_EQ(membri[1]["device_model"], "B");
  EXPECT_EQ(membri[1]["device_device_type"], "input");
  EXPECT_EQ(membri[1]["device_global_uid"], riga(b)["global_uid"]);
  // A simple device or an unknown id has no members: the answer is an empty list, not an error.
  EXPECT_EQ(ok("libreria_componenti", {{"padre", a}}), Json::array());
  EXPECT_EQ(ok("libreria_componenti", {{"padre", 999}}), Json::array());

  // Deleting the last member leaves the composite memberless and recomputed.
  ok("libreria_componente_elimina", {{"id", membri[0]["id"]}});
  ok("libreria_componente_elimina", {{"id", membri[1]["id"]}});
  EXPECT_EQ(conta("SELECT COUNT(*) FROM library_component WHERE parent_id = " + std::to_string(k1)), 0);
}

// A composite with members made simple would keep its members' PFD (2.18E-5 here) where its own λDU 200 and
// 12 months give 8.64E-4: the edit, a CSV record and a ZIP package that make it simple are all refused.
TEST_F(LibreriaComandi, ACompositeWithMembersCannotBecomeSimple) {
  const std::int64_t a = semplice("A");
  const std::int64_t k = composito("K");
  const fs::path semplice_zip = cartella_ / "semplice.zip";
  // While K has no members it can become simple. The ZIP exported at that point holds K as simple
  // and is replayed later in update mode.
  ok("libreria_aggiorna", {{"id", k}, {"dati", {{"is_composite", 0}}}});  // no members yet: allowed
  ok("libreria_esporta_zip", {{"percorso", semplice_zip.string()}});
  ok("libreria_aggiorna", {{"id", k}, {"dati", {{"is_composite", 1}}}});
  const std::int64_t link = membro(k, a, 2, "1oo2");
  const Json prima = ok("libreria_leggi", {{"id", k}});
  EXPECT_NEAR(prima["pfd_value"].get<double>(), 2.18e-5, 1e-7);
  const std::string file_prima = file_byte(libreria());
  // The refusal names the members by maker and model.
  const Json atteso = {{"key", "validation.composite_has_components"}, {"params", {{"components", "Acme A"}}}};

  EXPECT_EQ(errore("libreria_aggiorna", {{"id", k}, {"dati", {{"is_composite", 0}}}}), atteso);
  // false counts as 0, and a λDU given in the same edit makes no difference.
  EXPECT_EQ(errore("libreria_aggiorna", {{"id", k}, {"dati", {{"is_composite", false}, {"lambda_du", 200}}}}), atteso);
  const fs::path csv = file("k.csv", "device_type,manufacturer,model,is_composite\ninput,Acme,K,0\n");
  // The CSV import itself succeeds and lists the refused row among its errors, while the ZIP
  // update is refused as a whole.
  const Json importato = ok("libreria_importa_csv", {{"percorso", csv.string()}});
  ASSERT_EQ(importato["errori"].size(), 1u);
  EXPECT_EQ(importato["errori"][0]["errore"], atteso);
  EXPECT_EQ(errore("libreria_importa_zip", {{"percorso", semplice_zip.string()}, {"modo", "update"}}), atteso);
  // Neither the row nor any byte of the file changes.
  EXPECT_EQ(ok("libreria_leggi", {{"id", k}}), prima);
  EXPECT_EQ(file_byte(libreria()), file_prima);

  // Members first, then the flag. Without members the PFD comes from the device's own data again, not
  // from the pair it has lost, and the simple device keeps that value.
  ok("libreria_componente_elimina", {{"id", link}});
  // 200e-9 × 8640 / 2 = 8.64e-4.
  EXPECT_NEAR(ok("libreria_leggi", {{"id", k}})["pfd_value"].get<double>(), 8.64e-4, 1e-12);
  const Json reso_semplice = ok("libreria_aggiorna", {{"id", k}, {"dati", {{"is_composite", 0}}}});
  EXPECT_EQ(reso_semplice["is_composite"], 0);
  EXPECT_NEAR(reso_semplice["pfd_value"].get<double>(), 8.64e-4, 1e-12);
}

TEST_F(LibreriaComandi, DeletingACompositeKeepsItsMembersAndDropsUnusedContents) {
  const std::int64_t a = semplice("A");
  const std::int64_t k = composito("K");
  membro(k, a);
  const fs::path proprio = file("k.pdf", "solo del composito");
  const fs::path comune = file("comune.pdf", "condiviso");
  // comune.pdf is uploaded to both K and A, so two library documents share its content.
  ok("libreria_documento_carica", {{"deviceId", k}, {"percorso", proprio.string()}, {"dati", nullptr}});
  ok("libreria_documento_carica", {{"deviceId", k}, {"percorso", comune.string()}, {"dati", nullptr}});
  ok("libreria_documento_carica", {{"deviceId", a}, {"percorso", comune.string()}, {"dati", nullptr}});
  // Two blobs serve three documents.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM blob"), 2);

  // Deleting K answers null, keeps A, and drops the link and K's two documents. K's own content
  // goes, while the shared content stays for A's document.
  EXPECT_EQ(ok("libreria_elimina", {{"id", k}}), nullptr);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM library_device"), 1);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM library_component"), 0);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM library_document"), 1);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM blob"), 1);
  // Deleting A removes the last document and, with it, the last blob.
  ok("libreria_elimina", {{"id", a}});
  EXPECT_EQ(conta("SELECT COUNT(*) FROM blob"), 0);
}

// ---- composite detail ----

TEST_F(LibreriaComandi, CompositeDetailOfTheLibrary) {
  const std::int64_t a = semplice("A");
  const std::int64_t k1 = composito("K1");
  const std::int64_t k2 = composito("K2");
  // A composite left without members.
  const std::int64_t vuoto = composito("K3");
  membro(k1, a);
  membro(k2, a, 2, "1oo2");

  Json d1 = ok("libreria_dettaglio_composito", {{"id", k1}});
  std::vector<std::string> chiavi;
  for (auto it = d1.begin(); it != d1.end(); ++it) chiavi.push_back(it.key());
  // The key order of the answer is part of what is checked.
  EXPECT_EQ(chiavi, (std::vector<std::string>{"righe", "totali", "architettura"}));
  chiavi.clear();
  const Json& r1 = d1["righe"][0];
  for (auto it = r1.begin(); it != r1.end(); ++it) chiavi.push_back(it.key());
  EXPECT_EQ(chiavi, (std::vector<std::string>{
                        "nome", "quantita", "voting", "m", "n", "betaConfigurato", "betaApplicato", "lambdaDuFit",
                        "lambdaDuOra", "intervalloTestOre", "qInd", "termineIndipendente", "termineCausaComune",
                        "pfdRiga", "intervalloDiagnosticoOre", "pfhTermineIndipendente", "pfhTermineCausaComune",
                        "kPfh", "pfhRiga", "lambdaSdRiga", "lambdaSuRiga", "lambdaDdRiga", "lambdaDuRiga"}));
  // The row name is maker and model.
  EXPECT_EQ(r1["nome"], "Acme A");
  EXPECT_EQ(r1["m"], 1);
  EXPECT_EQ(r1["n"], 1);
  EXPECT_EQ(r1["kPfh"], 1);
  // The link's beta of 0.05 is configured, yet a 1oo1 row applies none.
  EXPECT_EQ(r1["betaApplicato"], 0.0);
  // 12 months × 720 = 8640 hours.
  EXPECT_EQ(r1["intervalloTestOre"], 8640.0);
  // 100e-9 × 8640 / 2 = 4.32e-4, all of it the independent term.
  EXPECT_NEAR(r1["pfdRiga"].get<double>(), 0.000432, 1e-15);
  EXPECT_EQ(r1["pfdRiga"], r1["termineIndipendente"]);
  EXPECT_EQ(r1["termineCausaComune"], 0.0);
  // PFH is λDU per hour: 100 × 1e-9 = 1e-7.
  EXPECT_NEAR(r1["pfhRiga"].get<double>(), 1e-7, 1e-20);

  Json r2 = ok("libreria_dettaglio_composito", {{"id", k2}})["righe"][0];
  // n comes from the quantity 2 and m from 1oo2. The PFH factor is 2, and the link's beta of 0.05
  // is applied.
  EXPECT_EQ(r2["n"], 2);
  EXPECT_EQ(r2["m"], 1);
  EXPECT_EQ(r2["kPfh"], 2);
  EXPECT_EQ(r2["betaApplicato"], 0.05);
  // 2 × 100.
  EXPECT_EQ(r2["lambdaDuRiga"], 200.0);

  // A simple device, a memberless composite and an unknown id all answer null.
  for (std::int64_t id : {a, vuoto, std::int64_t{999}}) EXPECT_EQ(ok("libreria_dettaglio_composito", {{"id", id}}), nullptr) << id;
}

TEST_F(LibreriaComandi, CompositeDetailOfAProjectPassesTheGate) {
  // With no project open the command answers project.none_open.
  EXPECT_EQ(json_scrivi(errore("dispositivo_dettaglio_composito", {{"id", 1}})), R"({"key":"project.none_open"})");
  const fs::path progetto = app::prova::ModelloProgetto::copia_in(cartella_);
  // The session is given the project and an administrator directly.
  stato_->con_sessione([&](DatiSessione& s) {
    s.percorso_progetto = progetto;
    s.attore = Attore{1, "admin", "Administrator", "g-admin", {"amministratore"}};
  });
  // Once past the gate, an unknown id answers null.
  EXPECT_EQ(ok("dispositivo_dettaglio_composito", {{"id", 999}}), nullptr);
  {
    auto c = Connessione::apri(progetto);
    // The user is deactivated in the project file only, and the session keeps the same actor. The
    // next call is still refused, so the gate reads the user's state from the project.
    ASSERT_TRUE(c->esegui("UPDATE user_profile SET active = 0 WHERE id = 1"));
  }
  EXPECT_EQ(json_scrivi(errore("dispositivo_dettaglio_composito", {{"id", 999}})), R"({"key":"auth.user_not_active"})");
}

// ---- documents ----

TEST_F(LibreriaComandi, UploadDefaultsEditsAndRefusals) {
  const std::int64_t a = semplice("A");
  const fs::path manuale = file("manual.en.pdf", "contenuto");
  // The caller's file_name and device_id give way to the real file and to deviceId. An unknown key
  // (colour) is dropped without error, unlike in libreria_crea.
  Json d = ok("libreria_documento_carica",
              {{"deviceId", a}, {"percorso", manuale.string()},
               {"dati", {{"file_name", "x.exe"}, {"device_id", 999}, {"description", "d"}, {"colour", 1}}}});
  // The title is the file name without its last extension, and the type defaults to certificate.
  EXPECT_EQ(d["title"], "manual.en");
  EXPECT_EQ(d["document_type"], "certificate");
  EXPECT_EQ(d["file_name"], "manual.en.pdf");
  EXPECT_EQ(d["device_id"], a);
  EXPECT_EQ(d["description"], "d");
  // "contenuto" is 9 bytes.
  EXPECT_EQ(d["file_size"], 9);
  EXPECT_EQ(d["file_sha256"], db::sha256_hex("contenuto"));
  const std::int64_t id = d["id"].get<std::int64_t>();

  // An edit may change the type but not the content hash or the owning device.
  Json cambiato = ok("libreria_documento_aggiorna",
                     {{"id", id}, {"dati", {{"document_type", "manual"}, {"file_sha256", "0"}, {"device_id", 999}}}});
  EXPECT_EQ(cambiato["document_type"], "manual");
  EXPECT_EQ(cambiato["file_sha256"], d["file_sha256"]);
  EXPECT_EQ(cambiato["device_id"], a);
  // Null data changes nothing.
  Json uguale = ok("libreria_documento_aggiorna", {{"id", id}, {"dati", nullptr}});
  EXPECT_EQ(uguale["document_type"], "manual");
  // drawing is refused as a document type.
  EXPECT_EQ(errore("libreria_documento_aggiorna", {{"id", id}, {"dati", {{"document_type", "drawing"}}}})["key"],
            "db.invalid_value");

  struct {
    Json argomenti;
    const char* errore;
  } casi[] = {
      {{{"deviceId", a}, {"percorso", file(".pdf", "x").string()}, {"dati", nullptr}},
       R"({"key":"validation.required","params":{"field":"title"}})"},
      {{{"deviceId", a}, {"percorso", file("setup.exe", "x").string()}, {"dati", nullptr}},
       R"({"key":"file.extension_not_allowed","params":{"name":"setup.exe"}})"},
      {{{"deviceId", a}, {"percorso", file("LEGGIMI", "x").string()}, {"dati", nullptr}},
       R"({"key":"file.extension_not_allowed","params":{"name":"LEGGIMI"}})"},
      {{{"deviceId", 999}, {"percorso", manuale.string()}, {"dati", nullptr}},
       R"({"key":"db.not_found","params":{"entity":"library_device","id":999}})"},
      {{{"deviceId", a}, {"percorso", manuale.string()}, {"dati", "t"}}, R"({"key":"json.object_expected"})"},
      {{{"deviceId", a}, {"percorso", (cartella_ / "manca.pdf").string()}, {"dati", nullptr}},
       R"x({"key":"io.error","params":{"detail":"No such file or directory (os error 2)"}})x"},
  };
  // The cases are a name that is only ".pdf" (empty title), .exe and a name with no extension, an
  // unknown device, non-object data and a missing file. None of them leaves a row or a blob.
  for (const auto& c : casi) EXPECT_EQ(json_scrivi(errore("libreria_documento_carica", c.argomenti)), c.errore);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM library_document"), 1);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM blob"), 1);
  EXPECT_EQ(ok("libreria_documenti", {{"deviceId", a}}).size(), 1u);
  EXPECT_EQ(ok("libreria_documenti", {{"deviceId", 999}}), Json::array());
}

TEST_F(LibreriaComandi, SharedContentsExportAndOpen) {
  // Points the runtime folder at the test's own folder, where opening puts its copy. The launcher
  // is replaced by one that records what it was asked to open.
  qrv::prova::VariabileAmbiente runtime("XDG_RUNTIME_DIR", (cartella_ / "run").string());
  fs::create_directory(cartella_ / "run");
  LanciatoreRegistro lanciatore;
  LanciatoreInstallato installato(lanciatore);
  const std::int64_t a = semplice("A");
  const std::int64_t b = semplice("B");
  const fs::path pdf = file("cert.pdf", "stesso contenuto");
  const std::int64_t d1 = ok("libreria_documento_carica", {{"deviceId", a}, {"percorso", pdf.string()}, {"dati", nullptr}})["id"].get<std::int64_t>();
  const std::int64_t d2 = ok("libreria_documento_carica", {{"deviceId", b}, {"percorso", pdf.string()}, {"dati", nullptr}})["id"].get<std::int64_t>();
  // One blob serves two documents with the same content, and deleting one document keeps it for
  // the other.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM blob"), 1);
  EXPECT_EQ(ok("libreria_documento_elimina", {{"id", d1}}), nullptr);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM blob"), 1);

  // Export replaces the target whole; the library file and its journal are never the target.
  const fs::path uscita = cartella_ / "uscita.pdf";
  std::ofstream(uscita) << "vecchio";
  // Export overwrites "vecchio" as a whole.
  EXPECT_EQ(ok("libreria_documento_esporta", {{"id", d2}, {"percorso", uscita.string()}}), nullptr);
  EXPECT_EQ(file_byte(uscita), "stesso contenuto");
  const std::string prima = file_byte(libreria());
  // A link to the library and an empty journal beside it: neither of them, nor the library itself,
  // may become an export target.
  fs::create_symlink(libreria(), cartella_ / "collegamento.pdf");
  std::ofstream(cartella_ / "libreria.qrvlib-journal").close();  // empty: not hot, so SQLite leaves it
  for (const fs::path& p : {libreria(), cartella_ / "collegamento.pdf", cartella_ / "libreria.qrvlib-journal"}) {
    EXPECT_EQ(errore("libreria_documento_esporta", {{"id", d2}, {"percorso", p.string()}})["key"], "io.error") << p;
  }
  EXPECT_EQ(file_byte(libreria()), prima);
  fs::remove(cartella_ / "libreria.qrvlib-journal");

  // Opening hands the launcher the private copy.
  EXPECT_EQ(ok("libreria_documento_apri", {{"id", d2}}), nullptr);
  // The copy sits in the runtime folder, under quorvel, in a folder named by the first 16 hex
  // digits of the content's SHA-256, with the document's file name.
  const fs::path copia = cartella_ / "run" / "quorvel" / db::sha256_hex("stesso contenuto").substr(0, 16) / "cert.pdf";
  ASSERT_EQ(lanciatore.aperti, std::vector<fs::path>{copia});
  EXPECT_EQ(file_byte(copia), "stesso contenuto");
  // A launcher failure comes back as file.open_failed carrying its text.
  lanciatore.fallimento = "no application";
  EXPECT_EQ(json_scrivi(errore("libreria_documento_apri", {{"id", d2}})),
            R"({"key":"file.open_failed","params":{"detail":"no application"}})");

  // A document whose content went missing can be neither exported nor opened.
  {
    auto c = diretta();
    // Foreign keys are turned off so the blobs can go while the document rows stay.
    ASSERT_TRUE(c.esegui("PRAGMA foreign_keys = OFF; DELETE FROM blob"));
  }
  const std::string digest = db::sha256_hex("stesso contenuto");
  EXPECT_EQ(errore("libreria_documento_apri", {{"id", d2}})["params"]["sha256"], digest);
  EXPECT_EQ(errore("libreria_documento_esporta", {{"id", d2}, {"percorso", uscita.string()}})["key"], "file.content_missing");
  // d1 was already deleted above, so deleting it again is not found.
  EXPECT_EQ(json_scrivi(errore("libreria_documento_elimina", {{"id", d1}})),
            R"({"key":"db.not_found","params":{"entity":"library_document","id":)" + std::to_string(d1) + "}}");
}

TEST_F(LibreriaComandi, EveryFailedStepOfAnExportKeepsThePreviousFile) {
  const std::int64_t a = semplice("A");
  const std::int64_t d = ok("libreria_documento_carica", {{"deviceId", a}, {"percorso", file("c.pdf", "nuovo").string()}, {"dati", nullptr}})["id"].get<std::int64_t>();
  const fs::path uscita = cartella_ / "esportato" / "c.pdf";
  app::prova::esportazione_guasti_prova(
      uscita, [&] { return invia("libreria_documento_esporta", {{"id", d}, {"percorso", uscita.string()}}); });
  // After the helper has run, the target holds the uploaded content.
  EXPECT_EQ(file_byte(uscita), "nuovo");
}

// Every counted SQLite call of an edit is failed once: afterwards the library holds the state before the
// edit or the state after it, never a part of it, and opens cleanly.
TEST_F(LibreriaComandi, FailedSqliteCallsLeaveTheLibraryBeforeOrAfterAnEdit) {
  const std::int64_t a = semplice("A");
  const std::int64_t k = composito("K");
  membro(k, a);
  const fs::path pdf = file("c.pdf", "contenuto");
  struct {
    const char* comando;
    Json argomenti;
    const char* stato_sql;  // one text that tells the states apart
  } casi[] = {
      {"libreria_aggiorna", {{"id", a}, {"dati", {{"lambda_du", 500}}}},
       "SELECT group_concat(lambda_du) FROM (SELECT lambda_du FROM library_device ORDER BY id)"},
      {"libreria_documento_carica", {{"deviceId", a}, {"percorso", pdf.string()}, {"dati", nullptr}},
       "SELECT (SELECT COUNT(*) FROM library_document) || '/' || (SELECT COUNT(*) FROM blob)"},
      {"libreria_elimina", {{"id", k}},
       "SELECT (SELECT COUNT(*) FROM library_device) || '/' || (SELECT COUNT(*) FROM library_component)"},
  };
  // testo_opzionale nests three layers; if any of them is empty the result is "?".
  auto stato = [&](const char* sql) {
    auto v = diretta().testo_opzionale(sql);
    return v && *v && **v ? ***v : std::string("?");
  };
  for (const auto& c : casi) {
    const std::string prima = stato(c.stato_sql);
    // Fails call n for n = 1, 2, … until a run is not hit. Each hit run that answered an error
    // must leave the state as before and the file whole.
    for (std::int64_t n = 1;; ++n) {
      ASSERT_LT(n, 2000) << c.comando << " never completes";
      RispostaComando r;
      bool colpito = false;
      {
        VfsGuasti vfs;
        vfs.fallisci_al(n);
        r = invia(c.comando, c.argomenti);
        colpito = vfs.colpito();
      }
      const std::string ora = stato(c.stato_sql);
      // Not hit means the command made fewer than n calls, so it must succeed and change the
      // state.
      if (!colpito) {
        ASSERT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::json)) << c.comando << " " << r.testo;
        EXPECT_NE(ora, prima) << c.comando;
        break;
      }
      if (r.tipo == Tipo::json) {
        // The failure came after the commit (a read of the reply, a journal removal): the edit is whole.
        EXPECT_NE(ora, prima) << c.comando << " call " << n;
        break;
      }
      EXPECT_EQ(ora, prima) << c.comando << " call " << n << ": " << r.testo;
      // The integrity check runs after each failed attempt, so a half-written file would show up.
      EXPECT_EQ(conta("SELECT COUNT(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'"), 0);
    }
  }
}
