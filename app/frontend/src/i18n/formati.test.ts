// Our own date and number formats, with the examples the screens rely on.
import { beforeEach, describe, expect, it } from "vitest";
import { dataInCampo, formattaData, formattaEsponenziale, formattaNumero, leggiDataCampo, nomeFile } from "./formati";
import { usaLingua } from "./lingua";

describe("formattaNumero", () => {
  it.each([
    [1234.5678, 2, "1,234.57", "1.234,57"],
    [0, 2, "0", "0"],
    [1.005, 2, "1.01", "1,01"],
    [9.999, 2, "10", "10"],
    [-1234567.891, 1, "-1,234,567.9", "-1.234.567,9"],
    [-0.001, 2, "0", "0"],
    [0.5, 0, "1", "1"],
    [123, 2, "123", "123"],
    [1e21, 2, "1,000,000,000,000,000,000,000", "1.000.000.000.000.000.000.000"],
    [1.5e-7, 8, "0.00000015", "0,00000015"],
    [1.5e-7, 2, "0", "0"],
  ])("%d with %d digits", (n, digits, en, it_) => {
    expect(formattaNumero(n, digits, "en")).toBe(en);
    expect(formattaNumero(n, digits, "it")).toBe(it_);
  });

  it("gives the empty text for what is not a finite number", () => {
    for (const v of [NaN, Infinity, -Infinity, "12", null, undefined]) expect(formattaNumero(v, 2, "en")).toBe("");
  });
});

describe("formattaEsponenziale", () => {
  it.each([
    [0.0000123, "1.23E-05", "1,23E-05"],
    [4e100, "4.00E+100", "4,00E+100"],
    [-2.5e-3, "-2.50E-03", "-2,50E-03"],
    [12345, "1.23E+04", "1,23E+04"],
    [0, "0", "0"],
  ])("%d", (n, en, it_) => {
    expect(formattaEsponenziale(n, 2, "en")).toBe(en);
    expect(formattaEsponenziale(n, 2, "it")).toBe(it_);
  });

  it("gives the empty text for a text or a non-finite number", () => {
    expect(formattaEsponenziale("0.0000123", 2, "en")).toBe("");
    expect(formattaEsponenziale(NaN, 2, "en")).toBe("");
  });
});

describe("formattaData", () => {
  // One form in both languages: two-digit day and month, the full year; a timestamp adds hh:mm.
  describe.each(["en", "it"] as const)("in %s", (lingua) => {
    beforeEach(() => usaLingua.setState({ lingua }));

    it.each([
      ["2024-03-05", "05/03/2024"],
      ["2028-02-29", "29/02/2028"],
      ["2027-01-04", "04/01/2027"],
      ["2026-12-15", "15/12/2026"],
      ["2024-03-05T14:07:09", "05/03/2024, 14:07"],
      ["2024-10-15 09:00", "15/10/2024, 09:00"],
      ["2027-01-04T00:05", "04/01/2027, 00:05"],
    ])("shows %s as %s", (valore, atteso) => {
      expect(formattaData(valore)).toBe(atteso);
    });

    it("shows a stored UTC timestamp in local time", () => {
      const d = new Date(Date.UTC(2026, 2, 1, 9, 15, 2));
      const due = (n: number) => String(n).padStart(2, "0");
      expect(formattaData("2026-03-01T09:15:02.123456Z")).toBe(
        `${due(d.getDate())}/${due(d.getMonth() + 1)}/${d.getFullYear()}, ${due(d.getHours())}:${due(d.getMinutes())}`,
      );
    });
  });

  it.each(["not a date", "2024-02-30", "2024-13-01", "2024-03-05T25:00", "05/03/2024"])("leaves %s unchanged", (v) => {
    expect(formattaData(v)).toBe(v);
  });

  it("gives the empty text for non-text and empty values", () => {
    for (const v of ["", null, undefined, 20240305]) expect(formattaData(v)).toBe("");
  });
});

describe("date fields", () => {
  it.each([
    ["15/12/2026", "2026-12-15"], ["5.3.2026", "2026-03-05"], [" 5 - 3 - 2026 ", "2026-03-05"], ["2026-12-15", "2026-12-15"],
    ["29/02/2024", "2024-02-29"], ["", ""], ["   ", ""],
    ["29/02/2026", null], ["12/15/2026", null], ["1/2/26", null], ["15/12/0999", null], ["2026-13-01", null], ["oggi", null],
  ])("leggiDataCampo(%j) is %j", (testo, atteso) => {
    expect(leggiDataCampo(testo)).toBe(atteso);
  });

  it("shows a stored date as dd/mm/yyyy, and nothing for what is no date", () => {
    expect(dataInCampo("2026-03-05")).toBe("05/03/2026");
    expect(dataInCampo("2026-03-05T10:00:00Z")).toBe("05/03/2026");
    expect([dataInCampo(""), dataInCampo(null), dataInCampo("2026-02-30"), dataInCampo("x")]).toEqual(["", "", "", ""]);
  });
});

describe("nomeFile", () => {
  it.each([
    ["/home/anna/progetti/U100.quorvel", "U100.quorvel"],
    ["C:\\Progetti\\U100.quorvel", "U100.quorvel"],
    ["U100.quorvel", "U100.quorvel"],
    ["/cartella/", ""],
  ])("%s", (p, atteso) => expect(nomeFile(p)).toBe(atteso));
});
