// The entity view registry: for each table edited through the generic list and form, its list columns, the
// name of a row, the roles that may write, widget overrides and form sections. Static and the same for every
// project; the document subtype views are built by `vistaSottotipo`.
import type { RigaJson } from "../comandi/tipi";
import { formattaData } from "../i18n/formati";
import { ruoliAmministratore, ruoliProgetto, ruoliSicurezza, RUOLI } from "../stato/ruoli";
import { testoValore, type TipoWidget } from "./widget";

export interface SezioneModulo {
  titolo?: string;
  aiuto?: string;
  campi: string[];
}

export interface VistaEntita {
  tabella: string;
  titolo: string;
  colonne: string[];
  etichetta: (riga: RigaJson) => string;
  ruoli: readonly string[];
  widget?: Record<string, TipoWidget>;
  sezioni: SezioneModulo[];
}

const ruoliTutti: readonly string[] = RUOLI;

/** The texts of the columns joined by " — ", empty texts left out with their separator. */
const unite = (...colonne: string[]) => (r: RigaJson) =>
  colonne.map((c) => testoValore(r[c])).filter((t) => t !== "").join(" — ");

/** The calendar date of a column: its first 10 characters when it is text, else the empty text. */
// A row named by a date shows it as every other date is shown.
const dataDi = (v: unknown) => (typeof v === "string" ? formattaData(v.slice(0, 10)) : "");

const s = (campi: string[], titolo?: string, aiuto?: string): SezioneModulo => ({ titolo, aiuto, campi });

/** The device form's sections; also the library screens' form, so a fresh list on every call. */
export function sezioniDispositivo(): SezioneModulo[] {
  return [
    s(["device_type", "manufacturer", "model", "description", "part_number", "firmware_version", "is_composite"]),
    s(["arch_type", "route", "hft", "sil_capable"], "section.architecture"),
    s(["lambda_sd", "lambda_su", "lambda_dd", "lambda_du", "lambda_d", "mtbf_hours"], "section.failureRates"),
    s(["sff_hft0", "sff_sil", "sff_sil_manual", "systematic_capability"], "section.integrity"),
    s(["operational_years", "operational_hours", "confidence_level", "proven_in_use_standard"], "section.provenInUse"),
    s(["pfd_value", "test_interval", "proof_test_coverage"], "section.lowDemand"),
    s(["lambda_du_hdm", "diagnostic_test_interval_hours_hdm", "pfh_value_hdm"], "section.highDemand"),
    s(["certification", "certificate_number", "certification_body", "certificate_expiry"], "section.certification"),
  ];
}

const VISTE: VistaEntita[] = [
  {
    tabella: "project", titolo: "nav.projectInfo", colonne: ["project_code", "name", "client", "status"],
    etichetta: unite("project_code", "name"), ruoli: ruoliProgetto, widget: { progress_percentage: "percentuale" },
    sezioni: [
      s(["name", "project_code", "client", "location", "description"]),
      s(["project_manager_id", "safety_engineer_id"], "section.team"),
      s(["start_date", "target_completion_date", "actual_completion_date", "status", "progress_percentage"], "section.planning"),
    ],
  },
  {
    tabella: "hazard_category", titolo: "nav.hazardCategories", colonne: ["name", "description", "priority_order"],
    etichetta: unite("name"), ruoli: ruoliProgetto, sezioni: [s(["name", "description", "color_code", "priority_order"])],
  },
  {
    tabella: "risk_matrix", titolo: "nav.riskMatrix", colonne: ["severity", "likelihood", "risk_level", "sil_target"],
    etichetta: (r) => `S${testoValore(r.severity)}L${testoValore(r.likelihood)}`, ruoli: ruoliAmministratore,
    sezioni: [s(["risk_level", "sil_target", "color_code"])],
  },
  {
    tabella: "lopa_target_frequency", titolo: "nav.lopaTargets", colonne: ["severity", "target_frequency", "description"],
    etichetta: (r) => `S${testoValore(r.severity)}`, ruoli: ruoliAmministratore,
    sezioni: [s(["target_frequency", "description"])],
  },
  {
    tabella: "hazard", titolo: "nav.hazards",
    colonne: ["hazard_id", "title", "category_id", "severity", "likelihood", "risk_level", "sil_target", "status"],
    etichetta: unite("hazard_id", "title"), ruoli: ruoliProgetto,
    widget: { risk_level: "solaLettura", sil_target: "solaLettura" },
    sezioni: [
      s(["hazard_id", "title", "category_id", "description"]),
      s(["location", "operating_conditions", "environmental_conditions"], "section.location"),
      s(["severity", "likelihood", "risk_level", "sil_target"], "section.riskAssessment"),
      s(["existing_safeguards", "administrative_controls", "ppe_requirements"], "section.riskReduction"),
      s(["status"], "section.approval"),
    ],
  },
  {
    tabella: "hazop_study", titolo: "nav.hazop", colonne: ["study_id", "title", "study_date", "status"],
    etichetta: unite("study_id", "title"), ruoli: ruoliProgetto,
    sezioni: [s(["study_id", "title", "study_date", "status", "scope", "notes"])],
  },
  {
    tabella: "hazop_node", titolo: "entity.hazop_node", colonne: ["node_number", "name", "drawing_reference"],
    etichetta: unite("node_number", "name"), ruoli: ruoliProgetto,
    sezioni: [s(["node_number", "name", "drawing_reference", "sort_order", "description", "design_intent"])],
  },
  {
    tabella: "hazop_entry", titolo: "entity.hazop_entry",
    colonne: ["parameter", "guide_word", "deviation", "severity", "likelihood", "risk_level", "action_status"],
    etichetta: unite("deviation"), ruoli: ruoliProgetto,
    widget: { risk_level: "solaLettura", sil_target: "solaLettura", hazard_record_id: "solaLettura" },
    sezioni: [
      s(["parameter", "guide_word", "deviation", "hazard_record_id"]),
      s(["possible_causes", "consequences", "existing_safeguards"], "section.analysis"),
      s(["severity", "likelihood", "risk_level", "sil_target"], "section.riskAssessment"),
      s(["action_required", "recommendation", "action_owner_id", "action_due_date", "action_status"], "section.actions"),
    ],
  },
  {
    tabella: "lopa_scenario", titolo: "nav.lopa",
    colonne: ["scenario_id", "title", "severity", "initiating_event_frequency", "target_frequency", "status"],
    etichetta: unite("scenario_id", "title"), ruoli: ruoliProgetto,
    sezioni: [
      s(["scenario_id", "title", "hazard_id", "hazop_entry_id", "status"]),
      s(["initiating_cause", "initiating_event_frequency"], "section.initiatingEvent"),
      s(["consequence_description", "severity", "target_frequency"], "section.consequence"),
      s(["notes"]),
    ],
  },
  {
    tabella: "lopa_layer", titolo: "entity.lopa_layer", colonne: ["layer_type", "description", "pfd", "linked_sif_id"],
    etichetta: unite("description"), ruoli: ruoliProgetto,
    sezioni: [s(["layer_type", "description", "pfd", "linked_sif_id", "sort_order"])],
  },
  {
    tabella: "ce_matrix", titolo: "nav.ceMatrices",
    colonne: ["matrix_id", "revision", "hazard_id", "sil_target", "sif_required", "status"],
    etichetta: unite("matrix_id"), ruoli: ruoliProgetto,
    sezioni: [
      s(["matrix_id", "revision", "hazard_id", "status"]),
      s(["cause_description", "cause_type", "input_description", "input_logic_description"], "section.cause"),
      s(["effect_description", "consequence_if_no_action", "output_description", "safe_state_description"], "section.effect"),
      s(
        ["sif_required", "sil_target", "process_safety_time", "response_time_required", "input_voting_required",
          "logic_voting_required", "output_voting_required"],
        "section.sifRequirements",
      ),
      s(["proof_test_interval", "maintenance_requirements"], "section.testing"),
      s(["related_drawings", "related_procedures"], "section.references"),
    ],
  },
  {
    tabella: "ce_io", titolo: "entity.ce_io",
    colonne: ["io_type", "tag_number", "description", "device_type", "trip_condition", "trip_value", "units", "action_type"],
    etichetta: unite("tag_number"), ruoli: ruoliProgetto,
    sezioni: [
      s(["io_type", "tag_number", "description", "device_type", "manufacturer", "model"]),
      s(["signal_type", "normal_position", "fail_safe_position", "input_range", "accuracy"], "section.signal"),
      s(["trip_condition", "trip_value", "units"], "section.trip"),
      s(["action_type", "action_description"], "section.action"),
      s(["is_safety_related", "sil_rating"], "section.safety"),
    ],
  },
  {
    tabella: "device", titolo: "nav.devices",
    colonne: ["device_type", "manufacturer", "model", "arch_type", "hft", "lambda_du", "pfd_value", "sff_sil", "sil_capable",
      "systematic_capability"],
    etichetta: (r) => `${testoValore(r.manufacturer)} ${testoValore(r.model)}`.trim(), ruoli: ruoliSicurezza,
    widget: { sff_hft0: "percentuale", lambda_d: "solaLettura", mtbf_hours: "solaLettura" },
    get sezioni() {
      return sezioniDispositivo();
    },
  },
  {
    tabella: "device_component", titolo: "entity.device_component",
    colonne: ["sort_order", "device_id", "quantity", "voting", "beta_factor"],
    etichetta: (r) => `${testoValore(r.quantity)} × ${testoValore(r.voting)}`, ruoli: ruoliSicurezza,
    sezioni: [s(["device_id", "quantity", "voting", "beta_factor", "sort_order"])],
  },
  {
    tabella: "sif", titolo: "nav.sifs",
    colonne: ["sif_id", "title", "ce_matrix_id", "sil_target", "sil_achieved", "demand_mode", "status"],
    etichetta: unite("sif_id", "title"), ruoli: ruoliSicurezza,
    widget: {
      sil_achieved: "solaLettura", pfd_total: "solaLettura", pfh_total: "solaLettura", rrf_achieved: "solaLettura",
      rrf_required: "scientifico", spurious_trip_rate: "solaLettura", sc_justification: "textarea",
    },
    sezioni: [
      s(["sif_id", "title", "ce_matrix_id", "description", "status"]),
      s(["sil_target", "demand_mode", "proof_test_interval", "rrf_required", "pfd_formula"], "section.silRequirements"),
      s(
        ["input_voting", "input_beta_factor", "logic_voting", "logic_beta_factor", "output_voting", "output_beta_factor"],
        "section.architecture",
      ),
      s(["pfd_model", "mission_time_years", "mttr_hours", "input_beta_d", "logic_beta_d", "output_beta_d"], "section.calcModel"),
      s(["detected_failures_trip", "spurious_trip_rate"], "section.spuriousTrips"),
      s(
        ["input_sc_independence", "logic_sc_independence", "output_sc_independence", "sc_justification"],
        "section.systematicCapability",
      ),
      s(["sil_achieved", "pfd_total", "pfh_total", "rrf_achieved"], "section.results"),
    ],
  },
  {
    tabella: "sif_device", titolo: "entity.sif_device", colonne: ["subsystem", "device_id", "quantity", "tag_numbers"],
    etichetta: unite("tag_numbers"), ruoli: ruoliSicurezza,
    sezioni: [
      s(["device_id", "quantity", "tag_numbers", "trip_condition", "trip_value", "logic_description", "safe_state", "sort_order"]),
    ],
  },
  {
    tabella: "sil_verification", titolo: "nav.verifications",
    colonne: ["revision_number", "verification_date", "probability_metric_value", "sil_by_probability", "sil_architecture",
      "sil_achieved", "governing_constraint", "verified_by", "approved", "approved_by", "is_current"],
    etichetta: (r) => `rev. ${testoValore(r.revision_number)}`, ruoli: ruoliSicurezza,
    sezioni: [
      s(["assumptions", "limitations", "recommendations"], "section.notes"),
      s(
        ["probabilistic_constraint_confirmed", "probabilistic_constraint_notes", "architecture_constraint_confirmed",
          "architecture_constraint_notes", "device_data_confirmed", "device_data_notes"],
        "section.checklist",
      ),
    ],
  },
  {
    tabella: "sil_validation", titolo: "nav.validations",
    colonne: ["sif_id", "status", "validation_date", "validated_by", "factory_acceptance_test", "validation_result"],
    etichetta: (r) => dataDi(r.validation_date), ruoli: ruoliSicurezza,
    widget: {
      status: "solaLettura", validation_result: "solaLettura", validation_date: "solaLettura", validated_by: "solaLettura",
    },
    sezioni: [
      s(["sif_id", "status", "validation_date", "validated_by", "validation_result", "comments"]),
      s(["factory_acceptance_test", "factory_acceptance_test_date", "factory_acceptance_test_notes"], "section.fat"),
      s(["design_review", "design_review_date", "design_review_notes"], "section.designReview"),
      s(["installation_review", "installation_review_date", "installation_review_notes"], "section.installationReview"),
      s(["commissioning_review", "commissioning_review_date", "commissioning_review_notes"], "section.commissioningReview"),
      s(["proof_testing", "proof_testing_date", "proof_testing_notes"], "section.proofTesting"),
      s(["functional_testing", "functional_testing_date", "functional_testing_notes"], "section.functionalTesting"),
    ],
  },
  {
    tabella: "proof_test", titolo: "nav.proofTests",
    colonne: ["sif_id", "test_date", "next_test_date", "test_result", "performed_by"],
    etichetta: (r) => dataDi(r.test_date), ruoli: ruoliSicurezza,
    sezioni: [
      s(["sif_id", "test_date", "next_test_date", "performed_by", "test_result", "test_notes"]),
      s(["sensor_trigger_test_ok", "final_element_trigger_test_ok", "loop_sicurezza_test_ok"], "section.checks"),
      s(["failures_found", "corrective_actions"], "section.findings"),
    ],
  },
  {
    tabella: "srs", titolo: "nav.srs", colonne: ["document_number", "revision", "title", "sif_id", "sil_requirement", "status"],
    etichetta: unite("document_number", "title"), ruoli: ruoliSicurezza,
    widget: {
      pfd_target: "scientifico", safe_failure_fraction: "percentuale", sif_id: "solaLettura", operating_modes: "textarea",
      dangerous_output_combinations: "textarea", demand_source: "textarea", input_range: "textarea",
      input_accuracy_required: "textarea", design_documentation_required: "textarea",
    },
    sezioni: [
      s(["sif_id", "document_number", "revision", "title"], undefined, "help.section.srsIdentification"),
      s(
        ["safety_function_description", "functional_requirement", "fail_safe_state", "dangerous_output_combinations"],
        "section.srsSafeState", "help.section.srsSafeState",
      ),
      s(
        ["process_description", "process_conditions", "process_hazards", "operating_modes"],
        "section.srsProcess", "help.section.srsProcess",
      ),
      s(
        ["sil_requirement", "pfd_target", "demand_rate", "process_safety_time", "response_time_requirement",
          "max_spurious_trip_rate", "demand_source"],
        "section.srsDemand", "help.section.srsDemand",
      ),
      s(
        ["input_description", "input_range", "trip_settings", "input_accuracy_required"],
        "section.inputs", "help.section.srsInputs",
      ),
      s(
        ["output_description", "output_actions", "logic_description", "energize_to_trip"],
        "section.srsOutputsLogic", "help.section.srsOutputsLogic",
      ),
      s(
        ["manual_shutdown_requirements", "reset_requirements", "startup_restart_requirements", "bypass_requirements"],
        "section.srsOperation", "help.section.srsOperation",
      ),
      s(
        ["fault_response_requirements", "diagnostic_testing", "mttr_hours"],
        "section.srsFaults", "help.section.srsFaults",
      ),
      s(
        ["interface_requirements", "operator_interface_requirements", "alarm_requirements", "application_program_requirements"],
        "section.srsInterfaces", "help.section.srsInterfaces",
      ),
      s(
        ["systematic_capability", "hardware_fault_tolerance", "safe_failure_fraction", "common_cause_requirements"],
        "section.srsIntegrity", "help.section.srsIntegrity",
      ),
      s(["proof_test_interval", "partial_stroke_testing"], "section.srsTesting", "help.section.srsTesting"),
      s(
        ["maintenance_procedure", "spare_parts_requirements", "calibration_requirements"],
        "section.maintenance", "help.section.srsMaintenance",
      ),
      s(
        ["temperature_range", "humidity_range", "vibration_requirements", "emc_requirements"],
        "section.environment", "help.section.srsEnvironment",
      ),
      s(
        ["design_documentation_required", "operational_procedures_required", "training_requirements"],
        "section.documentation", "help.section.srsDocumentation",
      ),
      s(["verification_requirements", "validation_requirements", "acceptance_criteria"], "section.vv", "help.section.srsVv"),
    ],
  },
  {
    tabella: "srs_revision", titolo: "entity.srs_revision",
    colonne: ["revision_number", "revision_date", "revised_by", "approved"],
    etichetta: unite("revision_number"), ruoli: ruoliSicurezza,
    sezioni: [
      s(["revision_number", "revision_date", "revised_by", "revision_description", "approval_required", "approved",
        "approved_by", "approved_date"]),
    ],
  },
  {
    tabella: "srs_comment", titolo: "entity.srs_comment", colonne: ["comment_type", "section", "priority", "status", "comment"],
    etichetta: unite("comment"), ruoli: ruoliTutti,
    widget: { status: "solaLettura", resolution: "solaLettura", resolved_by: "solaLettura", resolved_date: "solaLettura" },
    sezioni: [s(["comment_type", "section", "priority", "comment", "status", "resolution", "resolved_by", "resolved_date"])],
  },
  {
    tabella: "srs_attachment", titolo: "entity.srs_attachment",
    colonne: ["attachment_type", "title", "file_name", "version", "file_size"],
    etichetta: unite("title"), ruoli: ruoliSicurezza, sezioni: [s(["attachment_type", "title", "version", "description"])],
  },
  {
    tabella: "srs_cross_reference", titolo: "entity.srs_cross_reference",
    colonne: ["reference_type", "reference_number", "reference_title"],
    etichetta: unite("reference_number", "reference_title"), ruoli: ruoliSicurezza,
    sezioni: [s(["reference_type", "reference_number", "reference_title", "relationship"])],
  },
  {
    tabella: "document_category", titolo: "nav.documentCategories", colonne: ["name", "description", "display_order"],
    etichetta: unite("name"), ruoli: ruoliProgetto,
    sezioni: [s(["name", "description", "icon", "color_code", "display_order"])],
  },
  {
    tabella: "document", titolo: "nav.documents",
    colonne: ["document_number", "title", "document_type", "status", "file_name", "next_review_date"],
    etichetta: unite("document_number", "title"), ruoli: ruoliProgetto, widget: { status: "solaLettura" },
    sezioni: [
      s(["document_number", "title", "document_type", "category_id", "description", "keywords"]),
      s(["status", "is_controlled", "confidentiality_level", "author_id", "owner_id"], "section.control"),
      s(["effective_date", "expiry_date", "review_frequency", "next_review_date"], "section.validity"),
    ],
  },
  {
    tabella: "document_distribution", titolo: "entity.document_distribution",
    colonne: ["recipient_id", "distribution_date", "distribution_method", "receipt_confirmed", "obsolete_returned"],
    etichetta: (r) => dataDi(r.distribution_date), ruoli: ruoliProgetto,
    sezioni: [
      s(["recipient_id", "distribution_date", "distribution_method", "receipt_required", "receipt_confirmed",
        "receipt_date", "obsolete_returned", "return_date"]),
    ],
  },
  {
    tabella: "fs_assessment", titolo: "nav.fsAssessments",
    colonne: ["stage", "title", "planned_date", "assessment_date", "lead_assessor", "independence", "status", "outcome"],
    etichetta: (r) => `FSA ${testoValore(r.stage)} — ${testoValore(r.title)}`, ruoli: ruoliProgetto,
    widget: { team: "textarea", findings: "textarea", assessor_user_id: "utente" },
    sezioni: [
      s(["stage", "title", "scope"]),
      s(["planned_date", "assessment_date", "status"], "section.planning"),
      s(["lead_assessor", "assessor_user_id", "independence", "team", "sif_id"], "section.fsaTeam"),
      s(["outcome", "findings", "recommendations"], "section.findings"),
    ],
  },
  {
    tabella: "competence_record", titolo: "nav.competence",
    colonne: ["person_name", "lifecycle_role", "user_profile_id", "assessed_by", "assessment_date", "next_review_date"],
    etichetta: unite("person_name", "lifecycle_role"), ruoli: ruoliProgetto,
    widget: { qualifications: "textarea", training: "textarea", experience: "textarea" },
    sezioni: [
      s(["person_name", "user_profile_id", "lifecycle_role"]),
      s(["qualifications", "training", "experience"], "section.competenceEvidence"),
      s(["assessed_by", "assessment_date", "next_review_date"], "section.competenceAssessment"),
    ],
  },
  {
    tabella: "modification_request", titolo: "nav.modifications",
    colonne: ["request_number", "title", "sif_id", "status", "request_date", "approved_by", "implementation_date"],
    etichetta: unite("request_number", "title"), ruoli: ruoliProgetto,
    widget: {
      status: "solaLettura", approved_by: "solaLettura", approval_date: "solaLettura", implementation_date: "solaLettura",
      reason: "textarea", impact_analysis: "textarea", affected_items: "textarea",
    },
    sezioni: [
      s(["request_number", "title", "sif_id", "requested_by", "request_date", "status"]),
      s(["description", "reason", "affected_items"], "section.mocChange"),
      s(["lifecycle_phase_to_repeat", "impact_analysis"], "section.mocImpact"),
      s(["approved_by", "approval_date"], "section.approval"),
      s(["implementation_date", "verification_notes"], "section.mocImplementation"),
    ],
  },
  {
    tabella: "sif_demand", titolo: "operations.tab.demands",
    colonne: ["event_date", "sif_id", "event_type", "outcome", "description", "reported_by"],
    etichetta: (r) => dataDi(r.event_date), ruoli: ruoliSicurezza, widget: { root_cause: "textarea" },
    sezioni: [
      s(["sif_id", "event_date", "event_type", "outcome", "reported_by"]),
      s(["description", "root_cause", "corrective_actions"], "section.analysis"),
    ],
  },
  {
    tabella: "sif_bypass", titolo: "operations.tab.bypasses",
    colonne: ["sif_id", "status", "bypassed_items", "start_date", "planned_end_date", "end_date", "authorized_by"],
    etichetta: (r) => `${testoValore(r.bypassed_items).slice(0, 40)} ${dataDi(r.start_date)}`.trim(), ruoli: ruoliSicurezza,
    widget: { status: "solaLettura", bypassed_items: "textarea", reason: "textarea", compensating_measures: "textarea" },
    sezioni: [
      s(["sif_id", "authorized_by", "status", "bypassed_items"]),
      s(["start_date", "planned_end_date", "end_date"], "section.bypassPeriod"),
      s(["reason", "compensating_measures"], "section.bypassJustification"),
    ],
  },
  {
    tabella: "sif_failure", titolo: "operations.tab.failures",
    colonne: ["detected_date", "sif_id", "tag_number", "device_id", "failure_mode", "detected_by", "closed_date"],
    etichetta: (r) => `${testoValore(r.tag_number)} ${dataDi(r.detected_date)}`.trim(), ruoli: ruoliSicurezza,
    widget: { root_cause: "textarea" },
    sezioni: [
      s(["sif_id", "device_id", "tag_number", "detected_date", "failure_mode", "detected_by"]),
      s(["description", "root_cause", "corrective_actions"], "section.analysis"),
      s(["closed_date"], "section.closure"),
    ],
  },
  {
    tabella: "cyber_zone", titolo: "cyber.tab.zones",
    colonne: ["code", "name", "kind", "includes_sis", "security_level_target", "security_level_achieved"],
    etichetta: unite("code", "name"), ruoli: ruoliProgetto, widget: { assets: "textarea", connections: "textarea" },
    sezioni: [
      s(["code", "name", "kind", "includes_sis"]),
      s(["security_level_target", "security_level_achieved"], "section.cyberSecurityLevel"),
      s(["description", "assets", "connections"], "section.cyberZoneContent"),
    ],
  },
  {
    tabella: "cyber_risk", titolo: "cyber.tab.risks",
    colonne: ["risk_number", "zone_id", "threat", "threat_source", "owner", "status", "review_date"],
    etichetta: unite("risk_number", "threat"), ruoli: ruoliProgetto,
    widget: {
      risk_level: "solaLettura", residual_risk_level: "solaLettura", threat: "textarea", vulnerability: "textarea",
      consequence: "textarea", affected_sifs: "textarea", countermeasures: "textarea",
    },
    sezioni: [
      s(["risk_number", "zone_id", "threat", "threat_source", "status", "owner", "review_date"]),
      s(["vulnerability", "consequence", "affected_sifs"], "section.cyberScenario"),
      s(["likelihood", "severity", "risk_level"], "section.cyberInherent"),
      s(["countermeasures", "residual_likelihood", "residual_severity", "residual_risk_level"], "section.cyberCountermeasures"),
    ],
  },
  {
    tabella: "application_program", titolo: "nav.applicationPrograms",
    colonne: ["code", "name", "version", "logic_solver", "status", "release_date"],
    etichetta: unite("code", "version", "name"), ruoli: ruoliSicurezza,
    widget: {
      status: "solaLettura", verified_by: "solaLettura", released_by: "solaLettura", release_date: "solaLettura",
      requirements_reference: "textarea", design_reference: "textarea", coding_standard: "textarea",
    },
    sezioni: [
      s(["code", "name", "version", "status", "modification_request_id"]),
      s(["logic_solver", "language_type", "programming_tool", "checksum"], "section.apPlatform"),
      s(["description", "requirements_reference", "design_reference", "coding_standard"], "section.apRequirements"),
      s(["verification_notes", "verification_date", "verified_by"], "section.apVerification"),
      s(["test_result", "test_date", "test_notes"], "section.apTesting"),
      s(["released_by", "release_date"], "section.apRelease"),
    ],
  },
  {
    tabella: "application_program_sif", titolo: "ap.linkedSifs", colonne: ["sif_id"],
    etichetta: (r) => testoValore(r.sif_id), ruoli: ruoliSicurezza, sezioni: [s(["application_program_id", "sif_id"])],
  },
  {
    tabella: "fs_audit", titolo: "nav.audits",
    colonne: ["audit_number", "title", "planned_date", "audit_date", "auditor", "status", "outcome", "follow_up_date"],
    etichetta: unite("audit_number", "title"), ruoli: ruoliProgetto,
    widget: {
      auditor_user_id: "utente", auditees: "textarea", findings: "textarea", audit_date: "data", follow_up_date: "data",
    },
    sezioni: [
      s(["audit_number", "title", "scope"]),
      s(["planned_date", "audit_date", "status"], "section.planning"),
      s(["auditor", "auditor_user_id", "auditees"], "section.auditTeam"),
      s(["outcome", "findings", "corrective_actions"], "section.findings"),
      s(["follow_up_date", "closed_date"], "section.closure"),
    ],
  },
  {
    tabella: "setting", titolo: "nav.settings", colonne: ["config_type", "key", "value", "is_active"],
    etichetta: unite("key"), ruoli: ruoliAmministratore,
    sezioni: [s(["config_type", "key", "value", "description", "is_active"])],
  },
];

/** A document subtype view: title `entity.<table>`, the first three fields as list, rows without a name. */
export function vistaSottotipo(tabella: string, campi: string[]): VistaEntita {
  return {
    tabella, titolo: `entity.${tabella}`, colonne: campi.slice(0, 3), etichetta: () => "", ruoli: ruoliProgetto,
    sezioni: [s(campi)],
  };
}

const SOTTOTIPI: [string, string, string[]][] = [
  ["procedure", "document_procedure", [
    "procedure_type", "purpose", "scope", "responsibilities", "safety_precautions", "ppe_requirements", "emergency_contacts",
    "preparation_steps", "execution_steps", "completion_steps", "equipment_required", "tools_required",
    "materials_required", "competency_requirements", "training_frequency",
  ]],
  ["fsmp", "document_fsmp", [
    "management_organization", "competency_requirements", "lifecycle_phases", "verification_validation",
    "documentation_requirements", "configuration_management", "assessment_procedures", "audit_procedures",
  ]],
  ["io_list", "document_io_list", ["list_type", "system_description", "hardware_platform", "software_version"]],
  ["certificate", "document_certificate", [
    "certificate_type", "certificate_number", "issuing_authority", "issue_date", "valid_until", "scope_of_certificate",
    "standards_referenced", "limitations", "equipment_covered", "manufacturer", "model_numbers", "serial_numbers",
  ]],
  ["manual", "document_manual", ["manual_type", "equipment_covered", "manufacturer", "model_number", "manual_version", "language"]],
  ["drawing", "document_drawing", [
    "drawing_type", "drawing_scale", "sheet_size", "area_covered", "system_covered", "discipline", "cad_file_format",
    "cad_software",
  ]],
];

/** The subtype table of a document type; none for any other value or a value that is not text. */
export function tabellaSottotipo(tipo: unknown): string | undefined {
  if (typeof tipo !== "string") return undefined;
  return SOTTOTIPI.find(([t]) => t === tipo)?.[1];
}

export const visteEntita: ReadonlyMap<string, VistaEntita> = new Map([
  ...VISTE.map((v) => [v.tabella, v] as const),
  ...SOTTOTIPI.map(([, tabella, campi]) => [tabella, vistaSottotipo(tabella, campi)] as const),
]);

/** The view of a table; a table without one is a programming error. */
export function vista(tabella: string): VistaEntita {
  const v = visteEntita.get(tabella);
  if (!v) throw new Error(`vista mancante: ${tabella}`);
  return v;
}

/** The view of a table, or none (reference selects of tables without a view name rows by id). */
export function vistaOpzionale(tabella: string): VistaEntita | undefined {
  return visteEntita.get(tabella);
}
