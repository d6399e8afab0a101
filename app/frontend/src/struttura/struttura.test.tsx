// The application shell: role-restricted entries, the password dialog, the save-version flow and the
// language switch.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { Attore } from "../comandi/tipi";
import { usaAvvisi } from "../stato/avvisi";
import { usaSchermata } from "../stato/schermata";
import { usaSessione } from "../stato/sessione";
import { azzeraNegozi } from "../test/negozi";
import { installaPonte, ponteTabelle, rifiuta, togliPonte } from "../test/ponteFinto";
import { mappaSchermate } from "./schermate";
import { StrutturaApplicazione } from "./StrutturaApplicazione";

const attore = (ruoli: string[]): Attore => ({ id: 2, uid: "marco", nome: "Marco Neri", globalUid: "g", ruoli });
const prefs = { lingua: "en", libreria: null, recenti: [], tema: "system" };

function apriProgetto(ruoli: string[], modifiche = 0) {
  usaSessione.setState({ pronto: true, percorso: "/p/U100.quorvel", attore: attore(ruoli), modificheNonSalvate: modifiche, preferenze: prefs });
}

// The shell opens on a screen that reads only reference options (answered empty by a bridge without
// entita_elenco), so each test's bridge answers only what the test is about and looks past those loads.
const richiesteShell = (ponte: { richieste: { comando: string }[] }) => ponte.richieste.filter((r) => r.comando !== "entita_elenco");

beforeEach(() => {
  azzeraNegozi();
  usaSchermata.setState({ schermata: "excel" });
});
afterEach(() => {
  cleanup();
  togliPonte();
});

describe("users entry", () => {
  it("is never reached by a user who is not an administrator, even when left on it", async () => {
    installaPonte({ utenti_elenco: () => [] });
    usaSchermata.setState({ schermata: "users" });
    apriProgetto(["safety_engineer"]);
    render(<StrutturaApplicazione />);
    expect(screen.queryByTestId("nav-users")).toBeNull();
    expect(screen.queryByTestId("users-screen")).toBeNull();
    await waitFor(() => expect(usaSchermata.getState().schermata).toBe("dashboard"));
    expect(screen.getByTestId("dashboard-screen")).toBeTruthy();
  });

  it("is listed for an administrator and leads to the users screen", async () => {
    const ponte = installaPonte({ utenti_elenco: () => [] });
    apriProgetto(["amministratore"]);
    render(<StrutturaApplicazione />);
    fireEvent.click(screen.getByTestId("nav-users"));
    expect(await screen.findByTestId("users-screen")).toBeTruthy();
    await waitFor(() => expect(ponte.richieste.map((r) => r.comando)).toContain("utenti_elenco"));
  });

  it("shows a plain placeholder for a screen not built yet", () => {
    // Any screen may be built by now: one is taken out for the test.
    const costruisci = mappaSchermate.cybersecurity;
    delete mappaSchermate.cybersecurity;
    try {
      apriProgetto(["team_member"]);
      usaSchermata.setState({ schermata: "cybersecurity" });
      render(<StrutturaApplicazione />);
      expect(screen.getByTestId("page-title").textContent).toBe("Cybersecurity");
      expect(screen.getByTestId("screen-not-available")).toBeTruthy();
    } finally {
      mappaSchermate.cybersecurity = costruisci;
    }
  });
});

describe("navigation", () => {
  it("returns to a screen's list when its entry is chosen while one of its records is open", async () => {
    ponteTabelle({ device: [{ id: 7, manufacturer: "Acme", model: "PT-1", device_type: "input", sil_capable: 2 }] });
    apriProgetto(["safety_engineer"]);
    usaSchermata.setState({ schermata: "devices" });
    render(<StrutturaApplicazione />);
    fireEvent.click(await screen.findByTestId("entity-row"));
    expect(await screen.findByTestId("entity-detail-device")).toBeTruthy();
    fireEvent.click(screen.getByTestId("nav-devices"));
    await waitFor(() => expect(screen.queryByTestId("entity-detail-device")).toBeNull());
    expect(await screen.findByTestId("entity-row")).toBeTruthy();
  });
});

describe("help entries", () => {
  it("show the help toast when the window cannot be opened", async () => {
    installaPonte({ "plugin:window|get_all_windows": () => ["main"], "plugin:webview|create_webview_window": rifiuta("x") });
    apriProgetto(["team_member"]);
    render(<StrutturaApplicazione />);
    fireEvent.click(screen.getByTestId("nav-help-manuale"));
    await waitFor(() => expect(usaAvvisi.getState().voci.map((v) => v.tipo)).toEqual(["errore"]));
    expect(usaAvvisi.getState().voci[0].testo).toMatch(/^Unable to open the help window: /);
  });
});

describe("password dialog", () => {
  it("refuses a mismatch without a request and empties its fields when cancelled", async () => {
    const ponte = installaPonte({});
    apriProgetto(["team_member"]);
    render(<StrutturaApplicazione />);
    fireEvent.click(screen.getByTestId("change-password-button"));
    fireEvent.change(screen.getByTestId("password-current"), { target: { value: "vecchia" } });
    fireEvent.change(screen.getByTestId("password-new"), { target: { value: "nuova1" } });
    fireEvent.change(screen.getByTestId("password-confirm"), { target: { value: "nuova2" } });
    fireEvent.click(screen.getByTestId("password-save"));
    expect(screen.getByTestId("password-error").textContent).toBe("The passwords do not match.");
    expect(richiesteShell(ponte)).toEqual([]);

    fireEvent.click(screen.getByTestId("password-cancel"));
    expect(screen.queryByTestId("password-dialog")).toBeNull();
    fireEvent.click(screen.getByTestId("change-password-button"));
    for (const id of ["password-current", "password-new", "password-confirm"]) {
      expect((screen.getByTestId(id) as HTMLInputElement).value).toBe("");
    }
    expect(screen.getByTestId("password-error").textContent).toBe("");
  });

  it("shows the core's refusal on its line and keeps the input", async () => {
    installaPonte({ cambia_password: rifiuta("auth.password_too_short", { min: 4 }) });
    apriProgetto(["team_member"]);
    render(<StrutturaApplicazione />);
    fireEvent.click(screen.getByTestId("change-password-button"));
    fireEvent.change(screen.getByTestId("password-current"), { target: { value: "qexol" } });
    fireEvent.change(screen.getByTestId("password-new"), { target: { value: "abc" } });
    fireEvent.change(screen.getByTestId("password-confirm"), { target: { value: "abc" } });
    fireEvent.click(screen.getByTestId("password-save"));
    await waitFor(() =>
      expect(screen.getByTestId("password-error").textContent).toBe("The password must have at least 4 characters."),
    );
    expect((screen.getByTestId("password-new") as HTMLInputElement).value).toBe("abc");
  });
});

describe("header", () => {
  it("follows the unsaved count through a saved version", async () => {
    let modifiche = 3;
    const ponte = installaPonte({
      versione_salva: () => {
        modifiche = 0;
        return { versionUid: "v1", entitaVersionate: 3, entitaSenzaModificheNette: 0 };
      },
      sessione: () => ({ percorso: "/p/U100.quorvel", attore: attore(["team_member"]), modificheNonSalvate: modifiche }),
      preferenze: () => prefs,
    });
    apriProgetto(["team_member"], 3);
    render(<StrutturaApplicazione />);
    expect(screen.getByTestId("unsaved-count").textContent).toBe("3");
    expect(screen.getByTestId("status-unsaved").textContent).toBe("3 unsaved changes");
    fireEvent.click(screen.getByTestId("save-version-button"));
    fireEvent.change(screen.getByTestId("save-version-message"), { target: { value: "Prima revisione" } });
    fireEvent.keyDown(screen.getByTestId("save-version-message"), { key: "Enter" });
    await waitFor(() => expect(screen.queryByTestId("unsaved-count")).toBeNull());
    expect(screen.getByTestId("status-unsaved").textContent).toBe("All changes saved in a version");
    expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual(["Version saved: 3 items"]);
    expect(richiesteShell(ponte)[0]).toEqual({ comando: "versione_salva", argomenti: { messaggio: "Prima revisione" } });
    expect(usaSessione.getState().revisione).toBe(1);
  });

  it("switches the navigation and the role labels to Italian at once", async () => {
    const ponte = installaPonte({ imposta_preferenze: () => ({ ...prefs, lingua: "it" }) });
    apriProgetto(["amministratore", "team_member"]);
    render(<StrutturaApplicazione />);
    await act(async () => {
      fireEvent.change(screen.getByTestId("language-select"), { target: { value: "it" } });
    });
    expect(screen.getByTestId("nav-dashboard").textContent).toBe("Cruscotto");
    expect(screen.getByTestId("status-user").textContent).toBe("marco · Amministratore, Membro del team");
    expect(richiesteShell(ponte)).toEqual([{ comando: "imposta_preferenze", argomenti: { lingua: "it" } }]);
  });
});
