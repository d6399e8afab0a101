// The cybersecurity screen's rules (zones below target, the matrices' counts) and the screen on the fake
// bridge: the risks tab opened from the navigation and the summary's checks.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import type { RigaJson } from "../../comandi/tipi";
import { usaSchermata } from "../../stato/schermata";
import { accediDiProva, azzeraNegozi } from "../../test/negozi";
import { ponteTabelle, togliPonte } from "../../test/ponteFinto";
import { conteggiMatrice, riesameScaduto, sottoObiettivo, type RiepilogoCyber } from "./cyber";
import { SchermataCyber } from "./SchermataCyber";

beforeEach(() => {
  azzeraNegozi();
  accediDiProva(["amministratore"]);
});
afterEach(() => {
  cleanup();
  togliPonte();
});

describe("zones below target", () => {
  it.each<[string, RigaJson, boolean]>([
    ["SIS, not assessed", { includes_sis: 1, security_level_target: 2, security_level_achieved: null }, true],
    ["SIS, one level short", { includes_sis: 1, security_level_target: 3, security_level_achieved: 2 }, true],
    ["SIS, on target", { includes_sis: 1, security_level_target: 2, security_level_achieved: 2 }, false],
    ["SIS, above target", { includes_sis: 1, security_level_target: 2, security_level_achieved: 4 }, false],
    ["SIS, no target counts as 1: level 0 is short", { includes_sis: 1, security_level_target: null, security_level_achieved: 0 }, true],
    ["SIS, no target counts as 1: level 1 is enough", { includes_sis: 1, security_level_target: null, security_level_achieved: 1 }, false],
    ["no SIS, not assessed", { includes_sis: 0, security_level_target: 3, security_level_achieved: null }, false],
    ["no SIS, far short", { includes_sis: 0, security_level_target: 4, security_level_achieved: 1 }, false],
  ])("%s", (_n, zona, sotto) => {
    expect(sottoObiettivo(zona)).toBe(sotto);
  });
});

describe("risk matrices and reviews", () => {
  const rischi: RigaJson[] = [
    { status: "open", severity: 4, likelihood: 2, residual_severity: 2, residual_likelihood: 1 },
    { status: "mitigated", severity: 4, likelihood: 2, residual_severity: null, residual_likelihood: null },
    { status: "closed", severity: 5, likelihood: 5, residual_severity: 5, residual_likelihood: 5 },
  ];

  it("counts the risks not closed, inherent and residual apart", () => {
    const inerente = conteggiMatrice(rischi, false);
    const residua = conteggiMatrice(rischi, true);
    expect(inerente[3][1]).toBe(2);
    expect(inerente[4][4]).toBe(0);
    expect(residua[1][0]).toBe(1);
    expect(residua.flat().reduce((a, b) => a + b)).toBe(1);
  });

  it("never calls the review of a closed risk overdue", () => {
    expect(riesameScaduto({ status: "open", review_date: "2026-02-28" }, "2026-03-01")).toBe(true);
    expect(riesameScaduto({ status: "open", review_date: "2026-03-01T08:00:00Z" }, "2026-03-01")).toBe(false);
    expect(riesameScaduto({ status: "closed", review_date: "2020-01-01" }, "2026-03-01")).toBe(false);
  });
});

const riepilogo: RiepilogoCyber = {
  zone: 2, condotti: 1, rischi: 3, rischiAperti: 1, perLivello: { high: 1, low: 1 },
  zoneSl: [{ id: 1, codice: "Z1", nome: "Safety network", tipo: "zone", slTarget: 2, slRaggiunto: null }],
  residuoAlto: [{ id: 5, numero: "CR-005", minaccia: "Remote access", stato: "open", livello: "very_high", livelloResiduo: "", reviewDate: null }],
  senzaContromisure: [],
  senzaRiesame: [{ id: 5, numero: "CR-005", minaccia: "Remote access", stato: "open", livello: "very_high", livelloResiduo: "", reviewDate: null }],
  riesameScaduto: [{ id: 6, numero: "CR-006", minaccia: "USB media", stato: "mitigated", livello: "low", livelloResiduo: "low", reviewDate: "2026-01-31" }],
};

describe("cybersecurity screen", () => {
  const tabelle = () => ({
    cyber_zone: [
      { id: 1, code: "Z1", name: "Safety network", kind: "zone", includes_sis: 1, security_level_target: 2, security_level_achieved: 1 },
      { id: 2, code: "Z2", name: "Office", kind: "zone", includes_sis: 0, security_level_target: 3, security_level_achieved: null },
    ],
    cyber_risk: [
      { id: 5, risk_number: "CR-005", threat: "Remote access", status: "open", severity: 5, likelihood: 4, risk_level: "very_high" },
      { id: 7, risk_number: "CR-007", threat: "Old laptop", status: "closed", severity: 5, likelihood: 4, risk_level: "very_high", review_date: "2020-01-01" },
    ],
    risk_matrix: [{ id: 1, severity: 5, likelihood: 4, risk_level: "very_high" }],
  });

  it("opens the risks tab on the navigation's risk", async () => {
    ponteTabelle(tabelle(), { registri2_riepilogo: () => ({ cyber: riepilogo }) });
    usaSchermata.setState({ schermata: "cybersecurity", apriId: 5 });
    render(<SchermataCyber />);
    expect((await screen.findByTestId("entity-detail-title-cyber_risk")).textContent).toBe("CR-005 — Remote access");
    // The closed risk's old review date is no overdue badge.
    expect(screen.queryByTestId("risk-review-overdue")).toBeNull();
  });

  it("shows the SL badge red only for a SIS zone below target", async () => {
    ponteTabelle(tabelle(), { registri2_riepilogo: () => ({ cyber: riepilogo }) });
    render(<SchermataCyber />);
    const badge = await screen.findAllByTestId("zone-sl");
    expect(badge.map((b) => [b.textContent, b.dataset.tono ?? null])).toEqual([["SL 1", "rosso"], ["SL —", null]]);
  });

  it("leaves closed risks out of the matrices and lists each failed check", async () => {
    ponteTabelle(tabelle(), { registri2_riepilogo: () => ({ cyber: riepilogo }) });
    render(<SchermataCyber />);
    fireEvent.click(screen.getByTestId("tab-summary"));
    await screen.findByTestId("cyber-summary");
    expect((await screen.findByTestId("cyber-cell-inherent-5-4")).textContent).toBe("1");
    expect(screen.getByTestId("cyber-cell-inherent-5-4").className).toBe("semaforo-rosso");
    expect(screen.getByTestId("cyber-count-open").textContent).toBe("Open: 1");
    const verifica = (id: string) => screen.getByTestId(`cyber-check-${id}`);
    expect(verifica("countermeasures").dataset.superata).toBe("true");
    expect(within(verifica("sl")).getByRole("list").textContent).toBe("Z1 Safety network: SL not assessed of target SL 2");
    expect(within(verifica("residual")).getByRole("list").textContent).toBe("CR-005 — Remote access (Very High)");
    expect(within(verifica("review")).getAllByRole("listitem").map((l) => l.textContent)).toEqual([
      "CR-006 — USB media: review overdue since 31/01/2026",
      "CR-005 — Remote access: no review date",
    ]);
  });
});
