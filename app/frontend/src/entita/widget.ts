// How a column is edited and shown: the widget kind that a column's name implies, the enum scales shared by
// several tables, the exponent entry and the percentage conversion.
import { etichettaEnum } from "../i18n/lingua";
import { schemaTabelle } from "./schemaTabelle";
import type { ColonnaSchema } from "./tipiSchema";

export type TipoWidget =
  | "data" | "utente" | "colore" | "voting" | "scientifico" | "textarea" | "percentuale" | "solaLettura";

const COLONNE_DATA = new Set([
  "start_date", "target_completion_date", "actual_completion_date", "approval_date", "study_date", "action_due_date",
  "certificate_expiry", "verification_date", "approved_date", "validation_date", "design_review_date",
  "installation_review_date", "commissioning_review_date", "proof_testing_date", "functional_testing_date", "test_date",
  "next_test_date", "review_date", "implementation_date", "revision_date", "resolved_date", "effective_date",
  "expiry_date", "next_review_date", "issue_date", "valid_until", "distribution_date", "receipt_date", "return_date",
  "planned_date", "assessment_date", "request_date", "event_date", "detected_date", "closed_date", "end_date",
  "planned_end_date", "factory_acceptance_test_date", "release_date",
]);

const COLONNE_UTENTE = new Set([
  "reviewed_by", "approved_by", "action_owner_id", "verified_by", "validated_by", "performed_by", "implemented_by",
  "revised_by", "resolved_by", "author_id", "owner_id", "recipient_id", "project_manager_id", "safety_engineer_id",
  "assessed_by", "requested_by", "reported_by", "authorized_by",
]);

const PREFISSI_SCIENTIFICO = [
  "lambda_", "pfd", "pfh", "rrf", "probability_metric", "initiating_event_frequency", "target_frequency",
];

const PARTI_TEXTAREA = [
  "description", "_conditions", "safeguards", "controls", "requirements", "notes", "comments", "_steps", "procedures",
  "causes", "consequences", "recommendation", "scope", "purpose", "responsibilities", "precautions", "contacts",
  "organization", "phases", "management", "assumptions", "limitations", "recommendations", "criteria", "hazards",
  "settings", "actions", "resolution", "relationship", "equipment_covered", "_numbers", "keywords", "failures_found",
  "corrective_actions", "design_intent", "initiating_cause", "related_",
];
const FINALI_TEXTAREA = ["requirement", "procedure", "validation", "state", "comment", "testing"];

/** The widget kind a column's name implies; the first matching rule wins, none for a plain field. */
export function tipoWidget(colonna: string): TipoWidget | undefined {
  if (COLONNE_DATA.has(colonna)) return "data";
  if (COLONNE_UTENTE.has(colonna)) return "utente";
  if (colonna === "color_code") return "colore";
  if (colonna.includes("voting")) return "voting";
  if (PREFISSI_SCIENTIFICO.some((p) => colonna.startsWith(p))) return "scientifico";
  if (PARTI_TEXTAREA.some((p) => colonna.includes(p)) || FINALI_TEXTAREA.some((f) => colonna.endsWith(f))) return "textarea";
  return undefined;
}

// Failure rates of devices, stored in FIT (failures per 10^9 hours); the derived lambda_d is per hour.
const COLONNE_FIT = new Set(["lambda_sd", "lambda_su", "lambda_dd", "lambda_du", "lambda_du_hdm"]);

/** True for a column of a project or library device that holds a failure rate in FIT. */
export function colonnaInFit(tabella: string, colonna: string): boolean {
  return (tabella === "device" || tabella === "library_device") && COLONNE_FIT.has(colonna);
}

/**
 * The smallest failure rate in FIT that is taken as typed in FIT: a real device fails more often than once in
 * 10^12 hours, so a smaller rate was most likely typed per hour (a certificate's 2.0E-07 /h is 200 FIT).
 */
export const FIT_MINIMO_PLAUSIBILE = 1e-3;

/** A rate in FIT above 0 and below the plausible minimum: legal, but most likely a per-hour value. */
export function fitImplausibile(valore: unknown): valore is number {
  return typeof valore === "number" && valore > 0 && valore < FIT_MINIMO_PLAUSIBILE;
}

/** The mirror's entry of a column; a column the mirror does not know is plain text. */
export function colonnaSchema(tabella: string, colonna: string): ColonnaSchema {
  return schemaTabelle[tabella]?.[colonna] ?? { tipo: "TEXT" };
}

/**
 * The shared scale whose labels a column uses: `severity` and `likelihood` in any table, the likelihood and
 * severity columns of `cyber_risk` on the cyber scales; none for a column with labels of its own.
 */
export function scalaEnum(tabella: string, colonna: string): string | undefined {
  if (tabella === "cyber_risk") {
    if (colonna.endsWith("likelihood")) return "cyber_likelihood";
    if (colonna.endsWith("severity")) return "cyber_severity";
  }
  if (colonna === "severity" || colonna === "likelihood") return colonna;
  return undefined;
}

/** The label of a stored value of a column. */
export function etichettaValore(tabella: string, colonna: string, valore: unknown): string {
  return etichettaEnum(scalaEnum(tabella, colonna) ?? `${tabella}.${colonna}`, valore);
}

/** True for an INTEGER column whose allowed values are exactly 0 and 1. */
export function eFlag(c: ColonnaSchema): boolean {
  return c.tipo === "INTEGER" && c.valori?.length === 2 && c.valori[0] === 0 && c.valori[1] === 1;
}

const NUMERO = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/**
 * Reads what the user typed in an exponent entry: trimmed, the first comma taken as the decimal point; empty
 * gives null, a finite number that number, anything else the previous value.
 */
export function leggiEsponente(testo: string, precedente: unknown): unknown {
  const t = testo.trim().replace(",", ".");
  if (t === "") return null;
  if (!NUMERO.test(t)) return precedente;
  const n = Number(t);
  return Number.isFinite(n) ? n : precedente;
}

/** A stored fraction of a REAL percentage as shown (times 100, at most 4 decimals); INTEGER ones as stored. */
export function percentualeMostrata(valore: unknown, reale: boolean): string {
  if (typeof valore !== "number" || !Number.isFinite(valore)) return "";
  return String(reale ? Math.round(valore * 100 * 10000) / 10000 : valore);
}

/** What a percentage entry stores: null when empty, the fraction for REAL columns, the number for INTEGER ones. */
export function percentualeDaTesto(testo: string, reale: boolean): number | null {
  if (testo.trim() === "") return null;
  const n = Number(testo);
  if (!Number.isFinite(n)) return null;
  return reale ? n / 100 : n;
}

/** The plain text of a value (null and undefined give the empty text). */
export function testoValore(v: unknown): string {
  if (v === null || v === undefined) return "";
  return typeof v === "string" ? v : String(v);
}
