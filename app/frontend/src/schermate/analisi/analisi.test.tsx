// Dashboard counts, deadlines and attention items with a fixed clock, and the hazard analysis screens'
// workflow buttons and panels on the fake bridge.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { RigaJson } from "../../comandi/tipi";
import { traduci } from "../../i18n/lingua";
import { usaAvvisi } from "../../stato/avvisi";
import { usaSchermata } from "../../stato/schermata";
import { usaSessione } from "../../stato/sessione";
import { accediDiProva, azzeraNegozi } from "../../test/negozi";
import { installaPonte, ponteTabelle, rifiuta, togliPonte } from "../../test/ponteFinto";
import { attenzioni, oggiEOrizzonte, scadenze, tessere, type DatiCruscotto, type RiepilogoRegistri } from "./cruscotto";
import { SchermataCruscotto } from "./SchermataCruscotto";
import { SchermataMatriceRischio } from "./SchermataMatriceRischio";
import { RisultatiLopa, SchermataHazop, SchermataMatriciCe } from "./SchermateAnalisi";

beforeEach(() => {
  azzeraNegozi();
  accediDiProva(["amministratore"]);
});
afterEach(() => {
  cleanup();
  togliPonte();
  vi.useRealTimers();
});

const vuoti = (): DatiCruscotto => ({
  hazard: [], sif: [], document: [], proof_test: [], sif_bypass: [], fs_assessment: [], competence_record: [],
  modification_request: [], cyber_risk: [], fs_audit: [],
});

// 2026-03-01 at 23:30 UTC: the UTC date decides, whatever the machine's zone.
const ADESSO = Date.UTC(2026, 2, 1, 23, 30);

describe("dashboard figures", () => {
  it("takes today and the horizon from the UTC clock", () => {
    expect(oggiEOrizzonte(ADESSO)).toEqual({ oggi: "2026-03-01", orizzonte: "2026-04-30" });
  });

  it("counts verified SIFs, and gives no percentage without SIFs", () => {
    expect(tessere({ hazard: [], sif: [], document: [] }).percentuale).toBeNull();
    const n = tessere({
      hazard: [{ risk_level: "high" }, { risk_level: "very_high" }, { risk_level: "medium" }],
      sif: [{ sil_achieved: 2, sil_target: 2 }, { sil_achieved: 1, sil_target: 2 }, { sil_achieved: null, sil_target: 1 }],
      document: [{}],
    });
    expect(n).toEqual({ pericoli: 3, alti: 2, sif: 3, verificate: 1, percentuale: 33, documenti: 1 });
  });

  it("lists deadlines within 60 days: the latest proof test of a SIF, archived documents expiring, not obsolete ones", () => {
    const { orizzonte } = oggiEOrizzonte(ADESSO);
    const d = vuoti();
    d.sif = [{ id: 1, sif_id: "SIF-001" }, { id: 2, sif_id: "SIF-002" }];
    d.proof_test = [
      { id: 10, sif_id: 1, test_date: "2025-01-01", next_test_date: "2026-03-10" },
      { id: 11, sif_id: 1, test_date: "2025-06-01", next_test_date: "2026-04-30" },
      { id: 12, sif_id: 2, test_date: "2025-06-01", next_test_date: "2026-05-01" },
    ];
    d.document = [
      { id: 20, document_number: "D-ARC", status: "archived", next_review_date: "2026-03-02", expiry_date: "2026-03-05" },
      { id: 21, document_number: "D-OBS", status: "obsolete", next_review_date: "2026-03-02", expiry_date: "2026-03-02" },
      { id: 22, document_number: "D-ACT", status: "active", next_review_date: "2026-02-01T10:00:00Z" },
    ];
    d.fs_audit = [{ id: 30, audit_number: "AU-1", title: "First", status: "completed", follow_up_date: "2026-04-01" }];
    const elenco = scadenze(d, orizzonte);
    expect(elenco.map((s) => [s.data, s.chiave, s.parametri, s.schermata, s.id])).toEqual([
      ["2026-02-01", "dashboard.documentReview", { doc: "D-ACT" }, "documents", 22],
      ["2026-03-05", "dashboard.documentExpiry", { doc: "D-ARC" }, "documents", 20],
      ["2026-04-01", "registers2.dashboard.auditFollowUp", { number: "AU-1", title: "First" }, "audits", 30],
      ["2026-04-30", "dashboard.proofTestDue", { sif: "SIF-001" }, "proofTests", 11],
    ]);
  });

  it("names the missing assessment stages, overdue items and the register summary's findings", () => {
    const d = vuoti();
    d.fs_assessment = [1, 2, 4].map((stage) => ({ id: stage, stage, status: stage === 4 ? "planned" : "completed", planned_date: "2026-02-28" }));
    d.sif_bypass = [{ status: "active", planned_end_date: "2026-02-28" }, { status: "active", planned_end_date: "2026-03-01" }, { status: "closed" }];
    d.modification_request = [{ status: "requested" }, { status: "analysis" }, { status: "implemented" }];
    const riepilogo: RiepilogoRegistri = {
      cyber: { zoneSl: [{}], residuoAlto: [], senzaContromisure: [{}, {}], riesameScaduto: [], senzaRiesame: [] },
      sifSenzaProgramma: [{ sifId: 1, codice: "SIF-001" }, { sifId: 2, codice: "SIF-002" }],
      indipendenza: [],
      audit: [{ motivo: "planned_overdue" }, { motivo: "follow_up_overdue" }, { motivo: "planned_overdue" }],
    };
    const voci = attenzioni(d, riepilogo, "2026-03-01", true);
    expect(voci.map((v) => [v.chiave, v.parametri, v.grave, v.schermata])).toEqual([
      ["registers.dashboard.activeBypasses", { count: 2, overdue: 1 }, true, "operations"],
      ["registers.dashboard.mocToApprove", { count: 2 }, false, "modifications"],
      ["registers.dashboard.mocToVerify", { count: 1 }, false, "modifications"],
      ["registers.dashboard.fsaOverdue", { count: 1 }, true, "fsAssessments"],
      ["registers.dashboard.fsaMissing", { count: 2, stages: "3, 5" }, false, "fsAssessments"],
      ["registers2.dashboard.zoneSl", { count: 1 }, true, "cybersecurity"],
      ["registers2.dashboard.noCountermeasures", { count: 2 }, false, "cybersecurity"],
      ["registers2.dashboard.sifWithoutProgram", { count: 2, sifs: "SIF-001, SIF-002" }, true, "applicationPrograms"],
      ["registers2.dashboard.auditOverdue", { count: 2 }, true, "audits"],
      ["registers2.dashboard.auditFollowUpOverdue", { count: 1 }, true, "audits"],
      ["registers2.dashboard.noAudit", {}, false, "audits"],
    ]);
    expect(attenzioni(vuoti(), null, "2026-03-01", false).map((v) => v.chiave)).toEqual(["registers.dashboard.fsaMissing"]);
  });

  it("reads one missing stage and one active bypass in the singular, in both languages", () => {
    const d = vuoti();
    d.fs_assessment = [1, 2, 3, 4].map((stage) => ({ id: stage, stage, status: "completed", planned_date: "2026-02-28" }));
    d.sif_bypass = [{ id: 1, status: "active", planned_end_date: "2026-02-01" }];
    const testi = (lingua: "en" | "it") => attenzioni(d, null, "2026-03-01", false).map((v) => traduci(v.chiave, v.parametri, lingua));
    expect(testi("en")).toEqual(["1 active bypass, 1 past the planned end", "FS assessment stage 5 has no assessment"]);
    expect(testi("it")).toEqual([
      "1 bypass attivo, 1 oltre la fine prevista", "La fase 5 della valutazione FSA non ha una valutazione",
    ]);
  });
});

/** A bridge answering entita_elenco from a table of rows per table (none for the others). */
describe("dashboard screen", () => {
  it("shows the project, the tiles, a deadline that opens its screen on its row, and the summary's attention items", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(ADESSO);
    ponteTabelle(
      {
        project: [{ id: 1, name: "Unit 100", project_code: "U100", client: "" }],
        sif: [{ id: 1, sif_id: "SIF-001", sil_target: 2, sil_achieved: 2 }],
        proof_test: [{ id: 7, sif_id: 1, test_date: "2025-03-01", next_test_date: "2026-02-20" }],
        fs_audit: [{ id: 3, audit_number: "AU-1", status: "planned", planned_date: "2027-01-01" }],
        fs_assessment: [1, 2, 3, 4, 5].map((stage) => ({ id: stage, stage, status: "completed" })),
      },
      {
        registri2_riepilogo: () => ({
          cyber: { zone: 0, condotti: 0, rischi: 0, rischiAperti: 0, perLivello: {}, perLivelloResiduo: {}, zoneSl: [], residuoAlto: [{ id: 1 }], senzaContromisure: [], senzaRiesame: [], riesameScaduto: [] },
          sifSenzaProgramma: [],
          indipendenza: [],
          audit: [],
        }),
      },
    );
    render(<SchermataCruscotto />);
    await waitFor(() => expect(screen.getByTestId("page-title").textContent).toBe("Unit 100"));
    expect(screen.getByText("U100")).toBeTruthy();
    await waitFor(() => expect(screen.getByTestId("dashboard-tile-verified-detail").textContent).toBe("100% of the SIFs"));
    const scadenza = await screen.findByTestId("dashboard-deadline");
    expect(scadenza.textContent).toBe("20/02/2026Proof test of SIF-001 due");
    expect(scadenza.querySelector(".data-scaduta")).toBeTruthy();
    const attenzione = await screen.findByTestId("dashboard-attention-item");
    expect(attenzione.textContent).toBe("1 open cyber risk with a high residual level");
    fireEvent.click(scadenza);
    expect(usaSchermata.getState()).toMatchObject({ schermata: "proofTests", apriId: 7 });
  });

  it("leaves the summary's part empty without a toast when the command fails", async () => {
    ponteTabelle({ fs_audit: [{ id: 1 }], fs_assessment: [1, 2, 3, 4, 5].map((stage) => ({ id: stage, stage, status: "completed" })) },
      { registri2_riepilogo: rifiuta("command.not_implemented") });
    render(<SchermataCruscotto />);
    await waitFor(() => expect(screen.getByTestId("dashboard-tile-hazards-value").textContent).toBe("0"));
    await waitFor(() => expect(screen.getByTestId("dashboard-no-deadlines").textContent).toBe("Nothing due."));
    await waitFor(() => expect(screen.queryByTestId("dashboard-attention")).toBeNull());
    expect(screen.getByTestId("dashboard-tile-verified-detail").textContent).toBe("");
    expect(usaAvvisi.getState().voci).toEqual([]);
  });

  it("shows a failed list's error while the other parts show, and keeps the rows it had after a later failure", async () => {
    const tabelle: Record<string, RigaJson[]> = {
      hazard: [{ id: 1, risk_level: "high" }, { id: 2, risk_level: "low" }],
      document: [{ id: 4, document_number: "D-1", status: "active", next_review_date: "2000-01-01" }],
      fs_audit: [{ id: 3, audit_number: "AU-1", status: "completed" }],
    };
    const guaste = new Set(["fs_audit"]);
    installaPonte({
      entita_elenco: ({ tabella }) => {
        if (guaste.has(tabella as string)) throw { key: "db.busy" };
        return tabelle[tabella as string] ?? [];
      },
      registri2_riepilogo: rifiuta("command.not_implemented"),
    });
    render(<SchermataCruscotto />);
    await waitFor(() => expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual(["The project file is busy, try again."]));
    await waitFor(() => expect(screen.getByTestId("dashboard-tile-hazards-value").textContent).toBe("2"));
    expect(screen.getByTestId("dashboard-tile-hazards-detail").textContent).toBe("1 high risk");
    expect(screen.getByTestId("dashboard-deadline").textContent).toContain("D-1");
    // An audit register that could not be read is not called empty.
    const voci = () => screen.getAllByTestId("dashboard-attention-item").map((v) => v.textContent);
    expect(voci()).not.toContain("No FSM audit in the project yet");

    // After a write the hazards fail and the audits are read: the hazards shown before stay.
    guaste.clear();
    guaste.add("hazard");
    tabelle.fs_audit = [];
    act(() => usaSessione.getState().dopoScrittura());
    await waitFor(() => expect(voci()).toContain("No FSM audit in the project yet"));
    expect(screen.getByTestId("dashboard-tile-hazards-value").textContent).toBe("2");
    expect(usaAvvisi.getState().voci).toHaveLength(2);
  });

  it("draws once when every command has answered, and drops a load overtaken by a newer one", async () => {
    const attese: (() => void)[] = [];
    let giro = 0;
    installaPonte({
      // Each load answers only when the test releases it; the first load holds one hazard, later ones two.
      entita_elenco: ({ tabella }) => {
        if (tabella === "project") giro++;
        const righe = tabella === "hazard" ? (giro === 1 ? [{ id: 1 }] : [{ id: 1 }, { id: 2 }]) : [];
        return new Promise((fatto) => attese.push(() => fatto(righe)));
      },
      registri2_riepilogo: () => null,
    });
    render(<SchermataCruscotto />);
    await waitFor(() => expect(attese).toHaveLength(11));
    const primo = attese.splice(0);
    act(() => usaSessione.getState().dopoScrittura());
    await waitFor(() => expect(attese).toHaveLength(11));
    // Nothing is drawn while one list of the newer load is still out.
    await act(async () => attese.slice(1).forEach((f) => f()));
    expect(screen.getByTestId("dashboard-tile-hazards-value").textContent).toBe("0");
    await act(async () => attese[0]());
    await waitFor(() => expect(screen.getByTestId("dashboard-tile-hazards-value").textContent).toBe("2"));
    await act(async () => primo.forEach((f) => f()));
    expect(screen.getByTestId("dashboard-tile-hazards-value").textContent).toBe("2");
  });
});

describe("HAZOP promotion", () => {
  it("promotes a new deviation, then offers Update hazard, each with its toast", async () => {
    const voce: RigaJson = { id: 9, node_id: 4, deviation: "More pressure", hazard_record_id: null };
    const ponte = ponteTabelle(
      {
        hazop_study: [{ id: 1, study_id: "HZ-1", title: "Unit" }],
        hazop_node: [{ id: 4, study_id: 1, node_number: "N1", name: "Compressor" }],
        hazop_entry: [voce],
      },
      {
        hazop_promuovi: () => {
          voce.hazard_record_id = 12;
          return 12;
        },
        entita_leggi: () => ({ id: 12, hazard_id: "H-012" }),
      },
    );
    render(<SchermataHazop />);
    fireEvent.click(await screen.findByTestId("entity-row"));
    const nodi = await screen.findByTestId("hazop-nodes");
    await waitFor(() => expect(within(nodi).getAllByTestId("entity-row")).toHaveLength(1));
    fireEvent.click(within(nodi).getByTestId("entity-row"));
    const voci = await screen.findByTestId("hazop-entries");
    await waitFor(() => expect(within(voci).getAllByTestId("entity-row")).toHaveLength(1));
    fireEvent.click(within(voci).getByTestId("entity-row"));
    const promuovi = await screen.findByTestId("hazop-promote");
    expect(promuovi.textContent).toBe("Promote to hazard");
    fireEvent.click(promuovi);
    await waitFor(() => expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual(["Hazard H-012 created from the HAZOP deviation."]));
    expect(ponte.richieste.find((r) => r.comando === "hazop_promuovi")!.argomenti).toEqual({ entryId: 9 });
    expect(ponte.richieste.find((r) => r.comando === "entita_leggi")!.argomenti).toEqual({ tabella: "hazard", id: 12 });
    await waitFor(() => expect(screen.getByTestId("hazop-promote").textContent).toBe("Update hazard"));
    fireEvent.click(screen.getByTestId("hazop-promote"));
    await waitFor(() => expect(usaAvvisi.getState().voci.map((v) => v.testo)).toContain("Hazard H-012 updated from the HAZOP deviation."));
  });

  it("offers no promotion to a team member", async () => {
    accediDiProva(["team_member"]);
    ponteTabelle({ hazop_entry: [{ id: 9, node_id: 4, deviation: "More flow" }], hazop_study: [{ id: 1 }], hazop_node: [{ id: 4, study_id: 1 }] });
    render(<SchermataHazop />);
    fireEvent.click(await screen.findByTestId("entity-row"));
    const nodi = await screen.findByTestId("hazop-nodes");
    fireEvent.click(await within(nodi).findByTestId("entity-row"));
    const voci = await screen.findByTestId("hazop-entries");
    fireEvent.click(await within(voci).findByTestId("entity-row"));
    await screen.findByTestId("entity-form-hazop_entry");
    expect(screen.queryByTestId("hazop-promote")).toBeNull();
  });
});

describe("LOPA results", () => {
  const valutazione = {
    frequenzaIniziale: 0.1, frequenzaTarget: null, numeroIpl: 2, pfdIplTotale: 0.01, frequenzaMitigata: 0.001,
    rrfOttenuta: null, rischioAccettabile: null, pfdAggiuntivaRichiesta: null, silRichiesto: 0,
  };

  it("says No target frequency and shows no required SIL without a target", async () => {
    installaPonte({ lopa_valuta: () => valutazione });
    render(<RisultatiLopa scenarioId={3} />);
    await waitFor(() => expect(screen.getByTestId("lopa-outcome").textContent).toBe("No target frequency"));
    expect(screen.getByTestId("lopa-mitigated").textContent).toBe("1.00E-03 /yr");
    expect(screen.queryByTestId("lopa-required-sil")).toBeNull();
  });

  it("shows the required SIL when more reduction is needed, and the failure's text in place of the card", async () => {
    installaPonte({
      lopa_valuta: () => ({ ...valutazione, frequenzaTarget: 1e-5, rischioAccettabile: false, pfdAggiuntivaRichiesta: 0.01, silRichiesto: 2 }),
    });
    render(<RisultatiLopa scenarioId={3} />);
    await waitFor(() => expect(screen.getByTestId("lopa-required-sil").textContent).toBe("SIL 2"));
    expect(screen.getByTestId("lopa-outcome").textContent).toBe("Not acceptable");
    cleanup();
    installaPonte({ lopa_valuta: rifiuta("db.busy") });
    render(<RisultatiLopa scenarioId={3} />);
    await waitFor(() => expect(screen.getByTestId("lopa-results-error").textContent).toBe("The project file is busy, try again."));
  });
});

describe("risk matrix", () => {
  it("opens a read-only cell form titled S4 L3 for a user without the administrator role", async () => {
    accediDiProva(["safety_engineer"]);
    ponteTabelle({
      risk_matrix: [{ id: 1, severity: 4, likelihood: 3, risk_level: "high", sil_target: 2, color_code: "#f97316" }],
      hazard: [{ id: 1, severity: 4, likelihood: 3 }, { id: 2, severity: 4, likelihood: 3 }, { id: 3, severity: 1, likelihood: 1 }],
    });
    render(<SchermataMatriceRischio />);
    await waitFor(() => expect(screen.getByTestId("risk-cell-4-3").textContent).toContain("2 hazards"));
    expect(screen.getByTestId("risk-cell-4-3").textContent).toContain("SIL 2");
    expect((screen.getByTestId("risk-cell-1-1") as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId("risk-cell-1-1").textContent).toBe("—SIL —");
    fireEvent.click(screen.getByTestId("risk-cell-4-3"));
    const dialogo = await screen.findByTestId("risk-cell-dialog");
    expect(within(dialogo).getByRole("heading").textContent).toBe("S4 L3");
    expect(within(dialogo).queryByTestId("entity-save-risk_matrix")).toBeNull();
    expect((within(dialogo).getByTestId("field-risk_matrix-sil_target") as HTMLSelectElement).disabled).toBe(true);
  });
});

describe("cause and effect", () => {
  it("copies a matrix with its toast, and offers Open for a linked matrix to every role", async () => {
    const ponte = ponteTabelle(
      { ce_matrix: [{ id: 1, matrix_id: "CE-001" }, { id: 2, matrix_id: "CE-002" }], sif: [{ id: 5, sif_id: "SIF-005", ce_matrix_id: 2 }] },
      { ce_matrice_copia: () => 3, entita_leggi: () => ({ id: 3, matrix_id: "CE-001-copy" }) },
    );
    render(<SchermataMatriciCe />);
    await waitFor(() => expect(screen.getAllByTestId("entity-row")).toHaveLength(2));
    fireEvent.click(screen.getAllByTestId("entity-row")[0]);
    expect(screen.queryByTestId("ce-open-sif")).toBeNull();
    fireEvent.click(await screen.findByTestId("ce-copy"));
    await waitFor(() => expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual(["Matrix copied as CE-001-copy."]));
    expect(ponte.richieste.find((r) => r.comando === "ce_matrice_copia")!.argomenti).toEqual({ ceMatrixId: 1 });

    cleanup();
    accediDiProva(["team_member"]);
    render(<SchermataMatriciCe />);
    await waitFor(() => expect(screen.getAllByTestId("entity-row")).toHaveLength(2));
    fireEvent.click(screen.getAllByTestId("entity-row")[1]);
    const apri = await screen.findByTestId("ce-open-sif");
    expect(apri.textContent).toBe("Open SIF-005");
    expect(screen.queryByTestId("ce-copy")).toBeNull();
    fireEvent.click(apri);
    expect(usaSchermata.getState()).toMatchObject({ schermata: "sifs", apriId: 5 });
  });
});
