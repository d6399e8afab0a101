// Fixture of the SIF record tests: the entity-layer project fixture with two safety engineers, a project
// manager and an inactive engineer, and helpers that build devices, SIFs and their device rows.
#pragma once

#include <string>

#include "qrv-db/tests/entita_supporto.h"

namespace qrv::test {

class SifTest : public ProgettoTest {
 protected:
  void SetUp() override {
    ProgettoTest::SetUp();
    ing1_ = utente("eng1", {"safety_engineer"});
    ing2_ = utente("eng2", {"safety_engineer"});
    pm_ = utente("pm", {"project_manager"});
    inattivo_ = utente("gone", {"safety_engineer"}, false);
  }

  // A device with failure data in FIT; `extra` adds members to its JSON object (with a leading comma).
  std::int64_t dispositivo_dati(const std::string& tipo, const std::string& modello, double lambda_du,
                                const std::string& extra = "") {
    return inserisci("device", R"({"device_type":")" + tipo + R"(","manufacturer":"Acme","model":")" + modello +
                                   R"(","sil_capable":3,"lambda_du":)" + std::to_string(lambda_du) +
                                   R"(,"lambda_dd":100.0,"lambda_sd":50.0,"lambda_su":50.0,"test_interval":12)" +
                                   extra + "}");
  }
  std::int64_t sif_dispositivo(std::int64_t sif, std::int64_t dispositivo, const std::string& sottosistema,
                               int ordine = 0, const std::string& tag = "") {
    return inserisci("sif_device", R"({"sif_id":)" + std::to_string(sif) + R"(,"device_id":)" +
                                       std::to_string(dispositivo) + R"(,"subsystem":")" + sottosistema +
                                       R"(","sort_order":)" + std::to_string(ordine) + R"(,"tag_numbers":")" + tag +
                                       R"("})");
  }
  // A low-demand SIF 1oo2 / 1oo1 / 1oo1 with one device type per subsystem.
  std::int64_t sif_completa(const std::string& codice = "SIF001", const std::string& extra = "") {
    const std::int64_t s = inserisci("sif", R"({"sif_id":")" + codice +
                                                R"(","title":"Overpressure trip","sil_target":2,"input_voting":"1oo2")" +
                                                extra + "}");
    const std::int64_t in = dispositivo_dati("input", "PT-100", 300.0);
    const std::int64_t lo = dispositivo_dati("logic", "PLC-9", 20.0);
    const std::int64_t out = dispositivo_dati("output", "XV-3", 500.0);
    sif_dispositivo(s, in, "input", 0, "PT-101");
    sif_dispositivo(s, in, "input", 1, "PT-102");
    sif_dispositivo(s, lo, "logic");
    sif_dispositivo(s, out, "output", 0, "XV-301");
    return s;
  }

  // Rows written past the entity layer, as a pull or an old file may hold them.
  void sif_grezza(const std::string& codice) {
    ASSERT_TRUE(c_.esegui_con("INSERT INTO sif (global_uid, sif_id, title, sil_target, created_at, updated_at) "
                              "VALUES (?1, ?2, 'T', 1, 'x', 'x')",
                              {uuid_v7_genera(), codice}));
  }
  void hazard_grezzo(const std::string& codice) {
    ASSERT_TRUE(c_.esegui_con("INSERT INTO hazard (global_uid, hazard_id, title, severity, likelihood, risk_level, "
                              "sil_target, created_at, updated_at) VALUES (?1, ?2, 'T', 1, 1, 'low', 0, 'x', 'x')",
                              {uuid_v7_genera(), codice}));
  }

  db::Attore ing1_, ing2_, pm_, inattivo_;
};

}  // namespace qrv::test
