// The two help documents: ids, names, window addresses and titles, and the loaders of their texts.
import { traduci, type Lingua } from "../i18n/lingua";

export const DOCUMENTI = ["manuale", "guida-iec"] as const;
export type IdDocumento = (typeof DOCUMENTI)[number];

export function eDocumento(v: unknown): v is IdDocumento {
  return v === "manuale" || v === "guida-iec";
}

/** What a help window is asked to show: a language and, optionally, an anchor. */
export interface RichiestaAiuto {
  lingua: Lingua;
  ancora?: string | null;
}

export const CHIAVE_NOME: Record<IdDocumento, string> = { manuale: "help.manual", "guida-iec": "help.iecGuide" };

/** "index.html?doc=<id>&lang=<lang>" and, with an anchor, "#" and the anchor percent-encoded. */
export function indirizzoAiuto(doc: string, richiesta: RichiestaAiuto): string {
  const base = `index.html?doc=${doc}&lang=${richiesta.lingua}`;
  return richiesta.ancora ? `${base}#${encodeURIComponent(richiesta.ancora)}` : base;
}

/** The window title: the document's name, an em dash and the product. */
export function titoloAiuto(doc: IdDocumento, lingua: Lingua): string {
  return `${traduci(CHIAVE_NOME[doc], undefined, lingua)} — Quorvel`;
}

// Each text is its own module whose default export is the Markdown, loaded only when it is read.
const testi: Record<string, () => Promise<{ default: string }>> = {
  "manuale.it": () => import("./testi/manuale/manuale.it.md?raw"),
  "manuale.en": () => import("./testi/manuale/manuale.en.md?raw"),
  "guida-iec.it": () => import("./testi/guida-iec/guida-iec.it.md?raw"),
  "guida-iec.en": () => import("./testi/guida-iec/guida-iec.en.md?raw"),
};

/** The document's text in the language, falling back to the English text; null when neither loads. */
export async function caricaTesto(doc: IdDocumento, lingua: Lingua): Promise<string | null> {
  for (const l of lingua === "en" ? ["en"] : [lingua, "en"]) {
    const carica = testi[`${doc}.${l}`];
    if (!carica) continue;
    try {
      return (await carica()).default;
    } catch {
      // try the next language
    }
  }
  return null;
}
