// The SRS screen on the fake bridge: actions per status, the target of the chosen SIL, the search by SIF code,
// "every SIF has an SRS", Use target, prefill disabled while unsaved, an approved SRS read-only with implement
// only, an open comment preset to resolved, and the form's help and examples in both languages.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { RigaJson } from "../../comandi/tipi";
import { accediDiProva, azzeraNegozi } from "../../test/negozi";
import { ponteTabelle, togliPonte } from "../../test/ponteFinto";
import { dizionari } from "../../i18n/dizionari";
import { ModuloEntita } from "../../entita/ModuloEntita";
import { vista } from "../../entita/viste";
import { SchermataSrs } from "./SchermataSrs";
import { azioniSrs, bersaglioDaUsare, filtraSrs } from "./srs";

beforeEach(() => {
  azzeraNegozi();
  accediDiProva(["safety_engineer"]);
});
afterEach(() => {
  cleanup();
  togliPonte();
});

describe("SRS form help", () => {
  // Chosen from a list or set by the program: these fields take no example text.
  const senzaEsempio = ["sif_id", "sil_requirement", "energize_to_trip", "partial_stroke_testing", "systematic_capability", "hardware_fault_tolerance"];

  it.each(["en", "it"] as const)("has, in %s, help for every section and field and an example for every free entry", (lingua) => {
    const d = dizionari[lingua];
    const mancanti: string[] = [];
    for (const sezione of vista("srs").sezioni) {
      if (!sezione.aiuto || !d[sezione.aiuto]) mancanti.push(`section ${sezione.campi[0]}`);
      for (const c of sezione.campi) {
        if (!d[`help.srs.${c}`]) mancanti.push(`help.srs.${c}`);
        if (!senzaEsempio.includes(c) && !d[`placeholder.srs.${c}`]) mancanti.push(`placeholder.srs.${c}`);
      }
    }
    expect(mancanti).toEqual([]);
  });

  it("shows the help of a check box after the box, and examples in text fields", () => {
    ponteTabelle({});
    render(<ModuloEntita tabella="srs" sezioni={[{ campi: ["energize_to_trip", "partial_stroke_testing", "trip_settings"] }]} />);
    expect(screen.getAllByRole("tooltip").map((s) => s.textContent)).toEqual([
      "Whether the SIF acts by energising (ticked) or, as usual, by de-energising its outputs.",
      "Whether partial stroke testing of the valves is part of the test strategy.",
      "The trip point of each input and its direction.",
    ]);
    expect(screen.getByTestId("field-srs-trip_settings").getAttribute("placeholder")).toBe("e.g. High-high pressure 18 barg, rising.");
  });
});

describe("SRS rules", () => {
  it.each([["draft", ["submit_review"]], ["review", ["review", "approve"]], ["approved", ["implement"]], ["implemented", []], ["obsolete", []]])(
    "an SRS in %s offers %j", (s, a) => expect(azioniSrs(s)).toEqual(a));

  it("offers the chosen SIL's target only when it differs from the entered one", () => {
    const b = [{ sil: 1, target: 0.1 }, { sil: 2, target: 0.01 }];
    expect(bersaglioDaUsare(b, "2", 0.1)).toBe(0.01);
    expect(bersaglioDaUsare(b, 2, 0.01)).toBeNull();
    expect(bersaglioDaUsare(b, 4, 0.01)).toBeNull();
    expect(bersaglioDaUsare(undefined, 1, null)).toBeNull();
  });

  it("finds an SRS by its SIF's code", () => {
    const righe = [{ id: 1, title: "A", document_number: "SRS-1", sif_id: 5, status: "draft" }, { id: 2, title: "B", sif_id: 6, status: "review" }];
    const codici = new Map([[5, "SIF-PT"], [6, "SIF-LT"]]);
    expect(filtraSrs(righe, "lt", "", codici).map((r) => r.id)).toEqual([2]);
    expect(filtraSrs(righe, "", "draft", codici).map((r) => r.id)).toEqual([1]);
  });
});

const datiSif = {
  sifId: 5, codiceSif: "SIF-PT", titoloSif: "Trip", demandMode: "low", metrica: "PFDavg", unita: "", sil: 2, target: 0.01,
  targetTesto: "1.00E-02", intervalloTesto: "≥ 1E-03 to < 1E-02", input: [], output: [], matriceCe: "", hazard: "",
  bersagli: [{ sil: 1, target: 0.1 }, { sil: 2, target: 0.01 }, { sil: 3, target: 0.001 }],
};

function ponte(srs: RigaJson, altri: Record<string, (a: Record<string, unknown>) => unknown> = {}) {
  return ponteTabelle({ srs: [srs], sif: [{ id: 5, sif_id: "SIF-PT" }], srs_comment: [
    { id: 9, srs_id: 1, comment: "Check trip", status: "open", resolution: null, comment_type: "general", priority: "medium" },
  ] }, {
    entita_leggi: () => srs,
    srs_dati_sif: () => datiSif,
    srs_sif_disponibili: () => [],
    ...altri,
  });
}

const apri = async () => {
  render(<SchermataSrs />);
  fireEvent.click(await screen.findByText("SRS-001"));
  return screen.findByTestId("srs-specification");
};

describe("SRS screen", () => {
  it("says every SIF has an SRS when none is left", async () => {
    ponte({ id: 1, document_number: "SRS-001", status: "draft" });
    render(<SchermataSrs />);
    fireEvent.click(await screen.findByTestId("srs-create"));
    expect((await screen.findByTestId("srs-no-sif")).textContent).toBe("Every SIF already has an SRS.");
    expect(screen.queryByTestId("srs-create-confirm")).toBeNull();
  });

  it("uses the chosen SIL's target, and disables the prefill while the form is unsaved", async () => {
    ponte({ id: 1, document_number: "SRS-001", status: "draft", sif_id: 5, sil_requirement: 2, pfd_target: 0.01, revision: "01" });
    await apri();
    expect(screen.queryByTestId("srs-use-target")).toBeNull();
    expect((screen.getByTestId("srs-prefill") as HTMLButtonElement).disabled).toBe(false);
    fireEvent.change(screen.getByTestId("field-srs-sil_requirement"), { target: { value: "3" } });
    fireEvent.click(await screen.findByTestId("srs-use-target"));
    await waitFor(() => expect(screen.queryByTestId("srs-use-target")).toBeNull());
    expect((screen.getByTestId("srs-prefill") as HTMLButtonElement).disabled).toBe(true);
  });

  it("shows an approved SRS read-only with only the implement action", async () => {
    ponte({ id: 1, document_number: "SRS-001", status: "approved", sif_id: 5, sil_requirement: 2, pfd_target: 0.1 });
    await apri();
    expect(screen.getByTestId("srs-not-editable")).toBeTruthy();
    expect(screen.getAllByTestId(/^srs-action-/).map((b) => b.dataset.testid)).toEqual(["srs-action-implement"]);
    expect(screen.queryByTestId("srs-prefill")).toBeNull();
    expect(screen.queryByTestId("srs-use-target")).toBeNull();
    expect(screen.queryByTestId("entity-save-srs")).toBeNull();
  });

  it("presets an open comment to resolved", async () => {
    const p = ponte({ id: 1, document_number: "SRS-001", status: "review", sif_id: 5 }, { srs_risolvi_commento: () => null });
    await apri();
    fireEvent.click(screen.getByTestId("tab-srs-comments"));
    fireEvent.click(await screen.findByText("Check trip"));
    fireEvent.click(await screen.findByTestId("srs-comment-resolve"));
    expect((screen.getByTestId("srs-resolve-status") as HTMLSelectElement).value).toBe("resolved");
    fireEvent.change(screen.getByTestId("srs-resolve-text"), { target: { value: "Done" } });
    fireEvent.click(screen.getByTestId("srs-resolve-dialog-confirm"));
    await waitFor(() => expect(p.richieste.find((r) => r.comando === "srs_risolvi_commento")?.argomenti).toEqual({
      id: 9, statoCommento: "resolved", risoluzione: "Done",
    }));
  });
});
