// The generic entity machinery on the fake bridge: widget rules, cells, list search and sort, the registry's
// row names and columns, the form's save and refusal, reference options and section help.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import type { RigaJson } from "../comandi/tipi";
import { traduci, usaLingua } from "../i18n/lingua";
import { usaSessione } from "../stato/sessione";
import { accediDiProva, azzeraNegozi } from "../test/negozi";
import { installaPonte, rifiuta, togliPonte } from "../test/ponteFinto";
import { CampoEntita } from "./CampoEntita";
import { CellaEntita } from "./CellaEntita";
import { ElencoEntita, colonneMostrate, filtraRighe, finestraVisibile, ordinaRighe } from "./ElencoEntita";
import { ModuloEntita, sezioniChiuse } from "./ModuloEntita";
import { opzioniRiferimento } from "./riferimenti";
import { schemaTabelle } from "./schemaTabelle";
import { SchermataEntita } from "./SchermataEntita";
import { tabellaSottotipo, vista, visteEntita } from "./viste";
import { fitImplausibile, leggiEsponente, tipoWidget } from "./widget";

beforeEach(() => {
  azzeraNegozi();
  localStorage.clear();
  accediDiProva(["amministratore"]);
});
afterEach(() => {
  cleanup();
  togliPonte();
});

/** A field that keeps its value, as a form does, and reports every change. */
function Campo(props: { tabella: string; colonna: string; iniziale: unknown; cambi: unknown[]; disabled?: boolean }) {
  const [v, setV] = useState<unknown>(props.iniziale);
  return (
    <CampoEntita tabella={props.tabella} colonna={props.colonna} valore={v} disabled={props.disabled}
      onChange={(n) => {
        props.cambi.push(n);
        setV(n);
      }} />
  );
}

const controllo = (tabella: string, colonna: string) => screen.getByTestId(`field-${tabella}-${colonna}`) as HTMLInputElement;
const opzioni = (el: HTMLElement) => Array.from((el as HTMLSelectElement).options).map((o) => [o.value, o.textContent]);

describe("tipoWidget", () => {
  it.each([
    ["next_test_date", "data"],
    ["approved_by", "utente"],
    ["color_code", "colore"],
    ["input_voting_required", "voting"],
    ["pfd_avg", "scientifico"],
    ["target_frequency", "scientifico"],
    ["possible_causes", "textarea"],
    ["fail_safe_state", "textarea"],
    ["verification_requirements", "textarea"],
    ["title", undefined],
    ["sil_target", undefined],
  ])("%s -> %s", (colonna, atteso) => {
    expect(tipoWidget(colonna)).toBe(atteso);
  });
});

describe("CampoEntita", () => {
  it("draws a 0/1 column as a checkbox ticked for 1 and for true, and sends 1 or 0", () => {
    const cambi: unknown[] = [];
    render(<Campo tabella="ce_matrix" colonna="sif_required" iniziale={true} cambi={cambi} />);
    const casella = controllo("ce_matrix", "sif_required");
    expect(casella.type).toBe("checkbox");
    expect(casella.checked).toBe(true);
    fireEvent.click(casella);
    fireEvent.click(casella);
    expect(cambi).toEqual([0, 1]);
  });

  it("offers the shared scale 1 to 5 for severity and the cyber scale for the cyber residual likelihood", () => {
    render(
      <>
        <Campo tabella="hazard" colonna="severity" iniziale={null} cambi={[]} />
        <Campo tabella="cyber_risk" colonna="residual_likelihood" iniziale={null} cambi={[]} />
      </>,
    );
    expect(opzioni(controllo("hazard", "severity"))).toEqual([
      ["", "—"],
      ...["1", "2", "3", "4", "5"].map((v) => [v, traduci(`enum.severity.${v}`)]),
    ]);
    expect(opzioni(controllo("cyber_risk", "residual_likelihood")).map((o) => o[1])[1]).toBe(traduci("enum.cyber_likelihood.1"));
    // The labels are the catalogue's texts, not keys left untranslated.
    expect(opzioni(controllo("hazard", "severity")).every(([, testo]) => !testo.startsWith("enum."))).toBe(true);
  });

  it("sends numbers from an INTEGER select and names option 0 of sff_sil as not allowed", () => {
    const cambi: unknown[] = [];
    render(<Campo tabella="device" colonna="sff_sil" iniziale={null} cambi={cambi} />);
    const sel = controllo("device", "sff_sil");
    expect(opzioni(sel).slice(0, 3)).toEqual([["", "—"], ["0", "0 – not allowed"], ["1", "1"]]);
    fireEvent.change(sel, { target: { value: "2" } });
    fireEvent.change(sel, { target: { value: "" } });
    expect(cambi).toEqual([2, null]);
  });

  it("reads an exponent entry on leaving it: a decimal comma, letters restoring, empty giving null", () => {
    const cambi: unknown[] = [];
    render(<Campo tabella="lopa_scenario" colonna="initiating_event_frequency" iniziale={0.1} cambi={cambi} />);
    const box = controllo("lopa_scenario", "initiating_event_frequency");
    expect(box.value).toBe("1.000E-01");
    fireEvent.change(box, { target: { value: " 2,5e-3 " } });
    fireEvent.blur(box);
    expect(cambi).toEqual([0.0025]);
    expect(box.value).toBe("2.500E-03");
    fireEvent.change(box, { target: { value: "abc" } });
    fireEvent.keyDown(box, { key: "Enter" });
    expect(box.value).toBe("2.500E-03");
    fireEvent.change(box, { target: { value: "  " } });
    fireEvent.blur(box);
    expect(cambi).toEqual([0.0025, null]);
  });

  it("shows a read-only number grouped, rounded and in the language's marks, as the lists do", () => {
    render(
      <>
        <Campo tabella="device" colonna="mtbf_hours" iniziale={1111111.1111111112} cambi={[]} disabled />
        <Campo tabella="device" colonna="test_interval" iniziale={12345} cambi={[]} disabled />
      </>,
    );
    expect(controllo("device", "mtbf_hours").value).toBe("1,111,111.1111");
    expect(controllo("device", "test_interval").value).toBe("12,345");
    cleanup();
    act(() => usaLingua.getState().imposta("it"));
    render(<Campo tabella="device" colonna="mtbf_hours" iniziale={1111111.1111111112} cambi={[]} disabled />);
    expect(controllo("device", "mtbf_hours").value).toBe("1.111.111,1111");
  });

  it.each([
    [" 2,5e-3", 0.0025],
    ["1e-4", 0.0001],
    ["0x10", "prima"],
    ["1e999", "prima"],
    ["1,2,3", "prima"],
    ["", null],
  ])("leggiEsponente(%j)", (testo, atteso) => {
    expect(leggiEsponente(testo, "prima")).toBe(atteso);
  });

  it("shows FIT beside a device failure rate and warns under one typed per hour, in the interface language", () => {
    const cambi: unknown[] = [];
    render(<Campo tabella="device" colonna="lambda_du" iniziale={200} cambi={cambi} />);
    expect(screen.getByTestId("field-device-lambda_du-unit").textContent).toBe("FIT");
    expect(screen.getByText("λDU (FIT)")).toBeTruthy();
    expect(screen.queryByTestId("field-device-lambda_du-warning")).toBeNull();
    const box = controllo("device", "lambda_du");
    fireEvent.change(box, { target: { value: "2.0E-07" } });
    fireEvent.blur(box);
    // The value is legal and kept; the warning names the unit and the per-hour reading.
    expect(cambi).toEqual([2e-7]);
    expect(screen.getByTestId("field-device-lambda_du-warning").textContent).toBe(
      "2.0E-07 FIT = 2.0E-16 per hour; rates are in FIT",
    );
    act(() => usaLingua.getState().imposta("it"));
    expect(screen.getByTestId("field-device-lambda_du-warning").textContent).toBe(
      "2,0E-07 FIT = 2,0E-16 all'ora; i tassi sono in FIT",
    );
  });

  it("keeps the per-hour lambda D and other tables' rates out of the FIT rule", () => {
    render(
      <>
        <Campo tabella="device" colonna="lambda_d" iniziale={2e-7} cambi={[]} disabled />
        <Campo tabella="lopa_scenario" colonna="initiating_event_frequency" iniziale={1e-5} cambi={[]} />
      </>,
    );
    expect(document.querySelector(".avviso-campo")).toBeNull();
    expect(document.querySelector(".unita")).toBeNull();
  });

  it.each([
    [2e-7, true], [0.000999, true], [0.001, false], [0, false], [-1e-7, false], [200, false], [null, false], ["1e-7", false],
  ])("fitImplausibile(%j) is %j", (valore, atteso) => {
    expect(fitImplausibile(valore)).toBe(atteso);
  });

  it("shows a REAL percentage 0.9 as 90 and stores 0.9; an INTEGER one stores what is typed", () => {
    const reale: unknown[] = [];
    const intera: unknown[] = [];
    render(
      <>
        <Campo tabella="srs" colonna="safe_failure_fraction" iniziale={0.9} cambi={reale} />
        <Campo tabella="project" colonna="progress_percentage" iniziale={10} cambi={intera} />
      </>,
    );
    expect(controllo("srs", "safe_failure_fraction").value).toBe("90");
    fireEvent.change(controllo("srs", "safe_failure_fraction"), { target: { value: "" } });
    fireEvent.change(controllo("srs", "safe_failure_fraction"), { target: { value: "90" } });
    fireEvent.change(controllo("project", "progress_percentage"), { target: { value: "90" } });
    expect(reale).toEqual([null, 0.9]);
    expect(intera).toEqual([90]);
  });

  it("gives null for a cleared number or date, and marks required fields only when they can be changed", () => {
    const cambi: unknown[] = [];
    render(
      <>
        <Campo tabella="lopa_layer" colonna="pfd" iniziale={0.1} cambi={cambi} />
        <Campo tabella="hazard" colonna="study_date" iniziale="2026-01-05T10:00:00Z" cambi={cambi} />
        <Campo tabella="sif_device" colonna="quantity" iniziale={1} cambi={cambi} />
        <Campo tabella="hazard" colonna="risk_level" iniziale="high" cambi={[]} />
      </>,
    );
    expect(controllo("hazard", "study_date").value).toBe("05/01/2026");
    fireEvent.change(controllo("hazard", "study_date"), { target: { value: "" } });
    fireEvent.change(controllo("sif_device", "quantity"), { target: { value: "" } });
    expect(cambi).toEqual([null, null]);
    // lopa_layer.pfd is required; hazard.risk_level is required too, but read-only in the hazard view.
    const marcati = Array.from(document.querySelectorAll(".campo-entita"))
      .filter((c) => c.querySelector(".obbligatorio"))
      .map((c) => c.querySelector("[data-testid]")!.getAttribute("data-testid"));
    expect(marcati).toEqual(["field-lopa_layer-pfd"]);
    expect(controllo("hazard", "risk_level").disabled).toBe(true);
  });

  it("shows a date in the language's order, an empty one empty, and refuses text that is no date", () => {
    usaLingua.getState().imposta("it");
    const cambi: unknown[] = [];
    render(
      <>
        <Campo tabella="hazard" colonna="study_date" iniziale={null} cambi={cambi} />
        <Campo tabella="project" colonna="actual_completion_date" iniziale="2026-12-15" cambi={[]} />
      </>,
    );
    const box = controllo("hazard", "study_date");
    expect(box.value).toBe("");
    expect(box.placeholder).toBe("gg/mm/aaaa");
    expect(controllo("project", "actual_completion_date").value).toBe("15/12/2026");
    // A month-first date and an impossible day are refused: the box goes back, nothing is sent.
    for (const testo of ["12/15/2026", "31/02/2026", "domani"]) {
      fireEvent.change(box, { target: { value: testo } });
      fireEvent.blur(box);
      expect(box.value).toBe("");
      expect(screen.getByTestId("field-hazard-study_date-error").textContent).toBe(`“${testo}” non è una data: scrivila come gg/mm/aaaa.`);
    }
    expect(cambi).toEqual([]);
    fireEvent.change(box, { target: { value: "5.3.2026" } });
    fireEvent.blur(box);
    expect(cambi).toEqual(["2026-03-05"]);
    expect(box.value).toBe("05/03/2026");
    expect(screen.queryByTestId("field-hazard-study_date-error")).toBeNull();
  });

  it("shows a date or a user made read-only by the view as every other date or user", async () => {
    installaPonte({ utenti_elenco: () => [{ id: 3, nome: "Anna Bianchi" }] });
    render(
      <>
        <CellaEntita tabella="sil_validation" colonna="validation_date" valore="2024-12-15" />
        <CellaEntita tabella="srs_comment" colonna="resolved_by" valore={3} />
        <Campo tabella="modification_request" colonna="implementation_date" iniziale="2026-06-15" cambi={[]} />
      </>,
    );
    expect(document.body.textContent).toContain("15/12/2024");
    expect(controllo("modification_request", "implementation_date").value).toBe("15/06/2026");
    expect(controllo("modification_request", "implementation_date").disabled).toBe(true);
    await waitFor(() => expect(document.body.textContent).toContain("Anna Bianchi"));
  });

  it("offers Select… first in a required reference, — in an optional one, and sets null on it", async () => {
    installaPonte({
      entita_elenco: ({ tabella }) =>
        tabella === "hazop_node" ? [{ id: 4, node_number: "N1", name: "Compressor" }] : [{ id: 2, name: "Fire" }],
    });
    const cambi: unknown[] = [];
    render(
      <>
        <Campo tabella="hazop_entry" colonna="node_id" iniziale={4} cambi={cambi} />
        <Campo tabella="hazard" colonna="category_id" iniziale={null} cambi={[]} />
      </>,
    );
    await waitFor(() => expect(opzioni(controllo("hazop_entry", "node_id"))).toEqual([["", "Select…"], ["4", "N1 — Compressor"]]));
    await waitFor(() => expect(opzioni(controllo("hazard", "category_id"))).toEqual([["", "—"], ["2", "Fire"]]));
    fireEvent.change(controllo("hazop_entry", "node_id"), { target: { value: "" } });
    expect(cambi).toEqual([null]);
  });
});

describe("CellaEntita", () => {
  const cella = (tabella: string, colonna: string, valore: unknown) =>
    render(<CellaEntita tabella={tabella} colonna={colonna} valore={valore} />).container;

  it("cuts a text of 81 characters to 80 and an ellipsis with the whole text as tooltip, and keeps one of 80", () => {
    const ottanta = "a".repeat(80);
    expect(cella("hazard", "title", ottanta).textContent).toBe(ottanta);
    cleanup();
    const lunga = cella("hazard", "title", ottanta + "b");
    expect(lunga.textContent).toBe(`${ottanta}…`);
    expect(lunga.querySelector("span")!.getAttribute("title")).toBe(ottanta + "b");
  });

  it("shows project text as text, never as markup", () => {
    const c = cella("hazard", "title", "<b>bold</b><img src=x onerror=alert(1)>");
    expect(c.textContent).toBe("<b>bold</b><img src=x onerror=alert(1)>");
    expect(c.querySelector("b, img")).toBeNull();
  });

  it("names a reference by its option, and an unknown or deleted row by # and its id", async () => {
    installaPonte({ entita_elenco: () => [{ id: 2, name: "Fire" }] });
    const c = cella("hazard", "category_id", 2);
    await waitFor(() => expect(c.textContent).toBe("Fire"));
    cleanup();
    const ignota = cella("hazard", "category_id", 9);
    await waitFor(() => expect(ignota.textContent).toBe("#9"));
  });

  it.each([
    ["low", "semaforo-verde"],
    ["medium", "semaforo-giallo"],
    ["high", "semaforo-arancio"],
    ["very_high", "semaforo-rosso"],
  ])("draws risk level %s as a %s badge", (livello, classe) => {
    const c = cella("hazard", "risk_level", livello);
    expect(c.querySelector(".badge")!.className).toContain(classe);
    expect(c.textContent).toBe(traduci(`enum.hazard.risk_level.${livello}`));
  });

  it.each([
    ["severity with its value and label", "hazard", "severity", 4, `4 – ${traduci("enum.severity.4")}`],
    ["sff_sil 0", "device", "sff_sil", 0, "not allowed"],
    ["an exponent", "lopa_layer", "pfd", 0.00123, "1.23E-03"],
    ["a REAL percentage", "srs", "safe_failure_fraction", 0.905, "90.5%"],
    ["a plain number", "sif", "proof_test_interval", 12345.123456, "12,345.1235"],
    ["a date", "proof_test", "test_date", "2024-03-05", "05/03/2024"],
    ["a flag that is off", "ce_matrix", "sif_required", 0, ""],
    ["an empty text", "hazard", "title", "", ""],
  ])("%s", (_n, tabella, colonna, valore, atteso) => {
    expect(cella(tabella, colonna, valore).textContent).toBe(atteso);
  });
});

describe("list", () => {
  const righe: RigaJson[] = [
    { id: 1, tag: "LT-2001A", n: 5 },
    { id: 2, tag: "PT-1", n: null, nota: "lt-200" },
    { id: 3, tag: "FT-9", n: 2 },
    { id: 4, tag: null, n: 1200 },
  ];

  it("searches text values case-insensitively and never numbers", () => {
    expect(filtraRighe(righe, "  LT-20 ").map((r) => r.id)).toEqual([1, 2]);
    expect(filtraRighe(righe, "1200")).toEqual([]);
    expect(filtraRighe(righe, "   ")).toBe(righe);
  });

  it("puts null keys last in both directions and keeps the order of equal keys", () => {
    expect(ordinaRighe(righe, (r) => r.n, false).map((r) => r.id)).toEqual([3, 1, 4, 2]);
    expect(ordinaRighe(righe, (r) => r.n, true).map((r) => r.id)).toEqual([4, 1, 3, 2]);
    expect(ordinaRighe(righe, (r) => r.tag, true).map((r) => r.id)).toEqual([2, 1, 3, 4]);
    expect(ordinaRighe(righe, () => "x", true).map((r) => r.id)).toEqual([1, 2, 3, 4]);
  });

  it("places extra columns after their column, unknown or absent ones at the end", () => {
    const e = (id: string, dopo?: string) => ({ id, titolo: id, cella: () => null, dopo });
    expect(colonneMostrate(["a", "b"], [e("x"), e("y", "a"), e("z", "nessuna")]).map((c) => c.id)).toEqual(["a", "y", "b", "x", "z"]);
  });

  it("draws only the rows in sight of a long list, with spacers for the rest", () => {
    expect(finestraVisibile(0, 370, 37, 5000)).toEqual({ inizio: 0, fine: 20 });
    expect(finestraVisibile(3700, 370, 37, 5000)).toEqual({ inizio: 90, fine: 120 });
    expect(finestraVisibile(37 * 4990, 370, 37, 5000)).toEqual({ inizio: 4980, fine: 5000 });
    const molte = Array.from({ length: 500 }, (_, i) => ({ id: i + 1, title: `T${i}` }));
    const { container } = render(<ElencoEntita tabella="hazard" righe={molte} colonne={["title"]} />);
    const disegnate = screen.getAllByTestId("entity-row");
    expect(disegnate.length).toBeLessThan(100);
    expect(disegnate[0].getAttribute("data-id")).toBe("1");
    expect(container.querySelector("[data-righe]")!.getAttribute("data-righe")).toBe("500");
    expect(container.querySelectorAll("tr.spaziatore")).toHaveLength(1);
  });

  it("sorts by a header, reverses on the second click and shows the empty text after a search", async () => {
    installaPonte({
      entita_elenco: () => [
        { id: 1, hazard_id: "H-2", title: "Beta", severity: null },
        { id: 2, hazard_id: "H-1", title: "Alpha", severity: 3 },
      ],
    });
    render(<SchermataEntita tabella="hazard" />);
    await waitFor(() => expect(screen.getAllByTestId("entity-row")).toHaveLength(2));
    const ordine = () => screen.getAllByTestId("entity-row").map((r) => r.getAttribute("data-id"));
    fireEvent.click(screen.getByTestId("entity-sort-hazard_id"));
    expect(ordine()).toEqual(["2", "1"]);
    fireEvent.click(screen.getByTestId("entity-sort-hazard_id"));
    expect(ordine()).toEqual(["1", "2"]);
    fireEvent.change(screen.getByTestId("entity-search-hazard"), { target: { value: "gamma" } });
    expect(screen.getByTestId("entity-empty").textContent).toBe("No items yet.");
  });
});

describe("registry", () => {
  it("names rows by its rules", () => {
    const nome = (tabella: string, riga: RigaJson) => vista(tabella).etichetta(riga);
    expect(nome("sif_bypass", { bypassed_items: "x".repeat(50), start_date: "2026-02-03T08:00:00Z" })).toBe(`${"x".repeat(40)} 03/02/2026`);
    expect(nome("proof_test", { test_date: "2026-01-15" })).toBe("15/01/2026");
    expect(nome("sif_bypass", { bypassed_items: "PT-1", start_date: null })).toBe("PT-1");
    expect(nome("application_program", { code: "AP-1", version: null, name: "Logic" })).toBe("AP-1 — Logic");
    expect(nome("application_program", { code: "AP-1", version: "2.0", name: "Logic" })).toBe("AP-1 — 2.0 — Logic");
    expect(nome("document_drawing", { drawing_type: "pid" })).toBe("");
    expect(nome("fs_assessment", { stage: 3, title: "Design" })).toBe("FSA 3 — Design");
    expect(nome("device", { manufacturer: "Acme", model: null })).toBe("Acme");
    expect(nome("sil_verification", { revision_number: 2 })).toBe("rev. 2");
  });

  it("holds 39 full and 6 subtype views whose every column exists in the mirror", () => {
    expect(visteEntita.size).toBe(45);
    const assenti = [...visteEntita.values()].flatMap((v) =>
      [...v.colonne, ...v.sezioni.flatMap((s) => s.campi), ...Object.keys(v.widget ?? {})]
        .filter((c) => !(c in (schemaTabelle[v.tabella] ?? {})))
        .map((c) => `${v.tabella}.${c}`),
    );
    expect(assenti).toEqual([]);
  });

  it("lets every role write SRS comments, stops a missing view, maps document types to subtypes", () => {
    expect(vista("srs_comment").ruoli).toEqual(["amministratore", "project_manager", "safety_engineer", "team_member"]);
    expect(() => vista("audit_log")).toThrow("vista mancante: audit_log");
    expect(tabellaSottotipo("io_list")).toBe("document_io_list");
    expect(tabellaSottotipo("report")).toBeUndefined();
    expect(tabellaSottotipo(3)).toBeUndefined();
    expect(vista("device").sezioni).not.toBe(vista("device").sezioni);
  });
});

describe("reference options", () => {
  it("loads a table once per revision and loads again after a failure", async () => {
    let chiamate = 0;
    const ponte = installaPonte({
      entita_elenco: () => {
        chiamate++;
        if (chiamate === 1) throw { key: "db.busy" };
        return [{ id: 1, name: "Fire" }];
      },
    });
    expect(await opzioniRiferimento("hazard_category")).toEqual([]);
    expect(await opzioniRiferimento("hazard_category")).toEqual([{ id: 1, testo: "Fire" }]);
    expect(await opzioniRiferimento("hazard_category")).toEqual([{ id: 1, testo: "Fire" }]);
    expect(chiamate).toBe(2);
    usaSessione.setState({ revisione: 1 });
    await opzioniRiferimento("hazard_category");
    expect(chiamate).toBe(3);
    expect(ponte.richieste.every((r) => r.argomenti.filtri === null)).toBe(true);
  });

  it("names users by the users list and rows of a table without a view by their id", async () => {
    installaPonte({
      utenti_elenco: () => [{ id: 3, nome: "Luca Verdi" }],
      entita_elenco: () => [{ id: 8, global_uid: "x" }],
    });
    expect(await opzioniRiferimento("user_profile")).toEqual([{ id: 3, testo: "Luca Verdi" }]);
    expect(await opzioniRiferimento("version")).toEqual([{ id: 8, testo: "8" }]);
  });
});

describe("ModuloEntita", () => {
  it("sends a new row without the fields never filled, shows the core's refusal and keeps the typing", async () => {
    const ponte = installaPonte({ entita_crea: rifiuta("validation.required", { field: "title" }) });
    render(<ModuloEntita tabella="hazard" predefiniti={{ status: "draft" }} vincoli={{ category_id: 5 }} />);
    fireEvent.change(controllo("hazard", "hazard_id"), { target: { value: "H-9" } });
    fireEvent.click(screen.getByTestId("entity-save-hazard"));
    await waitFor(() => expect(screen.getByTestId("entity-error-hazard").textContent).toBe("Required field: title"));
    expect(ponte.richieste.filter((r) => r.comando === "entita_crea").map((r) => r.argomenti)).toEqual([
      { tabella: "hazard", dati: { status: "draft", hazard_id: "H-9", category_id: 5 } },
    ]);
    expect(controllo("hazard", "hazard_id").value).toBe("H-9");
    expect(controllo("hazard", "category_id").disabled).toBe(true);
  });

  it("sends every section field of an existing row and takes the saved row", async () => {
    const riga = { id: 7, study_id: "HZ-1", title: "Unit", study_date: null, status: "draft", scope: "", notes: "", extra: 1 };
    const ponte = installaPonte({ entita_aggiorna: ({ dati }) => ({ ...riga, ...(dati as RigaJson) }) });
    const salvate: RigaJson[] = [];
    render(<ModuloEntita tabella="hazop_study" riga={riga} onSalvato={(r) => salvate.push(r)} />);
    fireEvent.change(controllo("hazop_study", "title"), { target: { value: "Unit 100" } });
    fireEvent.click(screen.getByTestId("entity-save-hazop_study"));
    await waitFor(() => expect(salvate).toHaveLength(1));
    expect(ponte.richieste[0].argomenti).toEqual({
      tabella: "hazop_study",
      id: 7,
      dati: { study_id: "HZ-1", title: "Unit 100", study_date: null, status: "draft", scope: "", notes: "" },
    });
    expect(usaSessione.getState().revisione).toBe(1);
  });

  it("keeps what is being typed when a reload hands the same row as a new object, and restarts on other values", () => {
    const riga = { id: 7, study_id: "HZ-1", title: "Unit", status: "draft" };
    const { rerender } = render(<ModuloEntita tabella="hazop_study" riga={riga} />);
    fireEvent.change(controllo("hazop_study", "title"), { target: { value: "Typed" } });
    rerender(<ModuloEntita tabella="hazop_study" riga={{ ...riga }} />);
    expect(controllo("hazop_study", "title").value).toBe("Typed");
    rerender(<ModuloEntita tabella="hazop_study" riga={{ ...riga, title: "Changed elsewhere" }} />);
    expect(controllo("hazop_study", "title").value).toBe("Changed elsewhere");
  });

  it("is read-only without one of the view's roles: no Save, every field disabled", () => {
    accediDiProva(["safety_engineer"]);
    render(<ModuloEntita tabella="setting" riga={{ id: 1, config_type: "general", key: "k", value: "v", is_active: 1 }} />);
    expect(screen.queryByTestId("entity-save-setting")).toBeNull();
    expect(controllo("setting", "value").disabled).toBe(true);
  });

  it("remembers a closed section help, and reads unreadable storage as nothing closed", () => {
    localStorage.setItem("qrv.aiuti.sezioniChiuse", "{not json");
    expect(sezioniChiuse()).toEqual([]);
    localStorage.setItem("qrv.aiuti.sezioniChiuse", '{"a":1}');
    expect(sezioniChiuse()).toEqual([]);
    render(<ModuloEntita tabella="hazard" sezioni={[{ aiuto: "help.manual", campi: ["title"] }]} />);
    fireEvent.click(screen.getByTestId("section-help-hide"));
    expect(sezioniChiuse()).toEqual(["help.manual"]);
    expect(screen.queryByTestId("section-help")).toBeNull();
    fireEvent.click(screen.getByTestId("section-help-show"));
    expect(sezioniChiuse()).toEqual([]);
  });
});

describe("SchermataEntita", () => {
  it("asks before deleting: Cancel keeps the row, OK deletes it and closes the detail", async () => {
    const risposte = [false, true];
    const confermeViste: string[] = [];
    window.confirm = ((m: string) => {
      confermeViste.push(m);
      return risposte.shift();
    }) as typeof window.confirm;
    const ponte = installaPonte({
      entita_elenco: () => [{ id: 3, hazard_id: "H-3", title: "Leak" }],
      entita_elimina: () => null,
    });
    render(<SchermataEntita tabella="hazard" />);
    fireEvent.click(await screen.findByTestId("entity-row"));
    expect(screen.getByTestId("entity-detail-title-hazard").textContent).toBe("H-3 — Leak");
    fireEvent.click(screen.getByTestId("entity-delete-hazard"));
    await waitFor(() => expect(confermeViste).toHaveLength(1));
    expect(ponte.richieste.some((r) => r.comando === "entita_elimina")).toBe(false);
    fireEvent.click(screen.getByTestId("entity-delete-hazard"));
    await waitFor(() => expect(screen.queryByTestId("entity-detail-hazard")).toBeNull());
    expect(confermeViste).toEqual([
      "Delete this item? This change becomes part of the next saved version.",
      "Delete this item? This change becomes part of the next saved version.",
    ]);
    expect(ponte.richieste.filter((r) => r.comando === "entita_elimina").map((r) => r.argomenti)).toEqual([{ tabella: "hazard", id: 3 }]);
  });

  it("opens a row named by the navigation once a reload brings it", async () => {
    let righe: RigaJson[] = [];
    installaPonte({ entita_elenco: () => righe });
    const { usaSchermata } = await import("../stato/schermata");
    usaSchermata.setState({ schermata: "hazards", apriId: 5 });
    render(<SchermataEntita tabella="hazard" apriDaNavigazione />);
    await waitFor(() => expect(screen.getByTestId("entity-empty")).toBeTruthy());
    expect(usaSchermata.getState().apriId).toBe(5);
    righe = [{ id: 5, hazard_id: "H-5", title: "Fire" }];
    act(() => usaSessione.setState({ revisione: 1 }));
    await waitFor(() => expect(screen.getByTestId("entity-detail-title-hazard").textContent).toBe("H-5 — Fire"));
    expect(usaSchermata.getState().apriId).toBeNull();
  });

  it("shows the history of a row, with No versions yet. after a failed load", async () => {
    installaPonte({
      entita_elenco: () => [{ id: 3, hazard_id: "H-3", title: "Leak" }],
      storia_entita: rifiuta("db.busy"),
    });
    render(<SchermataEntita tabella="hazard" />);
    fireEvent.click(await screen.findByTestId("entity-row"));
    fireEvent.click(screen.getByTestId("entity-history-hazard"));
    await waitFor(() => expect(screen.getByTestId("history-empty").textContent).toBe("No versions yet."));
  });
});
