// The library row layer where the commands do not reach it: the table-name check, column projection,
// the uid an import may keep, and column names with quotes.
#include <gtest/gtest.h>

#include "qrv-db/libreria/libreria_file.h"
#include "qrv-db/libreria/righe.h"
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
