// Saved versions, the audit log and the history queries.
#include "qrv-db/versioni.h"

#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-base/uuid.h"
#include "qrv-db/entita/registro.h"

namespace qrv::db {

namespace {

// Stands in for secret column values in versioned rows, so neither the project's sync secret nor a
// password hash is ever written to the audit log.
const char* const REDATTO = "<redacted>";

// Structural equality of stored rows: texts byte for byte, integers only equal integers and reals only
// equal reals (1 and 1.0 differ), recursively.
bool strutturalmente_uguali(const RigaJson& a, const RigaJson& b) {
  // Signed and unsigned integers count as one kind here, because the JSON value may hold a
  // non-negative integer in either form.
  auto intero = [](const RigaJson& v) { return v.is_number_integer() || v.is_number_unsigned(); };
  if (intero(a) || intero(b)) {
    if (!intero(a) || !intero(b)) return false;
    if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    // Mixed signed and unsigned are equal only when the signed side is non-negative and has the
    // same magnitude. For example, signed 5 equals unsigned 5, while signed -1 never equals any
    // unsigned value, even though casting it would give 2^64-1.
    if (a.is_number_unsigned() || b.is_number_unsigned()) {
      const RigaJson& u = a.is_number_unsigned() ? a : b;
      const RigaJson& s = a.is_number_unsigned() ? b : a;
      return s.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
    }
    return a.get<std::int64_t>() == b.get<std::int64_t>();
  }
  // Past the integer case, values of different kinds are never equal, so a string never equals
  // null and a real never equals an integer.
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!strutturalmente_uguali(a[i], b[i])) return false;
    }
    return true;
  }
  // Equal sizes plus every key of `a` found in `b` with an equal value mean both objects have the
  // same key set; key order plays no part.
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto jt = b.find(it.key());
      if (jt == b.end() || !strutturalmente_uguali(*it, *jt)) return false;
    }
    return true;
  }
  // What remains (strings, booleans, reals, null) uses the library's own equality.
  return a == b;
}

// Parses a stored row; a damaged text is treated as absent so that one bad row never blocks history.
std::optional<RigaJson> riga_salvata_leggi(const std::optional<std::string>& testo) {
  // A row with no stored text, such as the after side of a delete, reads as absent, just like a
  // damaged one.
  if (!testo) return std::nullopt;
  auto j = json_analizza(*testo);
  if (!j) return std::nullopt;
  return RigaJson(*j);
}

// Yields the member only when the row is an object and the member is a string; a missing or
// non-string member gives none.
std::optional<std::string> testo_opzionale(const std::optional<RigaJson>& riga, const char* campo) {
  if (!riga || !riga->is_object()) return std::nullopt;
  auto it = riga->find(campo);
  if (it == riga->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

ValoreSql testo_o_null(const std::optional<std::string>& t) { return t ? ValoreSql{*t} : ValoreSql{nullptr}; }

}  // namespace

// `versionUid` is null when there were no net changes and so no version was written.
Json esito_versione_json(const EsitoVersione& e) {
  Json j = Json::object();
  j["versionUid"] = e.version_uid ? Json(*e.version_uid) : Json(nullptr);
  j["entitaVersionate"] = e.entita_versionate;
  j["entitaSenzaModificheNette"] = e.entita_senza_modifiche_nette;
  return j;
}

std::string riga_versionata_testo(const RigaJson& riga) { return json_scrivi(riga); }

Esito<std::optional<RigaJson>> riga_per_rowid_leggi(Connessione& c, std::string_view tabella, std::int64_t rowid) {
  // The table name is checked before it is joined into the SQL text, since a table name cannot be
  // a bound parameter.
  if (auto r = tabella_verifica(tabella); !r) return fallisce(r.error());
  auto st = c.prepara("SELECT * FROM " + std::string(tabella) + " WHERE rowid = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({rowid}); !r) return fallisce(r.error());
  // Built under the names the statement has after its step (a kept statement is prepared again when the
  // table changed since), so the secrets below are found by their own names.
  auto righe = righe_json_tutte(*st, false);
  if (!righe) return fallisce(righe.error());
  // No row with that rowid, as when the row was deleted after being marked, gives an empty
  // optional rather than an error.
  if (righe->empty()) return std::optional<RigaJson>{};
  RigaJson riga = std::move(righe->front());
  if (tabella == "project" && riga.contains("sync_secret")) riga["sync_secret"] = REDATTO;
  if (tabella == "user_profile" && riga.contains("password_hash")) riga["password_hash"] = REDATTO;
  return std::optional<RigaJson>{std::move(riga)};
}

Esito<std::int64_t> audit_log_aggiungi(Connessione& c, std::string_view utente,
                                       const std::optional<std::string>& utente_global_uid,
                                       std::string_view version_uid, const ModificaEntita& m) {
  // A delete has no after side, so the row's global id is taken from its before side.
  auto entita_uid = m.dopo ? testo_opzionale(m.dopo, "global_uid") : testo_opzionale(m.prima, "global_uid");
  // `local_seq` is one more than the highest in the log (1 for an empty log).
  // `audit_log_segna_inviati` later marks every unsent row up to a given number.
  auto seq = c.intero("SELECT COALESCE(MAX(local_seq), 0) + 1 FROM audit_log");
  if (!seq) return fallisce(seq.error());
  auto r = c.esegui_con(
      "INSERT INTO audit_log (ts, user, user_global_uid, version_uid, entity, entity_id, entity_global_uid,\n"
      "action, before_json, after_json, local_seq)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
      {adesso_rfc3339(), std::string(utente), testo_o_null(utente_global_uid), std::string(version_uid), m.entita,
       m.entita_id, testo_o_null(entita_uid), m.azione,
       m.prima ? ValoreSql{riga_versionata_testo(*m.prima)} : ValoreSql{nullptr},
       m.dopo ? ValoreSql{riga_versionata_testo(*m.dopo)} : ValoreSql{nullptr}, *seq});
  if (!r) return fallisce(r.error());
  return c.ultimo_rowid();
}

Esito<ModificheNonSalvate> modifiche_non_salvate_leggi(Connessione& c) {
  std::vector<std::pair<std::string, std::int64_t>> segni;
  {
    auto st = c.prepara("SELECT entity, entity_id FROM dirty_entity ORDER BY rowid");
    if (!st) return fallisce(st.error());
    for (;;) {
      auto p = st->passo();
      if (!p) return fallisce(p.error());
      if (!*p) break;
      segni.emplace_back(st->testo(0), st->intero(1));
    }
  }

  ModificheNonSalvate esito;
  auto& modifiche = esito.modifiche;
  for (const auto& [tabella, rowid] : segni) {
    auto dopo = riga_per_rowid_leggi(c, tabella, rowid);
    if (!dopo) return fallisce(dopo.error());
    // The newest audit row of this table and rowid holds the last saved state of the row, which is
    // the "before" side of the net change.
    auto ultimo = c.testo_opzionale(
        "SELECT after_json FROM audit_log WHERE entity = ?1 AND entity_id = ?2 ORDER BY id DESC LIMIT 1",
        {tabella, rowid});
    if (!ultimo) return fallisce(ultimo.error());
    // A last entry that was a delete (null after_json) or that cannot be parsed leaves `prima`
    // empty, so a row present now counts as a create.
    std::optional<RigaJson> prima = *ultimo ? riga_salvata_leggi(**ultimo) : std::nullopt;

    // Absent both before and now, for example created and deleted between two saves, the row has
    // no net change.
    if (!prima && !*dopo) {
      ++esito.entita_senza_modifiche_nette;
    } else if (!prima) {
      modifiche.push_back({tabella, rowid, "create", std::nullopt, *dopo});
    } else if (!*dopo) {
      modifiche.push_back({tabella, rowid, "delete", prima, std::nullopt});
    } else if (strutturalmente_uguali(*prima, **dopo)) {
      ++esito.entita_senza_modifiche_nette;
    } else if (testo_opzionale(prima, "global_uid") != testo_opzionale(*dopo, "global_uid")) {
      // The rowid was reused by a different row (another global id): the old row went away and a new
      // one came, which is never an update of one into the other.
      modifiche.push_back({tabella, rowid, "delete", prima, std::nullopt});
      modifiche.push_back({tabella, rowid, "create", std::nullopt, *dopo});
    } else {
      modifiche.push_back({tabella, rowid, "update", prima, *dopo});
    }
  }
  return esito;
}

namespace {

// Each marked row becomes one audit row under a single new version. The marks are cleared in all
// cases, including when nothing changed, so rows without net change stop being counted.
Esito<EsitoVersione> versione_crea_corpo(Connessione& c, const Attore& attore, std::string_view messaggio) {
  auto lette = modifiche_non_salvate_leggi(c);
  if (!lette) return fallisce(lette.error());
  const std::vector<ModificaEntita>& modifiche = lette->modifiche;
  EsitoVersione esito;
  esito.entita_senza_modifiche_nette = lette->entita_senza_modifiche_nette;
  // With no net change, no version row is written and `version_uid` stays empty.
  if (!modifiche.empty()) {
    std::string uid = uuid_v7_genera();
    auto r = c.esegui_con(
        "INSERT INTO version (version_uid, created_at, author, author_global_uid, message, origin)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, 'locale')",
        {uid, adesso_rfc3339(), attore.nome, attore.global_uid, std::string(testo_trim(messaggio))});
    if (!r) return fallisce(r.error());
    for (const auto& m : modifiche) {
      auto a = audit_log_aggiungi(c, attore.nome, attore.global_uid, uid, m);
      if (!a) return fallisce(a.error());
    }
    esito.version_uid = uid;
    esito.entita_versionate = static_cast<std::int64_t>(modifiche.size());
  }
  // This runs inside the transaction that `versione_crea` opens, together with the inserts above.
  if (auto r = c.esegui("DELETE FROM dirty_entity"); !r) return fallisce(r.error());
  return esito;
}

}  // namespace

Esito<EsitoVersione> versione_crea(Connessione& c, const Attore& attore, std::string_view messaggio) {
  // All of the reading, writing and clearing happens in one transaction on the caller's
  // connection.
  return in_transazione(c, [&] { return versione_crea_corpo(c, attore, messaggio); });
}

// ---- History queries ----

Json voce_versione_json(const VoceVersione& v) {
  Json j = Json::object();
  j["versionUid"] = v.version_uid;
  j["creataIl"] = v.created_at;
  j["autore"] = v.author;
  j["messaggio"] = v.message;
  j["origine"] = v.origin;
  j["tipo"] = v.kind;
  j["modifiche"] = v.modifiche;
  j["inviata"] = v.inviata;
  return j;
}

Json voce_storia_json(const VoceStoria& v) {
  Json campi = Json::array();
  for (const auto& c : v.campi) {
    Json cj = Json::object();
    cj["campo"] = c.campo;
    cj["prima"] = Json(c.prima);
    cj["dopo"] = Json(c.dopo);
    campi.push_back(std::move(cj));
  }
  Json j = Json::object();
  j["id"] = v.id;
  j["ts"] = v.ts;
  j["utente"] = v.user;
  j["versionUid"] = v.version_uid ? Json(*v.version_uid) : Json(nullptr);
  j["entity"] = v.entity;
  j["entityId"] = v.entity_id;
  j["entityGlobalUid"] = v.entity_global_uid ? Json(*v.entity_global_uid) : Json(nullptr);
  j["azione"] = v.action;
  j["etichetta"] = v.etichetta;
  j["campi"] = std::move(campi);
  return j;
}

Esito<std::vector<VoceVersione>> versioni_leggi(Connessione& c, std::int64_t limite) {
  // `COUNT(a.id)` gives 0 for a version with no audit rows. `MIN(pushed_in_package IS NOT NULL)`
  // is 1 only when every joined audit row was pushed. Rows come newest first, at most `limite` of
  // them.
  auto st = c.prepara(
      "SELECT v.version_uid, v.created_at, v.author, v.message, v.origin,\n"
      "COUNT(a.id), COALESCE(MIN(a.pushed_in_package IS NOT NULL), 1), v.kind\n"
      "FROM version v LEFT JOIN audit_log a ON a.version_uid = v.version_uid\n"
      "GROUP BY v.id ORDER BY v.id DESC LIMIT ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({limite}); !r) return fallisce(r.error());
  std::vector<VoceVersione> voci;
  for (;;) {
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (!*p) break;
    // Column 7 holds the kind and column 5 the count of audit rows; the sent flag is set just
    // below.
    VoceVersione v{st->testo(0), st->testo(1), st->testo(2), st->testo(3), st->testo(4), st->testo(7), st->intero(5), false};
    // A version without audit rows has nothing left to send, though the outer join gives its missing row a
    // "not pushed" mark.
    v.inviata = st->intero(6) != 0 || v.origin == "pull" || v.modifiche == 0;
    voci.push_back(std::move(v));
  }
  return voci;
}

// The label comes from the after side, or from the before side for a delete. It joins the first
// two non-empty string members found in CHIAVI order; for example, `hazard_id` "H-1" and `title`
// "Leak" give "H-1", the separator, then "Leak".
std::string riferimenti_chiave_leggi(const std::optional<RigaJson>& prima, const std::optional<RigaJson>& dopo) {
  static const char* const CHIAVI[] = {"hazard_id",       "sif_id",     "matrix_id", "study_id",     "scenario_id",
                                       "node_number",     "document_number", "tag_number", "user_uid", "project_code",
                                       "title",           "name",       "display_name", "model",     "role",
                                       "key",             "deviation"};
  const std::optional<RigaJson>& lato = dopo ? dopo : prima;
  if (!lato || !lato->is_object()) return {};
  std::string primo;
  for (const char* chiave : CHIAVI) {
    auto it = lato->find(chiave);
    // Members that are missing, not strings or empty are skipped and do not use up one of the two
    // places.
    if (it == lato->end() || !it->is_string() || it->get_ref<const std::string&>().empty()) continue;
    if (primo.empty()) {
      primo = it->get<std::string>();
    } else {
      return primo + " \xE2\x80\x94 " + it->get<std::string>();
    }
  }
  // With a single key found, the label is just that value; with none, it is empty.
  return primo;
}

// Compares the union of both sides' member names, sorted and without duplicates, so fields are
// listed by name. A member missing on one side compares as null.
std::vector<CampoModificato> campi_modificati(const std::optional<RigaJson>& prima, const std::optional<RigaJson>& dopo) {
  // A static null, so that `membro` can return a reference that stays valid after it returns.
  static const RigaJson NULLO = nullptr;
  std::vector<std::string> nomi;
  for (const auto* lato : {&prima, &dopo}) {
    if (*lato && (*lato)->is_object()) {
      for (auto it = (*lato)->begin(); it != (*lato)->end(); ++it) nomi.push_back(it.key());
    }
  }
  std::sort(nomi.begin(), nomi.end());
  nomi.erase(std::unique(nomi.begin(), nomi.end()), nomi.end());
  auto membro = [](const std::optional<RigaJson>& lato, const std::string& nome) -> const RigaJson& {
    if (!lato || !lato->is_object()) return NULLO;
    auto it = lato->find(nome);
    return it == lato->end() ? NULLO : *it;
  };
  // Null and the empty string count as the same, so a field going from "" to null, or the reverse,
  // is not listed as changed.
  auto vuoto = [](const RigaJson& v) { return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()); };
  std::vector<CampoModificato> campi;
  for (const auto& nome : nomi) {
    // Identity and bookkeeping columns are left out of the changed fields.
    if (nome == "id" || nome == "global_uid" || nome == "created_at" || nome == "created_by" ||
        nome == "updated_at" || nome == "updated_by") {
      continue;
    }
    const RigaJson& a = membro(prima, nome);
    const RigaJson& b = membro(dopo, nome);
    if (strutturalmente_uguali(a, b) || (vuoto(a) && vuoto(b))) continue;
    campi.push_back({nome, a, b});
  }
  return campi;
}

namespace {

// `condizione` is appended to the SQL text as it is; the callers pass fixed text with placeholders
// and bind the values separately.
Esito<std::vector<VoceStoria>> storia_leggi(Connessione& c, const std::string& condizione,
                                            const std::vector<ValoreSql>& valori) {
  auto st = c.prepara(
      "SELECT id, ts, user, version_uid, entity, entity_id, entity_global_uid, action, before_json, after_json "
      "FROM audit_log" +
      condizione);
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti(valori); !r) return fallisce(r.error());
  std::vector<VoceStoria> voci;
  for (;;) {
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (!*p) break;
    // Damaged stored JSON reads as absent, so the entry still appears, only with fewer or no
    // changed fields.
    auto prima = riga_salvata_leggi(st->testo_opz(8));
    auto dopo = riga_salvata_leggi(st->testo_opz(9));
    VoceStoria v;
    v.id = st->intero(0);
    v.ts = st->testo(1);
    v.user = st->testo(2);
    v.version_uid = st->testo_opz(3);
    v.entity = st->testo(4);
    v.entity_id = st->intero(5);
    v.entity_global_uid = st->testo_opz(6);
    v.action = st->testo(7);
    v.etichetta = riferimenti_chiave_leggi(prima, dopo);
    v.campi = campi_modificati(prima, dopo);
    voci.push_back(std::move(v));
  }
  return voci;
}

}  // namespace

Esito<std::vector<VoceStoria>> versione_storia_leggi(Connessione& c, std::string_view version_uid) {
  // Audit ids ascend in insertion order, so this gives the version's changes oldest first.
  return storia_leggi(c, " WHERE version_uid = ?1 ORDER BY id", {std::string(version_uid)});
}

Esito<std::vector<VoceStoria>> entita_storia_leggi(Connessione& c, std::string_view tabella, std::int64_t id) {
  // The same rowid of a table can have held different rows over time, each with its own global id;
  // all of them are listed here.
  return storia_leggi(c, " WHERE entity = ?1 AND entity_id = ?2 ORDER BY id DESC", {std::string(tabella), id});
}

// Counts marks, not net changes, so it can be higher than the number a save would actually record.
Esito<std::int64_t> modifiche_non_salvate_conta(Connessione& c) { return c.intero("SELECT COUNT(*) FROM dirty_entity"); }

EsitoVuoto audit_log_segna_inviati(Connessione& c, std::string_view package_uid, std::int64_t local_seq) {
  // Only rows not yet pushed are stamped, so a row keeps the first package it went out in. For
  // example, `local_seq` 10 stamps every unsent row numbered 1 to 10.
  auto r = c.esegui_con("UPDATE audit_log SET pushed_in_package = ?1 WHERE pushed_in_package IS NULL AND local_seq <= ?2",
                        {std::string(package_uid), local_seq});
  if (!r) return fallisce(r.error());
  return {};
}

}  // namespace qrv::db
