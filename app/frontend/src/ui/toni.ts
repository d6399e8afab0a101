// The five tones of status badges and the date rules the register screens judge them by: today is the UTC
// calendar date, a stored date counts by its first 10 characters, and the horizon lies 60 days ahead.
export type Tono = "verde" | "giallo" | "arancio" | "rosso" | "grigio";

const GIORNO_MS = 86_400_000;

/** Today and the date 60 days from now, both UTC calendar dates. */
export function oggiEOrizzonte(adesso: number): { oggi: string; orizzonte: string } {
  return {
    oggi: new Date(adesso).toISOString().slice(0, 10),
    orizzonte: new Date(adesso + 60 * GIORNO_MS).toISOString().slice(0, 10),
  };
}

/** The calendar date of a stored date (its first 10 characters), none when empty. */
export function dataCalendario(v: unknown): string | null {
  return typeof v === "string" && v !== "" ? v.slice(0, 10) : null;
}
