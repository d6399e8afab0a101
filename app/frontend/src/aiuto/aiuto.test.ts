// The help documents' outline and links, the heading anchors and callout kinds, and the help addresses.
import { describe, expect, it } from "vitest";
import { indirizzoAiuto, titoloAiuto } from "./documenti";
import katex from "katex";
import { immagineDocumento, percorsoImmagine, tabellaImmagini } from "./immagini";
import { ContatoreTitoli, idTitolo, tipoRiquadro } from "./titoli";

const testi = import.meta.glob("./testi/*/*.md", { query: "?raw", import: "default", eager: true }) as Record<string, string>;

function leggi(doc: string, lingua: string): string {
  const md = testi[`./testi/${doc}/${doc}.${lingua}.md`];
  if (md === undefined) throw new Error(`missing ${doc}.${lingua}`);
  return md;
}

interface Titolo {
  livello: number;
  numero: string;
  id: string;
}

function titoli(md: string): Titolo[] {
  const c = new ContatoreTitoli();
  return [...md.matchAll(/^(#{1,6}) (.+)$/gm)].map((m) => ({
    livello: m[1].length,
    numero: /^(\d+(?:\.\d+)*)\.? /.exec(m[2])?.[1] ?? "",
    id: c.unico(m[2]),
  }));
}

// Links only: an image's path ("![caption](img/…)") is not a link.
function collegamenti(md: string): string[] {
  return [...md.matchAll(/(?<!!)\[[^\]]*\]\(([^)\s]+)\)/g)].map((m) => m[1]);
}

describe("idTitolo", () => {
  it.each([
    ["5.8 LOPA", "58-lopa"],
    ["18.1 English / Italian glossary", "181-english--italian-glossary"],
    ["3. The example project", "3-the-example-project"],
    ["  9.13 Spurious trip rate ", "913-spurious-trip-rate"],
    ["2.9 Guasti di causa comune e fattore β", "29-guasti-di-causa-comune-e-fattore-β"],
    ["Formula $\\lambda_{DU}$", "formula-lambda_du"],
  ])("%s", (testo, id) => expect(idTitolo(testo)).toBe(id));

  it("numbers repeated anchors in document order", () => {
    const c = new ContatoreTitoli();
    expect(["Note", "Note", "Note-1", "Note"].map((t) => c.unico(t))).toEqual(["note", "note-1", "note-1-1", "note-2"]);
  });
});

describe("tipoRiquadro", () => {
  it.each([
    ["Warning:", "attenzione"],
    ["IMPORTANTE", "attenzione"],
    ["Example 3", "esempio"],
    ["In Quorvel", "app"],
    ["Tip", "suggerimento"],
    ["Nota bene", "nota"],
    ["Notes", "generico"],
    ["Information", "generico"],
  ])("%s", (testo, tipo) => expect(tipoRiquadro(testo)).toBe(tipo));
});

describe("help documents", () => {
  it.each([["manuale", "en"], ["manuale", "it"], ["guida-iec", "en"], ["guida-iec", "it"]])(
    "%s.%s: no provisional text, footnote or code block is left", (doc, lingua) => {
      const md = leggi(doc, lingua);
      expect(md).not.toMatch(/being written|in preparazione/i);
      expect(md).not.toMatch(/\[\^|^```/m);
    });

  it.each(["manuale", "guida-iec"])("%s has the same numbered headings in both languages, each anchor unique", (doc) => {
    const en = titoli(leggi(doc, "en"));
    const it_ = titoli(leggi(doc, "it"));
    expect(it_.map((t) => [t.livello, t.numero])).toEqual(en.map((t) => [t.livello, t.numero]));
    for (const elenco of [en, it_]) {
      expect(elenco.filter((t) => t.livello === 1)).toHaveLength(1);
      expect(new Set(elenco.map((t) => t.id)).size).toBe(elenco.length);
      expect(elenco.every((t) => t.livello === 1 || t.numero !== "")).toBe(true);
    }
  });

  it("keeps the manual's links to its own chapters and to the guide", () => {
    const attesi = [
      "#3-the-example-project", "#112-version-history", "#113-synchronization", "#115-users", "#116-settings",
      "#12-import-from-norvik", "#64-risk-matrix", "#14-calculations-at-a-glance", "#82-validation", "#83-proof-tests",
      "#78-project-devices", "guida-iec.en.md", "guida-iec.en.md#58-lopa", "guida-iec.en.md#88-composite-devices",
      "guida-iec.en.md#125-comparison-with-the-design-assumptions",
      "guida-iec.en.md#96-the-general-moon-formula-used-by-quorvel", "guida-iec.en.md#97-the-quorvel-extended-model",
      "guida-iec.en.md#913-spurious-trip-rate", "guida-iec.en.md#181-english--italian-glossary",
    ];
    const link = collegamenti(leggi("manuale", "en"));
    for (const a of attesi) expect(link).toContain(a);
  });

  it.each(["en", "it"])("every link of the %s documents leads to an existing heading", (lingua) => {
    const ancore = {
      manuale: new Set(titoli(leggi("manuale", lingua)).map((t) => t.id)),
      "guida-iec": new Set(titoli(leggi("guida-iec", lingua)).map((t) => t.id)),
    };
    for (const doc of ["manuale", "guida-iec"] as const) {
      for (const l of collegamenti(leggi(doc, lingua))) {
        const r = /^(?:(manuale|guida-iec)\.(it|en)\.md)?(?:#(.*))?$/.exec(l);
        expect(r, l).not.toBeNull();
        if (r![1]) expect(r![2], l).toBe(lingua);
        const dest = (r![1] ?? doc) as keyof typeof ancore;
        if (r![3]) expect(ancore[dest].has(r![3]), `${doc}.${lingua}: ${l}`).toBe(true);
      }
    }
    // The guide links to no other document.
    expect(collegamenti(leggi("guida-iec", lingua)).filter((l) => l.includes(".md"))).toEqual([]);
  });

  // The formula sheet repeats what the chapters state; an edit to one side alone would let them disagree.
  it.each(["en", "it"])("%s: the guide's formula sheet repeats displayed formulas of the chapters verbatim", (lingua) => {
    const md = leggi("guida-iec", lingua);
    const inizio = md.indexOf("\n### 18.4 ");
    const foglio = md.slice(inizio, md.indexOf("\n### ", inizio + 1));
    const mostrate = (testo: string) => [...testo.matchAll(/^\$\$(.+)\$\$$/gm)].map((m) => m[1]);
    const capitoli = new Set(mostrate(md.slice(0, md.indexOf("\n## 18. "))));
    expect(mostrate(foglio).length).toBeGreaterThan(0);
    for (const f of mostrate(foglio)) expect(capitoli.has(f), f).toBe(true);
  });
});

// What is inside an HTML comment is not shown: a figure there does not count as shown.
function visibile(md: string): string {
  return md.replace(/<!--[\s\S]*?-->/g, "");
}

function immagini(md: string): string[] {
  return [...md.matchAll(/!\[[^\]]*\]\((img\/[^)\s]+)/g)].map((m) => m[1]);
}

/** Callouts by kind, pipe tables, and the displayed and inline formulas of a Markdown text. */
function conteggi(md: string) {
  const riquadri: Record<string, number> = {};
  for (const m of md.matchAll(/^> \*\*([^*]+)\*\*/gm)) {
    const tipo = tipoRiquadro(m[1]);
    riquadri[tipo] = (riquadri[tipo] ?? 0) + 1;
  }
  return {
    riquadri,
    tabelle: [...md.matchAll(/^\|(?: *:?-+:? *\|)+$/gm)].length,
    mostrate: [...md.matchAll(/\$\$([\s\S]+?)\$\$/g)].map((m) => m[1]),
    inLinea: [...md.replace(/\$\$[\s\S]+?\$\$/g, "").matchAll(/\$([^$\n]+)\$/g)].map((m) => m[1]),
  };
}

/** Every formula typesets with KaTeX, the viewer's typesetter, without an error. */
function composte(c: ReturnType<typeof conteggi>) {
  for (const [tex, displayMode] of [...c.mostrate.map((t) => [t, true] as const), ...c.inLinea.map((t) => [t, false] as const)]) {
    expect(() => katex.renderToString(tex, { displayMode, throwOnError: true }), tex).not.toThrow();
  }
}

describe("user manual", () => {
  const schermate = [
    "menu-aiuto", "aiuto", "salva-versione", "progetto-esempio", "home", "accesso", "cruscotto", "pericoli", "hazop", "lopa",
    "matrice-rischio", "cybersecurity", "causa-effetto", "sif-elenco", "sif-dati", "sif-dispositivi", "sif-calcolo",
    "sif-conformita", "sif-verifiche", "dispositivi-composito", "dispositivi-componenti", "srs", "programma-applicativo",
    "verifica-sil", "validazione", "proof-test", "esercizio", "esercizio-statistiche", "documenti", "fsmp", "fsa", "audit",
    "competenze", "modifiche", "report", "excel", "validazione-strumento", "dati-progetto", "versioni", "sincronizzazione",
    "libreria", "utenti", "impostazioni",
  ];

  it.each(["en", "it"])("%s: logos and every screenshot subject in outline order, with the language in the name", (lingua) => {
    const attese = ["img/logo-quorvel.png", "img/logo-Dalvenco.png", ...schermate.map((n) => `img/${n}.${lingua}.webp`)];
    expect(immagini(visibile(leggi("manuale", lingua)))).toEqual(attese);
  });

  it.each(["en", "it"])("%s: every image shown resolves to an embedded file", (lingua) => {
    for (const src of immagini(visibile(leggi("manuale", lingua)))) {
      expect(tabellaImmagini[percorsoImmagine("manuale", src)], src).toBeDefined();
    }
  });

  it.each(["en", "it"])("%s: callouts by kind, tables, and formulas that typeset", (lingua) => {
    const c = conteggi(visibile(leggi("manuale", lingua)));
    expect(c.riquadri).toEqual({ nota: 2, attenzione: 2, suggerimento: 3, esempio: 1 });
    expect(c.tabelle).toBe(12);
    expect(c.mostrate).toHaveLength(3);
    expect(c.inLinea.length).toBeGreaterThan(15);
    composte(c);
  });
});

describe("IEC guide", () => {
  const diagrammi = [
    "classificazione-guasti", "ciclo-vita-61508", "ciclo-vita-61511", "modello-v", "bow-tie", "risk-graph", "strati-protezione",
    "lopa-scenario", "struttura-sif", "architetture-moon", "route-1h-2h", "pfd-dente-sega", "zone-condotti",
  ];

  it.each(["en", "it"])("%s: every diagram shown in outline order, one picture of the architectures for both languages", (lingua) => {
    const attese = diagrammi.map((n) => (n === "architetture-moon" ? `img/${n}.svg` : `img/${n}.${lingua}.svg`));
    expect(immagini(visibile(leggi("guida-iec", lingua)))).toEqual(attese);
    for (const src of attese) expect(tabellaImmagini[percorsoImmagine("guida-iec", src)], src).toBeDefined();
  });

  it.each(["en", "it"])("%s: callouts by kind, tables, and formulas that typeset", (lingua) => {
    const c = conteggi(visibile(leggi("guida-iec", lingua)));
    expect(c.riquadri).toEqual({ nota: 5, attenzione: 8, esempio: 10, app: 45 });
    expect(c.tabelle).toBe(61);
    // About 41 displayed and 465 inline formulas.
    expect(c.mostrate.length).toBeGreaterThanOrEqual(37);
    expect(c.inLinea.length).toBeGreaterThanOrEqual(420);
    composte(c);
  });
});

describe("help addresses", () => {
  it("builds the window address and title", () => {
    expect(indirizzoAiuto("manuale", { lingua: "it" })).toBe("index.html?doc=manuale&lang=it");
    expect(indirizzoAiuto("guida-iec", { lingua: "en", ancora: "18.1 English / Italian" })).toBe(
      "index.html?doc=guida-iec&lang=en#18.1%20English%20%2F%20Italian",
    );
    expect(titoloAiuto("manuale", "it")).toBe("Manuale utente — Quorvel");
    expect(titoloAiuto("guida-iec", "en")).toBe("IEC 61508 / 61511 guide — Quorvel");
  });

  it("resolves image paths against the document folder", () => {
    expect(percorsoImmagine("manuale", "./img/../img/home.en.webp")).toBe("docs/manuale/img/home.en.webp");
    const tabella = { "docs/manuale/img/home.en.webp": "/assets/home.en-abcdefgh.webp" };
    expect(immagineDocumento("manuale", "img/home.en.webp", tabella)).toBe("/assets/home.en-abcdefgh.webp");
    expect(immagineDocumento("manuale", "img/missing.png", tabella)).toBe("img/missing.png");
    expect(immagineDocumento("manuale", "https://x.org/a.png", tabella)).toBe("https://x.org/a.png");
  });
});
