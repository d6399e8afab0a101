// The independence check of functional safety assessments: the project user who acts as an assessment's
// assessor, and the records of its scope that this user created, edited, reviewed, approved or verified.
// It only reads; a finding is a warning for the summary and the reports, never a block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"

namespace qrv::db {

// One record of the scope that names the assessor in one of its role columns.
struct Coinvolgimento {
  std::string entita;  // the table
  std::int64_t id = 0;
  std::string codice;  // the record's code as users see it
  std::string ruolo;   // the role column
};

struct IndipendenzaFsa {
  std::int64_t fsa_id = 0;
  std::int64_t stage = 0;
  std::string titolo;
  std::int64_t utente_id = 0;
  std::string utente;    // the assessor's display name as stored
  bool da_nome = false;  // found by matching the lead assessor's name rather than by user id
  std::vector<Coinvolgimento> coinvolgimenti;  // never empty
};

// The finding of one assessment row, or none when the assessor is unknown or took no part in its scope.
Esito<std::optional<IndipendenzaFsa>> fsa_indipendenza_verifica(Connessione& c, const RigaJson& valutazione);
// The findings of every assessment, in the register's order.
Esito<std::vector<IndipendenzaFsa>> fsa_indipendenza_elenco(Connessione& c);

}  // namespace qrv::db
