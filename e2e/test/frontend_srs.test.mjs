// The SRS screen in the real window on a project prepared through qrv-invoke: an SRS created from a SIF with
// "every SIF already has an SRS" after it, Use target, the prefill disabled while unsaved and its new-revision
// toast, the form's help and examples, an approved SRS read-only with only implement, an open comment preset to
// resolved, an attachment added, replaced and exported, and a closed section help staying closed on another SRS.
// Screenshots: frontend-srs-specifica.png, frontend-srs-aiuto.png, frontend-srs-approvata.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { By } from "selenium-webdriver";
import {
  abilitato, attendiAssente, attributo, attendiAvviso, attendiAvvisoDopo, attendiTesto, clicca, cliccaRiga, conta, elemento, erroriConsole, fotografa,
  scegli, scrivi, testo,
} from "../lib/pagina.mjs";
import { avviaSuProgetto, crea } from "../lib/progetto.mjs";

const cartellaFile = fs.mkdtempSync(path.join(os.tmpdir(), "qrv-e2e-srs-"));
const allegato = path.join(cartellaFile, "loop-diagram.txt");
fs.writeFileSync(allegato, "loop diagram\n");
const sostituto = path.join(cartellaFile, "loop-diagram-rev-b.txt");
fs.writeFileSync(sostituto, "loop diagram, revision B\n");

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
    await d.wait(async () => (await abilitato(d, "srs-prefill")) === true, 30_000, "the prefill stayed disabled after saving");
  });

  test("a prefill that fills a key requirement reports the new revision", async () => {
    const d = r.driver;
    await inVista(d, "field-srs-safety_function_description");
    await scrivi(d, "field-srs-safety_function_description", "");
    await inVista(d, "entity-save-srs");
    await clicca(d, "entity-save-srs");
    await d.wait(async () => (await abilitato(d, "srs-prefill")) === true, 30_000, "the prefill stayed disabled after saving");
    const prima = await testo(d, "srs-revision");
    await inVista(d, "srs-prefill");
    await clicca(d, "srs-prefill");
    await elemento(d, "srs-prefill-field");
    const dopo = String(Number(prima.replace(/\D/g, "")) + 1).padStart(2, "0");
    await attendiAvvisoDopo(d, () => clicca(d, "srs-prefill-confirm"), `Saved as revision ${dopo}.`);
    await attendiAssente(d, "srs-prefill-dialog");
    // The form takes the new revision's values once it has read them again.
    let letto;
    await d.wait(async () => (letto = await attributo(d, "field-srs-safety_function_description", "value")) === "High pressure trip",
      30_000).catch(() => assert.equal(letto, "High pressure trip"));
  });

  test("the form shows section help, field help and examples", async () => {
    const d = r.driver;
    const aiuti = await d.findElements(By.css('[data-testid="section-help"]'));
    assert.equal(aiuti.length, 15);
    assert.match(await aiuti[0].getText(), /^Identifies the specification and the SIF it belongs to\./);
    assert.equal(await (await elemento(d, "field-srs-title")).getAttribute("placeholder"), "e.g. High pressure protection of separator V-101");
    const aiutoCampo = await d.executeScript(
      "return document.querySelector('[data-testid=\"field-srs-trip_settings\"]').closest('.campo-entita').querySelector('[role=tooltip]').textContent");
    assert.equal(aiutoCampo, "The trip point of each input and its direction.");
    await inVista(d, "field-srs-trip_settings");
    await fotografa(d, "frontend-srs-aiuto");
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
    rispondi("open", sostituto);
    await clicca(d, "srs-attachment-replace");
    await attendiAvviso(d, "File uploaded.");
    await attendiTesto(d, "srs-attachment-name", "loop-diagram-rev-b.txt");
    const copia = path.join(cartellaFile, "copy.txt");
    rispondi("save", copia);
    await clicca(d, "srs-attachment-export");
    await attendiAvviso(d, "File saved.");
    assert.deepEqual(fs.readFileSync(copia), fs.readFileSync(sostituto));
    await clicca(d, "dialog-close");
  });

  test("a section help closed on one SRS stays closed on another", async () => {
    const d = r.driver;
    await clicca(d, "tab-srs-specification");
    const aiuti = () => conta(d, By.css('[data-testid="section-help"]'));
    await d.wait(async () => (await aiuti()) === 15, 30_000, "the section help boxes are not all shown");
    await clicca(d, "section-help-hide");
    await elemento(d, "section-help-show");
    assert.equal(await aiuti(), 14);
    await clicca(d, "srs-close");
    await cliccaRiga(d, "srs", "Low level trip");
    await attendiTesto(d, "srs-panel-title", /SIF002/);
    await elemento(d, "section-help-show");
    assert.equal(await aiuti(), 14);
    assert.match(await (await d.findElements(By.css('[data-testid="section-help"]')))[0].getText(), /^What the SIF does/);
  });

  test("an approved SRS is read-only with only implement", async () => {
    const d = r.driver;
    await elemento(d, "srs-not-editable");
    const azioni = await d.findElements(By.css('[data-testid^="srs-action-"]'));
    assert.deepEqual(await Promise.all(azioni.map((b) => b.getAttribute("data-testid"))), ["srs-action-implement"]);
    assert.equal((await d.findElements(By.css('[data-testid="entity-save-srs"]'))).length, 0);
    assert.match(await testo(d, "srs-panel-title"), /SIF002/);
    await fotografa(d, "frontend-srs-approvata");
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
