// The report composer and the tool validation in the real window on a project prepared through qrv-invoke:
// the empty composition, a preview with pages, a saved PDF that qpdf accepts with its title in the text, a
// preset saved under a prompted name and used again, the header settings (a cleared value stored empty, an
// untouched empty key without a row), a logo set and removed, a title too long for the page refused wholly in
// the Italian window's words, and the validation with its only-failed filter and its printed dossier.
// Screenshots: frontend-report-vuoto.png, frontend-report-anteprima.png, frontend-report-intestazione.png,
// frontend-report-titolo-lungo-it.png, frontend-validazione.png, frontend-validazione-stampa.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { By } from "selenium-webdriver";
import {
  attendiAssente, attendiAvviso, attendiTesto, attributo, clicca, conta, elemento, erroriConsole, fotografa, perId, scegli, scrivi,
  spunta, testo,
} from "../lib/pagina.mjs";
import { avviaSuProgetto, crea } from "../lib/progetto.mjs";

const cartellaFile = fs.mkdtempSync(path.join(os.tmpdir(), "qrv-e2e-report-"));
const logo = path.join(cartellaFile, "logo.png");
// A 64 × 64 red PNG written here, so the test depends on no picture from elsewhere.
execFileSync("python3", ["-c", `
import struct, sys, zlib
def blocco(tipo, dati):
    return struct.pack(">I", len(dati)) + tipo + dati + struct.pack(">I", zlib.crc32(tipo + dati) & 0xffffffff)
righe = b"".join(b"\\x00" + b"\\xff\\x00\\x00" * 64 for _ in range(64))
png = b"\\x89PNG\\r\\n\\x1a\\n" + blocco(b"IHDR", struct.pack(">IIBBBBB", 64, 64, 8, 2, 0, 0, 0)) + blocco(b"IDAT", zlib.compress(righe)) + blocco(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
`, logo]);

const righeImpostazioni = (file) =>
  execFileSync("sqlite3", ["-readonly", file, "SELECT key || '=' || value FROM setting WHERE config_type = 'report' ORDER BY key"])
    .toString().trim().split("\n").filter(Boolean);

describe("report composer and tool validation", { timeout: 280_000 }, () => {
  let r;
  let ferma;
  let progetto;
  before(async () => {
    ({ r, ferma, progetto } = await avviaSuProgetto("U410", [
      crea("sif", { sif_id: "SIF001", title: "High pressure trip", sil_target: 2 }),
      crea("setting", { config_type: "report", key: "footer_text", value: "Confidential", is_active: 1 }),
    ]));
  });
  after(async () => {
    await ferma?.();
    fs.rmSync(cartellaFile, { recursive: true, force: true });
  });

  // The shell counts the scripted answers of each kind over the whole run, so the lists only grow.
  const dialoghi = { open: [], save: [], confirm: [] };
  const rispondi = (tipo, valore) => {
    dialoghi[tipo].push(valore);
    r.scriviDialoghi(dialoghi);
  };
  const aggiungi = async (d, id) => {
    const voce = await d.findElement(By.css(`[data-testid="report-section-add"][data-section="${id}"]`));
    await voce.click();
  };
  const pagineMostrate = async (d) => {
    const testoPagine = await attendiTesto(d, "pdf-pages", /^Pages: \d+$/);
    const n = Number(testoPagine.replace(/\D/g, ""));
    assert.equal((await d.findElements(perId("pdf-page"))).length, n);
    return n;
  };

  test("an empty composition says what to do and cannot be saved", async () => {
    const d = r.driver;
    await clicca(d, "nav-reports");
    await elemento(d, "report-section-add");
    await attendiTesto(d, "report-composition", /Add sections or choose a standard print to see the preview\./);
    assert.equal(await (await elemento(d, "report-save-pdf")).isEnabled(), false);
    assert.equal(await (await elemento(d, "report-save-preset")).isEnabled(), false);
    await elemento(d, "pdf-no-preview");
    await fotografa(d, "frontend-report-vuoto");
  });

  test("sections give a preview with pages, and Save PDF writes a sound file with its title", async () => {
    const d = r.driver;
    await aggiungi(d, "project.summary");
    await aggiungi(d, "hazards.summary");
    await scrivi(d, "report-title", "Unit 4/5: SIL report");
    await d.wait(async () => (await attributo(d, "report-pdf", "data-stato")) === "pronto", 60_000, "the preview was not drawn");
    assert.ok((await pagineMostrate(d)) >= 2);
    await fotografa(d, "frontend-report-anteprima");
    const pdf = path.join(cartellaFile, "Unit 4_5_ SIL report.pdf");
    rispondi("save", pdf);
    await clicca(d, "report-save-pdf");
    await attendiAvviso(d, "PDF saved.");
    execFileSync("qpdf", ["--check", pdf]);
    assert.match(execFileSync("pdftotext", [pdf, "-"]).toString(), /Unit 4\/5: SIL report/);
  });

  test("a preset is saved under the prompted name and used again", async () => {
    const d = r.driver;
    await clicca(d, "report-save-preset");
    const domanda = await d.wait(async () => d.switchTo().alert().catch(() => null), 30_000, "no name was asked");
    assert.equal(await domanda.getText(), "Name of the preset");
    await domanda.sendKeys("Monthly");
    await domanda.accept();
    await attendiAvviso(d, "Saved");
    await attendiTesto(d, "report-preset", "Monthly");
    for (let i = 0; i < 2; i++) await clicca(d, "report-chosen-remove");
    await attendiAssente(d, "report-chosen");
    await clicca(d, "report-preset");
    await d.wait(async () => (await conta(d, perId("report-chosen"))) === 2, 30_000, "the preset did not come back");
    const sezioni = await Promise.all((await d.findElements(perId("report-chosen"))).map((e) => e.getAttribute("data-section")));
    assert.deepEqual(sezioni, ["project.summary", "hazards.summary"]);
    assert.equal(await (await elemento(d, "report-title")).getAttribute("value"), "Unit 4/5: SIL report");
  });

  test("header settings: a cleared value is stored empty, an untouched empty key gets no row", async () => {
    const d = r.driver;
    await clicca(d, "report-header-settings");
    await d.wait(async () => (await attributo(d, "report-header-footer_text", "value")) === "Confidential", 30_000);
    await scrivi(d, "report-header-footer_text", "");
    await scrivi(d, "report-header-header_lines", "North plant");
    await fotografa(d, "frontend-report-intestazione");
    await clicca(d, "report-header-save");
    await attendiAssente(d, "report-header-dialog");
    assert.deepEqual(righeImpostazioni(progetto.file), ["footer_text=", "header_lines=North plant"]);
  });

  test("a logo is set and removed", async () => {
    const d = r.driver;
    await clicca(d, "report-header-settings");
    await attendiTesto(d, "report-logo-state", "No logo.");
    rispondi("open", logo);
    await clicca(d, "report-logo-choose");
    await attendiTesto(d, "report-logo-state", "A logo is set.");
    assert.ok(righeImpostazioni(progetto.file).some((x) => /^logo_sha256=[0-9a-f]{64}$/.test(x)));
    await clicca(d, "report-logo-remove");
    await attendiTesto(d, "report-logo-state", "No logo.");
    // The row stays, emptied: the header settings read an empty value as no logo.
    assert.ok(righeImpostazioni(progetto.file).includes("logo_sha256="));
    assert.equal((await d.findElements(perId("report-logo-remove"))).length, 0);
    await clicca(d, "report-header-cancel");
    await attendiAssente(d, "report-header-dialog");
  });

  test("in the Italian window, a title too long for the page is refused in Italian, naming the title", async () => {
    const d = r.driver;
    await scegli(d, "language-select", "it");
    // The widest letter, 4,000 times: more than the page holds even at 7 pt.
    await scrivi(d, "report-title", "W".repeat(4000));
    await attendiTesto(d, "report-preview-error",
      "Impossibile generare il PDF: anche a 7 pt la pagina non ha spazio per il titolo del report. Accorcia quanto indicato e riprova.",
      60_000);
    await fotografa(d, "frontend-report-titolo-lungo-it");
    await scrivi(d, "report-title", "Unit 4/5: SIL report");
    await attendiTesto(d, "report-preview-error", "", 60_000);
    await scegli(d, "language-select", "en");
  });

  test("tool validation: the only-failed filter and the printed dossier", async () => {
    const d = r.driver;
    await clicca(d, "nav-toolValidation");
    await elemento(d, "validation-summary");
    const totale = Number(await testo(d, "validation-total"));
    assert.ok(totale > 0);
    assert.equal((await d.findElements(perId("validation-case"))).length, totale);
    const falliti = (await Promise.all((await d.findElements(perId("validation-case"))).map((e) => e.getAttribute("data-passed"))))
      .filter((p) => p === "0").length;
    await fotografa(d, "frontend-validazione");
    await spunta(d, "validation-only-failed", true);
    if (falliti === 0) await elemento(d, "validation-no-failed");
    await d.wait(async () => (await conta(d, perId("validation-case"))) === falliti, 30_000, "the filter did not narrow the cases");
    await clicca(d, "validation-print");
    await elemento(d, "validation-print-dialog");
    assert.ok((await pagineMostrate(d)) >= 2);
    await fotografa(d, "frontend-validazione-stampa");
    const pdf = path.join(cartellaFile, "tool-validation.pdf");
    rispondi("save", pdf);
    await clicca(d, "validation-print-save");
    await attendiAvviso(d, "PDF saved.");
    execFileSync("qpdf", ["--check", pdf]);
    assert.match(execFileSync("pdftotext", [pdf, "-"]).toString(), /validation/i);
    await clicca(d, "validation-print-close");
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
