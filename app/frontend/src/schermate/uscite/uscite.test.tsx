// The output screens' rules and the screens on the fake bridge: proposed file names, standard prints turned
// into selections, presets read back, a superseded composition, busy buttons, the header settings' writes,
// workbook parameters and the validation table.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { EsitoValidazione, RapportoValidazione, StampaStandard, VoceCatalogo } from "../../comandi/uscite";
import type { RigaJson } from "../../comandi/tipi";
import { usaAvvisi } from "../../stato/avvisi";
import { accediDiProva, azzeraNegozi } from "../../test/negozi";
import { installaPonte, ponteTabelle, rifiuta, togliPonte, type Gestore } from "../../test/ponteFinto";
import { SchermataExcel } from "./SchermataExcel";

// The preview's drawing has tests of its own; here it only shows which PDF it was given.
vi.mock("../../ui/AnteprimaPdf", () => ({
  AnteprimaPdf: (p: { pdf: Uint8Array | null; "data-testid"?: string }) => (
    <div data-testid={p["data-testid"]} data-byte={p.pdf ? p.pdf.length : 0} />
  ),
}));
import { SchermataReport } from "./SchermataReport";
import { SchermataValidazioneStrumento } from "./SchermataValidazioneStrumento";
import { nomeFileCartella, nomeFileReport, opzioniPredefinite, presetLeggi, selezioneDaStampa } from "./uscite";

const parametroSif = { nome: "sif", etichetta: "SIF", tabella: "sif", obbligatorio: true };
const catalogo: VoceCatalogo[] = [
  { id: "project_info", titolo: "Project information", gruppo: "Project", parametri: [], orizzontale: false, consentita: true },
  { id: "sif_report", titolo: "SIF report", gruppo: "SIF", parametri: [parametroSif], orizzontale: false, consentita: true },
  { id: "signatures", titolo: "Signatures", gruppo: "Project", parametri: [], orizzontale: false, consentita: true },
  { id: "users", titolo: "Users", gruppo: "Admin", parametri: [], orizzontale: false, consentita: false },
];
const stampaSif: StampaStandard = {
  id: "sif_dossier",
  titolo: "SIF dossier",
  parametro: parametroSif,
  selezione: {
    sezioni: [{ id: "sif_report", params: {} }, { id: "signatures", params: { ruolo: "verifier" } }],
    opzioni: { ...opzioniPredefinite("en"), titolo: "SIF dossier" },
  },
};

describe("proposed file names", () => {
  it.each([
    ["Plant: Area 1/2", "Plant_ Area 1_2.pdf"],
    ['a\\b*?"<>|c', "a_b_c.pdf"],
    ["", "report.pdf"],
    ["  ", "report.pdf"],
    ["Relazione SIL", "Relazione SIL.pdf"],
  ])("report %j → %j", (titolo, nome) => {
    expect(nomeFileReport(titolo)).toBe(nome);
  });

  it("dates a workbook by the UTC calendar, whatever the local zone", () => {
    expect(nomeFileCartella("OperationMaintenance", new Date(Date.UTC(2026, 0, 5, 23, 59, 59)))).toBe("OperationMaintenance_20260105.xlsx");
    expect(nomeFileCartella("FSM_Audits", new Date(Date.UTC(2026, 11, 31, 0, 0, 1)))).toBe("FSM_Audits_20261231.xlsx");
  });
});

describe("standard print to selection", () => {
  it.each<[string, StampaStandard, number | null, unknown[]]>([
    ["a chosen SIF goes into the sections that take one; others keep their own", stampaSif, 7,
      [{ id: "sif_report", params: { sif: 7 } }, { id: "signatures", params: { ruolo: "verifier" } }]],
    ["nothing chosen copies the print's parameters", stampaSif, null,
      [{ id: "sif_report", params: {} }, { id: "signatures", params: { ruolo: "verifier" } }]],
    ["a print without a parameter ignores a stale choice", { ...stampaSif, parametro: null }, 7,
      [{ id: "sif_report", params: {} }, { id: "signatures", params: { ruolo: "verifier" } }]],
  ])("%s", (_nome, stampa, scelta, sezioni) => {
    const s = selezioneDaStampa(stampa, scelta, catalogo);
    expect(s.sezioni).toEqual(sezioni);
    expect(s.opzioni.titolo).toBe("SIF dossier");
    // The print's own record is never changed by a use.
    expect(stampa.selezione.sezioni[0].params).toEqual({});
  });
});

describe("presets read back", () => {
  it.each([
    ["not JSON", "{sezioni:"],
    ["no list of sections", JSON.stringify({ opzioni: { titolo: "x" } })],
    ["sections not a list", JSON.stringify({ sezioni: { id: "a" } })],
    ["a section without an id", JSON.stringify({ sezioni: [{ params: {} }] })],
    ["parameters not an object", JSON.stringify({ sezioni: [{ id: "a", params: [1] }] })],
    ["a JSON list", "[]"],
  ])("refuses %s", (_nome, testo) => {
    expect(presetLeggi(testo, "en")).toBeNull();
  });

  it("fills missing or mistyped options with the defaults", () => {
    const s = presetLeggi(JSON.stringify({ sezioni: [{ id: "a" }], opzioni: { titolo: "T", indice: "no", filigrana: "", lingua: "fr" } }), "it");
    expect(s).toEqual({ sezioni: [{ id: "a", params: {} }], opzioni: { ...opzioniPredefinite("it"), titolo: "T" } });
  });
});

// A bridge for the composer: the catalogue, one standard print, the given presets, and `componi` for the
// preview (default: a PDF of as many bytes as there are sections).
function ponteReport(presets: RigaJson[] = [], altri: Record<string, Gestore> = {}) {
  return ponteTabelle({ pdf_preset: presets }, {
    report_sezioni: () => catalogo,
    report_stampe_standard: () => [stampaSif],
    report_componi: ({ selezione }) => new Uint8Array((selezione as { sezioni: unknown[] }).sezioni.length).buffer,
    sessione: () => ({ percorso: "/p/U100.quorvel", attore: null, modificheNonSalvate: 0 }),
    preferenze: () => ({ lingua: "en", libreria: null, recenti: [], tema: "system" }),
    ...altri,
  });
}

const byteAnteprima = () => Number(screen.getByTestId("report-pdf").getAttribute("data-byte"));
const aggiungi = (id: string) =>
  fireEvent.click(screen.getAllByTestId("report-section-add").find((b) => b.getAttribute("data-section") === id)!);

beforeEach(() => {
  azzeraNegozi();
  accediDiProva(["amministratore"]);
});
afterEach(() => {
  cleanup();
  togliPonte();
  vi.restoreAllMocks();
});

describe("report composer", () => {
  it("shows the empty composition's text with saving disabled and composes nothing", async () => {
    const ponte = ponteReport();
    render(<SchermataReport />);
    await screen.findAllByTestId("report-section-add");
    expect(within(screen.getByTestId("report-composition")).getByText("Add sections or choose a standard print to see the preview.")).toBeTruthy();
    expect(screen.getByTestId("report-save-pdf")).toHaveProperty("disabled", true);
    expect(screen.getByTestId("report-save-preset")).toHaveProperty("disabled", true);
    // Sections the user's roles do not allow are not offered.
    expect(screen.getAllByTestId("report-section-add").map((b) => b.getAttribute("data-section"))).toEqual(["project_info", "signatures", "sif_report"]);
    await new Promise((r) => setTimeout(r, 800));
    expect(ponte.richieste.some((r) => r.comando === "report_componi")).toBe(false);
  });

  it("never lets the reply to a superseded selection replace the newer preview", async () => {
    const attese: ((b: ArrayBuffer) => void)[] = [];
    ponteReport([], { report_componi: () => new Promise<ArrayBuffer>((r) => attese.push(r)) });
    render(<SchermataReport />);
    await screen.findAllByTestId("report-section-add");
    aggiungi("project_info");
    await waitFor(() => expect(attese).toHaveLength(1));
    aggiungi("signatures");
    await waitFor(() => expect(attese).toHaveLength(2));
    attese[1](new Uint8Array(2).buffer);
    await waitFor(() => expect(byteAnteprima()).toBe(2));
    attese[0](new Uint8Array(1).buffer);
    await new Promise((r) => setTimeout(r, 50));
    expect(byteAnteprima()).toBe(2);
    expect(screen.queryByTestId("report-composing")).toBeNull();
  });

  it("keeps the last preview and shows the failure when a composition fails", async () => {
    const risposte: Gestore[] = [() => new Uint8Array(3).buffer, rifiuta("command.not_implemented", { command: "report_componi" })];
    ponteReport([], { report_componi: (a) => risposte.shift()!(a) });
    render(<SchermataReport />);
    await screen.findAllByTestId("report-section-add");
    aggiungi("project_info");
    await waitFor(() => expect(byteAnteprima()).toBe(3));
    fireEvent.click(screen.getByTestId("report-refresh"));
    await waitFor(() => expect(screen.getByTestId("report-preview-error").textContent).not.toBe(""));
    expect(byteAnteprima()).toBe(3);
  });

  it("uses the standard print with its chosen SIF", async () => {
    const ponte = ponteTabelle({ pdf_preset: [], sif: [{ id: 7, sif_number: "SIF-007", name: "High pressure" }] }, {
      report_sezioni: () => catalogo,
      report_stampe_standard: () => [stampaSif],
      report_componi: () => new Uint8Array(1).buffer,
    });
    render(<SchermataReport />);
    const scelta = await screen.findByTestId("report-standard-param");
    await waitFor(() => expect(scelta.querySelectorAll("option").length).toBe(2));
    fireEvent.change(scelta, { target: { value: "7" } });
    fireEvent.click(screen.getByTestId("report-standard-use"));
    expect(screen.getAllByTestId("report-chosen-title").map((e) => e.textContent)).toEqual(["SIF report", "Signatures"]);
    await waitFor(() => expect(ponte.richieste.some((r) => r.comando === "report_componi")).toBe(true));
    const inviata = ponte.richieste.find((r) => r.comando === "report_componi")!.argomenti.selezione as { sezioni: unknown };
    expect(inviata.sezioni).toEqual([{ id: "sif_report", params: { sif: 7 } }, { id: "signatures", params: { ruolo: "verifier" } }]);
  });

  it("shows an unreadable preset's text and keeps the screen and its selection", async () => {
    ponteReport([
      { id: 1, name: "From a peer", owner_id: null, selection: JSON.stringify({ opzioni: { titolo: "x" } }) },
      { id: 2, name: "Good", owner_id: null, selection: JSON.stringify({ sezioni: [{ id: "signatures", params: {} }], opzioni: {} }) },
    ]);
    render(<SchermataReport />);
    await screen.findAllByTestId("report-section-add");
    aggiungi("project_info");
    const [cattivo, buono] = await screen.findAllByTestId("report-preset");
    fireEvent.click(cattivo);
    expect(screen.getByTestId("report-preset-error").textContent).toBe(
      "This preset cannot be read: its stored selection is damaged or of another kind.",
    );
    expect(screen.getAllByTestId("report-chosen-title").map((e) => e.textContent)).toEqual(["Project information"]);
    fireEvent.click(buono);
    expect(screen.getByTestId("report-preset-error").textContent).toBe("");
    expect(screen.getAllByTestId("report-chosen-title").map((e) => e.textContent)).toEqual(["Signatures"]);
  });

  it("saves a preset under the prompted name, owned by the signed-in user", async () => {
    const prompt = vi.spyOn(window, "prompt").mockReturnValue("  Monthly  ");
    const ponte = ponteReport([], { entita_crea: ({ dati }) => ({ id: 5, ...(dati as RigaJson) }) });
    render(<SchermataReport />);
    await screen.findAllByTestId("report-section-add");
    aggiungi("signatures");
    fireEvent.change(screen.getByTestId("report-title"), { target: { value: "Monthly report" } });
    fireEvent.click(screen.getByTestId("report-save-preset"));
    await waitFor(() => expect(ponte.richieste.some((r) => r.comando === "entita_crea")).toBe(true));
    expect(prompt).toHaveBeenCalledWith("Name of the preset", "Monthly report");
    const { tabella, dati } = ponte.richieste.find((r) => r.comando === "entita_crea")!.argomenti as { tabella: string; dati: RigaJson };
    expect(tabella).toBe("pdf_preset");
    expect(dati.name).toBe("Monthly");
    expect(dati.owner_id).toBe(1);
    expect(presetLeggi(dati.selection, "en")?.sezioni).toEqual([{ id: "signatures", params: {} }]);
  });

  it("disables Save PDF and shows its busy text before the command is sent", async () => {
    let alSalvataggio: { disabilitato: boolean; testo: string | null } | null = null;
    const ponte = ponteReport([], {
      "plugin:dialog|save": () => "/tmp/r.pdf",
      report_salva: () => {
        const b = screen.getByTestId("report-save-pdf");
        alSalvataggio = { disabilitato: (b as HTMLButtonElement).disabled, testo: b.textContent };
        return null;
      },
    });
    render(<SchermataReport />);
    await screen.findAllByTestId("report-section-add");
    aggiungi("project_info");
    fireEvent.change(screen.getByTestId("report-title"), { target: { value: "Unit 3/4: SIL" } });
    fireEvent.click(screen.getByTestId("report-save-pdf"));
    await waitFor(() => expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual(["PDF saved."]));
    expect(alSalvataggio).toEqual({ disabilitato: true, testo: " Saving…" });
    expect(ponte.richieste.find((r) => r.comando === "plugin:dialog|save")!.argomenti.defaultPath).toBe("Unit 3_4_ SIL.pdf");
    expect(screen.getByTestId("report-save-pdf")).toHaveProperty("disabled", false);
  });
});

describe("report header dialog", () => {
  it("stores a cleared value as empty and creates no row for an untouched empty key", async () => {
    const ponte = ponteReport([], {
      entita_elenco: ({ tabella }) =>
        tabella === "setting"
          ? [
            { id: 4, config_type: "report", key: "footer_text", value: "Confidential", is_active: 1 },
            { id: 6, config_type: "report", key: "logo_sha256", value: "", is_active: 1 },
          ]
          : [],
      entita_aggiorna: ({ dati }) => dati,
      entita_crea: ({ dati }) => dati,
    });
    render(<SchermataReport />);
    fireEvent.click(await screen.findByTestId("report-header-settings"));
    const piede = await screen.findByTestId("report-header-footer_text");
    await waitFor(() => expect((piede as HTMLInputElement).value).toBe("Confidential"));
    // A removed logo leaves its row with no value: nothing to remove.
    expect(screen.getByTestId("report-logo-state").textContent).toBe("No logo.");
    expect(screen.queryByTestId("report-logo-remove")).toBeNull();
    fireEvent.change(piede, { target: { value: "" } });
    fireEvent.change(screen.getByTestId("report-header-header_lines"), { target: { value: "Plant A\nArea 2" } });
    fireEvent.click(screen.getByTestId("report-header-save"));
    await waitFor(() => expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual(["Saved"]));
    await waitFor(() => expect(screen.queryByTestId("report-header-dialog")).toBeNull());
    const scritture = ponte.richieste.filter((r) => r.comando === "entita_aggiorna" || r.comando === "entita_crea");
    expect(scritture.map((r) => [r.comando, r.argomenti])).toEqual([
      ["entita_crea", { tabella: "setting", dati: { config_type: "report", key: "header_lines", value: "Plant A\nArea 2", is_active: 1 } }],
      ["entita_aggiorna", { tabella: "setting", id: 4, dati: { value: "" } }],
    ]);
    expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual(["Saved"]);
  });

  it("keeps the dialog and shows the failure when a write is refused", async () => {
    ponteReport([], { entita_crea: rifiuta("permission.denied") });
    render(<SchermataReport />);
    fireEvent.click(await screen.findByTestId("report-header-settings"));
    // The fields take the stored values when the rows arrive; type only after that.
    await waitFor(() => expect((screen.getByTestId("report-header-save") as HTMLButtonElement).disabled).toBe(false));
    fireEvent.change(screen.getByTestId("report-header-organization_name"), { target: { value: "ACME" } });
    fireEvent.click(screen.getByTestId("report-header-save"));
    await waitFor(() => expect(usaAvvisi.getState().voci.map((v) => v.tipo)).toEqual(["errore"]));
    expect(screen.getByTestId("report-header-dialog")).toBeTruthy();
  });

  it("is offered to administrators only", async () => {
    accediDiProva(["safety_engineer"]);
    ponteReport();
    render(<SchermataReport />);
    await screen.findAllByTestId("report-section-add");
    expect(screen.queryByTestId("report-header-settings")).toBeNull();
  });
});

describe("spreadsheet export", () => {
  it("sends null parameters without a choice and the chosen row with one, under the dated name", async () => {
    const ponte = ponteTabelle({ sif: [{ id: 9, sif_number: "SIF-009", name: "Level" }] }, {
      "plugin:dialog|save": () => "/tmp/o.xlsx",
      excel_esporta: () => null,
    });
    render(<SchermataExcel />);
    expect(screen.getAllByTestId(/^excel-card-/).map((c) => c.getAttribute("data-testid"))).toEqual([
      "excel-card-hazards", "excel-card-ce", "excel-card-sif", "excel-card-srs", "excel-card-documents", "excel-card-proof_tests",
      "excel-card-operations", "excel-card-cybersecurity", "excel-card-application_programs", "excel-card-audits",
    ]);
    fireEvent.click(screen.getByTestId("excel-export-operations"));
    await waitFor(() => expect(usaAvvisi.getState().voci).toHaveLength(1));
    const scelta = screen.getByTestId("excel-param-operations");
    await waitFor(() => expect(scelta.querySelectorAll("option").length).toBe(2));
    fireEvent.change(scelta, { target: { value: "9" } });
    fireEvent.click(screen.getByTestId("excel-export-operations"));
    await waitFor(() => expect(usaAvvisi.getState().voci).toHaveLength(2));
    expect(ponte.richieste.filter((r) => r.comando === "excel_esporta").map((r) => r.argomenti)).toEqual([
      { tipo: "operations", lingua: "en", percorso: "/tmp/o.xlsx", params: null },
      { tipo: "operations", lingua: "en", percorso: "/tmp/o.xlsx", params: { sif: 9 } },
    ]);
    expect(ponte.richieste.find((r) => r.comando === "plugin:dialog|save")!.argomenti.defaultPath).toMatch(/^OperationMaintenance_\d{8}\.xlsx$/);
    expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual(["Workbook saved.", "Workbook saved."]);
  });
});

const caso = (id: string, area: string, superato: boolean, altro: Partial<EsitoValidazione> = {}): EsitoValidazione => ({
  id, area, descrizione: `Case ${id}`, descrizioneIt: `Caso ${id}`, riferimento: "IEC 61508-6 B.3", ingressi: "λ=1e-6",
  atteso: { tipo: "numero", valore: 1.25e-4 }, ottenuto: { tipo: "numero", valore: 1.25e-4 }, scarto: 0, superato, errore: null,
  derivazione: "closed form", ...altro,
});

describe("tool validation", () => {
  const rapporto: RapportoValidazione = {
    versione: "1.0.0",
    data: "2026-12-14T10:00:00.000000Z",
    esiti: [
      caso("PFH-1", "pfh", true),
      caso("PFD-1", "pfd", true),
      caso("ARC-1", "architettura", false, {
        atteso: { tipo: "testo", valore: "not allowed" }, ottenuto: { tipo: "testo", valore: "SIL 1" }, scarto: null, errore: "route 2H",
      }),
    ],
  };

  it("orders areas, localises not allowed, and filters to the failed cases", async () => {
    installaPonte({ validazione_strumento: () => rapporto });
    render(<SchermataValidazioneStrumento />);
    expect(screen.getByTestId("validation-loading")).toBeTruthy();
    await screen.findByTestId("validation-summary");
    expect(screen.getByTestId("validation-verdict").textContent).toBe("1 case failed");
    expect(screen.getAllByTestId("validation-area-summary").map((a) => [a.getAttribute("data-area"), a.textContent])).toEqual([
      ["pfd", "PFDavg (low demand) 1 / 1"], ["pfh", "PFH (high demand) 1 / 1"], ["architettura", "Architectural constraints 0 / 1"],
    ]);
    const arc = screen.getAllByTestId("validation-case").find((r) => r.getAttribute("data-case") === "ARC-1")!;
    expect(within(arc).getByTestId("validation-expected").textContent).toBe("not allowed");
    expect(within(arc).getByTestId("validation-error").textContent).toBe("route 2H");
    const pfd = screen.getAllByTestId("validation-case").find((r) => r.getAttribute("data-case") === "PFD-1")!;
    expect(within(pfd).getByTestId("validation-expected").textContent).toBe("1.250000E-04");
    fireEvent.click(screen.getByTestId("validation-only-failed"));
    expect(screen.getAllByTestId("validation-case").map((r) => r.getAttribute("data-case"))).toEqual(["ARC-1"]);
    cleanup();
    installaPonte({ validazione_strumento: () => ({ ...rapporto, esiti: rapporto.esiti.slice(0, 2) }) });
    render(<SchermataValidazioneStrumento />);
    fireEvent.click(await screen.findByTestId("validation-only-failed"));
    expect(screen.getByTestId("validation-no-failed").textContent).toBe("No failed case.");
    expect(screen.getByTestId("validation-verdict").textContent).toBe("All cases passed");
  });

  it("prints the dossier from the tool_validation print and proposes its file name", async () => {
    const stampa: StampaStandard = { ...stampaSif, id: "tool_validation", parametro: null,
      selezione: { sezioni: [{ id: "tool.validation", params: {} }], opzioni: opzioniPredefinite("en") } };
    const ponte = installaPonte({
      validazione_strumento: () => new Promise((r) => setTimeout(() => r(rapporto), 30)),
      report_stampe_standard: () => [stampaSif, stampa],
      report_componi: () => new Uint8Array(4).buffer,
      "plugin:dialog|save": () => "/tmp/tv.pdf",
      report_salva: () => null,
    });
    render(<SchermataValidazioneStrumento />);
    // Print is offered once the run has answered; the catalogue answers later than the first paint.
    const stampaBottone = screen.getByTestId("validation-print") as HTMLButtonElement;
    expect(stampaBottone.disabled).toBe(true);
    await waitFor(() => expect(stampaBottone.disabled).toBe(false));
    fireEvent.click(stampaBottone);
    await waitFor(() => expect(screen.getByTestId("validation-print-pdf").getAttribute("data-byte")).toBe("4"));
    fireEvent.click(screen.getByTestId("validation-print-save"));
    await waitFor(() => expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual(["PDF saved."]));
    expect(ponte.richieste.find((r) => r.comando === "plugin:dialog|save")!.argomenti.defaultPath).toBe("tool-validation.pdf");
    expect(ponte.richieste.find((r) => r.comando === "report_salva")!.argomenti).toEqual({ selezione: stampa.selezione, percorso: "/tmp/tv.pdf" });
  });
});
