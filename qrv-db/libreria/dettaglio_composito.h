// How a composite device's values come about, written as the reply of the composite-detail commands: the
// member groups, the totals and the architectural constraint, in a fixed key order.
#pragma once

#include <optional>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-calc/risultati.h"

namespace qrv::db {

// The detail as JSON (null without members); reals that are not finite are written as null.
Json dettaglio_composito_json(const std::optional<calc::RisultatoMoon>& r);
// The reply of a composite-detail command: the detail, or the error as {"key", "params"}.
Json dettaglio_composito_serializza(const Esito<std::optional<calc::RisultatoMoon>>& esito);

}  // namespace qrv::db
