// Fixture of the report tests: a new project file made by the real creation path (administrator, project
// row, risk matrix), an administrator Attore, and short helpers to insert rows through the entity layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "qrv-base/json.h"
#include "qrv-base/tests/supporto.h"
#include "qrv-base/tempo.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-report/sezioni/comuni.h"

namespace qrv::report::prova {

inline db::RigaJson J(std::string_view testo) { return db::RigaJson::parse(testo); }

// Fixes the clock at 2026-03-10 12:00:00 UTC and the local zone at Central European Time for one test.
class OrologioFisso {
 public:
  OrologioFisso() {
    orologio_imposta([] { return Istante{std::chrono::seconds{1773144000}}; });
    const char* tz = std::getenv("TZ");
    if (tz) tz_ = tz;
    avevo_tz_ = tz != nullptr;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  ~OrologioFisso() {
    orologio_ripristina();
    if (avevo_tz_) {
      setenv("TZ", tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string tz_;
  bool avevo_tz_ = false;
};

// The first account that holds the administrator role, as an Attore with that role.
inline db::Attore amministratore_leggi(Connessione& c) {
  db::Attore a;
  auto st = c.prepara(
      "SELECT u.id, u.user_uid, u.display_name FROM user_profile u JOIN user_role r ON r.user_profile_id = u.id "
      "WHERE r.role = 'amministratore' ORDER BY u.id LIMIT 1");
  EXPECT_TRUE(st);
  if (!st || !*st->passo()) {
    ADD_FAILURE() << "no administrator";
    return a;
  }
  a.id = st->intero(0);
  a.uid = st->testo(1);
  a.nome = st->testo(2);
  a.ruoli = {"amministratore"};
  return a;
}

class ProgettoReport : public ::testing::Test {
 protected:
  void SetUp() override {
    percorso_ = cartella_ / "p.quorvel";
    NuovoProgetto dati;
    dati.name = "Plant";
    dati.projectCode = "P1";
    auto c = progetto_file_crea(percorso_, dati);
    ASSERT_TRUE(c) << json_scrivi(errore_in_json(c.error()));
    c_ = std::move(*c);
    admin_ = amministratore_leggi(c_);
  }

  std::int64_t inserisci(std::string_view tabella, std::string_view riga) {
    auto r = db::entita_inserisci(c_, admin_, tabella, J(riga));
    EXPECT_TRUE(r) << tabella << ": " << (r ? "" : json_scrivi(errore_in_json(r.error())));
    return r ? *r : 0;
  }

  ContestoSezione ctx(Lingua l = Lingua::en) { return ContestoSezione{c_, l, l}; }

  qrv::prova::CartellaTemporanea cartella_;
  std::filesystem::path percorso_;
  Connessione c_;
  db::Attore admin_;
};

}  // namespace qrv::report::prova
