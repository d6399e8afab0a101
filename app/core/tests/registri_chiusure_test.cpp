// Closing bypasses and failures through the dispatcher: the lateness against the planned end, the date
// forms, the refusals that come before the row is read, already closed entries and the rules' date order.
#include "app/core/tests/registri_supporto.h"

using namespace qrv;
using namespace qrv::app;
using namespace qrv::app::prova;

namespace {

// Each test starts with SIF001, and sif_ keeps its id for bypass and guasto.
class Chiusure : public Registri {
 protected:
  void SetUp() override {
    Registri::SetUp();
    sif_ = sif("SIF001");
  }
  // Every bypass starts on 2024-02-01. A null planned_end leaves the field out of the row, so that
  // bypass has no planned end.
  std::int64_t bypass(const Json& planned_end) {
    Json dati{{"sif_id", sif_}, {"start_date", "2024-02-01"}};
    if (!planned_end.is_null()) dati["planned_end_date"] = planned_end;
    return riga("sif_bypass", dati);
  }
  // The failure is detected on 2024-03-02, so closing it on 2024-03-01 breaks the date order.
  std::int64_t guasto() {
    return riga("sif_failure", {{"sif_id", sif_},
                                {"detected_date", "2024-03-02"},
                                {"failure_mode", "dangerous_detected"},
                                {"detected_by", "inspection"}});
  }
  static Json args(std::int64_t id, const char* data) { return Json{{"id", id}, {"data", data}}; }
  std::int64_t sif_ = 0;
};

// giorniRitardo is the closing date minus the planned end when that is positive, else 0. From
// 03-10 to 03-15 gives 5, and an early or same-day closing gives 0, as does a missing or blank
// planned end. From 02-28 to 03-01 gives 2, because 2024 has a 29 February.
TEST_F(Chiusure, BypassLatenessAgainstItsPlannedEnd) {
  struct Caso {
    Json prevista;
    const char* data;
    std::int64_t giorni;
  } casi[] = {
      {"2024-03-10", "2024-03-15", 5},  {"2024-03-10", "2024-03-10", 0}, {"2024-03-10", "2024-03-08", 0},
      {nullptr, "2024-03-15", 0},        {"  ", "2024-03-15", 0},        {"2024-02-28", "2024-03-01", 2},
      {"2024-03-10", "2024-03-15T08:30", 5},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(json_scrivi(k.prevista) + " " + k.data);
    const std::int64_t id = bypass(k.prevista);
    Json r = ok(ing_, "bypass_chiudi", args(id, k.data));
    std::vector<std::string> chiavi;
    for (auto it = r.begin(); it != r.end(); ++it) chiavi.push_back(it.key());
    // The answer's keys must come in exactly this order.
    EXPECT_EQ(chiavi, (std::vector<std::string>{"riga", "oltreScadenza", "giorniRitardo"}));
    EXPECT_EQ(r["giorniRitardo"], k.giorni);
    EXPECT_EQ(r["oltreScadenza"], k.giorni > 0);
    EXPECT_EQ(r["riga"]["status"], "closed");
    // When the closing date has a time, only its first ten characters are kept as end_date.
    EXPECT_EQ(r["riga"]["end_date"], std::string(k.data).substr(0, 10));
    EXPECT_EQ(r["riga"]["updated_by"], ing_.id);
  }
}

// The checks run in this order: role, active user, blank date, date form, whether the row exists,
// then date order. Using id 999 shows that each date check fails before any row is looked for.
TEST_F(Chiusure, BypassRefusals) {
  const std::int64_t id = bypass("2024-03-10");
  for (const Attore* chi : {&pm_, &membro_}) {
    EXPECT_EQ(testo(*chi, "bypass_chiudi", args(id, "2024-03-15")), proibito("amministratore, safety_engineer"));
    EXPECT_EQ(testo(*chi, "guasto_chiudi", args(999, "2024-03-15")), proibito("amministratore, safety_engineer"));
  }
  EXPECT_EQ(testo(inattivo_, "bypass_chiudi", args(id, "2024-03-15")), NON_ATTIVO);
  // A blank or wrong date is refused before the row is looked for.
  EXPECT_EQ(testo(ing_, "bypass_chiudi", args(999, "   ")), R"({"key":"bypass.end_date_required"})");
  EXPECT_EQ(testo(ing_, "bypass_chiudi", args(999, "15/03/2024")),
            R"({"key":"validation.date","params":{"field":"end_date"}})");
  EXPECT_EQ(testo(ing_, "bypass_chiudi", args(999, "2024-03-15")),
            R"({"key":"db.not_found","params":{"entity":"sif_bypass","id":999}})");
  // 2024-01-31 is before the start on 2024-02-01.
  EXPECT_EQ(testo(ing_, "bypass_chiudi", args(id, "2024-01-31")),
            R"({"key":"validation.date_order","params":{"after":"start_date","field":"end_date"}})");
  // None of the refused calls changed the row.
  EXPECT_EQ(valore("SELECT status || '|' || IFNULL(end_date, '-') FROM sif_bypass WHERE id = ?1", {id}), "active|-");

  // After the admin closes the bypass, a second closing is refused and leaves end_date and
  // updated_at as they were.
  ok(admin_, "bypass_chiudi", args(id, "2024-03-12"));
  const std::string chiuso = valore("SELECT end_date || '|' || updated_at FROM sif_bypass WHERE id = ?1", {id});
  EXPECT_EQ(testo(ing_, "bypass_chiudi", args(id, "2024-03-15")), R"({"key":"bypass.already_closed"})");
  EXPECT_EQ(valore("SELECT end_date || '|' || updated_at FROM sif_bypass WHERE id = ?1", {id}), chiuso);
  // A missing date is the shell's refusal.
  auto r = come(ing_, "bypass_chiudi", Json{{"id", id}});
  EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::testo)) << r.testo;
}

// Failures are refused in the same order. Month 13 fails the date form, and 2024-03-01 comes
// before the detection on 2024-03-02.
TEST_F(Chiusure, FailureClosing) {
  const std::int64_t id = guasto();
  EXPECT_EQ(testo(inattivo_, "guasto_chiudi", args(id, "2024-03-15")), NON_ATTIVO);
  EXPECT_EQ(testo(ing_, "guasto_chiudi", args(999, " ")), R"({"key":"failure.closed_date_required"})");
  EXPECT_EQ(testo(ing_, "guasto_chiudi", args(999, "2024-13-01")),
            R"({"key":"validation.date","params":{"field":"closed_date"}})");
  EXPECT_EQ(testo(ing_, "guasto_chiudi", args(999, "2024-03-15")),
            R"({"key":"db.not_found","params":{"entity":"sif_failure","id":999}})");
  EXPECT_EQ(testo(ing_, "guasto_chiudi", args(id, "2024-03-01")),
            R"({"key":"validation.date_order","params":{"after":"detected_date","field":"closed_date"}})");

  // A closing date of blanks counts as open.
  sql("UPDATE sif_failure SET closed_date = '   ' WHERE id = ?1", {id});
  // The time and zone are cut off, leaving only the date.
  Json r = ok(ing_, "guasto_chiudi", args(id, "2024-03-05T17:00:00Z"));
  EXPECT_EQ(r["closed_date"], "2024-03-05");
  EXPECT_EQ(r["id"], id);
  EXPECT_EQ(testo(admin_, "guasto_chiudi", args(id, "2024-03-15")), R"({"key":"failure.already_closed"})");
  EXPECT_EQ(valore("SELECT closed_date FROM sif_failure WHERE id = ?1", {id}), "2024-03-05");
}

}  // namespace
