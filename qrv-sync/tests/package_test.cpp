// Tests of change packages: the canonical bytes against a fixture, signing, the strict reader and the
// verification table.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>

#include "qrv-base/ambiente_guasti.h"
#include "qrv-base/tests/supporto.h"
#include "qrv-sync/package.h"

using namespace qrv;
using namespace qrv::sync;

namespace {

// The one key every package here is signed and verified with; the "other key" case signs with a
// different string to show that verification depends on it.
const std::string CHIAVE = "chiave-segreta";

// Reads a file from the QRV_TEST_DATA folder whole and in binary, so line ends are compared byte
// for byte; a file that cannot be opened gives an empty string, and the comparison then fails.
std::string fixture(const std::string& nome) {
  std::ifstream in(std::string(QRV_TEST_DATA) + "/" + nome, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The package of the fixture, built in code with its row keys inserted out of order.
Package package_fisso() {
  // The meta values are positional, in the order the empty-package test shows them serialized:
  // package uid, fingerprint "fp-1", base revision 3, no sending user, creation time, schema
  // version 1.
  Package p;
  p.meta = {"01890a5d-ac96-774b-bcce-b302099a8057", "fp-1", 3, std::nullopt, "2026-03-01T09:15:02.123456Z", 1};
  p.versioni.push_back({"v1", "2026-03-01T09:00:00.000000Z", "Anna", "u-1", "primo"});
  RigaJson dopo = RigaJson::object();
  // The row keys go in from "z" down to "a", so matching the fixture shows that serialization
  // orders them itself. The values cover string escapes, the largest unsigned 64-bit integer, a
  // negative integer, and small, huge and whole-valued reals.
  dopo["z"] = RigaJson::parse(R"({"k":[true,null]})");
  dopo["s"] = std::string("x\n\t\x01/\x7f\xc3\xa8\"\\");
  dopo["g"] = std::numeric_limits<std::uint64_t>::max();
  dopo["f"] = std::int64_t{-5};
  dopo["e"] = 0.000001;
  dopo["d"] = 0.00001;
  dopo["c"] = 1e21;
  dopo["b"] = 100.0;
  dopo["a"] = 0.1;
  // One row for version "v1" with local sequence 7; the "localSeq":7,"versionUid":"v1" fragment
  // edited in the verification table comes from this row.
  p.righe.push_back({7, "v1", "hazard", "g-1", "update", std::nullopt, dopo});
  return p;
}

std::string firmato_testo(const Package& p) { return package_file_testo(package_firma(p, CHIAVE)); }

// Reader failures come back with a "letto:" prefix on their key, so the table can tell a text the
// strict reader refuses from a package that reads but fails verification.
EsitoVuoto verifica_testo(const std::string& testo, const std::string& impronta = "fp-1") {
  auto f = package_firmato_leggi(testo);
  if (!f) return fallisce(errore_crea("letto:" + f.error().key));
  return package_verifica(*f, CHIAVE, impronta);
}

// Replaces only the first match. A pattern that is not found records a failure and returns the
// text unchanged, because an edit that silently missed would otherwise turn a failing case into
// the good text.
std::string sostituisci(std::string s, const std::string& da, const std::string& a) {
  auto p = s.find(da);
  EXPECT_NE(p, std::string::npos) << da;
  if (p != std::string::npos) s.replace(p, da.size(), a);
  return s;
}

}  // namespace

TEST(Package, FixedPackageGivesFixedBytesHashAndSignature) {
  const Package p = package_fisso();
  EXPECT_EQ(package_serializza(p), fixture("package_fisso.json"));
  auto f = package_firma(p, CHIAVE);
  EXPECT_EQ(f.contentHash, "52f8d8c7bef2958ee74339c72b8b014d9fb00935c11c19f21c8b7acaabaa88df");
  EXPECT_EQ(f.signature, "ee7e45c7219332de4a5f90a88844eb540c2e65f36dfbfd04fb5233b86bcca091");
  // The file text embeds the serialized package verbatim, followed by the hash and the signature,
  // so the signed bytes are exactly those in the file.
  EXPECT_EQ(package_file_testo(f), "{\"package\":" + fixture("package_fisso.json") +
                                       ",\"contentHash\":\"" + f.contentHash + "\",\"signature\":\"" + f.signature + "\"}");
  // Read back, the file gives the same bytes.
  auto letto = package_firmato_leggi(package_file_testo(f));
  ASSERT_TRUE(letto);
  EXPECT_EQ(package_serializza(letto->package), fixture("package_fisso.json"));
}

TEST(Package, EmptyPackageForm) {
  Package p;
  // A negative base revision is kept, and empty version and row arrays are still written.
  p.meta = {"u", "fp", -1, "g", "t", 1};
  EXPECT_EQ(package_serializza(p), R"({"meta":{"packageUid":"u","projectFingerprint":"fp","baseRevision":-1,)"
                                   R"("fromUserGlobalUid":"g","createdAt":"t","schemaVersion":1},"versioni":[],"righe":[]})");
}

TEST(Package, VerificationTable) {
  const std::string buono = firmato_testo(package_fisso());
  Package schema2 = package_fisso();
  schema2.meta.schemaVersion = 2;
  Package crea_maiuscolo = package_fisso();
  // An operation name that differs only in case is malformed: names are matched exactly.
  crea_maiuscolo.righe.push_back({8, "v1", "hazard", "g-2", "Create", std::nullopt, std::nullopt});
  Package tabella_ignota = package_fisso();
  // Inserted at the front, so the unknown table is met before the good row.
  tabella_ignota.righe.insert(tabella_ignota.righe.begin(), {6, "v1", "sqlite_master", "g-3", "create", std::nullopt, std::nullopt});
  const std::string firma = package_firma(package_fisso(), CHIAVE).signature;
  const std::string hash = package_firma(package_fisso(), CHIAVE).contentHash;
  std::string maiuscola = firma;
  for (auto& ch : maiuscola) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string hash_maiuscolo = hash;
  for (auto& ch : hash_maiuscolo) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // Whitespace, an extra top-level key, a reordered row record with an extra key and a trailing
  // newline are all expected to verify, as the "reformatted" case asserts.
  std::string ristampato = buono;  // pretty-printed, fixed record reordered, an extra key
  ristampato = sostituisci(ristampato, "{\"package\":{\"meta\":", "{\n  \"extra\": [1, {\"x\": 2}],\n  \"package\" : {\"meta\" :\t");
  ristampato = sostituisci(ristampato, "\"localSeq\":7,\"versionUid\":\"v1\",", "\"versionUid\":\"v1\",\r\n \"localSeq\":7, \"nuova\":0,");
  ristampato += "\n";

  struct Caso {
    const char* nome;
    std::string testo;
    std::string impronta;
    std::string atteso;  // "" for success
  } casi[] = {
      {"as written", buono, "fp-1", ""},
      {"reformatted", ristampato, "fp-1", ""},
      {"after keys out of order", sostituisci(buono, R"("a":0.1,"b":100.0,)", R"("b":100.0,"a":0.1,)"), "fp-1", ""},
      {"upper-case signature", sostituisci(buono, firma, maiuscola), "fp-1", ""},
      {"other project", buono, "fp-2", "sync.wrong_project"},
      {"changed value", sostituisci(buono, R"("f":-5)", R"("f":-6)"), "fp-1", "sync.corrupted_package"},
      {"integer as real", sostituisci(buono, R"("f":-5)", R"("f":-5.0)"), "fp-1", "sync.corrupted_package"},
      {"upper-case hash", sostituisci(buono, hash, hash_maiuscolo), "fp-1", "sync.corrupted_package"},
      {"odd signature", sostituisci(buono, firma, firma.substr(1)), "fp-1", "sync.bad_signature"},
      {"non-hex signature", sostituisci(buono, firma, "g" + firma.substr(1)), "fp-1", "sync.bad_signature"},
      {"62 digits", sostituisci(buono, firma, firma.substr(2)), "fp-1", "sync.bad_signature"},
      {"66 digits", sostituisci(buono, firma, firma + "00"), "fp-1", "sync.bad_signature"},
      {"other key", package_file_testo(package_firma(package_fisso(), "altra")), "fp-1", "sync.bad_signature"},
      {"schema 2", firmato_testo(schema2), "fp-1", "sync.schema_version"},
      {"Create", firmato_testo(crea_maiuscolo), "fp-1", "sync.malformed_package"},
      {"unknown table", firmato_testo(tabella_ignota), "fp-1", "sync.unknown_entity"},
      {"duplicate key", sostituisci(buono, "\"contentHash\"", "\"signature\":\"x\",\"contentHash\""), "fp-1", "letto:json.error"},
      {"trailing text", buono + "x", "fp-1", "letto:json.error"},
      {"missing key", sostituisci(buono, "\"schemaVersion\":1", "\"schemaVersio\":1"), "fp-1", "letto:json.error"},
      {"array too short", R"([{"meta":1},"h"])", "fp-1", "letto:json.error"},
  };
  for (const auto& c : casi) {
    auto r = verifica_testo(c.testo, c.impronta);
    EXPECT_EQ(r ? std::string() : r.error().key, c.atteso) << c.nome;
  }
  // Besides its key, the schema error names the version found and the one supported.
  auto e = verifica_testo(firmato_testo(schema2));
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), errore_crea("sync.schema_version").con("version", 2).con("supported", 1));
}

TEST(Package, ArrayFormIsReadAndDeepNestingFailsCleanly) {
  const Package p = package_fisso();
  auto f = package_firma(p, CHIAVE);
  const auto& v = p.versioni[0];
  // The array form of meta, with null for the absent sending user.
  std::string meta = R"(["01890a5d-ac96-774b-bcce-b302099a8057","fp-1",3,null,"2026-03-01T09:15:02.123456Z",1])";
  std::string riga = fixture("package_fisso.json");
  // "\"righe\":[" is 9 characters, so this keeps the text from the first row on. The two pop_back
  // calls drop the closing "]}" of the rows array and the package, which assumes the fixture ends
  // with those two bytes.
  riga = riga.substr(riga.find("\"righe\":[") + 9);
  riga.pop_back();
  riga.pop_back();
  // The layout is [[meta, versions, rows], hash, signature]. It reuses the hash and signature of
  // the object form, so verification passing shows both forms give the same package bytes.
  std::string testo = "[[" + meta + ",[[\"" + v.versionUid + "\",\"" + v.createdAt + "\",\"Anna\",\"u-1\",\"primo\"]],[" +
                      riga + "]],\"" + f.contentHash + "\",\"" + f.signature + "\"]";
  auto letto = package_firmato_leggi(testo);
  ASSERT_TRUE(letto) << letto.error().key;
  EXPECT_TRUE(package_verifica(*letto, CHIAVE, "fp-1"));

  // 100000 levels of nesting must end in a plain json.error, both at the top level and inside a
  // row value.
  std::string profondo = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(package_firmato_leggi(profondo).error().key, "json.error");
  std::string in_riga = sostituisci(package_file_testo(f), R"("z":{"k":[true,null]})",
                                    "\"z\":" + std::string(100000, '[') + std::string(100000, ']'));
  EXPECT_EQ(package_firmato_leggi(in_riga).error().key, "json.error");
}

TEST(Package, IncomingFileIsWrittenWholeOrNotAtAll) {
  prova::CartellaTemporanea hub;
  auto f = package_firma(package_fisso(), CHIAVE);
  AmbienteFileGuasti guasti;
  AmbienteFileInstallato installato(guasti);
  // Fails step n on pass n, for n = 1, 2, …, until a pass meets no injected fault; that final pass
  // must succeed.
  for (int n = 1;; ++n) {
    guasti.fallisci_al(n);
    auto r = package_incoming_scrivi(hub.percorso(), f);
    if (!guasti.colpito()) {
      ASSERT_TRUE(r);
      // The file is named after the package uid, inside the hub's "incoming" folder.
      EXPECT_EQ(*r, hub / "incoming" / "01890a5d-ac96-774b-bcce-b302099a8057.json");
      break;
    }
    if (!r) {
      EXPECT_EQ(r.error().key, "io.error");
      EXPECT_NE(r.error().params.at("detail").get<std::string>().find(hub.percorso().string()), std::string::npos);
    }
    // After any failed step, the only name allowed in "incoming" is the final one, so no partial
    // or temporary file is left beside it.
    std::vector<std::string> voci;
    for (const auto& e : std::filesystem::directory_iterator(hub / "incoming")) voci.push_back(e.path().filename());
    for (const auto& v : voci) EXPECT_EQ(v, "01890a5d-ac96-774b-bcce-b302099a8057.json") << guasti.passo_fallito();
  }
  // After the loop the file holds exactly the signed text.
  std::ifstream in(hub / "incoming" / "01890a5d-ac96-774b-bcce-b302099a8057.json", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), package_file_testo(f));
}

// A version's kind travels beside its message, written only where the message alone would say otherwise:
// packages whose versions agree with their messages keep the bytes of programs from before the kind, and
// a record without a kind (such a program's) is a resolution exactly when its message is the resolution's.
TEST(Package, VersionKindTravelsBesideItsMessage) {
  const std::string RIS(db::MESSAGGIO_VERSIONE_RISOLUZIONE);
  struct Caso {
    std::string messaggio, tipo, scritto;
  };
  // "kind" is written only where the message alone would imply a different kind, so the first two
  // cases serialize with no "kind" key.
  const Caso casi[] = {
      {"primo", "ordinary", R"("message":"primo"})"},
      {RIS, "conflict_resolution", R"("message":"Sync conflict resolution"})"},
      {RIS, "ordinary", R"("message":"Sync conflict resolution","kind":"ordinary"})"},
      {"tenuta", "conflict_resolution", R"("message":"tenuta","kind":"conflict_resolution"})"},
  };
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.messaggio + " " + caso.tipo);
    Package p = package_fisso();
    p.versioni[0].message = caso.messaggio;
    p.versioni[0].kind = caso.tipo;
    const std::string byte = package_serializza(p);
    // The expected fragment must sit just before "],\"righe\"", which makes it the last key of the
    // only version.
    EXPECT_NE(byte.find(caso.scritto + "],\"righe\""), std::string::npos) << byte;
    auto letto = package_firmato_leggi(firmato_testo(p));
    ASSERT_TRUE(letto);
    EXPECT_EQ(letto->package.versioni[0].kind, caso.tipo);
    EXPECT_TRUE(package_verifica(*letto, CHIAVE, "fp-1"));
  }
  // The five values of an earlier program's array form.
  const std::string vecchio = sostituisci(firmato_testo(package_fisso()),
                                          R"({"versionUid":"v1","createdAt":"2026-03-01T09:00:00.000000Z","author":"Anna","authorGlobalUid":"u-1","message":"primo"})",
                                          R"(["v1","2026-03-01T09:00:00.000000Z","Anna","u-1","primo"])");
  auto letto = package_firmato_leggi(vecchio);
  ASSERT_TRUE(letto);
  EXPECT_EQ(letto->package.versioni[0].kind, "ordinary");
  EXPECT_TRUE(package_verifica(*letto, CHIAVE, "fp-1"));
  // A kind this program does not know is refused, signed or not.
  Package ignoto = package_fisso();
  // A kind outside the two known ones is refused as malformed during verification, even though the
  // package is signed correctly.
  ignoto.versioni[0].kind = "other";
  EXPECT_EQ(verifica_testo(firmato_testo(ignoto)).error().key, "sync.malformed_package");
}
