// The library row layer where the commands do not reach it: the table-name check, column projection,
// the uid an import may keep, and column names with quotes.
#include <gtest/gtest.h>

#include "qrv-base/zip.h"
#include "qrv-db/libreria/collegamento.h"
#include "qrv-db/libreria/libreria_file.h"
#include "qrv-db/libreria/righe.h"
#include "qrv-db/libreria/scambio_zip.h"
#include "qrv-db/tests/supporto.h"

using namespace qrv;
using namespace qrv::db;

TEST(LibreriaRighe, TablesProjectionUidsAndIdentifiers) {
  test::CartellaTemp d;
  auto c = libreria_file_apri(d / "sotto" / "lib.qrvlib");
  ASSERT_TRUE(c) << c.error().key;

  EXPECT_EQ(libreria_colonne_leggi(*c, "device").error(), errore_crea("db.unknown_entity").con("entity", "device"));
  EXPECT_EQ(libreria_riga_leggi(*c, "blob", 1).error().key, "db.unknown_entity");
  EXPECT_EQ(libreria_colonne_leggi(*c, "library_device")->size(), 39u);
  EXPECT_EQ(libreria_riga_richiedi(*c, "library_document", 4).error(),
            errore_crea("db.not_found").con("entity", "library_document").con("id", 4));
  EXPECT_TRUE(libreria_composito_ricalcola(*c, 12345));

  RigaJson riga = {{"title", "t"}, {"file_name", "f"}, {"quantity", 2}};
  EXPECT_EQ(riga_colonne_scegli(riga, COLONNE_DOCUMENTO_LIBRERIA), (RigaJson{{"title", "t"}}));
  EXPECT_EQ(riga_colonne_scegli(riga, COLONNE_COMPONENTE_LIBRERIA), (RigaJson{{"quantity", 2}}));

  auto id = libreria_riga_inserisci(*c, "library_device",
                                    {{"device_type", "logic"}, {"manufacturer", "M"}, {"model", "X"},
                                     {"sil_capable", 3}, {"global_uid", " keep-me "}});
  ASSERT_TRUE(id) << id.error().key;
  EXPECT_EQ(libreria_riga_richiedi(*c, "library_device", *id)->at("global_uid"), " keep-me ");
  EXPECT_EQ(*libreria_uid_disponibile(*c, "library_device", "free"), "free");
  for (const char* preso : {" keep-me ", "  ", ""}) {
    auto u = libreria_uid_disponibile(*c, "library_device", preso);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->size(), 36u) << preso;
  }

  EXPECT_EQ(sql_identificatore("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(libreria_riga_modifica(*c, "library_device", *id, {{"x\"y", 1}}).error(),
            errore_crea("db.unknown_field").con("field", "x\"y"));
}

// The device read for a project link and the package export read their rows through statements the
// connection keeps. When another process changes the table meanwhile, SQLite prepares them again at their
// first step: values are written under the columns of that moment, never shifted under the names of before.
TEST(LibreriaRighe, KeptStatementsReadTheColumnsOfNow) {
  test::CartellaTemp d;
  const auto percorso = d / "lib.qrvlib";
  auto c = libreria_file_apri(percorso);
  ASSERT_TRUE(c) << c.error().key;
  auto id = libreria_riga_inserisci(*c, "library_device",
                                    {{"device_type", "logic"}, {"manufacturer", "M"}, {"model", "X"}, {"description", "D"},
                                     {"part_number", "PN"}, {"sil_capable", 3}, {"global_uid", "uid-1"}});
  ASSERT_TRUE(id) << id.error().key;
  auto devices_json = [&]() -> Json {
    auto m = libreria_esporta_zip_esegui(*c, d / "out.zip", std::nullopt, "1.0");
    EXPECT_TRUE(m) << m.error().key;
    auto a = ArchivioZip::apri(d / "out.zip");
    EXPECT_TRUE(a);
    auto t = a->leggi("devices.json", 1 << 20);
    EXPECT_TRUE(t && *t);
    return *json_analizza(**t);
  };
  // Both statements run once and are kept with the columns of the schema.
  ASSERT_TRUE(libreria_dispositivo_per_uid(*c, "uid-1"));
  EXPECT_EQ(devices_json()["devices"][0]["description"], "D");

  auto altra = Connessione::apri(percorso);
  ASSERT_TRUE(altra);
  ASSERT_TRUE(altra->esegui("ALTER TABLE library_device DROP COLUMN description"));

  auto riga = libreria_dispositivo_per_uid(*c, "uid-1");
  ASSERT_TRUE(riga && *riga);
  EXPECT_FALSE((*riga)->contains("description"));
  EXPECT_EQ((*riga)->at("part_number"), "PN");
  EXPECT_EQ((*riga)->at("model"), "X");

  const Json dispositivo = devices_json()["devices"][0];
  EXPECT_FALSE(dispositivo.contains("description"));
  EXPECT_EQ(dispositivo["part_number"], "PN");
  EXPECT_EQ(dispositivo["firmware_version"], "");
  EXPECT_EQ(dispositivo["manufacturer"], "M");
}
