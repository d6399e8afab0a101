// Rule dispatch by table name and the helpers shared by the rule sets.
#include "qrv-db/regole/regole.h"

#include <array>
#include <utility>

#include "qrv-db/documenti/documenti.h"
#include "qrv-db/entita/registro.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/regole/insiemi.h"
#include "qrv-db/regole/ricerche.h"

namespace qrv::db {

namespace regole {

// Stops at the first failing field and returns its error unchanged, leaving later fields
// unchecked. An empty list passes.
EsitoVuoto obbligatori(const RigaJson& riga, std::initializer_list<std::string_view> campi) {
  for (auto campo : campi) {
    if (auto r = campo_obbligatorio_verifica(riga, campo); !r) return r;
  }
  return {};
}

// Each date is read only for its error and the value is discarded. Blank values pass, and the
// first malformed field fails.
EsitoVuoto date_valide(const RigaJson& riga, std::initializer_list<std::string_view> campi) {
  for (auto campo : campi) {
    if (auto r = campo_data_leggi(riga, campo); !r) return fallisce(r.error());
  }
  return {};
}

// The table's columns are read on every call, so the comparison covers each current column,
// converted to its type.
Esito<bool> bloccato_modificato(Connessione& c, std::string_view tabella, const RigaJson& precedente,
                                const RigaJson& riga, std::initializer_list<std::string_view> permessi) {
  auto colonne = tabella_colonne_leggi(c, tabella);
  if (!colonne) return fallisce(colonne.error());
  return campi_altri_modificati(precedente, riga, *colonne, permessi);
}

ErroreApp errore_stato(std::string chiave, std::string stato) {
  return errore_crea(std::move(chiave)).con("status", std::move(stato));
}

namespace {

// The array size must equal the number of entries. Adding a table means adding its pair and
// raising the count.
constexpr std::array<std::pair<std::string_view, Regola>, 28> INSIEMI = {{
    {"hazard", hazard},
    {"hazop_study", hazop_study},
    {"hazop_node", hazop_node},
    {"hazop_entry", hazop_entry},
    {"lopa_scenario", lopa_scenario},
    {"lopa_layer", lopa_layer},
    {"ce_matrix", ce_matrix},
    {"ce_io", ce_io},
    {"device", device},
    {"device_component", device_component},
    {"sif", sif},
    {"sif_device", sif_device},
    {"sil_verification", sil_verification},
    {"proof_test", proof_test},
    {"srs", srs},
    {"document", document},
    {"setting", setting},
    {"fs_assessment", fs_assessment},
    {"fs_audit", fs_audit},
    {"competence_record", competence_record},
    {"modification_request", modification_request},
    {"application_program", application_program},
    {"application_program_sif", application_program_sif},
    {"sif_demand", sif_demand},
    {"sif_bypass", sif_bypass},
    {"sif_failure", sif_failure},
    {"cyber_zone", cyber_zone},
    {"cyber_risk", cyber_risk},
}};

}  // namespace

}  // namespace regole

// Subtype tables are matched before the list and get only the document-type check, without the
// stored row. A table found in neither passes unchanged.
EsitoVuoto regole_applica(Connessione& c, std::string_view tabella, const RigaJson* precedente, RigaJson& riga) {
  // A subtype row belongs to the table of its document's type, by the register's own pairs.
  if (auto tipo = documento_tipo_di_sottotipo(tabella)) return regole::documento_sottotipo(c, *tipo, riga);
  for (const auto& [nome, regola] : regole::INSIEMI) {
    if (nome == tabella) return regola(c, precedente, riga);
  }
  return {};
}

}  // namespace qrv::db
