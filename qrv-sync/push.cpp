// Pushing, the hub commit and the repair of what a dead commit left.
#include "qrv-sync/push.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "qrv-base/ambiente_file.h"
#include "qrv-base/file.h"
#include "qrv-base/tempo.h"
#include "qrv-base/uuid.h"
#include "qrv-db/blob.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-db/versioni.h"
#include "qrv-sync/applica.h"
#include "qrv-sync/collegamento.h"
#include "qrv-sync/costruisci.h"
#include "qrv-sync/hub.h"
#include "qrv-sync/package.h"
#include "qrv-sync/pubblica.h"
#include "qrv-sync/punto_guasto.h"

namespace qrv::sync {

namespace fs = std::filesystem;

namespace {

fs::path incoming_percorso(const fs::path& hub, std::string_view package_uid) {
  return hub / "incoming" / (std::string(package_uid) + ".json");
}

EsitoVuoto sposta_senza_sostituire(const fs::path& da, const fs::path& a) {
  if (auto r = ambiente_file().rinomina_senza_sostituire(da, a); !r) {
    return fallisce(errore_io_percorso(a, r.error()));
  }
  return {};
}

ErroreApp push_rifiutato(std::int64_t base, std::int64_t hub) {
  return errore_crea("sync.push_rejected").con("base", base).con("hub", hub);
}

std::optional<std::chrono::nanoseconds> modificato_il(const fs::path& p) {
  struct stat s{};
  if (::stat(p.c_str(), &s) != 0) return std::nullopt;
  return std::chrono::seconds(s.st_mtim.tv_sec) + std::chrono::nanoseconds(s.st_mtim.tv_nsec);
}

// Hands `trovato` each leftover of a dead writer in the hub folder, `incoming` and `blobs` that is older than
// the lock's age limit at `ora`: an incoming package that no commit in `conosciuti` holds, or a temporary file
// of ours. Stops when `trovato` answers false.
void avanzi_invecchiati_scorri(const fs::path& hub, std::chrono::nanoseconds ora,
                               const std::set<std::string>& conosciuti,
                               const std::function<bool(const fs::path&)>& trovato) {
  for (const fs::path& cartella : {hub, hub / "incoming", hub / "blobs"}) {
    const bool in_arrivo = cartella == hub / "incoming";
    std::error_code ec;
    for (fs::directory_iterator it(cartella, ec), fine; !ec && it != fine; it.increment(ec)) {
      const fs::path p = it->path();
      const std::string nome = p.filename().string();
      const bool orfano = in_arrivo && p.extension() == ".json" && nome.front() != '.' && !conosciuti.count(p.stem().string());
      if (!orfano && !avanzo_temporaneo_hub(nome)) continue;
      auto quando = modificato_il(p);
      if (quando && ora - *quando > std::chrono::nanoseconds(BLOCCO_SCADENZA) && !trovato(p)) return;
    }
  }
}

// Under the lock, before anything is committed: a commit that died after its database COMMIT gets its file
// moved into `applied` and the state file brought up to date; a revision the database records without its
// file anywhere, or a state file above every committed package, is "sync.hub_inconsistent"; incoming files
// that no commit holds and temporary files of ours, older than the lock's age limit, are removed. Gives the
// hub revision.
Esito<std::int64_t> hub_ripara(const fs::path& hub, Connessione& hub_db, BloccoHub& blocco) {
  // It moves and removes files in the hub's folders: never through a link put in a folder's place.
  if (auto r = nomi_hub_verifica(hub); !r) return fallisce(r.error());
  auto commessi = package_commessi_leggi(hub_db);
  if (!commessi) return fallisce(commessi.error());
  auto applied = applied_elenca(hub);
  if (!applied) return fallisce(applied.error());
  std::set<std::pair<std::int64_t, std::string>> archiviati;
  for (const auto& v : *applied) archiviati.emplace(v.revisione, v.package_uid);
  std::set<std::string> conosciuti;
  for (const auto& p : *commessi) {
    conosciuti.insert(p.package_uid);
    if (archiviati.count({p.revisione, p.package_uid})) continue;
    const fs::path in = incoming_percorso(hub, p.package_uid);
    auto presente = voce_hub_presente(in, false);
    if (!presente) return fallisce(presente.error());
    if (!*presente) return fallisce(errore_crea("sync.hub_inconsistent").con("revision", p.revisione));
    if (auto r = blocco.possesso_verifica(); !r) return fallisce(r.error());
    if (auto r = sottocartella_hub_crea(hub, "applied"); !r) return fallisce(r.error());
    if (auto r = sposta_senza_sostituire(in, hub / "applied" / nome_applied(p.revisione, p.package_uid)); !r) {
      return fallisce(r.error());
    }
  }
  auto revisione = revisione_hub_autorevole(hub, hub_db);
  if (!revisione) return fallisce(revisione.error());
  auto stato = stato_hub_leggi(hub);
  if (!stato) return fallisce(stato.error());
  if (stato->revision < *revisione) {
    if (auto r = blocco.possesso_verifica(); !r) return fallisce(r.error());
    if (auto r = stato_hub_scrivi(hub, *revisione); !r) return fallisce(r.error());
  }
  // What dead writers left, aged on the hub folder's clock (the lock file is dated now): incoming files that
  // no commit holds, and temporary files of ours in the hub folder, `incoming` and `blobs`.
  blocco.tocca();
  auto ora = modificato_il(blocco.percorso());
  if (!ora) return *revisione;
  avanzi_invecchiati_scorri(hub, *ora, conosciuti, [](const fs::path& p) {
    avanzo_atomico_rimuovi(p);
    return true;
  });
  return *revisione;
}

// Whether an idle hub shows what only the repair mends: a state file that lags the highest committed
// revision or runs ahead of it, or a leftover of ours older than the lock's age limit (on this
// workstation's clock; the repair judges again on the hub folder's).
Esito<bool> hub_da_riparare(const fs::path& hub) {
  auto stato = stato_hub_leggi(hub);
  if (!stato) return fallisce(stato.error());
  auto applied = revisione_applied_massima(hub);
  if (!applied) return fallisce(applied.error());
  if (stato->revision != *applied) return true;
  bool avanzi = false;
  avanzi_invecchiati_scorri(hub, std::chrono::system_clock::now().time_since_epoch(), {}, [&](const fs::path&) {
    avanzi = true;
    return false;
  });
  return avanzi;
}

EsitoVuoto allegati_hub_archivia(Connessione& hub_db, const fs::path& hub, const std::vector<RigaPackage>& righe) {
  for (const auto& [digest, nome] : allegati_riferiti_raccogli(righe)) {
    auto esiste = db::blob_esiste(hub_db, digest);
    if (!esiste) return fallisce(esiste.error());
    if (*esiste) continue;
    auto contenuto = allegato_hub_leggi(hub, digest);
    if (!contenuto) return fallisce(contenuto.error());
    if (!*contenuto) continue;
    if (auto r = db::blob_hash_verifica(hub_db, digest, nome, **contenuto); !r) return r;
  }
  return {};
}

}  // namespace

EsitoVuoto hub_ripara_esegui(const fs::path& hub, const std::function<void(std::chrono::milliseconds)>& attesa) {
  auto blocco = hub_blocca(hub, attesa);
  if (!blocco) return fallisce(blocco.error());
  auto hub_db = copia_hub_apri(hub, [](const fs::path& p) { return progetto_file_apri(p); });
  if (!hub_db) return fallisce(errore_copia_hub(hub, hub_db.error()));
  if (auto r = hub_ripara(hub, *hub_db, *blocco); !r) return fallisce(errore_copia_hub(hub, r.error()));
  return {};
}

std::string nome_applied(std::int64_t revisione, std::string_view package_uid) {
  std::string n = std::to_string(revisione);
  if (n.size() < 10) n.insert(0, 10 - n.size(), '0');
  return n + "_" + std::string(package_uid) + ".json";
}

Esito<std::int64_t> package_hub_registra(const fs::path& hub, std::string_view package_uid,
                                         const std::function<void(std::chrono::milliseconds)>& attesa) {
  const fs::path in = incoming_percorso(hub, package_uid);
  auto blocco = hub_blocca(hub, attesa);
  if (!blocco) {
    // Never ours, the lock let no commit of this package happen: nothing will ever want the file.
    (void)ambiente_file().rimuovi(in);
    return fallisce(blocco.error());
  }
  QRV_PUNTO_GUASTO("lock_acquired");
  bool commesso = false;
  auto esito = [&]() -> Esito<std::int64_t> {
    // Only a commit, under the lock, opens the master copy for writing (migrations and upkeep included).
    auto hub_db = copia_hub_apri(hub, [](const fs::path& p) { return progetto_file_apri(p); });
    if (!hub_db) return fallisce(hub_db.error());
    auto revisione = hub_ripara(hub, *hub_db, *blocco);
    if (!revisione) return fallisce(revisione.error());
    auto testo = file_hub_richiedi(in, PACKAGE_MASSIMO_BYTE);
    if (!testo) return fallisce(testo.error());
    auto firmato = package_firmato_leggi(*testo);
    if (!firmato) return fallisce(errore_crea("sync.malformed_package").con("package", std::string(package_uid)));
    auto segreto = sync_segreto_leggi(*hub_db);
    if (!segreto) return fallisce(segreto.error());
    auto impronta = sync_impronta_leggi(*hub_db);
    if (!impronta) return fallisce(impronta.error());
    if (auto r = package_verifica(*firmato, *segreto, *impronta); !r) return fallisce(r.error());
    const Package& p = firmato->package;
    if (p.meta.packageUid != package_uid) {
      return fallisce(errore_crea("sync.malformed_package").con("package", std::string(package_uid)));
    }
    if (p.meta.baseRevision != *revisione) return fallisce(push_rifiutato(p.meta.baseRevision, *revisione));
    const std::int64_t nuova = *revisione + 1;

    QRV_PUNTO_GUASTO("lock_taken");
    // A holder that stalled past the lock's age limit has lost the lock, and another commit may have
    // changed the master copy since the base check: it answers that, not what its rows would meet there.
    if (auto r = blocco->possesso_verifica(); !r) return fallisce(r.error());
    auto applicato = in_transazione(*hub_db, [&]() -> EsitoVuoto {
      // Dating the lock costs a system call: once a second keeps it far from stale.
      auto toccato = std::chrono::steady_clock::now();
      auto battito = [&] {
        const auto ora = std::chrono::steady_clock::now();
        if (ora - toccato < std::chrono::seconds(1)) return;
        toccato = ora;
        blocco->tocca();
      };
      auto n = righe_package_applica(*hub_db, p.versioni, p.righe, {}, battito);
      if (!n) return fallisce(n.error());
      if (auto r = allegati_hub_archivia(*hub_db, hub, p.righe); !r) return r;
      // The commit's own record: the revision survives a crash before the state write.
      auto r = hub_db->esegui_con(
          "INSERT INTO sync_package (package_uid, base_revision, project_fingerprint, from_user_global_uid, created_at,\n"
          "content_hash, signature, applied_at, hub_revision) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
          {p.meta.packageUid, p.meta.baseRevision, p.meta.projectFingerprint,
           p.meta.fromUserGlobalUid ? ValoreSql(*p.meta.fromUserGlobalUid) : ValoreSql(nullptr), p.meta.createdAt,
           firmato->contentHash, firmato->signature, adesso_rfc3339(), nuova});
      if (!r) return fallisce(r.error());
      return blocco->possesso_verifica();
    });
    if (!applicato) return fallisce(applicato.error());
    commesso = true;
    hub_db = Connessione();
    QRV_PUNTO_GUASTO("hub_committed");

    if (auto r = blocco->possesso_verifica(); !r) return fallisce(r.error());
    if (auto r = sottocartella_hub_crea(hub, "applied"); !r) return fallisce(r.error());
    if (auto r = sposta_senza_sostituire(in, hub / "applied" / nome_applied(nuova, package_uid)); !r) {
      return fallisce(r.error());
    }
    QRV_PUNTO_GUASTO("applied_moved");
    if (auto r = blocco->possesso_verifica(); !r) return fallisce(r.error());
    if (auto r = stato_hub_scrivi(hub, nuova); !r) return fallisce(r.error());
    QRV_PUNTO_GUASTO("state_written");
    return nuova;
  }();
  // Before the COMMIT nothing holds the package; after it the file lets the next commit finish this one.
  if (!esito && !commesso) (void)ambiente_file().rimuovi(in);
  if (!esito) return fallisce(errore_copia_hub(hub, esito.error()));
  return esito;
}

EsitoVuoto push_pendenti_concludi(Connessione& c, const fs::path& hub) {
  auto st = c.prepara("SELECT package_uid FROM sync_package WHERE hub_revision IS NULL AND base_revision IS NOT NULL");
  if (!st) return fallisce(st.error());
  auto pendenti = db::colonna_testi_raccogli(*st);
  if (!pendenti) return fallisce(pendenti.error());
  if (pendenti->empty()) return {};
  auto applied = applied_elenca(hub);
  if (!applied) return fallisce(applied.error());
  for (const auto& uid : *pendenti) {
    auto trovato = std::find_if(applied->begin(), applied->end(), [&](const VoceApplied& v) { return v.package_uid == uid; });
    if (trovato == applied->end()) {
      // A file this user may not see is no proof that the package is gone: its rows would travel twice.
      auto in_arrivo = voce_hub_presente(incoming_percorso(hub, uid), false);
      if (!in_arrivo) return fallisce(in_arrivo.error());
      if (*in_arrivo) continue;
    }
    auto r = in_transazione(c, [&]() -> EsitoVuoto {
      if (trovato == applied->end()) {
        // Never committed: its rows are unpushed again.
        if (auto e = c.esegui_con("UPDATE audit_log SET pushed_in_package = NULL WHERE pushed_in_package = ?1", {uid}); !e) {
          return fallisce(e.error());
        }
        if (auto e = c.esegui_con("DELETE FROM sync_package WHERE package_uid = ?1", {uid}); !e) return fallisce(e.error());
        return {};
      }
      if (auto e = c.esegui_con("UPDATE sync_package SET hub_revision = ?1, applied_at = ?2 WHERE package_uid = ?3",
                                {trovato->revisione, adesso_rfc3339(), uid});
          !e) {
        return fallisce(e.error());
      }
      // The known revision moves only when nothing else came in between; otherwise a pull brings the rest.
      auto collegamento = collegamento_hub_leggi(c);
      if (!collegamento) return fallisce(collegamento.error());
      const std::int64_t nota = *collegamento ? (*collegamento)->last_known_hub_revision : 0;
      if (nota + 1 == trovato->revisione) return sync_ora_registra(c, trovato->revisione, MomentoSync::push);
      return {};
    });
    if (!r) return r;
  }
  return {};
}

Esito<EsitoPush> push_esegui(Connessione& c, const std::string& global_uid,
                             const std::function<void(std::chrono::milliseconds)>& attesa) {
  auto cartella = collegamento_hub_richiedi(c);
  if (!cartella) return fallisce(cartella.error());
  const fs::path hub = *cartella;
  // Before anything of this push reaches the hub: files that the other members could not read would stop them.
  if (auto r = maschera_hub_verifica(hub); !r) return fallisce(r.error());
  if (auto r = push_pendenti_concludi(c, hub); !r) return fallisce(r.error());
  // A push of ours still in `incoming`: a dead commit that the repair finishes, or one whose file the repair
  // removes once it is stale. Until then later rows must not overtake it.
  const char* CONTA_PENDENTI = "SELECT COUNT(*) FROM sync_package WHERE hub_revision IS NULL AND base_revision IS NOT NULL";
  auto pendenti = c.intero(CONTA_PENDENTI);
  if (!pendenti) return fallisce(pendenti.error());
  if (*pendenti > 0) {
    if (auto r = hub_ripara_esegui(hub, attesa); !r) return fallisce(r.error());
    if (auto r = push_pendenti_concludi(c, hub); !r) return fallisce(r.error());
    pendenti = c.intero(CONTA_PENDENTI);
    if (!pendenti) return fallisce(pendenti.error());
    if (*pendenti > 0) return fallisce(errore_crea("sync.hub_busy"));
  }
  auto collegamento = collegamento_hub_leggi(c);
  if (!collegamento) return fallisce(collegamento.error());
  const std::int64_t nota = *collegamento ? (*collegamento)->last_known_hub_revision : 0;

  auto costruite = in_lettura(c, [&] { return package_costruisci(c); });
  if (!costruite) return fallisce(costruite.error());
  Package p;
  p.versioni = std::move(costruite->versioni);
  p.righe = std::move(costruite->righe);
  auto impronta = sync_impronta_leggi(c);
  if (!impronta) return fallisce(impronta.error());
  p.meta = PackageMeta{uuid_v7_genera(), *impronta, nota, global_uid, adesso_rfc3339(), PACKAGE_SCHEMA_VERSION};
  if (p.righe.empty()) {
    // Nothing to send, but a hub that a dead commit or writer left untidy is mended now rather than at the
    // next commit. A lock held by another workstation is no failure: its commit runs the same repair.
    auto da_riparare = hub_da_riparare(hub);
    if (!da_riparare) return fallisce(da_riparare.error());
    if (*da_riparare) {
      if (auto r = hub_ripara_esegui(hub, attesa); !r && r.error().key != "sync.hub_busy") return fallisce(r.error());
    }
    return EsitoPush{};
  }

  // The state file is read before `applied` is listed: a commit files its package before it writes the state,
  // so a state above every committed package means a damaged hub, not a commit in progress.
  auto stato = stato_hub_leggi(hub);
  if (!stato) return fallisce(stato.error());
  auto applied = revisione_applied_massima(hub);
  if (!applied) return fallisce(applied.error());
  if (stato->revision > *applied) return fallisce(errore_crea("sync.hub_inconsistent").con("revision", *applied + 1));
  if (*applied != nota) return fallisce(push_rifiutato(nota, *applied));

  EsitoPush esito{true, std::nullopt, static_cast<std::int64_t>(p.versioni.size()), static_cast<std::int64_t>(p.righe.size()), 0};
  for (const auto& [digest, nome] : allegati_riferiti_raccogli(p.righe)) {
    if (allegato_hub_presente(hub, digest)) continue;
    auto esiste = db::blob_esiste(c, digest);
    if (!esiste) return fallisce(esiste.error());
    if (!*esiste) continue;
    auto contenuto = db::blob_leggi(c, digest);
    if (!contenuto) return fallisce(contenuto.error());
    if (auto r = allegato_hub_scrivi(hub, digest, *contenuto); !r) return fallisce(r.error());
    ++esito.allegati;
  }
  auto segreto = sync_segreto_leggi(c);
  if (!segreto) return fallisce(segreto.error());
  std::int64_t ultimo_seq = 0;
  for (const auto& r : p.righe) ultimo_seq = std::max(ultimo_seq, r.localSeq);
  PackageFirmato firmato = package_firma(std::move(p), *segreto);
  const PackageMeta& meta = firmato.package.meta;
  auto scritto = package_incoming_scrivi(hub, firmato);
  if (!scritto) return fallisce(scritto.error());
  QRV_PUNTO_GUASTO("incoming_written");

  // The local record first: after a crash the rows are never sent twice.
  auto registrato = in_transazione(c, [&]() -> EsitoVuoto {
    auto r = c.esegui_con(
        "INSERT INTO sync_package (package_uid, base_revision, project_fingerprint, from_user_global_uid, created_at,\n"
        "content_hash, signature, applied_at, hub_revision) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, NULL)",
        {meta.packageUid, meta.baseRevision, meta.projectFingerprint, global_uid, meta.createdAt, firmato.contentHash,
         firmato.signature});
    if (!r) return fallisce(r.error());
    return db::audit_log_segna_inviati(c, meta.packageUid, ultimo_seq);
  });
  if (!registrato) {
    (void)ambiente_file().rimuovi(*scritto);
    return fallisce(registrato.error());
  }

  auto nuova = package_hub_registra(hub, meta.packageUid, attesa);
  if (!nuova) {
    // The commit removed its file itself unless the hub holds the package: a lock lost after the COMMIT
    // answers "sync.hub_busy" too, and then the file is what lets the next holder finish the commit.
    // Finishes the record when the commit got through, drops it when nothing holds the package.
    (void)push_pendenti_concludi(c, hub);
    return fallisce(nuova.error());
  }
  QRV_PUNTO_GUASTO("push_local");
  auto concluso = in_transazione(c, [&]() -> EsitoVuoto {
    if (auto e = c.esegui_con("UPDATE sync_package SET hub_revision = ?1, applied_at = ?2 WHERE package_uid = ?3",
                              {*nuova, adesso_rfc3339(), meta.packageUid});
        !e) {
      return fallisce(e.error());
    }
    return sync_ora_registra(c, *nuova, MomentoSync::push);
  });
  if (!concluso) return fallisce(concluso.error());
  esito.nuovaRevisione = *nuova;
  return esito;
}

}  // namespace qrv::sync
