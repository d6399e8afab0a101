// Publishing, connecting, cloning and the hub's authoritative revision.
#include "qrv-sync/pubblica.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "qrv-base/file.h"
#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-base/uuid.h"
#include "qrv-db/blob.h"
#include "qrv-db/migrations/database.h"
#include "qrv-db/progetto/copia.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-db/versioni.h"
#include "qrv-sync/collegamento.h"
#include "qrv-sync/hub.h"
#include "qrv-sync/punto_guasto.h"

namespace qrv::sync {

namespace fs = std::filesystem;

namespace {

// Pages copied between two touches of the hub lock while cloning.
constexpr int CLONE_PAGINE_PER_PASSO = 256;

// The newest baseline row of a database: the one that names the hub it was published as.
struct Baseline {
  std::int64_t id = 0;
  std::string package_uid;
};

Esito<std::optional<Baseline>> baseline_leggi(Connessione& c) {
  auto st = c.prepara("SELECT id, package_uid FROM sync_package WHERE base_revision IS NULL ORDER BY id DESC LIMIT 1");
  if (!st) return fallisce(st.error());
  auto p = st->passo();
  if (!p) return fallisce(p.error());
  if (!*p) return std::optional<Baseline>();
  return std::optional<Baseline>(Baseline{st->intero(0), st->testo(1)});
}

bool applied_ha_package(const fs::path& hub) {
  std::error_code ec;
  for (fs::directory_iterator it(hub / "applied", ec), fine; !ec && it != fine; it.increment(ec)) {
    if (it->path().extension() == ".json") return true;
  }
  return false;
}

// Rows that are private to one workstation leave the copy, nothing of them readable in its pages; the
// master copy keeps the rollback journal so that a commit killed half-way is undone by the next reader.
EsitoVuoto hub_copia_pulisci(Connessione& copia) {
  if (auto r = copia.esegui("PRAGMA journal_mode = DELETE"); !r) return r;
  return righe_postazione_rimuovi(copia);
}

// The master copy is written as every new file is (file.h): rewritten by SQLite in one pass into the
// temporary file the write made, in a folder of its own that no other member of the hub can reach into,
// cleaned through a connection to that file, and renamed into place only when nothing has appeared at the
// name meanwhile; as a file that every member of the folder's group may write, since each one's commits
// write it.
EsitoVuoto hub_copia_scrivi(Connessione& c, const fs::path& cartella) {
  const fs::path finale = cartella / "hub.quorvel";
  if (auto testo = cartella_hub_controlla(finale); !testo) return fallisce(testo.error());
  return file_scrivi_atomico_con(
      finale,
      [&](const fs::path& tmp) -> EsitoVuoto {
        auto copia = database_riscrivi_in(c, tmp);
        if (!copia) return fallisce(copia.error());
        return hub_copia_pulisci(*copia);
      },
      SeEsiste::rifiuta, OpzioniScrittura{.segui_collegamenti = false, .condiviso = true, .database = true});
}

// The copy under the lock: SQLite's backup in steps, touching the lock between them, so that a long copy
// is never judged stale. Opening the source read-write lets SQLite roll back a killed commit's journal.
EsitoVuoto hub_copia_a_passi(const fs::path& hub, Connessione& destinazione, BloccoHub& blocco) {
  auto src = copia_hub_apri(hub, Connessione::apri);
  if (!src) return fallisce(src.error());
  sqlite3_backup* copia = sqlite3_backup_init(destinazione.handle(), "main", src->handle(), "main");
  if (copia == nullptr) return fallisce(errore_da_sqlite(destinazione.ultimo_errore()));
  int rc = SQLITE_OK;
  while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
    rc = sqlite3_backup_step(copia, CLONE_PAGINE_PER_PASSO);
    QRV_PUNTO_GUASTO("clone_copy");
    blocco.tocca();
  }
  sqlite3_backup_finish(copia);
  if (rc != SQLITE_DONE) return fallisce(errore_da_sqlite(ErroreSqlite{rc, sqlite3_errstr(rc)}));
  return {};
}

}  // namespace

Esito<std::string> cartella_hub_controlla(const fs::path& percorso) {
  if (!utf8_valido(percorso.native())) return fallisce(errore_crea("sync.invalid_path"));
  return percorso.native();
}

Esito<std::vector<VoceApplied>> applied_elenca(const fs::path& hub) {
  std::vector<VoceApplied> voci;
  const fs::path cartella = hub / "applied";
  // Listed only as a real folder: the commit refuses a link there, and so does every reader.
  if (auto r = voce_hub_controlla(cartella, VoceHub::cartella); !r) return fallisce(r.error());
  std::error_code ec;
  fs::directory_iterator it(cartella, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return voci;
    return fallisce(errore_io_percorso(cartella, ec));
  }
  for (fs::directory_iterator fine; it != fine; it.increment(ec)) {
    if (ec) return fallisce(errore_io_percorso(cartella, ec));
    const std::string nome = it->path().filename().string();
    if (!nome.ends_with(".json")) continue;
    const std::size_t trattino = nome.find('_');
    if (trattino == std::string::npos || trattino + 5 > nome.size()) continue;
    // Digits after at most one sign; the commit writes ten of them, zeros in front.
    const char* inizio = nome.data();
    const char* fine_rev = nome.data() + trattino;
    const bool piu = inizio != fine_rev && *inizio == '+';
    if (piu) ++inizio;
    if (inizio == fine_rev || *inizio == '+' || (piu && *inizio == '-')) continue;
    std::int64_t n = 0;
    auto [fine_num, err] = std::from_chars(inizio, fine_rev, n);
    if (err != std::errc() || fine_num != fine_rev) continue;
    voci.push_back(VoceApplied{n, nome.substr(trattino + 1, nome.size() - 5 - trattino - 1), it->path()});
  }
  std::stable_sort(voci.begin(), voci.end(),
                   [](const VoceApplied& a, const VoceApplied& b) { return a.revisione < b.revisione; });
  return voci;
}

Esito<std::int64_t> revisione_applied_massima(const fs::path& hub) {
  auto voci = applied_elenca(hub);
  if (!voci) return fallisce(voci.error());
  return voci->empty() ? std::int64_t{0} : voci->back().revisione;
}

Esito<std::vector<PackageCommesso>> package_commessi_leggi(Connessione& hub_db) {
  auto base = baseline_leggi(hub_db);
  if (!base) return fallisce(base.error());
  auto st = hub_db.prepara(
      "SELECT package_uid, hub_revision FROM sync_package\n"
      "WHERE id > ?1 AND base_revision IS NOT NULL AND hub_revision IS NOT NULL ORDER BY hub_revision");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({*base ? (*base)->id : std::int64_t{0}}); !r) return fallisce(r.error());
  std::vector<PackageCommesso> righe;
  for (;;) {
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (!*p) break;
    righe.push_back(PackageCommesso{st->testo(0), st->intero(1)});
  }
  return righe;
}

Esito<std::int64_t> revisione_hub_autorevole(const fs::path& hub, Connessione& hub_db) {
  auto stato = stato_hub_leggi(hub);
  if (!stato) return fallisce(stato.error());
  auto applied = revisione_applied_massima(hub);
  if (!applied) return fallisce(applied.error());
  auto commessi = package_commessi_leggi(hub_db);
  if (!commessi) return fallisce(commessi.error());
  const std::int64_t commessa = std::max(*applied, commessi->empty() ? std::int64_t{0} : commessi->back().revisione);
  // A commit records its package before it writes the state: a state above every committed package was
  // not written by a commit, and a commit on top of it would leave a gap that stops every pull.
  if (stato->revision > commessa) return fallisce(errore_crea("sync.hub_inconsistent").con("revision", commessa + 1));
  return commessa;
}

namespace {

// What a publish found in place before it wrote anything: the first folder of the path that it creates
// (none when the hub folder existed), and which of the hub's own names the folder already held.
struct PrimaDellaPubblicazione {
  std::optional<CollegamentoHub> collegamento;
  std::optional<fs::path> cartella_creata;
  std::vector<fs::path> nomi_nuovi;
  std::vector<fs::path> allegati_scritti;
};

std::optional<fs::path> prima_cartella_mancante(const fs::path& cartella) {
  std::optional<fs::path> mancante;
  for (fs::path p = cartella; !p.empty() && !percorso_occupato(p); p = p.parent_path()) {
    mancante = p;
    if (p == p.parent_path()) break;
  }
  return mancante;
}

// A failed publish leaves the project as it was (not connected, or connected as before, its audit rows
// unmarked, no baseline row) and removes from the folder what it created. Best effort: the publish's own
// failure is what the caller answers.
void pubblicazione_annulla(Connessione& c, const std::string& package_uid, const PrimaDellaPubblicazione& prima) {
  (void)in_transazione(c, [&]() -> EsitoVuoto {
    if (auto r = c.esegui_con("UPDATE audit_log SET pushed_in_package = NULL WHERE pushed_in_package = ?1", {package_uid});
        !r) {
      return fallisce(r.error());
    }
    if (auto r = c.esegui_con("DELETE FROM sync_package WHERE package_uid = ?1", {package_uid}); !r) return fallisce(r.error());
    return collegamento_hub_ripristina(c, prima.collegamento);
  });
  std::error_code ec;
  if (prima.cartella_creata) {
    fs::remove_all(*prima.cartella_creata, ec);
    return;
  }
  for (const auto& p : prima.allegati_scritti) fs::remove(p, ec);
  for (const auto& p : prima.nomi_nuovi) {
    if (p.filename() == "hub.quorvel") file_database_rimuovi(p);
    else fs::remove_all(p, ec);
  }
}

EsitoVuoto pubblicazione_scrivi(Connessione& c, const std::string& global_uid, const fs::path& cartella,
                                const std::string& testo, const std::string& package_uid, PrimaDellaPubblicazione& prima) {
  auto registrato = in_transazione(c, [&]() -> EsitoVuoto {
    const std::string ora = adesso_rfc3339();
    auto impronta = sync_impronta_leggi(c);
    if (!impronta) return fallisce(impronta.error());
    auto r = c.esegui_con(
        "INSERT INTO sync_package (package_uid, base_revision, project_fingerprint, from_user_global_uid, created_at,\n"
        "content_hash, signature, applied_at, hub_revision)\n"
        "VALUES (?1, NULL, ?2, ?3, ?4, '', '', ?4, 0)",
        {package_uid, *impronta, global_uid, ora});
    if (!r) return fallisce(r.error());
    if (auto s = db::audit_log_segna_inviati(c, package_uid, INT64_MAX); !s) return s;
    return collegamento_hub_registra(c, testo, 0);
  });
  if (!registrato) return registrato;

  if (auto r = hub_copia_scrivi(c, cartella); !r) return r;
  for (const char* nome : {"incoming", "applied", "blobs"}) {
    if (auto r = sottocartella_hub_crea(cartella, nome); !r) return r;
  }
  if (auto r = stato_hub_scrivi(cartella, 0); !r) return r;
  auto st = c.prepara("SELECT sha256 FROM blob");
  if (!st) return fallisce(st.error());
  auto digest = db::colonna_testi_raccogli(*st);
  if (!digest) return fallisce(digest.error());
  for (const auto& d : *digest) {
    if (allegato_hub_presente(cartella, d)) continue;
    auto contenuto = db::blob_leggi(c, d);
    if (!contenuto) return fallisce(contenuto.error());
    // Only what was written goes again on a failure: a failed write left nothing, and what stood at the
    // name (a link planted there) is not the publish's to remove.
    if (auto r = allegato_hub_scrivi(cartella, d, *contenuto); !r) return r;
    prima.allegati_scritti.push_back(cartella / "blobs" / d);
  }
  return {};
}

}  // namespace

EsitoVuoto hub_pubblica(Connessione& c, const std::string& global_uid, const fs::path& cartella) {
  if (auto r = modifiche_non_salvate_controlla(c); !r) return r;
  auto collegamento = collegamento_hub_leggi(c);
  if (!collegamento) return fallisce(collegamento.error());
  if (*collegamento && (*collegamento)->hub_folder) {
    auto presente = voce_hub_presente(fs::path(*(*collegamento)->hub_folder) / "hub.quorvel");
    if (!presente) return fallisce(presente.error());
    if (*presente) return fallisce(errore_crea("sync.already_connected").con("path", *(*collegamento)->hub_folder));
  }
  // What every later clone or push would refuse is refused here, before anything is written.
  if (auto r = maschera_hub_verifica(cartella); !r) return r;
  if (auto r = nomi_hub_verifica(cartella); !r) return r;
  if (auto r = giornali_accanto_verifica(cartella / "hub.quorvel"); !r) return r;
  PrimaDellaPubblicazione prima{*collegamento, prima_cartella_mancante(cartella), {}, {}};
  for (const char* nome : {"hub.quorvel", "hub_state.json", "incoming", "applied", "blobs"}) {
    if (!percorso_occupato(cartella / nome)) prima.nomi_nuovi.push_back(cartella / nome);
  }
  if (auto r = cartella_crea(cartella); !r) {
    std::error_code ec;
    if (prima.cartella_creata) fs::remove_all(*prima.cartella_creata, ec);
    return r;
  }
  // A folder that already served as a hub keeps its committed packages; a new hub there would contradict them.
  if (percorso_occupato(cartella / "hub.quorvel", true) || applied_ha_package(cartella)) {
    return fallisce(errore_crea("sync.hub_exists").con("path", cartella.string()));
  }
  const std::string package_uid = uuid_v7_genera();
  auto fatto = [&]() -> EsitoVuoto {
    auto testo = cartella_hub_controlla(cartella);
    if (!testo) return fallisce(testo.error());
    return pubblicazione_scrivi(c, global_uid, cartella, *testo, package_uid, prima);
  }();
  if (!fatto) pubblicazione_annulla(c, package_uid, prima);
  return fatto;
}

EsitoVuoto hub_collega(Connessione& c, const fs::path& cartella) {
  if (auto s = stato_hub_leggi(cartella); !s) return fallisce(s.error());
  // Failures on the master copy name it when it is damaged.
  auto sul_hub = [&](const ErroreApp& e) { return fallisce(errore_copia_hub(cartella, e)); };
  auto hub_db = copia_hub_apri(cartella, Connessione::apri_sola_lettura);
  if (!hub_db) return sul_hub(hub_db.error());
  auto impronta_hub = sync_impronta_leggi(*hub_db);
  if (!impronta_hub) return sul_hub(impronta_hub.error());
  auto impronta = sync_impronta_leggi(c);
  if (!impronta) return fallisce(impronta.error());
  if (*impronta_hub != *impronta) return fallisce(errore_crea("sync.wrong_project"));
  auto testo = cartella_hub_controlla(cartella);
  if (!testo) return fallisce(testo.error());
  auto revisione = revisione_hub_autorevole(cartella, *hub_db);
  if (!revisione) return sul_hub(revisione.error());
  auto baseline = baseline_leggi(*hub_db);
  if (!baseline) return sul_hub(baseline.error());
  std::optional<std::vector<ValoreSql>> riga_baseline;
  if (*baseline) {
    auto st = hub_db->prepara(
        "SELECT package_uid, project_fingerprint, from_user_global_uid, created_at, applied_at FROM sync_package WHERE id = ?1");
    if (!st) return sul_hub(st.error());
    if (auto r = st->lega_tutti({(*baseline)->id}); !r) return sul_hub(r.error());
    auto p = st->passo();
    if (!p) return sul_hub(p.error());
    auto opz = [](const std::optional<std::string>& t) -> ValoreSql { return t ? ValoreSql(*t) : ValoreSql(nullptr); };
    riga_baseline = std::vector<ValoreSql>{st->testo(0), st->testo(1), opz(st->testo_opz(2)), st->testo(3), opz(st->testo_opz(4))};
  }
  hub_db = Connessione();

  return in_transazione(c, [&]() -> EsitoVuoto {
    auto collegamento = collegamento_hub_leggi(c);
    if (!collegamento) return fallisce(collegamento.error());
    const std::int64_t nota = *collegamento ? (*collegamento)->last_known_hub_revision : 0;
    bool nuovo_hub = false;
    if (riga_baseline) {
      auto presente = c.intero("SELECT COUNT(*) FROM sync_package WHERE package_uid = ?1", {(*riga_baseline)[0]});
      if (!presente) return fallisce(presente.error());
      nuovo_hub = *presente == 0 || *revisione < nota;
    }
    if (!nuovo_hub) return cartella_hub_registra(c, *testo);
    // Another hub, or this one republished: every revision it holds is new to the project.
    auto r = c.esegui_con(
        "INSERT OR IGNORE INTO sync_package (package_uid, base_revision, project_fingerprint, from_user_global_uid,\n"
        "created_at, content_hash, signature, applied_at, hub_revision) VALUES (?1, NULL, ?2, ?3, ?4, '', '', ?5, 0)",
        *riga_baseline);
    if (!r) return fallisce(r.error());
    return collegamento_hub_registra(c, *testo, 0);
  });
}

EsitoVuoto hub_clona(const fs::path& cartella, const fs::path& destinazione) {
  if (percorso_occupato(destinazione)) {
    return fallisce(errore_crea("project.file_exists").con("path", destinazione.string()));
  }
  if (auto s = stato_hub_leggi(cartella); !s) return fallisce(s.error());
  auto testo = cartella_hub_controlla(cartella);
  if (!testo) return fallisce(testo.error());

  // Written as every new file is (file.h): the temporary file in a folder of its own beside the
  // destination, reached through its descriptor, and renamed into place only when nothing has appeared
  // there meanwhile. The copy is finished on that very file before the rename: the destination is never
  // opened again by name.
  auto scritto = file_scrivi_atomico_con(
      destinazione,
      [&](const fs::path& tmp) -> EsitoVuoto {
        auto copia = Connessione::crea(tmp);
        if (!copia) return fallisce(copia.error());
        // Under the lock: the copy and the revision belong together.
        auto r = [&]() -> Esito<std::int64_t> {
          auto blocco = hub_blocca(cartella);
          if (!blocco) return fallisce(blocco.error());
          if (auto r = hub_copia_a_passi(cartella, *copia, *blocco); !r) return fallisce(r.error());
          QRV_PUNTO_GUASTO("clone_copied");
          auto revisione = revisione_hub_autorevole(cartella, *copia);
          // A clone that stalled past the lock's age limit may find in `applied` another's commit that its
          // copy lacks: the project would know that revision without its rows. A lost lock is the answer,
          // whatever the revision's reading met.
          if (auto p = blocco->possesso_verifica(); !p) return fallisce(p.error());
          return revisione;
        }();
        // The lock was not taken, or nothing of the copy is usable.
        if (!r) return fallisce(errore_copia_hub(cartella, r.error()));
        // The clone is the cloner's own project, holding the users' password hashes: it keeps the mode a new
        // file of theirs gets, never the master copy's, which follows the publisher's umask.
        if (auto m = database_apri(*copia, SchemaProgetto); !m) return m;
        if (auto d = copia->esegui("DELETE FROM dirty_entity; DELETE FROM hub_sync_state;"); !d) return d;
        return collegamento_hub_registra(*copia, *testo, *r);
      },
      SeEsiste::rifiuta, OpzioniScrittura{.database = true});
  return scritto;
}

}  // namespace qrv::sync
