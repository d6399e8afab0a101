// The device-library screen on the fake bridge: one search 200 ms after fast typing, an older reply never
// replacing a newer list, the export ids, a CSV import's summary with its line errors as error toasts, the
// device form's computed columns and Calculate PFD/PFH, uploads, and the ZIP preview and import.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { usaAvvisi } from "../../stato/avvisi";
import { accediDiProva, azzeraNegozi } from "../../test/negozi";
import { installaPonte, togliPonte } from "../../test/ponteFinto";
import { usaSessione } from "../../stato/sessione";
import { DialogoImportaZip, type AnteprimaZip, type VoceAnteprima } from "./DialogoImportaZip";
import { idsEsportazione, SchermataLibreria } from "./SchermataLibreria";

beforeEach(() => {
  azzeraNegozi();
  accediDiProva(["amministratore"]);
});
afterEach(() => {
  cleanup();
  togliPonte();
  vi.useRealTimers();
});

const info = () => ({ percorso: "/l/library.qrvlib", dispositivi: 3 });
const riga = (id: number, model: string) => ({ id, global_uid: `u${id}`, device_type: "input", manufacturer: "Acme", model });

describe("library screen", () => {
  it("sends one search 200 ms after the last keystroke", async () => {
    vi.useFakeTimers();
    const ponte = installaPonte({ libreria_info: info, libreria_elenco: () => [], utenti_elenco: () => [] });
    render(<SchermataLibreria />);
    await act(async () => vi.advanceTimersByTime(250));
    const ricerche = () => ponte.richieste.filter((r) => r.comando === "libreria_elenco");
    expect(ricerche()).toHaveLength(1);
    for (const testo of ["a", "ac", "acm", "acme"]) {
      fireEvent.change(screen.getByTestId("library-search"), { target: { value: testo } });
      await act(async () => vi.advanceTimersByTime(50));
    }
    expect(ricerche()).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(199));
    expect(ricerche()).toHaveLength(2);
    expect(ricerche()[1].argomenti).toEqual({ filtro: { ricerca: "acme", tipo: null } });
  });

  it("keeps the newer search's rows when an older reply comes later", async () => {
    const risposte: Record<string, (v: unknown) => void> = {};
    installaPonte({
      libreria_info: info,
      utenti_elenco: () => [],
      libreria_elenco: ({ filtro }) => new Promise((ok) => (risposte[(filtro as { ricerca: string }).ricerca] = ok)),
    });
    render(<SchermataLibreria />);
    await waitFor(() => expect(risposte[""]).toBeDefined());
    fireEvent.change(screen.getByTestId("library-search"), { target: { value: "old" } });
    await waitFor(() => expect(risposte.old).toBeDefined());
    fireEvent.change(screen.getByTestId("library-search"), { target: { value: "new" } });
    await waitFor(() => expect(risposte.new).toBeDefined());
    await act(async () => risposte.new([riga(2, "PT-NEW")]));
    await act(async () => risposte.old([riga(1, "PT-OLD")]));
    await act(async () => risposte[""]([riga(1, "PT-OLD"), riga(2, "PT-NEW")]));
    expect(screen.getAllByTestId("entity-row").map((r) => r.dataset.id)).toEqual(["2"]);
  });

  it("exports the whole library without ticks and the ticked ids otherwise", async () => {
    expect(idsEsportazione(new Set())).toBeNull();
    expect(idsEsportazione(new Set([9, 2, 5]))).toEqual([2, 5, 9]);
    const ponte = installaPonte({
      libreria_info: info, utenti_elenco: () => [],
      libreria_elenco: () => [riga(1, "A"), riga(2, "B"), riga(3, "C"), riga(4, "D")],
      "plugin:dialog|save": () => "/tmp/out.zip",
      libreria_esporta_zip: () => ({ devices: 3, documents: 0 }),
    });
    render(<SchermataLibreria />);
    await waitFor(() => expect(screen.getAllByTestId("library-export-tick")).toHaveLength(4));
    fireEvent.click(screen.getByTestId("library-export-zip"));
    await waitFor(() => expect(ponte.richieste.filter((r) => r.comando === "libreria_esporta_zip")).toHaveLength(1));
    const ticks = screen.getAllByTestId("library-export-tick");
    for (const i of [3, 0, 1]) fireEvent.click(ticks[i]);
    expect(screen.getByTestId("library-export-zip").textContent).toContain("3");
    fireEvent.click(screen.getByTestId("library-export-zip"));
    await waitFor(() => expect(ponte.richieste.filter((r) => r.comando === "libreria_esporta_zip")).toHaveLength(2));
    expect(ponte.richieste.filter((r) => r.comando === "libreria_esporta_zip").map((r) => r.argomenti.ids)).toEqual([null, [1, 2, 4]]);
  });

  it("reports a CSV import's summary and its first five line errors as error toasts", async () => {
    installaPonte({
      libreria_info: info, utenti_elenco: () => [], libreria_elenco: () => [],
      "plugin:dialog|open": () => "/tmp/in.csv",
      libreria_importa_csv: () => ({
        creati: 2, aggiornati: 1, saltati: 0,
        errori: [3, 4, 5, 6, 7, 8, 9, 10].map((riga) => ({ riga, errore: { key: "validation.required", params: { field: "model" } } })),
      }),
    });
    render(<SchermataLibreria />);
    fireEvent.click(screen.getByTestId("library-import-csv"));
    await waitFor(() => expect(usaAvvisi.getState().voci).toHaveLength(6));
    const voci = usaAvvisi.getState().voci;
    expect(voci[0]).toMatchObject({ tipo: "ok", testo: "CSV import completed. Created: 2, updated: 1, skipped: 0." });
    expect(voci.slice(1).map((v) => [v.tipo, v.testo])).toEqual(
      [3, 4, 5, 6, 7].map((r) => ["errore", `Row ${r}: Required field: model`]),
    );
  });
});

const campo = (colonna: string) => screen.getByTestId(`field-device-${colonna}`) as HTMLInputElement;

describe("library device panel", () => {
  const semplice = { ...riga(1, "PT-1"), is_composite: 0, pfd_value: 2e-4, pfh_value_hdm: 3e-9, sff_sil: 2, sff_sil_manual: 0, updated_at: "a" };
  const composito = { ...riga(2, "KIT"), device_type: "output", is_composite: 1, sff_sil: 2, sff_sil_manual: 1, pfd_value: 1e-3, updated_at: "a" };
  const ponteLibreria = (altri: Record<string, (a: Record<string, unknown>) => unknown> = {}) => installaPonte({
    libreria_info: info, utenti_elenco: () => [],
    libreria_elenco: ({ filtro }) => ((filtro as { soloSemplici?: boolean } | null)?.soloSemplici ? [semplice] : [semplice, composito]),
    libreria_leggi: ({ id }) => (id === 1 ? semplice : composito),
    libreria_documenti: () => [], libreria_componenti: () => [], libreria_dettaglio_composito: () => ({}),
    ...altri,
  });
  const apri = async (indice: number) => {
    fireEvent.click((await screen.findAllByTestId("entity-row"))[indice]);
    await screen.findByTestId("library-detail");
  };

  it("locks a composite's computed columns and keeps a simple device's PFD editable", async () => {
    ponteLibreria();
    render(<SchermataLibreria />);
    await apri(1);
    await waitFor(() => expect(screen.getByTestId("library-detail-title").textContent).toBe("Acme KIT"));
    expect([campo("pfd_value").disabled, campo("lambda_du").disabled, campo("mtbf_hours").disabled, campo("sff_sil").disabled,
      campo("manufacturer").disabled]).toEqual([true, true, true, false, false]);
    expect(screen.queryByTestId("library-recalculate")).toBeNull();
    expect(screen.getByTestId("library-form-hint").textContent).toBe("A composite's rates, architecture and PFD are computed from its components.");

    await apri(0);
    await waitFor(() => expect(screen.getByTestId("library-detail-title").textContent).toBe("Acme PT-1"));
    expect([campo("pfd_value").disabled, campo("lambda_du").disabled, campo("sff_sil").disabled]).toEqual([false, false, true]);
    // Ticking the composite flag locks what the members will decide, before anything is saved.
    fireEvent.click(campo("is_composite"));
    await waitFor(() => expect(campo("pfd_value").disabled).toBe(true));
  });

  it("empties PFD and PFH with Calculate and saves through the library, not the project", async () => {
    const ponte = ponteLibreria({ libreria_aggiorna: ({ dati }) => ({ ...semplice, ...(dati as object), pfd_value: 1.1e-4 }) });
    render(<SchermataLibreria />);
    await apri(0);
    fireEvent.click(await screen.findByTestId("library-recalculate"));
    fireEvent.click(screen.getByTestId("entity-save-device"));
    await waitFor(() => expect(ponte.richieste.some((r) => r.comando === "libreria_aggiorna")).toBe(true));
    const { id, dati } = ponte.richieste.find((r) => r.comando === "libreria_aggiorna")!.argomenti as { id: number; dati: Record<string, unknown> };
    expect(id).toBe(1);
    expect(dati).toMatchObject({ pfd_value: null, pfh_value_hdm: null, manufacturer: "Acme", model: "PT-1", sff_sil: 2 });
    expect(ponte.richieste.some((r) => r.comando.startsWith("entita_"))).toBe(false);
    expect(usaSessione.getState().revisione).toBe(0);
  });

  it("proposes an upload's name up to its last dot as title and sends it with the path", async () => {
    const ponte = ponteLibreria({ "plugin:dialog|open": () => "/docs/SIL.cert.2026.pdf", libreria_documento_carica: () => ({}) });
    render(<SchermataLibreria />);
    await apri(0);
    fireEvent.click(await screen.findByTestId("library-document-upload"));
    const titolo = (await screen.findByTestId("library-document-title-input")) as HTMLInputElement;
    expect(titolo.value).toBe("SIL.cert.2026");
    expect(screen.getByTestId("library-document-dialog").textContent).toContain("SIL.cert.2026.pdf");
    fireEvent.change(titolo, { target: { value: " " } });
    expect((screen.getByTestId("library-document-save") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(titolo, { target: { value: "SIL certificate" } });
    fireEvent.change(screen.getByTestId("library-document-type"), { target: { value: "manual" } });
    expect(screen.queryByTestId("library-document-valid_until")).toBeNull();
    fireEvent.click(screen.getByTestId("library-document-save"));
    await waitFor(() => expect(screen.queryByTestId("library-document-dialog")).toBeNull());
    expect(ponte.richieste.find((r) => r.comando === "libreria_documento_carica")!.argomenti).toEqual({
      deviceId: 1, percorso: "/docs/SIL.cert.2026.pdf", dati: { document_type: "manual", title: "SIL certificate" },
    });
  });
});

describe("ZIP import dialog", () => {
  const voce = (stato: VoceAnteprima["stato"], extra: Partial<VoceAnteprima> = {}): VoceAnteprima => ({
    globalUid: `${stato}-${Math.random()}`, manufacturer: "Acme", model: stato, deviceType: "input", isComposite: false, stato,
    motivo: null, campiDiversi: [], documenti: 0, documentiNuovi: 0, ...extra,
  });
  const anteprima = (voci: VoceAnteprima[]): AnteprimaZip => ({
    manifest: { createdAt: "2026-02-01T08:00:00.000000Z", appVersion: "1.4.0", devices: voci.length, components: 0, documents: 2 },
    voci,
  });

  it.each([
    ["new and conflict", ["new", "conflict"], false, false],
    ["existing", ["existing", "new"], true, false],
    ["conflicts only", ["conflict", "conflict"], false, true],
  ] as const)("with %s items: mode choice %s, import disabled %s", (_, stati, modo, disabilitato) => {
    installaPonte({});
    render(<DialogoImportaZip percorso="/p.zip" anteprima={anteprima(stati.map((s) => voce(s)))} onChiudi={() => {}} onImportato={() => {}} />);
    expect(screen.queryByTestId("library-import-mode") !== null).toBe(modo);
    expect((screen.getByTestId("library-import-confirm") as HTMLButtonElement).disabled).toBe(disabilitato);
  });

  it("shows counts and details, and imports with the chosen mode", async () => {
    const importato = vi.fn();
    const ponte = installaPonte({
      libreria_importa_zip: () => ({ creati: 1, aggiornati: 1, saltati: 0, conflitti: 1, documentiImportati: 2 }),
    });
    render(<DialogoImportaZip percorso="/p.zip" onChiudi={() => {}} onImportato={importato} anteprima={anteprima([
      voce("new", { documenti: 2, isComposite: true }),
      voce("existing", { campiDiversi: ["lambda_du", "components"], documentiNuovi: 1 }),
      voce("existing"),
      voce("conflict", { motivo: "different_type" }),
      voce("conflict"),
    ])} />);
    expect(screen.getByTestId("library-import-package").textContent).toMatch(/^Package of .+ \(Quorvel 1\.4\.0\): 5 devices, 0 components, 2 documents\.$/);
    expect(["new", "existing", "conflict"].map((s) => screen.getByTestId(`library-import-count-${s}`).dataset.count)).toEqual(["1", "2", "2"]);
    expect(screen.getAllByTestId("library-import-details").map((d) => d.textContent)).toEqual([
      "2 documents", "Differs in: λDU (FIT), Components · 1 new document", "Identical",
      "A device of the same manufacturer and model has another type.", "Its data are not valid.",
    ]);
    expect(screen.getAllByTestId("library-import-item")[0].textContent).toContain("new (Composite)");
    fireEvent.click(screen.getByTestId("library-import-mode-update"));
    fireEvent.click(screen.getByTestId("library-import-confirm"));
    await waitFor(() => expect(importato).toHaveBeenCalled());
    expect(ponte.richieste.map((r) => r.argomenti)).toEqual([{ percorso: "/p.zip", modo: "update" }]);
    expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual([
      "Import completed. Created: 1, updated: 1, skipped: 0, conflicts: 1, documents: 2.",
    ]);
  });
});
