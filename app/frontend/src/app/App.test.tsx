// Start-up of the main window: the state it lands in, the language it starts in, and a start that fails.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { azzeraNegozi } from "../test/negozi";
import { installaPonte, rifiuta, togliPonte } from "../test/ponteFinto";
import { Applicazione } from "./App";

const prefs = (lingua: string) => ({ lingua, libreria: null, recenti: ["/p/U100.quorvel"], tema: "system" });

beforeEach(azzeraNegozi);
afterEach(() => {
  cleanup();
  togliPonte();
});

describe("Applicazione", () => {
  it("loads in English, then shows the start screen in the stored language", async () => {
    installaPonte({
      preferenze: () => prefs("it"),
      sessione: () => ({ percorso: null, attore: null, modificheNonSalvate: 0 }),
    });
    render(<Applicazione />);
    expect(screen.getByTestId("loading").textContent).toBe("Loading…");
    expect(await screen.findByTestId("start-screen")).toBeTruthy();
    expect(screen.getByTestId("home-new-project").textContent).toBe("Nuovo progetto");
    expect(screen.getByTestId("recent-project").textContent).toContain("U100.quorvel");
  });

  it("shows the sign-in screen for an open project without a user", async () => {
    installaPonte({
      preferenze: () => prefs("en"),
      sessione: () => ({ percorso: "/p/U100.quorvel", attore: null, modificheNonSalvate: 0 }),
    });
    render(<Applicazione />);
    expect((await screen.findByTestId("sign-in-project-file")).textContent).toBe("U100.quorvel");
  });

  it("says why when the start fails instead of loading for ever", async () => {
    installaPonte({
      preferenze: () => prefs("en"),
      sessione: rifiuta("io.error", { detail: "permission denied" }),
    });
    render(<Applicazione />);
    const testo = await screen.findByTestId("start-failed-text");
    expect(testo.textContent).toBe("File system error: permission denied");
    expect(screen.queryByTestId("loading")).toBeNull();
  });
});
