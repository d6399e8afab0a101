// A paragraph made of one formula written between double dollar signs is a displayed formula. The Markdown
// reader takes "$$…$$" on one line for a formula within the text (only a formula whose dollar signs stand on
// lines of their own is displayed), so the documents' displayed formulas would be typeset as inline ones.
import type { Paragraph, Root, RootContent } from "mdast";

interface FileSorgente {
  value?: unknown;
}

function mostrata(p: Paragraph, sorgente: string): string | null {
  if (p.children.length !== 1) return null;
  const unico = p.children[0];
  if (unico.type !== "inlineMath") return null;
  const inizio = unico.position?.start.offset;
  const fine = unico.position?.end.offset;
  if (inizio === undefined || fine === undefined) return null;
  const testo = sorgente.slice(inizio, fine);
  return testo.startsWith("$$") && testo.endsWith("$$") ? unico.value : null;
}

// The same node the reader makes of a formula whose dollar signs stand on lines of their own.
function formulaMostrata(valore: string, p: Paragraph): RootContent {
  const codice = {
    type: "element" as const,
    tagName: "code",
    properties: { className: ["language-math", "math-display"] },
    children: [{ type: "text" as const, value: valore }],
  };
  return { type: "math", value: valore, position: p.position, data: { hName: "pre", hChildren: [codice] } };
}

function trasforma(figli: RootContent[], sorgente: string) {
  for (let i = 0; i < figli.length; i++) {
    const f = figli[i];
    if (f.type === "paragraph") {
      const valore = mostrata(f, sorgente);
      if (valore !== null) figli[i] = formulaMostrata(valore, f);
    } else if ("children" in f) {
      trasforma(f.children as RootContent[], sorgente);
    }
  }
}

export function remarkFormuleMostrate() {
  return (albero: Root, file: FileSorgente) => {
    if (typeof file.value === "string") trasforma(albero.children, file.value);
  };
}
