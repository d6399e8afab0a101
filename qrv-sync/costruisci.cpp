// The unpushed audit rows as package rows and versions, in portable form.
#include "qrv-sync/costruisci.h"

#include <algorithm>
#include <limits>

#include "qrv-base/json.h"
#include "qrv-base/tempo.h"
#include "qrv-db/entita/chiavi_esterne.h"
#include "qrv-db/versioni.h"
#include "qrv-sync/applica.h"

namespace qrv::sync {

namespace {

// Maps a foreign-key value to the global uid of the row it points to. The table and column names
// come from the ChiaveEsterna, and the value is bound.
Esito<std::optional<std::string>> global_uid_riferito(Connessione& c, const db::ChiaveEsterna& k, std::int64_t valore) {
  auto st = c.prepara("SELECT global_uid FROM " + k.tabella_riferita + " WHERE \"" + k.colonna_riferita + "\" = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({valore}); !r) return fallisce(r.error());
  auto p = st->passo();
  if (!p) return fallisce(p.error());
  // When the row exists, its global_uid is returned, and that value may itself be NULL.
  if (*p) return st->testo_opz(0);
  // The audit log identifies rows by entity_id, so the fallback only applies to references to id
  // or rowid.
  if (k.colonna_riferita != "id" && k.colonna_riferita != "rowid") return std::optional<std::string>();
  // The row is gone here, but the copy that receives the package may still hold it (or hold its delete
  // later in the same package): its identity stays in the audit log.
  auto uid = c.testo_opzionale(
      "SELECT entity_global_uid FROM audit_log WHERE entity = ?1 AND entity_id = ?2 AND entity_global_uid IS NOT NULL\n"
      "ORDER BY id DESC LIMIT 1",
      {k.tabella_riferita, valore});
  if (!uid) return fallisce(uid.error());
  // With no audit trace either, the reference becomes empty, and riga_portabile writes JSON null.
  return *uid ? **uid : std::optional<std::string>();
}

Esito<std::optional<RigaJson>> json_memorizzato_leggi(const std::optional<std::string>& testo) {
  if (!testo) return std::optional<RigaJson>();
  // Unparsable stored JSON fails the whole build instead of dropping a state.
  auto v = json_analizza(*testo);
  if (!v) return fallisce(v.error());
  return std::optional<RigaJson>(RigaJson(*v));
}

// One audit row as a package row: the row's global uid from the audit row, else from the state it names
// (after, or before for a delete), and both states in portable form.
Esito<RigaPackage> riga_package_forma(Connessione& c, std::int64_t seq, std::string versione, const std::string& entita,
                                      std::optional<std::string> guid, std::string azione, std::optional<RigaJson> prima,
                                      std::optional<RigaJson> dopo) {
  if (!guid) {
    // The `after` state is preferred. A delete usually has only `before`.
    const auto& scelta = dopo ? dopo : prima;
    if (scelta && scelta->is_object()) {
      auto g = scelta->find("global_uid");
      if (g != scelta->end() && g->is_string()) guid = g->get<std::string>();
    }
  }
  RigaPackage r{seq, std::move(versione), entita, std::move(guid), std::move(azione), std::nullopt, std::nullopt};
  // Non-object states, such as JSON null, are left out of the package row.
  if (prima && prima->is_object()) {
    auto p = riga_portabile(c, entita, std::move(*prima));
    if (!p) return fallisce(p.error());
    r.before = std::move(*p);
  }
  if (dopo && dopo->is_object()) {
    auto d = riga_portabile(c, entita, std::move(*dopo));
    if (!d) return fallisce(d.error());
    r.after = std::move(*d);
  }
  return r;
}

}  // namespace

// Turns a stored row into a form another copy can apply. It drops the local `id` and replaces
// every integer that is a foreign key with the referenced row's global uid, or with null. Worked
// example: {"id":7,"parent_id":3,"name":"x"}, where parent_id references a row 3 with uid U,
// becomes {"name":"x","parent_id":"U"}.
Esito<RigaJson> riga_portabile(Connessione& c, std::string_view tabella, RigaJson riga) {
  riga.erase("id");
  for (auto it = riga.begin(); it != riga.end(); ++it) {
    auto& v = it.value();
    if (!v.is_number_integer()) continue;
    // Unsigned values above the int64 maximum cannot be local ids, so they are left unchanged.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) continue;
    auto k = db::chiave_esterna_cerca(c, tabella, it.key());
    if (!k) return fallisce(k.error());
    if (!*k) continue;
    auto uid = global_uid_riferito(c, **k, v.get<std::int64_t>());
    if (!uid) return fallisce(uid.error());
    v = *uid ? RigaJson(**uid) : RigaJson(nullptr);
  }
  return riga;
}

Esito<RigheDaInviare> package_costruisci(Connessione& c) {
  struct Letta {
    std::int64_t seq;
    std::string versione, entita;
    std::optional<std::string> guid;
    std::string azione;
    std::optional<std::string> prima, dopo;
  };
  std::vector<Letta> lette;
  {
    // Only unpushed rows with a local sequence are read, ordered by local_seq so the package keeps
    // the order of the changes. A NULL version uid becomes the empty string and is grouped as one
    // version.
    auto st = c.prepara(
        "SELECT local_seq, COALESCE(version_uid, ''), entity, entity_global_uid, action, before_json, after_json "
        "FROM audit_log WHERE local_seq IS NOT NULL AND pushed_in_package IS NULL ORDER BY local_seq");
    if (!st) return fallisce(st.error());
    for (;;) {
      auto p = st->passo();
      if (!p) return fallisce(p.error());
      if (!*p) break;
      lette.push_back({st->intero(0), st->testo(1), st->testo(2), st->testo_opz(3), st->testo(4), st->testo_opz(5),
                       st->testo_opz(6)});
    }
  }
  RigheDaInviare out;
  std::vector<std::string> da_leggere;
  for (auto& l : lette) {
    // A row of any table outside synchronisation fails the whole build.
    if (auto r = entita_sync_verifica(l.entita); !r) return fallisce(r.error());
    auto prima = json_memorizzato_leggi(l.prima);
    if (!prima) return fallisce(prima.error());
    auto dopo = json_memorizzato_leggi(l.dopo);
    if (!dopo) return fallisce(dopo.error());
    // Versions are collected in order of first appearance. The linear search keeps that order and
    // skips duplicates.
    if (std::find(da_leggere.begin(), da_leggere.end(), l.versione) == da_leggere.end()) da_leggere.push_back(l.versione);
    auto r = riga_package_forma(c, l.seq, l.versione, l.entita, l.guid, l.azione, std::move(*prima), std::move(*dopo));
    if (!r) return fallisce(r.error());
    out.righe.push_back(std::move(*r));
  }
  for (const auto& uid : da_leggere) {
    auto st = c.prepara("SELECT created_at, author, author_global_uid, message, kind FROM version WHERE version_uid = ?1");
    if (!st) return fallisce(st.error());
    if (auto r = st->lega_tutti({uid}); !r) return fallisce(r.error());
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    // A version uid with no `version` row, including the empty uid, gets the current time and an
    // empty author and message.
    if (*p) out.versioni.push_back({uid, st->testo(0), st->testo(1), st->testo_opz(2), st->testo(3), st->testo(4)});
    else out.versioni.push_back({uid, adesso_rfc3339(), "", std::nullopt, ""});
  }
  return out;
}

Esito<std::vector<RigaPackage>> righe_non_salvate_costruisci(Connessione& c) {
  auto lette = db::modifiche_non_salvate_leggi(c);
  if (!lette) return fallisce(lette.error());
  std::vector<RigaPackage> out;
  for (auto& m : lette->modifiche) {
    if (auto r = entita_sync_verifica(m.entita); !r) return fallisce(r.error());
    // Unsaved changes take sequence 0 and no version. Their global uid comes only from the states,
    // because none is recorded separately.
    auto r = riga_package_forma(c, 0, "", m.entita, std::nullopt, m.azione, std::move(m.prima), std::move(m.dopo));
    if (!r) return fallisce(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

// Collects attachment digests. A digest is any column whose name ends in "sha256" and whose value
// is 64 hex digits. Each digest maps to the row's file_name, or to empty text; a later row
// overwrites an earlier name for the same digest.
std::map<std::string, std::string> allegati_riferiti_raccogli(const std::vector<RigaPackage>& righe) {
  std::map<std::string, std::string> out;
  auto hex = [](const std::string& s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](unsigned char ch) { return std::isxdigit(ch) != 0; });
  };
  for (const auto& r : righe) {
    // Only `after` states are scanned, so deletes contribute nothing.
    if (!r.after) continue;
    for (auto it = r.after->begin(); it != r.after->end(); ++it) {
      const std::string& k = it.key();
      if (k.size() < 6 || !k.ends_with("sha256") || !it.value().is_string()) continue;
      const auto& digest = it.value().get_ref<const std::string&>();
      if (!hex(digest)) continue;
      auto nome = r.after->find("file_name");
      out[digest] = nome != r.after->end() && nome->is_string() ? nome->get<std::string>() : std::string();
    }
  }
  return out;
}

}  // namespace qrv::sync
