// The account list of the open project as the user screens show it: every user with the roles they hold.
#pragma once

#include <vector>

#include "app/core/record_risposte.h"
#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"

namespace qrv::app {

// All rows of user_profile ordered by display name without regard to ASCII letter case, each with its
// role keys in ascending order.
Esito<std::vector<UtenteConRuoli>> utenti_con_ruoli_elenca(Connessione& c);

}  // namespace qrv::app
