// Device values on the write path, composite devices and their recomputation, and the open-time
// recomputation of stored device and SIF values.
#include <gtest/gtest.h>

#include <cmath>

#include "qrv-base/tempo.h"
#include "qrv-db/libreria/dispositivi.h"
#include "qrv-db/libreria/dettaglio_composito.h"
#include "qrv-db/libreria/libreria_dispositivi.h"
#include "qrv-db/libreria/ricalcolo.h"
#include "qrv-db/libreria/righe.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-db/tests/supporto.h"
#include "qrv-db/tests/entita_supporto.h"

using namespace qrv;
using namespace qrv::db;
using qrv::test::J;

namespace {

class Dispositivi : public qrv::test::ProgettoTest {
 protected:
  // Returns "ok" or the error key, so one string comparison checks both success and the reason for
  // a refusal.
  std::string modifica(std::int64_t id, std::string_view dati) {
    auto r = entita_modifica(c_, admin_, "device", id, J(dati));
    return r ? "ok" : r.error().key;
  }
  // Reads one stored column back through carica, so each expectation sees what the write path
  // actually stored.
  double reale(std::int64_t id, const char* col) { return carica("device", id)[col].get<double>(); }
  std::int64_t intero(std::int64_t id, const char* col) { return carica("device", id)[col].get<std::int64_t>(); }
  // Links `membro` into `padre`. `extra` is a JSON fragment beginning with a comma, spliced in
  // before the closing brace.
  std::int64_t componente(std::int64_t padre, std::int64_t membro, const std::string& extra = "") {
    return inserisci("device_component", R"({"parent_id":)" + std::to_string(padre) + R"(,"device_id":)" +
                                             std::to_string(membro) + extra + "}");
  }
  // All project devices as the entity layer lists them, used to compare whole tables before and
  // after.
  std::vector<RigaJson> dispositivi() { return *entita_elenca(c_, "device"); }
};

// Inserts a library row through the write path; 0 (and a failed expectation) when refused.
std::int64_t riga_libreria_inserisci(Connessione& c, std::string_view tabella, RigaJson riga) {
  auto id = libreria_riga_inserisci(c, tabella, std::move(riga));
  EXPECT_TRUE(id) << (id ? "" : id.error().key);
  return id ? *id : 0;
}

}  // namespace

// λDU of 100 FIT is 1E-7 per hour, which is also λD since λDD is 0, so the MTBF is 1/1E-7 = 1E7
// hours. Twelve months count as 8640 hours, so the PFD is 1E-7 × 8640 / 2 = 4.32E-4. λDU HDM takes
// λDU (100), giving a PFH of 1E-7.
TEST_F(Dispositivi, SingleDeviceDerivedValues) {
  auto id = dispositivo("input", R"(,"lambda_du":100,"lambda_dd":0,"test_interval":12)");
  EXPECT_DOUBLE_EQ(reale(id, "lambda_d"), 1e-7);
  EXPECT_DOUBLE_EQ(reale(id, "mtbf_hours"), 1e7);
  EXPECT_NEAR(reale(id, "pfd_value"), 0.000432, 1e-15);
  EXPECT_DOUBLE_EQ(reale(id, "pfh_value_hdm"), 1e-7);
  EXPECT_DOUBLE_EQ(reale(id, "lambda_du_hdm"), 100);
  // Changing λDU recomputes the PFD; λDU HDM keeps its stored value, and so the PFH.
  EXPECT_EQ(modifica(id, R"({"lambda_du":200})"), "ok");
  EXPECT_NEAR(reale(id, "pfd_value"), 0.000864, 1e-15);
  EXPECT_DOUBLE_EQ(reale(id, "lambda_du_hdm"), 100);
  EXPECT_DOUBLE_EQ(reale(id, "pfh_value_hdm"), 1e-7);
  // A PFD given with the change stands; an unrelated change leaves stored values alone.
  EXPECT_EQ(modifica(id, R"({"lambda_du":300,"pfd_value":0.5})"), "ok");
  EXPECT_DOUBLE_EQ(reale(id, "pfd_value"), 0.5);
  EXPECT_EQ(modifica(id, R"({"description":"x"})"), "ok");
  EXPECT_DOUBLE_EQ(reale(id, "pfd_value"), 0.5);
  // A new row carrying a PFD keeps it, even 0.
  auto zero = dispositivo("input", R"(,"lambda_du":100,"pfd_value":0)");
  EXPECT_DOUBLE_EQ(reale(zero, "pfd_value"), 0.0);
  // A test interval of 0 gives the same PFD as 12 months, so a zero interval does not yield a zero
  // PFD.
  auto senza = dispositivo("input", R"(,"lambda_du":100,"test_interval":0)");
  EXPECT_NEAR(reale(senza, "pfd_value"), 0.000432, 1e-15);
}

// Without a given SIL, the SIL comes from type, route, HFT and SFF. Type B, route 1H, HFT 0 gives
// 0 at SFF 0.55 and 2 at 0.95; type A, route 2H, HFT 1 gives 3 even at SFF 0.1. A given SIL of 3
// is kept and marked manual, unless sff_sil_manual 0 comes with it, which recomputes it. A given 0
// stays unmarked.
TEST_F(Dispositivi, SilFromSffAndItsManualSetting) {
  struct Caso {
    const char* extra;
    std::int64_t sil;
    std::int64_t manuale;
  } casi[] = {
      {R"(,"arch_type":"B","route":"1H","hft":0,"sff_hft0":0.55)", 0, 0},
      {R"(,"arch_type":"B","route":"1H","hft":0,"sff_hft0":0.95)", 2, 0},
      {R"(,"arch_type":"A","route":"2H","hft":1,"sff_hft0":0.1)", 3, 0},
      {R"(,"arch_type":"B","hft":0,"sff_hft0":0.55,"sff_sil":3)", 3, 1},
      {R"(,"arch_type":"B","hft":0,"sff_hft0":0.55,"sff_sil":3,"sff_sil_manual":0)", 0, 0},
      {R"(,"arch_type":"B","hft":0,"sff_hft0":0.55,"sff_sil":0)", 0, 0},
  };
  for (const auto& caso : casi) {
    auto id = dispositivo("input", caso.extra);
    EXPECT_EQ(intero(id, "sff_sil"), caso.sil) << caso.extra;
    EXPECT_EQ(intero(id, "sff_sil_manual"), caso.manuale) << caso.extra;
  }
  auto id = dispositivo("input", R"(,"arch_type":"B","hft":0,"sff_hft0":0.95)");
  // An edit that sets the SIL marks it manual. Sending sff_sil_manual 0 with it brings back the
  // SIL computed from SFF 0.95 (2) and ignores the 1 sent alongside.
  EXPECT_EQ(modifica(id, R"({"sff_sil":1})"), "ok");
  EXPECT_EQ(intero(id, "sff_sil"), 1);
  EXPECT_EQ(intero(id, "sff_sil_manual"), 1);
  EXPECT_EQ(modifica(id, R"({"sff_sil":1,"sff_sil_manual":0})"), "ok");
  EXPECT_EQ(intero(id, "sff_sil"), 2);
}

// Each row goes through the create path and either passes ("ok") or fails with the listed key. A
// missing type, a blank manufacturer and, for a plain device, a missing sil_capable are
// required-field errors. Negative rates and intervals have their own keys, and a composite is
// checked for them too.
TEST_F(Dispositivi, ChecksAndTheirKeys) {
  struct Caso {
    const char* riga;
    const char* chiave;
  } casi[] = {
      {R"({"manufacturer":"M","model":"X","sil_capable":2})", "validation.required"},
      {R"({"device_type":"input","manufacturer":" ","model":"X","sil_capable":2})", "validation.required"},
      {R"({"device_type":"input","manufacturer":"M","model":"X"})", "validation.required"},
      {R"({"device_type":"input","manufacturer":"M","model":"X","sil_capable":2,"lambda_sd":-1})", "validation.lambda_negative"},
      {R"({"device_type":"input","manufacturer":"M","model":"X","sil_capable":2,"lambda_du_hdm":-1})",
       "validation.lambda_du_hdm_negative"},
      {R"({"device_type":"input","manufacturer":"M","model":"X","sil_capable":2,"diagnostic_test_interval_hours_hdm":-1})",
       "validation.diagnostic_interval_negative"},
      {R"({"device_type":"input","manufacturer":"M","model":"X","is_composite":1,"lambda_sd":-1})", "validation.lambda_negative"},
      {R"({"device_type":"input","manufacturer":" M ","model":"X ","is_composite":1})", "ok"},
  };
  for (const auto& caso : casi) {
    EXPECT_EQ(chiave(entita_crea_in_transazione(c_, admin_, "device", J(caso.riga))), caso.chiave) << caso.riga;
  }
  // The composite passed without sil_capable: its texts were trimmed and sil_capable was stored as
  // 1.
  auto composito = dispositivi().back();
  EXPECT_EQ(composito["manufacturer"], "M");
  EXPECT_EQ(composito["sil_capable"], 1);
  // Project devices may share manufacturer and model.
  EXPECT_EQ(chiave(entita_crea_in_transazione(c_, admin_, "device", J(R"({"device_type":"input","manufacturer":"M","model":"X","sil_capable":2})"))),
            "ok");
}

TEST_F(Dispositivi, CompositeFollowsItsMembers) {
  // Member rates in FIT: a has DU 300 and SD 100, and b has DU 100 and DD 100, taken twice in 1oo2
  // with β 0.1. k1 holds a and the pair; k2 holds a alone with a blank voting.
  auto a = dispositivo("input", R"(,"lambda_du":300,"lambda_sd":100,"arch_type":"A","sff_hft0":0.95,"test_interval":12)");
  auto b = dispositivo("input", R"(,"lambda_du":100,"lambda_dd":100,"sff_hft0":0.7)");
  auto k1 = dispositivo("input", R"(,"is_composite":1)");
  auto k2 = dispositivo("input", R"(,"is_composite":1)");
  marchi_azzera();
  componente(k1, a);
  componente(k1, b, R"(,"quantity":2,"voting":"1oo2","beta_factor":0.1)");
  componente(k2, a, R"(,"voting":" ")");
  // k1's λDU is 300 + 2 × 100 = 500. Its SFF is the safe and detected share of all rates: (100 + 2
  // × 100) / (300 + 100 + 2 × 200) = 300 / 800. It is stored as type B, route 1H and SIL 2.
  auto riga = carica("device", k1);
  EXPECT_EQ(riga["arch_type"], "B");
  EXPECT_EQ(riga["route"], "1H");
  EXPECT_EQ(riga["lambda_du"], 500.0);
  EXPECT_EQ(riga["sff_sil"], 2);
  EXPECT_NEAR(riga["sff_hft0"].get<double>(), 300.0 / 800.0, 1e-12);
  // The blank voting of the third link (k2 to a) was stored as 1oo1, and k2's λDU is a's 300.
  EXPECT_EQ(carica("device_component", 3)["voting"], "1oo1");
  EXPECT_EQ(carica("device", k2)["lambda_du"], 300.0);
  // Changing a member recomputes both composites that hold it, and marks them.
  marchi_azzera();
  EXPECT_EQ(modifica(a, R"({"lambda_du":100})"), "ok");
  EXPECT_EQ(carica("device", k1)["lambda_du"], 300.0);
  EXPECT_EQ(carica("device", k2)["lambda_du"], 100.0);
  auto m = marchi();
  EXPECT_EQ(m.size(), 3u);
  // Member-link checks.
  const std::string kk = std::to_string(k1), aa = std::to_string(a);
  struct Caso {
    std::string riga;
    const char* chiave;
  } casi[] = {
      {R"({"parent_id":)" + kk + R"(,"device_id":)" + kk + "}", "validation.component_of_itself"},
      {R"({"parent_id":"4","device_id":4})", "validation.component_of_itself"},
      {R"({"parent_id":)" + aa + R"(,"device_id":)" + kk + "}", "validation.parent_not_composite"},
      {R"({"parent_id":)" + kk + R"(,"device_id":)" + std::to_string(k2) + "}", "validation.nested_composite"},
      {R"({"parent_id":)" + kk + R"(,"device_id":999})", "db.not_found"},
      {R"({"parent_id":)" + kk + R"(,"device_id":)" + aa + R"(,"voting":"2oo1"})", "validation.voting"},
  };
  for (const auto& caso : casi) {
    EXPECT_EQ(chiave(entita_crea_in_transazione(c_, admin_, "device_component", J(caso.riga))), caso.chiave) << caso.riga;
  }
  // A member cannot become a composite itself.
  EXPECT_EQ(modifica(a, R"({"is_composite":1})"), "validation.nested_composite");
}

TEST_F(Dispositivi, ACompositeWithMembersCannotBecomeSimple) {
  // Two plain devices from the same manufacturer, told apart by model.
  auto acme = [&](const char* modello) {
    return inserisci("device", std::string(R"({"device_type":"input","manufacturer":"Acme","sil_capable":2,)") +
                                   R"("lambda_du":100,"model":")" + modello + "\"}");
  };
  auto a = acme("A");
  auto b = acme("B");
  auto k = dispositivo("input", R"(,"is_composite":1)");
  const auto link_b = componente(k, b);
  // A is linked second, with sort_order -1.
  const auto link_a = componente(k, a, R"(,"quantity":2,"voting":"1oo2","sort_order":-1)");
  const RigaJson prima = carica("device", k);
  // Clearing the flag while links exist is refused with validation.composite_has_components, which
  // lists the members as manufacturer and model. Neither the device row nor its links change.
  auto r = entita_aggiorna_in_transazione(c_, admin_, "device", k, J(R"({"is_composite":0})"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "validation.composite_has_components");
  EXPECT_EQ(r.error().params, J(R"({"components":"Acme A, Acme B"})"));
  EXPECT_EQ(carica("device", k), prima);
  EXPECT_EQ(*c_.intero("SELECT COUNT(*) FROM device_component"), 2);
  // Members first, then the flag.
  for (auto link : {link_a, link_b}) ASSERT_TRUE(entita_elimina_in_transazione(c_, admin_, "device_component", link));
  EXPECT_EQ(modifica(k, R"({"is_composite":0})"), "ok");
  EXPECT_EQ(intero(k, "is_composite"), 0);
}

// The PFD and PFH a composite holds while it has members are its members'. Once its last member link is
// moved away or deleted they are derived again from its own λDU (200 FIT over 12 months: 8.64E-4), not
// kept as if typed; a PFD typed on a composite that never had members stays through every recomputation.
TEST_F(Dispositivi, ACompositeThatLosesItsLastMemberDerivesFromItsOwnData) {
  auto a = dispositivo("input", R"(,"lambda_du":100,"test_interval":12)");
  auto k = dispositivo("input", R"(,"is_composite":1,"lambda_du":200,"test_interval":12)");
  auto altro = dispositivo("input", R"(,"is_composite":1,"lambda_du":200,"test_interval":12)");
  auto digitato = dispositivo("input", R"(,"is_composite":1,"lambda_du":200,"test_interval":12,"pfd_value":0.5)");
  // This is the composite's own value before any member: 2E-7 × 8640 / 2 = 8.64E-4.
  const double proprio = reale(k, "pfd_value");
  EXPECT_NEAR(proprio, 8.64e-4, 1e-12);
  const auto link = componente(k, a, R"(,"quantity":2,"voting":"1oo2")");
  const double coppia = reale(k, "pfd_value");
  // With a in 1oo2, the composite takes the pair's PFD, about 2.18E-5, and a PFH below 2E-7.
  EXPECT_NEAR(coppia, 2.18e-5, 1e-7);
  EXPECT_LT(reale(k, "pfh_value_hdm"), 2e-7);
  const RigaJson con_membri = carica("device", k);

  // Moving the link away empties the first composite; deleting it empties the second.
  ASSERT_TRUE(entita_aggiorna_in_transazione(c_, admin_, "device_component", link,
                                             J(R"({"parent_id":)" + std::to_string(altro) + "}")));
  // The moved link carries the pair's values over to altro, leaving k without members.
  EXPECT_NEAR(reale(altro, "pfd_value"), coppia, 1e-15);
  ASSERT_TRUE(entita_elimina_in_transazione(c_, admin_, "device_component", link));
  // Both emptied composites fall back to their own data: a PFD of 8.64E-4 and a PFH of λDU HDM ×
  // 1E-9, with λDU as it was while the member was linked.
  for (auto id : {k, altro}) {
    EXPECT_NEAR(reale(id, "pfd_value"), proprio, 1e-12) << id;
    EXPECT_DOUBLE_EQ(reale(id, "pfh_value_hdm"), reale(id, "lambda_du_hdm") * 1e-9) << id;
    EXPECT_EQ(carica("device", id)["lambda_du"], con_membri["lambda_du"]) << id;
  }
  // Clearing the flag of a memberless composite keeps that derived PFD.
  EXPECT_EQ(modifica(k, R"({"is_composite":0})"), "ok");
  EXPECT_NEAR(reale(k, "pfd_value"), proprio, 1e-12);

  // A PFD typed on the emptied composite afterwards is the user's: it stays when another composite loses
  // its member, as the one typed on a composite that never had members does, and the opening keeps both.
  EXPECT_EQ(modifica(altro, R"({"pfd_value":0.25})"), "ok");
  auto terzo = dispositivo("input", R"(,"is_composite":1)");
  ASSERT_TRUE(entita_elimina_in_transazione(c_, admin_, "device_component", componente(terzo, a)));
  EXPECT_DOUBLE_EQ(reale(altro, "pfd_value"), 0.25);
  EXPECT_DOUBLE_EQ(reale(digitato, "pfd_value"), 0.5);
  // The open-time recomputation finds nothing to change and leaves the typed 0.5 as it is.
  EXPECT_EQ(*dispositivi_ricalcola(c_, TABELLE_PROGETTO), 0);
  EXPECT_DOUBLE_EQ(reale(digitato, "pfd_value"), 0.5);
}

TEST_F(Dispositivi, OpeningAfterEntityWritesChangesNothing) {
  // The cases the open-time recomputation could treat differently from the write path: two plain
  // devices, a composite of one a and three b in 2oo3, a device with a manual SIL, and a composite
  // without members.
  auto a = dispositivo("input", R"(,"lambda_du":300,"lambda_sd":100,"arch_type":"A","sff_hft0":0.95)");
  auto b = dispositivo("input", R"(,"lambda_du":100,"lambda_dd":100,"sff_hft0":0.7,"route":"2H")");
  auto k = dispositivo("input", R"(,"is_composite":1)");
  dispositivo("output", R"(,"sff_sil":4,"sff_hft0":0.1)");  // manual
  dispositivo("logic", R"(,"is_composite":1,"sff_hft0":0.99)");  // composite without members
  componente(k, a);
  componente(k, b, R"(,"quantity":3,"voting":"2oo3")");
  const auto scritti = dispositivi();
  marchi_azzera();
  // The recomputation runs twice: the first run must already find nothing, and the second shows
  // the result does not drift. Neither run adds marks.
  for (int volta = 0; volta < 2; ++volta) {
    auto n = dispositivi_ricalcola(c_, TABELLE_PROGETTO);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 0);
    ASSERT_TRUE(sif_pfh_ricalcola(c_));
  }
  EXPECT_EQ(dispositivi(), scritti);
  EXPECT_TRUE(marchi().empty());
  // Stale architecture values of the composite are brought back to exactly what the write path stored.
  ASSERT_TRUE(c_.esegui_con("UPDATE device SET hft = 2, arch_type = 'A', sff_hft0 = 0.5, sff_sil = 4, updated_at = 'old' WHERE id = ?1", {k}));
  auto n = dispositivi_ricalcola(c_, TABELLE_PROGETTO);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 1);
  auto dopo = dispositivi();
  // updated_at is the only column allowed to differ, so it is copied over before whole rows are
  // compared.
  for (std::size_t i = 0; i < dopo.size(); ++i) {
    if (dopo[i]["id"] == k) {
      EXPECT_NE(dopo[i]["updated_at"], "old");
      dopo[i]["updated_at"] = scritti[i]["updated_at"];
    }
  }
  EXPECT_EQ(dopo, scritti);
  EXPECT_EQ(marchi(), std::vector<std::string>{"device:" + std::to_string(k)});
}

TEST_F(Dispositivi, StoredSilOfOldRowsIsRecomputed) {
  // Old rows are written straight to the table, each with a stored SIL, a manual flag and a
  // composite flag. `atteso` is the SIL the recomputation must leave.
  const char* sql =
      "INSERT INTO device (global_uid, device_type, manufacturer, model, sil_capable, arch_type, route, hft, sff_hft0, "
      "sff_sil, sff_sil_manual, is_composite, created_at, updated_at) VALUES (?1, 'input', 'M', 'X', 2, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'old', 'old')";
  struct Caso {
    const char* tipo;
    const char* route;
    std::int64_t hft;
    ValoreSql sff;
    std::int64_t memorizzato, manuale, composito, atteso;
  } casi[] = {
      {"B", "1H", 0, 0.5, 1, 0, 0, 0},  {"B", "1H", 0, 0.5, 1, 1, 0, 1},  {"A", "2H", 1, 0.1, 1, 0, 0, 3},
      {"B", "2H", 1, nullptr, 1, 0, 0, 3}, {"A", "1H", 0, nullptr, 4, 0, 0, 1}, {"B", "1H", 0, nullptr, 4, 0, 0, 0},
      {"B", "1H", 0, 0.6, 0, 0, 0, 1},  {"B", "1H", 0, 0.99, 0, 0, 0, 3}, {"B", "1H", 0, 0.99, 0, 0, 1, 3},
  };
  // The cases traced: type B, 1H, HFT 0 at SFF 0.5 drops the stored 1 to 0, but a manual 1 stays.
  // Type A, 2H, HFT 1 at SFF 0.1 rises to 3. With no SFF, B 2H HFT 1 gives 3, A 1H HFT 0 gives 1,
  // and B 1H HFT 0 gives 0. SFF 0.6 and 0.99 give 1 and 3, also for a composite flag with no
  // members.
  for (const auto& caso : casi) {
    ASSERT_TRUE(c_.esegui_con(sql, {uuid_v7_genera(), std::string(caso.tipo), std::string(caso.route), caso.hft, caso.sff,
                                    caso.memorizzato, caso.manuale, caso.composito}));
  }
  // A fixed clock makes each changed row's updated_at a known text, while unchanged rows keep
  // "old".
  orologio_imposta([] { return Istante(std::chrono::sys_days{std::chrono::year{2026} / 7 / 1}); });
  auto n = dispositivi_ricalcola(c_, TABELLE_PROGETTO);
  orologio_ripristina();
  ASSERT_TRUE(n);
  std::int64_t cambiati = 0;
  for (std::size_t i = 0; i < std::size(casi); ++i) {
    auto riga = carica("device", static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(riga["sff_sil"], casi[i].atteso) << i;
    const bool cambiato = casi[i].atteso != casi[i].memorizzato;
    cambiati += cambiato;
    EXPECT_EQ(riga["updated_at"], cambiato ? "2026-07-01T00:00:00.000000Z" : "old") << i;
  }
  // The count returned and the marks written both equal the number of rows whose SIL changed, and
  // a second run finds none.
  EXPECT_EQ(*n, cambiati);
  EXPECT_EQ(static_cast<std::int64_t>(marchi().size()), cambiati);
  EXPECT_EQ(*dispositivi_ricalcola(c_, TABELLE_PROGETTO), 0);
}

TEST_F(Dispositivi, PfhTotalsOfHighDemandSifs) {
  // Four SIFs: two high-demand, one created without the high demand mode, and one whose pfh_total
  // is then set directly.
  auto alta = inserisci("sif", R"({"sif_id":"SIF001","title":"t","sil_target":2,"demand_mode":"high"})");
  auto doppia = inserisci("sif", R"({"sif_id":"SIF002","title":"t","sil_target":2,"demand_mode":"high"})");
  auto bassa = inserisci("sif", R"({"sif_id":"SIF003","title":"t","sil_target":2})");
  auto gia = inserisci("sif", R"({"sif_id":"SIF004","title":"t","sil_target":2,"demand_mode":"high"})");
  ASSERT_TRUE(c_.esegui_con("UPDATE sif SET pfh_total = 7e-9 WHERE id = ?1", {gia}));
  const char* sql =
      "INSERT INTO sil_verification (global_uid, sif_id, is_current, revision_number, pfd_calculated, sil_achieved, "
      "verification_date, demand_mode, probability_metric_value, created_at, updated_at) VALUES (?1, ?2, 1, ?3, 0, 2, 'd', ?4, ?5, 'x', 'x')";
  auto verifica = [&](std::int64_t sif_id, std::int64_t rev, const char* modo, double v) {
    ASSERT_TRUE(c_.esegui_con(sql, {uuid_v7_genera(), sif_id, rev, std::string(modo), v}));
  };
  // Revisions are written straight to sil_verification as current, each with its metric.
  verifica(alta, 1, "high", 2.5e-8);
  // Two current revisions after a pull: the highest revision counts whatever the row order.
  verifica(doppia, 3, "high", 3e-8);
  verifica(doppia, 2, "high", 9e-8);
  verifica(bassa, 1, "high", 1e-8);
  verifica(gia, 1, "high", 1e-8);
  marchi_azzera();
  // alta takes 2.5E-8, and doppia takes 3E-8 from revision 3 even though revision 2 was inserted
  // later. bassa stays NULL despite its high-demand revision, and gia keeps 7E-9. Two rows change
  // and are marked, and a second run changes none.
  auto n = sif_pfh_ricalcola(c_);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 2);
  EXPECT_EQ(carica("sif", alta)["pfh_total"], 2.5e-8);
  EXPECT_EQ(carica("sif", doppia)["pfh_total"], 3e-8);
  EXPECT_TRUE(carica("sif", bassa)["pfh_total"].is_null());
  EXPECT_EQ(carica("sif", gia)["pfh_total"], 7e-9);
  EXPECT_EQ(marchi().size(), 2u);
  EXPECT_EQ(*sif_pfh_ricalcola(c_), 0);
}

// The recomputation also runs on the library tables. Type B, HFT 0, SFF 0.5 brings the stored SIL
// 1 to 0.
TEST(DispositiviLibreria, RecomputedWithoutMarks) {
  auto c = Connessione::apri_memoria();
  ASSERT_TRUE(c);
  ASSERT_TRUE(database_apri(*c, SchemaLibreria));
  ASSERT_TRUE(c->esegui_con(
      "INSERT INTO library_device (global_uid, device_type, manufacturer, model, sil_capable, arch_type, hft, sff_hft0, "
      "sff_sil, created_at, updated_at) VALUES (?1, 'input', 'M', 'X', 2, 'B', 0, 0.5, 1, 'x', 'x')",
      {uuid_v7_genera()}));
  auto n = dispositivi_ricalcola(*c, TABELLE_LIBRERIA);
  ASSERT_TRUE(n) << n.error().key;
  EXPECT_EQ(*n, 1);
  EXPECT_EQ(*c->intero("SELECT sff_sil FROM library_device"), 0);
}

// The opening reads only the columns the derivation needs; a member input changed behind the program's
// back still reaches its composite, with exactly the values the write path derives.
TEST(DispositiviLibreria, ChangedMemberInputIsRecomputedAsTheWritePathDoes) {
  auto c = Connessione::apri_memoria();
  ASSERT_TRUE(c);
  ASSERT_TRUE(database_apri(*c, SchemaLibreria));
  auto inserisci = [&](std::string_view t, RigaJson r) { return riga_libreria_inserisci(*c, t, std::move(r)); };
  auto a = inserisci("library_device", {{"device_type", "input"}, {"manufacturer", "A"}, {"model", "1"}, {"sil_capable", 3},
                                        {"lambda_du", 10}, {"lambda_dd", 400}, {"lambda_sd", 200}, {"lambda_su", 100}});
  auto b = inserisci("library_device", {{"device_type", "input"}, {"manufacturer", "B"}, {"model", "2"}, {"sil_capable", 3},
                                        {"lambda_du", 20}, {"lambda_dd", 300}, {"arch_type", "A"}});
  auto k = inserisci("library_device", {{"device_type", "input"}, {"manufacturer", "K"}, {"model", "3"}, {"is_composite", 1}});
  inserisci("library_component", {{"parent_id", k}, {"device_id", a}, {"voting", "1oo2"}, {"quantity", 2}});
  inserisci("library_component", {{"parent_id", k}, {"device_id", b}});
  // Rows written through the library write path need nothing when the file is opened.
  ASSERT_EQ(*dispositivi_ricalcola(*c, TABELLE_LIBRERIA), 0);

  // A raw update changes member b's rates and architecture.
  ASSERT_TRUE(c->esegui_con("UPDATE library_device SET lambda_dd = 0, lambda_sd = 0, route = '2H', hft = 1, "
                            "arch_type = 'B' WHERE id = ?1",
                            {b}));
  // The composite's architecture columns, read before and after recomputing.
  const std::string architettura = "SELECT arch_type, route, hft, sff_hft0, sff_sil FROM library_device WHERE id = ?1";
  auto leggi = [&] {
    auto righe = righe_json_leggi(*c, architettura, k);
    EXPECT_TRUE(righe && righe->size() == 1);
    return righe && !righe->empty() ? righe->front() : RigaJson();
  };
  const RigaJson prima = leggi();
  auto n = dispositivi_ricalcola(*c, TABELLE_LIBRERIA);
  ASSERT_TRUE(n) << n.error().key;
  // Two rows change: b's own SIL, and the composite k that depends on it.
  EXPECT_EQ(*n, 2);  // the member's own SIL and the composite
  const RigaJson aperta = leggi();
  EXPECT_NE(aperta, prima);
  // Running the write path's composite recomputation afterwards gives the same values, so opening
  // and writing derive alike.
  ASSERT_TRUE(libreria_composito_ricalcola(*c, k));
  EXPECT_EQ(leggi(), aperta);
  EXPECT_EQ(*dispositivi_ricalcola(*c, TABELLE_LIBRERIA), 0);
}

// The library's composites lose their members' values the same way, by a moved or a deleted link.
TEST(DispositiviLibreria, ACompositeThatLosesItsLastMemberDerivesFromItsOwnData) {
  auto c = Connessione::apri_memoria();
  ASSERT_TRUE(c);
  ASSERT_TRUE(database_apri(*c, SchemaLibreria));
  auto inserisci = [&](std::string_view t, RigaJson r) { return riga_libreria_inserisci(*c, t, std::move(r)); };
  auto pfd = [&](std::int64_t id) { return (**libreria_riga_leggi(*c, "library_device", id))["pfd_value"].get<double>(); };
  auto composito = [&](const char* modello) {
    return inserisci("library_device", {{"device_type", "input"}, {"manufacturer", "K"}, {"model", modello},
                                        {"is_composite", 1}, {"lambda_du", 200}, {"test_interval", 12}});
  };
  auto a = inserisci("library_device", {{"device_type", "input"}, {"manufacturer", "A"}, {"model", "1"},
                                        {"sil_capable", 2}, {"lambda_du", 100}, {"test_interval", 12}});
  auto k = composito("1");
  auto altro = composito("2");
  // The pair in 1oo2 gives k about 2.18E-5. Moving the link returns k to its own 8.64E-4 and gives
  // altro the pair's value. Deleting the link returns altro to its own value, and clearing its
  // flag keeps that value.
  auto link = inserisci("library_component", {{"parent_id", k}, {"device_id", a}, {"voting", "1oo2"}, {"quantity", 2}});
  EXPECT_NEAR(pfd(k), 2.18e-5, 1e-7);
  ASSERT_TRUE(libreria_riga_modifica(*c, "library_component", link, {{"parent_id", altro}}));
  EXPECT_NEAR(pfd(k), 8.64e-4, 1e-12);
  EXPECT_NEAR(pfd(altro), 2.18e-5, 1e-7);
  ASSERT_TRUE(libreria_componente_elimina(*c, link));
  EXPECT_NEAR(pfd(altro), 8.64e-4, 1e-12);
  ASSERT_TRUE(libreria_riga_modifica(*c, "library_device", altro, {{"is_composite", 0}}));
  EXPECT_NEAR(pfd(altro), 8.64e-4, 1e-12);
  EXPECT_EQ(*dispositivi_ricalcola(*c, TABELLE_LIBRERIA), 0);
}

// A project file written only through the entity path, with its marks cleared, must open unchanged
// and unmarked, twice over.
TEST(Apertura, SecondOpenWritesNothingAndStaleValuesAreMended) {
  test::CartellaTemp cartella;
  const auto percorso = cartella / "p.quorvel";
  Attore admin;
  {
    auto c = progetto_file_crea(percorso, NuovoProgetto{"P", "C", "", "", "", "en"});
    ASSERT_TRUE(c) << c.error().key;
    admin.id = *c->intero("SELECT id FROM user_profile");
    auto ins = [&](std::string_view t, std::string_view riga) {
      auto r = entita_inserisci(*c, admin, t, J(riga));
      EXPECT_TRUE(r) << t << " " << (r ? "" : r.error().key);
      return r ? *r : 0;
    };
    auto a = ins("device", R"({"device_type":"input","manufacturer":"A","model":"1","sil_capable":2,"lambda_du":50,"sff_hft0":0.93})");
    auto b = ins("device", R"({"device_type":"input","manufacturer":"B","model":"2","sil_capable":3,"lambda_du":20,"route":"2H"})");
    auto k = ins("device", R"({"device_type":"input","manufacturer":"K","model":"3","is_composite":1})");
    ins("device_component", R"({"parent_id":)" + std::to_string(k) + R"(,"device_id":)" + std::to_string(a) + "}");
    ins("device_component", R"({"parent_id":)" + std::to_string(k) + R"(,"device_id":)" + std::to_string(b) +
                                R"(,"quantity":2,"voting":"1oo2"})");
    // Clears the marks left by the inserts, so any later mark comes from an opening.
    ASSERT_TRUE(c->esegui("DELETE FROM dirty_entity"));
  }
  // Every device row in id order, for whole-table comparisons across openings.
  auto istantanea = [&](Connessione& c) { return *tabella_righe_leggi(c, "SELECT * FROM device ORDER BY id"); };
  std::vector<RigaJson> prima;
  {
    auto c = Connessione::apri(percorso);
    prima = istantanea(*c);
  }
  for (int volta = 0; volta < 2; ++volta) {
    auto c = progetto_file_apri(percorso);
    ASSERT_TRUE(c) << c.error().key;
    EXPECT_EQ(istantanea(*c), prima);
    EXPECT_EQ(*c->intero("SELECT COUNT(*) FROM dirty_entity"), 0);
  }
  {
    // Values written by an older program: a stale composite and a stale plain device.
    auto c = Connessione::apri(percorso);
    // Stale values are written straight to the file: the composite's HFT and route, and a stored
    // SIL of 4 on a plain device whose SIL was not set by hand.
    ASSERT_TRUE(c->esegui("UPDATE device SET hft = 0, route = '2H' WHERE manufacturer = 'K'; "
                          "UPDATE device SET sff_sil = 4 WHERE manufacturer = 'A'"));
  }
  {
    // Opening mends both rows back to what the write path stored, differing only in updated_at,
    // and marks exactly those two.
    auto c = progetto_file_apri(percorso);
    ASSERT_TRUE(c);
    auto riga = tabella_righe_leggi(*c, "SELECT * FROM device ORDER BY id");
    const auto& attese = prima;
    ASSERT_EQ(riga->size(), attese.size());
    for (std::size_t i = 0; i < riga->size(); ++i) {
      (*riga)[i]["updated_at"] = attese[i]["updated_at"];
      EXPECT_EQ((*riga)[i], attese[i]) << i;
    }
    EXPECT_EQ(*c->intero("SELECT COUNT(*) FROM dirty_entity"), 2);
  }
  // A further opening adds no marks, and the two already there remain.
  auto c = progetto_file_apri(percorso);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c->intero("SELECT COUNT(*) FROM dirty_entity"), 2);
}

TEST(Apertura, OldFileGetsTheSilThatMigrationFourAllows) {
  test::CartellaTemp cartella;
  const auto percorso = cartella / "v3.quorvel";
  {
    // A file built with only the first three migrations, holding one device whose SIL was computed
    // and one whose SIL was set by hand.
    Connessione c = *database_connessione_crea(percorso);
    const SchemaFile vecchio{SchemaProgetto.migrazioni.first(3), SchemaProgetto.application_id};
    ASSERT_TRUE(database_apri(c, vecchio));
    ASSERT_TRUE(c.esegui(
        "INSERT INTO project (global_uid, name, project_code, created_at, updated_at) VALUES ('p', 'P', 'C', 't', 't');"
        "INSERT INTO device (global_uid, device_type, manufacturer, model, sil_capable, arch_type, route, hft, sff_hft0,"
        " sff_sil, sff_sil_manual, created_at, updated_at) VALUES"
        " ('d1', 'input', 'M', 'B', 2, 'B', '1H', 0, 0.5, 1, 0, 't', 't'),"
        " ('d2', 'input', 'M', 'Manual', 2, 'B', '1H', 0, 0.5, 1, 1, 't', 't');"));
  }
  orologio_imposta([] { return Istante(std::chrono::sys_days{std::chrono::year{2026} / 8 / 1}); });
  {
    // Opening migrates the file and recomputes. d1's SIL falls from 1 to 0, with the fixed clock
    // as its updated_at and one mark; d2, set by hand, keeps 1.
    auto c = progetto_file_apri(percorso);
    ASSERT_TRUE(c) << c.error().key;
    EXPECT_EQ(*c->intero("SELECT sff_sil FROM device WHERE global_uid = 'd1'"), 0);
    EXPECT_EQ(*c->testo_opzionale("SELECT updated_at FROM device WHERE global_uid = 'd1'"),
              std::optional<std::string>("2026-08-01T00:00:00.000000Z"));
    EXPECT_EQ(*c->intero("SELECT sff_sil FROM device WHERE global_uid = 'd2'"), 1);
    EXPECT_EQ(*c->intero("SELECT COUNT(*) FROM dirty_entity WHERE entity = 'device'"), 1);
    ASSERT_TRUE(c->esegui("DELETE FROM dirty_entity"));
  }
  orologio_ripristina();
  // Reopening with the real clock finds nothing to change, so no new marks appear.
  auto c = progetto_file_apri(percorso);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c->intero("SELECT COUNT(*) FROM dirty_entity WHERE entity = 'device'"), 0);
}

TEST_F(Dispositivi, CompositeDetail) {
  auto m = dispositivo("input", R"(,"lambda_du":100,"test_interval":12,"route":"2H")");
  auto k = dispositivo("input", R"(,"is_composite":1)");
  // There is no detail (JSON null) for a composite without members, for a plain device, or for a
  // missing id.
  EXPECT_EQ(dettaglio_composito_json(*dispositivo_dettaglio_composito_esegui(c_, k)), Json(nullptr));
  EXPECT_EQ(dettaglio_composito_json(*dispositivo_dettaglio_composito_esegui(c_, m)), Json(nullptr));
  EXPECT_EQ(dettaglio_composito_json(*dispositivo_dettaglio_composito_esegui(c_, 999)), Json(nullptr));
  componente(k, m, R"(,"beta_factor":0.05)");
  // With one member, the detail row shows 12 months as 8640 hours, a PFD of 1E-7 × 8640 / 2 =
  // 4.32E-4, a PFH of 1E-7, and the β of 0.05 not applied. The route 2H member is flagged for the
  // high-demand limit, and the high-demand maximum SIL is 1.
  auto j = dettaglio_composito_json(*dispositivo_dettaglio_composito_esegui(c_, k));
  const auto& riga = j["righe"][0];
  EXPECT_EQ(riga["nome"], "M X");
  EXPECT_EQ(riga["m"], 1);
  EXPECT_EQ(riga["kPfh"], 1);
  EXPECT_EQ(riga["betaApplicato"], 0.0);
  EXPECT_EQ(riga["intervalloTestOre"], 8640.0);
  EXPECT_NEAR(riga["pfdRiga"].get<double>(), 0.000432, 1e-15);
  EXPECT_NEAR(riga["pfhRiga"].get<double>(), 1e-7, 1e-20);
  EXPECT_TRUE(j["architettura"]["componenti"][0]["limiteAltaDomanda"].get<bool>());
  EXPECT_EQ(j["architettura"]["silMaxAltaDomanda"], 1);
  // The top-level keys must come back in the order written: righe, totali, architettura.
  std::vector<std::string> chiavi;
  for (auto it = j.begin(); it != j.end(); ++it) chiavi.push_back(it.key());
  EXPECT_EQ(chiavi, (std::vector<std::string>{"righe", "totali", "architettura"}));
}
