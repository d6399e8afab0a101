// The two dictionaries agree key by key and placeholder by placeholder, and lookups fall back as they should.
import { describe, expect, it } from "vitest";
import { dizionari, famiglie } from "./dizionari";
import { etichettaEnum, traduci } from "./lingua";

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

describe("labels of columns and stored values", () => {
  it("come from the core's label catalogue, whole and in both languages", async () => {
    const catalogo = (await import("@testi-report/etichette.json")).default as {
      en: Record<string, string>;
      it: Record<string, string>;
    };
    for (const l of ["en", "it"] as const) {
      const etichette = Object.keys(catalogo[l]).filter((k) => k.startsWith("field.") || k.startsWith("enum."));
      expect(etichette.length).toBe(1284);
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
