// The review workflow of application program versions (verify, test, release, supersede) and the copy of
// a version into the next one with its SIF links. A release retires every other released version of the
// same program in the same transaction, so a program has at most one released version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

enum class AzioneProgramma { verify, test, release, supersede };

// What goes with an action; each text is trimmed and a blank one counts as not given.
struct DatiAzioneProgramma {
  std::optional<std::string> note, esito, data;
};

// Checks the user's roles before reading anything; returns the row as stored after the action.
Esito<RigaJson> programma_transizione_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                             AzioneProgramma azione, const DatiAzioneProgramma& dati);
// A new version in "development" copied from `id` (any status), with an empty version text and the
// source's SIF links in their order; returns the new row.
Esito<RigaJson> programma_versione_crea(Connessione& c, const Attore& attore, std::int64_t id);

// "db.not_found" {entity: "application_program"}, without an id.
ErroreApp programma_non_trovato();

}  // namespace qrv::db
