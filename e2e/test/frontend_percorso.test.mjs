// The first screens of the real program, walked as a user walks them: a new project (Create only with a name
// and a code), sign-in (a wrong password keeps the fields and shows the error line), the first sign-in with the
// initial password (the account named, a new password required before the program opens), the header's unsaved-change
// count through a change and a saved version, Italian navigation labels, change of password (a mismatch, then a
// real change), a new user with roles and the refusal to remove the last administrator, signing out, closing the
// project, the open dialog, and opening the project again from the recent list. A journal left at the new
// project's name keeps the project from being made until it is gone. Screenshots of the start screen, sign-in and the shell are
// kept in the build folder.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import { avvia, chiudi, inPagina } from "../lib/ambiente.mjs";
import { salvaVersione } from "../lib/progetto.mjs";
import {
  ATTESA, attendiAssente, attendiTesto, clicca, conta, elemento, erroriConsole, fotografa, perId, premi, scegli, scrivi, spunta,
  testo, testoDi, trovaTutti, valore,
} from "../lib/pagina.mjs";

// Set explicitly so the test does not depend on the program's default.
const PASSWORD_ADMIN = "e2e-Iniziale-2026";
const PASSWORD_PROPRIA = "e2e-Propria-2026";
const PASSWORD_NUOVA = "e2e-Cambiata-2026";

// The unsaved-change count in the header, or 0 when the header shows none; it must agree with the status line.
async function modificheNonSalvate(d) {
  const pillole = await d.findElements(perId("unsaved-count"));
  const stato = await testo(d, "status-unsaved");
  if (pillole.length === 0) {
    assert.equal(stato, "All changes saved in a version");
    return 0;
  }
  const n = Number(await testoDi(d, pillole[0]));
  assert.ok(Number.isInteger(n) && n > 0, `unsaved count ${n}`);
  assert.equal(stato, n === 1 ? "1 unsaved change" : `${n} unsaved changes`);
  return n;
}

async function accedi(d, uid, password) {
  await scrivi(d, "login-user", uid);
  await scrivi(d, "login-password", password);
  await clicca(d, "login-submit");
}

describe("start screen, sign-in and the application shell", { timeout: 240_000 }, () => {
  let r;
  let progetto;
  before(async () => {
    r = await avvia({ programma: "QRV_BIN", ambiente: { QRV_INITIAL_ADMIN_PASSWORD: PASSWORD_ADMIN } });
    // A blank and a letter outside ASCII in the name, as users' folders have them.
    progetto = path.join(r.cartella, "Impianto Nord è.quorvel");
    // The first answer meets a journal left at the project's name, the second the same name once it is gone.
    r.scriviDialoghi({ save: [progetto, progetto] });
  });
  after(async () => chiudi(r));

  test("a new project: Create stays disabled until name and code are more than blanks", async () => {
    const d = r.driver;
    await attendiTesto(d, "recent-projects", /No recent projects\./);
    await fotografa(d, "frontend-avvio");
    await clicca(d, "home-new-project");
    await elemento(d, "new-project-dialog");
    const crea = await elemento(d, "new-project-create");
    assert.equal(await crea.isEnabled(), false, "Create is enabled on an empty form");
    await scrivi(d, "new-project-name", "   ");
    await scrivi(d, "new-project-projectCode", "  ");
    assert.equal(await crea.isEnabled(), false, "Create is enabled with blank name and code");
    await scrivi(d, "new-project-name", "Impianto Nord");
    assert.equal(await crea.isEnabled(), false, "Create is enabled without a code");
    await scrivi(d, "new-project-projectCode", "IN-01");
    await scrivi(d, "new-project-client", "Cliente Sud");
    await d.wait(() => crea.isEnabled(), ATTESA, "Create stayed disabled with a name and a code");
    // A journal that a killed writer left at the name: the project is not made beside it, the dialog says why.
    const giornale = `${progetto}-journal`;
    fs.writeFileSync(giornale, Buffer.concat([Buffer.from("d9d505f920a163d7", "hex"), Buffer.alloc(4088)]));
    await premi(d, crea, "Create");
    await attendiTesto(
      d,
      "new-project-error",
      `${giornale} is the journal of an earlier database file, left by a program that stopped while writing it. No new ` +
        "file is made beside it, because SQLite would roll the journal into the new file when it is first opened. Move the " +
        "journal away (it may belong to a file that was moved elsewhere) or choose another name.",
    );
    await fotografa(d, "frontend-nuovo-progetto-giornale");
    assert.equal(fs.existsSync(progetto), false, "the project was made beside the journal");
    fs.rmSync(giornale);
    await d.wait(() => crea.isEnabled(), ATTESA, "Create stayed disabled after the refusal");
    await premi(d, crea, "Create");
    // The new project opens on the sign-in screen, which shows the file's name.
    await attendiTesto(d, "sign-in-project-file", "Impianto Nord è.quorvel");
    await attendiAssente(d, "new-project-dialog");
  });

  test("sign-in: a wrong password shows the error line and keeps the fields", async () => {
    const d = r.driver;
    await accedi(d, "admin", "not-the-password");
    await attendiTesto(d, "login-error", "Invalid user ID or password.");
    assert.equal(await valore(d, "login-user"), "admin");
    assert.equal(await valore(d, "login-password"), "not-the-password");
    await fotografa(d, "frontend-accesso");
  });

  test("first sign-in: the screen names the account, the initial password must be replaced before the program opens", async () => {
    const d = r.driver;
    await attendiTesto(d, "sign-in-initial-admin", /user ID is “admin”.*user manual, section “First start”/);
    await scrivi(d, "login-password", PASSWORD_ADMIN);
    await clicca(d, "login-submit");
    // Only the change of password is offered; its other way out signs out.
    await elemento(d, "initial-password-screen");
    await attendiTesto(d, "password-initial-hint", /You signed in with the initial password/);
    assert.equal(await conta(d, perId("app-shell")), 0, "the program opened with the initial password");
    await fotografa(d, "frontend-password-iniziale");
    await attendiTesto(d, "password-cancel", "Sign out");
    await clicca(d, "password-cancel");
    await elemento(d, "sign-in-screen");
    await attendiAssente(d, "initial-password-screen");

    await accedi(d, "admin", PASSWORD_ADMIN);
    await elemento(d, "initial-password-screen");
    await scrivi(d, "password-current", PASSWORD_ADMIN);
    await scrivi(d, "password-new", PASSWORD_PROPRIA);
    await scrivi(d, "password-confirm", PASSWORD_PROPRIA);
    await clicca(d, "password-save");
    await elemento(d, "app-shell");
    await elemento(d, "dashboard-screen");
    await attendiAssente(d, "initial-password-screen");
    await attendiTesto(d, "header-user", "Administrator");
    await attendiTesto(d, "header-project-file", "Impianto Nord è.quorvel");
    await attendiTesto(d, "status-user", "admin · Administrator");
  });

  test("the unsaved-change count follows a saved version and a change", async () => {
    const d = r.driver;
    // The new file's administrator account is itself an unsaved change.
    await d.wait(async () => (await conta(d, perId("unsaved-count"))) > 0, ATTESA, "a new project shows no unsaved change");
    assert.ok((await modificheNonSalvate(d)) > 0);
    await fotografa(d, "frontend-struttura");
    await salvaVersione(d, "Prima versione");
    assert.equal(await modificheNonSalvate(d), 0);
    await elemento(d, "toast-ok");

    // A change: a new user with two roles appears in the list and counts as unsaved.
    await clicca(d, "nav-users");
    await elemento(d, "users-screen");
    await clicca(d, "users-new");
    await elemento(d, "user-dialog");
    await scrivi(d, "user-uid", "mrossi");
    await scrivi(d, "user-nome", "Maria Rossi");
    await spunta(d, "user-role-team_member", true);
    await spunta(d, "user-role-safety_engineer", true);
    await scrivi(d, "user-password", "e2e-Utente-2026");
    await clicca(d, "user-save");
    await attendiAssente(d, "user-dialog");
    const nuova = await d.wait(async () => {
      const righe = await trovaTutti(d, By.css('[data-testid="users-row"][data-uid="mrossi"]'));
      return righe[0] ?? false;
    }, ATTESA, "the new user is not in the list");
    const celle = await nuova.findElements(By.css("td"));
    assert.equal(await testoDi(d, celle[1]), "Maria Rossi");
    assert.deepEqual((await testoDi(d, celle[2])).split(/\s*\n\s*|\s{2,}/).filter(Boolean).sort(), ["Safety engineer", "Team member"]);
    assert.equal(await testoDi(d, celle[3]), "Yes");
    await d.wait(async () => (await conta(d, perId("unsaved-count"))) > 0, ATTESA, "the new user is not counted as unsaved");
    assert.ok((await modificheNonSalvate(d)) > 0);
    await salvaVersione(d, "Nuovo utente");
    assert.equal(await modificheNonSalvate(d), 0);
  });

  test("the last administrator cannot lose the role: the form shows the refusal and stays open", async () => {
    const d = r.driver;
    const admin = await d.findElement(By.css('[data-testid="users-row"][data-uid="admin"] td'));
    await premi(d, admin, "the administrator's row");
    await elemento(d, "user-form");
    await spunta(d, "user-role-team_member", true);
    await spunta(d, "user-role-amministratore", false);
    await clicca(d, "user-save");
    await attendiTesto(d, "user-error", "At least one active administrator is required.");
    await elemento(d, "user-dialog");
    await clicca(d, "user-cancel");
    await attendiAssente(d, "user-dialog");
    assert.equal(await modificheNonSalvate(d), 0, "a refused change was counted");
  });

  test("switching to Italian changes the navigation labels, and back", async () => {
    const d = r.driver;
    const etichette = async () => [await testo(d, "nav-dashboard"), await testo(d, "nav-users"), await testo(d, "nav-versions")];
    assert.deepEqual(await etichette(), ["Dashboard", "Users", "Version history"]);
    await scegli(d, "language-select", "it");
    await attendiTesto(d, "nav-dashboard", "Cruscotto");
    assert.deepEqual(await etichette(), ["Cruscotto", "Utenti", "Cronologia versioni"]);
    await attendiTesto(d, "status-unsaved", "Tutte le modifiche sono salvate in una versione");
    await fotografa(d, "frontend-struttura-it");
    await scegli(d, "language-select", "en");
    await attendiTesto(d, "nav-dashboard", "Dashboard");
  });

  test("the dark theme applies to the page and is kept as a preference", async () => {
    const d = r.driver;
    const tema = async () => (await inPagina(d, () => document.documentElement.getAttribute("data-theme"))).valore;
    const preferenza = async () => (await inPagina(d, () => window.__QUORVEL__.invoke("preferenze", {}))).valore.tema;
    await scegli(d, "theme-select", "dark");
    await d.wait(async () => (await tema()) === "dark", ATTESA, "the page did not turn dark");
    await d.wait(async () => (await preferenza()) === "dark", ATTESA, "the preference was not stored");
    await clicca(d, "nav-dashboard");
    await elemento(d, "dashboard-tile-hazards");
    await fotografa(d, "frontend-struttura-scura");
    await scegli(d, "theme-select", "light");
    await d.wait(async () => (await tema()) === "light", ATTESA, "the page did not turn light");
    assert.equal(await preferenza(), "light");
  });

  test("change of password: a mismatch is refused in the dialog, cancelling empties it, a real change holds", async () => {
    const d = r.driver;
    await clicca(d, "change-password-button");
    await elemento(d, "password-dialog");
    await scrivi(d, "password-current", PASSWORD_PROPRIA);
    await scrivi(d, "password-new", PASSWORD_NUOVA);
    await scrivi(d, "password-confirm", PASSWORD_NUOVA + "x");
    await clicca(d, "password-save");
    await attendiTesto(d, "password-error", "The passwords do not match.");
    await elemento(d, "password-dialog");
    await clicca(d, "password-cancel");
    await attendiAssente(d, "password-dialog");

    await clicca(d, "change-password-button");
    for (const id of ["password-current", "password-new", "password-confirm"]) assert.equal(await valore(d, id), "", `${id} kept its text`);
    assert.equal(await testo(d, "password-error"), "", "the error line stayed");
    await scrivi(d, "password-current", PASSWORD_PROPRIA);
    await scrivi(d, "password-new", PASSWORD_NUOVA);
    await scrivi(d, "password-confirm", PASSWORD_NUOVA);
    await clicca(d, "password-save");
    await attendiAssente(d, "password-dialog");
    await attendiTesto(d, "toasts", /Password changed\./);
  });

  test("sign out, sign in with the new password (by Enter), close the project", async () => {
    const d = r.driver;
    await clicca(d, "logout-button");
    await elemento(d, "sign-in-screen");
    await attendiAssente(d, "app-shell");
    await accedi(d, "admin", PASSWORD_PROPRIA);
    await attendiTesto(d, "login-error", "Invalid user ID or password.");
    // No longer the initial password: the sign-in screen no longer points to it.
    assert.equal(await conta(d, perId("sign-in-initial-admin")), 0);
    // Enter in the password field signs in as the button does.
    await scrivi(d, "login-password", PASSWORD_NUOVA);
    await (await elemento(d, "login-password")).sendKeys(Key.ENTER);
    await elemento(d, "app-shell");
    // Closed from another screen: the dashboard it returns to must not load against the closed project.
    await clicca(d, "nav-hazards");
    await clicca(d, "close-project-button");
    await elemento(d, "start-screen");
    await new Promise((x) => setTimeout(x, 1000));
    assert.equal((await d.findElements(perId("toast-error"))).length, 0, "closing the project raised error toasts");
  });

  test("the open dialog: cancelled it does nothing, a missing file shows the error toast", async () => {
    const d = r.driver;
    const mancante = path.join(r.cartella, "manca.quorvel");
    r.scriviDialoghi({ save: [progetto], open: [null, mancante] });
    await clicca(d, "home-open-project");
    await clicca(d, "home-open-project");
    await attendiTesto(d, "toast-error", `File not found: ${mancante}`);
    assert.equal((await d.findElements(perId("toast-error"))).length, 1, "the cancelled dialog raised an error too");
    await elemento(d, "start-screen");
  });

  test("the project opens again from the recent list; a user without the administrator role sees no users entry", async () => {
    const d = r.driver;
    const voce = await d.wait(async () => {
      const voci = await trovaTutti(d, perId("recent-project"));
      return voci.length === 1 ? voci[0] : false;
    }, ATTESA, "the recent list does not hold the one project");
    assert.equal(await voce.getAttribute("data-path"), progetto);
    await premi(d, voce, "the recent project");
    await attendiTesto(d, "sign-in-project-file", "Impianto Nord è.quorvel");
    await accedi(d, "mrossi", "e2e-Utente-2026");
    await elemento(d, "app-shell");
    await attendiTesto(d, "header-user", "Maria Rossi");
    await elemento(d, "nav-dashboard");
    assert.equal((await d.findElements(perId("nav-users"))).length, 0, "a non-administrator sees the users entry");
    await clicca(d, "logout-button");
    await clicca(d, "login-close-project");
    await elemento(d, "start-screen");
  });

  test("the pages logged no error and no refusal of the content policy", () => {
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
