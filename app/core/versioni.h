// Reading saved versions and the audit log for the history screens: the list of versions, the entries of
// one version or of one row, and the two values derived for people from the stored row images (a short
// label of the row and the list of changed fields). The images themselves are never sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-base/sqlite.h"

namespace qrv::app {

struct RigaVersione {
  std::string version_uid, creata_il, autore, messaggio, origine;
  std::int64_t modifiche = 0;
  bool inviata = false;
};
Json riga_versione_serializza(const RigaVersione& r);

// Without a limit at most 500 versions, newest first; 0 gives none, a negative limit gives all.
inline constexpr std::int64_t VERSIONI_LIMITE_PREDEFINITO = 500;
Esito<std::vector<RigaVersione>> versioni_elenca(Connessione& c, std::optional<std::int64_t> limite);

// One row of `audit_log` as stored.
struct RigaAudit {
  std::int64_t id = 0;
  std::string ts, user;
  std::optional<std::string> version_uid;
  std::string entity;
  std::int64_t entity_id = 0;
  std::optional<std::string> entity_global_uid;
  std::string action;
  std::optional<std::string> before_json, after_json;
};

struct CampoModificato {
  std::string campo;
  Json prima, dopo;
};

// The label of a row image: the first key of a fixed list that holds a non-empty text, joined with " — "
// to the next such key; empty when none counts.
std::string storia_etichetta(const Json* prima, const Json* dopo);
// The fields that differ between the two images, in ascending byte order, identity and author columns aside.
std::vector<CampoModificato> storia_campi(const Json* prima, const Json* dopo);

// {"id","ts","utente","versionUid","entity","entityId","entityGlobalUid","azione","etichetta","campi"}
Json voce_storia_serializza(const RigaAudit& riga);

// The entries of one version in the order of their ids; an unknown uid gives none.
Esito<Json> voci_versione_leggi(Connessione& c, const std::string& version_uid);
// The saved history of one row, newest first.
Esito<Json> voci_entita_leggi(Connessione& c, const std::string& tabella, std::int64_t id);

// The reply of a save: {"versionUid","entitaVersionate","entitaSenzaModificheNette"}.
Json esito_versione_serializza(const std::optional<std::string>& version_uid, std::int64_t versionate,
                               std::int64_t senza_modifiche_nette);

}  // namespace qrv::app
