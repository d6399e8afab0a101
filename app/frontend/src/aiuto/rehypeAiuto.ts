// Shapes the rendered help document before formulas are typeset: heading anchors (formula sources included in
// the heading text), callout boxes, figures and scrollable tables.
import type { Element, ElementContent, Root, RootContent } from "hast";
import { ContatoreTitoli, tipoRiquadro } from "./titoli";

type Nodo = Root | RootContent | ElementContent;

function testo(n: Nodo): string {
  if (n.type === "text") return n.value;
  if ("children" in n) return (n.children as Nodo[]).map(testo).join("");
  return "";
}

function vuoto(n: Nodo): boolean {
  return n.type === "text" && n.value.trim() === "";
}

function elementi(figli: Nodo[]): Element[] {
  return figli.filter((f): f is Element => f.type === "element");
}

function classi(el: Element, ...nomi: string[]) {
  const prima: unknown = el.properties.className;
  const elenco = Array.isArray(prima) ? prima.map(String) : typeof prima === "string" ? prima.split(" ") : [];
  el.properties.className = [...elenco, ...nomi];
}

const TITOLI = new Set(["h1", "h2", "h3", "h4", "h5", "h6"]);

function trasforma(nodo: Root | Element, contatore: ContatoreTitoli) {
  const figli = nodo.children as Nodo[];
  for (let i = 0; i < figli.length; i++) {
    const f = figli[i];
    if (f.type !== "element") continue;
    if (TITOLI.has(f.tagName)) {
      f.properties.id = contatore.unico(testo(f));
      continue;
    }
    if (f.tagName === "img" && f.properties.title === "logo") classi(f, "doc-logo");
    if (f.tagName === "p") {
      const pieni = f.children.filter((c) => !vuoto(c));
      if (pieni.length === 1 && pieni[0].type === "element" && pieni[0].tagName === "img") {
        const img = pieni[0];
        const logo = img.properties.title === "logo";
        if (logo) classi(img, "doc-logo");
        const alt = typeof img.properties.alt === "string" ? img.properties.alt : "";
        const contenuto: ElementContent[] = [img];
        if (!logo && alt !== "") {
          contenuto.push({ type: "element", tagName: "figcaption", properties: {}, children: [{ type: "text", value: alt }] });
        }
        figli[i] = {
          type: "element",
          tagName: "figure",
          properties: { className: [logo ? "doc-figura-logo" : "doc-figura"] },
          children: contenuto,
        };
        continue;
      }
    }
    if (f.tagName === "blockquote") {
      const primo = elementi(f.children)[0];
      if (primo && primo.tagName === "p") {
        const apertura = primo.children.find((c) => !vuoto(c));
        if (apertura && apertura.type === "element" && apertura.tagName === "strong") {
          classi(f, "doc-riquadro", `doc-riquadro-${tipoRiquadro(testo(apertura))}`);
        }
      }
    }
    if (f.tagName === "table") {
      trasforma(f, contatore);
      figli[i] = { type: "element", tagName: "div", properties: { className: ["doc-tabella"] }, children: [f] };
      continue;
    }
    trasforma(f, contatore);
  }
}

export function rehypeAiuto() {
  return (albero: Root) => {
    trasforma(albero, new ContatoreTitoli());
  };
}
