// The pull's choices turned into the command's arguments, and the sync screen on the fake bridge: a pull that
// answers conflicts is not a success, a push that sent nothing says so, folder choice for administrators only,
// leaving out says what it does and the toast counts the rows kept, a row from another workstation's
// resolution says so, and a row whose values are already here is not shown as a change.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { AnteprimaPull, ConflittoSync, StatoSync } from "../../comandi/sync";
import { usaLingua } from "../../i18n/lingua";
import { usaAvvisi } from "../../stato/avvisi";
import { accediDiProva, azzeraNegozi } from "../../test/negozi";
import { installaPonte, togliPonte } from "../../test/ponteFinto";
import { SchermataSync } from "./SchermataSync";
import { chiaveConflitto, risoluzioni, sceltePronte, type Scelte } from "./sync";

const campo: ConflittoSync = {
  entity: "hazard_category", entityGlobalUid: "a",
  tipo: { tipo: "campoDiverso", campo: "name", valoreMio: "Mio", valoreLoro: "Loro" },
};
const secondoCampo: ConflittoSync = {
  entity: "hazard_category", entityGlobalUid: "a",
  tipo: { tipo: "campoDiverso", campo: "description", valoreMio: "x", valoreLoro: "y" },
};
const riga: ConflittoSync = { entity: "hazop_node", entityGlobalUid: "b", tipo: { tipo: "rigaIntera", campiSovrapposti: ["name"] } };
const elimina: ConflittoSync = { entity: "hazard", entityGlobalUid: "c", tipo: { tipo: "eliminaVsModifica", latoElimina: "loro" } };

describe("conflict choices", () => {
  const tutti = [campo, secondoCampo, riga, elimina];
  it.each<[string, Scelte, boolean, unknown[]]>([
    ["nothing chosen", { lati: {}, escluse: [] }, false, []],
    [
      "every conflict with a side, each kind in its form",
      {
        lati: {
          [chiaveConflitto(campo)]: "mio", [chiaveConflitto(secondoCampo)]: "loro",
          [chiaveConflitto(riga)]: "loro", [chiaveConflitto(elimina)]: "mio",
        },
        escluse: [],
      },
      true,
      [
        { entity: "hazard_category", entityGlobalUid: "a", campo: "name", lato: "mio" },
        { entity: "hazard_category", entityGlobalUid: "a", campo: "description", lato: "loro" },
        { entity: "hazop_node", entityGlobalUid: "b", lato: "loro" },
        { entity: "hazard", entityGlobalUid: "c", lato: "mio" },
      ],
    ],
    [
      "one field of a row decided is not the other field",
      { lati: { [chiaveConflitto(campo)]: "mio", [chiaveConflitto(riga)]: "mio", [chiaveConflitto(elimina)]: "mio" }, escluse: [] },
      false,
      [
        { entity: "hazard_category", entityGlobalUid: "a", campo: "name", lato: "mio" },
        { entity: "hazop_node", entityGlobalUid: "b", lato: "mio" },
        { entity: "hazard", entityGlobalUid: "c", lato: "mio" },
      ],
    ],
    [
      "a row left out needs no side and sends none",
      {
        lati: { [chiaveConflitto(campo)]: "loro", [chiaveConflitto(riga)]: "mio", [chiaveConflitto(elimina)]: "loro" },
        escluse: [{ entity: "hazard_category", entityGlobalUid: "a" }],
      },
      true,
      [
        { entity: "hazop_node", entityGlobalUid: "b", lato: "mio" },
        { entity: "hazard", entityGlobalUid: "c", lato: "loro" },
      ],
    ],
  ])("%s", (_nome, scelte, pronte, attese) => {
    expect(sceltePronte(tutti, scelte)).toBe(pronte);
    expect(risoluzioni(tutti, scelte)).toEqual(attese);
  });
});

const collegato: StatoSync = {
  collegato: true, cartella: "/hub", revisioneHub: 3, revisioneNota: 2, versioniInAttesa: 1, commitInAttesa: 4,
  modificheNonSalvate: 0, allegatiMancanti: 0, ultimoPush: null, ultimoPull: null,
};

const anteprima: AnteprimaPull = {
  pacchetti: 1, revisioneHub: 3, modificheNonSalvate: 0,
  versioni: [{ revisione: 3, versionUid: "v3", autore: "bob", messaggio: "Renamed", data: "2026-12-01T10:00:00Z", tipo: "ordinary" }],
  righe: [{
    entity: "hazard_category", entityGlobalUid: "a", etichetta: "Fire", eNuova: false, eliminata: false, inConflitto: true,
    campi: [{ campo: "name", valorePrima: "Fire", valoreDopo: "Loro" }], risoluzione: null,
  }],
  conflitti: [campo],
};

beforeEach(() => {
  azzeraNegozi();
  accediDiProva(["amministratore"]);
});
afterEach(() => {
  cleanup();
  togliPonte();
});

describe("sync screen", () => {
  it("keeps conflicts that the pull answers on screen, without a success toast, until each has a side", async () => {
    const nuovo: ConflittoSync = { entity: "hazard", entityGlobalUid: "n", tipo: { tipo: "eliminaVsModifica", latoElimina: "mio" } };
    const risposte = [
      { pacchettiApplicati: 0, nuovaRevisione: null, righeApplicate: 0, versioniRisoluzione: 0, righeTenute: 0, verificheNormalizzate: 0, allegatiCopiati: 0, conflitti: [campo, nuovo] },
      { pacchettiApplicati: 1, nuovaRevisione: 3, righeApplicate: 1, versioniRisoluzione: 1, righeTenute: 0, verificheNormalizzate: 0, allegatiCopiati: 0, conflitti: [] },
    ];
    const ponte = installaPonte({
      sync_stato: () => collegato,
      sync_anteprima_pull: () => anteprima,
      sync_applica_pull: () => risposte.shift(),
      sessione: () => ({ percorso: "/p/U100.quorvel", attore: null, modificheNonSalvate: 0 }),
      preferenze: () => ({ lingua: "en", libreria: null, recenti: [], tema: "system" }),
    });
    render(<SchermataSync />);
    fireEvent.click(await screen.findByTestId("sync-check"));
    const applica = await screen.findByTestId("sync-apply");
    expect(applica).toHaveProperty("disabled", true);
    fireEvent.click(within(screen.getByTestId("sync-conflict")).getByTestId("sync-side-mio"));
    expect(applica).toHaveProperty("disabled", false);
    fireEvent.click(applica);
    await waitFor(() => expect(screen.getAllByTestId("sync-conflict")).toHaveLength(2));
    expect(usaAvvisi.getState().voci).toEqual([]);
    // The field conflict keeps its side; the new one has none yet.
    expect(screen.getByTestId("sync-undecided").textContent).toBe("1 without a side");
    expect(screen.getByTestId("sync-apply")).toHaveProperty("disabled", true);
    fireEvent.click(within(screen.getAllByTestId("sync-conflict")[1]).getByTestId("sync-side-loro"));
    fireEvent.click(screen.getByTestId("sync-apply"));
    await waitFor(() => expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual(["Pulled up to revision 3: 1 row applied."]));
    expect(ponte.richieste.filter((r) => r.comando === "sync_applica_pull").map((r) => r.argomenti)).toEqual([
      { risoluzioni: [{ entity: "hazard_category", entityGlobalUid: "a", campo: "name", lato: "mio" }], escludi: [] },
      {
        risoluzioni: [
          { entity: "hazard_category", entityGlobalUid: "a", campo: "name", lato: "mio" },
          { entity: "hazard", entityGlobalUid: "n", lato: "loro" },
        ],
        escludi: [],
      },
    ]);
    expect(screen.queryByTestId("sync-preview")).toBeNull();
  });

  it("says what leaving out does, counts the rows kept, and marks rows from a resolution and rows already equal", async () => {
    const conRighe: AnteprimaPull = {
      ...anteprima,
      // A resolution is named by its kind in the interface language; a user's own version with the same
      // message is an ordinary one and shows its message as written.
      versioni: [
        { revisione: 3, versionUid: "v3", autore: "Bob", messaggio: "Sync conflict resolution", data: "2026-12-01T10:00:00Z", tipo: "conflict_resolution" },
        { revisione: 3, versionUid: "v4", autore: "Bob", messaggio: "Sync conflict resolution", data: "2026-12-01T10:00:00Z", tipo: "ordinary" },
      ],
      conflitti: [],
      righe: [
        { ...anteprima.righe[0], inConflitto: false, risoluzione: { autore: "Bob", data: "2026-12-01T10:00:00Z" } },
        {
          ...anteprima.righe[0], entityGlobalUid: "e", etichetta: "Same", inConflitto: false, campi: [],
          risoluzione: { autore: "Bob", data: "2026-12-01T10:00:00Z" },
        },
      ],
    };
    const ponte = installaPonte({
      sync_stato: () => collegato,
      sync_anteprima_pull: () => conRighe,
      sync_applica_pull: () => ({
        pacchettiApplicati: 1, nuovaRevisione: 3, righeApplicate: 1, versioniRisoluzione: 1, righeTenute: 1,
        verificheNormalizzate: 0, allegatiCopiati: 0, conflitti: [],
      }),
      sessione: () => ({ percorso: "/p/U100.quorvel", attore: null, modificheNonSalvate: 0 }),
      preferenze: () => ({ lingua: "en", libreria: null, recenti: [], tema: "system" }),
    });
    render(<SchermataSync />);
    fireEvent.click(await screen.findByTestId("sync-check"));
    const [ripristinata, uguale] = await screen.findAllByTestId("sync-row");
    expect(within(ripristinata).getByTestId("sync-row-resolution").textContent).toMatch(
      /^Kept by Bob on .+ in a conflict resolution: this reverts a change pushed before\.$/,
    );
    expect(within(ripristinata).getByText("Changed")).toBeTruthy();
    expect(within(uguale).getByText("Already equal")).toBeTruthy();
    expect(within(uguale).queryByTestId("sync-row-resolution")).toBeNull();
    const versioni = () => Array.from(screen.getByTestId("sync-versions").querySelectorAll("li")).map((li) => li.textContent);
    expect(versioni()).toEqual([expect.stringMatching(/^#3 Sync conflict resolution Bob/), expect.stringMatching(/^#3 Sync conflict resolution Bob/)]);
    act(() => usaLingua.getState().imposta("it"));
    expect(versioni()).toEqual([
      expect.stringMatching(/^#3 Risoluzione dei conflitti di sincronizzazione Bob/), expect.stringMatching(/^#3 Sync conflict resolution Bob/),
    ]);
    expect(within(ripristinata).getByTestId("sync-row-resolution").textContent).toMatch(/^Tenuta da Bob il .+ in una risoluzione dei conflitti/);
    act(() => usaLingua.getState().imposta("en"));
    expect(screen.getByTestId("sync-leave-out-help").textContent).toMatch(/keeps this workstation's version .* next push puts that version on the hub/);
    expect(within(ripristinata).getByText("Leave out, keep mine")).toBeTruthy();
    fireEvent.click(within(ripristinata).getByTestId("sync-exclude"));
    fireEvent.click(screen.getByTestId("sync-apply"));
    await waitFor(() =>
      expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual([
        "Pulled up to revision 3: 1 row applied. 1 row kept with this workstation's version: the next push puts that version on the hub in place of the incoming one.",
      ]),
    );
    expect(ponte.richieste.find((r) => r.comando === "sync_applica_pull")?.argomenti).toEqual({
      risoluzioni: [], escludi: [{ entity: "hazard_category", entityGlobalUid: "a" }],
    });
  });

  it("says so when a push sent nothing", async () => {
    installaPonte({
      sync_stato: () => collegato,
      sync_push: () => ({ inviato: false, nuovaRevisione: null, versioni: 0, righe: 0, allegati: 0 }),
      sessione: () => ({ percorso: "/p/U100.quorvel", attore: null, modificheNonSalvate: 0 }),
      preferenze: () => ({ lingua: "en", libreria: null, recenti: [], tema: "system" }),
    });
    render(<SchermataSync />);
    fireEvent.click(await screen.findByTestId("sync-push"));
    await waitFor(() =>
      expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual(["Nothing to push: the hub already has every saved version."]),
    );
  });

  it("offers publishing and connecting to administrators only, and shows an unreachable hub", async () => {
    const scollegato = { ...collegato, collegato: false, cartella: null, revisioneHub: null };
    installaPonte({ sync_stato: () => scollegato });
    render(<SchermataSync />);
    await screen.findByTestId("sync-publish");
    expect(screen.getByTestId("sync-connect")).toBeTruthy();
    cleanup();
    accediDiProva(["safety_engineer"]);
    render(<SchermataSync />);
    await screen.findByTestId("sync-admin-note");
    expect(screen.queryByTestId("sync-publish")).toBeNull();
    cleanup();
    installaPonte({ sync_stato: () => ({ ...collegato, revisioneHub: null }) });
    render(<SchermataSync />);
    expect((await screen.findByTestId("sync-status-hub-revision")).textContent).toBe("Hub not reachable");
  });
});
