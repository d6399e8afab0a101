// The rules the register screens show: tones by status and date, the FSA stage cards, the competence review
// state, the counters, and the workflow actions that a status offers to a user's roles. The core enforces the
// workflows; these only decide what is drawn.
import type { Attore, RigaJson } from "../../comandi/tipi";
import { haRuolo } from "../../stato/ruoli";
import { dataCalendario, type Tono } from "../../ui/toni";

const testo = (v: unknown) => (typeof v === "string" ? v : "");

/** Whether a stored date lies before today. */
const primaDi = (v: unknown, oggi: string) => {
  const d = dataCalendario(v);
  return d !== null && d < oggi;
};

// ---- functional safety assessments ----

export const FASI_FSA = [1, 2, 3, 4, 5] as const;

export const scadutaFsa = (r: RigaJson, oggi: string) => r.status !== "completed" && primaDi(r.planned_date, oggi);

export function tonoStatoFsa(r: RigaJson, oggi: string): Tono {
  if (r.status === "completed") return "verde";
  if (scadutaFsa(r, oggi)) return "rosso";
  return r.status === "in_progress" ? "giallo" : "grigio";
}

const TONI_ESITO_FSA: Record<string, Tono> = { passed: "verde", passed_with_actions: "giallo", failed: "rosso" };
export const tonoEsitoFsa = (r: RigaJson): Tono | null => TONI_ESITO_FSA[testo(r.outcome)] ?? null;

/** The stages among 1 to 5 that no assessment has. */
export function fasiMancanti(righe: RigaJson[]): number[] {
  const presenti = new Set(righe.map((r) => Number(r.stage)));
  return FASI_FSA.filter((f) => !presenti.has(f));
}

/** The stage a new assessment starts at: the first one without an assessment, or 1. */
export const fasePredefinita = (righe: RigaJson[]) => fasiMancanti(righe)[0] ?? 1;

/**
 * The record a stage card shows: among the stage's assessments, latest first by assessment date (or the
 * planned date when there is none) compared as text, the first completed one, else the first.
 */
export function schedaFase(righe: RigaJson[], fase: number): { riga: RigaJson | null; numero: number } {
  const chiave = (r: RigaJson) => testo(r.assessment_date) || testo(r.planned_date);
  const della = righe.filter((r) => Number(r.stage) === fase);
  const ordinate = [...della].sort((a, b) => (chiave(a) < chiave(b) ? 1 : chiave(a) > chiave(b) ? -1 : 0));
  return { riga: ordinate.find((r) => r.status === "completed") ?? ordinate[0] ?? null, numero: della.length };
}

// ---- audits ----

export const STATI_AUDIT = ["planned", "in_progress", "completed", "closed"] as const;
const TONI_AUDIT: Record<string, Tono> = { planned: "grigio", in_progress: "giallo", completed: "arancio", closed: "verde" };

export const RITARDI_AUDIT = ["overdue", "followUpOverdue"] as const;

/** Why an audit is overdue: its planned date passed before it was done, or its follow-up date passed. */
export function ritardoAudit(r: RigaJson, oggi: string): (typeof RITARDI_AUDIT)[number] | null {
  if ((r.status === "planned" || r.status === "in_progress") && primaDi(r.planned_date, oggi)) return "overdue";
  if (r.status === "completed" && primaDi(r.follow_up_date, oggi)) return "followUpOverdue";
  return null;
}

export const tonoAudit = (r: RigaJson, oggi: string): Tono =>
  ritardoAudit(r, oggi) ? "rosso" : TONI_AUDIT[testo(r.status)] ?? "grigio";

const TONI_ESITO_AUDIT: Record<string, Tono> = { compliant: "verde", minor_findings: "giallo", major_findings: "rosso" };
export const tonoEsitoAudit = (r: RigaJson): Tono | null => TONI_ESITO_AUDIT[testo(r.outcome)] ?? null;

/** The latest audit date among completed and closed audits, as a calendar date; none without one. */
export function ultimoAudit(righe: RigaJson[]): string | null {
  let ultima: string | null = null;
  for (const r of righe) {
    if (r.status !== "completed" && r.status !== "closed") continue;
    const d = dataCalendario(r.audit_date);
    if (d !== null && (ultima === null || d > ultima)) ultima = d;
  }
  return ultima;
}

// ---- competence ----

export type StatoRiesame = "senzaData" | "scaduta" | "inScadenza" | "valida";
export const TONI_RIESAME: Record<StatoRiesame, Tono> = { senzaData: "grigio", scaduta: "rosso", inScadenza: "giallo", valida: "verde" };

export function statoRiesame(r: RigaJson, oggi: string, orizzonte: string): StatoRiesame {
  const d = dataCalendario(r.next_review_date);
  if (d === null) return "senzaData";
  if (d < oggi) return "scaduta";
  return d <= orizzonte ? "inScadenza" : "valida";
}

// ---- counters ----

export interface Contatore {
  stato: string;
  numero: number;
  tono: Tono;
}

/** Per status in order, the number of rows in it; the status's tone when above 0, else grey. */
export function contatori(righe: RigaJson[], stati: readonly string[], tono: (stato: string) => Tono,
  statoDi: (r: RigaJson) => string = (r) => testo(r.status)): Contatore[] {
  return stati.map((stato) => {
    const numero = righe.filter((r) => statoDi(r) === stato).length;
    return { stato, numero, tono: numero > 0 ? tono(stato) : "grigio" };
  });
}

// ---- workflows ----

export interface Flusso {
  /** The statuses of the chain, in order. */
  catena: readonly string[];
  /** Every status, in the counters' order. */
  stati: readonly string[];
  toni: Readonly<Record<string, Tono>>;
  azioni: Readonly<Record<string, readonly string[]>>;
  ruoli: Readonly<Record<string, readonly string[]>>;
}

const AMM = "amministratore";
const PM = "project_manager";
const SE = "safety_engineer";

export const FLUSSO_MOC: Flusso = {
  catena: ["requested", "analysis", "approved", "implemented", "verified"],
  stati: ["requested", "analysis", "approved", "implemented", "verified", "rejected"],
  toni: { requested: "grigio", analysis: "giallo", approved: "arancio", implemented: "arancio", verified: "verde", rejected: "rosso" },
  azioni: { requested: ["start_analysis", "reject"], analysis: ["approve", "reject"], approved: ["implement"], implemented: ["verify"] },
  ruoli: { start_analysis: [AMM, PM, SE], implement: [AMM, PM, SE], approve: [AMM, PM], reject: [AMM, PM], verify: [AMM, SE] },
};

export const FLUSSO_PROGRAMMA: Flusso = {
  catena: ["development", "verified", "tested", "released"],
  stati: ["development", "verified", "tested", "released", "superseded"],
  toni: { development: "grigio", verified: "giallo", tested: "arancio", released: "verde", superseded: "grigio" },
  azioni: {
    development: ["verify", "supersede"], verified: ["test", "supersede"], tested: ["release", "supersede"], released: ["supersede"],
  },
  ruoli: { verify: [AMM, SE], test: [AMM, SE], release: [AMM, PM], supersede: [AMM, PM] },
};

/** The actions of a status that the user's roles allow, in the workflow's order. */
export function azioniPermesse(flusso: Flusso, stato: unknown, attore: Attore | null | undefined): string[] {
  return (flusso.azioni[testo(stato)] ?? []).filter((a) => haRuolo(attore, flusso.ruoli[a] ?? []));
}

export const tonoFlusso = (flusso: Flusso, stato: unknown): Tono => flusso.toni[testo(stato)] ?? "grigio";

/** A released or superseded program version can no longer be changed. */
export const programmaChiuso = (r: RigaJson) => r.status === "released" || r.status === "superseded";

const TONI_ESITO_TEST: Record<string, Tono> = { passed: "verde", passed_with_remarks: "giallo", failed: "rosso" };
export const tonoEsitoTest = (r: RigaJson): Tono | null => TONI_ESITO_TEST[testo(r.test_result)] ?? null;
