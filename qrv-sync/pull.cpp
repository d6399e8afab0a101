// Applying a pull: the choices, the rows kept out or put back, the snapshots, the row application, the
// recording of the kept local sides, the attachments, and the new known revision.
#include "qrv-sync/pull.h"

#include <algorithm>
#include <set>

#include "qrv-base/json.h"
#include "qrv-base/tempo.h"
#include "qrv-base/uuid.h"
#include "qrv-db/blob.h"
#include "qrv-db/entita/chiavi_esterne.h"
#include "qrv-db/sif/verifica.h"
#include "qrv-db/versioni.h"
#include "qrv-sync/applica.h"
#include "qrv-sync/collegamento.h"
#include "qrv-sync/costruisci.h"
#include "qrv-sync/hub.h"
#include "qrv-sync/pacchetti.h"
#include "qrv-sync/push.h"
#include "qrv-sync/punto_guasto.h"

namespace qrv::sync {

namespace fs = std::filesystem;

namespace {

using IndiceRighe = std::map<ChiaveRiga, std::vector<const RigaPackage*>>;

// The rows of each key, in list order; only keys in `chiavi` when it is given.
IndiceRighe righe_per_chiave(const std::vector<RigaPackage>& righe, const Istantanee* chiavi = nullptr) {
  IndiceRighe out;
  for (const auto& r : righe) {
    if (!r.entityGlobalUid) continue;
    ChiaveRiga k{r.entity, *r.entityGlobalUid};
    if (chiavi && !chiavi->contains(k)) continue;
    out[std::move(k)].push_back(&r);
  }
  return out;
}

const std::vector<const RigaPackage*>& righe_di(const IndiceRighe& indice, const ChiaveRiga& k) {
  static const std::vector<const RigaPackage*> NESSUNA;
  auto it = indice.find(k);
  return it == indice.end() ? NESSUNA : it->second;
}

std::optional<RigaJson> senza_campi_aggiornamento(std::optional<RigaJson> s) {
  if (s && s->is_object()) {
    s->erase("updated_at");
    s->erase("updated_by");
  }
  return s;
}

bool stati_uguali(const std::optional<RigaJson>& a, const std::optional<RigaJson>& b) {
  if (!a || !b) return !a && !b;
  return json_uguali(*a, *b);
}

// What the local deletes do on the hub to the expected states of rows that reference the deleted rows:
// a CASCADE reference removes the row (and so on down), a SET NULL one empties the column.
void effetti_eliminazioni(std::map<ChiaveRiga, std::optional<RigaJson>>& attesi, std::set<ChiaveRiga> eliminate,
                          const IndiceRiferimenti& indice) {
  for (bool cambiato = true; cambiato;) {
    cambiato = false;
    for (auto& [k, e] : attesi) {
      if (!e || !e->is_object()) continue;
      if (auto it = indice.annullabili.find(k.first); it != indice.annullabili.end()) {
        for (const auto& fk : it->second) {
          auto v = e->find(fk.colonna);
          if (v != e->end() && v->is_string() && eliminate.contains({fk.tabella_riferita, v->get<std::string>()})) {
            *v = nullptr;
          }
        }
      }
      auto it = indice.vincolanti.find(k.first);
      if (it == indice.vincolanti.end()) continue;
      for (const auto& fk : it->second) {
        auto v = e->find(fk.colonna);
        if (fk.azione_eliminazione != "CASCADE" || v == e->end() || !v->is_string()) continue;
        if (!eliminate.contains({fk.tabella_riferita, v->get<std::string>()})) continue;
        e.reset();
        eliminate.insert(k);
        cambiato = true;
        break;
      }
    }
  }
}

// A portable state back in local form: references found locally become their local ids, the others keep
// their global uid.
Esito<RigaJson> stato_locale(Connessione& c, const std::string& tabella, RigaJson stato) {
  for (auto it = stato.begin(); it != stato.end(); ++it) {
    if (!it->is_string()) continue;
    auto k = db::chiave_esterna_cerca(c, tabella, it.key());
    if (!k) return fallisce(k.error());
    if (!*k) continue;
    auto locale = riferimento_locale_cerca(c, **k, it->get<std::string>());
    if (!locale) return fallisce(locale.error());
    if (*locale) *it = **locale;
  }
  return stato;
}

}  // namespace

Esito<IstantaneaRiga> istantanea_locale_leggi(Connessione& c, std::string_view tabella, std::string_view global_uid) {
  auto rowid = rowid_per_global_uid_leggi(c, tabella, global_uid);
  if (!rowid) return fallisce(rowid.error());
  if (!*rowid) return IstantaneaRiga{};
  auto riga = db::riga_per_rowid_leggi(c, tabella, **rowid);
  if (!riga) return fallisce(riga.error());
  if (!*riga || !(*riga)->is_object()) return IstantaneaRiga{*rowid, std::nullopt};
  auto portabile = riga_portabile(c, tabella, std::move(**riga));
  if (!portabile) return fallisce(portabile.error());
  return IstantaneaRiga{*rowid, std::move(*portabile)};
}

std::optional<RigaJson> stato_riproduci(std::optional<RigaJson> stato, const std::vector<const RigaPackage*>& righe) {
  for (const RigaPackage* r : righe) {
    if (r->action == "delete") {
      stato.reset();
    } else if (r->after && !r->after->is_null()) {
      if (!stato) {
        stato = *r->after;
        continue;
      }
      for (auto& [k, v] : campi_cambiati(*r)) (*stato)[k] = std::move(v);
    }
  }
  return stato;
}

Esito<std::uint64_t> risoluzioni_applica(Connessione& c, const db::Attore& attore, const Istantanee& istantanee,
                                         const std::vector<RigaPackage>& locali, const std::vector<RigaPackage>& arrivo,
                                         std::set<ChiaveRiga>* registrate, const std::set<ChiaveRiga>* tenute) {
  if (istantanee.empty()) return std::uint64_t{0};
  const IndiceRighe mie = righe_per_chiave(locali, &istantanee), loro = righe_per_chiave(arrivo, &istantanee);
  std::map<ChiaveRiga, std::optional<RigaJson>> attesi;
  for (const auto& [k, s] : istantanee) {
    attesi[k] = stato_riproduci(stato_riproduci(s.riga, righe_di(loro, k)), righe_di(mie, k));
  }
  auto chiavi = db::chiavi_esterne_leggi(c);
  if (!chiavi) return fallisce(chiavi.error());
  std::set<ChiaveRiga> eliminate;
  for (const auto& [k, s] : riepiloghi_costruisci(locali)) {
    if (s.eliminata) eliminate.insert(k);
  }
  effetti_eliminazioni(attesi, std::move(eliminate), indice_riferimenti(**chiavi));

  std::optional<std::string> versione;
  for (const auto& [k, atteso] : attesi) {
    const auto& [tabella, uid] = k;
    auto rowid = rowid_per_global_uid_leggi(c, tabella, uid);
    if (!rowid) return fallisce(rowid.error());
    std::optional<RigaJson> letta, corrente;
    if (*rowid) {
      auto r = db::riga_per_rowid_leggi(c, tabella, **rowid);
      if (!r) return fallisce(r.error());
      letta = std::move(*r);
      if (letta && letta->is_object()) {
        auto p = riga_portabile(c, tabella, *letta);
        if (!p) return fallisce(p.error());
        corrente = std::move(*p);
      }
    }
    if (stati_uguali(senza_campi_aggiornamento(atteso), senza_campi_aggiornamento(corrente))) {
      // A kept row whose state the local rows already carry is still recorded (as an update to the same
      // state), so that it reaches the other workstations as kept; a row absent on both sides is not.
      if (!tenute || !tenute->contains(k) || !atteso || !letta) continue;
    }
    db::ModificaEntita m;
    m.entita = tabella;
    if (atteso) {
      auto prima = stato_locale(c, tabella, *atteso);
      if (!prima) return fallisce(prima.error());
      m.prima = std::move(*prima);
    }
    m.dopo = letta;
    m.azione = !atteso ? "create" : !letta ? "delete" : "update";
    const auto& istantanea = istantanee.at(k);
    m.entita_id = *rowid ? **rowid : istantanea.rowid.value_or(0);
    if (!versione) {
      versione = uuid_v7_genera();
      auto r = c.esegui_con(
          "INSERT INTO version (version_uid, created_at, author, author_global_uid, message, origin, kind)\n"
          "VALUES (?1, ?2, ?3, ?4, ?5, 'locale', ?6)",
          {*versione, adesso_rfc3339(), attore.nome, attore.global_uid, std::string(MESSAGGIO_RISOLUZIONE),
           std::string(db::TIPO_VERSIONE_RISOLUZIONE)});
      if (!r) return fallisce(r.error());
    }
    if (auto r = db::audit_log_aggiungi(c, attore.nome, attore.global_uid, *versione, m); !r) return fallisce(r.error());
    if (registrate) registrate->insert(k);
  }
  return std::uint64_t{versione ? 1u : 0u};
}

EsitoVuoto allegato_blob_inserisci(Connessione& c, std::string_view digest, std::string_view mime, std::string_view contenuto) {
  if (db::sha256_hex(contenuto) != digest) {
    return fallisce(errore_crea("file.hash_mismatch").con("sha256", std::string(digest)));
  }
  auto r = c.esegui_con("INSERT OR IGNORE INTO blob (sha256, size, mime, content, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                        {std::string(digest), static_cast<std::int64_t>(contenuto.size()), std::string(mime),
                         Byte(contenuto.begin(), contenuto.end()), adesso_rfc3339()});
  if (!r) return fallisce(r.error());
  return {};
}

Esito<std::uint64_t> allegati_hub_copia(Connessione& c, const fs::path& hub, const std::map<std::string, std::string>& riferiti) {
  auto mancanti = db::blob_mancanti_elenca(c);
  if (!mancanti) return fallisce(mancanti.error());
  std::uint64_t copiati = 0;
  std::optional<Connessione> copia_hub;
  for (const auto& digest : *mancanti) {
    auto file = allegato_hub_leggi(hub, digest);
    if (!file) return fallisce(file.error());
    if (*file) {
      auto nome = riferiti.find(digest);
      if (auto r = allegato_blob_inserisci(c, digest, db::mime_da_estensione(nome == riferiti.end() ? "" : nome->second), **file);
          !r) {
        return fallisce(r.error());
      }
      ++copiati;
      continue;
    }
    auto sul_hub = [&](const ErroreApp& e) { return fallisce(errore_copia_hub(hub, e)); };
    if (!copia_hub) {
      auto h = copia_hub_apri(hub, Connessione::apri_sola_lettura);
      if (!h) return sul_hub(h.error());
      copia_hub = std::move(*h);
    }
    auto st = copia_hub->prepara("SELECT mime, content FROM blob WHERE sha256 = ?1");
    if (!st) return sul_hub(st.error());
    if (auto r = st->lega_tutti({digest}); !r) return sul_hub(r.error());
    auto p = st->passo();
    if (!p) return sul_hub(p.error());
    if (!*p) continue;
    const Byte contenuto = st->blob(1);
    if (auto r = allegato_blob_inserisci(c, digest, st->testo(0), std::string(contenuto.begin(), contenuto.end())); !r) {
      return fallisce(r.error());
    }
    ++copiati;
  }
  return copiati;
}

namespace {

// What the user's choices make of the conflicts.
struct Scelte {
  FiltroApplicazione filtro;
  std::set<ChiaveRiga> rivivono;    // deleted here, kept by the choice of the hub's side
  std::set<ChiaveRiga> muoiono;     // deleted on the hub, let go by the choice of the hub's side
  std::vector<ConflittoSync> irrisolti;
};

Scelte scelte_leggi(const std::vector<ConflittoSync>& conflitti, const std::vector<Risoluzione>& risoluzioni,
                    const std::vector<EntitaEsclusa>& escludi) {
  Scelte s;
  for (const auto& e : escludi) s.filtro.escluse.emplace(e.entity, e.entity_global_uid);
  std::set<ChiaveRiga> tenute;
  for (const auto& c : conflitti) {
    const ChiaveRiga k{c.entity, c.entity_global_uid};
    if (s.filtro.escluse.contains(k)) continue;
    const auto* campo = std::get_if<ConflittoCampoDiverso>(&c.tipo);
    auto scelta = std::find_if(risoluzioni.begin(), risoluzioni.end(), [&](const Risoluzione& r) {
      if (r.entity != c.entity || r.entity_global_uid != c.entity_global_uid) return false;
      return campo ? r.campo == campo->campo : !r.campo.has_value();
    });
    if (scelta == risoluzioni.end()) {
      s.irrisolti.push_back(c);
      continue;
    }
    const bool mio = scelta->lato == LatoConflitto::mio;
    if (campo) {
      if (mio) s.filtro.campi_mio.emplace(c.entity, c.entity_global_uid, campo->campo);
    } else if (std::holds_alternative<ConflittoRigaIntera>(c.tipo)) {
      if (mio) tenute.insert(k);
      else s.filtro.righe_loro.insert(k);
    } else if (mio) {
      tenute.insert(k);
    } else if (std::get<ConflittoEliminaVsModifica>(c.tipo).lato_elimina == LatoConflitto::loro) {
      s.muoiono.insert(k);
    } else {
      s.rivivono.insert(k);
    }
  }
  s.filtro.escluse.insert(tenute.begin(), tenute.end());
  return s;
}

// Incoming rows that need a row kept out and absent here are kept out too, and so on down.
EsitoVuoto escluse_estendi(Connessione& c, const IndiceRiferimenti& indice, const std::vector<RigaPackage>& arrivo,
                           std::set<ChiaveRiga>& escluse) {
  if (escluse.empty()) return {};
  std::map<ChiaveRiga, bool> assente;
  auto manca = [&](const ChiaveRiga& k) -> Esito<bool> {
    if (auto it = assente.find(k); it != assente.end()) return it->second;
    auto r = rowid_per_global_uid_leggi(c, k.first, k.second);
    if (!r) return fallisce(r.error());
    return assente[k] = !r->has_value();
  };
  std::set<ChiaveRiga> radici;
  for (const auto& k : escluse) {
    auto m = manca(k);
    if (!m) return fallisce(m.error());
    if (*m) radici.insert(k);
  }
  for (auto& k : dipendenti_vincolati(indice, arrivo, radici)) escluse.insert(std::move(k));
  return {};
}

// The rows a local delete of the reviving rows took with it (CASCADE, down the chain), with the reviving
// rows themselves, each as a create of the state its last local delete row saw. Rows the hub's rows touch
// come back from those instead, and rows kept out stay out.
std::vector<RigaPackage> ripristino_costruisci(const std::vector<RigaPackage>& locali, const std::vector<RigaPackage>& arrivo,
                                               const IndiceRiferimenti& indice, const std::set<ChiaveRiga>& rivivono,
                                               const std::set<ChiaveRiga>& escluse) {
  std::vector<RigaPackage> out;
  if (rivivono.empty()) return out;
  std::map<ChiaveRiga, const RigaPackage*> eliminate;
  for (const auto& r : locali) {
    if (!r.entityGlobalUid) continue;
    ChiaveRiga k{r.entity, *r.entityGlobalUid};
    if (r.action == "delete" && r.before && r.before->is_object()) eliminate[k] = &r;
    else if (r.action == "create") eliminate.erase(k);
  }
  std::set<ChiaveRiga> toccate_hub;
  for (const auto& r : arrivo) {
    if (r.entityGlobalUid) toccate_hub.emplace(r.entity, *r.entityGlobalUid);
  }
  std::set<ChiaveRiga> tornano = rivivono;
  std::vector<ChiaveRiga> ordine(rivivono.begin(), rivivono.end());
  for (bool crescita = true; crescita;) {
    crescita = false;
    for (const auto& [k, r] : eliminate) {
      if (tornano.contains(k) || escluse.contains(k)) continue;
      auto it = indice.vincolanti.find(k.first);
      if (it == indice.vincolanti.end()) continue;
      for (const auto& fk : it->second) {
        auto v = r->before->find(fk.colonna);
        if (fk.azione_eliminazione != "CASCADE" || v == r->before->end() || !v->is_string()) continue;
        if (!tornano.contains({fk.tabella_riferita, v->get<std::string>()})) continue;
        tornano.insert(k);
        ordine.push_back(k);
        crescita = true;
        break;
      }
    }
  }
  for (const auto& k : ordine) {
    auto it = eliminate.find(k);
    if (it == eliminate.end() || toccate_hub.contains(k)) continue;
    RigaPackage r;
    r.entity = k.first;
    r.entityGlobalUid = k.second;
    r.action = "create";
    r.after = *it->second->before;
    out.push_back(std::move(r));
  }
  return out;
}

// The pull inside its write transaction; the caller commits, or rolls back on failure. An answer with
// conflicts left open has written nothing.
Esito<EsitoPull> pull_applica_sotto_blocco(Connessione& c, const db::Attore& attore,
                                           const std::vector<Risoluzione>& risoluzioni,
                                           const std::vector<EntitaEsclusa>& escludi) {
  if (auto r = modifiche_non_salvate_controlla(c); !r) return fallisce(r.error());
  auto hub = pacchetti_hub_leggi(c);
  if (!hub) return fallisce(hub.error());
  auto collegamento = collegamento_hub_leggi(c);
  if (!collegamento) return fallisce(collegamento.error());
  const std::int64_t nota = *collegamento ? (*collegamento)->last_known_hub_revision : 0;
  EsitoPull esito;
  if (hub->revisioneLetta <= nota) return esito;

  auto chiavi = db::chiavi_esterne_leggi(c);
  if (!chiavi) return fallisce(chiavi.error());
  const IndiceRiferimenti indice = indice_riferimenti(**chiavi);
  const auto conflitti = conflitti_rileva(hub->righeLocali, hub->righe, indice);
  Scelte scelte = scelte_leggi(conflitti, risoluzioni, escludi);
  if (!scelte.irrisolti.empty()) {
    esito.conflitti = std::move(scelte.irrisolti);
    return esito;
  }
  auto& escluse = scelte.filtro.escluse;
  if (auto r = escluse_estendi(c, indice, hub->righe, escluse); !r) return fallisce(r.error());
  const std::vector<RigaPackage> ripristino =
      ripristino_costruisci(hub->righeLocali, hub->righe, indice, scelte.rivivono, escluse);
  const std::vector<ChiaveRiga> da_togliere = dipendenti_vincolati(indice, hub->righeLocali, scelte.muoiono);

  // Every row whose end state the pull decides against one side: the rows both sides changed, the rows
  // kept out, and the rows that a kept or let-go delete involves.
  std::set<ChiaveRiga> coinvolte(escluse.begin(), escluse.end());
  std::set<ChiaveRiga> in_arrivo;
  {
    std::set<ChiaveRiga> mie;
    for (const auto& r : hub->righeLocali) {
      if (r.entityGlobalUid) mie.emplace(r.entity, *r.entityGlobalUid);
    }
    for (const auto& r : hub->righe) {
      if (!r.entityGlobalUid) continue;
      in_arrivo.emplace(r.entity, *r.entityGlobalUid);
      if (mie.contains({r.entity, *r.entityGlobalUid})) coinvolte.emplace(r.entity, *r.entityGlobalUid);
    }
  }
  coinvolte.insert(scelte.rivivono.begin(), scelte.rivivono.end());
  coinvolte.insert(scelte.muoiono.begin(), scelte.muoiono.end());
  coinvolte.insert(da_togliere.begin(), da_togliere.end());
  for (const auto& r : ripristino) coinvolte.emplace(r.entity, *r.entityGlobalUid);
  for (auto& k : dipendenti_vincolati(indice, hub->righe, scelte.rivivono)) coinvolte.insert(std::move(k));
  // Every row kept out of something incoming is recorded as kept, even where this side's own unpushed
  // rows already carry its state: the other workstations learn that the row was kept, not just changed.
  std::set<ChiaveRiga> tenute;
  for (const auto& k : escluse) {
    if (in_arrivo.contains(k)) tenute.insert(k);
  }

  const std::int64_t nuova = hub->revisioneLetta;
  Istantanee istantanee;
  for (const auto& k : coinvolte) {
    auto s = istantanea_locale_leggi(c, k.first, k.second);
    if (!s) return fallisce(s.error());
    istantanee.emplace(k, std::move(*s));
  }
  // Local rows that need a row the hub deleted go before it, the ones needing them first.
  for (auto it = da_togliere.rbegin(); it != da_togliere.rend(); ++it) {
    auto rowid = rowid_per_global_uid_leggi(c, it->first, it->second);
    if (!rowid) return fallisce(rowid.error());
    if (!*rowid) continue;
    if (auto r = c.esegui_con("DELETE FROM " + it->first + " WHERE rowid = ?1", {**rowid}); !r) return fallisce(r.error());
  }
  auto applicate = righe_pull_applica(c, hub->versioni, hub->righe, ripristino, scelte.filtro);
  if (!applicate) return fallisce(applicate.error());
  esito.righeApplicate = *applicate;
  std::set<ChiaveRiga> registrate;
  auto versioni = risoluzioni_applica(c, attore, istantanee, hub->righeLocali, hub->righe, &registrate, &tenute);
  if (!versioni) return fallisce(versioni.error());
  esito.versioniRisoluzione = *versioni;
  esito.righeTenute = static_cast<std::uint64_t>(
      std::count_if(registrate.begin(), registrate.end(), [&](const ChiaveRiga& k) { return escluse.contains(k); }));
  auto allegati = allegati_hub_copia(c, hub->cartella, allegati_riferiti_raccogli(hub->righe));
  if (!allegati) return fallisce(allegati.error());
  esito.allegatiCopiati = *allegati;
  auto normalizzate = db::verifica_corrente_normalizza(c);
  if (!normalizzate) return fallisce(normalizzate.error());
  esito.verificheNormalizzate = static_cast<std::uint64_t>(*normalizzate);
  if (auto r = sync_ora_registra(c, nuova, MomentoSync::pull); !r) return fallisce(r.error());
  QRV_PUNTO_GUASTO("pull_commit");
  esito.pacchettiApplicati = hub->pacchetti.size();
  esito.nuovaRevisione = nuova;
  return esito;
}

}  // namespace

Esito<EsitoPull> pull_applica(Connessione& c, const db::Attore& attore, const std::vector<Risoluzione>& risoluzioni,
                              const std::vector<EntitaEsclusa>& escludi) {
  if (auto r = modifiche_non_salvate_controlla(c); !r) return fallisce(r.error());
  auto cartella = collegamento_hub_richiedi(c);
  if (!cartella) return fallisce(cartella.error());
  // A push of ours that reached the hub without its local record is finished first, so that its rows are
  // no longer counted as local changes.
  if (auto r = push_pendenti_concludi(c, *cartella); !r) return fallisce(r.error());
  // Everything from the unsaved-change guard on is decided under the project's write lock: an edit that
  // another process commits before the lock is taken is refused as unsaved or met as a conflict, and one
  // that comes later waits and then applies to the pulled rows.
  return in_transazione(c, [&] { return pull_applica_sotto_blocco(c, attore, risoluzioni, escludi); });
}

}  // namespace qrv::sync
