// The bridge module against the shell's page interface: argument forms of the shell operations and the
// byte replies of commands that answer bytes.
import { afterEach, describe, expect, it } from "vitest";
import { reportComponi, type Selezione } from "../comandi/uscite";
import { installaPonte, togliPonte } from "../test/ponteFinto";
import { scegliFileDaAprire, scegliFileDaSalvare } from "./shell";

afterEach(togliPonte);

describe("shell bridge", () => {
  it("sends dialog options flat and answers null for a cancelled dialog", async () => {
    const risposte: unknown[] = ["/p/a.quorvel", null];
    const ponte = installaPonte({ "plugin:dialog|open": () => risposte.shift(), "plugin:dialog|save": () => "" });
    const filtri = [{ name: "Quorvel", extensions: ["quorvel"] }];
    expect(await scegliFileDaAprire({ title: "Apri", filters: filtri })).toBe("/p/a.quorvel");
    expect(await scegliFileDaAprire()).toBeNull();
    expect(await scegliFileDaSalvare({ defaultPath: "U100.quorvel" })).toBeNull();
    expect(ponte.richieste.map((r) => r.argomenti)).toEqual([
      { title: "Apri", filters: filtri, multiple: false, directory: false },
      { multiple: false, directory: false },
      { defaultPath: "U100.quorvel" },
    ]);
  });

  it("hands byte replies on as Uint8Array and refuses a reply that carries no bytes", async () => {
    const byte = new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x00, 0xff]);
    const risposte: unknown[] = [byte.buffer.slice(0), null, { pdf: "x" }];
    installaPonte({ report_componi: () => risposte.shift() });
    // The bridge is what is under test here, not the selection it carries.
    const selezione = { sezioni: [] } as unknown as Selezione;
    const pdf = await reportComponi(selezione);
    expect(pdf).toBeInstanceOf(Uint8Array);
    expect(Array.from(pdf)).toEqual(Array.from(byte));
    await expect(reportComponi(selezione)).rejects.toThrow("the shell answered null where bytes were expected");
    await expect(reportComponi(selezione)).rejects.toThrow("the shell answered object where bytes were expected");
  });
});
