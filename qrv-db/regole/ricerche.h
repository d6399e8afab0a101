// Lookups of the validation rules: counts behind uniqueness checks, single values read from other rows,
// the risk-matrix cells, the composed HAZOP deviation text, ISO dates, the test whether an update touches
// columns outside a permitted list, and three error builders.
//
// Every lookup reads the first row only with strict column types. The result distinguishes a failure of
// the SQLite layer (the error, already an ErroreApp) from "no row" (an empty optional), so each rule can
// decide what a missing row means. Nothing here writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"

namespace qrv::db {

using IdOpz = std::optional<std::int64_t>;

Esito<std::int64_t> programma_sif_collegamenti_conta(Connessione& c, IdOpz programma, IdOpz sif, IdOpz id);
Esito<std::int64_t> programma_versione_conta(Connessione& c, std::string_view codice, std::string_view versione,
                                             IdOpz id);
Esito<std::int64_t> zona_cyber_codice_conta(Connessione& c, std::string_view codice, IdOpz id);

// Outer optional: the row; inner: the column's value (NULL gives none).
Esito<std::optional<std::optional<std::int64_t>>> sif_intervallo_prova_leggi(Connessione& c, IdOpz sif);
Esito<std::optional<std::string>> dispositivo_tipo_leggi(Connessione& c, IdOpz dispositivo);
Esito<std::optional<std::int64_t>> hazard_sil_target_leggi(Connessione& c, std::int64_t hazard);
Esito<std::optional<double>> lopa_frequenza_obiettivo_leggi(Connessione& c, IdOpz severita);

struct CellaRischio {
  std::string livello;
  std::int64_t sil_target = 0;
};
// The project's risk-matrix cell, or none when the project has no such row.
Esito<std::optional<CellaRischio>> rischio_da_matrice(Connessione& c, std::int64_t severita, std::int64_t probabilita);
// The project's cell level, else the default matrix's (empty text outside it).
Esito<std::string> livello_rischio_da_matrice(Connessione& c, std::int64_t severita, std::int64_t probabilita);

std::string hazop_deviazione_componi(std::string_view parola_guida, std::string_view parametro);

// The first ten bytes as "%Y-%m-%d"; none for shorter texts or a cut inside a multi-byte character.
std::optional<std::chrono::sys_days> data_iso_prefisso_leggi(std::string_view testo);

// True when a column of the new row outside `permessi` and the bookkeeping columns differs from the
// stored row. Values are compared after conversion to the column's declared type (so 2 and 2.0 in a REAL
// column, or "5" and 5 in an INTEGER column, are equal); a column the stored row lacks counts as changed.
bool campi_altri_modificati(const RigaJson& precedente, const RigaJson& nuova,
                            const std::vector<ColonnaTabella>& colonne, std::initializer_list<std::string_view> permessi);

ErroreApp errore_data_prova_crea();
ErroreApp errore_dispositivo_non_trovato_crea();
ErroreApp errore_parametro_intero_aggiungi(ErroreApp e, std::string nome, std::int64_t valore);

}  // namespace qrv::db
