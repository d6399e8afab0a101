// Tests of conflict detection as a table of cases: local rows and incoming rows in portable form, and the
// conflicts expected between them.
#include <gtest/gtest.h>

#include "qrv-base/json.h"
#include "qrv-sync/conflitti.h"

using namespace qrv;
using namespace qrv::sync;

namespace {

// A null before or after leaves that side empty.
RigaPackage riga(std::string entity, std::string uid, std::string action, const char* before, const char* after) {
  RigaPackage r;
  r.entity = std::move(entity);
  r.entityGlobalUid = std::move(uid);
  r.action = std::move(action);
  if (before) r.before = RigaJson::parse(before);
  if (after) r.after = RigaJson::parse(after);
  return r;
}
// Shorthand for an update row.
RigaPackage agg(std::string e, std::string u, const char* b, const char* a) { return riga(e, u, "update", b, a); }

// A short text per conflict: "table/uid kind details".
std::string descrivi(const ConflittoSync& c) {
  std::string s = c.entity + "/" + c.entity_global_uid + " ";
  if (const auto* cd = std::get_if<ConflittoCampoDiverso>(&c.tipo)) {
    return s + "campo " + cd->campo + " " + cd->valore_mio.dump() + " " + cd->valore_loro.dump();
  }
  if (const auto* em = std::get_if<ConflittoEliminaVsModifica>(&c.tipo)) {
    return s + "elimina " + (em->lato_elimina == LatoConflitto::mio ? "mio" : "loro");
  }
  // Any other kind is a whole-row conflict, listed with its overlapping columns.
  s += "intera";
  for (const auto& k : std::get<ConflittoRigaIntera>(c.tipo).campi_sovrapposti) s += " " + k;
  return s;
}

// Each case holds the local rows, the incoming rows and the descriptions expected, in order.
struct Caso {
  const char* nome;
  std::vector<RigaPackage> mie, loro;
  std::vector<std::string> attesi;
};

TEST(Conflitti, TableOfCases) {
  // The cases show the rules. Different values in one column give a field conflict, while
  // different columns merge and equal values do not conflict. updated_at and updated_by are
  // ignored. An approved srs, or a verification with approved equal to integer 1, gives a
  // whole-row conflict. A delete against an update names the deleting side, and rows without a uid
  // are skipped.
  const std::vector<Caso> casi = {
      {"no common row", {agg("hazard", "a", R"({"description":"x"})", R"({"description":"y"})")},
       {agg("hazard", "b", R"({"description":"x"})", R"({"description":"z"})")}, {}},
      {"same column, different texts",
       {agg("hazard", "h", R"({"description":"x","status":"approved"})", R"({"description":"mine","status":"approved"})")},
       {agg("hazard", "h", R"({"description":"x","status":"approved"})", R"({"description":"theirs","status":"approved"})")},
       {R"(hazard/h campo description "mine" "theirs")"}},
      {"different columns merge", {agg("hazard", "h", R"({"a":1,"b":1})", R"({"a":2,"b":1})")},
       {agg("hazard", "h", R"({"a":1,"b":1})", R"({"a":1,"b":2})")}, {}},
      {"same value on both sides", {agg("hazard", "h", R"({"a":1})", R"({"a":2})")},
       {agg("hazard", "h", R"({"a":1})", R"({"a":2})")}, {}},
      {"only updated_at and updated_by", {agg("hazard", "h", R"({"updated_at":"1","updated_by":"p"})", R"({"updated_at":"2","updated_by":"q"})")},
       {agg("hazard", "h", R"({"updated_at":"1","updated_by":"p"})", R"({"updated_at":"3","updated_by":"r"})")}, {}},
      {"approved srs, different columns",
       {agg("srs", "s", R"({"status":"approved","title":"t"})", R"({"status":"approved","title":"t2"})")},
       {agg("srs", "s", R"({"status":"approved","trip_settings":"a"})", R"({"status":"approved","trip_settings":"b"})")},
       {"srs/s intera title trip_settings"}},
      {"local approval against a hub edit", {agg("srs", "s", R"({"status":"review"})", R"({"status":"approved"})")},
       {agg("srs", "s", R"({"title":"a"})", R"({"title":"b"})")}, {"srs/s intera status title"}},
      {"obsolete is no approval", {agg("srs", "s", R"({"status":"review"})", R"({"status":"obsolete"})")},
       {agg("srs", "s", R"({"title":"a"})", R"({"title":"b"})")}, {}},
      {"approved row, local side changed only updated_at",
       {agg("srs", "s", R"({"status":"approved","updated_at":"1"})", R"({"status":"approved","updated_at":"2"})")},
       {agg("srs", "s", R"({"status":"approved","title":"a"})", R"({"status":"approved","title":"b"})")}, {}},
      {"approved verification", {agg("sil_verification", "v", R"({"approved":1,"notes":"a"})", R"({"approved":1,"notes":"b"})")},
       {agg("sil_verification", "v", R"({"approved":1,"pfd":1})", R"({"approved":1,"pfd":2})")},
       {"sil_verification/v intera notes pfd"}},
      {"verification approved as a real is not approved",
       {agg("sil_verification", "v", R"({"approved":1.0,"notes":"a"})", R"({"approved":1.0,"notes":"b"})")},
       {agg("sil_verification", "v", R"({"approved":1.0,"pfd":1})", R"({"approved":1.0,"pfd":2})")}, {}},
      {"local delete", {riga("hazard", "h", "delete", R"({"a":1})", nullptr)}, {agg("hazard", "h", R"({"a":1})", R"({"a":2})")},
       {"hazard/h elimina mio"}},
      {"hub delete of an approved row",
       {agg("srs", "s", R"({"status":"approved","title":"a"})", R"({"status":"approved","title":"b"})")},
       {riga("srs", "s", "delete", R"({"status":"approved"})", nullptr)}, {"srs/s elimina loro"}},
      {"both deleted", {riga("hazard", "h", "delete", R"({"a":1})", nullptr)}, {riga("hazard", "h", "delete", R"({"a":1})", nullptr)}, {}},
      {"deleted and created again counts as living",
       {riga("hazard", "h", "delete", R"({"a":1})", nullptr), riga("hazard", "h", "create", nullptr, R"({"a":5})")},
       {agg("hazard", "h", R"({"a":1})", R"({"a":2})")}, {"hazard/h campo a 5 2"}},
      {"integer 1 against real 1.0", {agg("hazard", "h", R"({"a":0})", R"({"a":1})")},
       {agg("hazard", "h", R"({"a":0})", R"({"a":1.0})")}, {"hazard/h campo a 1 1.0"}},
      {"rows without a global uid never take part",
       {[] { auto r = agg("hazard", "", R"({"a":0})", R"({"a":1})"); r.entityGlobalUid.reset(); return r; }()},
       {[] { auto r = agg("hazard", "", R"({"a":0})", R"({"a":2})"); r.entityGlobalUid.reset(); return r; }()}, {}},
      {"order: table, then uid, then column",
       {agg("srs", "a", R"({"x":0})", R"({"x":1})"), agg("hazard", "z", R"({"b":0,"a":0})", R"({"b":1,"a":1})")},
       {agg("srs", "a", R"({"x":0})", R"({"x":2})"), agg("hazard", "z", R"({"b":0,"a":0})", R"({"b":2,"a":2})")},
       {"hazard/z campo a 1 2", "hazard/z campo b 1 2", "srs/a campo x 1 2"}},
  };
  for (const auto& caso : casi) {
    std::vector<std::string> trovati;
    // Without an index of references only rows of the same table and uid are compared. The result
    // is ordered by table, then uid, then column.
    for (const auto& c : conflitti_rileva(caso.mie, caso.loro)) trovati.push_back(descrivi(c));
    EXPECT_EQ(trovati, caso.attesi) << caso.nome;
  }
}

// Reference conflicts: one side deletes a row that a row the other side creates or changes needs.
TEST(Conflitti, ReferencesToARowTheOtherSideDeleted) {
  // Each entry gives the referencing table and column, the referenced table and key, and the
  // delete action. These are the links the reference checks follow.
  const IndiceRiferimenti indice = indice_riferimenti({
      {"hazop_node", "study_id", "hazop_study", "id", "CASCADE"},
      {"sif_device", "device_id", "device", "id", "RESTRICT"},
      {"sif_device", "sif_id", "sif", "id", "CASCADE"},
      {"lopa_layer", "linked_sif_id", "sif", "id", "SET NULL"},
  });
  // An incoming or local creation with only an after.
  auto crea = [](std::string e, std::string u, const char* after) { return riga(e, u, "create", nullptr, after); };
  // A delete with a placeholder before.
  auto elimina = [](std::string e, std::string u) { return riga(e, u, "delete", R"({"a":1})", nullptr); };
  // A delete on one side conflicts with a row on the other side that needs it, unless the
  // reference is SET NULL. There is also no conflict if the row was deleted on both sides or the
  // needing row is deleted again. Each deleted row gets at most one conflict, and it is sorted by
  // table with the others.
  const std::vector<Caso> casi = {
      {"hub adds a node to a study deleted here", {elimina("hazop_study", "s")},
       {crea("hazop_node", "n", R"({"study_id":"s"})")}, {"hazop_study/s elimina mio"}},
      {"a device deleted on the hub that a new sif device here uses", {crea("sif_device", "d", R"({"device_id":"p","sif_id":"f"})")},
       {elimina("device", "p")}, {"device/p elimina loro"}},
      {"an update of a row that needs the deleted one counts too", {elimina("sif", "f")},
       {agg("sif_device", "d", R"({"sif_id":"f","tag":"a"})", R"({"sif_id":"f","tag":"b"})")}, {"sif/f elimina mio"}},
      {"a SET NULL reference needs nothing", {elimina("sif", "f")}, {crea("lopa_layer", "l", R"({"linked_sif_id":"f"})")}, {}},
      {"both sides deleted the row", {elimina("sif", "f")},
       {elimina("sif", "f"), crea("sif_device", "d", R"({"sif_id":"f"})")}, {}},
      {"a row the needing side deleted again needs nothing", {elimina("sif", "f")},
       {crea("sif_device", "d", R"({"sif_id":"f"})"), elimina("sif_device", "d")}, {}},
      {"a row that already conflicts gets no second conflict", {elimina("sif", "f")},
       {agg("sif", "f", R"({"name":"a"})", R"({"name":"b"})"), crea("sif_device", "d", R"({"sif_id":"f"})")}, {"sif/f elimina mio"}},
      {"two needing rows, one conflict, in table order", {elimina("sif", "f"), agg("hazard", "h", R"({"a":0})", R"({"a":1})")},
       {crea("sif_device", "d1", R"({"sif_id":"f"})"), crea("sif_device", "d2", R"({"sif_id":"f"})"),
        agg("hazard", "h", R"({"a":0})", R"({"a":2})")},
       {"hazard/h campo a 1 2", "sif/f elimina mio"}},
  };
  for (const auto& caso : casi) {
    std::vector<std::string> trovati;
    // Passing the index turns on the reference checks.
    for (const auto& c : conflitti_rileva(caso.mie, caso.loro, indice)) trovati.push_back(descrivi(c));
    EXPECT_EQ(trovati, caso.attesi) << caso.nome;
  }
  // What a deleted row takes with it among one side's rows: the chain through needing rows.
  const std::vector<RigaPackage> righe = {crea("sif_device", "d", R"({"sif_id":"f"})"), crea("sif", "f2", R"({})"),
                                          crea("hazop_node", "n", R"({"study_id":"d"})")};
  // Starting from the deleted sif "f", only sif_device "d" depends on it, through its CASCADE
  // sif_id. The node's study_id "d" refers to hazop_study, not sif_device, so the chain stops
  // there. "f2" refers to nothing.
  EXPECT_EQ(dipendenti_vincolati(indice, righe, {{"sif", "f"}}), (std::vector<ChiaveRiga>{{"sif_device", "d"}}));
}

}  // namespace
