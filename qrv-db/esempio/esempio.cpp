// The example project's command body: the temporary file, the example people, the build order, the counts
// and the first version.
#include "qrv-db/esempio/esempio.h"

#include <algorithm>

#include "qrv-base/file.h"
#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-base/uuid.h"
#include "qrv-db/entita/modifiche.h"
#include "qrv-db/entita/registro.h"
#include "qrv-db/utenti/amministratore.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-db/versioni.h"

namespace qrv::db {
namespace fs = std::filesystem;

namespace {

// One example account: its login uid, display name and role, a job title in both languages and a
// department, all kept as views of literals so the table can be constexpr.
struct PersonaEsempio {
  std::string_view uid, nome, ruolo;
  Bilingue incarico;
  std::string_view reparto;
};

// The order is load-bearing: esempio_costruisci pairs entry i with the i-th context slot (project
// manager, SIS engineer, verifier, operations supervisor), so reordering or adding people means
// changing that pointer array too.
constexpr PersonaEsempio PERSONE[] = {
    {"pserra", "Paolo Serra", RUOLO_PROJECT_MANAGER, {"Project manager", "Project manager"}, "Riverbend Gas Processing"},
    {"cvalli", "Chiara Valli", RUOLO_SAFETY_ENGINEER, {"SIS lead engineer", "Responsabile SIS"}, "Sample Engineering"},
    {"tbrandt", "Thomas Brandt", RUOLO_SAFETY_ENGINEER,
     {"Functional safety engineer (verifier)", "Ingegnere di sicurezza funzionale (verificatore)"},
     "Sample Engineering"},
    {"lfini", "Laura Fini", RUOLO_TEAM_MEMBER,
     {"Operations and maintenance supervisor", "Supervisore esercizio e manutenzione"}, "Riverbend Gas Processing"},
};
constexpr std::string_view DOMINIO_ESEMPIO = "example.com";

// Both languages share the code EX-U100; only the texts and the trailing language tag ("it" or
// "en") differ.
NuovoProgetto progetto_esempio_dati(bool italiano) {
  if (italiano) {
    return {"Unità di compressione gas — Unità 100 (esempio)", "EX-U100",
            "Progetto di esempio di Quorvel: un'unità di compressione gas fittizia con sei funzioni strumentate di "
            "sicurezza, dall'analisi dei rischi all'esercizio. Tutti i nomi, le società e i dati dei dispositivi sono "
            "inventati a scopo illustrativo.",
            "Riverbend Gas Processing (fittizio)", "Sito di esempio — Area 100", "it"};
  }
  return {"Gas compression unit — Unit 100 (example)", "EX-U100",
          "Example project of Quorvel: a fictitious gas compression unit with six safety instrumented functions, "
          "from hazard analysis to operation. All names, companies and device data are invented for illustration.",
          "Riverbend Gas Processing (fictitious)", "Example site — Area 100", "en"};
}

EsitoVuoto pragma_imposta(Connessione& c, std::string_view nome, std::string_view valore) {
  return c.esegui("PRAGMA " + std::string(nome) + " = " + std::string(valore));
}

// The journal mode statement answers the resulting mode as one row; the mode itself is not needed.
EsitoVuoto journal_mode_imposta(Connessione& c, std::string_view modo) {
  auto r = c.testo_opzionale("PRAGMA journal_mode = " + std::string(modo));
  if (!r) return fallisce(r.error());
  // A statement that answers no row at all is treated as a failure rather than as success.
  if (!*r) return fallisce(errore_crea("db.error").con("detail", "journal_mode"));
  return {};
}

}  // namespace

Esito<Attore> utente_per_uid_leggi(Connessione& c, std::string_view uid) {
  // The lookup key is user_uid, the login name, not the numeric id or the global uid.
  auto st = c.prepara("SELECT id, display_name, global_uid FROM user_profile WHERE user_uid = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega(1, std::string(uid)); !r) return fallisce(r.error());
  auto riga = st->passo();
  if (!riga) return fallisce(riga.error());
  // passo distinguishes three cases: an error, no row (reported as user.not_found), or a row to
  // read.
  if (!*riga) return fallisce(errore_crea("user.not_found"));
  // The roles start empty and are filled from the role table below, so a user without roles still
  // resolves.
  Attore a{st->intero(0), std::string(uid), st->testo(1), st->testo(2), {}};
  auto ruoli = utente_ruoli_leggi(c, a.id);
  if (!ruoli) return fallisce(ruoli.error());
  a.ruoli = std::move(*ruoli);
  return a;
}

namespace {

// Creates one example account: validation, uid check, insert without a password, change mark, then
// roles, stopping at the first failure.
EsitoVuoto persona_crea(Connessione& c, const PersonaEsempio& p, bool italiano) {
  DatiUtente dati;
  dati.uid = std::string(p.uid);
  dati.nome = std::string(p.nome);
  dati.ruoli = {std::string(p.ruolo)};
  // Validation runs before any write, so an invalid entry leaves the file untouched.
  if (auto r = utente_dati_verifica(dati); !r) return r;
  auto occupato = utente_uid_libero(c, dati.uid, std::nullopt);
  if (!occupato) return fallisce(occupato.error());
  // A true answer from utente_uid_libero is treated as a taken uid and stops with user.uid_taken
  // carrying the uid.
  if (*occupato) return fallisce(errore_crea("user.uid_taken").con("uid", dati.uid));
  const std::string email = std::string(p.uid) + "@" + std::string(DOMINIO_ESEMPIO);
  // Each account gets a fresh UUIDv7 global uid, trimmed texts, an empty phone, a NULL password
  // hash and the active flag set; the job title follows the chosen language.
  auto r = c.esegui_con(
      "INSERT INTO user_profile (global_uid, user_uid, display_name, email, job_title, department, phone, "
      "password_hash, active) VALUES (?1, ?2, ?3, ?4, ?5, ?6, '', NULL, 1)",
      {uuid_v7_genera(), std::string(testo_trim(p.uid)), std::string(testo_trim(p.nome)),
       std::string(testo_trim(email)), std::string(testo_trim(italiano ? p.incarico.it : p.incarico.en)),
       std::string(testo_trim(p.reparto))});
  if (!r) return fallisce(r.error());
  // The rowid is read immediately after the insert, before any other statement can change it.
  const std::int64_t id = c.ultimo_rowid();
  if (auto m = entita_segna_modificata(c, "user_profile", id); !m) return m;
  // Roles are set last because they need the new row's id.
  return utente_ruoli_imposta(c, id, dati.ruoli);
}

// Steps 5 to 14 of the command on the new file's connection: everything but the file and the session.
Esito<RisultatoEsempio> esempio_costruisci(Connessione& c, const NuovoProgetto& dati, bool italiano) {
  // Syncing is switched off and the journal kept in memory only for the bulk build; the end of
  // this function restores FULL and DELETE. On a failure they stay off, but the caller then
  // removes the temporary file.
  if (auto r = pragma_imposta(c, "synchronous", "OFF"); !r) return fallisce(r.error());
  if (auto r = journal_mode_imposta(c, "MEMORY"); !r) return fallisce(r.error());
  // Today's date is read once and stored in the context, so every dated row of the example derives
  // from this single value.
  auto oggi = data_iso_leggi(data_oggi());
  if (!oggi) return fallisce(errore_crea("validation.date").con("field", "today"));

  ContestoEsempio ctx;
  ctx.connessione = &c;
  ctx.oggi = *oggi;
  ctx.italiano = italiano;
  // The administrator account must already exist in the freshly created file; otherwise the build
  // stops with user.not_found.
  auto amministratore = utente_per_uid_leggi(c, AMMINISTRATORE_UID);
  if (!amministratore) return fallisce(amministratore.error());
  ctx.amministratore = std::move(*amministratore);
  for (const auto& p : PERSONE) {
    if (auto r = persona_crea(c, p, italiano); !r) return fallisce(r.error());
    // Every example account is inserted with a NULL password hash, so each uid is reported back as
    // lacking a password.
    ctx.utenti_senza_password.emplace_back(p.uid);
  }
  Attore* ruoli[] = {&ctx.responsabile_progetto, &ctx.ingegnere_sis, &ctx.verificatore, &ctx.supervisore_esercizio};
  // The accounts are read back rather than built from PERSONE so the context holds their stored
  // id, global uid and roles; this indexes ruoli by PERSONE position.
  for (std::size_t i = 0; i < std::size(PERSONE); ++i) {
    auto a = utente_per_uid_leggi(c, PERSONE[i].uid);
    if (!a) return fallisce(a.error());
    *ruoli[i] = std::move(*a);
  }
  if (auto r = esempio_popola(ctx); !r) return fallisce(r.error());

  // The counts start empty and the version uid unset; both are filled below.
  RisultatoEsempio esito{dati.name, dati.projectCode, {}, std::move(ctx.utenti_senza_password), std::nullopt};
  for (std::string_view tabella : TABELLE_SINCRONIZZATE) {
    // The name comes from the fixed list of synchronised tables.
    auto n = c.intero("SELECT COUNT(*) FROM " + std::string(tabella));
    if (!n) return fallisce(n.error());
    // Empty tables are left out of the counts.
    if (*n > 0) esito.conteggi.emplace_back(std::string(tabella), *n);
  }
  // Pairs sort by table name first; the names are distinct, so the count never decides the order.
  std::sort(esito.conteggi.begin(), esito.conteggi.end());

  auto autore = utente_per_uid_leggi(c, AMMINISTRATORE_UID);
  if (!autore) return fallisce(autore.error());
  // The first version is created as the administrator, labelled in the project's language.
  auto versione = versione_crea(c, *autore, italiano ? "Progetto di esempio" : "Example project");
  if (!versione) return fallisce(versione.error());
  esito.versionUid = versione->version_uid;
  if (auto r = pragma_imposta(c, "synchronous", "FULL"); !r) return fallisce(r.error());
  if (auto r = journal_mode_imposta(c, "DELETE"); !r) return fallisce(r.error());
  return esito;
}

}  // namespace

// The comparison is case-sensitive after trimming: " it " is Italian, "IT" is English.
bool esempio_lingua_italiana(std::string_view lingua) { return testo_trim(lingua) == "it"; }

Esito<RisultatoEsempio> progetto_esempio_crea(const fs::path& percorso, bool italiano) {
  // This early check avoids building anything when the path is already taken.
  if (percorso_occupato(percorso)) {
    return fallisce(errore_crea("project.file_exists").con("path", percorso.string()));
  }
  const NuovoProgetto dati = progetto_esempio_dati(italiano);
  // Set only on the callback's success path; it carries the build result out of the lambda.
  std::optional<RisultatoEsempio> risultato;
  auto esito = file_scrivi_atomico_con(
      percorso,
      [&](const fs::path& tmp) -> EsitoVuoto {
        auto c = progetto_file_crea(tmp, dati);
        if (!c) return fallisce(c.error());
        auto costruito = esempio_costruisci(*c, dati, italiano);
        *c = Connessione();  // closed before the file is synced, renamed or removed
        if (!costruito) {
          // The temporary database file is removed here, before the error is returned.
          file_database_rimuovi(tmp);
          return fallisce(costruito.error());
        }
        risultato = std::move(*costruito);
        return {};
      },
      SeEsiste::rifiuta, OpzioniScrittura{.database = true});
  if (!esito) {
    // Something that appeared at the path while the example was built stays as it is.
    if (percorso_occupato(percorso) && esito.error().key != "project.file_exists") {
      return fallisce(errore_crea("project.file_exists").con("path", percorso.string()));
    }
    return fallisce(esito.error());
  }
  return std::move(*risultato);
}

// Runs the builders one after another on the shared context and returns the first failure
// unchanged; the later steps are not run.
EsitoVuoto esempio_popola(ContestoEsempio& ctx) {
  using Passo = EsitoVuoto (*)(ContestoEsempio&);
  // Each step reads the registry keys of the steps before it.
  static constexpr Passo passi[] = {esempio_progetto_impostazioni,
                                    esempio_analisi_rischi,
                                    esempio_matrici_ce,
                                    esempio_dispositivi,
                                    esempio_sif,
                                    esempio_strati_lopa,
                                    esempio_srs,
                                    esempio_verifiche_validazioni,
                                    esempio_proof_test,
                                    esempio_documenti,
                                    esempio_documenti_sicurezza,
                                    esempio_gestione_sicurezza,
                                    esempio_eventi_esercizio,
                                    esempio_cybersecurity,
                                    esempio_programma_applicativo};
  for (Passo passo : passi) {
    if (auto r = passo(ctx); !r) return r;
  }
  return {};
}

EsitoVuoto esempio_progetto_impostazioni(ContestoEsempio& ctx) {
  // Fills the project row and the report settings as the first build step.
  Connessione& c = ctx.c();
  auto progetto = progetto_id_leggi(c);
  if (!progetto) return fallisce(progetto.error());
  // The project row is updated as the project manager, naming the manager and SIS engineer from
  // the context and dating start and target relative to today.
  if (auto r = esempio_riga_aggiorna(c, ctx.responsabile_progetto, "project", *progetto,
                                     {{"project_manager_id", ctx.responsabile_progetto.id},
                                      {"safety_engineer_id", ctx.ingegnere_sis.id},
                                      {"start_date", esempio_data(ctx.oggi, -30, 0)},
                                      {"target_completion_date", esempio_data(ctx.oggi, 6, 0)},
                                      {"status", "active"},
                                      {"progress_percentage", 75}});
      !r) {
    return r;
  }
  // Three report settings, each with an English and an Italian text.
  const std::pair<std::string_view, Bilingue> impostazioni[] = {
      {"organization_name", {"Sample Engineering (fictitious)", "Sample Engineering (fictitious)"}},
      {"header_lines",
       {"Unit 100 gas compression — example project\nNot for real use",
        "Unità 100 compressione gas — progetto di esempio\nNon per uso reale"}},
      {"footer_text", {"Quorvel example project — invented data", "Progetto di esempio Quorvel — dati inventati"}},
  };
  for (const auto& [chiave, valore] : impostazioni) {
    // Settings are created as the administrator, with the value picked by the project's language.
    auto r = esempio_riga_crea(c, ctx.amministratore, "setting",
                               {{"config_type", "report"},
                                {"key", chiave},
                                {"value", testo_lingua(ctx, valore)},
                                {"description", ""}});
    if (!r) return fallisce(r.error());
  }
  return {};
}

}  // namespace qrv::db
