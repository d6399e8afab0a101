// The rules of the cybersecurity screen: zones below their security level target, risk tones and overdue
// reviews, and the 5 by 5 counts of the open risks for the inherent and residual matrices.
import type { RigaJson } from "../../comandi/tipi";
import { dataCalendario as dataDi, type Tono } from "../../ui/toni";

/** The cybersecurity part of the register summary. */
export interface VoceRischioCyber {
  id: number;
  numero: string;
  minaccia: string;
  stato: string;
  livello: string;
  livelloResiduo: string;
  reviewDate: string | null;
}

export interface ZonaSl {
  id: number;
  codice: string;
  nome: string;
  tipo: string;
  slTarget: number;
  slRaggiunto: number | null;
}

export interface RiepilogoCyber {
  zone: number;
  condotti: number;
  rischi: number;
  rischiAperti: number;
  perLivello: Record<string, number>;
  zoneSl: ZonaSl[];
  residuoAlto: VoceRischioCyber[];
  senzaContromisure: VoceRischioCyber[];
  senzaRiesame: VoceRischioCyber[];
  riesameScaduto: VoceRischioCyber[];
}

export const LIVELLI_RISCHIO = ["low", "medium", "high", "very_high"] as const;

const numeroDi = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

/**
 * A zone or conduit holding SIS equipment is below target when its achieved level is not a number or is
 * lower than its target (1 when the target is empty). Without SIS equipment it never is.
 */
export function sottoObiettivo(zona: RigaJson): boolean {
  if (zona.includes_sis !== 1 && zona.includes_sis !== true) return false;
  const raggiunto = numeroDi(zona.security_level_achieved);
  const obiettivo = numeroDi(zona.security_level_target) ?? 1;
  return raggiunto === null || raggiunto < obiettivo;
}

const TONI_STATO: Record<string, Tono> = { open: "giallo", mitigated: "verde", accepted: "grigio", closed: "verde" };

export function tonoStatoRischio(stato: unknown): Tono | null {
  return TONI_STATO[String(stato)] ?? null;
}

/** A risk not closed whose review date lies before today. */
export function riesameScaduto(rischio: RigaJson, oggi: string): boolean {
  const d = dataDi(rischio.review_date);
  return rischio.status !== "closed" && d !== null && d < oggi;
}

/**
 * The number of risks not closed in each cell, indexed [severity - 1][likelihood - 1]; risks whose pair is
 * not both within 1 to 5 are in no cell.
 */
export function conteggiMatrice(rischi: RigaJson[], residua: boolean): number[][] {
  const celle = Array.from({ length: 5 }, () => Array<number>(5).fill(0));
  for (const r of rischi) {
    if (r.status === "closed") continue;
    const s = numeroDi(residua ? r.residual_severity : r.severity);
    const l = numeroDi(residua ? r.residual_likelihood : r.likelihood);
    if (s === null || l === null || s < 1 || s > 5 || l < 1 || l > 5) continue;
    celle[s - 1][l - 1] += 1;
  }
  return celle;
}

/** The project risk matrix's level for a severity and likelihood, or null when the matrix has no such cell. */
export function livelloMatrice(matrice: RigaJson[], severita: number, probabilita: number): string | null {
  const cella = matrice.find((c) => c.severity === severita && c.likelihood === probabilita);
  return typeof cella?.risk_level === "string" ? cella.risk_level : null;
}
