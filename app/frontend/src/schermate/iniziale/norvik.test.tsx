// Norvik warnings as the dialog shows them: parameters translated (tables, fields, an item's error with its own
// parameters), texts grouped by code with at most 50 each and the rest counted; the dialog's import options.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { usaLingua } from "../../i18n/lingua";
import { installaPonte, rifiuta, togliPonte } from "../../test/ponteFinto";
import { DialogoNorvik } from "./DialogoNorvik";
import { gruppiAvvisi, testoAvviso } from "./norvik";

const avviso = (codice: string, parametri: Record<string, unknown>) => ({ chiave: `norvik.warning.${codice}`, parametri });

beforeEach(() => usaLingua.setState({ lingua: "en" }));

describe("Norvik warnings", () => {
  it.each([
    [
      avviso("skipped", { entity: "hazard", code: "H1", error: "norvik.zip_invalid", errorParams: { detail: "bad header" } }),
      "Hazard “H1” was not imported: The file is not a valid ZIP: bad header",
    ],
    [avviso("skipped", { entity: "sif", code: "S9", error: "norvik.no_free_code" }), "SIF “S9” was not imported: no free code left"],
    [
      avviso("invalid_value", { entity: "hazard", code: "H2", field: "severity", value: 9, replacement: "5" }),
      "Hazard “H2”: Severity “9” is not allowed and was replaced by “5”",
    ],
    [
      avviso("missing_reference", { entity: "ce_matrix", code: "CE-1", target: "hazard", ref: "HZ9" }),
      "Cause & Effect matrix “CE-1”: Hazard “HZ9” was not imported, so the link is left out",
    ],
    [
      avviso("skipped", { entity: "hazard", code: "H3", error: "db.nothing_known" }),
      "Hazard “H3” was not imported: db.nothing_known",
    ],
  ])("%j reads %s", (a, atteso) => {
    expect(testoAvviso(a)).toBe(atteso);
  });

  it("speaks Italian when the language changes", () => {
    usaLingua.setState({ lingua: "it" });
    expect(testoAvviso(avviso("code_changed", { entity: "hazard", from: "X1", to: "HZ005" }))).toBe(
      "Pericolo: il codice “X1” è salvato come “HZ005”",
    );
  });

  it("groups by code in order of appearance, 50 texts each and the rest counted", () => {
    const avvisi = [
      ...Array.from({ length: 53 }, (_, i) => avviso("code_changed", { entity: "hazard", from: `X${i}`, to: `HZ${i}` })),
      avviso("file_missing", { entity: "document", code: "D1", path: "files/a.pdf" }),
    ];
    avvisi.splice(3, 0, avviso("file_missing", { entity: "document", code: "D0", path: "files/b.pdf" }));
    const gruppi = gruppiAvvisi(avvisi);
    expect(gruppi.map((g) => [g.codice, g.testi.length, g.altri])).toEqual([
      ["code_changed", 50, 3],
      ["file_missing", 2, 0],
    ]);
    expect(gruppi[0].testi[49]).toBe("Hazard: code “X49” is stored as “HZ49”");
  });
});

describe("Norvik dialog", () => {
  afterEach(() => {
    cleanup();
    togliPonte();
  });

  it("shows a failure on its line, then imports without device documents into <code>.quorvel", async () => {
    const risposte = [rifiuta("io.write_failed"), () => ({ nomeProgetto: "Unit 300", codiceProgetto: "U-300", conteggi: {}, avvisi: [], utentiSenzaPassword: ["Anna Rossi"], versionUid: null })];
    const ponte = installaPonte({
      "plugin:dialog|open": () => "/e/unit300.zip",
      "plugin:dialog|save": () => "/p/U-300.quorvel",
      norvik_anteprima: () => ({
        nomeProgetto: "Unit 300", codiceProgetto: "U-300", descrizione: "", cliente: "", sito: "", versioneFormato: "2",
        conteggi: { hazard: 1 }, utenti: ["Anna"], problemi: [],
      }),
      norvik_importa: (a) => risposte.shift()!(a),
    });
    render(<DialogoNorvik aperto onChiudi={() => {}} />);
    fireEvent.click(screen.getByTestId("norvik-choose-export"));
    await screen.findByTestId("norvik-preview");
    fireEvent.click(screen.getByTestId("norvik-device-documents"));
    fireEvent.click(screen.getByTestId("norvik-import"));
    await waitFor(() => expect(screen.getByTestId("norvik-error").textContent).not.toBe(""));
    fireEvent.click(screen.getByTestId("norvik-import"));
    await screen.findByTestId("norvik-result");
    // The accounts made by the import: their user IDs, and why they cannot sign in yet.
    const utenti = screen.getByTestId("norvik-users-without-password");
    expect(utenti.textContent).toBe("Anna Rossi");
    expect(utenti.nextElementSibling?.textContent).toMatch(/^These are the user IDs .* spaces included\. They cannot sign in until an administrator sets their passwords/);
    expect(ponte.richieste.filter((r) => r.comando === "plugin:dialog|save")[0].argomenti.defaultPath).toBe("U-300.quorvel");
    expect(ponte.richieste.filter((r) => r.comando === "norvik_importa").map((r) => r.argomenti)).toEqual([
      { percorso: "/e/unit300.zip", destinazione: "/p/U-300.quorvel", opzioni: { documentiDispositivi: false } },
      { percorso: "/e/unit300.zip", destinazione: "/p/U-300.quorvel", opzioni: { documentiDispositivi: false } },
    ]);
  });
});
