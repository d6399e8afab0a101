// Norvik import warnings as the dialog shows them: each translated with its parameters (tables and fields by
// their labels, an item's failure by its error text), grouped by code, a bounded number per code.
import type { AvvisoImport } from "../../comandi/norvik";
import { chiaveEsiste, traduci, type Parametri } from "../../i18n/lingua";

/** Warnings shown per code; the rest of a code is counted. */
export const AVVISI_PER_CODICE = 50;

const PREFISSO = "norvik.warning.";

export function codiceAvviso(a: AvvisoImport): string {
  return a.chiave.startsWith(PREFISSO) ? a.chiave.slice(PREFISSO.length) : a.chiave;
}

/** The text of one warning in the language of the moment. */
export function testoAvviso(a: AvvisoImport): string {
  const p: Parametri = { ...a.parametri };
  const entita = typeof a.parametri.entity === "string" ? a.parametri.entity : null;
  if (entita) p.entity = traduci(`entity.${entita}`);
  if (typeof a.parametri.target === "string") p.target = traduci(`entity.${a.parametri.target}`);
  if (entita && typeof a.parametri.field === "string") p.field = traduci(`field.${entita}.${a.parametri.field}`);
  if (typeof a.parametri.error === "string") {
    const chiave = `error.${a.parametri.error}`;
    const parametriErrore = (a.parametri.errorParams ?? {}) as Parametri;
    p.error = chiaveEsiste(chiave) ? traduci(chiave, parametriErrore) : a.parametri.error;
  }
  return chiaveEsiste(a.chiave) ? traduci(a.chiave, p) : `${a.chiave} ${JSON.stringify(a.parametri)}`;
}

export interface GruppoAvvisi {
  codice: string;
  testi: string[];
  altri: number;
}

/** Groups in order of first appearance, each with at most AVVISI_PER_CODICE texts and the count of the rest. */
export function gruppiAvvisi(avvisi: AvvisoImport[]): GruppoAvvisi[] {
  const gruppi = new Map<string, GruppoAvvisi>();
  for (const a of avvisi) {
    const codice = codiceAvviso(a);
    let g = gruppi.get(codice);
    if (!g) {
      g = { codice, testi: [], altri: 0 };
      gruppi.set(codice, g);
    }
    if (g.testi.length < AVVISI_PER_CODICE) g.testi.push(testoAvviso(a));
    else g.altri += 1;
  }
  return [...gruppi.values()];
}
