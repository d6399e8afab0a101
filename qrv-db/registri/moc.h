// The workflow of modification requests: analysis, approval or rejection, implementation and
// verification. The four columns it writes are protected from the generic update, so this is the only
// way a request changes status. The numbering of requests is moc_numero_prossimo (validazione.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

enum class AzioneMoc { start_analysis, approve, reject, implement, verify };

// Checks the user's roles before reading anything, then applies the action in one transaction and returns
// the row read back. `data` is the implementation date, `note` the verification notes.
Esito<RigaJson> moc_transizione_esegui(Connessione& c, const Attore& attore, std::int64_t id, AzioneMoc azione,
                                       const std::optional<std::string>& data, const std::optional<std::string>& note);

}  // namespace qrv::db
