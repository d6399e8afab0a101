// Saved versions and history entries read from `version` and `audit_log`.
#include "app/core/versioni.h"

#include <array>
#include <set>
#include <string_view>

namespace qrv::app {

// Maps the fields to the camelCase keys the screens read.
Json riga_versione_serializza(const RigaVersione& r) {
  Json o = Json::object();
  o["versionUid"] = r.version_uid;
  o["creataIl"] = r.creata_il;
  o["autore"] = r.autore;
  o["messaggio"] = r.messaggio;
  o["origine"] = r.origine;
  o["modifiche"] = r.modifiche;
  o["inviata"] = r.inviata;
  return o;
}

Esito<std::vector<RigaVersione>> versioni_elenca(Connessione& c, std::optional<std::int64_t> limite) {
  auto st = c.prepara(
      "SELECT v.version_uid, v.created_at, v.author, v.message, v.origin,\n"
      "                COUNT(a.id), COALESCE(MIN(a.pushed_in_package IS NOT NULL), 1)\n"
      "         FROM version v LEFT JOIN audit_log a ON a.version_uid = v.version_uid\n"
      "         GROUP BY v.id ORDER BY v.id DESC LIMIT ?1");
  if (!st) return fallisce(st.error());
  // A missing limit becomes VERSIONI_LIMITE_PREDEFINITO. Zero and negative values are bound as
  // they are: SQLite returns no row for 0 and all rows for a negative limit.
  if (auto r = st->lega(1, limite.value_or(VERSIONI_LIMITE_PREDEFINITO)); !r) return fallisce(r.error());
  std::vector<RigaVersione> out;
  while (true) {
    auto riga = st->passo();
    if (!riga) return fallisce(riga.error());
    if (!*riga) break;
    RigaVersione v;
    v.version_uid = st->testo(0);
    v.creata_il = st->testo(1);
    v.autore = st->testo(2);
    v.messaggio = st->testo(3);
    v.origine = st->testo(4);
    v.modifiche = st->intero(5);
    // A version without rows has nothing left to send, although the outer join gives its missing row a
    // "not pushed" mark; a version received from the hub counts as sent whatever its rows say.
    v.inviata = v.modifiche == 0 || st->intero(6) != 0 || v.origine == "pull";
    out.push_back(std::move(v));
  }
  return out;
}

namespace {

// Order matters here. The first key holding text starts the label, and only a later key can follow
// it. So title outranks name, and deviation leads only when no earlier key holds text.
constexpr std::array<std::string_view, 17> CHIAVI_ETICHETTA{
    "hazard_id", "sif_id",     "matrix_id", "study_id",     "scenario_id", "node_number",
    "document_number", "tag_number", "user_uid", "project_code", "title", "name",
    "display_name", "model", "role", "key", "deviation"};

// These columns are left out of the changed fields whatever their values.
constexpr std::array<std::string_view, 6> CAMPI_IDENTITA{"id", "global_uid", "created_at",
                                                         "created_by", "updated_at", "updated_by"};

// Only a non-empty string counts, so a numeric id or an empty title is skipped.
bool chiave_conta(const Json& o, std::string_view k) {
  auto it = o.find(std::string(k));
  return it != o.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

// Null and the empty string compare as the same. Since a missing key reads as null, adding ""
// where nothing was is no change.
bool vuoto(const Json& v) { return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()); }

const Json* oggetto_o_nulla(const Json* v) { return v && v->is_object() ? v : nullptr; }

// A null column gives no image, as on the before side of a create.
std::optional<Json> immagine(const std::optional<std::string>& testo) {
  if (!testo) return std::nullopt;
  // A stored image that does not parse counts as no image: the history must still show.
  auto v = json_analizza(*testo);
  if (!v) return std::nullopt;
  return std::move(*v);
}

}  // namespace

std::string storia_etichetta(const Json* prima, const Json* dopo) {
  // The after image is preferred; a deletion has none, so its before image names the row.
  const Json* o = dopo ? dopo : prima;
  if (!o || !o->is_object()) return "";
  std::size_t i = 0;
  while (i < CHIAVI_ETICHETTA.size() && !chiave_conta(*o, CHIAVI_ETICHETTA[i])) ++i;
  if (i == CHIAVI_ETICHETTA.size()) return "";
  std::string out = (*o)[std::string(CHIAVI_ETICHETTA[i])].get<std::string>();
  if (CHIAVI_ETICHETTA[i] == "deviation") return out;
  // The search resumes after the first hit, so only a later key can complete the label. For
  // example, {"key":"k","deviation":"More Flow"} gives "k — More Flow".
  for (std::size_t j = i + 1; j < CHIAVI_ETICHETTA.size(); ++j) {
    if (chiave_conta(*o, CHIAVI_ETICHETTA[j])) {
      out += " \u2014 ";
      out += (*o)[std::string(CHIAVI_ETICHETTA[j])].get<std::string>();
      break;
    }
  }
  return out;
}

std::vector<CampoModificato> storia_campi(const Json* prima, const Json* dopo) {
  // Anything that is not an object is treated as a missing image.
  prima = oggetto_o_nulla(prima);
  dopo = oggetto_o_nulla(dopo);
  // The set merges the keys of both images and keeps them unique in ascending byte order, which
  // becomes the order of the output.
  std::set<std::string> chiavi;
  for (const Json* img : {prima, dopo}) {
    if (!img) continue;
    for (auto it = img->begin(); it != img->end(); ++it) chiavi.insert(it.key());
  }
  std::vector<CampoModificato> out;
  for (const auto& k : chiavi) {
    bool identita = false;
    for (auto c : CAMPI_IDENTITA) identita = identita || k == c;
    if (identita) continue;
    // A missing image and a missing key both read as null, so a create shows null before every
    // field.
    auto valore = [&](const Json* img) {
      if (!img) return Json(nullptr);
      auto it = img->find(k);
      return it == img->end() ? Json(nullptr) : *it;
    };
    Json p = valore(prima), d = valore(dopo);
    // Json equality is deep, so arrays and objects differ only when their contents do. Pairs where
    // both values are empty are skipped too.
    if (p == d || (vuoto(p) && vuoto(d))) continue;
    out.push_back(CampoModificato{k, std::move(p), std::move(d)});
  }
  return out;
}

// The raw images are parsed here and then dropped; only the label and the changed fields go into
// the entry.
Json voce_storia_serializza(const RigaAudit& r) {
  auto prima = immagine(r.before_json);
  auto dopo = immagine(r.after_json);
  const Json* pp = prima ? &*prima : nullptr;
  const Json* pd = dopo ? &*dopo : nullptr;
  Json o = Json::object();
  o["id"] = r.id;
  o["ts"] = r.ts;
  o["utente"] = r.user;
  o["versionUid"] = r.version_uid ? Json(*r.version_uid) : Json(nullptr);
  o["entity"] = r.entity;
  o["entityId"] = r.entity_id;
  o["entityGlobalUid"] = r.entity_global_uid ? Json(*r.entity_global_uid) : Json(nullptr);
  o["azione"] = r.action;
  o["etichetta"] = storia_etichetta(pp, pd);
  Json campi = Json::array();
  for (auto& c : storia_campi(pp, pd)) {
    Json e = Json::object();
    e["campo"] = c.campo;
    e["prima"] = std::move(c.prima);
    e["dopo"] = std::move(c.dopo);
    campi.push_back(std::move(e));
  }
  o["campi"] = std::move(campi);
  return o;
}

namespace {

// The column order matches the indexes read in voci_leggi.
constexpr std::string_view SELEZIONE_AUDIT =
    "SELECT id, ts, user, version_uid, entity, entity_id, entity_global_uid, action, before_json, after_json "
    "FROM audit_log";

// Binds the values to ?1, ?2 and so on in order, and turns each row into an entry as it is
// stepped. Any prepare, bind or step error drops the entries gathered so far and returns the
// error.
Esito<Json> voci_leggi(Connessione& c, std::string sql, const std::vector<ValoreSql>& valori) {
  auto st = c.prepara(sql);
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti(valori); !r) return fallisce(r.error());
  Json out = Json::array();
  while (true) {
    auto riga = st->passo();
    if (!riga) return fallisce(riga.error());
    if (!*riga) break;
    RigaAudit a;
    a.id = st->intero(0);
    a.ts = st->testo(1);
    a.user = st->testo(2);
    a.version_uid = st->testo_opz(3);
    a.entity = st->testo(4);
    a.entity_id = st->intero(5);
    a.entity_global_uid = st->testo_opz(6);
    a.action = st->testo(7);
    a.before_json = st->testo_opz(8);
    a.after_json = st->testo_opz(9);
    out.push_back(voce_storia_serializza(a));
  }
  return out;
}

}  // namespace

Esito<Json> voci_versione_leggi(Connessione& c, const std::string& version_uid) {
  // An unknown uid matches no row and yields an empty array.
  return voci_leggi(c, std::string(SELEZIONE_AUDIT) + " WHERE version_uid = ?1 ORDER BY id", {version_uid});
}

Esito<Json> voci_entita_leggi(Connessione& c, const std::string& tabella, std::int64_t id) {
  // Only rows whose entity equals the given name as stored in audit_log are returned; id
  // descending puts the latest change first.
  return voci_leggi(c, std::string(SELEZIONE_AUDIT) + " WHERE entity = ?1 AND entity_id = ?2 ORDER BY id DESC",
                    {tabella, id});
}

Json esito_versione_serializza(const std::optional<std::string>& version_uid, std::int64_t versionate,
                               std::int64_t senza_modifiche_nette) {
  Json o = Json::object();
  // When no uid is given, the reply carries null for it.
  o["versionUid"] = version_uid ? Json(*version_uid) : Json(nullptr);
  o["entitaVersionate"] = versionate;
  o["entitaSenzaModificheNette"] = senza_modifiche_nette;
  return o;
}

}  // namespace qrv::app
