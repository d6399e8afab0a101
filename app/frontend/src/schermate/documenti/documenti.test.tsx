// The document register on the fake bridge: size text, actions per status, the search over keywords, the
// subtype values across type changes, one view per opening of the panel, and the links' Save and Cancel.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { RigaJson } from "../../comandi/tipi";
import { usaSessione } from "../../stato/sessione";
import { accediDiProva, azzeraNegozi } from "../../test/negozi";
import { ponteTabelle, togliPonte } from "../../test/ponteFinto";
import { azioniDocumento, filtraDocumenti, FILTRI_VUOTI, testoDimensione } from "./documenti";
import { sottotipoPerTipo, type DettaglioDocumento } from "./ModuloDocumento";
import { SchermataDocumenti } from "./SchermataDocumenti";

beforeEach(() => {
  azzeraNegozi();
  accediDiProva(["amministratore"]);
});
afterEach(() => {
  cleanup();
  togliPonte();
});

describe("document rules", () => {
  it.each([
    [1023, "1023 B"], [0, "0 B"], [1024, "1.0 KB"], [1536, "1.5 KB"], [1048576, "1.0 MB"], [5 * 1048576 + 104858, "5.1 MB"],
    ["1536", ""], [NaN, ""], [Infinity, ""], [null, ""],
  ])("testoDimensione(%s) = %j", (v, atteso) => expect(testoDimensione(v)).toBe(atteso));

  it.each([
    ["draft", ["submit_review", "obsolete"]],
    ["review", ["review", "reject", "approve", "obsolete"]],
    ["approved", ["activate", "archive", "new_revision", "obsolete"]],
    ["active", ["archive", "new_revision", "obsolete"]],
    ["archived", ["new_revision", "obsolete"]],
    ["obsolete", []],
    ["unknown", []],
  ])("a document in %s offers %j", (stato, azioni) => expect(azioniDocumento(stato)).toEqual(azioni));

  it("finds a document by its keywords when the title does not match, and filters category by id", () => {
    const righe = [
      { id: 1, document_number: "DOC-001", title: "Plan", keywords: "Burner, FLAME", category_id: 2 },
      { id: 2, document_number: "DOC-002", title: "Flame manual", keywords: null, category_id: 3 },
      { id: 3, document_number: "DOC-003", title: "Other", description: "nothing", category_id: null },
    ];
    const ids = (f: Partial<typeof FILTRI_VUOTI>) => filtraDocumenti(righe, { ...FILTRI_VUOTI, ...f }).map((r) => r.id);
    expect(ids({ testo: "  burner " })).toEqual([1]);
    expect(ids({ testo: "flame" })).toEqual([1, 2]);
    expect(ids({ categoria: "2" })).toEqual([1]);
    expect(ids({})).toEqual([1, 2, 3]);
  });

  it("brings the stored subtype back only for the stored subtype table", () => {
    const d: DettaglioDocumento = {
      documento: { id: 4, document_type: "certificate" }, tabellaSottotipo: "document_certificate",
      sottotipo: { id: 4, certificate_number: "TÜV-1" }, sif: [], hazard: [],
    };
    expect(sottotipoPerTipo("manual", d)).toEqual({});
    expect(sottotipoPerTipo("certificate", d)).toEqual({ id: 4, certificate_number: "TÜV-1" });
    expect(sottotipoPerTipo("other", d)).toEqual({});
    expect(sottotipoPerTipo("certificate", null)).toEqual({});
  });
});

const documento: RigaJson = { id: 7, document_number: "DOC-007", title: "Trip test procedure", document_type: "procedure", status: "draft" };

function ponte() {
  return ponteTabelle({ document: [documento], sif: [{ id: 1, sif_id: "SIF001", title: "Trip" }], hazard: [] }, {
    documento_dettaglio: () => ({ documento, tabellaSottotipo: "document_procedure", sottotipo: { id: 7 }, sif: [], hazard: [] }),
    documento_accessi: () => [],
    documento_aggiorna: () => null,
  });
}

describe("documents screen", () => {
  it("records one view per opening of the panel and none when it reloads", async () => {
    const p = ponte();
    render(<SchermataDocumenti />);
    const viste = () => p.richieste.filter((r) => r.comando === "documento_dettaglio").map((r) => r.argomenti.registraVista);
    const apri = async () => {
      fireEvent.click(await screen.findByText("DOC-007"));
      await screen.findByTestId("document-form");
    };
    await apri();
    await act(async () => usaSessione.getState().dopoScrittura());
    await waitFor(() => expect(viste()).toEqual([true, false]));
    fireEvent.click(screen.getByTestId("document-close"));
    await apri();
    await waitFor(() => expect(viste()).toEqual([true, false, true]));
  });

  it("offers the draft's actions and saves links only while they differ from the stored ones", async () => {
    const p = ponte();
    render(<SchermataDocumenti />);
    fireEvent.click(await screen.findByText("DOC-007"));
    fireEvent.click(await screen.findByTestId("tab-document-workflow"));
    expect(screen.getAllByTestId(/^document-action-/).map((b) => b.dataset.testid)).toEqual([
      "document-action-submit_review", "document-action-obsolete",
    ]);
    expect(screen.queryByTestId("document-workflow-comments")).toBeNull();

    fireEvent.click(screen.getByTestId("tab-document-links"));
    const salva = screen.getByTestId("document-links-save") as HTMLButtonElement;
    expect(salva.disabled).toBe(true);
    const spunta = async () => fireEvent.click(await screen.findByLabelText("SIF001 — Trip"));
    await spunta();
    expect(salva.disabled).toBe(false);
    await spunta();
    expect(salva.disabled).toBe(true);
    await spunta();
    fireEvent.click(salva);
    await waitFor(() => expect(p.richieste.find((r) => r.comando === "documento_aggiorna")?.argomenti).toEqual({
      id: 7, dati: { sif: [1], hazard: [] },
    }));
  });
});
