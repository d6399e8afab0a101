// The safety document editor in the real window on a project prepared through qrv-invoke: a placeholder
// expanded with project data in the preview, Ctrl+S, the workflow dialog refusing while unsaved, the new
// revision reported when an approved document is saved, restore for administrators only, Cancel on
// leaving, signing out or closing keeping the editor with nothing sent, and the print of an Italian document
// in review from the English interface, saved and read back.
// Screenshots: frontend-docmd-editor.png, frontend-docmd-flusso.png, frontend-docmd-stampa.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { Key } from "selenium-webdriver";
import {
  attendiAssente, attendiAvviso, attendiAvvisoDopo, attendiTesto, attributo, clicca, elemento, erroriConsole, fotografa, perId,
  testo,
} from "../lib/pagina.mjs";
import { avviaSuProgetto, cambiaUtente, utente } from "../lib/progetto.mjs";

const PASSWORD_SE = "e2e-Sicurezza-2026";

describe("safety document editor", { timeout: 280_000 }, () => {
  let r;
  let ferma;
  let progetto;
  before(async () => {
    ({ r, ferma, progetto } = await avviaSuProgetto("U320", [
      utente("sara", "Sara Safety", ["safety_engineer"], PASSWORD_SE),
      { cmd: "docmd_ripristina_modello", args: { tipo: "fsmp", lingua: "it" } },
      { cmd: "docmd_transizione", args: { tipo: "srs_overall", azione: "submit_review", commenti: null } },
      { cmd: "docmd_transizione", args: { tipo: "srs_overall", azione: "approve", commenti: "ok" } },
    ]));
  });
  after(async () => ferma?.());

  const confermeChieste = [];
  const rispondi = (valore) => {
    confermeChieste.push(valore);
    r.scriviDialoghi({ confirm: confermeChieste });
  };
  const contenuto = async (d) => elemento(d, "docmd-content");
  const aggiungi = async (d, testoNuovo) => {
    const area = await contenuto(d);
    await area.sendKeys(Key.END);
    await d.executeScript("arguments[0].setSelectionRange(arguments[0].value.length, arguments[0].value.length)", area);
    await area.sendKeys(testoNuovo);
  };

  test("a placeholder shows project data in the preview; Ctrl+S saves", async () => {
    const d = r.driver;
    await clicca(d, "nav-fsmp");
    await elemento(d, "docmd-content");
    await aggiungi(d, "\n\nPlant: {{project.name}}");
    await elemento(d, "docmd-unsaved");
    await attendiTesto(d, "docmd-preview", /Plant: Unit U320/);
    await fotografa(d, "frontend-docmd-editor");
    await attendiAvvisoDopo(d, async () => (await contenuto(d)).sendKeys(Key.chord(Key.CONTROL, "s")), "Document saved.");
    await attendiAssente(d, "docmd-unsaved");
  });

  test("the workflow dialog refuses while unsaved", async () => {
    const d = r.driver;
    await aggiungi(d, " more");
    await clicca(d, "docmd-action-submit_review");
    await elemento(d, "docmd-save-first");
    assert.equal(await (await elemento(d, "docmd-action-dialog-confirm")).isEnabled(), false);
    await fotografa(d, "frontend-docmd-flusso");
    await clicca(d, "docmd-action-dialog-cancel");
    await attendiAssente(d, "docmd-action-dialog");
  });

  test("Cancel on leaving, signing out or closing keeps the editor", async () => {
    const d = r.driver;
    rispondi(false);
    await clicca(d, "nav-hazards");
    rispondi(false);
    await clicca(d, "logout-button");
    rispondi(false);
    await clicca(d, "close-project-button");
    await d.sleep(500);
    await elemento(d, "docmd-unsaved");
    assert.match(await testo(d, "status-user"), /^admin · /);
    rispondi(true);
    await clicca(d, "nav-hazards");
    await attendiAssente(d, "docmd-editor");
  });

  test("saving an approved document reports its new revision", async () => {
    const d = r.driver;
    await clicca(d, "nav-srsDocument");
    await elemento(d, "docmd-approved-notice");
    assert.equal(await testo(d, "docmd-revision"), "01");
    await aggiungi(d, "\nA change after approval.");
    await clicca(d, "docmd-save");
    await attendiAvviso(d, "Saved as revision 02 in draft: the approved revision remains in the version history.");
    await attendiTesto(d, "docmd-revision", "02");
    await elemento(d, "docmd-restore");
  });

  test("restoring the template is for administrators only", async () => {
    const d = r.driver;
    await cambiaUtente(d, "sara", PASSWORD_SE);
    await clicca(d, "nav-fsmp");
    await elemento(d, "docmd-save");
    assert.equal((await d.findElements(perId("docmd-restore"))).length, 0);
  });

  test("an Italian document in review prints from the English interface with the watermark BOZZA", async () => {
    const d = r.driver;
    await clicca(d, "docmd-action-submit_review");
    await clicca(d, "docmd-action-dialog-confirm");
    await attendiAssente(d, "docmd-action-dialog");
    await elemento(d, "docmd-action-approve");
    await clicca(d, "docmd-print");
    await elemento(d, "print-dialog");
    await d.wait(async () => (await attributo(d, "pdf-preview", "data-stato")) === "pronto", 60_000,
      "the preview did not draw the PDF");
    const pagine = (await d.findElements(perId("pdf-page"))).length;
    assert.ok(pagine >= 1);
    await attendiTesto(d, "pdf-pages", `Pages: ${pagine}`);
    const immagine = await d.findElement(perId("pdf-page"));
    assert.equal(await d.executeScript("return arguments[0].complete && arguments[0].naturalWidth > 0", immagine), true);
    await fotografa(d, "frontend-docmd-stampa");
    const destinazione = path.join(progetto.cartella, "stampa.pdf");
    r.aggiungiDialoghi({ save: [destinazione] });
    await attendiAvvisoDopo(d, () => clicca(d, "print-save"), "PDF saved.");
    execFileSync("qpdf", ["--check", destinazione]);
    // The watermark is drawn across the page: only the content-stream order keeps its letters together.
    const testoPdf = execFileSync("pdftotext", ["-raw", destinazione, "-"], { encoding: "utf8" });
    assert.ok((testoPdf.match(/BOZZA/g) ?? []).length >= pagine, testoPdf);
    assert.doesNotMatch(testoPdf, /DRAFT/);
    await clicca(d, "print-close");
    await attendiAssente(d, "print-dialog");
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
