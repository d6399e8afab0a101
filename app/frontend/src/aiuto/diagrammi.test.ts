// The IEC guide's diagrams: well-formed SVG about 1000 units wide with a bold title on a white rounded frame,
// nothing that runs or reaches outside the file, and each language-dependent picture present in both languages.
import { describe, expect, it } from "vitest";

const diagrammi = import.meta.glob("./testi/guida-iec/img/*.svg", { query: "?raw", import: "default", eager: true }) as Record<
  string,
  string
>;

const SVG_NS = "http://www.w3.org/2000/svg";

function grassetto(el: Element | null): boolean {
  for (let e = el; e; e = e.parentElement) {
    const peso = e.getAttribute("font-weight");
    if (peso) return peso === "bold" || peso === "bolder" || Number(peso) >= 600;
  }
  return false;
}

function numero(v: string | null): number {
  return v === null ? NaN : Number.parseFloat(v);
}

/** Everything wrong with one SVG text, as short sentences; empty when the picture may be shown. */
function difetti(testo: string): string[] {
  const doc = new DOMParser().parseFromString(testo, "image/svg+xml");
  if (doc.getElementsByTagName("parsererror").length > 0) return ["not well-formed XML"];
  const radice = doc.documentElement;
  if (radice.localName !== "svg" || radice.namespaceURI !== SVG_NS) return ["root is not an SVG element"];

  const esito: string[] = [];
  const vista = (radice.getAttribute("viewBox") ?? "").trim().split(/[\s,]+/).map(Number);
  const larghezza = vista[2];
  if (vista.length !== 4 || vista.some((n) => !Number.isFinite(n)) || larghezza < 900 || larghezza > 1100 || !(vista[3] > 0)) {
    esito.push("viewBox not about 1000 units wide");
  }

  const tutti = [radice, ...radice.getElementsByTagName("*")];
  // Elements that run code, embed another document or carry a raster; <use> is checked by its href below.
  const vietati = new Set(["script", "foreignobject", "image", "iframe", "embed", "object"]);
  for (const el of tutti) {
    if (vietati.has(el.localName.toLowerCase())) esito.push(`<${el.localName}> element`);
    for (const a of el.attributes) {
      if (/^on/i.test(a.localName)) esito.push(`${a.name} attribute on <${el.localName}>`);
      if (a.localName === "href" && !a.value.trim().startsWith("#")) esito.push(`outside reference ${a.value}`);
      for (const m of a.value.matchAll(/url\(\s*['"]?([^'")\s]*)/gi)) {
        if (!m[1].startsWith("#")) esito.push(`outside reference url(${m[1]})`);
      }
    }
  }
  for (const stile of radice.getElementsByTagName("style")) {
    const css = stile.textContent ?? "";
    if (/@import|@font-face/i.test(css)) esito.push("style loads a font or sheet");
    for (const m of css.matchAll(/url\(\s*['"]?([^'")\s]*)/gi)) {
      if (!m[1].startsWith("#")) esito.push(`outside reference url(${m[1]})`);
    }
  }

  const testi = [...radice.getElementsByTagNameNS(SVG_NS, "text")];
  if (!testi.some((t) => (t.textContent ?? "").trim() !== "" && grassetto(t))) esito.push("no bold title");

  const cornice = [...radice.getElementsByTagNameNS(SVG_NS, "rect")].some((r) => {
    const fondo = (r.getAttribute("fill") ?? "").toLowerCase();
    const bordo = (r.getAttribute("stroke") ?? "none").toLowerCase();
    return (
      ["#fff", "#ffffff", "white"].includes(fondo) && bordo !== "none" && numero(r.getAttribute("rx")) > 0 &&
      numero(r.getAttribute("width")) >= 0.9 * larghezza
    );
  });
  if (!cornice) esito.push("no white, rounded, bordered background");
  return esito;
}

const buono = (interno: string, radice = 'viewBox="0 0 1000 400"') =>
  `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" ${radice}>` +
  '<rect x="1" y="1" width="998" height="398" rx="12" fill="#ffffff" stroke="#4b5563"/>' +
  `<text x="500" y="40" font-weight="bold">Title</text>${interno}</svg>`;

describe("diagram check", () => {
  it("accepts a plain framed picture with an internal marker reference", () => {
    const interno =
      '<defs><marker id="f"><path d="M0,0 L10,5 L0,10 z"/></marker></defs><path d="M0,0 H9" marker-end="url(#f)"/>' +
      '<a href="#x"><text x="1" y="1">ok</text></a>';
    expect(difetti(buono(interno))).toEqual([]);
  });

  it.each([
    ["malformed XML", buono("<text>open"), "not well-formed XML"],
    ["another root", '<html xmlns="http://www.w3.org/1999/xhtml"></html>', "root is not an SVG element"],
    ["narrow viewBox", buono("", 'viewBox="0 0 400 400"'), "viewBox not about 1000 units wide"],
    ["no viewBox", buono("", 'width="1000"'), "viewBox not about 1000 units wide"],
    ["script", buono("<script>alert(1)</script>"), "<script> element"],
    ["foreignObject", buono("<foreignObject><p>x</p></foreignObject>"), "<foreignObject> element"],
    ["raster image", buono('<image href="data:image/png;base64,AAAA"/>'), "<image> element"],
    ["event attribute", buono('<rect onclick="x()"/>'), "onclick attribute on <rect>"],
    ["outside link", buono('<a href="https://x.org/"><text>x</text></a>'), "outside reference https://x.org/"],
    ["outside xlink", buono('<a xlink:href="other.svg#m"><text>x</text></a>'), "outside reference other.svg#m"],
    ["outside url()", buono('<path fill="url(other.svg#g)"/>'), "outside reference url(other.svg#g)"],
    ["web font", buono("<style>@font-face { font-family: X; src: local(X) }</style>"), "style loads a font or sheet"],
  ])("rejects %s", (_caso, svg, atteso) => {
    expect(difetti(svg)).toContain(atteso);
  });

  it("rejects a picture without a bold title or without its frame", () => {
    const senza = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 300"><text x="1" y="20">Title</text>' +
      '<rect width="998" height="298" fill="#ffffff" stroke="#000"/></svg>';
    expect(difetti(senza)).toEqual(["no bold title", "no white, rounded, bordered background"]);
    const ereditato = senza.replace("<text", '<g font-weight="700"><text').replace("</text>", "</text></g>");
    expect(difetti(ereditato)).toEqual(["no white, rounded, bordered background"]);
  });
});

describe("IEC guide diagrams", () => {
  const nomi = Object.keys(diagrammi).map((p) => p.replace(/^.*\//, ""));

  it("exist", () => {
    expect(nomi.length).toBeGreaterThan(0);
  });

  it.each(nomi)("%s is a safe, framed vector picture", (nome) => {
    expect(difetti(diagrammi[`./testi/guida-iec/img/${nome}`])).toEqual([]);
  });

  it("has every language-dependent picture in English and in Italian", () => {
    const soli: string[] = [];
    for (const nome of nomi) {
      const m = /^(.+)\.(en|it)\.svg$/.exec(nome);
      if (!m) continue;
      const altro = `${m[1]}.${m[2] === "en" ? "it" : "en"}.svg`;
      if (!nomi.includes(altro)) soli.push(`${nome} without ${altro}`);
    }
    expect(soli).toEqual([]);
  });
});
