// The two dictionaries agree key by key and placeholder by placeholder, and lookups fall back as they should.
import { describe, expect, it } from "vitest";
import { dizionari, famiglie } from "./dizionari";
import { chiaveEsiste, etichettaEnum, traduci } from "./lingua";

const segnaposti = (testo: string) => [...testo.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();

describe("dictionaries", () => {
  const en = Object.keys(dizionari.en);
  const it_ = Object.keys(dizionari.it);

  it("have the same keys, the product name apart", () => {
    expect(en.filter((k) => !(k in dizionari.it))).toEqual(["app.name"]);
    expect(it_.filter((k) => !(k in dizionari.en))).toEqual([]);
  });

  it("use the same placeholders in both languages", () => {
    const diversi = it_.filter((k) => segnaposti(dizionari.en[k]).join() !== segnaposti(dizionari.it[k]).join());
    expect(diversi).toEqual([]);
  });

  it("define each key in one family only", () => {
    for (const l of ["en", "it"] as const) {
      const chiavi = famiglie[l].flatMap((f) => Object.keys(f));
      expect(chiavi.length).toBe(Object.keys(dizionari[l]).length);
    }
  });

  it("have dotted keys and no empty text", () => {
    for (const k of en) expect(k).toMatch(/^[a-z][A-Za-z0-9]*(\.[A-Za-z0-9_]+)+$/);
    for (const l of [dizionari.en, dizionari.it]) for (const v of Object.values(l)) expect(v.trim()).not.toBe("");
  });
});

describe("traduci", () => {
  it("fills the placeholders that have a parameter and leaves the others", () => {
    expect(traduci("shell.unsaved", { count: 3 }, "en")).toBe("3 unsaved changes");
    expect(traduci("shell.unsaved", undefined, "en")).toBe("{count} unsaved changes");
    expect(traduci("error.sync.push_rejected", { hub: 7 }, "en")).toBe(
      "Push rejected: the hub is at revision 7, you are at {base}. Pull first, then push again.",
    );
    expect(traduci("error.validation.required", { field: ["a", "b"] }, "en")).toBe("Required field: a,b");
  });

  it("falls back to English and then to the key", () => {
    expect(traduci("app.name", undefined, "it")).toBe("Quorvel");
    expect(traduci("nessuna.chiave", undefined, "it")).toBe("nessuna.chiave");
  });

  it("labels no value as empty without a lookup", () => {
    expect(etichettaEnum("sil_verification.governing_constraint", null, "en")).toBe("");
    expect(etichettaEnum("severity", "", "en")).toBe("");
    expect(etichettaEnum("severity", 3, "en")).toBe("Moderate");
  });
});

describe("texts that carry a count", () => {
  const FORMA = /\.(zero|one|two|few|many|other)$/;
  // The labels of stored values aside, whose value may be "other".
  const famiglie = [
    ...new Set(Object.keys(dizionari.en).filter((k) => FORMA.test(k) && !k.startsWith("enum.")).map((k) => k.replace(FORMA, ""))),
  ];

  it("are written singular and plural in both languages, and never also as one text", () => {
    expect(famiglie.length).toBeGreaterThan(40);
    const difetti = famiglie.flatMap((f) => [
      ...(["en", "it"] as const).flatMap((l) =>
        ["one", "other"].filter((c) => !(`${f}.${c}` in dizionari[l])).map((c) => `${f}.${c} missing (${l})`)),
      ...(f in dizionari.en ? [`${f} is also one text`] : []),
    ]);
    expect(difetti).toEqual([]);
  });

  it.each([
    ["shell.unsaved", 1, "en", "1 unsaved change"],
    ["shell.unsaved", 0, "en", "0 unsaved changes"],
    ["shell.unsaved", 46, "en", "46 unsaved changes"],
    ["shell.unsaved", 1, "it", "1 modifica non salvata"],
    ["shell.unsaved", 0, "it", "0 modifiche non salvate"],
    ["shell.unsaved", 46, "it", "46 modifiche non salvate"],
    // Italian counts a million apart; the plural form serves it.
    ["shell.unsaved", 1000000, "it", "1000000 modifiche non salvate"],
    // A count that arrives as text, as core parameters may.
    ["riskMatrix.hazardCount", "1", "en", "1 hazard"],
    ["sync.unsavedCount", 1, "it", "1 modifica non salvata: salva prima una versione"],
    ["error.sync.unsaved_changes", 1, "en", "There is 1 unsaved change: save a version first."],
  ] as const)("%s with %s in %s reads %j", (chiave, count, lingua, atteso) => {
    expect(traduci(chiave, { count }, lingua)).toBe(atteso);
  });

  it("fall back to the plural form without a count, and keep other placeholders", () => {
    expect(traduci("shell.unsaved", undefined, "en")).toBe("{count} unsaved changes");
    expect(traduci("registers.dashboard.activeBypasses", { count: 1, overdue: 0 }, "en")).toBe("1 active bypass, 0 past the planned end");
    expect(chiaveEsiste("shell.unsaved")).toBe(true);
    expect(chiaveEsiste("shell.unsaved.one")).toBe(true);
    expect(chiaveEsiste("shell.nothing")).toBe(false);
    // A stored value "other" does not make its column's labels a count text.
    expect(chiaveEsiste("enum.document.document_type")).toBe(false);
  });
});

describe("labels of columns and stored values", () => {
  it("come from the core's label catalogue, whole and in both languages", async () => {
    const catalogo = (await import("@testi-report/etichette.json")).default as {
      en: Record<string, string>;
      it: Record<string, string>;
    };
    for (const l of ["en", "it"] as const) {
      const etichette = Object.keys(catalogo[l]).filter((k) => k.startsWith("field.") || k.startsWith("enum."));
      expect(etichette.length).toBe(1287);
      for (const k of etichette) expect(dizionari[l][k]).toBe(catalogo[l][k]);
      // No hand-written label besides the catalogue's.
      const proprie = Object.keys(dizionari[l]).filter((k) => k.startsWith("field.") || k.startsWith("enum."));
      expect(proprie.length).toBe(etichette.length);
    }
    // Every table whose columns have labels, of the project and of the device library, has a name.
    const tabelle = new Set(Object.keys(catalogo.en).filter((k) => k.startsWith("field.")).map((k) => k.split(".")[1]));
    expect(tabelle.size).toBe(64);
    expect([...tabelle].filter((t) => !(`entity.${t}` in dizionari.en))).toEqual([]);
    expect(traduci("field.user_profile.display_name", undefined, "it")).toBe("Nome visualizzato");
    expect(etichettaEnum("hazard.risk_level", "very_high", "it")).toBe("Molto alto");
  });
});
