// The device-library screen on the fake bridge: one search 200 ms after fast typing, an older reply never
// replacing a newer list, the export ids, and a CSV import's summary with its line errors as error toasts.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { usaAvvisi } from "../../stato/avvisi";
import { accediDiProva, azzeraNegozi } from "../../test/negozi";
import { installaPonte, togliPonte } from "../../test/ponteFinto";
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
