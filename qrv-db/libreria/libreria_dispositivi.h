// The bodies of the library's device and member commands: the filtered listing with member and document
// counts, creating and changing devices or member links from command data, deleting them, listing a
// composite's members and showing how a library composite's values come about. Each runs on a
// connection from libreria_file_apri; a body that writes owns its one transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-calc/risultati.h"
#include "qrv-db/entita/riga_json.h"

namespace qrv::db {

struct FiltroLibreria {
  std::optional<std::string> tipo;  // a device type; none or empty: every type
  bool solo_semplici = false;
  std::string ricerca;  // substring of manufacturer, model, part number or description, in any letter case
};

// Device rows with `component_count` and `document_count`, ordered by manufacturer, then model (bytes), as
// the JSON text of the reply. The search text and the stored texts are both lower-cased with full Unicode
// case mapping.
Esito<RigheTestoJson> libreria_dispositivi_elenca(Connessione& c, const FiltroLibreria& filtro);

// Creates a `library_device` or `library_component` row from command data (an object or null; keys that
// are no column fail before the transaction) and answers the row as stored.
Esito<RigaJson> libreria_riga_crea(Connessione& c, std::string_view tabella, const RigaJson& dati);
// Changes the row with command data and answers it as stored.
Esito<RigaJson> libreria_riga_aggiorna(Connessione& c, std::string_view tabella, std::int64_t id, const RigaJson& dati);

// Deletes a device that is no member of a composite ("library.device_in_composite"), with its own member
// links and documents, and the contents no document names any more.
EsitoVuoto libreria_dispositivo_elimina(Connessione& c, std::int64_t id);
// Deletes a member link and recomputes its composite.
EsitoVuoto libreria_componente_elimina(Connessione& c, std::int64_t id);
// The member links of a composite (sort_order, then id) with the member's manufacturer, model, type and
// global uid; empty for a simple or missing device.
Esito<std::vector<RigaJson>> libreria_componenti_elenca(Connessione& c, std::int64_t padre);
// How a library composite's values come about; none for a simple, missing or memberless device.
Esito<std::optional<calc::RisultatoMoon>> libreria_dettaglio_composito_esegui(Connessione& c, std::int64_t id);

}  // namespace qrv::db
