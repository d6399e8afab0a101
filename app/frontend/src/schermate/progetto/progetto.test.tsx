// Project data (copy export), settings (write roles per table) and the version history on the fake bridge.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { RigaJson, VersioneSalvata } from "../../comandi/tipi";
import { usaLingua } from "../../i18n/lingua";
import { usaAvvisi } from "../../stato/avvisi";
import { accediDiProva, azzeraNegozi } from "../../test/negozi";
import { installaPonte, togliPonte } from "../../test/ponteFinto";
import { nomeCopia, SchermataDatiProgetto, SchermataImpostazioni, SchermataVersioni } from "./SchermateProgetto";

beforeEach(() => {
  azzeraNegozi();
  accediDiProva(["amministratore"]);
});
afterEach(() => {
  cleanup();
  togliPonte();
});

describe("project data", () => {
  it.each([
    ["U100", "U100-copy.quorvel"],
    ["", "project-copy.quorvel"],
    [null, "project-copy.quorvel"],
  ])("proposes %j as %s", (codice, atteso) => {
    expect(nomeCopia(codice)).toBe(atteso);
  });

  it("exports a copy to the chosen path with the project filter, and sends nothing when the dialog is cancelled", async () => {
    const scelte: (string | null)[] = [null, "/p/U100-copy.quorvel"];
    const ponte = installaPonte({
      entita_elenco: () => [{ id: 1, name: "Unit 100", project_code: "U100" }],
      utenti_elenco: () => [],
      "plugin:dialog|save": () => scelte.shift(),
      progetto_esporta_copia: () => null,
    });
    render(<SchermataDatiProgetto />);
    await screen.findByTestId("entity-form-project");
    fireEvent.click(screen.getByTestId("project-export-copy"));
    await waitFor(() => expect(scelte).toHaveLength(1));
    fireEvent.click(screen.getByTestId("project-export-copy"));
    await waitFor(() => expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual(["Project copy saved."]));
    const dialoghi = ponte.richieste.filter((r) => r.comando === "plugin:dialog|save").map((r) => r.argomenti);
    expect(dialoghi[0]).toEqual({
      title: "Export a copy",
      defaultPath: "U100-copy.quorvel",
      filters: [{ name: "Quorvel", extensions: ["quorvel"] }],
    });
    expect(ponte.richieste.filter((r) => r.comando === "progetto_esporta_copia").map((r) => r.argomenti)).toEqual([
      { percorso: "/p/U100-copy.quorvel" },
    ]);
    expect(screen.queryByTestId("entity-cancel-project")).toBeNull();
  });
});

describe("settings", () => {
  it("lets a safety engineer change hazard categories but not LOPA targets or system settings", async () => {
    accediDiProva(["safety_engineer"]);
    const righe: Record<string, RigaJson[]> = {
      hazard_category: [{ id: 1, name: "Fire" }],
      lopa_target_frequency: [{ id: 1, severity: 3, target_frequency: 1e-4 }],
      setting: [{ id: 1, config_type: "general", key: "k", value: "v", is_active: 1 }],
    };
    installaPonte({ entita_elenco: ({ tabella }) => righe[tabella as string] ?? [] });
    render(<SchermataImpostazioni />);
    expect(await screen.findByTestId("entity-new-hazard_category")).toBeTruthy();
    for (const [scheda, tabella] of [["lopaTargets", "lopa_target_frequency"], ["systemSettings", "setting"]]) {
      fireEvent.click(screen.getByTestId(`tab-${scheda}`));
      fireEvent.click(await screen.findByTestId("entity-row"));
      const dialogo = await screen.findByTestId(`entity-dialog-${tabella}`);
      expect(within(dialogo).queryByTestId(`entity-save-${tabella}`)).toBeNull();
      expect(within(dialogo).queryByTestId(`entity-delete-${tabella}`)).toBeNull();
      expect(screen.queryByTestId(`entity-new-${tabella}`)).toBeNull();
      fireEvent.click(within(dialogo).getByTestId("dialog-close"));
    }
  });
});

describe("version history", () => {
  const versione = (uid: string, origine: string, inviata: boolean, messaggio = "Msg", tipo: VersioneSalvata["tipo"] = "ordinary"): VersioneSalvata => ({
    versionUid: uid, creataIl: "2026-03-01T09:15:02.123456Z", autore: "Anna", messaggio, origine, tipo, modifiche: 2, inviata,
  });

  it("marks pulled, pushed and local versions and shows a version's commits with their entity and label", async () => {
    const ponte = installaPonte({
      versioni_elenco: () => [
        versione("a", "pull", false), versione("b", "locale", true), versione("c", "locale", false, ""),
        versione("d", "locale", false, "Sync conflict resolution", "conflict_resolution"),
      ],
      versione_dettaglio: () => [
        {
          id: 1, ts: "2026-03-01T09:15:00Z", utente: "Anna", versionUid: "a", entity: "hazard", entityId: 4, entityGlobalUid: "g",
          azione: "update", etichetta: "H-4 — Leak", campi: [{ campo: "title", prima: "Old", dopo: "Leak" }],
        },
      ],
    });
    render(<SchermataVersioni />);
    await waitFor(() => expect(screen.getAllByTestId("version-badge").map((b) => b.textContent)).toEqual(["From the hub", "Pushed", "Local", "Local"]));
    expect(screen.getAllByTestId("version-message").map((m) => m.textContent)).toEqual(["Msg", "Msg", "—", "Sync conflict resolution"]);
    act(() => usaLingua.getState().imposta("it"));
    expect(screen.getAllByTestId("version-message")[3].textContent).toBe("Risoluzione dei conflitti di sincronizzazione");
    act(() => usaLingua.getState().imposta("en"));
    expect(ponte.richieste[0]).toEqual({ comando: "versioni_elenco", argomenti: { limite: null } });
    fireEvent.click(screen.getAllByTestId("version-entry")[0]);
    const dettaglio = await screen.findByTestId("version-detail");
    await waitFor(() => expect(within(dettaglio).getByTestId("history-entity").textContent).toBe("Hazard · H-4 — Leak"));
    expect(within(dettaglio).getByTestId("history-commit").textContent).toContain("updated");
    expect(within(dettaglio).getByTestId("history-commit").querySelector("s")!.textContent).toBe("Old");
  });
});
