// The rules of the operation screen: which bypasses are overdue, the tone of each register value, compared
// values against their design limits, and the statistics filter as the core takes it.
import type { FiltroEsercizio, StatisticheEsercizio } from "../../comandi/registri";
import type { RigaJson } from "../../comandi/tipi";
import { dataCalendario as dataDi, type Tono } from "../../ui/toni";

/** An active bypass whose planned end date lies before today. */
export function bypassScaduto(b: RigaJson, oggi: string): boolean {
  const fine = dataDi(b.planned_end_date);
  return b.status === "active" && fine !== null && fine < oggi;
}

const TONI: Record<string, Record<string, Tono>> = {
  event_type: { real_demand: "arancio", spurious_trip: "giallo", manual_trip: "grigio", test: "grigio" },
  outcome: { success: "verde", partial: "giallo", failure: "rosso" },
  failure_mode: {
    dangerous_undetected: "rosso", dangerous_detected: "arancio", safe_detected: "grigio", safe_undetected: "grigio",
  },
};

/** The tone of a demand's event type or outcome, or of a failure mode; null for an unknown or empty value. */
export function tonoValore(colonna: "event_type" | "outcome" | "failure_mode", valore: unknown): Tono | null {
  return TONI[colonna][String(valore)] ?? null;
}

/** A bypass's badge: closed, overdue (with its own text) or active. */
export function statoBypass(b: RigaJson, oggi: string): { tono: Tono; scaduto: boolean } | null {
  if (b.status === "closed") return { tono: "verde", scaduto: false };
  if (b.status !== "active") return null;
  return bypassScaduto(b, oggi) ? { tono: "rosso", scaduto: true } : { tono: "giallo", scaduto: false };
}

/** Active and overdue bypasses among the rows, for the banner and the tab's counter. */
export function contaBypass(righe: RigaJson[], oggi: string): { attivi: number; scaduti: number } {
  const attivi = righe.filter((b) => b.status === "active");
  return { attivi: attivi.length, scaduti: attivi.filter((b) => bypassScaduto(b, oggi)).length };
}

/**
 * A value set against its limit: plain without a limit, else a red badge when exceeded and a green one
 * otherwise. A missing value is never a badge.
 */
export function valoreConfrontato(
  valore: number | null, limite: number | null, superato: boolean,
): { tono: Tono | null; valore: number | null } {
  if (valore === null || limite === null) return { tono: null, valore };
  return { tono: superato ? "rosso" : "verde", valore };
}

/** The bypass cell of a statistics row: overdue ones in red, active ones in yellow, else the plain count. */
export function cellaBypass(s: StatisticheEsercizio): { tono: Tono | null; attivi: number; scaduti: number; totale: number } {
  if (s.bypassScaduti > 0) return { tono: "rosso", attivi: s.bypassAttivi, scaduti: s.bypassScaduti, totale: s.bypass };
  if (s.bypassAttivi > 0) return { tono: "giallo", attivi: s.bypassAttivi, scaduti: 0, totale: s.bypass };
  return { tono: null, attivi: 0, scaduti: 0, totale: s.bypass };
}

/** The statistics filter: no SIF chosen and empty dates travel as null, never as "" or 0. */
export function filtroEsercizio(sifId: number | null, dal: string, al: string): FiltroEsercizio {
  return { sifId, dal: dal === "" ? null : dal, al: al === "" ? null : al };
}
