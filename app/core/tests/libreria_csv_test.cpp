// The device library's CSV exchange through the dispatcher: the exported text (forms of values, quoting,
// order), export then import finding every device again, the record rules of the import (identity,
// types, flags, numbers, defaults, failing records, positions), refusals of the whole file, and failed
// file steps and SQLite calls leaving the previous output file or library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/comandi.h"
#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "app/core/tests/supporto.h"
#include "qrv-base/tests/supporto.h"
#include "qrv-base/ambiente_guasti.h"
#include "qrv-base/vfs_guasti.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;
using Tipo = RispostaComando::Tipo;

namespace {

// Exact bytes every export begins with, even from an empty library. It has thirty columns ending
// in a newline, and the row checks below depend on this column order.
const char* INTESTAZIONE =
    "device_type,manufacturer,model,description,part_number,firmware_version,is_composite,arch_type,route,hft,"
    "sff_hft0,sff_sil,sff_sil_manual,pfd_value,lambda_d,lambda_sd,lambda_su,lambda_dd,lambda_du,test_interval,"
    "mtbf_hours,lambda_du_hdm,diagnostic_test_interval_hours_hdm,pfh_value_hdm,sil_capable,certification,"
    "certificate_number,certification_body,systematic_capability,proof_test_coverage\n";

using qrv::prova::file_byte;

// Each test works in the folder `cartella_`, which also holds the library file `libreria.qrvlib`
// that the commands read and write.
class LibreriaCsv : public app::prova::ComandiSenzaSessione {
 protected:
  LibreriaCsv() : ComandiSenzaSessione("qrv-csv") {}

  // Creates one device through `libreria_crea` and returns its id. `sil_capable` is filled with 2
  // only when the caller leaves it out, so an explicit value such as 3 is kept.
  std::int64_t dispositivo(Json dati) {
    if (!dati.contains("sil_capable")) dati["sil_capable"] = 2;
    return ok("libreria_crea", {{"dati", dati}})["id"].get<std::int64_t>();
  }
  // Written in binary so that BOM bytes, `\r\n` and bare `\r` reach the file unchanged. A file of
  // the same name is replaced.
  fs::path scrivi(const std::string& nome, const std::string& testo) {
    fs::path p = cartella_ / nome;
    std::ofstream(p, std::ios::binary) << testo;
    return p;
  }
  // Every call reuses `in.csv`, so each import replaces the previous input. `ok` expects the
  // command to succeed.
  Json importa(const std::string& testo) { return ok("libreria_importa_csv", {{"percorso", scrivi("in.csv", testo).string()}}); }
  fs::path libreria() const { return cartella_ / "libreria.qrvlib"; }
  std::string valore(const std::string& sql) {
    auto c = Connessione::apri(libreria());
    auto v = c->testo_opzionale(sql);
    return v && *v && **v ? ***v : "<none>";
  }
};

}  // namespace

TEST_F(LibreriaCsv, ExportWritesEveryFormAndOrder) {
  const fs::path vuoto = cartella_ / "vuoto.csv";
  // Exporting an empty library reports 0 rows and writes the header alone.
  EXPECT_EQ(ok("libreria_esporta_csv", {{"percorso", vuoto.string()}}), 0);
  EXPECT_EQ(file_byte(vuoto), INTESTAZIONE);

  // The description holds a comma, quotes and a line break, so its field must be quoted. The rates
  // are given in forms that export differently.
  dispositivo({{"device_type", "input"}, {"manufacturer", "Acme"}, {"model", "b"}, {"description", "una, \"due\"\ntre"},
               {"lambda_du", 0.00005}, {"lambda_dd", 250}, {"lambda_sd", 2.5}, {"lambda_su", 0.0001}, {"test_interval", 12},
               {"sil_capable", 2}});
  dispositivo({{"device_type", "logic"}, {"manufacturer", "Acme"}, {"model", "B"}, {"is_composite", 1}});
  const fs::path uscita = cartella_ / "out.csv";
  // The export returns the number of device rows written, here 2.
  EXPECT_EQ(ok("libreria_esporta_csv", {{"percorso", uscita.string()}}), 2);
  const std::string testo = file_byte(uscita);
  ASSERT_TRUE(testo.starts_with(INTESTAZIONE));
  const std::string righe = testo.substr(std::string(INTESTAZIONE).size());
  // "B" sorts before "b"; the quoted description keeps its line break; NULLs are empty fields.
  EXPECT_TRUE(righe.starts_with("logic,Acme,B,,,,True,")) << righe;
  const std::string seconda = righe.substr(righe.find("\ninput") + 1);
  // Quotes inside a field are doubled and the whole field wrapped, and `is_composite` 0 is written
  // `False`.
  EXPECT_TRUE(seconda.starts_with("input,Acme,b,\"una, \"\"due\"\"\ntre\",,,False,")) << seconda;
  // Columns `lambda_sd`, `lambda_su`, `lambda_dd`, `lambda_du`, `test_interval` in order. The
  // integer 250 given for a real column comes back as `250.0`, 0.00005 as `5e-5`, and
  // `test_interval` 12 stays `12`.
  EXPECT_NE(seconda.find(",2.5,0.0001,250.0,5e-5,12,"), std::string::npos) << seconda;
  EXPECT_TRUE(testo.ends_with("\n"));

  // The library file itself is refused and stays whole.
  const std::string prima = file_byte(libreria());
  // Exporting onto the library's own path is refused with `io.error`.
  EXPECT_NE(json_scrivi(errore("libreria_esporta_csv", {{"percorso", libreria().string()}})).find("io.error"), std::string::npos);
  EXPECT_EQ(file_byte(libreria()), prima);
}

TEST_F(LibreriaCsv, ExportThenImportUpdatesEveryDeviceAndCreatesNone) {
  // Blanks around the manufacturer and a comma in the part number must survive the round trip so
  // that the record still finds this device.
  dispositivo({{"device_type", "input"}, {"manufacturer", " Acme "}, {"model", "A"}, {"lambda_du", 100}, {"part_number", "p,1"}});
  dispositivo({{"device_type", "output"}, {"manufacturer", "Beta"}, {"model", "V"}, {"lambda_du", 0.00005},
               {"sff_sil_manual", 1}, {"sff_sil", 2}});
  dispositivo({{"device_type", "logic"}, {"manufacturer", "Beta"}, {"model", "K"}, {"is_composite", 1}});
  // Joins the compared columns of every device in id order. `ifnull` marks NULLs with `-` so a
  // NULL that came back as 0 or empty would change the string.
  const std::string colonne =
      "SELECT group_concat(x, ';') FROM (SELECT device_type || manufacturer || model || ifnull(part_number, '-') || "
      "is_composite || ifnull(lambda_du, '-') || ifnull(pfd_value, '-') || ifnull(sff_sil, '-') || sff_sil_manual AS x "
      "FROM library_device ORDER BY id)";
  const std::string prima = valore(colonne);
  const fs::path uscita = cartella_ / "out.csv";
  ok("libreria_esporta_csv", {{"percorso", uscita.string()}});
  Json r = ok("libreria_importa_csv", {{"percorso", uscita.string()}});
  // All three exported rows match existing devices: none created, none skipped, no errors.
  EXPECT_EQ(json_scrivi(r), R"({"creati":0,"aggiornati":3,"saltati":0,"errori":[]})");
  EXPECT_EQ(valore(colonne), prima);
}

// The links are read once per import, not per record: a member updated by a record still recomputes
// every composite holding it.
TEST_F(LibreriaCsv, AnUpdatedMemberRecomputesItsComposites) {
  const std::int64_t a = dispositivo({{"device_type", "input"}, {"manufacturer", "Acme"}, {"model", "A"}, {"lambda_du", 100}});
  for (const char* modello : {"K1", "K2"}) {
    const std::int64_t k = dispositivo({{"device_type", "input"}, {"manufacturer", "Acme"}, {"model", modello}, {"is_composite", 1}});
    // Links the same member into both composites.
    ok("libreria_componente_crea", {{"dati", {{"parent_id", k}, {"device_id", a}}}});
  }
  // Each composite's `lambda_du` comes from its member, 100 here.
  EXPECT_EQ(valore("SELECT group_concat(lambda_du) FROM library_device WHERE is_composite = 1"), "100.0,100.0");
  // The record updates only the member A, yet both composites follow it to 300.
  importa("device_type,manufacturer,model,lambda_du\ninput,Acme,A,300\n");
  EXPECT_EQ(valore("SELECT group_concat(lambda_du) FROM library_device WHERE is_composite = 1"), "300.0,300.0");
}

TEST_F(LibreriaCsv, RecordRules) {
  dispositivo({{"device_type", "input"}, {"manufacturer", "Acme"}, {"model", "Esistente"}, {"is_composite", 0},
               {"description", "  vecchia  "}, {"hft", 0}, {"lambda_du", 10}, {"sil_capable", 3}});
  dispositivo({{"device_type", "logic"}, {"manufacturer", "Acme"}, {"model", "Logica"}});
  // The BOM and `\r\n` endings must not break the first header name or the fields. Record 2's
  // `"0,05"` is read as 0.05, `hft` 1.9 ends as 1, and its `sil_capable` 0 leaves the stored 3 in
  // place.
  Json r = importa(std::string("\xEF\xBB\xBF") +
                   "device_type,manufacturer,model,is_composite,hft,lambda_du,sff_sil,sil_capable,proof_test_coverage,"
                   "description\r\n"
                   "input,Acme,Esistente,,1.9,\"0,05\",0,0,100,\r\n"       // record 2: update
                   "\r\n"
                   "Input,Acme,Maiuscolo\r\n"                              // 3: skipped (case)
                   " input ,Acme,Nuovo,,3,n/a,,,100.5,\"riga\nspezzata\"\n"  // 4 (two lines): created
                   "output,Acme,Logica\r"                                  // 5: another type, skipped
                   "input,Acme,Negativo,,,-1\n"                            // 6, on line 8: failing write
                   "input,,SenzaProduttore\n"                              // 7: skipped
                   "input,Acme,Nuovo,,-1\n");                              // 8: updates the new one
  EXPECT_EQ(json_scrivi(r),
            R"({"creati":1,"aggiornati":2,"saltati":4,"errori":[{"riga":6,"errore":{"key":"validation.lambda_negative","params":{"field":"lambda_du"}}}]})");
  EXPECT_EQ(valore("SELECT is_composite || '|' || hft || '|' || lambda_du || '|' || description || '|' || sil_capable "
                   "FROM library_device WHERE model = 'Esistente'"),
            "0|1|0.05|vecchia|3");
  // The new device: no PFD default (computed from its rates), SIL capability 1, description from the record.
  EXPECT_EQ(valore("SELECT ifnull(hft, 'null') || '|' || ifnull(lambda_du, 'null') || '|' || sil_capable || '|' || "
                   "ifnull(proof_test_coverage, 'null') || '|' || description FROM library_device WHERE model = 'Nuovo'"),
            "0|0.0|1|null|riga\nspezzata");
  // Skipped and failing records leave no device behind.
  EXPECT_EQ(valore("SELECT COUNT(*) FROM library_device WHERE model IN ('Maiuscolo', 'Negativo', 'SenzaProduttore')"), "0");
  // A record of another type does not change an existing device's `device_type`.
  EXPECT_EQ(valore("SELECT device_type FROM library_device WHERE model = 'Logica'"), "logic");

  // A new device whose record has λDU but no PFD gets a computed PFDavg, not 0.
  importa("device_type,manufacturer,model,lambda_du,test_interval\ninput,Acme,Pfd,100,12\n");
  EXPECT_EQ(valore("SELECT pfd_value > 0 FROM library_device WHERE model = 'Pfd'"), "1");
  // With no description column a new device gets this fixed text.
  EXPECT_EQ(valore("SELECT description FROM library_device WHERE model = 'Pfd'"), "Imported from CSV");

  // A PFD outside 0..1 fails its record as a negative one does; 1 itself is a probability.
  r = importa("device_type,manufacturer,model,pfd_value\ninput,Acme,Sette,7.0\ninput,Acme,Uno,1\ninput,Acme,Meno,-0.5\n");
  // Both 7.0 and -0.5 fail under the `pfd_negative` key. Only `Uno` is stored, as 1.0.
  EXPECT_EQ(json_scrivi(r["errori"]),
            R"([{"riga":2,"errore":{"key":"validation.pfd_negative","params":{"field":"pfd_value"}}},)"
            R"({"riga":4,"errore":{"key":"validation.pfd_negative","params":{"field":"pfd_value"}}}])");
  EXPECT_EQ(valore("SELECT group_concat(model || '=' || pfd_value) FROM library_device WHERE model IN ('Sette', 'Uno', 'Meno')"),
            "Uno=1.0");

  // Empty file, header alone, a header name with a leading blank.
  for (const char* t : {"", "device_type,manufacturer,model\n", "device_type, manufacturer,model\ninput,Acme,X\n"}) {
    // None of these creates a device or reports an error. With the blank before `manufacturer`,
    // the record for `X` is not created either.
    Json e = importa(t);
    EXPECT_EQ(e["creati"], 0) << t;
    EXPECT_EQ(e["errori"].size(), 0u) << t;
  }
}

TEST_F(LibreriaCsv, WholeFileRefusals) {
  dispositivo({{"device_type", "input"}, {"manufacturer", "Acme"}, {"model", "A"}});
  const std::string prima = file_byte(libreria());
  // An invalid UTF-8 byte refuses the whole file with detail `UTF-8`.
  EXPECT_EQ(json_scrivi(errore("libreria_importa_csv", {{"percorso", scrivi("x.csv", "device_type\n\xC0\n").string()}})),
            R"({"key":"library.csv_invalid","params":{"detail":"UTF-8"}})");
  // A broken record after a good one rolls the good one back too.
  EXPECT_NE(json_scrivi(errore("libreria_importa_csv",
                               {{"percorso", scrivi("y.csv", "device_type,manufacturer,model\ninput,Acme,Z\ninput,Acme,\"aperto\n").string()}}))
                .find("library.csv_invalid"),
            std::string::npos);
  // Only the device from the start of this test remains, so `Z` was rolled back.
  EXPECT_EQ(valore("SELECT COUNT(*) FROM library_device"), "1");
  EXPECT_NE(json_scrivi(errore("libreria_importa_csv", {{"percorso", (cartella_ / "manca.csv").string()}})).find("io.error"),
            std::string::npos);
  // Over 256 MiB: refused before reading (a sparse file costs no disk).
  const fs::path grande = cartella_ / "grande.csv";
  std::ofstream(grande) << "x";
  // 268435457 is one byte over the 268435456 limit reported in `max`.
  fs::resize_file(grande, 268'435'457);
  EXPECT_EQ(json_scrivi(errore("libreria_importa_csv", {{"percorso", grande.string()}})),
            R"({"key":"file.too_large","params":{"max":268435456}})");
  fs::remove(grande);
  // The library bytes are unchanged after every refusal.
  EXPECT_EQ(file_byte(libreria()), prima);
}

TEST_F(LibreriaCsv, FailedStepsKeepThePreviousFileAndLibrary) {
  dispositivo({{"device_type", "input"}, {"manufacturer", "Acme"}, {"model", "A"}});
  const fs::path uscita = cartella_ / "out" / "lib.csv";
  // The helper drives the export through failing file steps. Afterwards the output path must hold
  // a complete export.
  app::prova::esportazione_guasti_prova(uscita, [&] { return invia("libreria_esporta_csv", {{"percorso", uscita.string()}}); });
  EXPECT_TRUE(file_byte(uscita).starts_with(INTESTAZIONE));

  const fs::path in = scrivi("in.csv", "device_type,manufacturer,model,lambda_du\ninput,Acme,A,5\ninput,Acme,B,7\n");
  const std::string stato = "SELECT group_concat(model || ifnull(lambda_du, '-')) FROM library_device";
  const std::string prima = valore(stato);
  const std::string originale = file_byte(libreria());
  // Each pass fails the nth VFS call, counting up until a pass no longer hits a failure.
  for (std::int64_t n = 1;; ++n) {
    ASSERT_LT(n, 2000) << "the import never completes";
    // Restores the library bytes so that each pass starts from the same library.
    std::ofstream(libreria(), std::ios::binary | std::ios::trunc) << originale;
    RispostaComando r;
    bool colpito = false;
    {
      // Scoped so that fault injection ends before `valore` reads the result.
      VfsGuasti vfs;
      vfs.fallisci_al(n);
      r = invia("libreria_importa_csv", {{"percorso", in.string()}});
      colpito = vfs.colpito();
    }
    const std::string ora = valore(stato);
    // A JSON reply means the import completed, possibly with failing records listed.
    if (r.tipo == Tipo::json) {
      // A record whose write failed is rolled back alone and listed; the others are stored.
      Json esito = *json_analizza(r.testo);
      std::string atteso;
      bool a_fallito = false, b_fallito = false;
      // An error at record 2 belongs to A, and any other error belongs to B.
      for (const auto& e : esito["errori"]) (e["riga"] == 2 ? a_fallito : b_fallito) = true;
      // A failed update leaves A at 0.0, and a failed creation leaves no B.
      atteso = a_fallito ? "A0.0" : "A5.0";
      if (!b_fallito) atteso += ",B7.0";
      EXPECT_EQ(ora, atteso) << "call " << n << ": " << r.testo;
      // Once the nth call was never reached, the import ran without a fault and the loop ends.
      if (!colpito) break;
      continue;
    }
    // Any other reply refuses the whole import, which must leave the library exactly as it was
    // before.
    EXPECT_EQ(ora, prima) << "call " << n << ": " << r.testo;
  }
}
