// SIFs from cause and effect matrices, and the copy of a matrix with its inputs and outputs. A matrix has
// at most one SIF, linked by the SIF's ce_matrix_id.
#pragma once

#include <cstdint>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

// Roles amministratore or safety_engineer; one transaction. The new SIF takes the caller's values where
// the matrix leaves them open (code, title, description, SIL target without one from the matrix), always
// the matrix's votings and link, status "design" and no calculated result. Returns the new SIF's id;
// "sif.ce_matrix_already_linked" {sif: code} when the matrix already has a SIF.
Esito<std::int64_t> sif_da_matrice_crea(Connessione& c, const Attore& attore, std::int64_t matrice_id,
                                        const RigaJson& dati);

// Roles amministratore, project_manager or safety_engineer; one transaction. Copies the matrix under the
// first free code "<code>-CPY", "<code>-CPY2", ... in status "draft" without review or approval, with all
// its inputs and outputs; no SIF is created or relinked. Returns the new matrix's id.
Esito<std::int64_t> ce_matrice_duplica(Connessione& c, const Attore& attore, std::int64_t matrice_id);

}  // namespace qrv::db
