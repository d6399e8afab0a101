// The document register in the real window on a project prepared through qrv-invoke: a keyword-only search
// match, a new document numbered by the core with a file whose copy has equal bytes, the draft's actions and
// the question before obsolete, a file replaced on an approved document, the stored certificate fields back
// after a type change, links Save and Cancel, a distribution entry, and one view per opening of the panel.
// Screenshots: frontend-documenti-elenco.png, frontend-documenti-<tab>.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { By } from "selenium-webdriver";
import {
  abilitato, attendiAssente, attendiAvviso, attendiAvvisoDopo, attendiTesto, attributo, clicca, cliccaRiga, conta, elemento, erroriConsole,
  fotografa, perId, scegli, scrivi, testo, valore,
} from "../lib/pagina.mjs";
import { avviaSuProgetto, crea } from "../lib/progetto.mjs";

const cartellaFile = fs.mkdtempSync(path.join(os.tmpdir(), "qrv-e2e-documenti-"));
const fileA = path.join(cartellaFile, "layout-a.txt");
const fileB = path.join(cartellaFile, "scheme-b.txt");
fs.writeFileSync(fileA, "first layout\n");
fs.writeFileSync(fileB, Buffer.from(Array.from({ length: 3000 }, (_, i) => i % 251)));

const documento = (documento, sottotipo = null, percorsoFile = null) =>
  ({ cmd: "documento_crea", args: { dati: { documento, sottotipo, sif: [], hazard: [] }, percorsoFile } });

describe("document register", { timeout: 280_000 }, () => {
  let r;
  let ferma;
  before(async () => {
    ({ r, ferma } = await avviaSuProgetto("U310", [
      crea("document_category", { name: "Plans" }),
      crea("sif", { sif_id: "SIF001", title: "High pressure trip", sil_target: 2 }),
      documento({ document_number: "DOC-100", title: "Burner management plan", document_type: "procedure", keywords: "flamewatch", category_id: 1 }, {}),
      documento({ document_number: "CERT-1", title: "Valve certificate", document_type: "certificate" },
        { certificate_number: "TUV-77", issuing_authority: "TUV Nord" }),
      documento({ document_number: "DWG-200", title: "Approved layout", document_type: "other" }, null, fileA),
      { cmd: "documento_transizione", args: { id: 3, azione: "submit_review", commenti: null } },
      { cmd: "documento_transizione", args: { id: 3, azione: "approve", commenti: "Fine" } },
    ]));
  });
  after(async () => {
    await ferma?.();
    fs.rmSync(cartellaFile, { recursive: true, force: true });
  });

  const righe = (d) => conta(d, perId("entity-row"));
  // The shell counts the scripted answers of each kind over the whole run, so the lists only grow.
  const dialoghi = { open: [], save: [], confirm: [] };
  const rispondi = (tipo, valore) => {
    dialoghi[tipo].push(valore);
    r.scriviDialoghi(dialoghi);
  };

  test("the search finds a document by its keywords alone", async () => {
    const d = r.driver;
    await clicca(d, "nav-documents");
    await attendiTesto(d, "documents-summary", "3 documents · 2 draft · 0 under review · 1 approved · 0 active");
    await scrivi(d, "documents-search", "FLAMEWATCH");
    await d.wait(async () => (await righe(d)) === 1, 30_000, "the keyword search did not narrow the list");
    await cliccaRiga(d, "document", "DOC-100");
    await clicca(d, "documents-clear-filters");
    await d.wait(async () => (await righe(d)) === 3, 30_000, "clearing the filters did not bring the rows back");
    await fotografa(d, "frontend-documenti-elenco");
  });

  test("a draft offers submit and obsolete only, and obsolete asks first", async () => {
    const d = r.driver;
    await clicca(d, "tab-document-workflow");
    const azioni = async () => Promise.all((await d.findElements(perId("document-actions"))).length === 0 ? [] :
      (await (await elemento(d, "document-actions")).findElements(By.css("button"))).map((b) => b.getAttribute("data-testid")));
    assert.deepEqual(await azioni(), ["document-action-submit_review", "document-action-obsolete"]);
    await fotografa(d, "frontend-documenti-flusso");
    rispondi("confirm", false);
    await clicca(d, "document-action-obsolete");
    await d.sleep(500);
    assert.equal(await (await elemento(d, "status-badge")).getAttribute("data-status"), "draft");
    rispondi("confirm", true);
    await clicca(d, "document-action-obsolete");
    await attendiAvviso(d, "Saved");
    await d.wait(async () => (await attributo(d, "status-badge", "data-status")) === "obsolete", 30_000);
    await attendiAssente(d, "document-actions");
  });

  test("a new document gets its number from the core and keeps its file byte for byte", async () => {
    const d = r.driver;
    await clicca(d, "documents-new");
    await elemento(d, "document-new-dialog");
    await scrivi(d, "field-document-title", "Cause and effect scheme");
    await scegli(d, "field-document-document_type", "drawing");
    rispondi("open", fileB);
    await clicca(d, "document-new-choose-file");
    await attendiTesto(d, "document-new-file-name", "scheme-b.txt");
    const avviso = await attendiAvvisoDopo(d, () => clicca(d, "document-save"), /^Document \S+ created\.$/);
    const numero = /^Document (\S+) created\.$/.exec(avviso)[1];
    await attendiTesto(d, "document-panel-title", `${numero} — Cause and effect scheme`);
    await clicca(d, "tab-document-file");
    await attendiTesto(d, "document-file-size", "2.9 KB");
    assert.match(await testo(d, "document-file-digest"), /^SHA-256 [0-9a-f]{16}…$/);
    const copia = path.join(cartellaFile, "copy.txt");
    rispondi("save", copia);
    await clicca(d, "document-export-file");
    await attendiAvviso(d, "File saved.");
    assert.deepEqual(fs.readFileSync(copia), fs.readFileSync(fileB));
    await fotografa(d, "frontend-documenti-file");
  });

  test("replacing the file of an approved document keeps it approved, with the note", async () => {
    const d = r.driver;
    await cliccaRiga(d, "document", "DWG-200");
    await clicca(d, "tab-document-file");
    await attendiTesto(d, "document-file-name", "layout-a.txt");
    await elemento(d, "document-replace-note");
    rispondi("open", fileB);
    await clicca(d, "document-upload");
    await attendiAvviso(d, "File uploaded.");
    await attendiTesto(d, "document-file-name", "scheme-b.txt");
    assert.equal(await (await elemento(d, "status-badge")).getAttribute("data-status"), "approved");
  });

  test("certificate to manual and back restores the stored certificate fields", async () => {
    const d = r.driver;
    await cliccaRiga(d, "document", "CERT-1");
    await elemento(d, "document-form");
    assert.equal(await valore(d, "field-document_certificate-certificate_number"), "TUV-77");
    await scegli(d, "field-document-document_type", "manual");
    await elemento(d, "field-document_manual-manufacturer");
    await attendiAssente(d, "field-document_certificate-certificate_number");
    await scegli(d, "field-document-document_type", "certificate");
    assert.equal(await valore(d, "field-document_certificate-certificate_number"), "TUV-77");
    assert.equal(await valore(d, "field-document_certificate-issuing_authority"), "TUV Nord");
    await fotografa(d, "frontend-documenti-dettagli");
  });

  test("links save and cancel; a distribution entry is added", async () => {
    const d = r.driver;
    await clicca(d, "tab-document-links");
    const salva = await elemento(d, "document-links-save");
    assert.equal(await salva.isEnabled(), false);
    await clicca(d, "document-sifs-option");
    assert.equal(await salva.isEnabled(), true);
    await clicca(d, "document-links-cancel");
    assert.equal(await (await elemento(d, "document-sifs-option")).isSelected(), false);
    await clicca(d, "document-sifs-option");
    await clicca(d, "document-links-save");
    await attendiAvviso(d, "Saved");
    await d.wait(async () => (await abilitato(d, "document-links-save")) === false, 30_000, "Save stayed enabled");
    assert.equal(await (await elemento(d, "document-sifs-option")).isSelected(), true);
    await fotografa(d, "frontend-documenti-collegamenti");

    await clicca(d, "tab-document-distribution");
    await clicca(d, "entity-new-document_distribution");
    await scegli(d, "field-document_distribution-recipient_id", "1");
    await clicca(d, "entity-save-document_distribution");
    await clicca(d, "dialog-close");
    await d.wait(async () => (await conta(d, By.css('[data-testid="entity-list-document_distribution"] [data-testid="entity-row"]'))) === 1, 30_000, "no distribution row");
    await fotografa(d, "frontend-documenti-distribuzione");
  });

  test("two openings record two views and an edit none", async () => {
    const d = r.driver;
    const vistePari = async (n) => {
      await clicca(d, "tab-document-access");
      await elemento(d, "document-access-tab");
      const css = By.css('[data-testid="document-access-row"][data-type="view"]');
      await d.wait(async () => (await conta(d, css)) === n, 30_000, `not ${n} recorded views`);
    };
    // The panel was opened once by the search test; each new opening adds one view.
    await clicca(d, "document-close");
    await cliccaRiga(d, "document", "DOC-100");
    await vistePari(2);
    await clicca(d, "tab-document-details");
    await scrivi(d, "field-document-description", "Edited while open");
    await clicca(d, "document-save");
    await attendiAvviso(d, "Saved");
    await vistePari(2);
    await elemento(d, "document-access-tab");
    await clicca(d, "document-close");
    await cliccaRiga(d, "document", "DOC-100");
    await vistePari(3);
    await fotografa(d, "frontend-documenti-accessi");
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
