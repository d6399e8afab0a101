// The rule sets of the tables, one function per table, and the small helpers they share. Internal to the
// rules module: callers use regole_applica.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"

namespace qrv::db::regole {

using Regola = EsitoVuoto (*)(Connessione&, const RigaJson*, RigaJson&);

// Each field required, in order.
EsitoVuoto obbligatori(const RigaJson& riga, std::initializer_list<std::string_view> campi);
// Each field a date (or blank), in order.
EsitoVuoto date_valide(const RigaJson& riga, std::initializer_list<std::string_view> campi);
// On an update of a locked record: true when a column outside `permessi` (and the bookkeeping columns)
// changes, comparing values after conversion to each column's type.
Esito<bool> bloccato_modificato(Connessione& c, std::string_view tabella, const RigaJson& precedente,
                                const RigaJson& riga, std::initializer_list<std::string_view> permessi);
ErroreApp errore_stato(std::string chiave, std::string stato);

EsitoVuoto hazard(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto hazop_study(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto hazop_node(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto hazop_entry(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto lopa_scenario(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto lopa_layer(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto ce_matrix(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto ce_io(Connessione& c, const RigaJson* precedente, RigaJson& riga);

EsitoVuoto device(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto device_component(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto sif(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto sif_device(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto sil_verification(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto proof_test(Connessione& c, const RigaJson* precedente, RigaJson& riga);

EsitoVuoto srs(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto document(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto documento_sottotipo(Connessione& c, std::string_view atteso, RigaJson& riga);
EsitoVuoto setting(Connessione& c, const RigaJson* precedente, RigaJson& riga);

EsitoVuoto fs_assessment(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto fs_audit(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto competence_record(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto modification_request(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto application_program(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto application_program_sif(Connessione& c, const RigaJson* precedente, RigaJson& riga);

EsitoVuoto sif_demand(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto sif_bypass(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto sif_failure(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto cyber_zone(Connessione& c, const RigaJson* precedente, RigaJson& riga);
EsitoVuoto cyber_risk(Connessione& c, const RigaJson* precedente, RigaJson& riga);

}  // namespace qrv::db::regole
