// The operation screen on the fake bridge: overdue bypasses by the UTC date, the statistics filter and its
// stale replies, the statistics row's marks, and closing a bypass or a failure through the date dialog.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { StatisticheEsercizio } from "../../comandi/registri";
import type { RigaJson } from "../../comandi/tipi";
import { usaAvvisi } from "../../stato/avvisi";
import { usaSchermata } from "../../stato/schermata";
import { accediDiProva, azzeraNegozi } from "../../test/negozi";
import { ponteTabelle, rifiuta, togliPonte, type Gestore } from "../../test/ponteFinto";
import { statoBypass } from "./esercizio";
import { SchedaStatistiche, SchermataEsercizio } from "./SchermataEsercizio";

beforeEach(() => {
  azzeraNegozi();
  accediDiProva(["safety_engineer"]);
});
afterEach(() => {
  cleanup();
  togliPonte();
  vi.useRealTimers();
});

const avvisi = (tipo: "ok" | "errore") => usaAvvisi.getState().voci.filter((v) => v.tipo === tipo).map((v) => v.testo);

describe("bypass status", () => {
  it.each<[string, RigaJson, string | null]>([
    ["active, planned end yesterday: overdue", { status: "active", planned_end_date: "2026-02-28" }, "rosso"],
    ["active, planned end today (a timestamp): not yet", { status: "active", planned_end_date: "2026-03-01T06:00:00Z" }, "giallo"],
    ["active without a planned end", { status: "active", planned_end_date: null }, "giallo"],
    ["closed after its planned end", { status: "closed", planned_end_date: "2026-01-01" }, "verde"],
  ])("%s", (_n, riga, tono) => {
    expect(statoBypass(riga, "2026-03-01")?.tono ?? null).toBe(tono);
  });
});

const statistica = (s: Partial<StatisticheEsercizio>): StatisticheEsercizio => ({
  sifId: 1, codice: "SIF-001", titolo: "High pressure", dal: "2025-03-01", al: "2026-03-01", anni: 1,
  domandeReali: 0, domandeFallite: 0, interventiSpuri: 0, frequenzaDomanda: 0, frequenzaSpuria: 0, domandaSrs: null,
  spurioSrs: null, domandaSuperata: false, spurioSuperato: false, oltreBassaDomanda: false, bypass: 0,
  bypassAttivi: 0, bypassScaduti: 0, guasti: [], ...s,
});

/** A statistics handler whose replies the test releases one by one, in any order. */
function risposteInAttesa() {
  const attese: { filtro: unknown; rilascia: (r: StatisticheEsercizio[]) => void }[] = [];
  const gestore: Gestore = ({ filtro }) =>
    new Promise<StatisticheEsercizio[]>((rilascia) => attese.push({ filtro, rilascia }));
  return { attese, gestore };
}

describe("statistics", () => {
  it("sends no SIF and empty dates as null, then the chosen values", async () => {
    const ponte = ponteTabelle({}, { esercizio_statistiche: () => [] });
    const { rerender } = render(<SchedaStatistiche sifId={null} />);
    await screen.findByTestId("operations-statistics-empty");
    fireEvent.change(screen.getByTestId("operations-from"), { target: { value: "2026-01-01" } });
    rerender(<SchedaStatistiche sifId={4} />);
    await waitFor(() => expect(ponte.richieste.filter((r) => r.comando === "esercizio_statistiche")).toHaveLength(3));
    expect(ponte.richieste.filter((r) => r.comando === "esercizio_statistiche").map((r) => r.argomenti.filtro)).toEqual([
      { sifId: null, dal: null, al: null },
      { sifId: null, dal: "2026-01-01", al: null },
      { sifId: 4, dal: "2026-01-01", al: null },
    ]);
  });

  it("never lets the reply of a superseded request replace the newer one", async () => {
    const { attese, gestore } = risposteInAttesa();
    ponteTabelle({}, { esercizio_statistiche: gestore });
    const { rerender } = render(<SchedaStatistiche sifId={null} />);
    rerender(<SchedaStatistiche sifId={2} />);
    await waitFor(() => expect(attese).toHaveLength(2));
    expect(screen.getByTestId("operations-statistics-busy")).toBeTruthy();
    attese[1].rilascia([statistica({ sifId: 2, codice: "SIF-002" })]);
    await screen.findByText("SIF-002");
    expect(screen.queryByTestId("operations-statistics-busy")).toBeNull();
    attese[0].rilascia([statistica({ codice: "SIF-001" }), statistica({ sifId: 2, codice: "SIF-002" })]);
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.getAllByTestId("operations-statistics-row").map((r) => r.dataset.sif)).toEqual(["SIF-002"]);
  });

  it("keeps the last table when a reload fails", async () => {
    let volte = 0;
    ponteTabelle({}, {
      esercizio_statistiche: (a) => (++volte === 1 ? [statistica({})] : rifiuta("db.io")(a)),
    });
    const { rerender } = render(<SchedaStatistiche sifId={null} />);
    await screen.findByText("SIF-001");
    rerender(<SchedaStatistiche sifId={1} />);
    await waitFor(() => expect(avvisi("errore")).toHaveLength(1));
    expect(screen.getAllByTestId("operations-statistics-row")).toHaveLength(1);
  });

  it("marks a low-demand SIF over one demand a year, and shows a rate without an SRS limit plainly", async () => {
    ponteTabelle({}, {
      esercizio_statistiche: () => [
        statistica({
          domandeReali: 2, domandeFallite: 1, frequenzaDomanda: 2, domandaSrs: 5, oltreBassaDomanda: true,
          frequenzaSpuria: 0.5, spurioSrs: null,
        }),
        statistica({ sifId: 2, codice: "SIF-002", frequenzaSpuria: 0.25, spurioSrs: 0.1, spurioSuperato: true, bypass: 3, bypassAttivi: 1 }),
      ],
    });
    render(<SchedaStatistiche sifId={null} />);
    const [prima, seconda] = await screen.findAllByTestId("operations-statistics-row");
    expect(within(prima).getAllByTestId("operations-low-demand-icon")).toHaveLength(1);
    expect(within(seconda).queryByTestId("operations-low-demand-icon")).toBeNull();
    // Within its SRS limit, yet red: over one demand a year is too many for low demand.
    expect(within(prima).getByTestId("operations-demand-rate").dataset.tono).toBe("rosso");
    expect(within(prima).getByText("(1✗)")).toBeTruthy();
    expect(within(prima).getByTestId("operations-spurious-rate").dataset.tono).toBeUndefined();
    expect(within(prima).getByTestId("operations-spurious-srs").textContent).toBe("not set");
    expect(within(seconda).getByTestId("operations-spurious-rate").dataset.tono).toBe("rosso");
    expect(seconda.textContent).toContain("1 active, 0 overdue");
    expect(screen.getByTestId("operations-low-demand").textContent).toMatch(/More than one real demand per year/);
  });

  it("shows a design λDU typed per hour by mistake as the device list does, never as 0", async () => {
    const guasto = {
      deviceId: 1, dispositivo: "Acme PT", tag: "PT-101", quantita: 1, dangerousDetected: 0, dangerousUndetected: 0,
      safeDetected: 1, safeUndetected: 0, aperti: 1, lambdaDuSuperato: false,
    };
    ponteTabelle({}, {
      esercizio_statistiche: () => [statistica({
        guasti: [{ ...guasto, lambdaDuProgetto: 5e-4, lambdaDuOsservato: 0 }, { ...guasto, lambdaDuProgetto: 250, lambdaDuOsservato: null }],
      })],
    });
    render(<SchedaStatistiche sifId={null} />);
    await waitFor(() => expect(screen.getAllByTestId("operations-lambda-design").map((c) => c.textContent)).toEqual(["5.00E-04", "2.50E+02"]));
  });
});

describe("closing a bypass or a failure", () => {
  const bypass: RigaJson = {
    id: 7, sif_id: 1, status: "active", bypassed_items: "PT-101", start_date: "2026-01-01", planned_end_date: "2026-01-10",
  };
  const guasto: RigaJson = { id: 9, sif_id: 1, tag_number: "XV-7", detected_date: "2026-01-02", failure_mode: "dangerous_undetected", closed_date: null };
  const tabelle = () => ({ sif: [{ id: 1, sif_id: "SIF-001", title: "High pressure" }], sif_bypass: [bypass], sif_failure: [guasto] });

  it("opens the bypasses tab on the navigation's row and shows the late closure with its days", async () => {
    let risposta: () => unknown = () => ({ riga: { ...bypass, status: "closed" }, oltreScadenza: true, giorniRitardo: 3 });
    const ponte = ponteTabelle(tabelle(), {
      esercizio_statistiche: () => [],
      bypass_chiudi: () => risposta(),
    });
    usaSchermata.setState({ schermata: "operations", apriId: 7 });
    render(<SchermataEsercizio />);
    expect((await screen.findByTestId("operations-bypass-count")).dataset.tono).toBe("rosso");
    expect(screen.getByTestId("operations-bypass-banner").textContent).toContain("1 active bypass, 1 past the planned end.");
    fireEvent.click(await screen.findByTestId("operations-close-bypass"));
    const data = screen.getByTestId("operations-close-bypass-date") as HTMLInputElement;
    expect(data.value).toBe(new Date().toISOString().slice(0, 10).split("-").reverse().join("/"));
    const conferma = screen.getByTestId("action-confirm") as HTMLButtonElement;
    fireEvent.change(data, { target: { value: "" } });
    expect(conferma.disabled).toBe(true);
    fireEvent.change(data, { target: { value: "13/01/2026" } });

    // A refusal keeps the dialog open with an error toast.
    risposta = () => rifiuta("auth.forbidden")({});
    fireEvent.click(conferma);
    await waitFor(() => expect(avvisi("errore")).toHaveLength(1));
    expect(screen.getByTestId("operations-close-bypass-dialog")).toBeTruthy();

    risposta = () => ({ riga: { ...bypass, status: "closed" }, oltreScadenza: true, giorniRitardo: 3 });
    fireEvent.click(conferma);
    await waitFor(() => expect(avvisi("ok")).toEqual(["Bypass closed 3 days after the planned end."]));
    await waitFor(() => expect(screen.queryByTestId("operations-close-bypass-dialog")).toBeNull());
    expect(ponte.richieste.filter((r) => r.comando === "bypass_chiudi").map((r) => r.argomenti)).toEqual([
      { id: 7, data: "2026-01-13" }, { id: 7, data: "2026-01-13" },
    ]);
  });

  it("disables Confirm and shows the busy text before the command is sent", async () => {
    let rilascia: (v: unknown) => void = () => {};
    ponteTabelle(tabelle(), { bypass_chiudi: () => new Promise((r) => (rilascia = r)) });
    usaSchermata.setState({ schermata: "operations", apriId: 7 });
    render(<SchermataEsercizio />);
    fireEvent.click(await screen.findByTestId("operations-close-bypass"));
    const conferma = screen.getByTestId("action-confirm") as HTMLButtonElement;
    fireEvent.click(conferma);
    expect(conferma.disabled).toBe(true);
    expect(conferma.textContent).toBe("Working…");
    rilascia({ riga: bypass, oltreScadenza: false, giorniRitardo: 0 });
    await waitFor(() => expect(avvisi("ok")).toEqual(["Bypass closed."]));
  });

  it("takes the closed row that guasto_chiudi answers as success", async () => {
    const ponte = ponteTabelle(tabelle(), { guasto_chiudi: () => ({ ...guasto, closed_date: "2026-01-05" }) });
    render(<SchermataEsercizio />);
    fireEvent.click(screen.getByTestId("tab-failures"));
    fireEvent.click(await screen.findByText("XV-7"));
    fireEvent.click(await screen.findByTestId("operations-close-failure"));
    fireEvent.click(screen.getByTestId("action-confirm"));
    await waitFor(() => expect(avvisi("ok")).toEqual(["Failure closed."]));
    await waitFor(() => expect(screen.queryByTestId("operations-close-failure-dialog")).toBeNull());
    expect(ponte.richieste.some((r) => r.comando === "guasto_chiudi")).toBe(true);
  });

  it("offers no closing to a team member", async () => {
    accediDiProva(["team_member"]);
    ponteTabelle(tabelle());
    usaSchermata.setState({ schermata: "operations", apriId: 7 });
    render(<SchermataEsercizio />);
    await screen.findByTestId("entity-detail-sif_bypass");
    expect(screen.queryByTestId("operations-close-bypass")).toBeNull();
  });
});
