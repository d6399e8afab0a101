// The language store and the lookup of dictionary texts with their placeholders.
import { create } from "zustand";
import { dizionari, type Lingua } from "./dizionari";

export type { Lingua };

interface StatoLingua {
  lingua: Lingua;
  imposta: (lingua: string) => void;
}

/** Any value other than "it" is English, so only the two known languages ever reach the store. */
export function linguaValida(valore: unknown): Lingua {
  return valore === "it" ? "it" : "en";
}

export const usaLingua = create<StatoLingua>()((set) => ({
  lingua: "en",
  imposta: (lingua) => set({ lingua: linguaValida(lingua) }),
}));

export type Parametri = Record<string, unknown>;

function comeTesto(valore: unknown): string {
  if (typeof valore === "string") return valore;
  if (typeof valore === "number" || typeof valore === "boolean" || valore === null) return String(valore);
  if (Array.isArray(valore)) return valore.map(comeTesto).join(",");
  if (valore === undefined) return "";
  return JSON.stringify(valore);
}

const SEGNAPOSTO = /\{([A-Za-z0-9_]+)\}/g;

/** Fills `{name}` placeholders whose parameter is present; the others stay as written. */
export function riempi(testo: string, params?: Parametri): string {
  if (!params) return testo;
  return testo.replace(SEGNAPOSTO, (intero, nome: string) =>
    Object.prototype.hasOwnProperty.call(params, nome) ? comeTesto(params[nome]) : intero,
  );
}

/** The text of a key: requested language, else English, else the key itself. */
export function traduci(chiave: string, params?: Parametri, lingua?: Lingua): string {
  const l = lingua ?? usaLingua.getState().lingua;
  const testo = dizionari[l][chiave] ?? dizionari.en[chiave] ?? chiave;
  return riempi(testo, params);
}

/** Whether the English dictionary (the complete one) has the key. */
export function chiaveEsiste(chiave: string): boolean {
  return Object.prototype.hasOwnProperty.call(dizionari.en, chiave);
}

/** Label of a stored value: `enum.<name>.<value>`; the empty text for null or empty. */
export function etichettaEnum(nome: string, valore: unknown, lingua?: Lingua): string {
  if (valore === null || valore === undefined || valore === "") return "";
  return traduci(`enum.${nome}.${comeTesto(valore)}`, undefined, lingua);
}

/** The locale that the formats follow. */
export function localeDi(lingua: Lingua): string {
  return lingua === "it" ? "it-IT" : "en-GB";
}

/** For components: `t` bound to the current language, re-rendering them when it changes. */
export function useTraduci(): (chiave: string, params?: Parametri) => string {
  const lingua = usaLingua((s) => s.lingua);
  return (chiave, params) => traduci(chiave, params, lingua);
}
