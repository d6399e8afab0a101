// Values that device rows may not hold, through the dispatcher as the front end sends them and through the
// row check that library edits use: negative or non-numeric failure data, integers out of range and
// oversized texts are refused and nothing is stored. A file that already holds such a device still opens,
// and its SIFs answer an error instead of a SIL.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "app/core/tests/supporto.h"
#include "qrv-base/limiti.h"
#include "qrv-db/libreria/dispositivi.h"
#include "qrv-db/migrations/database.h"
#include "qrv-db/utenti/amministratore.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;
using Tipo = RispostaComando::Tipo;

namespace {

constexpr const char* DISPOSITIVO =
    R"({"device_type":"input","manufacturer":"Acme","model":"A","sil_capable":3,"lambda_du":1000,"test_interval":12})";

// One refused (or accepted) value: the table, the data sent and the reply expected ("ok" when accepted).
struct Caso {
  const char* tabella;
  std::string dati;
  std::string atteso;
};

std::string chiave_campo(const char* chiave, const char* campo) {
  return std::string(R"({"key":")") + chiave + R"(","params":{"field":")" + campo + R"("}})";
}

// A device row with one field added or replaced.
std::string dispositivo_con(const std::string& campo, const std::string& valore) {
  Json d = *json_analizza(DISPOSITIVO);
  d[campo] = *json_analizza(valore);
  return json_scrivi(d);
}

std::vector<Caso> casi_dispositivo() {
  const std::string testo_lungo(TESTO_LUNGO_MAX + 1, 'x');
  std::vector<Caso> casi;
  auto metti = [&](const char* campo, const std::string& valore, std::string atteso) {
    casi.push_back({"device", dispositivo_con(campo, valore), std::move(atteso)});
  };
  for (auto campo : {"lambda_sd", "lambda_su", "lambda_dd", "lambda_du", "lambda_d"}) {
    metti(campo, "-1", chiave_campo("validation.lambda_negative", campo));
  }
  metti("lambda_du_hdm", "-1", chiave_campo("validation.lambda_du_hdm_negative", "lambda_du_hdm"));
  metti("diagnostic_test_interval_hours_hdm", "-8",
        chiave_campo("validation.diagnostic_interval_negative", "diagnostic_test_interval_hours_hdm"));
  metti("pfd_value", "-0.004", chiave_campo("validation.pfd_negative", "pfd_value"));
  metti("pfd_value", R"(" -0,004 ")", chiave_campo("validation.pfd_negative", "pfd_value"));
  // A probability above one was stored and shown as it was.
  metti("pfd_value", "7.0", chiave_campo("validation.pfd_negative", "pfd_value"));
  metti("pfd_value", R"("1,0001")", chiave_campo("validation.pfd_negative", "pfd_value"));
  metti("pfd_value", "1e308", chiave_campo("validation.pfd_negative", "pfd_value"));
  metti("pfh_value_hdm", "-1e-7", chiave_campo("validation.pfh_negative", "pfh_value_hdm"));
  metti("test_interval", "-1", chiave_campo("validation.test_interval_negative", "test_interval"));
  // Texts that are no number used to be replaced by the derived value, or stored as NULL.
  for (auto campo : {"pfd_value", "pfh_value_hdm", "lambda_du_hdm", "lambda_du", "operational_hours"}) {
    metti(campo, R"("abc")", chiave_campo("db.not_a_number", campo));
  }
  metti("pfd_value", R"("NaN")", chiave_campo("db.not_a_number", "pfd_value"));
  metti("pfh_value_hdm", R"("inf")", chiave_campo("db.not_a_number", "pfh_value_hdm"));
  metti("lambda_du", R"("nan")", chiave_campo("db.not_a_number", "lambda_du"));
  metti("lambda_dd", R"("-Infinity")", chiave_campo("db.not_a_number", "lambda_dd"));
  metti("pfd_value", "true", chiave_campo("db.not_a_number", "pfd_value"));
  // Integers out of range were clamped to the largest 64-bit value.
  metti("test_interval", "1e308", chiave_campo("db.not_a_number", "test_interval"));
  metti("test_interval", "10000000000000000000", chiave_campo("db.not_a_number", "test_interval"));
  metti("test_interval", "2.5", chiave_campo("db.not_a_number", "test_interval"));
  metti("description", '"' + testo_lungo + '"', R"({"key":"io.too_large","params":{"max":1048576}})");
  // Names hold 4 KiB.
  metti("part_number", '"' + std::string(NOME_MAX + 1, 'p') + '"', R"({"key":"io.too_large","params":{"max":4096}})");
  // Failure rates and intervals beyond any real device gave PFDs far above one.
  auto oltre = [](const char* campo, const char* massimo) {
    return std::string(R"({"key":"validation.value_too_large","params":{"field":")") + campo + R"(","max":)" +
           massimo + "}}";
  };
  for (auto campo : {"lambda_sd", "lambda_su", "lambda_dd", "lambda_du", "lambda_du_hdm"}) {
    metti(campo, "1e308", oltre(campo, "1000000000"));
    metti(campo, "1000000001", oltre(campo, "1000000000"));
  }
  metti("lambda_du", R"("2e9")", oltre("lambda_du", "1000000000"));
  metti("test_interval", "4611686018427387904", oltre("test_interval", "12000"));
  metti("test_interval", "12001", oltre("test_interval", "12000"));
  metti("diagnostic_test_interval_hours_hdm", "8760001", oltre("diagnostic_test_interval_hours_hdm", "8760000"));
  // The limits themselves pass.
  metti("lambda_du", "1e9", "ok");
  metti("lambda_dd", "1000000000", "ok");
  metti("test_interval", "12000", "ok");
  metti("diagnostic_test_interval_hours_hdm", "8760000", "ok");
  metti("part_number", '"' + std::string(NOME_MAX, 'p') + '"', "ok");
  metti("pfd_value", "0", "ok");
  metti("pfd_value", "1", "ok");
  metti("test_interval", "0", "ok");
  metti("pfh_value_hdm", R"("1,5e-7")", "ok");
  metti("description", '"' + std::string(TESTO_LUNGO_MAX, 'x') + '"', "ok");
  return casi;
}

class ValoriDispositivo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { prova::ModelloProgetto::crea("qrv-vd"); }
  static void TearDownTestSuite() { prova::ModelloProgetto::rimuovi(); }

  void SetUp() override {
    cartella_ = prova::cartella_temporanea("qrv-vd");
    progetto_ = prova::ModelloProgetto::copia_in(cartella_);
    stato_ = stato_per_cartella(cartella_);
    apri();
  }
  void TearDown() override { fs::remove_all(cartella_); }

  void apri() {
    ASSERT_EQ(risposta("progetto_apri", Json{{"percorso", progetto_.string()}}), "null");
    ASSERT_NE(risposta("accedi", Json{{"uid", "admin"}, {"password", amministratore_password_iniziale()}})
                  .find("\"uid\":\"admin\""),
              std::string::npos);
  }
  // The reply text on success, or the error as JSON text.
  std::string risposta(std::string_view nome, Json argomenti) {
    auto r = comando_instrada(*stato_, nome, std::move(argomenti));
    EXPECT_TRUE(r) << nome;
    if (!r) return "";
    EXPECT_NE(static_cast<int>(r->tipo), static_cast<int>(Tipo::testo)) << r->testo;
    return r->testo;
  }
  std::string crea(const char* tabella, const std::string& dati) {
    return risposta("entita_crea", Json{{"tabella", tabella}, {"dati", *json_analizza(dati)}});
  }
  std::string aggiorna(const char* tabella, std::int64_t id, const std::string& dati) {
    return risposta("entita_aggiorna", Json{{"tabella", tabella}, {"id", id}, {"dati", *json_analizza(dati)}});
  }
  std::int64_t id_di(const std::string& riga) { return json_analizza(riga)->at("id").get<std::int64_t>(); }
  std::string tabella(const char* nome) {
    return risposta("entita_elenco", Json{{"tabella", nome}});
  }
  // Rows written behind the rules' back, as an older program or a damaged pull would have left them.
  void sql(const std::string& testo) {
    auto c = Connessione::apri(progetto_);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->esegui(testo)) << testo;
  }

  fs::path cartella_;
  fs::path progetto_;
  std::unique_ptr<StatoApp> stato_;
};

}  // namespace

TEST_F(ValoriDispositivo, RefusedOnCreateAndUpdateWithNothingStored) {
  const std::int64_t id = id_di(crea("device", DISPOSITIVO));
  std::vector<Caso> casi = casi_dispositivo();
  casi.push_back({"hazard_category", R"({"name":"C","priority_order":1e19})",
                  chiave_campo("db.not_a_number", "priority_order")});
  casi.push_back({"hazard_category", R"({"name":"C","priority_order":2.5})",
                  chiave_campo("db.not_a_number", "priority_order")});
  // A SIF's proof test interval replaces its devices' own: the same limit holds.
  casi.push_back({"sif", R"({"sif_id":"SIF009","title":"T","sil_target":2,"proof_test_interval":4611686018427387904})",
                  R"({"key":"validation.value_too_large","params":{"field":"proof_test_interval","max":12000}})"});
  casi.push_back({"sif", R"({"sif_id":"SIF009","title":"T","sil_target":2,"proof_test_interval":12000})", "ok"});

  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.dati.substr(0, 200));
    const std::string prima = tabella(caso.tabella);
    std::string r = crea(caso.tabella, caso.dati);
    if (caso.atteso == "ok") {
      EXPECT_EQ(r.rfind("{\"", 0), 0u) << r.substr(0, 200);
      EXPECT_NE(tabella(caso.tabella), prima);
    } else {
      EXPECT_EQ(r, caso.atteso);
      EXPECT_EQ(tabella(caso.tabella), prima);
    }
    if (std::string_view(caso.tabella) != "device") continue;

    // The same value as a change of a stored device.
    Json modifica = *json_analizza(caso.dati);
    for (auto chiave : {"device_type", "manufacturer", "model", "sil_capable"}) modifica.erase(chiave);
    const std::string memorizzata = tabella("device");
    r = aggiorna("device", id, json_scrivi(modifica));
    if (caso.atteso == "ok") {
      EXPECT_EQ(r.rfind("{\"", 0), 0u) << r.substr(0, 200);
    } else {
      EXPECT_EQ(r, caso.atteso);
      EXPECT_EQ(tabella("device"), memorizzata);
    }
  }
}

TEST(ValoriDispositivoLibreria, TheRowCheckOfLibraryEditsRefusesTheSameValues) {
  auto c = Connessione::apri_memoria();
  ASSERT_TRUE(c);
  ASSERT_TRUE(database_apri(*c, SchemaLibreria));
  auto colonne = db::colonne_pragma_leggi(*c, "library_device");
  ASSERT_TRUE(colonne);
  // What a library write does with a row: the device check, then each column converted for SQLite.
  auto scrivi = [&](const db::RigaJson* precedente, db::RigaJson riga) -> std::string {
    if (auto r = db::dispositivo_valori_deriva(*c, db::TABELLE_LIBRERIA, precedente, riga); !r) {
      return json_scrivi(errore_in_json(r.error()));
    }
    for (const auto& col : *colonne) {
      if (!riga.contains(col.nome)) continue;
      if (auto v = db::valore_colonna_converti(col, riga[col.nome]); !v) return json_scrivi(errore_in_json(v.error()));
    }
    return "ok";
  };
  db::RigaJson memorizzata = db::RigaJson::parse(DISPOSITIVO);
  ASSERT_EQ(scrivi(nullptr, memorizzata), "ok");
  ASSERT_TRUE(db::dispositivo_valori_deriva(*c, db::TABELLE_LIBRERIA, nullptr, memorizzata));
  memorizzata["id"] = 1;

  for (const auto& caso : casi_dispositivo()) {
    SCOPED_TRACE(caso.dati.substr(0, 200));
    db::RigaJson riga = db::RigaJson::parse(caso.dati);
    EXPECT_EQ(scrivi(nullptr, riga), caso.atteso);
    db::RigaJson cambiata = memorizzata;
    for (auto it = riga.begin(); it != riga.end(); ++it) cambiata[it.key()] = *it;
    EXPECT_EQ(scrivi(&memorizzata, cambiata), caso.atteso);
  }
}

TEST_F(ValoriDispositivo, OldFileWithANegativePfdOpensAndItsSifAnswersAnError) {
  const std::string a = std::to_string(id_di(crea("device", DISPOSITIVO)));
  const std::string b = std::to_string(id_di(crea("device", dispositivo_con("model", R"("B")"))));
  const std::string k = std::to_string(id_di(crea("device", R"({"device_type":"input","manufacturer":"Acme","model":"K","is_composite":1})")));
  for (const auto& membro : {a, b}) {
    ASSERT_EQ(crea("device_component", R"({"parent_id":)" + k + R"(,"device_id":)" + membro + "}").rfind("{", 0), 0u);
  }
  auto sif = [&](const std::string& codice, std::initializer_list<std::string> dispositivi) {
    const std::string id = std::to_string(
        id_di(crea("sif", R"({"sif_id":")" + codice + R"(","title":"T","sil_target":2,"input_voting":"1oo2"})")));
    for (const auto& d : dispositivi) {
      crea("sif_device", R"({"sif_id":)" + id + R"(,"device_id":)" + d + R"(,"subsystem":"input"})");
    }
    return Json{{"sifId", std::stoll(id)}};
  };
  const Json coppia = sif("SIF001", {a, b});
  const Json composta = sif("SIF002", {k});
  const Json sola = sif("SIF003", {a});
  ASSERT_EQ(risposta("sif_anteprima_calcolo", coppia).rfind("{", 0), 0u);

  // Device B as an older program stored it: no λDU, a PFD below zero.
  ASSERT_EQ(risposta("progetto_chiudi", Json::object()), "null");
  sql("UPDATE device SET lambda_du = NULL, lambda_du_hdm = NULL, pfd_value = -0.004 WHERE id = " + b);
  apri();

  EXPECT_EQ(risposta("sif_anteprima_calcolo", coppia),
            R"({"key":"sif.missing_failure_data","params":{"devices":"Acme B","subsystem":"input"}})");
  EXPECT_EQ(risposta("sif_calcola_verifica", coppia),
            R"({"key":"sif.missing_failure_data","params":{"devices":"Acme B","subsystem":"input"}})");
  EXPECT_EQ(risposta("sif_anteprima_calcolo", composta),
            R"({"key":"sif.missing_failure_data","params":{"devices":"Acme K","subsystem":"input"}})");
  // Device A alone still has the SIL of its own PFD.
  Json sola_a = *json_analizza(risposta("sif_anteprima_calcolo", sola));
  EXPECT_EQ(json_scrivi(sola_a["valutazione"]["silProbabilistico"]), "2") << json_scrivi(sola_a).substr(0, 400);

  // The stored device cannot be written back as it is; mending its PFD is accepted.
  EXPECT_EQ(aggiorna("device", std::stoll(b), R"({"description":"x"})"),
            chiave_campo("validation.pfd_negative", "pfd_value"));
  EXPECT_EQ(aggiorna("device", std::stoll(b), R"({"pfd_value":0.004})").rfind("{", 0), 0u);
  EXPECT_EQ(risposta("sif_anteprima_calcolo", coppia).rfind("{", 0), 0u);
}
