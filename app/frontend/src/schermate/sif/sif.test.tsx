// SIF screens on the fake bridge: tag lists and the tag chooser, traffic lights, the evaluation display and
// compliance panel, stored snapshots, the approval rule, device SIL, the metric column, β saving, the
// SIF-from-matrix dialog and the verification overview.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { RigaJson } from "../../comandi/tipi";
import { usaLingua } from "../../i18n/lingua";
import { usaAvvisi } from "../../stato/avvisi";
import { usaSchermata } from "../../stato/schermata";
import { accediDiProva, azzeraNegozi } from "../../test/negozi";
import { ponteTabelle, togliPonte } from "../../test/ponteFinto";
import { DialogoSifDaMatrice } from "./DialogoSifDaMatrice";
import { SceltaTag, silDispositivo } from "./Dispositivi";
import { SchermataSif, testoMetrica } from "./SchermataSif";
import {
  bandaDi, BANDE_ALTA, BANDE_BASSA, checklistDa, leggiIstantanea, leggiTag, motivoApprovazioneNegata, ordinaTag, quota,
  semaforo, silTargetDi, verificheCorrenti,
} from "./sif";
import { DisplayValutazione, PannelloConformita } from "./Valutazione";
import { CartaRevisione, SchermataVerifiche } from "./Verifiche";

beforeEach(() => {
  azzeraNegozi();
  accediDiProva(["amministratore"]);
});
afterEach(() => {
  cleanup();
  togliPonte();
});

const testiAvvisi = () => usaAvvisi.getState().voci.map((v) => v.testo);

describe("tag lists", () => {
  it.each([
    ["PT-1, PT-2", ["PT-1", "PT-2"]],
    ["PT-1;PT-2 ;; ", ["PT-1", "PT-2"]],
    ["PT-1\nPT-2\r\n PT-3", ["PT-1", "PT-2", "PT-3"]],
    ["", []],
    [null, []],
  ])("reads %j", (testo, attesi) => expect(leggiTag(testo)).toEqual(attesi));

  it("writes the matrix's points in the matrix's order, then the other tags in their order", () => {
    expect(ordinaTag(["X-9", "PT-3", "A-1", "PT-1"], ["PT-1", "PT-2", "PT-3"])).toEqual(["PT-1", "PT-3", "X-9", "A-1"]);
  });

  it("draws a tag used elsewhere dashed, marks a foreign tag, and writes choices in matrix order", () => {
    const scritti: unknown[] = [];
    const punti = [{ id: 1, tag_number: "PT-1", description: "Pressure" }, { id: 2, tag_number: "PT-2" }];
    render(<SceltaTag valore="X-9, PT-2" disabled={false} onChange={(v) => scritti.push(v)} punti={punti}
      tagPunti={["PT-1", "PT-2"]} altrove={new Set(["PT-1"])} sottosistema="input" />);
    const [p1, p2] = screen.getAllByTestId("tag-toggle");
    expect(p1.textContent).toBe("PT-1 · Pressure");
    expect(p1.className).toContain("tratteggiato");
    expect(p1.title).toBe("Already assigned to another device of this subsystem");
    expect(p2.getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByTestId("tag-not-in-ce").textContent).toContain("X-9 not in the C&E matrix");
    fireEvent.click(p1);
    fireEvent.click(screen.getByTestId("tag-not-in-ce-remove"));
    expect(scritti).toEqual(["PT-1, PT-2, X-9", "PT-2"]);
  });
});

describe("traffic lights", () => {
  it.each([
    [{ sil_target: 2 }, null, "grigio"],
    [{ sil_target: 3 }, { sil_achieved: 2, approved: 1 }, "rosso"],
    [{ sil_target: 2 }, { sil_achieved: null, approved: 1 }, "rosso"],
    [{ sil_target: 2 }, { sil_achieved: 2, approved: 1 }, "verde"],
    [{ sil_target: 2 }, { sil_achieved: 3, approved: 0 }, "giallo"],
  ])("%j with %j is %s", (sif, verifica, luce) => expect(semaforo(sif, verifica)).toBe(luce));

  it("takes the current row with the highest revision as a SIF's verification", () => {
    const c = verificheCorrenti([
      { id: 1, sif_id: 1, revision_number: 1, is_current: 1 },
      { id: 2, sif_id: 1, revision_number: 3, is_current: 1 },
      { id: 3, sif_id: 1, revision_number: 4, is_current: 0 },
    ]);
    expect(c.get(1)?.id).toBe(2);
  });
});

const sottosistema = (nome: string, disponibile: boolean, pfd: number) => ({
  disponibile, sottosistema: nome, voting: "1oo1", m: 1, n: 1, kPfh: 1, beta: 0.05, betaConfigurato: 0.05, lambdaDuOra: 1e-7,
  intervalloTestOre: 8760, mttrOreHdm: 8, qInd: 0, pfdSottosistema: pfd, pfhSottosistema: 0, termineIndipendente: pfd,
  termineCausaComune: 0, inSerie: false, dispositivi: disponibile ? [{ nome: "Acme PT", tag: "PT-1", quantita: 1 }] : [],
});

const valutazione = (extra: Record<string, unknown> = {}) => ({
  modalitaDomanda: "low", etichettaMetrica: "PFDavg", unitaMetrica: "", valoreMetrica: 0.004, misuraTarget: 0.01,
  intervalloRichiesto: "1.0e-03 <= PFDavg < 1.0e-02", silProbabilistico: 2, silArchitetturale: 2, silLoop: 2,
  vincoloDeterminante: "tie",
  dettaglio: {
    ingresso: sottosistema("input", true, 0.003), logica: sottosistema("logic", true, 0.001), uscita: sottosistema("output", false, 0),
    pfdTotale: 0.004, pfhTotale: 0, modello: "simplified",
  },
  ...extra,
});

describe("evaluation", () => {
  it("falls back from the given target to the band of the target measure, then to 0", () => {
    expect(silTargetDi(valutazione(), BANDE_BASSA, 3)).toBe(3);
    expect(silTargetDi(valutazione(), BANDE_BASSA, null)).toBe(2);
    expect(silTargetDi(valutazione({ misuraTarget: 1e-6 }), BANDE_ALTA)).toBe(2);
    expect(silTargetDi(valutazione({ misuraTarget: 0.5 }), BANDE_BASSA)).toBe(0);
    expect(silTargetDi(valutazione({ misuraTarget: null }), BANDE_BASSA)).toBe(0);
  });

  it.each([
    [0.01, 1], [0.0099, 2], [0.001, 2], [0.1, null], [0.00001, 4], [null, null],
  ])("puts %s in the band of SIL %s (lower limit inclusive)", (x, sil) => expect(bandaDi(x, BANDE_BASSA)).toBe(sil));

  it("gives shares of a positive total only", () => {
    expect(quota(0.003, 0.004)).toBeCloseTo(75);
    expect(quota(0.003, 0)).toBeNull();
    expect(quota(null, 1)).toBeNull();
  });

  it("shows tiles, shares, the band here, the target badge and a greyed empty subsystem", () => {
    render(<DisplayValutazione valutazione={valutazione()} conformita={null} />);
    expect(screen.getByTestId("calc-tile-metric-value").textContent).toBe("4.000E-03");
    expect(screen.getByTestId("calc-tile-target-value").textContent).toBe("SIL 2");
    expect(screen.getByTestId("calc-tile-final").textContent).toContain("Target met");
    expect(screen.getByTestId("calc-tile-rrf-value").textContent).toBe("250");
    expect(screen.getByTestId("calc-share-input").textContent).toBe("75");
    expect(screen.getByTestId("calc-share-logic").textContent).toBe("25");
    expect(screen.getByTestId("calc-empty-output").textContent).toBe("No devices: no contribution.");
    expect(screen.queryByTestId("calc-detail-output")).toBeNull();
    const bande = screen.getAllByTestId("calc-band");
    expect(bande.map((b) => b.textContent)).toEqual([
      "SIL 1 1E-02 ≤ x < 1E-01", "SIL 2 1E-03 ≤ x < 1E-02targethere", "SIL 3 1E-04 ≤ x < 1E-03", "SIL 4 1E-05 ≤ x < 1E-04",
    ]);
    expect(screen.getByTestId("compliance-not-in-snapshot").textContent).toBe("This revision was stored without compliance checks.");
  });

  it("writes the target band and the spurious trip line in the tab's number forms", () => {
    const spurio = { calcolabile: true, totaleAnno: 0.05, mttrOre: 8, guastiRilevatiIntervento: false };
    const v = valutazione();
    const conSpurio = { ...v, dettaglio: { ...v.dettaglio, spurio } };
    const { unmount } = render(<DisplayValutazione valutazione={conSpurio} conformita={null} />);
    expect(screen.getByTestId("calc-tile-target").textContent).toBe("TargetSIL 21.0E-03 ≤ PFDavg < 1.0E-02");
    expect(screen.getByTestId("calc-model").textContent).toContain("5.000E-02 per year · MTTR 8 h");
    unmount();
    act(() => usaLingua.getState().imposta("it"));
    render(<DisplayValutazione valutazione={valutazione({ modalitaDomanda: "high", etichettaMetrica: "PFH",
      intervalloRichiesto: "1.0e-07 <= PFH < 1.0e-06", misuraTarget: 1e-6 })} conformita={null} />);
    expect(screen.getByTestId("calc-tile-target").textContent).toContain("1,0E-07 ≤ PFH < 1,0E-06");
  });

  it("says Target not met below the target and names the governing constraint in high demand", () => {
    render(<DisplayValutazione silTarget={3} conformita={null}
      valutazione={valutazione({ modalitaDomanda: "high", etichettaMetrica: "PFH", unitaMetrica: "1/h", valoreMetrica: 5e-7,
        vincoloDeterminante: "architecture" })} />);
    expect(screen.getByTestId("calc-tile-final").textContent).toContain("Target not met");
    expect(screen.getByTestId("calc-tile-constraint-value").textContent).toBe("Architecture");
    expect(screen.getByTestId("calc-bands").textContent).toContain("SIL bands — PFH (1/h)");
  });
});

describe("compliance panel", () => {
  const conformita = {
    esito: "non_conforme",
    controlli: [
      { codice: "srs_presente", esito: "ok", messaggio: "srs_sil_ok", parametri: { silSrs: "2" }, riferimento: "61511-1 10.3" },
      { codice: "modo_domanda", esito: "avviso", messaggio: "modo_domanda_ok", parametri: { frequenza: "0.5", modo: "low" } },
      { codice: "hft_minima", esito: "non_conforme", messaggio: "hft_insufficiente", sottosistema: "output",
        parametri: { voting: "1oo1", hft: "0", richiesta: "1", silTarget: "3", silArchitetturale: "2", hftVoting: "1oo1", hftInterno: "1" } },
      { codice: "capacita_sistematica", esito: "da_verificare", messaggio: "sc_mancante", parametri: { dispositivo: "Acme PT", tag: " " } },
    ],
  };

  it("fills the messages, names the demand mode and the internal HFT, and hides the ok checks on request", () => {
    render(<PannelloConformita conformita={conformita} />);
    const righe = () => screen.getAllByTestId("compliance-check");
    expect(righe()).toHaveLength(4);
    const messaggi = screen.getAllByTestId("compliance-message").map((m) => m.textContent);
    expect(messaggi[0]).toBe("Compliant — The SRS requires SIL 2, as the SIF.");
    expect(messaggi[1]).toContain("fits Low Demand Mode");
    expect(messaggi[2]).toContain("(voting 1oo1 with internal HFT 1)");
    expect(righe()[2].textContent).toContain("Output (final elements)");
    expect(righe()[3].textContent).toContain("Acme PT");
    expect(righe()[3].textContent).not.toContain("(");
    fireEvent.click(screen.getByTestId("compliance-only-issues"));
    expect(righe().map((r) => r.dataset.codice)).toEqual(["modo_domanda", "hft_minima", "capacita_sistematica"]);
  });
});

describe("revision card", () => {
  const riga = (extra: RigaJson = {}): RigaJson => ({
    id: 7, sif_id: 1, revision_number: 2, is_current: 1, approved: 0, verified_by: 1,
    probabilistic_constraint_confirmed: 1, architecture_constraint_confirmed: 1, device_data_confirmed: 1,
    pfd_input: 0.001, pfd_logic: 0.0001, pfd_output: 0.002, pfd_calculated: 0.0031, ...extra,
  });

  it.each([
    ["unreadable", "{not json"],
    ["empty", "{}"],
    ["without a metric", JSON.stringify({ dettaglio: { a: 1 } })],
  ])("treats an %s snapshot as none: the note and the four stored PFD values", async (_nome, istantanea) => {
    expect(leggiIstantanea(istantanea)).toBeNull();
    ponteTabelle({});
    render(<CartaRevisione sif={{ id: 1, sif_id: "SIF-001" }} riga={riga({ calculation_breakdown_snapshot: istantanea })} />);
    const nessuna = screen.getByTestId("revision-no-snapshot");
    expect(nessuna.textContent).toContain("This revision has no stored calculation");
    expect(["pfd_input", "pfd_logic", "pfd_output", "pfd_calculated"].map((c) => screen.getByTestId(`revision-stored-${c}`).textContent))
      .toEqual(["1.000E-03", "1.000E-04", "2.000E-03", "3.100E-03"]);
  });

  it("reads a snapshot with its compliance result", () => {
    const s = leggiIstantanea(JSON.stringify({ ...valutazione(), conformita: { esito: "ok", controlli: [] } }));
    expect(s?.valutazione.valoreMetrica).toBe(0.004);
    expect(s?.conformita).toEqual({ esito: "ok", controlli: [] });
    expect(leggiIstantanea(JSON.stringify({ ...valutazione(), conformita: { esito: "ok" } }))?.conformita).toBeNull();
  });

  it.each([
    ["two ticks", { device_data_confirmed: 0 }, ["amministratore"], "To approve the verification you must confirm"],
    ["a non-administrator verifier", {}, ["safety_engineer"], "You are the verifier of this revision: another person must approve it."],
    ["no verifier", { verified_by: null }, ["safety_engineer"], "This revision has no verifier, so it cannot be approved."],
  ])("disables Approve with its tooltip for %s", async (_nome, extra, ruoli, suggerimento) => {
    accediDiProva(ruoli);
    ponteTabelle({});
    render(<CartaRevisione sif={{ id: 1, sif_id: "SIF-001" }} riga={riga(extra)} />);
    expect((screen.getByTestId("revision-approve") as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId("revision-approve-wrap").title).toContain(suggerimento);
  });

  it("lets an administrator who is the verifier approve, with the note, and another verifier's revision be approved", async () => {
    const ponte = ponteTabelle({}, { sif_verifica_approva: () => null });
    render(<CartaRevisione sif={{ id: 1, sif_id: "SIF-001" }} riga={riga()} />);
    expect(screen.getByTestId("revision-rule").textContent).toContain("As an administrator you may approve it");
    fireEvent.click(screen.getByTestId("revision-approve"));
    await waitFor(() => expect(testiAvvisi()).toEqual(["Verification of SIF-001 approved."]));
    expect(ponte.richieste.find((r) => r.comando === "sif_verifica_approva")!.argomenti).toEqual({
      id: 7, dati: checklistDa(riga()),
    });
    expect(motivoApprovazioneNegata(checklistDa(riga()), 2, 1, false)).toBeNull();
  });

  it("keeps typed notes across a reload with equal values, restarts when the row changed", () => {
    ponteTabelle({});
    const { rerender } = render(<CartaRevisione sif={{ id: 1 }} riga={riga()} />);
    fireEvent.change(screen.getByTestId("checklist-probabilistic-notes"), { target: { value: "typed" } });
    rerender(<CartaRevisione sif={{ id: 1 }} riga={riga()} />);
    expect((screen.getByTestId("checklist-probabilistic-notes") as HTMLInputElement).value).toBe("typed");
    rerender(<CartaRevisione sif={{ id: 1 }} riga={riga({ probabilistic_constraint_notes: "stored" })} />);
    expect((screen.getByTestId("checklist-probabilistic-notes") as HTMLInputElement).value).toBe("stored");
  });
});

describe("device texts", () => {
  it.each([
    [{ sil_capable: 2, sff_sil: 3 }, "2 / 3"],
    [{ sil_capable: null, sff_sil: 0 }, "— / not allowed"],
    [{ sil_capable: 3, sff_sil: null }, "3"],
  ])("SIL of %j is %s", (d, atteso) => expect(silDispositivo(d, "not allowed")).toBe(atteso));

  it.each([
    [{ demand_mode: "low", pfd_total: 0.0042, pfh_total: 1e-7 }, "4.20E-03"],
    [{ demand_mode: "high", pfd_total: 0.0042, pfh_total: 1.5e-7 }, "1.50E-07/h"],
    [{ demand_mode: "low", pfd_total: null }, ""],
  ])("metric column of %j is %s", (sif, atteso) => expect(testoMetrica(sif)).toBe(atteso));
});

describe("SIF page", () => {
  const sif = { id: 1, sif_id: "SIF-001", title: "High pressure", sil_target: 2, demand_mode: "low", status: "design",
    input_voting: "1oo2", input_beta_factor: 0.05, ce_matrix_id: null };

  it("opens from the navigation, and stores β typed as 0,1 as 0.1 with Save hidden again", async () => {
    const tabelle: Record<string, RigaJson[]> = { sif: [{ ...sif }] };
    const ponte = ponteTabelle(tabelle, {
      entita_aggiorna: ({ dati }) => {
        const d = dati as RigaJson;
        tabelle.sif = [{ ...tabelle.sif[0], ...d, input_beta_factor: Number(d.input_beta_factor) }];
        return tabelle.sif[0];
      },
    });
    usaSchermata.setState({ schermata: "sifs", apriId: 1 });
    render(<SchermataSif />);
    await screen.findByTestId("sif-page");
    expect(usaSchermata.getState().apriId).toBeNull();
    fireEvent.click(screen.getByTestId("tab-sif-devices"));
    const beta = await screen.findByTestId("sif-beta-input");
    expect(screen.queryByTestId("sif-arch-save-input")).toBeNull();
    fireEvent.change(beta, { target: { value: "0,1" } });
    fireEvent.click(screen.getByTestId("sif-arch-save-input"));
    await waitFor(() => expect(ponte.richieste.some((r) => r.comando === "entita_aggiorna")).toBe(true));
    expect(ponte.richieste.find((r) => r.comando === "entita_aggiorna")!.argomenti).toEqual({
      tabella: "sif", id: 1, dati: { input_voting: "1oo2", input_beta_factor: "0.1" },
    });
    await waitFor(() => expect((screen.getByTestId("sif-beta-input") as HTMLInputElement).value).toBe("0.1"));
    expect(screen.queryByTestId("sif-arch-save-input")).toBeNull();
  });
});

describe("new SIF page", () => {
  it("starts with the next code and the defaults, and opens the new SIF once the list holds it", async () => {
    const tabelle: Record<string, RigaJson[]> = { sif: [{ id: 1, sif_id: "SIF-001", title: "A", sil_target: 1 }] };
    const ponte = ponteTabelle(tabelle, {
      sif_prossimo_codice: () => "SIF-002",
      entita_crea: ({ dati }) => {
        const riga = { ...(dati as RigaJson), id: 2 };
        tabelle.sif = [...tabelle.sif, riga];
        return riga;
      },
    });
    render(<SchermataSif />);
    fireEvent.click(await screen.findByTestId("sif-new"));
    await waitFor(() => expect((screen.getByTestId("field-sif-sif_id") as HTMLInputElement).value).toBe("SIF-002"));
    expect(screen.queryByTestId("field-sif-sil_achieved")).toBeNull();
    fireEvent.change(screen.getByTestId("field-sif-title"), { target: { value: "Low level" } });
    fireEvent.click(screen.getByTestId("entity-save-sif"));
    await waitFor(() => expect(screen.getByTestId("sif-page").dataset.id).toBe("2"));
    expect(ponte.richieste.find((r) => r.comando === "entita_crea")!.argomenti).toMatchObject({
      tabella: "sif",
      dati: { sif_id: "SIF-002", title: "Low level", status: "design", demand_mode: "low", pfd_formula: "stored_pfd",
        input_voting: "1oo1", output_beta_factor: 0.05 },
    });
  });
});

describe("SIF from a C&E matrix", () => {
  const tabelle = {
    ce_matrix: [
      { id: 1, matrix_id: "CE-001", cause_description: "x".repeat(70), sil_target: 3, effect_description: "Close XV-1",
        input_voting_required: "2oo3", logic_voting_required: "1oo1", output_voting_required: "1oo2" },
      { id: 2, matrix_id: "CE-002" },
    ],
    sif: [{ id: 5, sif_id: "SIF-005", ce_matrix_id: 2 }],
  };

  it("offers only unlinked matrices from the list, fills the fields from the chosen one, and creates", async () => {
    const ponte = ponteTabelle(tabelle, { sif_prossimo_codice: () => "SIF-006", sif_da_matrice: () => 6 });
    const create: number[] = [];
    render(<DialogoSifDaMatrice aperto onChiudi={() => {}} onCreata={(id) => create.push(id)} />);
    await waitFor(() => expect((screen.getByTestId("sif-from-ce-code") as HTMLInputElement).value).toBe("SIF-006"));
    const scelta = screen.getByTestId("sif-from-ce-matrix") as HTMLSelectElement;
    await waitFor(() => expect(scelta.options).toHaveLength(2));
    expect(scelta.options[1].textContent).toBe(`CE-001 — ${"x".repeat(60)}`);
    expect((screen.getByTestId("sif-from-ce-create") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(scelta, { target: { value: "1" } });
    await waitFor(() => expect((screen.getByTestId("sif-from-ce-title") as HTMLInputElement).value).toBe("SIF from matrix CE-001"));
    expect((screen.getByTestId("sif-from-ce-sil") as HTMLInputElement).readOnly).toBe(true);
    expect(screen.getByTestId("sif-from-ce-voting").textContent).toContain("2oo3 / 1oo1 / 1oo2");
    fireEvent.click(screen.getByTestId("sif-from-ce-create"));
    await waitFor(() => expect(create).toEqual([6]));
    expect(ponte.richieste.find((r) => r.comando === "sif_da_matrice")!.argomenti).toEqual({
      ceMatrixId: 1,
      dati: { sif_id: "SIF-006", title: "SIF from matrix CE-001", description: "Close XV-1", sil_target: 3, demand_mode: "low" },
    });
    expect(testiAvvisi()).toEqual(["SIF SIF-006 created from the matrix."]);
  });

  it("keeps a given matrix fixed even when it is linked", async () => {
    ponteTabelle(tabelle, { sif_prossimo_codice: () => "SIF-006" });
    render(<DialogoSifDaMatrice aperto matrice={2} onChiudi={() => {}} onCreata={() => {}} />);
    const scelta = screen.getByTestId("sif-from-ce-matrix") as HTMLSelectElement;
    await waitFor(() => expect(scelta.value).toBe("2"));
    expect(scelta.disabled).toBe(true);
  });
});

describe("verification overview", () => {
  it("shows SIL 2 against a target of 3 red even when approved, and filters by light", async () => {
    ponteTabelle({
      sif: [{ id: 1, sif_id: "SIF-001", title: "A", sil_target: 3 }, { id: 2, sif_id: "SIF-002", title: "B", sil_target: 1 }],
      sil_verification: [
        { id: 10, sif_id: 1, revision_number: 1, is_current: 1, sil_achieved: 2, approved: 1, demand_mode: "low", pfd_calculated: 0.005 },
      ],
    });
    render(<SchermataVerifiche />);
    await waitFor(() => expect(screen.getAllByTestId("verifications-row")).toHaveLength(2));
    const [primo, secondo] = screen.getAllByTestId("verifications-row");
    expect(primo.dataset.luce).toBe("rosso");
    expect(within(primo).getByTestId("verifications-sil").className).toContain("testo-rosso");
    expect(primo.textContent).toContain("PFDavg 5.00E-03");
    expect(secondo.dataset.luce).toBe("grigio");
    expect(secondo.textContent).toContain("never verified");
    const filtro = screen.getByTestId("verifications-filter") as HTMLSelectElement;
    expect(Array.from(filtro.options).map((o) => o.textContent)).toEqual([
      "All", "Target met and approved (0)", "Target met, to be approved (0)", "Target not met (1)", "Not verified (1)",
    ]);
    fireEvent.change(filtro, { target: { value: "grigio" } });
    expect(screen.getAllByTestId("verifications-row").map((r) => r.dataset.id)).toEqual(["2"]);
  });
});
