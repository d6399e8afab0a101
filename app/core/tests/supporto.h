// Shared fixtures of the core's tests: a fresh temporary folder per test, and a project file created once
// per test suite (creating one hashes a password, which is slow) and copied for each test.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/core/comandi.h"
#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "qrv-base/ambiente_guasti.h"
#include "qrv-base/file.h"
#include "qrv-base/tempo.h"
#include "qrv-base/uuid.h"
#include "qrv-base/vfs_guasti.h"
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

// Fails each database step of each write in turn, on a fresh copy of the project file every time: a run
// that fails leaves the state before the write, one that succeeds (SQLite may recover from a failed step)
// the state after it, never a mixture. `stato_sql` reads the state as one text; `esegui` runs a command as
// the front end sends it. The test's own connections to `file` must be closed.
inline void scritture_guasti_prova(const std::filesystem::path& file, const std::string& stato_sql,
                                   std::span<const std::pair<const char*, std::string>> casi,
                                   const std::function<RispostaComando(std::string_view, const std::string&)>& esegui) {
  namespace fs = std::filesystem;
  auto stato_file = [&] {
    auto c = Connessione::apri(file);
    EXPECT_TRUE(c);
    if (!c) return std::string();
    auto v = c->testo_opzionale(stato_sql);
    return v && *v && **v ? ***v : "<none>";
  };
  const std::string prima = stato_file();
  const fs::path intatto = file.parent_path() / "intatto.quorvel";
  fs::copy_file(file, intatto, fs::copy_options::overwrite_existing);
  for (const auto& [comando, argomenti] : casi) {
    SCOPED_TRACE(comando);
    fs::copy_file(intatto, file, fs::copy_options::overwrite_existing);
    ASSERT_EQ(esegui(comando, argomenti).tipo, RispostaComando::Tipo::json);
    const std::string dopo = stato_file();
    ASSERT_NE(dopo, prima);
    bool finito = false;
    for (std::int64_t n = 1; !finito && n < 500; ++n) {
      fs::copy_file(intatto, file, fs::copy_options::overwrite_existing);
      RispostaComando r;
      {
        VfsGuasti vfs;
        vfs.fallisci_al(n);
        r = esegui(comando, argomenti);
        finito = !vfs.colpito();
      }
      ASSERT_EQ(stato_file(), r.tipo == RispostaComando::Tipo::errore ? prima : dopo) << "step " << n << " " << r.testo;
    }
    EXPECT_TRUE(finito);
  }
}

// A copy of the suite's model project (ModelloProgetto, made by the suite) with five users written into it
// (adm: amministratore, eng: safety_engineer, pm: project_manager, guest: team_member, gone: an inactive
// safety_engineer), the clock fixed at ORA, a private runtime folder for the copies opened with the
// desktop, and helpers that send commands as one of them.
class ComandiConUtenti : public ::testing::Test {
 protected:
  static constexpr const char* ORA = "2026-05-04T10:00:00.000000Z";

  explicit ComandiConUtenti(std::string prefisso) : prefisso_(std::move(prefisso)) {}
  void SetUp() override {
    namespace fs = std::filesystem;
    orologio_imposta([] { return *rfc3339_leggi(ORA); });
    cartella_ = cartella_temporanea(prefisso_);
    file_ = ModelloProgetto::copia_in(cartella_);
    auto c = Connessione::apri(file_);
    ASSERT_TRUE(c);
    c_ = std::move(*c);
    ASSERT_TRUE(c_.esegui("PRAGMA foreign_keys = ON"));
    admin_ = utente_prova_crea(c_, "adm", {"amministratore"});
    ing_ = utente_prova_crea(c_, "eng", {"safety_engineer"});
    pm_ = utente_prova_crea(c_, "pm", {"project_manager"});
    ospite_ = utente_prova_crea(c_, "guest", {"team_member"});
    inattivo_ = utente_prova_crea(c_, "gone", {"safety_engineer"}, false);
    stato_ = stato_per_cartella(cartella_ / "config");
    stato_->con_sessione([&](DatiSessione& s) { s.percorso_progetto = file_; });
    fs::create_directories(cartella_ / "run");
    fs::permissions(cartella_ / "run", fs::perms::owner_all);
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    xdg_ = xdg ? std::optional<std::string>(xdg) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", (cartella_ / "run").c_str(), 1);
  }
  void TearDown() override {
    if (xdg_) {
      ::setenv("XDG_RUNTIME_DIR", xdg_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    orologio_ripristina();
    c_ = Connessione();
    std::filesystem::remove_all(cartella_);
  }

  RispostaComando come(const Attore& chi, std::string_view comando, const std::string& argomenti) {
    return comando_come(*stato_, chi, comando, argomenti);
  }
  Json ok(const Attore& chi, std::string_view comando, const std::string& argomenti) {
    auto r = come(chi, comando, argomenti);
    EXPECT_EQ(r.tipo, RispostaComando::Tipo::json) << comando << " " << argomenti << " -> " << r.testo;
    auto j = json_analizza(r.testo);
    return j ? *j : Json();
  }
  std::string errore(const Attore& chi, std::string_view comando, const std::string& argomenti) {
    auto r = come(chi, comando, argomenti);
    EXPECT_EQ(r.tipo, RispostaComando::Tipo::errore) << comando << " " << argomenti << " -> " << r.testo;
    return r.testo;
  }
  std::string valore(const std::string& sql) {
    auto v = c_.testo_opzionale(sql);
    return v && *v && **v ? ***v : "<none>";
  }
  std::int64_t conta(const std::string& sql) {
    auto n = c_.intero(sql);
    EXPECT_TRUE(n) << sql;
    return n ? *n : -1;
  }
  std::filesystem::path scrivi(const std::string& nome, const std::string& contenuto) {
    std::filesystem::path p = cartella_ / nome;
    EXPECT_TRUE(file_scrivi_atomico(p, contenuto));
    return p;
  }
  // A path as a JSON string.
  static std::string q(const std::filesystem::path& p) { return json_scrivi(Json(p.string())); }

  std::string prefisso_;
  std::filesystem::path cartella_, file_;
  Connessione c_;
  Attore admin_, ing_, pm_, ospite_, inattivo_;
  std::unique_ptr<StatoApp> stato_;
  std::optional<std::string> xdg_;
};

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
