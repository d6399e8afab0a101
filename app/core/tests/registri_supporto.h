// The fixture of the register command tests: a copy of the template project, four users (a team member,
// a project manager, a safety engineer and an inactive engineer) besides the administrator, a fixed clock,
// rows made through the entity layer as the generic commands make them, and calls through the dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "app/core/tests/supporto.h"
#include "qrv-base/tempo.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/migrations/database.h"

namespace qrv::app::prova {

class Registri : public ::testing::Test {
 protected:
  using Tipo = RispostaComando::Tipo;

  static void SetUpTestSuite() { ModelloProgetto::crea("qrv-reg"); }
  static void TearDownTestSuite() { ModelloProgetto::rimuovi(); }

  void SetUp() override {
    // Today is 15 March 2024 for every rule and command.
    orologio_imposta([] { return Istante(std::chrono::sys_days{std::chrono::year{2024} / 3 / 15}); });
    cartella_ = cartella_temporanea("qrv-reg");
    file_ = ModelloProgetto::copia_in(cartella_);
    auto c = database_connessione_apri(file_);
    ASSERT_TRUE(c);
    c_ = std::move(*c);
    admin_ = Attore{1, "admin", "Administrator", "", {"amministratore"}};
    membro_ = utente("member", {"team_member"});
    pm_ = utente("pm", {"project_manager"});
    ing_ = utente("eng", {"safety_engineer"});
    inattivo_ = utente("gone", {"safety_engineer", "amministratore"}, false);
    stato_ = stato_per_cartella(cartella_ / "config");
    stato_->con_sessione([&](DatiSessione& s) { s.percorso_progetto = file_; });
  }
  void TearDown() override {
    orologio_ripristina();
    c_ = Connessione();
    stato_.reset();
    std::filesystem::remove_all(cartella_);
  }

  Attore utente(const std::string& uid, const std::vector<std::string>& ruoli, bool attivo = true) {
    return utente_prova_crea(c_, uid, ruoli, attivo);
  }
  // A row as the generic create command would make it, by the administrator.
  std::int64_t riga(std::string_view tabella, const Json& dati) {
    auto r = db::entita_inserisci(c_, admin_, tabella, json_ordinato(dati));
    EXPECT_TRUE(r) << tabella << ": " << (r ? "" : json_scrivi(errore_in_json(r.error())));
    return r ? *r : 0;
  }
  // A SIF with its code, title and required SIL, plus `altri` columns.
  std::int64_t sif(const std::string& codice, Json altri = Json::object()) {
    altri["sif_id"] = codice;
    altri["title"] = "Function " + codice;
    altri["sil_target"] = 1;
    return riga("sif", altri);
  }
  static db::RigaJson json_ordinato(const Json& j) { return db::RigaJson::parse(json_scrivi(j)); }
  void sql(const std::string& testo, const std::vector<ValoreSql>& valori = {}) {
    auto r = c_.esegui_con(testo, valori);
    EXPECT_TRUE(r) << testo << ": " << (r ? "" : json_scrivi(errore_in_json(r.error())));
  }
  // A row written straight into `tabella` (no rules, no change mark), with a fresh global id and timestamps;
  // for records whose own rules are not what a test is about. Returns its id.
  std::int64_t inserisci(const std::string& tabella, const Json& colonne) {
    std::string nomi = "global_uid, created_at, updated_at", segnaposti = "?1, ?2, ?2";
    std::vector<ValoreSql> valori{uuid_v7_genera(), std::string("2024-01-01T00:00:00.000000Z")};
    for (auto it = colonne.begin(); it != colonne.end(); ++it) {
      nomi += ", " + it.key();
      segnaposti += ", ?" + std::to_string(valori.size() + 1);
      const Json& v = it.value();
      if (v.is_null()) {
        valori.emplace_back(nullptr);
      } else if (v.is_number_integer()) {
        valori.emplace_back(v.get<std::int64_t>());
      } else if (v.is_number()) {
        valori.emplace_back(v.get<double>());
      } else {
        valori.emplace_back(v.get<std::string>());
      }
    }
    sql("INSERT INTO " + tabella + " (" + nomi + ") VALUES (" + segnaposti + ")", valori);
    return c_.ultimo_rowid();
  }
  std::string valore(const std::string& testo, const std::vector<ValoreSql>& valori = {}) {
    auto v = c_.testo_opzionale(testo, valori);
    return v && *v && **v ? ***v : "<none>";
  }

  RispostaComando come(const Attore& chi, std::string_view comando, const Json& argomenti) {
    return comando_json_come(*stato_, chi, comando, argomenti);
  }
  Json ok(const Attore& chi, std::string_view comando, const Json& argomenti) {
    auto r = come(chi, comando, argomenti);
    EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(Tipo::json))
        << comando << " " << json_scrivi(argomenti) << " -> " << r.testo;
    auto j = json_analizza(r.testo);
    return j ? *j : Json();
  }
  // The reply's text: the error value, or the JSON of a success (so a table can expect either).
  std::string testo(const Attore& chi, std::string_view comando, const Json& argomenti) {
    return come(chi, comando, argomenti).testo;
  }

  std::filesystem::path cartella_, file_;
  Connessione c_;
  std::unique_ptr<StatoApp> stato_;
  Attore admin_, membro_, pm_, ing_, inattivo_;
};

inline std::string proibito(const char* ruoli) {
  return std::string(R"({"key":"auth.forbidden","params":{"roles":")") + ruoli + "\"}}";
}
inline const std::string NON_ATTIVO = R"({"key":"auth.user_not_active"})";

}  // namespace qrv::app::prova
