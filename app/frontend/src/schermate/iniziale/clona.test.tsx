// The clone dialog on the fake bridge: the proposed file name, the core's refusal on the dialog's line, and a
// clone that refreshes the session so the start screen gives way to the sign-in.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { usaSessione } from "../../stato/sessione";
import { azzeraNegozi } from "../../test/negozi";
import { installaPonte, rifiuta, togliPonte } from "../../test/ponteFinto";
import { DialogoClona, nomeClone } from "./DialogoClona";

beforeEach(azzeraNegozi);
afterEach(() => {
  cleanup();
  togliPonte();
});

describe("clone dialog", () => {
  it.each([
    ["/srv/hubs/Unit 100", "Unit 100.quorvel"],
    ["/srv/hubs/U100/", "U100.quorvel"],
    ["", "project.quorvel"],
  ])("proposes %j as %s", (cartella, atteso) => {
    expect(nomeClone(cartella)).toBe(atteso);
  });

  it("shows a refusal on its line, then clones and refreshes the session", async () => {
    const risposte = [rifiuta("sync.hub_not_found", { path: "/hub" }), () => null];
    const ponte = installaPonte({
      "plugin:dialog|open": () => "/srv/hub",
      "plugin:dialog|save": () => "/p/copia.quorvel",
      sync_clona: (a) => risposte.shift()!(a),
      sessione: () => ({ percorso: "/p/copia.quorvel", attore: null, modificheNonSalvate: 0 }),
      preferenze: () => ({ lingua: "en", libreria: null, recenti: [], tema: "system" }),
    });
    let chiuso = false;
    render(<DialogoClona aperto onChiudi={() => (chiuso = true)} />);
    expect(screen.getByTestId("clone-submit")).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByTestId("clone-choose-hub"));
    await waitFor(() => expect(screen.getByTestId("clone-hub-path").textContent).toBe("/srv/hub"));
    fireEvent.click(screen.getByTestId("clone-choose-destination"));
    await waitFor(() => expect(screen.getByTestId("clone-submit")).toHaveProperty("disabled", false));
    fireEvent.click(screen.getByTestId("clone-submit"));
    await waitFor(() => expect(screen.getByTestId("clone-error").textContent).toBe("No hub in the folder /hub."));
    expect(chiuso).toBe(false);
    fireEvent.click(screen.getByTestId("clone-submit"));
    await waitFor(() => expect(usaSessione.getState().percorso).toBe("/p/copia.quorvel"));
    expect(chiuso).toBe(true);
    const richieste = ponte.richieste.map((r) => [r.comando, r.argomenti]);
    expect(richieste.slice(0, 2)).toEqual([
      ["plugin:dialog|open", { title: "Choose the hub folder", multiple: false, directory: true }],
      ["plugin:dialog|save", { title: "Save the cloned project as", defaultPath: "hub.quorvel", filters: [{ name: "Quorvel", extensions: ["quorvel"] }] }],
    ]);
    expect(richieste.filter(([c]) => c === "sync_clona").map(([, a]) => a)).toEqual([
      { cartella: "/srv/hub", destinazione: "/p/copia.quorvel" },
      { cartella: "/srv/hub", destinazione: "/p/copia.quorvel" },
    ]);
  });
});
