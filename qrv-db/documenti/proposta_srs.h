// The proposed SRS row of a SIF: what the project already knows of one safety instrumented function (its
// row, its cause and effect matrix with the I/O rows, the matrix's hazard with its HAZOP entries, the LOPA
// scenarios, the linked application programs and documents, its devices with their failure data) composed
// into the columns of an `srs` row, in English or Italian. SRS creation and completion build on it.
//
// The proposal only reads, on the caller's connection: it opens no transaction and writes nothing, so it
// may run inside or outside the caller's own transaction. Equal data give an equal proposal.
#pragma once

#include <cstdint>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"

namespace qrv::db {

// The proposed row keyed by `srs` column names, holding only the columns that received a value. `lingua`
// is trimmed; exactly "it" gives Italian texts, anything else English. A missing SIF fails with
// "db.not_found" {entity: "sif", id}, a device link to a missing device with "db.not_found" {entity:
// "device", id}; every failure comes back without a partial row.
Esito<RigaJson> srs_proposta_da_sif(Connessione& c, std::int64_t sif_id, std::string_view lingua);

}  // namespace qrv::db
