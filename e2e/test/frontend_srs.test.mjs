// The SRS screen in the real window on a project prepared through qrv-invoke: an SRS created from a SIF with
// "every SIF already has an SRS" after it, Use target, the prefill disabled while unsaved, an approved SRS
// read-only with only implement, an open comment preset to resolved, and an attachment added and exported.
// Screenshots: frontend-srs-specifica.png, frontend-srs-approvata.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { By } from "selenium-webdriver";
import {
  attendiAssente, attendiAvviso, attendiTesto, clicca, cliccaRiga, elemento, erroriConsole, fotografa, scegli, scrivi, testo,
} from "../lib/pagina.mjs";
import { avviaSuProgetto, crea } from "../lib/progetto.mjs";

const cartellaFile = fs.mkdtempSync(path.join(os.tmpdir(), "qrv-e2e-srs-"));
const allegato = path.join(cartellaFile, "loop-diagram.txt");
fs.writeFileSync(allegato, "loop diagram\n");

describe("SRS screen", { timeout: 280_000 }, () => {
  let r;
  let ferma;
  before(async () => {
    ({ r, ferma } = await avviaSuProgetto("U330", [
      crea("sif", { sif_id: "SIF001", title: "High pressure trip", sil_target: 2, demand_mode: "low" }),
      crea("sif", { sif_id: "SIF002", title: "Low level trip", sil_target: 1, demand_mode: "low" }),
      { cmd: "srs_crea_da_sif", args: { sifId: 2, lingua: "en", dati: null } },
      { cmd: "srs_transizione", args: { id: 1, azione: "submit_review", commenti: null } },
      { cmd: "srs_transizione", args: { id: 1, azione: "approve", commenti: "ok" } },
    ]));
  });
  after(async () => {
    await ferma?.();
    fs.rmSync(cartellaFile, { recursive: true, force: true });
  });

  // The specification form is long: its controls are brought into sight before they are used.
  const inVista = async (d, id) => d.executeScript("arguments[0].scrollIntoView({block: 'center'})", await elemento(d, id));
  const dialoghi = { open: [], save: [], confirm: [] };
  const rispondi = (tipo, valore) => {
    dialoghi[tipo].push(valore);
    r.scriviDialoghi(dialoghi);
  };

  test("an SRS made from the last SIF without one; then every SIF has one", async () => {
    const d = r.driver;
    await clicca(d, "nav-srs");
    await clicca(d, "srs-create");
    await scegli(d, "srs-create-sif", "1");
    await clicca(d, "srs-create-confirm");
    await attendiAvviso(d, /^SRS \S+ created\.$/);
    await elemento(d, "srs-specification");
    await clicca(d, "srs-create");
    await attendiTesto(d, "srs-no-sif", "Every SIF already has an SRS.");
    await clicca(d, "srs-create-cancel");
  });

  test("Use target copies the chosen SIL's target; the prefill waits for a save", async () => {
    const d = r.driver;
    await attendiAssente(d, "srs-create-dialog");
    await inVista(d, "field-srs-sil_requirement");
    await scegli(d, "field-srs-sil_requirement", "3");
    await inVista(d, "srs-use-target");
    await clicca(d, "srs-use-target");
    await attendiAssente(d, "srs-use-target");
    assert.equal(await (await elemento(d, "srs-prefill")).isEnabled(), false);
    await fotografa(d, "frontend-srs-specifica");
    await inVista(d, "entity-save-srs");
    await clicca(d, "entity-save-srs");
    await attendiAvviso(d, /^Saved as revision \S+\.$|^Saved$/);
    await d.wait(async () => (await elemento(d, "srs-prefill")).isEnabled(), 30_000, "the prefill stayed disabled after saving");
  });

  test("an open comment is preset to resolved; an attachment is added and exported", async () => {
    const d = r.driver;
    await clicca(d, "tab-srs-comments");
    await clicca(d, "entity-new-srs_comment");
    await scrivi(d, "field-srs_comment-comment", "Check the trip point");
    await clicca(d, "entity-save-srs_comment");
    await elemento(d, "srs-comment-resolve");
    await clicca(d, "srs-comment-resolve");
    assert.equal(await (await elemento(d, "srs-resolve-status")).getAttribute("value"), "resolved");
    await clicca(d, "srs-resolve-dialog-cancel");
    await clicca(d, "dialog-close");

    await clicca(d, "tab-srs-attachments");
    await clicca(d, "srs-attachment-add");
    await scrivi(d, "field-srs_attachment-title", "Loop diagram");
    rispondi("open", allegato);
    await clicca(d, "srs-attachment-choose");
    await attendiTesto(d, "srs-attachment-file", "loop-diagram.txt");
    await clicca(d, "srs-attachment-new-confirm");
    await cliccaRiga(d, "srs_attachment", "Loop diagram");
    const copia = path.join(cartellaFile, "copy.txt");
    rispondi("save", copia);
    await clicca(d, "srs-attachment-export");
    await attendiAvviso(d, "File saved.");
    assert.deepEqual(fs.readFileSync(copia), fs.readFileSync(allegato));
    await clicca(d, "dialog-close");
  });

  test("an approved SRS is read-only with only implement", async () => {
    const d = r.driver;
    await clicca(d, "srs-close");
    await cliccaRiga(d, "srs", "Low level trip");
    await elemento(d, "srs-not-editable");
    const azioni = await d.findElements(By.css('[data-testid^="srs-action-"]'));
    assert.deepEqual(await Promise.all(azioni.map((b) => b.getAttribute("data-testid"))), ["srs-action-implement"]);
    assert.equal((await d.findElements(By.css('[data-testid="entity-save-srs"]'))).length, 0);
    assert.match(await testo(d, "srs-panel-title"), /SIF002/);
    await fotografa(d, "frontend-srs-approvata");
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
