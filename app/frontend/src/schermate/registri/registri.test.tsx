// The register rules with a fixed clock (tones by date, review state, stage cards, actions by status and role)
// and the register screens on the fake bridge: reject asks first, a refused action keeps its dialog open, a
// released program is read-only with supersede and new version only, and the new version opens.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { RigaJson } from "../../comandi/tipi";
import { usaAvvisi } from "../../stato/avvisi";
import { usaSchermata } from "../../stato/schermata";
import { accediDiProva, attoreDiProva, azzeraNegozi } from "../../test/negozi";
import { ponteTabelle, rifiuta, togliPonte } from "../../test/ponteFinto";
import { oggiEOrizzonte } from "../../ui/toni";
import {
  FLUSSO_MOC, FLUSSO_PROGRAMMA, azioniPermesse, fasePredefinita, fasiMancanti, ritardoAudit, schedaFase, statoRiesame,
  tonoAudit, tonoStatoFsa,
} from "./registri";
import { SchermataFsa } from "./SchermataFsa";
import { SchermataModifiche } from "./SchermataModifiche";
import { SchermataProgrammi } from "./SchermataProgrammi";

// 2026-06-15 at 23:30 UTC: a local clock east of Greenwich would already be on the 16th.
const ADESSO = Date.UTC(2026, 5, 15, 23, 30);
const { oggi, orizzonte } = oggiEOrizzonte(ADESSO);

describe("tones by date", () => {
  it("take today and the horizon as UTC calendar dates", () => {
    expect([oggi, orizzonte]).toEqual(["2026-06-15", "2026-08-14"]);
  });

  it.each<[string, string | null, string]>([
    ["due yesterday", "2026-06-14", "scaduta"],
    ["due yesterday, stored with a time", "2026-06-14T23:59:59.000000Z", "scaduta"],
    ["due today", "2026-06-15", "inScadenza"],
    ["due in 30 days", "2026-07-15", "inScadenza"],
    ["due on the horizon", "2026-08-14", "inScadenza"],
    ["due the day after the horizon", "2026-08-15", "valida"],
    ["without a date", null, "senzaData"],
  ])("competence %s is %s", (_, data, stato) => {
    expect(statoRiesame({ next_review_date: data }, oggi, orizzonte)).toBe(stato);
  });

  it.each<[string, RigaJson, string, string | null]>([
    ["completed, follow-up passed", { status: "completed", follow_up_date: "2026-06-14" }, "rosso", "followUpOverdue"],
    ["completed, follow-up today", { status: "completed", follow_up_date: "2026-06-15" }, "arancio", null],
    ["closed, follow-up passed", { status: "closed", follow_up_date: "2026-01-01" }, "verde", null],
    ["planned, date passed", { status: "planned", planned_date: "2026-06-01" }, "rosso", "overdue"],
    ["in progress, date passed", { status: "in_progress", planned_date: "2026-06-14" }, "rosso", "overdue"],
    ["in progress, date ahead", { status: "in_progress", planned_date: "2026-07-01" }, "giallo", null],
    ["planned without a date", { status: "planned", planned_date: null }, "grigio", null],
  ])("audit %s", (_, riga, tono, ritardo) => {
    expect([tonoAudit(riga, oggi), ritardoAudit(riga, oggi)]).toEqual([tono, ritardo]);
  });

  it.each<[string, RigaJson, string]>([
    ["completed after its planned date", { status: "completed", planned_date: "2026-01-01" }, "verde"],
    ["in progress past its planned date", { status: "in_progress", planned_date: "2026-06-14" }, "rosso"],
    ["in progress", { status: "in_progress", planned_date: "2026-06-15" }, "giallo"],
    ["planned", { status: "planned", planned_date: "2026-09-01" }, "grigio"],
  ])("assessment %s", (_, riga, tono) => {
    expect(tonoStatoFsa(riga, oggi)).toBe(tono);
  });
});

describe("FSA stages", () => {
  const righe: RigaJson[] = [
    { id: 1, stage: 1, status: "completed", assessment_date: "2026-01-10", planned_date: "2026-01-01" },
    { id: 2, stage: 1, status: "planned", assessment_date: null, planned_date: "2026-09-01" },
    { id: 3, stage: 3, status: "planned", assessment_date: "", planned_date: "2026-03-01" },
    { id: 4, stage: 3, status: "in_progress", assessment_date: null, planned_date: "2026-05-01" },
  ];

  it("a stage card prefers a completed record to a later planned one, else takes the latest", () => {
    expect(schedaFase(righe, 1)).toEqual({ riga: righe[0], numero: 2 });
    expect(schedaFase(righe, 3)).toEqual({ riga: righe[3], numero: 2 });
    expect(schedaFase(righe, 2)).toEqual({ riga: null, numero: 0 });
  });

  it.each<[string, RigaJson[], number[], number]>([
    ["stage 2 missing", righe, [2, 4, 5], 2],
    ["stages 1 and 2 missing", righe.filter((r) => r.stage !== 1), [1, 2, 4, 5], 1],
    ["nothing missing", [1, 2, 3, 4, 5].map((stage) => ({ stage })), [], 1],
  ])("%s", (_, r, mancanti, predefinita) => {
    expect([fasiMancanti(r), fasePredefinita(r)]).toEqual([mancanti, predefinita]);
  });
});

describe("workflow actions by status and role", () => {
  const MOC = FLUSSO_MOC.catena.concat("rejected");
  const PROG = FLUSSO_PROGRAMMA.stati;
  it.each<[string, string[], string[][], string[][]]>([
    ["safety engineer", ["safety_engineer"],
      [["start_analysis"], [], ["implement"], ["verify"], [], []],
      [["verify"], ["test"], [], [], []]],
    ["project manager", ["project_manager"],
      [["start_analysis", "reject"], ["approve", "reject"], ["implement"], [], [], []],
      [["supersede"], ["supersede"], ["release", "supersede"], ["supersede"], []]],
    ["administrator", ["amministratore"],
      [["start_analysis", "reject"], ["approve", "reject"], ["implement"], ["verify"], [], []],
      [["verify", "supersede"], ["test", "supersede"], ["release", "supersede"], ["supersede"], []]],
    ["team member", ["team_member"], MOC.map(() => []), PROG.map(() => [])],
  ])("%s", (_, ruoli, moc, programmi) => {
    const attore = attoreDiProva(ruoli);
    expect(MOC.map((s) => azioniPermesse(FLUSSO_MOC, s, attore))).toEqual(moc);
    expect(PROG.map((s) => azioniPermesse(FLUSSO_PROGRAMMA, s, attore))).toEqual(programmi);
  });
});

describe("register screens", () => {
  let risposta: boolean;
  beforeEach(() => {
    azzeraNegozi();
    vi.useFakeTimers({ now: ADESSO, toFake: ["Date"] });
    risposta = false;
    vi.stubGlobal("confirm", vi.fn(() => risposta));
  });
  afterEach(() => {
    cleanup();
    togliPonte();
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });
  const avvisi = () => usaAvvisi.getState().voci.map((v) => `${v.tipo}:${v.testo}`);

  it("FSA: missing stages, stage cards, the default stage of a new assessment and the independence mark", async () => {
    ponteTabelle({
      fs_assessment: [
        { id: 1, stage: 1, title: "HRA", status: "in_progress", planned_date: "2026-06-01", independence: "independent_person" },
        { id: 2, stage: 3, title: "Pre-startup", status: "completed", outcome: "passed", assessment_date: "2026-05-02" },
      ],
    }, {
      registri2_riepilogo: () => ({
        indipendenza: [{ fsaId: 1, utente: "Bruno", daNome: true, coinvolgimenti: [{ entita: "sif", id: 4, codice: "SIF-4", ruolo: "created_by" }] }],
        sifSenzaProgramma: [],
      }),
    });
    accediDiProva(["amministratore"]);
    render(<SchermataFsa />);
    await waitFor(() => expect(screen.getByTestId("fsa-missing-stages").textContent).toBe("Stages 2, 4, 5 have no assessment"));
    const fase1 = screen.getByTestId("fsa-stage-1");
    expect(within(fase1).getByTestId("badge-status").getAttribute("data-tono")).toBe("rosso");
    expect(within(fase1).getByTestId("badge-status").title).toBe("The planned date has passed and the assessment is not completed.");
    expect(within(screen.getByTestId("fsa-stage-3")).getByTestId("badge-outcome").getAttribute("data-tono")).toBe("verde");
    expect(within(screen.getByTestId("fsa-stage-2")).getByTestId("fsa-stage-missing")).toBeTruthy();
    const segno = await screen.findByTestId("fsa-independence-mark");
    expect(segno.title).toBe("Bruno is involved in 1 item of the assessed work");
    fireEvent.click(screen.getByTestId("entity-new-fs_assessment"));
    expect((screen.getByTestId("field-fs_assessment-stage") as HTMLInputElement).value).toBe("2");
  });

  it("MOC: reject asks and Cancel sends nothing; implement is preset to today and a refusal keeps the dialog", async () => {
    const ponte = ponteTabelle({
      modification_request: [{ id: 7, request_number: "MOC-007", title: "New trip", status: "analysis" }],
    }, { moc_transizione: () => ({ id: 7 }) });
    accediDiProva(["project_manager"]);
    usaSchermata.setState({ apriId: 7 });
    render(<SchermataModifiche />);
    await screen.findByTestId("moc-workflow");
    const transizioni = () => ponte.richieste.filter((r) => r.comando === "moc_transizione").map((r) => r.argomenti);

    fireEvent.click(screen.getByTestId("moc-action-reject"));
    await waitFor(() => expect(window.confirm).toHaveBeenCalledWith("Reject this modification request?"));
    expect(transizioni()).toEqual([]);
    risposta = true;
    fireEvent.click(screen.getByTestId("moc-action-reject"));
    await waitFor(() => expect(transizioni()).toEqual([{ id: 7, azione: "reject", data: null, note: null }]));
    await waitFor(() => expect(avvisi()).toContain("ok:MOC-007 rejected."));

    cleanup();
    ponteTabelle({ modification_request: [{ id: 7, request_number: "MOC-007", status: "approved" }] },
      { moc_transizione: rifiuta("workflow.invalid_transition") });
    usaSchermata.setState({ apriId: 7 });
    render(<SchermataModifiche />);
    fireEvent.click(await screen.findByTestId("moc-action-implement"));
    expect((screen.getByTestId("moc-action-date") as HTMLInputElement).value).toBe("15/06/2026");
    fireEvent.click(screen.getByTestId("action-confirm"));
    await waitFor(() => expect(avvisi().some((a) => a.startsWith("errore:"))).toBe(true));
    expect(screen.getByTestId("moc-action-dialog")).toBeTruthy();
  });

  it("a released program is read-only with supersede and new version only, and the new version opens", async () => {
    const programmi: RigaJson[] = [
      { id: 3, code: "AP-1", name: "BMS logic", version: "1.0", status: "released", language_type: "lvl" },
    ];
    const ponte = ponteTabelle({
      application_program: programmi,
      application_program_sif: [{ id: 1, application_program_id: 3, sif_id: 5 }],
      sif: [{ id: 5, sif_id: "SIF-5", title: "Low flow", status: "operational" }, { id: 6, sif_id: "SIF-6", title: "", status: "design" }],
    }, {
      registri2_riepilogo: rifiuta("command.not_implemented"),
      programma_nuova_versione: () => {
        const nuova = { id: 4, code: "AP-1", name: "BMS logic", version: "", status: "development", language_type: "lvl" };
        programmi.push(nuova);
        return nuova;
      },
    });
    accediDiProva(["amministratore"]);
    usaSchermata.setState({ apriId: 3 });
    render(<SchermataProgrammi />);
    await screen.findByTestId("ap-linked-sif");
    const azioni = () => Array.from(screen.getByTestId("entity-detail-application_program").querySelectorAll("[data-testid^='ap-action-']"))
      .map((b) => b.getAttribute("data-testid"));
    expect(azioni()).toEqual(["ap-action-supersede", "ap-action-newVersion"]);
    expect(screen.queryByTestId("entity-save-application_program")).toBeNull();
    expect(screen.queryByTestId("entity-delete-application_program")).toBeNull();
    expect(screen.queryByTestId("ap-unlink-sif")).toBeNull();
    expect(screen.queryByTestId("ap-link-sif-select")).toBeNull();
    // A failed summary is silent: no banner and no error toast.
    expect(screen.queryByTestId("ap-sif-without-program")).toBeNull();

    fireEvent.click(screen.getByTestId("ap-action-newVersion"));
    await waitFor(() => expect(screen.getByTestId("entity-detail-application_program").querySelector("[data-testid='ap-action-verify']")).toBeTruthy());
    expect(ponte.richieste.filter((r) => r.comando === "programma_nuova_versione").map((r) => r.argomenti)).toEqual([{ id: 3 }]);
    expect(avvisi()).toEqual(["ok:New version of AP-1 created: fill in the version number."]);
    expect(screen.getByTestId("ap-link-sif-select")).toBeTruthy();
    expect(screen.getByTestId("entity-save-application_program")).toBeTruthy();
  });

  it("programs: the test dialog needs a result and notes and sends them with its date; the banner opens a SIF", async () => {
    const ponte = ponteTabelle({
      application_program: [{ id: 2, code: "AP-2", version: "2.1", status: "verified", test_notes: "", language_type: "lvl" }],
      sif: [],
    }, {
      registri2_riepilogo: () => ({ indipendenza: [], sifSenzaProgramma: [{ sifId: 9, codice: "SIF-9", titolo: "Trip", stato: "validation" }] }),
      programma_transizione: () => ({ id: 2 }),
    });
    accediDiProva(["safety_engineer"]);
    usaSchermata.setState({ apriId: 2 });
    render(<SchermataProgrammi />);
    fireEvent.click(await screen.findByTestId("ap-action-test"));
    const conferma = screen.getByTestId("action-confirm") as HTMLButtonElement;
    expect((screen.getByTestId("ap-action-date") as HTMLInputElement).value).toBe("15/06/2026");
    fireEvent.change(screen.getByTestId("ap-action-notes"), { target: { value: "FAT" } });
    expect(conferma.disabled).toBe(true);
    fireEvent.change(screen.getByTestId("ap-action-result"), { target: { value: "passed_with_remarks" } });
    fireEvent.click(conferma);
    await waitFor(() => expect(screen.queryByTestId("ap-action-dialog")).toBeNull());
    expect(ponte.richieste.filter((r) => r.comando === "programma_transizione").map((r) => r.argomenti)).toEqual([
      { id: 2, azione: "test", dati: { note: "FAT", esito: "passed_with_remarks", data: "2026-06-15" } },
    ]);
    expect(avvisi()).toEqual(["ok:AP-2 2.1 tested."]);

    const banda = await screen.findByTestId("ap-sif-without-program");
    expect(banda.textContent).toContain("1 SIF in validation or operation without a released program:");
    const sif = within(banda).getByTestId("ap-sif-without-program-open");
    expect(sif.title).toBe("Validation");
    fireEvent.click(sif);
    expect(usaSchermata.getState()).toMatchObject({ schermata: "sifs", apriId: 9 });
  });
});
