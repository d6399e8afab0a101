// Heading anchors and callout kinds of the help documents.

/**
 * The anchor of a heading text: trimmed, lower case, only letters, combining marks, digits, connector
 * punctuation, blanks and hyphens kept, each blank a hyphen. "5.8 LOPA" gives "58-lopa".
 */
export function idTitolo(testo: string): string {
  return testo
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{M}\p{Nd}\p{Pc} -]/gu, "")
    .replace(/ /g, "-");
}

/** Gives repeated anchors "-1", "-2" ... in document order. */
export class ContatoreTitoli {
  private visti = new Map<string, number>();

  unico(testo: string): string {
    const base = idTitolo(testo);
    const n = this.visti.get(base);
    if (n === undefined) {
      this.visti.set(base, 0);
      return base;
    }
    let k = n + 1;
    while (this.visti.has(`${base}-${k}`)) k++;
    this.visti.set(base, k);
    this.visti.set(`${base}-${k}`, 0);
    return `${base}-${k}`;
  }
}

export type TipoRiquadro = "attenzione" | "esempio" | "app" | "suggerimento" | "nota" | "generico";

const REGOLE: [TipoRiquadro, string[]][] = [
  ["attenzione", ["attenzione", "avvertenza", "warning", "caution", "importante", "important"]],
  ["esempio", ["esempio", "example"]],
  ["app", ["in quorvel"]],
  ["suggerimento", ["suggerimento", "consiglio", "tip"]],
  ["nota", ["nota", "note", "info"]],
];

/** The kind of a callout from its opening bold text: the first rule whose word opens the text, whole. */
export function tipoRiquadro(testoGrassetto: string): TipoRiquadro {
  const t = testoGrassetto.trim().toLowerCase();
  for (const [tipo, parole] of REGOLE) {
    for (const p of parole) {
      if (t.startsWith(p) && !/^[\p{L}\p{N}]/u.test(t.slice(p.length))) return tipo;
    }
  }
  return "generico";
}
