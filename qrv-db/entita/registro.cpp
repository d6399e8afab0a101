// The entity registry and the list of synchronised tables.
#include "qrv-db/entita/registro.h"

#include <string>

namespace qrv::db {

namespace {

using SV = std::string_view;

// Write-role lists shared by registry entries. RUOLI_1 serves most project tables and RUOLI_3 the
// device, SIF, SRS and application-program tables. RUOLI_4, the only list with team_member, is
// used just by srs_comment and pdf_preset.
constexpr SV RUOLI_1[] = {"amministratore", "project_manager", "safety_engineer"};
// Only the administrator writes setting, risk_matrix and lopa_target_frequency.
constexpr SV RUOLI_2[] = {"amministratore"};
constexpr SV RUOLI_3[] = {"amministratore", "safety_engineer"};
constexpr SV RUOLI_4[] = {"amministratore", "project_manager", "safety_engineer", "team_member"};

// Protected-column lists: columns the generic create and update never take from the caller.
// Because sync_secret is listed for project, the signing secret cannot be set or overwritten
// through the generic path.
constexpr SV P_PROJECT[] = {"sync_secret", "sync_fingerprint", "schema_origin", "is_archived", "archived_at"};
constexpr SV P_RISK_MATRIX[] = {"severity", "likelihood"};
constexpr SV P_LOPA_TARGET[] = {"severity"};
constexpr SV P_HAZARD[] = {"risk_level", "sil_target", "reviewed_by", "approved_by", "approval_date"};
constexpr SV P_HAZOP_ENTRY[] = {"risk_level", "sil_target", "hazard_record_id"};
constexpr SV P_CE_MATRIX[] = {"reviewed_by", "approved_by", "approval_date"};
constexpr SV P_DEVICE[] = {"library_uid", "library_synced_at"};
constexpr SV P_SIF[] = {"sil_achieved", "pfd_total", "pfh_total", "rrf_achieved", "spurious_trip_rate"};
// Almost the whole verification outcome is listed here, including sif_id and is_current, so a
// generic update can reach only the remaining descriptive columns.
constexpr SV P_SIL_VERIFICATION[] = {
    "sif_id", "is_current", "revision_number", "pfd_calculated", "sil_achieved", "verification_method",
    "verification_date", "pfd_input", "pfd_logic", "pfd_output", "demand_mode", "probability_metric_value",
    "sil_by_probability", "sil_architecture", "governing_constraint", "calculation_breakdown_snapshot",
    "verified_by", "approved", "approved_by", "approved_date"};
// The validation's outcome moves only through its status command.
constexpr SV P_SIL_VALIDATION[] = {"status", "validation_result", "validation_date", "validated_by"};
constexpr SV P_SRS[] = {"status",      "reviewed_by",    "review_date",        "approved_by",
                        "approval_date", "implemented_by", "implementation_date"};
constexpr SV P_SRS_COMMENT[] = {"resolved_by", "resolved_date"};
constexpr SV P_SRS_ATTACHMENT[] = {"file_sha256", "file_size"};
constexpr SV P_DOCUMENT[] = {"status",      "file_sha256",   "file_size",
                             "reviewed_by", "review_date",   "approved_by",
                             "approval_date", "source_library_document_uid"};
constexpr SV P_SAFETY_DOCUMENT[] = {"kind",          "status",  "reviewed_by",     "review_date",
                                    "approved_by",   "approval_date", "content", "title",
                                    "document_number", "revision", "language"};
constexpr SV P_MOC[] = {"status", "approved_by", "approval_date", "implementation_date"};
constexpr SV P_CYBER_RISK[] = {"risk_level", "residual_risk_level"};
constexpr SV P_APP_PROGRAM[] = {"status", "verified_by", "released_by", "release_date"};

// The empty list, for entities whose caller may supply every column except the bookkeeping ones.
constexpr std::span<const SV> NESSUNO{};

}  // namespace

// The declared size must equal the entry count. More entries fail to compile, and fewer leave
// default records with an empty table name that the lookup would match. Four entries (project,
// risk_matrix, lopa_target_frequency, safety_document) have righe_fisse set.
const std::array<DescrittoreEntita, 50> REGISTRO_ENTITA = {{
    {"project", RUOLI_1, "id", P_PROJECT, true},
    {"setting", RUOLI_2, "config_type, key", NESSUNO, false},
    {"hazard_category", RUOLI_1, "priority_order, name", NESSUNO, false},
    {"risk_matrix", RUOLI_2, "severity, likelihood", P_RISK_MATRIX, true},
    {"lopa_target_frequency", RUOLI_2, "severity", P_LOPA_TARGET, true},
    {"hazard", RUOLI_1, "hazard_id, id", P_HAZARD, false},
    {"hazop_study", RUOLI_1, "study_id, id", NESSUNO, false},
    {"hazop_study_member", RUOLI_1, "id", NESSUNO, false},
    {"hazop_node", RUOLI_1, "sort_order, node_number, id", NESSUNO, false},
    {"hazop_entry", RUOLI_1, "node_id, created_at, id", P_HAZOP_ENTRY, false},
    {"lopa_scenario", RUOLI_1, "scenario_id, id", NESSUNO, false},
    {"lopa_layer", RUOLI_1, "sort_order, id", NESSUNO, false},
    {"ce_matrix", RUOLI_1, "matrix_id, id", P_CE_MATRIX, false},
    {"ce_io", RUOLI_1, "io_type, tag_number, id", NESSUNO, false},
    {"device", RUOLI_3, "manufacturer, model, id", P_DEVICE, false},
    {"device_component", RUOLI_3, "sort_order, id", NESSUNO, false},
    {"sif", RUOLI_3, "sif_id, id", P_SIF, false},
    {"sif_device", RUOLI_3, "subsystem, sort_order, id", NESSUNO, false},
    {"sil_verification", RUOLI_3, "revision_number DESC, id DESC", P_SIL_VERIFICATION, false},
    {"sil_validation", RUOLI_3, "id DESC", P_SIL_VALIDATION, false},
    {"proof_test", RUOLI_3, "test_date DESC, id DESC", NESSUNO, false},
    {"srs", RUOLI_3, "document_number, id", P_SRS, false},
    {"srs_revision", RUOLI_3, "revision_date DESC, id DESC", NESSUNO, false},
    {"srs_comment", RUOLI_4, "created_at DESC, id DESC", P_SRS_COMMENT, false},
    {"srs_attachment", RUOLI_3, "created_at DESC, id DESC", P_SRS_ATTACHMENT, false},
    {"srs_cross_reference", RUOLI_3, "reference_type, reference_number, id", NESSUNO, false},
    {"document_category", RUOLI_1, "display_order, name", NESSUNO, false},
    {"document", RUOLI_1, "document_number, id", P_DOCUMENT, false},
    {"document_sif", RUOLI_1, "id", NESSUNO, false},
    {"document_hazard", RUOLI_1, "id", NESSUNO, false},
    {"document_procedure", RUOLI_1, "document_id", NESSUNO, false},
    {"document_fsmp", RUOLI_1, "document_id", NESSUNO, false},
    {"document_io_list", RUOLI_1, "document_id", NESSUNO, false},
    {"document_certificate", RUOLI_1, "document_id", NESSUNO, false},
    {"document_manual", RUOLI_1, "document_id", NESSUNO, false},
    {"document_drawing", RUOLI_1, "document_id", NESSUNO, false},
    {"document_distribution", RUOLI_1, "distribution_date DESC, id DESC", NESSUNO, false},
    {"pdf_preset", RUOLI_4, "name, id", NESSUNO, false},
    {"safety_document", RUOLI_1, "kind", P_SAFETY_DOCUMENT, true},
    {"fs_assessment", RUOLI_1, "stage, planned_date, id", NESSUNO, false},
    {"competence_record", RUOLI_1, "person_name, id", NESSUNO, false},
    {"modification_request", RUOLI_1, "request_number, id", P_MOC, false},
    {"sif_demand", RUOLI_3, "event_date DESC, id DESC", NESSUNO, false},
    {"sif_bypass", RUOLI_3, "status, start_date DESC, id DESC", NESSUNO, false},
    {"sif_failure", RUOLI_3, "detected_date DESC, id DESC", NESSUNO, false},
    {"fs_audit", RUOLI_1, "planned_date, id", NESSUNO, false},
    {"cyber_zone", RUOLI_1, "code, id", NESSUNO, false},
    {"cyber_risk", RUOLI_1, "risk_number, id", P_CYBER_RISK, false},
    {"application_program", RUOLI_3, "code, version, id", P_APP_PROGRAM, false},
    {"application_program_sif", RUOLI_3, "id", NESSUNO, false},
}};

// The same fifty tables in the same order as the registry, preceded by user_profile and user_role.
// tabella_verifica therefore accepts those two, while entita_descrittore_trova refuses them. A
// dependent table must come after the tables it refers to.
const std::array<std::string_view, 52> TABELLE_SINCRONIZZATE = {
    "user_profile",          "user_role",            "project",              "setting",
    "hazard_category",       "risk_matrix",          "lopa_target_frequency", "hazard",
    "hazop_study",           "hazop_study_member",   "hazop_node",           "hazop_entry",
    "lopa_scenario",         "lopa_layer",           "ce_matrix",            "ce_io",
    "device",                "device_component",     "sif",                  "sif_device",
    "sil_verification",      "sil_validation",       "proof_test",           "srs",
    "srs_revision",          "srs_comment",          "srs_attachment",       "srs_cross_reference",
    "document_category",     "document",             "document_sif",         "document_hazard",
    "document_procedure",    "document_fsmp",        "document_io_list",     "document_certificate",
    "document_manual",       "document_drawing",     "document_distribution", "pdf_preset",
    "safety_document",       "fs_assessment",        "competence_record",    "modification_request",
    "sif_demand",            "sif_bypass",           "sif_failure",          "fs_audit",
    "cyber_zone",            "cyber_risk",           "application_program",  "application_program_sif",
};

// Linear scan over the fifty records. The returned pointer points into the static array, so it
// stays valid for the whole run.
Esito<const DescrittoreEntita*> entita_descrittore_trova(std::string_view tabella) {
  for (const auto& d : REGISTRO_ENTITA) {
    if (d.tabella == tabella) return &d;
  }
  // The unmatched name is copied into the error, because the view may not outlive the call.
  return fallisce(errore_crea("db.unknown_entity").con("entity", std::string(tabella)));
}

// Byte-for-byte comparison with no case folding, so "Hazard" is refused where "hazard" passes.
EsitoVuoto tabella_verifica(std::string_view tabella) {
  for (auto t : TABELLE_SINCRONIZZATE) {
    if (t == tabella) return {};
  }
  return fallisce(errore_crea("db.unknown_table").con("table", std::string(tabella)));
}

Esito<std::vector<ColonnaTabella>> tabella_colonne_leggi(Connessione& c, std::string_view tabella) {
  auto d = entita_descrittore_trova(tabella);
  if (!d) return fallisce(d.error());
  return colonne_pragma_leggi(c, tabella);
}

// Exact, case-sensitive match against the six bookkeeping names. Any other column, including
// primary keys not named id, counts as ordinary.
bool colonna_contabile(std::string_view nome) {
  return nome == "id" || nome == "global_uid" || nome == "created_at" || nome == "updated_at" ||
         nome == "created_by" || nome == "updated_by";
}

}  // namespace qrv::db
