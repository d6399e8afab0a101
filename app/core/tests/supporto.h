// Shared fixtures of the core's tests: a fresh temporary folder per test, and a project file created once
// per test suite (creating one hashes a password, which is slow) and copied for each test.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "app/core/comandi.h"
#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "qrv-base/ambiente_guasti.h"
#include "qrv-base/uuid.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::app::prova {

// An empty folder named after the running test, removed first if an earlier run left it.
inline std::filesystem::path cartella_temporanea(std::string_view prefisso) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() /
                  (std::string(prefisso) + "-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(base);
  fs::create_directories(base);
  return base;
}

// A new project file "Prova" (code P1) made once; each test copies it to its own folder.
class ModelloProgetto {
 public:
  static void crea(std::string_view prefisso) {
    percorso_ = std::filesystem::temp_directory_path() /
                (std::string(prefisso) + "-" + std::to_string(::getpid()) + "-modello.quorvel");
    std::filesystem::remove(percorso_);
    ASSERT_TRUE(progetto_file_crea(percorso_, NuovoProgetto{"Prova", "P1", "", "", "", "en"}));
  }
  static void rimuovi() { std::filesystem::remove(percorso_); }
  static std::filesystem::path copia_in(const std::filesystem::path& cartella) {
    std::filesystem::path p = cartella / "prova.quorvel";
    std::filesystem::copy_file(percorso_, p);
    return p;
  }

 private:
  static inline std::filesystem::path percorso_;
};

// A user written straight into the project file (display name "Name <uid>"), with its roles.
inline db::Attore utente_prova_crea(Connessione& c, const std::string& uid, const std::vector<std::string>& ruoli,
                                bool attivo = true) {
  EXPECT_TRUE(c.esegui_con(
      "INSERT INTO user_profile (global_uid, user_uid, display_name, active) VALUES (?1, ?2, ?3, ?4)",
      {uuid_v7_genera(), uid, "Name " + uid, std::int64_t{attivo ? 1 : 0}}));
  db::Attore a{c.ultimo_rowid(), uid, "Name " + uid, "", ruoli};
  for (const auto& r : ruoli) {
    EXPECT_TRUE(c.esegui_con("INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (?1, ?2, ?3)",
                             {a.id, r, uuid_v7_genera()}));
  }
  return a;
}

// Runs a command as `chi` signed in, as the front end sends it.
inline RispostaComando comando_json_come(StatoApp& stato, const Attore& chi, std::string_view comando,
                                         const Json& argomenti) {
  stato.con_sessione([&](DatiSessione& s) { s.attore = chi; });
  auto r = comando_instrada(stato, comando, argomenti);
  EXPECT_TRUE(r) << comando;
  return r ? *r : RispostaComando{};
}
// As above, the arguments given as JSON text.
inline RispostaComando comando_come(StatoApp& stato, const Attore& chi, std::string_view comando,
                                    std::string_view argomenti) {
  auto j = json_analizza(argomenti);
  EXPECT_TRUE(j) << argomenti;
  return comando_json_come(stato, chi, comando, j ? *j : Json::object());
}

// An application state over a fresh folder of the test's own, no project open, with helpers that send a
// command and check the kind of its reply: for the commands that work without a session.
class ComandiSenzaSessione : public ::testing::Test {
 protected:
  using Tipo = RispostaComando::Tipo;

  explicit ComandiSenzaSessione(std::string prefisso) : prefisso_(std::move(prefisso)) {}
  void SetUp() override {
    cartella_ = cartella_temporanea(prefisso_);
    stato_ = stato_per_cartella(cartella_);
  }
  void TearDown() override { std::filesystem::remove_all(cartella_); }

  RispostaComando invia(std::string_view comando, const Json& argomenti) {
    auto r = comando_instrada(*stato_, comando, argomenti);
    EXPECT_TRUE(r) << comando;
    return r ? *r : RispostaComando{};
  }
  Json atteso(std::string_view comando, const Json& argomenti, Tipo tipo) {
    auto r = invia(comando, argomenti);
    EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(tipo)) << comando << " " << json_scrivi(argomenti) << " -> " << r.testo;
    auto j = json_analizza(r.testo);
    return j ? *j : Json();
  }
  Json ok(std::string_view comando, const Json& argomenti = Json::object()) { return atteso(comando, argomenti, Tipo::json); }
  Json errore(std::string_view comando, const Json& argomenti = Json::object()) {
    return atteso(comando, argomenti, Tipo::errore);
  }

  std::string prefisso_;
  std::filesystem::path cartella_;
  std::unique_ptr<StatoApp> stato_;
};

// Fails each file step of an export in turn (`esporta` runs the command): until the export completes, every
// failed run leaves the previous file at `uscita` ("precedente") and nothing else in its folder.
inline void esportazione_guasti_prova(const std::filesystem::path& uscita, const std::function<RispostaComando()>& esporta) {
  namespace fs = std::filesystem;
  auto contenuto = [&] {
    std::ifstream in(uscita, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  fs::create_directories(uscita.parent_path());
  std::ofstream(uscita) << "precedente";
  AmbienteFileGuasti guasti;
  AmbienteFileInstallato installato(guasti);
  for (std::int64_t n = 1;; ++n) {
    ASSERT_LT(n, 30) << "the export never completes";
    guasti.fallisci_al(n);
    RispostaComando r = esporta();
    if (!guasti.colpito()) {
      EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(RispostaComando::Tipo::json)) << r.testo;
      EXPECT_NE(contenuto(), "precedente");
      return;
    }
    if (r.tipo == RispostaComando::Tipo::json) {  // the failed step came after the rename
      std::ofstream(uscita) << "precedente";
      continue;
    }
    EXPECT_EQ(contenuto(), "precedente") << guasti.passo_fallito();
    EXPECT_EQ(std::distance(fs::directory_iterator(uscita.parent_path()), fs::directory_iterator()), 1);
  }
}

// A new project file "Plant" in a folder of the test's own, open in the session of an application state,
// with helpers to add users directly to the file and to send commands as one of them.
class ComandiSuProgetto : public ::testing::Test {
 protected:
  using Tipo = RispostaComando::Tipo;

  void SetUp() override {
    cartella_ = cartella_temporanea("qrv-cmd");
    file_ = cartella_ / "impianto.quorvel";
    auto c = progetto_file_crea(file_, NuovoProgetto{"Plant", "P-1", "", "", "", "en"});
    ASSERT_TRUE(c) << json_scrivi(errore_in_json(c.error()));
    c_ = std::move(*c);
    stato_ = stato_per_cartella(cartella_ / "config");
    stato_->con_sessione([&](DatiSessione& s) { s.percorso_progetto = file_; });
  }
  void TearDown() override {
    c_ = Connessione();
    std::filesystem::remove_all(cartella_);
  }

  Attore utente(const std::string& uid, const std::vector<std::string>& ruoli, bool attivo = true) {
    return utente_prova_crea(c_, uid, ruoli, attivo);
  }
  std::string valore(const std::string& sql) {
    auto v = c_.testo_opzionale(sql);
    return v && *v && **v ? ***v : "<none>";
  }
  RispostaComando come(const Attore& chi, std::string_view comando, std::string_view argomenti) {
    return comando_come(*stato_, chi, comando, argomenti);
  }
  std::string risposta(const Attore& chi, std::string_view comando, std::string_view argomenti, Tipo tipo) {
    auto r = come(chi, comando, argomenti);
    EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(tipo)) << comando << " " << argomenti << " -> " << r.testo;
    return r.testo;
  }
  std::string ok(const Attore& chi, std::string_view c, std::string_view a) { return risposta(chi, c, a, Tipo::json); }
  std::string errore(const Attore& chi, std::string_view c, std::string_view a) {
    return risposta(chi, c, a, Tipo::errore);
  }

  std::filesystem::path cartella_, file_;
  Connessione c_;
  std::unique_ptr<StatoApp> stato_;
};

}  // namespace qrv::app::prova
