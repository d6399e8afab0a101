// The text operations of the safety document editor's toolbar, the workflow actions of a safety document and
// the small texts the editor derives (next revision, print file name and selection). Pure, so each rule is tested alone.
import { ErroreComando } from "../../comandi/invoca";
import type { Selezione, StampaStandard } from "../../comandi/uscite";

/** A text with its selection, as the text area holds it. */
export interface TestoSelezione {
  testo: string;
  inizio: number;
  fine: number;
}

/** The actions a safety document in `stato` offers. */
export function azioniDocumentoSicurezza(stato: unknown): readonly string[] {
  if (stato === "draft") return ["submit_review"];
  if (stato === "review") return ["review", "reject", "approve"];
  return [];
}

/** The revision after `revisione`: its decimal value plus one with at least two digits, or "02" when not a number. */
export function prossimaRevisione(revisione: unknown): string {
  const t = typeof revisione === "number" ? String(revisione) : typeof revisione === "string" ? revisione.trim() : "";
  if (!/^\d+$/.test(t)) return "02";
  return String(Number(t) + 1).padStart(2, "0");
}

/** The file name a print proposes: number (or kind), "-rev", revision; characters no file system takes become "_". */
export function nomeStampa(numero: unknown, tipo: string, revisione: unknown): string {
  const base = typeof numero === "string" && numero !== "" ? numero : tipo;
  const rev = revisione === null || revisione === undefined ? "" : String(revisione);
  return `${base}-rev${rev}`.replace(/[\\/:*?"<>|]+/g, "_") + ".pdf";
}

/** Wraps the selection (or `parola` when nothing is selected) in `segno`, the inner text selected. */
export function avvolgi(s: TestoSelezione, segno: string, parola: string): TestoSelezione {
  const dentro = s.inizio === s.fine ? parola : s.testo.slice(s.inizio, s.fine);
  const testo = s.testo.slice(0, s.inizio) + segno + dentro + segno + s.testo.slice(s.fine);
  const inizio = s.inizio + segno.length;
  return { testo, inizio, fine: inizio + dentro.length };
}

/** Gives every line the selection touches the heading or list prefix; the changed lines stay selected. */
export function prefissaRighe(s: TestoSelezione, tipo: "titolo" | "elenco"): TestoSelezione {
  const da = s.testo.lastIndexOf("\n", s.inizio - 1) + 1;
  const finoA = s.testo.indexOf("\n", s.fine);
  const a = finoA < 0 ? s.testo.length : finoA;
  const righe = s.testo.slice(da, a).split("\n").map((r) => {
    if (tipo === "titolo") return "## " + r.replace(/^#+[ \t]*/, "");
    return r.startsWith("- ") ? r : "- " + r;
  });
  const nuovo = righe.join("\n");
  return { testo: s.testo.slice(0, da) + nuovo + s.testo.slice(a), inizio: da, fine: da + nuovo.length };
}

/** Puts `blocco` in the place of the selection as a paragraph of its own; the cursor goes after it. */
export function inserisciBlocco(s: TestoSelezione, blocco: string): TestoSelezione {
  const prima = s.testo.slice(0, s.inizio);
  const spazio = prima === "" || prima.endsWith("\n\n") ? "" : prima.endsWith("\n") ? "\n" : "\n\n";
  const inserito = spazio + blocco + "\n\n";
  const cursore = s.inizio + inserito.length;
  return { testo: prima + inserito + s.testo.slice(s.fine), inizio: cursore, fine: cursore };
}

/** Puts `valore` in the place of the selection; the cursor goes after it. */
export function inserisciInLinea(s: TestoSelezione, valore: string): TestoSelezione {
  const cursore = s.inizio + valore.length;
  return { testo: s.testo.slice(0, s.inizio) + valore + s.testo.slice(s.fine), inizio: cursore, fine: cursore };
}

/** The three-column table block with the localised column word. */
export function bloccoTabella(colonna: string): string {
  return `| ${colonna} 1 | ${colonna} 2 | ${colonna} 3 |\n| --- | --- | --- |\n|  |  |  |`;
}

/** The standard print of each kind of safety document. */
const STAMPA_DEL_TIPO: Record<string, string> = { fsmp: "fsmp", srs_overall: "srs_document" };

/**
 * The selection that prints a safety document: its kind's standard print, titled with the stored title, in the
 * document's language, with `filigranaBozza` (already in that language) unless the document is approved.
 */
export function selezioneStampa(
  stampe: readonly StampaStandard[],
  tipo: string,
  doc: { title: string; language: string; status: string },
  filigranaBozza: string,
): Selezione {
  const id = STAMPA_DEL_TIPO[tipo] ?? tipo;
  const stampa = Array.isArray(stampe) ? stampe.find((s) => s?.id === id) : undefined;
  if (!stampa?.selezione) throw new ErroreComando("report.unknown_section", { id });
  return {
    sezioni: stampa.selezione.sezioni ?? [],
    opzioni: {
      ...stampa.selezione.opzioni,
      titolo: doc.title,
      lingua: doc.language === "it" ? "it" : "en",
      filigrana: doc.status === "approved" ? null : filigranaBozza,
    },
  };
}
