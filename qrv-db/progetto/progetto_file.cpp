// Creation, opening and upkeep of project files, their first rows and their sync identity.
#include "qrv-db/progetto/progetto_file.h"

#include "qrv-base/file.h"
#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-base/uuid.h"
#include "qrv-calc/lopa.h"
#include "qrv-db/documenti_sicurezza/modelli.h"
#include "qrv-db/entita/modifiche.h"
#include "qrv-db/migrations/database.h"
#include "qrv-db/progetto/impronta_file.h"
#include "qrv-db/progetto/valori_iniziali.h"
#include "qrv-db/utenti/amministratore.h"

namespace qrv {

namespace {

namespace fs = std::filesystem;

Esito<std::string> identita_leggi(Connessione& c, const char* sql, const char* chiave_nulla) {
  auto v = c.testo_opzionale(sql);
  if (!v) return fallisce(v.error());
  if (!*v) return fallisce(errore_da_sqlite(ErroreSqlite{0, "query returned no rows"}));
  if (!**v) return fallisce(errore_crea(chiave_nulla));
  return ***v;
}

std::string senza_trattini(std::string s) {
  std::erase(s, '-');
  return s;
}

}  // namespace

std::string segreto_sync_genera() { return senza_trattini(uuid_v4_genera()) + senza_trattini(uuid_v4_genera()); }

Esito<std::string> sync_segreto_leggi(Connessione& c) {
  return identita_leggi(c, "SELECT sync_secret FROM project LIMIT 1", "sync.no_secret");
}

Esito<std::string> sync_impronta_leggi(Connessione& c) {
  return identita_leggi(c, "SELECT sync_fingerprint FROM project LIMIT 1", "sync.no_fingerprint");
}

Esito<std::int64_t> progetto_id_leggi(Connessione& c) { return c.intero("SELECT id FROM project LIMIT 1"); }

EsitoVuoto sync_identita_assicura(Connessione& c) {
  auto st = c.prepara("SELECT id, sync_secret, sync_fingerprint FROM project LIMIT 1");
  if (!st) return fallisce(st.error());
  auto riga = st->passo();
  if (!riga) return fallisce(riga.error());
  if (!*riga) return {};
  const std::int64_t id = st->intero(0);
  auto segreto = st->testo_opz(1);
  auto impronta = st->testo_opz(2);
  st->azzera();
  // Only NULL counts as missing; an empty text is a value.
  if (segreto && impronta) return {};
  if (!segreto) segreto = segreto_sync_genera();
  if (!impronta) impronta = uuid_v7_genera();
  auto r = c.esegui_con("UPDATE project SET sync_secret = ?2, sync_fingerprint = ?3 WHERE id = ?1",
                        {id, *segreto, *impronta});
  if (!r) return fallisce(r.error());
  return {};
}

EsitoVuoto progetto_inizializza(Connessione& c, const NuovoProgetto& dati) {
  return in_transazione(c, [&]() -> EsitoVuoto {
    if (auto r = amministratore_iniziale_crea(c); !r) return r;

    const std::string ora = adesso_rfc3339();
    const std::string uid = uuid_v7_genera();
    const std::string segreto = segreto_sync_genera();
    const std::string impronta = uuid_v7_genera();
    auto r = c.esegui_con(
        "INSERT INTO project (global_uid, name, project_code, description, client, location, sync_secret,"
        " sync_fingerprint, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)",
        {uid, std::string(testo_trim(dati.name)), std::string(testo_trim(dati.projectCode)),
         std::string(testo_trim(dati.description)), std::string(testo_trim(dati.client)),
         std::string(testo_trim(dati.location)), segreto, impronta, ora});
    if (!r) return fallisce(r.error());
    if (auto m = entita_segna_modificata(c, "project", c.ultimo_rowid()); !m) return m;

    for (const auto& cella : calc::MATRICE_RISCHIO_PREDEFINITA) {
      r = c.esegui_con(
          "INSERT INTO risk_matrix (global_uid, severity, likelihood, risk_level, sil_target, color_code)"
          " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
          {uuid_v7_genera(), std::int64_t{cella.severita}, std::int64_t{cella.probabilita},
           std::string(calc::livello_rischio_testo(cella.livello)), std::int64_t{cella.sil_target},
           std::string(cella.colore)});
      if (!r) return fallisce(r.error());
    }
    for (const auto& f : calc::FREQUENZE_TARGET_PREDEFINITE) {
      r = c.esegui_con(
          "INSERT INTO lopa_target_frequency (global_uid, severity, target_frequency, description)"
          " VALUES (?1, ?2, ?3, ?4)",
          {uuid_v7_genera(), std::int64_t{f.severita}, f.frequenza, std::string(f.descrizione)});
      if (!r) return fallisce(r.error());
    }
    for (const auto& cat : CATEGORIE_PERICOLO_SEME) {
      r = c.esegui_con(
          "INSERT INTO hazard_category (global_uid, name, description, color_code, priority_order)"
          " VALUES (?1, ?2, ?3, ?4, ?5)",
          {uuid_v7_genera(), std::string(cat.nome), std::string(cat.descrizione), std::string(cat.colore),
           std::int64_t{cat.ordine}});
      if (!r) return fallisce(r.error());
    }

    if (auto d = documenti_sicurezza_iniziali_crea(c, dati.lingua); !d) return d;

    // Table names are constants of ours, never outside input.
    for (const char* tabella : {"risk_matrix", "lopa_target_frequency", "hazard_category"}) {
      auto m = c.esegui(std::string("INSERT OR IGNORE INTO dirty_entity (entity, entity_id) SELECT '") + tabella +
                        "', rowid FROM " + tabella);
      if (!m) return m;
    }
    return {};
  });
}

Esito<Connessione> progetto_file_crea(const fs::path& percorso, const NuovoProgetto& dati) {
  if (testo_vuoto(dati.name)) return fallisce(errore_crea("project.name_required"));
  if (testo_vuoto(dati.projectCode)) return fallisce(errore_crea("project.code_required"));
  // One path for the checks and for SQLite: the folder as the file system resolves it.
  auto risolto = percorso_risolvi(percorso);
  if (!risolto) return fallisce(risolto.error());
  if (percorso_occupato(*risolto)) return fallisce(errore_crea("project.file_exists").con("path", percorso.string()));
  if (auto r = destinazione_verifica(*risolto, SeEsiste::rifiuta); !r) return fallisce(r.error());
  impronta_dimentica(percorso);
  impronta_dimentica(*risolto);

  // A half-made file never appears at the path, so the same path can be tried again.
  auto c = database_file_nuovo(*risolto, SchemaProgetto, [&](Connessione& nuova) { return progetto_inizializza(nuova, dati); });
  if (!c && percorso_occupato(*risolto) && c.error().key == "io.error") {
    return fallisce(errore_crea("project.file_exists").con("path", percorso.string()));
  }
  return c;
}

namespace {

// Kind, version and migrations, the single project row, then the upkeep, on a connection just opened.
EsitoVuoto apertura_completa(Connessione& c) {
  // An empty database (no header mark, no schema) is not a project file: refuse it before any migration
  // could turn it into one.
  auto app_id = c.intero("PRAGMA application_id");
  if (!app_id) return fallisce(app_id.error());
  auto oggetti = c.intero("SELECT COUNT(*) FROM sqlite_master");
  if (!oggetti) return fallisce(oggetti.error());
  if (*app_id == 0 && *oggetti == 0) return fallisce(errore_crea("project.not_a_project_file"));

  if (auto r = database_apri(c, SchemaProgetto); !r) return r;
  auto progetti = c.intero("SELECT COUNT(*) FROM project");
  if (!progetti) return fallisce(progetti.error());
  if (*progetti != 1) return fallisce(errore_crea("project.not_a_project_file"));

  // The administrator seed runs in one transaction, so a file never keeps a user without a role. That
  // transaction takes the write lock, so it is begun only when the file has no user at all.
  auto utenti = c.intero("SELECT COUNT(*) FROM user_profile");
  if (!utenti) return fallisce(utenti.error());
  if (*utenti == 0) {
    if (auto r = in_transazione(c, [&] { return amministratore_iniziale_crea(c); }); !r) return r;
  }
  if (auto r = sync_identita_assicura(c); !r) return r;
  if (auto r = documenti_sicurezza_iniziali_crea(c, "en"); !r) return r;
  return progetto_ricalcoli_apertura(c);
}

// Opening on a connection of its own: the fingerprint test, and the checks and the upkeep in full when the
// file is not known unchanged.
Esito<Connessione> progetto_file_apri_nuova(const fs::path& percorso) {
  if (!percorso_occupato(percorso, true)) {
    impronta_dimentica(percorso);
    return fallisce(errore_crea("project.file_not_found").con("path", percorso.string()));
  }
  // Opening never creates: only a regular file is opened, anything else is not a project file.
  auto c = database_connessione_apri(percorso);
  if (!c) {
    impronta_dimentica(percorso);
    if (c.error().key != "io.invalid_path") return c;
    ErroreApp e = errore_crea("project.not_a_project_file");
    e.params = c.error().params;
    return fallisce(std::move(e));
  }

  // Unchanged since a full opening of this process left it in order: the checks and the upkeep would
  // find nothing to do (see impronta_file.h).
  std::int64_t versione = 0;
  const auto prima = impronta_file_leggi(*c, percorso, &versione);
  if (prima && impronta_nota(percorso, *prima)) {
    if (auto r = uuid_v7_registra(*c); !r) return fallisce(r.error());
    connessione_inattiva_al_termine(*c, percorso, *prima, versione);
    return c;
  }

  if (auto r = apertura_completa(*c); !r) {
    impronta_dimentica(percorso);
    return fallisce(r.error());
  }
  // Remembered only when nothing was committed during the opening, by its upkeep or by anyone else.
  const auto dopo = impronta_file_leggi(*c, percorso, &versione);
  if (prima && dopo && *prima == *dopo) {
    impronta_ricorda(percorso, *dopo);
    connessione_inattiva_al_termine(*c, percorso, *dopo, versione);
  } else {
    impronta_dimentica(percorso);
  }
  return c;
}

}  // namespace

Esito<Connessione> progetto_file_apri(const fs::path& percorso, const VerificaApertura& verifica) {
  // The connection of the previous command on this file, when the file is still as it was left (a file
  // removed or replaced since fails the fingerprint and is dealt with below). The check runs in the read
  // that takes the fingerprint, so it needs no lock of its own.
  if (auto tenuta = connessione_inattiva_prendi(percorso)) {
    std::int64_t versione = 0;
    bool nota = false;
    EsitoVuoto verificata;
    const auto imp = impronta_file_leggi(*tenuta, percorso, &versione, [&](const ImprontaFile& letta) {
      nota = impronta_nota(percorso, letta);
      if (nota && verifica) verificata = verifica(*tenuta);
    });
    if (imp && nota) {
      connessione_inattiva_al_termine(*tenuta, percorso, *imp, versione);
      if (!verificata) return fallisce(verificata.error());
      return std::move(*tenuta);
    }
  }
  auto c = progetto_file_apri_nuova(percorso);
  if (c && verifica) {
    if (auto r = verifica(*c); !r) return fallisce(r.error());
  }
  return c;
}

}  // namespace qrv
