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

const ha = (l: Lingua, chiave: string) => Object.prototype.hasOwnProperty.call(dizionari[l], chiave);

const regole = new Map<Lingua, Intl.PluralRules>();
function regolePlurale(lingua: Lingua): Intl.PluralRules {
  let r = regole.get(lingua);
  if (!r) regole.set(lingua, (r = new Intl.PluralRules(localeDi(lingua))));
  return r;
}

/**
 * The key of the form a count takes: a text that carries a count is written once per plural category of the
 * language (`<key>.one`, `<key>.other`, ...), and the language's plural rules choose; `<key>.other` serves a
 * category the dictionary does not write, and also a count that is not a number.
 */
export function formaPlurale(chiave: string, conteggio: unknown, lingua: Lingua): string {
  const n = typeof conteggio === "number" ? conteggio : typeof conteggio === "string" && conteggio !== "" ? Number(conteggio) : NaN;
  const categoria = Number.isFinite(n) ? regolePlurale(lingua).select(n) : "other";
  const scelta = `${chiave}.${categoria}`;
  return ha(lingua, scelta) || ha("en", scelta) ? scelta : `${chiave}.other`;
}

/**
 * Whether the key names texts written in plural forms rather than one text. Both forms are asked for: a column's
 * stored value may be "other" (`enum.document.document_type.other`).
 */
function plurale(chiave: string): boolean {
  return !ha("en", chiave) && ha("en", `${chiave}.one`) && ha("en", `${chiave}.other`);
}

/**
 * The text of a key: requested language, else English, else the key itself. A key written in plural forms
 * takes the form of its `count` parameter.
 */
export function traduci(chiave: string, params?: Parametri, lingua?: Lingua): string {
  const l = lingua ?? usaLingua.getState().lingua;
  const k = plurale(chiave) ? formaPlurale(chiave, params?.count, l) : chiave;
  const testo = dizionari[l][k] ?? dizionari.en[k] ?? chiave;
  return riempi(testo, params);
}

/** Whether the English dictionary (the complete one) has the key, as one text or in plural forms. */
export function chiaveEsiste(chiave: string): boolean {
  return ha("en", chiave) || plurale(chiave);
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
