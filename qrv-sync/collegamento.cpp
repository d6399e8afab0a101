// The hub connection record, the sync status and the unsaved-change guard.
#include "qrv-sync/collegamento.h"

#include "qrv-base/tempo.h"
#include "qrv-db/blob.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-db/versioni.h"
#include "qrv-sync/hub.h"
#include "qrv-sync/pubblica.h"

#include <algorithm>

namespace qrv::sync {

// Reads the single `hub_sync_state` row keyed by the project's sync fingerprint. If there is no
// row, the result is an empty optional rather than an error. A failure to read the fingerprint is
// passed straight back. The five selected columns fill the fields of CollegamentoHub in order, and
// the three nullable ones become empty optionals.
Esito<std::optional<CollegamentoHub>> collegamento_hub_leggi(Connessione& c) {
  auto impronta = sync_impronta_leggi(c);
  if (!impronta) return fallisce(impronta.error());
  auto st = c.prepara(
      "SELECT project_fingerprint, hub_folder, last_known_hub_revision, last_push_at, last_pull_at\n"
      "FROM hub_sync_state WHERE project_fingerprint = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({*impronta}); !r) return fallisce(r.error());
  auto p = st->passo();
  if (!p) return fallisce(p.error());
  // A step that yields no row means this fingerprint has no record yet.
  if (!*p) return std::optional<CollegamentoHub>();
  return std::optional<CollegamentoHub>(
      CollegamentoHub{st->testo(0), st->testo_opz(1), st->intero(2), st->testo_opz(3), st->testo_opz(4)});
}

Esito<std::string> collegamento_hub_richiedi(Connessione& c) {
  auto r = collegamento_hub_leggi(c);
  if (!r) return fallisce(r.error());
  // A row whose hub_folder is NULL counts as not connected, the same as no row. For example, a row
  // first created by sync_ora_registra has no folder.
  if (!*r || !(*r)->hub_folder) return fallisce(errore_crea("sync.not_connected"));
  return *(*r)->hub_folder;
}

EsitoVuoto collegamento_hub_registra(Connessione& c, std::string_view cartella, std::int64_t revisione) {
  auto impronta = sync_impronta_leggi(c);
  if (!impronta) return fallisce(impronta.error());
  // This is an upsert. When the row already exists, only the folder and the revision are
  // overwritten, so last_push_at and last_pull_at keep their values. A newly inserted row leaves
  // both times NULL.
  auto r = c.esegui_con(
      "INSERT INTO hub_sync_state (project_fingerprint, hub_folder, last_known_hub_revision) VALUES (?1, ?2, ?3)\n"
      "ON CONFLICT (project_fingerprint) DO UPDATE SET hub_folder = excluded.hub_folder,\n"
      "last_known_hub_revision = excluded.last_known_hub_revision",
      {*impronta, std::string(cartella), revisione});
  if (!r) return fallisce(r.error());
  return {};
}

// It deletes first and then reinserts the saved values. This restores the exact earlier record
// whether or not a row exists now, and an empty `prima` ends with no row at all.
EsitoVuoto collegamento_hub_ripristina(Connessione& c, const std::optional<CollegamentoHub>& prima) {
  auto impronta = sync_impronta_leggi(c);
  if (!impronta) return fallisce(impronta.error());
  if (auto r = c.esegui_con("DELETE FROM hub_sync_state WHERE project_fingerprint = ?1", {*impronta}); !r) {
    return fallisce(r.error());
  }
  if (!prima) return {};
  // Empty optionals are written as SQL NULL, so absent folders and times return as NULL and not as
  // empty text.
  auto nullabile = [](const std::optional<std::string>& t) { return t ? ValoreSql(*t) : ValoreSql(nullptr); };
  auto r = c.esegui_con(
      "INSERT INTO hub_sync_state (project_fingerprint, hub_folder, last_known_hub_revision, last_push_at, last_pull_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      {prima->project_fingerprint, nullabile(prima->hub_folder), prima->last_known_hub_revision,
       nullabile(prima->last_push_at), nullabile(prima->last_pull_at)});
  if (!r) return fallisce(r.error());
  return {};
}

EsitoVuoto cartella_hub_registra(Connessione& c, std::string_view cartella) {
  auto r = collegamento_hub_leggi(c);
  if (!r) return fallisce(r.error());
  // The known revision is carried over from the existing row. With no row it starts at 0: a first
  // connection to folder F records (F, 0).
  return collegamento_hub_registra(c, cartella, *r ? (*r)->last_known_hub_revision : 0);
}

EsitoVuoto sync_ora_registra(Connessione& c, std::int64_t revisione, MomentoSync momento) {
  auto impronta = sync_impronta_leggi(c);
  if (!impronta) return fallisce(impronta.error());
  // The column is one of two constants, never a caller's text.
  static constexpr const char* PUSH =
      "INSERT INTO hub_sync_state (project_fingerprint, last_known_hub_revision, last_push_at) VALUES (?1, ?2, ?3)\n"
      "ON CONFLICT (project_fingerprint) DO UPDATE SET last_known_hub_revision = excluded.last_known_hub_revision,\n"
      "last_push_at = excluded.last_push_at";
  static constexpr const char* PULL =
      "INSERT INTO hub_sync_state (project_fingerprint, last_known_hub_revision, last_pull_at) VALUES (?1, ?2, ?3)\n"
      "ON CONFLICT (project_fingerprint) DO UPDATE SET last_known_hub_revision = excluded.last_known_hub_revision,\n"
      "last_pull_at = excluded.last_pull_at";
  auto r = c.esegui_con(momento == MomentoSync::push ? PUSH : PULL, {*impronta, revisione, adesso_rfc3339()});
  if (!r) return fallisce(r.error());
  return {};
}

EsitoVuoto modifiche_non_salvate_controlla(Connessione& c) {
  auto n = db::modifiche_non_salvate_conta(c);
  if (!n) return fallisce(n.error());
  // Zero dirty rows passes. Any positive count refuses and carries the count in the error.
  if (*n > 0) return fallisce(errore_crea("sync.unsaved_changes").con("count", *n));
  return {};
}

namespace {

// The hub revision a pull can reach. The state file is what the last commit wrote; a state above every
// committed package (edited by hand or damaged) names a revision that no pull reaches, and push and pull
// refuse such a hub, so the status shows the highest committed revision instead. The master copy is read
// only in that case: after a consolidation `applied` alone may hold fewer packages than were committed.
std::int64_t revisione_raggiungibile(const std::filesystem::path& hub, std::int64_t stato) {
  // If `applied` cannot be read, or the state does not exceed it, the state file's revision is
  // used as is.
  auto applied = revisione_applied_massima(hub);
  if (!applied || stato <= *applied) return stato;
  auto hub_db = copia_hub_apri(hub, Connessione::apri_sola_lettura);
  // Any failure to open or read the master copy falls back to the state file's value, so this
  // helper never fails.
  if (!hub_db) return stato;
  auto commessi = package_commessi_leggi(*hub_db);
  if (!commessi) return stato;
  // Worked example: state 12, highest applied 9, last committed package 11 gives min(12, max(9,
  // 11)) = 11. With no committed packages it gives min(12, 9) = 9.
  return std::min(stato, std::max(*applied, commessi->empty() ? std::int64_t{0} : commessi->back().revisione));
}

}  // namespace

Esito<StatoSync> stato_sync_leggi(Connessione& c) {
  auto riga = collegamento_hub_leggi(c);
  if (!riga) return fallisce(riga.error());
  StatoSync s;
  if (*riga) {
    s.revisioneNota = (*riga)->last_known_hub_revision;
    s.ultimoPush = (*riga)->last_push_at;
    s.ultimoPull = (*riga)->last_pull_at;
    if ((*riga)->hub_folder) {
      s.cartella = (*riga)->hub_folder;
      // A hub whose state cannot be read leaves `revisioneHub` empty instead of failing the whole
      // status.
      if (auto h = stato_hub_leggi(*s.cartella)) s.revisioneHub = revisione_raggiungibile(*s.cartella, h->revision);
    }
  }
  // "Connected" follows only from a known folder, matching collegamento_hub_richiedi.
  s.collegato = s.cartella.has_value();
  auto st = c.prepara(
      "SELECT COUNT(*), COUNT(DISTINCT version_uid) FROM audit_log WHERE local_seq IS NOT NULL AND pushed_in_package IS NULL");
  if (!st) return fallisce(st.error());
  // An aggregate without GROUP BY always returns exactly one row, so only an error is checked
  // here.
  auto p = st->passo();
  if (!p) return fallisce(p.error());
  s.commitInAttesa = st->intero(0);
  s.versioniInAttesa = st->intero(1);
  auto sporche = db::modifiche_non_salvate_conta(c);
  if (!sporche) return fallisce(sporche.error());
  s.modificheNonSalvate = *sporche;
  auto mancanti = db::blob_mancanti_elenca(c);
  if (!mancanti) return fallisce(mancanti.error());
  s.allegatiMancanti = static_cast<std::int64_t>(mancanti->size());
  return s;
}

}  // namespace qrv::sync
