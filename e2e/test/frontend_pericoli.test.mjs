// The generic entity screens in the real window, on the hazard register: a hazard without its required fields
// shows the core's refusal in the form with the input kept, then saves with the derived risk level and target
// SIL read-only; its history after a saved version; Delete asks first (Cancel keeps the row, OK deletes it).
// Screenshot: frontend-pericoli.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import {
  attendiAssente, attendiTesto, attributo, clicca, elemento, erroriConsole, fotografa, perId, scegli, scrivi, valore,
} from "../lib/pagina.mjs";
import { avviaSuProgetto, salvaVersione } from "../lib/progetto.mjs";

describe("hazard register through the generic list and form", { timeout: 240_000 }, () => {
  let r;
  let ferma;
  before(async () => {
    ({ r, ferma } = await avviaSuProgetto("U100"));
  });
  after(async () => ferma?.());

  test("a hazard missing required fields shows the core's error and keeps the input, then saves with derived values", async () => {
    const d = r.driver;
    await clicca(d, "nav-hazards");
    await attendiTesto(d, "page-title", "Hazard register");
    await attendiTesto(d, "entity-empty", "No items yet.");
    await clicca(d, "entity-new-hazard");
    await scrivi(d, "field-hazard-hazard_id", "HZ001");
    await scrivi(d, "field-hazard-title", "Gas leak at the compressor seal");
    assert.equal(await valore(d, "field-hazard-status"), "draft");
    await clicca(d, "entity-save-hazard");
    await attendiTesto(d, "entity-error-hazard", "Required field: severity");
    assert.equal(await valore(d, "field-hazard-hazard_id"), "HZ001");
    assert.equal(await valore(d, "field-hazard-title"), "Gas leak at the compressor seal");

    await scegli(d, "field-hazard-severity", "4");
    await scegli(d, "field-hazard-likelihood", "3");
    await clicca(d, "entity-save-hazard");
    await attendiTesto(d, "toast-ok", "Saved");
    await attendiTesto(d, "entity-detail-title-hazard", "HZ001 — Gas leak at the compressor seal");
    await d.wait(async () => (await attributo(d, "field-hazard-risk_level", "value")) === "high", 30_000, "the derived risk level did not arrive");
    assert.equal(await valore(d, "field-hazard-sil_target"), "2");
    assert.equal(await (await elemento(d, "field-hazard-risk_level")).isEnabled(), false);
    assert.equal(await (await elemento(d, "field-hazard-sil_target")).isEnabled(), false);
    assert.equal(await attendiTesto(d, "entity-error-hazard", ""), "");
    const righe = await d.findElements(perId("entity-row"));
    assert.equal(righe.length, 1);
    await fotografa(d, "frontend-pericoli");
  });

  test("the history of the hazard after a saved version", async () => {
    const d = r.driver;
    await salvaVersione(d, "Hazard register");
    await clicca(d, "entity-history-hazard");
    await elemento(d, "history-dialog");
    const commit = await elemento(d, "history-commit");
    const testo = await d.executeScript("return arguments[0].innerText;", commit);
    assert.match(testo, /Administrator/);
    assert.match(testo, /created/);
    assert.match(testo, /HZ001/);
    await clicca(d, "dialog-close");
    await attendiAssente(d, "history-dialog");
  });

  test("Delete asks first: Cancel keeps the hazard, OK deletes it", async () => {
    const d = r.driver;
    r.scriviDialoghi({ confirm: [false, true] });
    await clicca(d, "entity-delete-hazard");
    // A round trip through the core after the answer: a delete wrongly sent on Cancel would have reached it first.
    await clicca(d, "entity-history-hazard");
    await elemento(d, "history-commit");
    await clicca(d, "dialog-close");
    await attendiAssente(d, "history-dialog");
    assert.equal((await d.findElements(By.css('[data-testid="entity-row"].selezionata'))).length, 1);
    await elemento(d, "entity-detail-hazard");
    await clicca(d, "entity-delete-hazard");
    await attendiTesto(d, "entity-empty", "No items yet.");
    await attendiAssente(d, "entity-detail-hazard");
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
