// Start screen, sign-in and users screen: what they send, and how they keep the input on a refusal.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { Utente } from "../comandi/tipi";
import { usaLingua } from "../i18n/lingua";
import { usaSessione } from "../stato/sessione";
import { usaAvvisi } from "../stato/avvisi";
import { azzeraNegozi } from "../test/negozi";
import { installaPonte, rifiuta, togliPonte } from "../test/ponteFinto";
import { SchermataAccesso } from "./accesso/SchermataAccesso";
import { SchermataIniziale } from "./iniziale/SchermataIniziale";
import { SchermataUtenti } from "./utenti/SchermataUtenti";

const prefs = { lingua: "en", libreria: null, recenti: ["/p/vecchio.quorvel"], tema: "system" };

beforeEach(() => {
  azzeraNegozi();
  usaSessione.setState({ pronto: true, preferenze: prefs });
});
afterEach(() => {
  cleanup();
  togliPonte();
});

const valore = (id: string) => (screen.getByTestId(id) as HTMLInputElement).value;
const scrivi = (id: string, v: string) => fireEvent.change(screen.getByTestId(id), { target: { value: v } });
const disabilitato = (id: string) => (screen.getByTestId(id) as HTMLButtonElement).disabled;

describe("new project", () => {
  it("offers Create only with a name and a code beyond blanks, and keeps the form when reopened", () => {
    installaPonte({});
    render(<SchermataIniziale />);
    fireEvent.click(screen.getByTestId("home-new-project"));
    expect(disabilitato("new-project-create")).toBe(true);
    scrivi("new-project-name", "Unità 100");
    scrivi("new-project-projectCode", "   ");
    expect(disabilitato("new-project-create")).toBe(true);
    scrivi("new-project-projectCode", " U100 ");
    expect(disabilitato("new-project-create")).toBe(false);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByTestId("new-project-dialog")).toBeNull();
    fireEvent.click(screen.getByTestId("home-new-project"));
    expect(valore("new-project-name")).toBe("Unità 100");
    expect(valore("new-project-projectCode")).toBe(" U100 ");
  });

  it("sends nothing when the save dialog is cancelled, and the form as typed when a path is chosen", async () => {
    let percorso: string | null = null;
    const ponte = installaPonte({
      "plugin:dialog|save": () => percorso,
      progetto_crea: () => null,
      sessione: () => ({ percorso: "/p/U100.quorvel", attore: null, modificheNonSalvate: 0 }),
      preferenze: () => prefs,
    });
    render(<SchermataIniziale />);
    fireEvent.click(screen.getByTestId("home-new-project"));
    scrivi("new-project-name", "Unità 100");
    scrivi("new-project-projectCode", " U100 ");
    fireEvent.click(screen.getByTestId("new-project-create"));
    await waitFor(() => expect(disabilitato("new-project-create")).toBe(false));
    expect(ponte.richieste.map((r) => r.comando)).toEqual(["plugin:dialog|save"]);
    expect(ponte.richieste[0].argomenti).toMatchObject({ defaultPath: " U100 .quorvel" });
    expect(screen.getByTestId("new-project-dialog")).toBeTruthy();

    percorso = "/p/U100";
    fireEvent.click(screen.getByTestId("new-project-create"));
    await waitFor(() => expect(usaSessione.getState().percorso).toBe("/p/U100.quorvel"));
    const crea = ponte.richieste.find((r) => r.comando === "progetto_crea")!;
    expect(crea.argomenti).toEqual({
      percorso: "/p/U100",
      dati: { name: "Unità 100", projectCode: " U100 ", client: "", location: "", description: "", lingua: "en" },
    });
  });

  it("shows the core's refusal in the dialog and keeps the input", async () => {
    installaPonte({
      "plugin:dialog|save": () => "/p/U100.quorvel",
      progetto_crea: rifiuta("project.file_exists", { path: "/p/U100.quorvel" }),
    });
    render(<SchermataIniziale />);
    fireEvent.click(screen.getByTestId("home-new-project"));
    scrivi("new-project-name", "Unità 100");
    scrivi("new-project-projectCode", "U100");
    fireEvent.click(screen.getByTestId("new-project-create"));
    await waitFor(() => expect(screen.getByTestId("new-project-error").textContent).toBe("A file already exists at /p/U100.quorvel."));
    expect(valore("new-project-name")).toBe("Unità 100");
  });
});

describe("example project", () => {
  it("shows what was created in Italian, then leads to the sign-in of the new file, also by Escape", async () => {
    const ponte = installaPonte({
      "plugin:dialog|save": () => "/p/EX-U100-example.quorvel",
      progetto_crea_esempio: () => ({
        nomeProgetto: "Unità di compressione U100",
        utentiSenzaPassword: ["l.bianchi", "g.verdi"],
        conteggi: { sif: 6, hazard: 12, device: 1500 },
      }),
      sessione: () => ({ percorso: "/p/EX-U100-example.quorvel", attore: null, modificheNonSalvate: 0 }),
      preferenze: () => prefs,
    });
    usaLingua.setState({ lingua: "it" });
    render(<SchermataIniziale />);
    fireEvent.click(screen.getByTestId("home-example-project"));
    fireEvent.click(screen.getByTestId("example-create"));
    const esito = await screen.findByTestId("example-result");
    expect(ponte.richieste.find((r) => r.comando === "progetto_crea_esempio")!.argomenti).toEqual({
      percorso: "/p/EX-U100-example.quorvel",
      lingua: "it",
    });
    expect(esito.textContent).toContain("“Unità di compressione U100” creato");
    expect(esito.textContent).toContain("l.bianchi, g.verdi");
    const righe = Array.from(esito.querySelectorAll(".conteggio")).map((r) => r.textContent);
    expect(righe).toEqual(["Dispositivo1.500", "Pericolo12", "SIF6"]);
    expect(usaSessione.getState().percorso).toBeNull();
    fireEvent.keyDown(document, { key: "Escape" });
    await waitFor(() => expect(usaSessione.getState().percorso).toBe("/p/EX-U100-example.quorvel"));
    expect(screen.queryByTestId("example-dialog")).toBeNull();
  });
});

describe("opening", () => {
  it("reports a recent file that has gone as a toast and leaves the screen as it was", async () => {
    installaPonte({ progetto_apri: rifiuta("project.file_not_found", { path: "/p/vecchio.quorvel" }) });
    render(<SchermataIniziale />);
    fireEvent.click(screen.getByTestId("recent-project"));
    await waitFor(() => expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual(["File not found: /p/vecchio.quorvel"]));
    expect(usaSessione.getState().percorso).toBeNull();
    expect(screen.getAllByTestId("recent-project")).toHaveLength(1);
  });
});

describe("sign-in", () => {
  it("shows the refusal on its line, keeps both fields and clears the line on the next attempt", async () => {
    let risposte = 0;
    installaPonte({
      accedi: () => {
        risposte++;
        throw { key: "auth.invalid_credentials" };
      },
    });
    usaSessione.setState({ percorso: "/p/U100.quorvel" });
    render(<SchermataAccesso />);
    scrivi("login-user", "anna");
    scrivi("login-password", "sbagliata");
    fireEvent.click(screen.getByTestId("login-submit"));
    await waitFor(() => expect(screen.getByTestId("login-error").textContent).toBe("Invalid user ID or password."));
    expect([valore("login-user"), valore("login-password")]).toEqual(["anna", "sbagliata"]);
    fireEvent.submit(screen.getByTestId("login-password"));
    await waitFor(() => expect(risposte).toBe(2));
  });
});

describe("users screen", () => {
  const anna: Utente = {
    id: 1, globalUid: "g1", uid: "anna", nome: "Anna Rossi", email: "", jobTitle: "", department: "", phone: "",
    attivo: true, haPassword: true, ruoli: ["amministratore"],
  };

  it("creates a user with team member as the default role and keeps the form on a refusal", async () => {
    const ponte = installaPonte({ utenti_elenco: () => [anna], utente_crea: rifiuta("auth.password_too_short", { min: 4 }) });
    render(<SchermataUtenti />);
    await screen.findByText("Anna Rossi");
    fireEvent.click(screen.getByTestId("users-new"));
    expect((screen.getByTestId("user-role-team_member") as HTMLInputElement).checked).toBe(true);
    scrivi("user-uid", "marco");
    scrivi("user-nome", "Marco Neri");
    fireEvent.click(screen.getByTestId("user-role-safety_engineer"));
    fireEvent.click(screen.getByTestId("user-save"));
    await waitFor(() => expect(screen.getByTestId("user-error").textContent).toBe("The password must have at least 4 characters."));
    expect(valore("user-nome")).toBe("Marco Neri");
    const crea = ponte.richieste.find((r) => r.comando === "utente_crea")!;
    expect(crea.argomenti).toEqual({
      dati: { uid: "marco", nome: "Marco Neri", email: "", jobTitle: "", department: "", phone: "", attivo: true, ruoli: ["team_member", "safety_engineer"] },
      password: "",
    });
  });

  it("shows the last-administrator refusal and saves an existing user without its password", async () => {
    const ponte = installaPonte({ utenti_elenco: () => [anna], utente_aggiorna: rifiuta("user.last_admin") });
    render(<SchermataUtenti />);
    fireEvent.click(await screen.findByText("Anna Rossi"));
    fireEvent.click(screen.getByTestId("user-active"));
    scrivi("user-password", "nuovapass");
    fireEvent.click(screen.getByTestId("user-save"));
    await waitFor(() => expect(screen.getByTestId("user-error").textContent).toBe("At least one active administrator is required."));
    const aggiorna = ponte.richieste.find((r) => r.comando === "utente_aggiorna")!;
    expect(aggiorna.argomenti).toMatchObject({ id: 1, dati: { attivo: false } });
    expect(ponte.richieste.some((r) => r.comando === "utente_reimposta_password")).toBe(false);
  });
});
