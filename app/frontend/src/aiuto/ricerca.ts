// Search in the rendered help document: marks every occurrence of the query in the text (never inside
// formulas) and describes the first 200 as results with their section and an excerpt.

export interface Risultato {
  segno: HTMLElement;
  sezione: string;
  prima: string;
  trovato: string;
  dopo: string;
}

export const MAX_RISULTATI = 200;
const BLOCCHI = "p, li, td, th, h1, h2, h3, h4, figcaption, pre";

/** Removes the marks of an earlier search, putting their text back and merging the text nodes. */
export function togliSegni(radice: HTMLElement): void {
  const genitori = new Set<Node>();
  radice.querySelectorAll("mark.doc-trovato").forEach((m) => {
    const p = m.parentNode;
    if (!p) return;
    p.replaceChild(document.createTextNode(m.textContent ?? ""), m);
    genitori.add(p);
  });
  genitori.forEach((p) => p.normalize());
}

function dentroFormula(n: Node): boolean {
  return !!n.parentElement?.closest(".katex, .katex-display, script, style, mark");
}

function testoFino(blocco: Element, nodo: Node, inizio: boolean): string {
  const r = document.createRange();
  r.selectNodeContents(blocco);
  if (inizio) r.setEndBefore(nodo);
  else r.setStartAfter(nodo);
  return r.toString();
}

/** Marks the query (2 characters or more, compared in lower case) and answers the results in order. */
export function cercaNelTesto(radice: HTMLElement, query: string, lingua: string): Risultato[] {
  togliSegni(radice);
  if (query.length < 2) return [];
  const cercato = query.toLocaleLowerCase(lingua);
  const nodi: Text[] = [];
  const giro = document.createTreeWalker(radice, NodeFilter.SHOW_TEXT);
  for (let n = giro.nextNode(); n; n = giro.nextNode()) {
    if (!dentroFormula(n)) nodi.push(n as Text);
  }
  const segni: HTMLElement[] = [];
  for (const nodo of nodi) {
    let corrente: Text = nodo;
    for (;;) {
      const valore = corrente.data;
      const minuscolo = valore.toLocaleLowerCase(lingua);
      // Lower-casing that changes the length cannot be mapped back to the text: such a node is skipped.
      if (minuscolo.length !== valore.length) break;
      const i = minuscolo.indexOf(cercato);
      if (i < 0) break;
      const trovato = i > 0 ? corrente.splitText(i) : corrente;
      const resto = trovato.splitText(cercato.length);
      const segno = document.createElement("mark");
      segno.className = "doc-trovato";
      trovato.parentNode!.replaceChild(segno, trovato);
      segno.appendChild(trovato);
      segni.push(segno);
      corrente = resto;
    }
  }
  const titoli = Array.from(radice.querySelectorAll("h2, h3"));
  return segni.slice(0, MAX_RISULTATI).map((segno) => {
    let sezione = "";
    for (const h of titoli) {
      if (h.compareDocumentPosition(segno) & Node.DOCUMENT_POSITION_FOLLOWING) sezione = h.textContent ?? "";
      else break;
    }
    const blocco = segno.closest(BLOCCHI) ?? segno.parentElement!;
    const prima = testoFino(blocco, segno, true);
    const dopo = testoFino(blocco, segno, false);
    return {
      segno,
      sezione,
      prima: prima.length > 50 ? "…" + prima.slice(-50) : prima,
      trovato: segno.textContent ?? "",
      dopo: dopo.length > 70 ? dopo.slice(0, 70) + "…" : dopo,
    };
  });
}
