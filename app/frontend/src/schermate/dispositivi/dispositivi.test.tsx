// Device screens on the fake bridge: device SIL, file size texts, computed columns, the calculated values and
// architecture cards, adding from the library, and the comparison with its update.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { RigaJson } from "../../comandi/tipi";
import { usaAvvisi } from "../../stato/avvisi";
import { usaSessione } from "../../stato/sessione";
import { accediDiProva, azzeraNegozi } from "../../test/negozi";
import { installaPonte, ponteTabelle, togliPonte } from "../../test/ponteFinto";
import { colonnaCalcolata, silDelDispositivo, testoDimensione, titoloDaFile } from "./dispositivi";
import { DialogoAggiungiDaLibreria, DialogoConfronto, SchermataDispositivi } from "./SchermataDispositivi";
import { SchedaArchitettura, SchedaValoriCalcolati } from "./SchedeDispositivo";

beforeEach(() => {
  azzeraNegozi();
  accediDiProva(["amministratore"]);
});
afterEach(() => {
  cleanup();
  togliPonte();
  vi.restoreAllMocks();
});

const testiAvvisi = () => usaAvvisi.getState().voci.map((v) => v.testo);

describe("device rules", () => {
  it.each([
    [{ sil_capable: 3, sff_sil: 2 }, 2],
    [{ sil_capable: 2, sff_sil: 3 }, 2],
    [{ sil_capable: 0, sff_sil: 3 }, 3],
    [{ sil_capable: 2, sff_sil: 0 }, 0],
    [{ sil_capable: 2, sff_sil: null }, 2],
    [{ sil_capable: "3", sff_sil: 1 }, 1],
    [{ sil_capable: 0, sff_sil: null }, null],
    [{}, null],
  ])("device SIL of %j is %j", (riga, atteso) => expect(silDelDispositivo(riga)).toBe(atteso));

  it.each([
    [0, "0 B"], [1023, "1023 B"], [1024, "1 KB"], [1536, "1.5 KB"], [1048575, "1024 KB"], [1048576, "1 MB"],
    [1.25 * 1048576, "1.3 MB"], [null, "—"],
  ])("size %j reads %s", (byte, atteso) => expect(testoDimensione(byte)).toBe(atteso));

  it.each([
    ["cert.v2.pdf", "cert.v2"], ["manual.pdf", "manual"], ["README", "README"], [".profile", ".profile"],
  ])("an upload of %s proposes the title %s", (nome, atteso) => expect(titoloDaFile(nome)).toBe(atteso));

  it.each([
    ["lambda_d", {}, true],
    ["mtbf_hours", { is_composite: 0 }, true],
    ["sff_sil", {}, true],
    ["sff_sil", { sff_sil_manual: 1 }, false],
    ["sff_sil", { sff_sil_manual: true, is_composite: 1 }, false],
    ["pfd_value", {}, false],
    ["pfd_value", { is_composite: 1 }, true],
    ["pfd_value", { is_composite: true }, true],
    ["sil_capable", { is_composite: 1 }, true],
    ["manufacturer", { is_composite: 1 }, false],
    ["systematic_capability", { is_composite: 1 }, false],
  ])("%s with %j computed: %s", (colonna, valori, atteso) => expect(colonnaCalcolata(colonna, valori)).toBe(atteso));
});

describe("device cards", () => {
  it("shows the calculated values in their units, missing ones as a dash", () => {
    render(<SchedaValoriCalcolati riga={{
      sff_hft0: 0.912345, sff_sil: 0, sff_sil_manual: 0, sil_capable: 2, pfd_value: 1.234e-3, pfh_value_hdm: 5e-8,
      lambda_d: "x", mtbf_hours: 114155.7,
    }} />);
    const v = (id: string) => screen.getByTestId(`device-calculated-${id}`).textContent;
    expect([v("sff_hft0"), v("sff_sil"), v("sil_capable"), v("sil_device"), v("pfd_value"), v("pfh_value_hdm"), v("lambda_d"), v("mtbf_hours")])
      .toEqual(["91.23%", "not allowed (automatic)", "2", "not allowed", "1.23E-03", "5.00E-08 /h", "—", "114,156 h"]);
  });

  const dettaglio = {
    righe: [{ m: 1, n: 2 }, { m: 1, n: 1 }],
    totali: { sffHft0: 0.8765 },
    architettura: {
      componenti: [
        { nome: "Acme PT", tipoArchitettura: "B", route: "1H", hft: 0, hftEffettiva: 1, sffHft0: 0.95, sffSil: 3, sffSilManuale: false,
          limitante: false, limiteAltaDomanda: false },
        { nome: "Acme IS", tipoArchitettura: "A", route: "2H", hft: 0, hftEffettiva: 0, sffHft0: null, sffSil: 1, sffSilManuale: true,
          limitante: true, limiteAltaDomanda: true },
      ],
      tipoArchitettura: "B", route: "1H", hft: 0, sffSil: 1, silMaxAltaDomanda: 1,
    },
  };

  it("marks the limiting member and notes a manual SIL that differs from the members'", async () => {
    render(<SchedaArchitettura carica={async () => dettaglio} chiave="1" riga={{ sff_sil_manual: 1, sff_sil: 2 }} />);
    const righe = await screen.findAllByTestId("architecture-row");
    expect(righe.map((r) => r.dataset.limiting ?? "")).toEqual(["", "1"]);
    expect(righe[0].textContent).toContain("1oo2");
    expect(righe[0].textContent).toContain("95%");
    expect(righe[1].textContent).toContain("SIL 1 manual");
    expect(screen.getByTestId("architecture-composite").textContent).toContain("87.7%*");
    expect(screen.getByTestId("architecture-manual-note").textContent).toBe("The SIL from SFF is set by hand; the components allow SIL 1.");
  });

  it("shows no manual note when the manual SIL equals the members', and nothing without an architecture", async () => {
    const { unmount } = render(<SchedaArchitettura carica={async () => dettaglio} chiave="1" riga={{ sff_sil_manual: 1, sff_sil: 1 }} />);
    await screen.findAllByTestId("architecture-row");
    expect(screen.queryByTestId("architecture-manual-note")).toBeNull();
    unmount();
    const carica = vi.fn(async () => ({ righe: [], totali: {} }));
    render(<SchedaArchitettura carica={carica} chiave="2" riga={{}} />);
    await waitFor(() => expect(carica).toHaveBeenCalledTimes(1));
    expect(screen.queryByTestId("device-architecture")).toBeNull();
  });
});

const libreria = [
  { id: 1, global_uid: "u-pt", device_type: "input", manufacturer: "Acme", model: "PT-1", sil_capable: 2, systematic_capability: 3, pfd_value: 1.5e-4 },
  { id: 2, global_uid: "u-ks", device_type: "output", manufacturer: "Acme", model: "KIT", is_composite: 1, sil_capable: 2, pfd_value: null },
];

describe("add from library", () => {
  it("disables every Add until the copy answers, then reports it and stays open", async () => {
    let rispondi: (v: unknown) => void = () => {};
    const ponte = installaPonte({
      libreria_elenco: () => libreria,
      dispositivo_da_libreria: () => new Promise((ok) => (rispondi = ok)),
    });
    render(<DialogoAggiungiDaLibreria onChiudi={() => {}} />);
    const righe = await within(await screen.findByTestId("devices-library-list")).findAllByTestId("entity-row");
    expect([...righe[1].querySelectorAll("td")].map((c) => c.textContent).slice(2, 4)).toEqual(["KIT", "(Composite)"]);
    expect(righe[0].textContent).toContain("1.50E-04");
    fireEvent.click(screen.getAllByTestId("devices-library-add")[1]);
    await waitFor(() => expect(screen.getAllByTestId("devices-library-add").every((b) => (b as HTMLButtonElement).disabled)).toBe(true));
    expect(ponte.richieste.find((r) => r.comando === "dispositivo_da_libreria")?.argomenti).toEqual({ libraryUid: "u-ks" });
    await act(async () => rispondi(7));
    expect(screen.getAllByTestId("devices-library-add").some((b) => (b as HTMLButtonElement).disabled)).toBe(false);
    expect(testiAvvisi()).toEqual(["Acme KIT added to the project."]);
    expect(usaSessione.getState().revisione).toBe(1);
    expect(screen.getByTestId("devices-library-dialog")).toBeTruthy();
  });

  it("searches with the text and the type, and says when nothing matches", async () => {
    const ponte = installaPonte({ libreria_elenco: () => [] });
    render(<DialogoAggiungiDaLibreria onChiudi={() => {}} />);
    await screen.findByTestId("devices-library-empty");
    fireEvent.change(screen.getByTestId("devices-library-type"), { target: { value: "logic" } });
    fireEvent.change(screen.getByTestId("devices-library-search"), { target: { value: "plc" } });
    await waitFor(() => expect(ponte.richieste.filter((r) => r.comando === "libreria_elenco")).toHaveLength(2));
    expect(ponte.richieste.at(-1)!.argomenti).toEqual({ filtro: { ricerca: "plc", tipo: "logic" } });
  });
});

describe("comparison with the library", () => {
  const dispositivo: RigaJson = { id: 5, manufacturer: "Acme", model: "PT-1", library_uid: "u-pt" };

  it("offers Compare and Import documents in the detail's header beside History, for a device from the library only", async () => {
    ponteTabelle({ device: [{ ...dispositivo, device_type: "input", sil_capable: 2 }, { id: 6, manufacturer: "Own", model: "X", device_type: "input", sil_capable: 1 }] });
    render(<SchermataDispositivi />);
    fireEvent.click((await screen.findAllByTestId("entity-row"))[0]);
    const testata = (await screen.findByTestId("entity-history-device")).parentElement as HTMLElement;
    expect(within(testata).getByTestId("device-compare")).toBeTruthy();
    expect(within(testata).getByTestId("device-import-documents")).toBeTruthy();
    fireEvent.click(within(testata).getByTestId("device-compare"));
    expect(await screen.findByTestId("device-compare-dialog")).toBeTruthy();
    fireEvent.click(screen.getAllByTestId("entity-row")[1]);
    await waitFor(() => expect(screen.getByTestId("entity-detail-title-device").textContent).toContain("Own"));
    expect(screen.queryByTestId("device-compare")).toBeNull();
  });

  it("says a device gone from the library is not there and offers no update", async () => {
    installaPonte({
      dispositivo_confronta_libreria: () => ({
        inLibreria: false, librarySyncedAt: "2026-01-05T10:00:00.000000Z", libraryUpdatedAt: null, differenze: [], componentiDiversi: false,
      }),
    });
    render(<DialogoConfronto dispositivo={dispositivo} onChiudi={() => {}} />);
    expect((await screen.findByTestId("device-not-in-library")).textContent).toBe("The device is not in the open library.");
    expect(screen.queryByTestId("device-no-differences")).toBeNull();
    expect(screen.queryByTestId("device-update-from-library")).toBeNull();
    expect(screen.getByTestId("device-compare-dates").textContent).toMatch(/^Copied from the library on /);
  });

  it("lists the differences and updates only after the question is answered OK", async () => {
    const domanda = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    const chiudi = vi.fn();
    const ponte = installaPonte({
      dispositivo_confronta_libreria: () => ({
        inLibreria: true, librarySyncedAt: null, libraryUpdatedAt: null, componentiDiversi: true,
        differenze: [{ campo: "lambda_d", progetto: 7e-7, libreria: 6e-7 }, { campo: "arch_type", progetto: "A", libreria: "B" }],
      }),
      dispositivo_aggiorna_da_libreria: () => null,
    });
    render(<DialogoConfronto dispositivo={dispositivo} onChiudi={chiudi} />);
    const righe = await screen.findAllByTestId("device-difference");
    expect(righe.map((r) => r.textContent)).toEqual(["λD (per hour)7.00E-076.00E-07", "Architecture typeType AType B"]);
    expect(screen.getByTestId("device-components-differ")).toBeTruthy();
    fireEvent.click(screen.getByTestId("device-update-from-library"));
    await waitFor(() => expect(domanda).toHaveBeenCalledTimes(1));
    expect(domanda.mock.calls[0][0]).toMatch(/^Replace the project data of this device/);
    expect(ponte.richieste.some((r) => r.comando === "dispositivo_aggiorna_da_libreria")).toBe(false);
    fireEvent.click(screen.getByTestId("device-update-from-library"));
    await waitFor(() => expect(chiudi).toHaveBeenCalled());
    expect(ponte.richieste.filter((r) => r.comando === "dispositivo_aggiorna_da_libreria").map((r) => r.argomenti)).toEqual([{ id: 5 }]);
    expect(testiAvvisi()).toEqual(["Device updated from the library."]);
  });

  it("calls an identical device identical and offers no update", async () => {
    installaPonte({
      dispositivo_confronta_libreria: () => ({ inLibreria: true, librarySyncedAt: null, libraryUpdatedAt: null, differenze: [], componentiDiversi: false }),
    });
    render(<DialogoConfronto dispositivo={dispositivo} onChiudi={() => {}} />);
    await screen.findByTestId("device-no-differences");
    expect(screen.queryByTestId("device-update-from-library")).toBeNull();
  });
});
