// Tests of project files: the schema of a new file against the golden description, the first rows,
// opening with its upkeep, migration of files made at every older version, and the failure cases of
// creation and opening.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <thread>

#include "qrv-base/cripto.h"
#include "qrv-base/uuid.h"
#include "qrv-base/vfs_guasti.h"
#include "qrv-db/documenti_sicurezza/modelli.h"
#include "qrv-db/libreria/libreria_file.h"
#include "qrv-db/migrations/database.h"
#include "qrv-db/progetto/impronta_file.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-db/tests/supporto.h"
#include "qrv-db/utenti/amministratore.h"
#include "qrv-db/utenti/password.h"

using namespace qrv;
using qrv::test::CartellaTemp;
using qrv::test::file_byte;

namespace {

NuovoProgetto dati_prova() {
  return NuovoProgetto{"  Unit 100 \t", " U100 ", " Gas compression ", "", "  Riverbend ", "en"};
}

std::int64_t intero(Connessione& c, const std::string& sql, const std::vector<ValoreSql>& v = {}) {
  auto r = c.intero(sql, v);
  EXPECT_TRUE(r) << sql << (r ? "" : " " + r.error().params.begin()->second.dump());
  return r ? *r : -1;
}

std::string testo(Connessione& c, const std::string& sql, const std::vector<ValoreSql>& v = {}) {
  auto r = c.testo_opzionale(sql, v);
  EXPECT_TRUE(r && *r && **r) << sql;
  return (r && *r && **r) ? ***r : std::string("<none>");
}

Connessione crea(const std::filesystem::path& p, const NuovoProgetto& d = dati_prova()) {
  auto c = progetto_file_crea(p, d);
  EXPECT_TRUE(c) << (c ? "" : c.error().key);
  return std::move(*c);
}

// Every row of every table as text, keyed by table, with the columns the table has now.
std::map<std::string, std::vector<std::string>> righe_tutte(Connessione& c) {
  std::map<std::string, std::vector<std::string>> out;
  auto tabelle = c.prepara("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'");
  while (*tabelle->passo()) {
    const std::string t = tabelle->testo(0);
    auto st = c.prepara("SELECT * FROM \"" + t + "\" ORDER BY rowid");
    while (*st->passo()) {
      std::string riga;
      for (int i = 0; i < st->colonne(); ++i) riga += st->nome_colonna(i) + "=" + qrv::test::testo_di(*st, i) + ";";
      out[t].push_back(riga);
    }
  }
  return out;
}

}  // namespace

TEST(ProgettoFile, NewFileHasTheDescribedSchema) {
  CartellaTemp dir;
  const auto p = dir / "nuovo.quorvel";
  {
    Connessione c = crea(p);
    EXPECT_EQ(intero(c, "PRAGMA user_version"), 6);
    EXPECT_EQ(intero(c, "PRAGMA application_id"), 0x51525646);
    EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'"), 60);
    EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'"), 0);
    EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
    EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'view'"), 0);
    qrv::test::schema_confronta(qrv::test::schema_descrivi(c), "schema_progetto.txt");
  }
  EXPECT_EQ(file_byte(p).substr(68, 4), "QRVF");
  EXPECT_EQ(dir.voci(), std::vector<std::string>{"nuovo.quorvel"});
}

TEST(ProgettoFile, FirstRowsAreSeededAndMarked) {
  CartellaTemp dir;
  Connessione c = crea(dir / "p.quorvel");

  EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM project"), 1);
  EXPECT_EQ(testo(c, "SELECT name || '|' || project_code || '|' || description || '|' || client || '|' || location"
                     " FROM project"),
            "Unit 100|U100|Gas compression||Riverbend");
  EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM project WHERE created_at = updated_at AND length(created_at) = 27"
                      " AND created_at LIKE '%Z' AND schema_origin = 'quorvel'"),
            1);
  const std::string uid = testo(c, "SELECT global_uid FROM project");
  const std::string impronta = testo(c, "SELECT sync_fingerprint FROM project");
  EXPECT_TRUE(uuid_valido(uid));
  EXPECT_TRUE(uuid_valido(impronta));
  EXPECT_NE(uid, impronta);
  EXPECT_TRUE(sha256_esadecimale_valido(*sync_segreto_leggi(c)));
  EXPECT_EQ(*sync_impronta_leggi(c), impronta);
  EXPECT_EQ(*progetto_id_leggi(c), intero(c, "SELECT id FROM project"));

  // Reference tables.
  EXPECT_EQ(intero(c, "SELECT COUNT(DISTINCT severity * 10 + likelihood) FROM risk_matrix"), 25);
  EXPECT_EQ(testo(c, "SELECT risk_level || '/' || sil_target || '/' || color_code FROM risk_matrix"
                     " WHERE severity = 5 AND likelihood = 5"),
            "very_high/4/#dc3545");
  EXPECT_EQ(testo(c, "SELECT risk_level || '/' || typeof(sil_target) || sil_target FROM risk_matrix"
                     " WHERE severity = 1 AND likelihood = 1"),
            "low/integer0");
  EXPECT_EQ(testo(c, "SELECT group_concat(risk_level || ':' || sil_target || ':' || color_code, ' ')"
                     " FROM (SELECT * FROM risk_matrix WHERE severity = 2 ORDER BY id)"),
            "low:0:#28a745 low:1:#6f42c1 medium:1:#ffc107 medium:2:#ffc107 high:2:#fd7e14");
  EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM lopa_target_frequency"), 5);
  EXPECT_EQ(testo(c, "SELECT typeof(target_frequency) FROM lopa_target_frequency WHERE severity = 3"), "real");
  EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM lopa_target_frequency WHERE severity = 3 AND target_frequency = 0.001"), 1);
  EXPECT_EQ(testo(c, "SELECT description FROM lopa_target_frequency WHERE severity = 5"),
            "Catastrophic consequence \xE2\x80\x94 strict tolerable frequency");
  EXPECT_EQ(testo(c, "SELECT group_concat(priority_order || name, ',') FROM (SELECT * FROM hazard_category ORDER BY id)"),
            "1Process Safety,2Mechanical,3Electrical,4Fire & Explosion,5Toxic Release,6Environmental,"
            "7Occupational Health,8Security");

  // Administrator account with the initial password, role and marks.
  EXPECT_EQ(testo(c, "SELECT u.user_uid || '|' || u.display_name || '|' || u.active || '|' || r.role"
                     " FROM user_profile u JOIN user_role r ON r.user_profile_id = u.id"),
            std::string(AMMINISTRATORE_UID) + "|Administrator|1|amministratore");
  const auto hash = c.testo_opzionale("SELECT password_hash FROM user_profile");
  EXPECT_TRUE(password_verifica(**hash, "qexol"));
  EXPECT_FALSE(password_verifica(**hash, "qexol "));
  EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM user_profile WHERE email = '' AND job_title = '' AND department = ''"
                      " AND phone = ''"),
            1);

  // Two safety documents, English, numbered from the trimmed code, with their derived ids.
  EXPECT_EQ(testo(c, "SELECT group_concat(kind || '|' || document_number || '|' || language || '|' || revision"
                     " || '|' || status, ' ') FROM (SELECT * FROM safety_document ORDER BY id)"),
            "fsmp|FSMP-U100|en|01|draft srs_overall|SRS-U100|en|01|draft");
  EXPECT_EQ(testo(c, "SELECT global_uid FROM safety_document WHERE kind = 'fsmp'"),
            documento_sicurezza_uid(uid, "fsmp"));
  EXPECT_EQ(testo(c, "SELECT content FROM safety_document WHERE kind = 'srs_overall'"),
            std::string((*documento_sicurezza_modello("srs_overall"))->corpo_en));

  // Every seeded row carries a change mark.
  for (const char* t : {"project", "risk_matrix", "lopa_target_frequency", "hazard_category", "user_profile",
                        "user_role", "safety_document"}) {
    EXPECT_EQ(intero(c, std::string("SELECT COUNT(*) FROM ") + t + " WHERE rowid NOT IN"
                        " (SELECT entity_id FROM dirty_entity WHERE entity = '" + t + "')"),
              0)
        << t;
  }
  EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM dirty_entity"), 1 + 25 + 5 + 8 + 1 + 1 + 2);
}

TEST(ProgettoFile, InitialPasswordIsASetting) {
  CartellaTemp dir;
  ASSERT_EQ(setenv(AMMINISTRATORE_PASSWORD_VARIABILE, "altra-parola", 1), 0);
  auto c = progetto_file_crea(dir / "p.quorvel", dati_prova());
  unsetenv(AMMINISTRATORE_PASSWORD_VARIABILE);
  ASSERT_TRUE(c);
  auto hash = c->testo_opzionale("SELECT password_hash FROM user_profile");
  EXPECT_TRUE(password_verifica(**hash, "altra-parola"));
  EXPECT_FALSE(password_verifica(**hash, "qexol"));
}

TEST(ProgettoFile, DocumentLanguageAndNumbers) {
  struct Caso {
    const char* lingua;
    const char* codice;
    const char* atteso;
  } casi[] = {
      {" it\t", "  P-7  ", "it|Piano di gestione della sicurezza funzionale|FSMP-P-7 it|Specifica dei requisiti di sicurezza|SRS-P-7"},
      {"IT", "X", "en|Functional Safety Management Plan|FSMP-X en|Safety Requirements Specification|SRS-X"},
      {"", "X", "en|Functional Safety Management Plan|FSMP-X en|Safety Requirements Specification|SRS-X"},
      {"de", "X", "en|Functional Safety Management Plan|FSMP-X en|Safety Requirements Specification|SRS-X"},
  };
  for (const auto& caso : casi) {
    CartellaTemp dir;
    NuovoProgetto d = dati_prova();
    d.lingua = caso.lingua;
    d.projectCode = caso.codice;
    Connessione c = crea(dir / "p.quorvel", d);
    EXPECT_EQ(testo(c, "SELECT group_concat(language || '|' || title || '|' || document_number, ' ')"
                       " FROM (SELECT * FROM safety_document ORDER BY id)"),
              caso.atteso)
        << caso.lingua;
  }
}

TEST(ProgettoFile, OpeningAnUpToDateFileChangesNothing) {
  CartellaTemp dir;
  const auto p = dir / "p.quorvel";
  { crea(p); }
  const std::string prima = file_byte(p);
  for (int i = 0; i < 2; ++i) {
    auto c = progetto_file_apri(p);
    ASSERT_TRUE(c) << c.error().key;
  }
  EXPECT_EQ(file_byte(p), prima);
  EXPECT_EQ(dir.voci(), std::vector<std::string>{"p.quorvel"});
}

// A file opened in full may skip the upkeep while only this process's own commands have committed since;
// whoever else commits (another connection, the sqlite3 CLI, a WAL writer), or a command that asks for it,
// brings the upkeep back at the next opening. The damage below is what the upkeep mends, so whether it is
// still there tells whether the upkeep ran.
TEST(ProgettoFile, OnlyThisProcessesOwnCommitsSkipTheUpkeep) {
  const std::string guasta = "UPDATE device SET sff_sil = 3; UPDATE project SET sync_fingerprint = NULL;";
  const std::string propria = "UPDATE project SET description = 'own'";
  enum class Chi { nessuno, comando, connessione, cli };
  struct Caso {
    const char* nome;
    const char* modo;      // journal mode set on the file before it is opened
    Chi guasta_durante;    // who writes the damage while the command holds its connection
    bool propria_scrittura;  // the command commits a write of its own too
    bool chiede;           // the command asks for the upkeep
    Chi guasta_dopo;       // who writes the damage after the command
    bool manutenzione;     // the next opening runs the upkeep
  } casi[] = {
      {"the command alone", "DELETE", Chi::comando, true, false, Chi::nessuno, false},
      {"the command, asking for the upkeep", "DELETE", Chi::comando, true, true, Chi::nessuno, true},
      {"another connection during the command", "DELETE", Chi::connessione, false, false, Chi::nessuno, true},
      {"the command and another connection", "DELETE", Chi::connessione, true, false, Chi::nessuno, true},
      {"the sqlite3 CLI during the command", "DELETE", Chi::cli, true, false, Chi::nessuno, true},
      {"the sqlite3 CLI after the command's own write", "DELETE", Chi::nessuno, true, false, Chi::cli, true},
      // WAL commits leave the main file alone while the writer keeps its connection open.
      {"a WAL writer still open", "WAL", Chi::connessione, false, false, Chi::nessuno, true},
  };
  for (const auto& caso : casi) {
    CartellaTemp dir;
    const auto p = dir / "p.quorvel";
    {
      Connessione c = crea(p);
      // Type B, route 1H, HFT 0, SFF 50 %: SIL 0 from its architecture.
      ASSERT_TRUE(c.esegui("INSERT INTO device (global_uid, device_type, manufacturer, model, sil_capable, arch_type,"
                           " route, hft, sff_hft0, sff_sil, created_at, updated_at)"
                           " VALUES ('d1', 'input', 'M', 'X', 2, 'B', '1H', 0, 0.5, 0, 't', 't');"
                           "PRAGMA journal_mode = " + std::string(caso.modo)));
    }
    auto cli = [&](const std::string& sql) {
      const std::string comando = "sqlite3 '" + p.string() + "' \"" + sql + "\"";
      ASSERT_EQ(std::system(comando.c_str()), 0) << comando;
    };
    ASSERT_TRUE(progetto_file_apri(p)) << caso.nome;  // the full opening: the file is known from here
    std::optional<Connessione> scrittore;
    {
      auto c = progetto_file_apri(p);
      ASSERT_TRUE(c) << caso.nome;
      if (caso.propria_scrittura) ASSERT_TRUE(c->esegui(propria)) << caso.nome;
      switch (caso.guasta_durante) {
        case Chi::comando: ASSERT_TRUE(c->esegui(guasta)) << caso.nome; break;
        case Chi::connessione:
          scrittore = *Connessione::apri(p);
          ASSERT_TRUE(scrittore->esegui(guasta)) << caso.nome;
          break;
        case Chi::cli: cli(guasta); break;
        case Chi::nessuno: break;
      }
      if (caso.chiede) impronta_manutenzione_richiedi(*c);
    }
    if (caso.guasta_dopo == Chi::cli) cli(guasta);
    auto c = progetto_file_apri(p);
    ASSERT_TRUE(c) << caso.nome << " " << c.error().key;
    EXPECT_EQ(intero(*c, "SELECT sff_sil FROM device"), caso.manutenzione ? 0 : 3) << caso.nome;
    EXPECT_EQ(sync_impronta_leggi(*c).has_value(), caso.manutenzione) << caso.nome;
    if (caso.propria_scrittura) EXPECT_EQ(testo(*c, "SELECT description FROM project"), "own") << caso.nome;
  }
}

// The fingerprint is taken under a read lock, and a check given to it reads in that same read: no other
// process can commit in between, and the lock ends with it.
TEST(ProgettoFile, TheFingerprintAndItsCheckReadUnderOneLock) {
  CartellaTemp dir;
  const auto p = dir / "p.quorvel";
  { Connessione c = crea(p); }
  auto c = progetto_file_apri(p);
  auto altra = Connessione::apri(p);
  ASSERT_TRUE(c && altra);
  bool chiamata = false;
  const auto imp = impronta_file_leggi(*c, p, nullptr, [&](const ImprontaFile&) {
    chiamata = true;
    EXPECT_EQ(intero(*c, "SELECT COUNT(*) FROM project"), 1);
    auto scritta = altra->esegui("UPDATE project SET description = 'meanwhile'");
    ASSERT_FALSE(scritta);
    EXPECT_EQ(scritta.error().key, "db.busy");
  });
  EXPECT_TRUE(imp && chiamata);
  EXPECT_TRUE(altra->esegui("UPDATE project SET description = 'after'"));
}

// The connection kept from one command for the next is handed out again only when it ended clean: an open
// transaction or foreign keys turned off stay with the command that left them, and a VFS installed since
// (a test's fault shim) serves the next command.
TEST(ProgettoFile, AConnectionKeptBetweenCommandsIsReusedOnlyWhenClean) {
  CartellaTemp dir;
  const auto p = dir / "p.quorvel";
  { Connessione c = crea(p); }
  ASSERT_TRUE(progetto_file_apri(p));  // the full opening; its connection is kept
  {
    auto c = progetto_file_apri(p);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->esegui("BEGIN; UPDATE project SET name = 'half done'"));
  }
  {
    auto c = progetto_file_apri(p);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->in_transazione());
    EXPECT_EQ(testo(*c, "SELECT name FROM project"), "Unit 100");
  }
  {
    auto c = progetto_file_apri(p);
    ASSERT_TRUE(c);
    ASSERT_TRUE(foreign_keys_imposta(*c, false));
  }
  {
    auto c = progetto_file_apri(p);
    ASSERT_TRUE(c);
    EXPECT_EQ(intero(*c, "PRAGMA foreign_keys"), 1);
  }
  VfsGuasti vfs;
  vfs.fallisci_al(1, true, static_cast<unsigned>(ChiamataVfs::apertura));
  auto c = progetto_file_apri(p);
  EXPECT_FALSE(c);
  EXPECT_TRUE(vfs.colpito());
}

TEST(ProgettoFile, UpkeepRestoresWhatIsMissing) {
  CartellaTemp dir;
  const auto p = dir / "p.quorvel";
  std::string segreto, uid_admin, uid_fsmp;
  {
    Connessione c = crea(p);
    segreto = *sync_segreto_leggi(c);
    uid_admin = testo(c, "SELECT global_uid FROM user_profile");
    uid_fsmp = testo(c, "SELECT global_uid FROM safety_document WHERE kind = 'fsmp'");
    ASSERT_TRUE(c.esegui("DELETE FROM dirty_entity; DELETE FROM user_profile;"
                         "UPDATE project SET sync_fingerprint = NULL;"
                         "DELETE FROM safety_document WHERE kind = 'fsmp';"
                         "UPDATE safety_document SET language = 'it' WHERE kind = 'srs_overall';"));
  }
  {
    auto c = progetto_file_apri(p);
    ASSERT_TRUE(c) << c.error().key;
    // Administrator seeded again, with a new global id and its role.
    EXPECT_EQ(intero(*c, "SELECT COUNT(*) FROM user_profile u JOIN user_role r ON r.user_profile_id = u.id"
                         " WHERE u.user_uid = ?1 AND r.role = 'amministratore'",
                     {std::string(AMMINISTRATORE_UID)}),
              1);
    EXPECT_NE(testo(*c, "SELECT global_uid FROM user_profile"), uid_admin);
    // New fingerprint, same secret, and no change mark for the identity.
    EXPECT_TRUE(uuid_valido(*sync_impronta_leggi(*c)));
    EXPECT_EQ(*sync_segreto_leggi(*c), segreto);
    EXPECT_EQ(intero(*c, "SELECT COUNT(*) FROM dirty_entity WHERE entity = 'project'"), 0);
    // The lost plan comes back in English with the same derived id; the other document is left alone.
    EXPECT_EQ(testo(*c, "SELECT global_uid || '|' || language || '|' || revision || '|' || status FROM"
                        " safety_document WHERE kind = 'fsmp'"),
              uid_fsmp + "|en|01|draft");
    EXPECT_EQ(testo(*c, "SELECT language FROM safety_document WHERE kind = 'srs_overall'"), "it");
    EXPECT_EQ(testo(*c, "SELECT group_concat(entity, ',') FROM (SELECT entity FROM dirty_entity ORDER BY rowid)"),
              "user_profile,user_role,safety_document");
  }
  {
    // Two plans and no overall SRS: only the SRS is added.
    Connessione c = *Connessione::apri(p);
    ASSERT_TRUE(c.esegui("DELETE FROM safety_document WHERE kind = 'srs_overall';"
                         "INSERT INTO safety_document (global_uid, kind, title, created_at, updated_at)"
                         " VALUES ('altro', 'fsmp', 'Copia', 't', 't');"));
  }
  auto c = progetto_file_apri(p);
  ASSERT_TRUE(c);
  EXPECT_EQ(testo(*c, "SELECT group_concat(kind, ',') FROM (SELECT kind FROM safety_document ORDER BY id)"),
            "fsmp,fsmp,srs_overall");
}

TEST(ProgettoFile, FailureCasesGiveTheirKeyAndLeaveNoStrayFile) {
  CartellaTemp dir;
  // Files to open, each made before the table runs.
  const auto libreria = dir / "lib.qrvlib";
  {
    Connessione c = *database_connessione_crea(libreria);
    ASSERT_TRUE(database_apri(c, SchemaLibreria));
  }
  const auto vuoto_sqlite = dir / "vuoto.db";
  { Connessione c = *Connessione::crea(vuoto_sqlite); ASSERT_TRUE(c.esegui("PRAGMA user_version = 0; VACUUM")); }
  const auto zero_byte = dir / "zero.quorvel";
  { std::ofstream(zero_byte.string()); }
  const auto altro = dir / "altro.db";
  { Connessione c = *Connessione::crea(altro); ASSERT_TRUE(c.esegui("CREATE TABLE x (y)")); }
  const auto piu_recente = dir / "recente.quorvel";
  { Connessione c = crea(piu_recente); ASSERT_TRUE(c.esegui("PRAGMA user_version = 9")); }
  const auto due_progetti = dir / "due.quorvel";
  {
    Connessione c = crea(due_progetti);
    ASSERT_TRUE(c.esegui("INSERT INTO project (global_uid, name, project_code, created_at, updated_at)"
                         " SELECT 'altro', name, project_code, created_at, updated_at FROM project"));
  }
  const auto solo_schema = dir / "schema.quorvel";
  { Connessione c = *database_connessione_crea(solo_schema); ASSERT_TRUE(database_apri(c, SchemaProgetto)); }

  struct Caso {
    std::filesystem::path file;
    ErroreApp atteso;
  } casi[] = {
      {dir / "manca.quorvel", errore_crea("project.file_not_found").con("path", (dir / "manca.quorvel").string())},
      {libreria, errore_crea("file.wrong_type")},
      {altro, errore_crea("file.wrong_type")},
      {vuoto_sqlite, errore_crea("project.not_a_project_file")},
      {zero_byte, errore_crea("project.not_a_project_file")},
      {piu_recente, errore_crea("file.newer_than_app").con("version", 9)},
      {due_progetti, errore_crea("project.not_a_project_file")},
      {solo_schema, errore_crea("project.not_a_project_file")},
  };
  const auto voci = dir.voci();
  for (const auto& caso : casi) {
    const bool c_era = std::filesystem::exists(caso.file);
    const std::string prima = c_era ? file_byte(caso.file) : "";
    auto r = progetto_file_apri(caso.file);
    ASSERT_FALSE(r) << caso.file;
    EXPECT_EQ(r.error(), caso.atteso) << caso.file;
    if (c_era) {
      EXPECT_EQ(file_byte(caso.file), prima) << caso.file;
    }
  }
  EXPECT_EQ(dir.voci(), voci);
}

TEST(ProgettoFile, CreationFailuresGiveTheirKeyAndLeaveNoFile) {
  CartellaTemp dir;
  const auto esistente = dir / "esiste.quorvel";
  { std::ofstream(esistente.string()) << "dati"; }
  std::filesystem::create_directory(dir / "cartella.quorvel");
  NuovoProgetto senza_nome = dati_prova(), senza_codice = dati_prova(), nessuno = dati_prova();
  senza_nome.name = " \u00a0\t";
  senza_codice.projectCode = "";
  nessuno.name = "";
  nessuno.projectCode = "";
  struct Caso {
    std::filesystem::path file;
    NuovoProgetto dati;
    ErroreApp atteso;
  } casi[] = {
      {dir / "a.quorvel", senza_nome, errore_crea("project.name_required")},
      {dir / "a.quorvel", senza_codice, errore_crea("project.code_required")},
      {esistente, nessuno, errore_crea("project.name_required")},
      {esistente, dati_prova(), errore_crea("project.file_exists").con("path", esistente.string())},
      {dir / "cartella.quorvel", dati_prova(),
       errore_crea("project.file_exists").con("path", (dir / "cartella.quorvel").string())},
  };
  const auto voci = dir.voci();
  for (const auto& caso : casi) {
    auto r = progetto_file_crea(caso.file, caso.dati);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), caso.atteso);
  }
  EXPECT_EQ(file_byte(esistente), "dati");
  EXPECT_EQ(dir.voci(), voci);
}

TEST(ProgettoFile, CreationFailedAtAnyStepLeavesNothingAndARetryWorks) {
  CartellaTemp dir;
  const auto p = dir / "p.quorvel";
  VfsGuasti vfs;
  std::int64_t falliti = 0;
  // Each iteration is a retry on the same path after the previous one failed.
  for (std::int64_t n = 1;; ++n) {
    ASSERT_LT(n, 20000);
    vfs.fallisci_al(n);
    auto c = progetto_file_crea(p, dati_prova());
    vfs.disarma();
    if (!c) {
      ++falliti;
      EXPECT_TRUE(vfs.colpito());
      ASSERT_EQ(dir.voci(), std::vector<std::string>{}) << "SQLite call " << n << ": " << c.error().key;
      continue;
    }
    EXPECT_EQ(intero(*c, "SELECT COUNT(*) FROM project"), 1);
    EXPECT_EQ(testo(*c, "PRAGMA integrity_check"), "ok");
    { Connessione chiusa = std::move(*c); }
    if (!vfs.colpito()) break;
    std::filesystem::remove(p);
  }
  EXPECT_GT(falliti, 100);
}

TEST(ProgettoFile, FailedCreationRemovesTheFileItStartedAndARetryWorks) {
  CartellaTemp dir;
  const auto p = dir / "p.quorvel";
  // Anything in the place of the rollback journal (here a folder, which would make the first schema
  // transaction fail) keeps the file from being made at all.
  const auto journal = dir / "p.quorvel-journal";
  std::filesystem::create_directory(journal);
  auto r = progetto_file_crea(p, dati_prova());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), errore_crea("file.journal_exists").con("path", journal.string()));
  EXPECT_FALSE(std::filesystem::exists(p));
  EXPECT_TRUE(std::filesystem::is_directory(journal));
  std::filesystem::remove(journal);
  auto c = progetto_file_crea(p, dati_prova());
  ASSERT_TRUE(c) << c.error().key;
  EXPECT_EQ(intero(*c, "SELECT COUNT(*) FROM project"), 1);
}

TEST(ProgettoFile, OlderVersionsMigrateWithRowsIntact) {
  // Rows a file may hold at each version; the devices exercise the rebuild of version 4. Their stored SIL
  // from SFF agrees with their architecture (type A), so the open-time recomputation leaves them alone.
  const char* righe_1 =
      "INSERT INTO user_profile (id, global_uid, user_uid, display_name, password_hash) VALUES"
      " (1, 'u1', 'anna', 'Anna', NULL);"
      "INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (1, 'amministratore', 'r1');"
      "INSERT INTO project (global_uid, name, project_code, sync_secret, sync_fingerprint, created_at, updated_at)"
      " VALUES ('p1', 'Vecchio', 'V1', 's', 'f', 't', 't');"
      "INSERT INTO hazard (global_uid, hazard_id, title, severity, likelihood, risk_level, sil_target, created_at,"
      " updated_at) VALUES ('h1', 'HZ001', 'Overpressure', 4, 3, 'high', 2, 't', 't');"
      "INSERT INTO device (id, global_uid, device_type, manufacturer, model, sil_capable, sff_hft0, arch_type,"
      " created_at, updated_at, created_by) VALUES (1, 'd1', 'input', 'M', 'Composite', 2, 0.5, 'A', 't', 't', 1),"
      " (2, 'd2', 'input', 'M', 'Part', 2, NULL, 'A', 't', 't', 1),"
      " (3, 'd3', 'logic', 'M', 'Gone', 3, NULL, 'A', 't', 't', 1);"
      "INSERT INTO device_component (global_uid, parent_id, device_id) VALUES ('dc1', 1, 2);"
      "INSERT INTO sif (id, global_uid, sif_id, title, sil_target, demand_mode, created_at, updated_at)"
      " VALUES (1, 's1', 'SIF001', 'High pressure trip', 2, 'high', 't', 't');"
      "INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem) VALUES ('sd1', 1, 2, 'input');"
      "INSERT INTO sil_verification (global_uid, sif_id, pfd_calculated, sil_achieved, verification_date,"
      " created_at, updated_at) VALUES ('v1', 1, 0.001, 2, '2024-01-01', 't', 't');"
      "INSERT INTO version (version_uid, created_at, author) VALUES ('ver1', 't', 'Anna');"
      "INSERT INTO version (version_uid, created_at, author, message, origin) VALUES"
      " ('ver2', 't', 'Anna', 'Sync conflict resolution', 'locale'), ('ver3', 't', 'Bo', 'Sync conflict resolution', 'pull');"
      "INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, action, local_seq) VALUES"
      " ('t', 'Anna', 'ver1', 'sif', 1, 'create', 1);"
      "INSERT INTO dirty_entity (entity, entity_id) VALUES ('hazard', 1);"
      "DELETE FROM device WHERE id = 3;";
  const char* righe_2 =
      "INSERT INTO sif_failure (global_uid, sif_id, device_id, detected_date, failure_mode, detected_by,"
      " created_at, updated_at) VALUES ('f1', 1, 2, '2024-02-01', 'dangerous_detected', 'diagnostics', 't', 't');"
      "INSERT INTO safety_document (global_uid, kind, title, created_at, updated_at) VALUES"
      " ('sd-f', 'fsmp', 'Plan', 't', 't'), ('sd-s', 'srs_overall', 'Spec', 't', 't');"
      "UPDATE device SET systematic_capability = 3 WHERE id = 2;";
  const char* righe_3 =
      "INSERT INTO application_program (id, global_uid, code, name, created_at, updated_at) VALUES"
      " (1, 'ap1', 'SIS-1', 'Logic', 't', 't');"
      "INSERT INTO application_program_sif (global_uid, application_program_id, sif_id) VALUES ('aps1', 1, 1);"
      "UPDATE device SET proof_test_coverage = 90 WHERE id = 1;"
      "UPDATE sif SET pfd_model = 'extended', mission_time_years = 20 WHERE id = 1;";

  for (std::int64_t versione = 1; versione <= 5; ++versione) {
    SCOPED_TRACE("version " + std::to_string(versione));
    CartellaTemp dir;
    const auto p = dir / "vecchio.quorvel";
    std::map<std::string, std::vector<std::string>> prima;
    {
      Connessione c = *database_connessione_crea(p);
      const SchemaFile vecchio{SchemaProgetto.migrazioni.first(static_cast<std::size_t>(versione)),
                               SchemaProgetto.application_id};
      ASSERT_TRUE(database_apri(c, vecchio));
      ASSERT_TRUE(c.esegui(righe_1));
      if (versione >= 2) {
        ASSERT_TRUE(c.esegui(righe_2));
      }
      if (versione >= 3) {
        ASSERT_TRUE(c.esegui(righe_3));
      }
      if (versione < 4) {
        auto zero = c.esegui("UPDATE device SET sff_sil = 0 WHERE id = 1");
        ASSERT_FALSE(zero);
        EXPECT_EQ(zero.error().key, "db.invalid_value");
      }
      prima = righe_tutte(c);
    }
    auto c = progetto_file_apri(p);
    ASSERT_TRUE(c) << c.error().key;
    EXPECT_EQ(intero(*c, "PRAGMA user_version"), 6);
    EXPECT_EQ(intero(*c, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
    qrv::test::schema_confronta(qrv::test::schema_descrivi(*c), "schema_progetto.txt");

    // Every old row is still there with its old values; later columns hold their defaults. Opening may add
    // rows (documents, marks) but removes none.
    const auto dopo = righe_tutte(*c);
    for (const auto& [tabella, righe] : prima) {
      const auto& nuove = dopo.at(tabella);
      EXPECT_GE(nuove.size(), righe.size()) << tabella;
      for (std::size_t i = 0; i < righe.size() && i < nuove.size(); ++i) {
        EXPECT_TRUE(nuove[i].starts_with(righe[i])) << tabella << "\n" << righe[i] << "\n" << nuove[i];
      }
    }
    EXPECT_EQ(intero(*c, "SELECT COUNT(*) FROM device_component WHERE parent_id = 1 AND device_id = 2"), 1);
    EXPECT_EQ(intero(*c, "SELECT COUNT(*) FROM sif_device WHERE device_id = 2"), 1);
    EXPECT_EQ(intero(*c, "SELECT COUNT(*) FROM sif WHERE pfh_total IS NULL"), 1);
    // Before versions had a kind, a conflict resolution was told by its message: such versions become
    // resolutions, every other one ordinary.
    EXPECT_EQ(testo(*c, "SELECT group_concat(version_uid || '=' || kind, ' ') FROM version ORDER BY id"),
              "ver1=ordinary ver2=conflict_resolution ver3=conflict_resolution");
    // The rebuilt device table keeps its counter: the deleted id 3 is not handed out again.
    EXPECT_TRUE(c->esegui("UPDATE device SET sff_sil = 0 WHERE id = 1"));
    ASSERT_TRUE(c->esegui("INSERT INTO device (global_uid, device_type, manufacturer, model, sil_capable,"
                          " created_at, updated_at) VALUES ('d4', 'output', 'M', 'New', 1, 't', 't')"));
    EXPECT_EQ(c->ultimo_rowid(), 4);
    // References to the rebuilt table still act: a device in use cannot go, a composite takes its links.
    auto in_uso = c->esegui("DELETE FROM device WHERE id = 2");
    ASSERT_FALSE(in_uso);
    EXPECT_EQ(in_uso.error().key, "db.foreign_key");
    ASSERT_TRUE(c->esegui("DELETE FROM device WHERE id = 1"));
    EXPECT_EQ(intero(*c, "SELECT COUNT(*) FROM device_component"), 0);
  }
}

// Another user who keeps putting a link at the new file's name, to a place where the user may write, and
// taking it away again: a project or a library is created at its own name or refused, and SQLite never
// creates the file where the link leads.
TEST(ProgettoCreazione, ALinkPlantedAtTheNewNameNeverReceivesTheSchema) {
  namespace fs = std::filesystem;
  CartellaTemp d;
  fs::create_directory(d / "X");
  const fs::path altrove = d / "altrove.quorvel";
  for (const char* tipo : {"progetto", "libreria"}) {
    SCOPED_TRACE(tipo);
    int creati = 0;
    for (int i = 0; i < 40; ++i) {
      const fs::path nuovo = d / "X" / (std::string(tipo) + std::to_string(i));
      std::atomic<bool> fine{false};
      std::thread altro([&] {
        while (!fine.load()) {
          (void)::symlink(altrove.c_str(), nuovo.c_str());
          (void)::unlink(nuovo.c_str());
        }
      });
      auto c = std::string_view(tipo) == "progetto" ? progetto_file_crea(nuovo, dati_prova())
                                                    : db::libreria_file_apri(nuovo);
      fine = true;
      altro.join();
      ASSERT_FALSE(fs::exists(fs::symlink_status(altrove))) << "the schema went through the link at attempt " << i;
      if (c) ++creati;
    }
    RecordProperty(tipo, creati);
  }
}
