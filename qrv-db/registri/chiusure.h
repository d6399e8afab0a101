// Closing an entry of a SIF's operation record: a bypass on its end date, with how late it ended against
// its planned end, and a failure on the day it was dealt with. Both check the user's roles and the date
// before reading anything and write in one transaction.
#pragma once

#include <cstdint>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

struct ChiusuraBypass {
  RigaJson riga;                     // the bypass as stored after closing
  bool oltre_scadenza = false;       // giorni_ritardo > 0
  std::int64_t giorni_ritardo = 0;   // days past the planned end; 0 without one
};

Esito<ChiusuraBypass> bypass_chiudi_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                           std::string_view data);
Esito<RigaJson> guasto_chiudi_esegui(Connessione& c, const Attore& attore, std::int64_t id, std::string_view data);

}  // namespace qrv::db
