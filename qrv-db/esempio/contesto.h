// The build context of the example project and the writers every example builder shares: the registry of
// row ids, the date rule, the row writers over the generic entity operations, the direct writes of
// protected workflow columns and the choice of a text by the build language.
//
// The context borrows the command's connection for one build; it is used on the command's thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

struct ContestoEsempio {
  Attore amministratore;
  Attore responsabile_progetto;  // pserra, project_manager
  Attore ingegnere_sis;          // cvalli, safety_engineer: the SIS lead engineer
  Attore verificatore;           // tbrandt, safety_engineer: verifies
  Attore supervisore_esercizio;  // lfini, team_member
  std::vector<std::string> utenti_senza_password;
  Connessione* connessione = nullptr;
  std::unordered_map<std::string, std::int64_t> riferimenti;
  std::chrono::sys_days oggi{};
  bool italiano = false;

  Connessione& c() const { return *connessione; }
};

// One text of the example in both languages.
struct Bilingue {
  std::string_view en;
  std::string_view it;
};
inline std::string testo_lingua(const ContestoEsempio& ctx, const Bilingue& t) {
  return std::string(ctx.italiano ? t.it : t.en);
}

// `oggi` moved by whole calendar months (the day lowered to the target month's last day), then by days;
// a step whose result the date form cannot hold leaves the date as it was. "YYYY-MM-DD".
std::string esempio_data(std::chrono::sys_days oggi, std::int64_t mesi, std::int64_t giorni);

// The members of a JSON object as the fields of a row; any other value gives no fields.
RigaJson esempio_campi(const Json& valori);

// Creates a row through the generic create operation as `attore` (write roles, field filter, rules, own
// transaction) and returns its id; "db.not_found" {entity} when the created row has no integer id. A value
// that is not an object writes an empty row.
Esito<std::int64_t> esempio_riga_crea(Connessione& c, const Attore& attore, std::string_view tabella,
                                      const Json& valori);
// Updates a row through the generic update operation as `attore`, in its own transaction.
EsitoVuoto esempio_riga_aggiorna(Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t id,
                                 const Json& valori);
// Writes protected workflow columns (reviewer, approver, dates) that the generic update drops: the rules and
// the change mark apply, no write role is checked; each statement commits by itself.
EsitoVuoto esempio_protetti_scrivi(Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t id,
                                   const Json& valori);

// The id registered under the key. A key never registered is a fault of the builders, reported as
// "internal.error" {detail} so that the command still removes its file.
Esito<std::int64_t> esempio_id(const ContestoEsempio& ctx, std::string_view chiave);
// The same lookup in a builder's own registry (ids that live only inside one step).
Esito<std::int64_t> esempio_riferimento_cerca(const std::unordered_map<std::string, std::int64_t>& registro,
                                              std::string_view chiave);
// The id of the hazard category of that name as a number, or null when there is none.
Esito<Json> categoria_hazard_id(Connessione& c, std::string_view nome);

}  // namespace qrv::db
