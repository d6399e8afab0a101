// The text shown for any failure, and the helper that turns a failed operation into an error toast.
import { ErroreComando } from "../comandi/invoca";
import { chiaveEsiste, localeDi, traduci, usaLingua, type Lingua, type Parametri } from "../i18n/lingua";
import { usaAvvisi } from "./avvisi";

function descrizione(v: unknown): string {
  if (v instanceof Error) return v.message;
  if (typeof v === "string") return v;
  try {
    return JSON.stringify(v) ?? String(v);
  } catch {
    return String(v);
  }
}

/**
 * The parameters of a key's text in the language: a list of codes whose values have texts of their own
 * (`<key>.<param>.<value>`) becomes those texts joined as the language joins a list ("title and header"); a code
 * without a text stays as written.
 */
function parametriInLingua(chiave: string, params: Parametri, lingua: Lingua): Parametri {
  const out: Parametri = { ...params };
  for (const [nome, valore] of Object.entries(params)) {
    if (!Array.isArray(valore) || valore.length === 0 || !valore.every((v) => typeof v === "string")) continue;
    const chiavi = valore.map((v) => `${chiave}.${nome}.${v}`);
    if (!chiavi.some(chiaveEsiste)) continue;
    const testi = chiavi.map((k, i) => (chiaveEsiste(k) ? traduci(k, undefined, lingua) : valore[i]));
    out[nome] = new Intl.ListFormat(localeDi(lingua), { type: "conjunction" }).format(testi);
  }
  return out;
}

/** The translated text of a failure, in the language of the moment of the call. */
export function testoErrore(errore: unknown): string {
  if (errore instanceof ErroreComando) {
    const chiave = `error.${errore.key}`;
    // The Italian dictionary holds no key that the English one lacks, so the English one decides.
    if (chiaveEsiste(chiave)) {
      const lingua = usaLingua.getState().lingua;
      // A key whose text depends on what it names is written once more for each `kind` the core sends.
      const { kind } = errore.params;
      const variante = typeof kind === "string" && chiaveEsiste(`${chiave}.${kind}`) ? `${chiave}.${kind}` : chiave;
      return traduci(variante, parametriInLingua(chiave, errore.params, lingua), lingua);
    }
    const dettaglio = errore.params.detail;
    const conDettaglio =
      dettaglio !== undefined && dettaglio !== null && dettaglio !== "" ? `${errore.key}: ${descrizione(dettaglio)}` : errore.key;
    return traduci("error.generic", { detail: conDettaglio });
  }
  return traduci("error.generic", { detail: descrizione(errore) });
}

/** Adds an error toast with the text of the failure. */
export function avvisoErrore(errore: unknown): void {
  usaAvvisi.getState().mostra("errore", testoErrore(errore));
}

/** Adds a toast of kind "ok". */
export function avvisoOk(testo: string): void {
  usaAvvisi.getState().mostra("ok", testo);
}

/**
 * Runs an operation and yields its result; a failure shows an error toast and yields undefined, which a caller
 * tells apart from the null of a command that answers nothing.
 */
export async function eseguiConAvviso<T>(operazione: () => Promise<T>): Promise<T | undefined> {
  try {
    return await operazione();
  } catch (e) {
    avvisoErrore(e);
    return undefined;
  }
}
