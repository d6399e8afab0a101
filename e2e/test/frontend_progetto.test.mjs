// The project group's screens in the real window: project data saved and exported as U100-copy.quorvel, a
// copy that opens with the change in it; a saved version listed with its commits; the settings tables
// read-only for a safety engineer where only administrators write, shown in Italian; dates shown and typed
// day/month/year in both languages, an empty one empty. Screenshots: frontend-progetto.png,
// frontend-versioni.png, frontend-impostazioni-it.png, frontend-progetto-it.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { Key } from "selenium-webdriver";
import {
  attendiAvviso, attendiTesto, attributo, clicca, cliccaRiga, elemento, erroriConsole, fotografa, perId, scegli, scrivi, testo,
  trovaConTesto, valore,
} from "../lib/pagina.mjs";
import {
  PASSWORD_ADMIN, avviaSuProgetto, cambiaUtente, crea, invoca, salvaVersione, utente,
} from "../lib/progetto.mjs";

const PASSWORD_SARA = "e2e-Sara-2026";

describe("project data, version history and settings", { timeout: 240_000 }, () => {
  let r;
  let progetto;
  let ferma;
  before(async () => {
    ({ r, progetto, ferma } = await avviaSuProgetto("U100", [
      utente("sara", "Sara Neri", ["safety_engineer"], PASSWORD_SARA),
      { cmd: "entita_aggiorna", args: { tabella: "project", id: 1, dati: { start_date: "2026-12-15" } } },
      crea("setting", { config_type: "general", key: "units", value: "SI", is_active: 1 }),
    ]));
  });
  after(async () => ferma?.());

  test("project data is saved, and its copy U100-copy.quorvel opens with the change", async () => {
    const d = r.driver;
    await clicca(d, "nav-projectInfo");
    await attendiTesto(d, "page-title", "Project data");
    await scrivi(d, "field-project-client", "Nordic Gas AS");
    // Dates read day/month/year; an empty one stays empty, and text that is no date (month first) is refused.
    assert.equal(await valore(d, "field-project-start_date"), "15/12/2026");
    assert.equal(await valore(d, "field-project-actual_completion_date"), "");
    assert.equal(await attributo(d, "field-project-actual_completion_date", "placeholder"), "dd/mm/yyyy");
    await scrivi(d, "field-project-actual_completion_date", "12/31/2026");
    await (await elemento(d, "field-project-actual_completion_date")).sendKeys(Key.TAB);
    await attendiTesto(d, "field-project-actual_completion_date-error", "“12/31/2026” is not a date: type it as dd/mm/yyyy.");
    assert.equal(await valore(d, "field-project-actual_completion_date"), "");
    await scrivi(d, "field-project-target_completion_date", "30/06/2027");
    await clicca(d, "entity-save-project");
    await attendiAvviso(d, "Saved");
    await fotografa(d, "frontend-progetto");
    const copia = path.join(progetto.cartella, "U100-copy.quorvel");
    r.scriviDialoghi({ save: [copia] });
    await clicca(d, "project-export-copy");
    await attendiAvviso(d, "Project copy saved.");
    const [, , righe] = invoca(path.join(progetto.cartella, "config-copia"), [
      { cmd: "progetto_apri", args: { percorso: copia } },
      { cmd: "accedi", args: { uid: "admin", password: PASSWORD_ADMIN } },
      { cmd: "entita_elenco", args: { tabella: "project" } },
    ]);
    assert.equal(righe[0].client, "Nordic Gas AS");
    assert.deepEqual([righe[0].start_date, righe[0].target_completion_date, righe[0].actual_completion_date], ["2026-12-15", "2027-06-30", null]);
    assert.equal(righe[0].project_code, "U100");
  });

  test("a saved version is listed at the top with its commits", async () => {
    const d = r.driver;
    await salvaVersione(d, "Client renamed");
    await clicca(d, "nav-versions");
    await attendiTesto(d, "version-message", "Client renamed");
    await attendiTesto(d, "version-badge", "Local");
    await clicca(d, "version-entry");
    await elemento(d, "version-detail");
    const commit = await d.wait(() => trovaConTesto(d, perId("history-entity"), /^Project/), 30_000, "no commit of the project row");
    assert.ok(commit);
    await fotografa(d, "frontend-versioni");
  });

  test("a safety engineer sees the LOPA targets and system settings without New, Save or Delete, in Italian", async () => {
    const d = r.driver;
    await cambiaUtente(d, "sara", PASSWORD_SARA);
    await scegli(d, "language-select", "it");
    await clicca(d, "nav-settings");
    await attendiTesto(d, "page-title", "Impostazioni");
    await elemento(d, "entity-new-hazard_category");
    for (const [scheda, tabella, riga] of [["lopaTargets", "lopa_target_frequency", "1 – "], ["systemSettings", "setting", "units"]]) {
      await clicca(d, `tab-${scheda}`);
      await cliccaRiga(d, tabella, riga);
      await elemento(d, `entity-dialog-${tabella}`);
      assert.equal((await d.findElements(perId(`entity-save-${tabella}`))).length, 0);
      assert.equal((await d.findElements(perId(`entity-delete-${tabella}`))).length, 0);
      assert.equal((await d.findElements(perId(`entity-new-${tabella}`))).length, 0);
      if (scheda === "systemSettings") await fotografa(d, "frontend-impostazioni-it");
      await clicca(d, "dialog-close");
    }
    assert.equal(await testo(d, "status-user"), "sara · Safety engineer");

    // In Italian too a date reads day/month/year, and an empty one shows only the form to type.
    await clicca(d, "nav-projectInfo");
    await attendiTesto(d, "page-title", "Dati di progetto");
    await d.wait(async () => (await valore(d, "field-project-start_date")) === "15/12/2026", 30_000, "the start date is not 15/12/2026");
    assert.equal(await valore(d, "field-project-actual_completion_date"), "");
    assert.equal(await attributo(d, "field-project-actual_completion_date", "placeholder"), "gg/mm/aaaa");
    await fotografa(d, "frontend-progetto-it");
    await scegli(d, "language-select", "en");
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
