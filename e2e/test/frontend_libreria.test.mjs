// The device-library screen in the real window on a library filled through qrv-invoke: a device created and
// edited with its computed fields locked and Calculate PFD/PFH, a composite's members and architecture,
// documents uploaded, saved as a copy and deleted, deletes that ask, the ZIP export checked with unzip and
// Python's zipfile, the preview (existing, all-conflict, new) and import, a new library through the save
// dialog, and the CSV export and an import with eight bad lines.
// Screenshots: frontend-libreria.png, frontend-libreria-composito.png, frontend-libreria-zip.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { By } from "selenium-webdriver";
import {
  attendiAssente, attendiAvviso, attendiTesto, clicca, cliccaRiga, conta, elemento, erroriConsole, fotografa, perId, premi, scegli,
  scrivi, testiTutti, testoDi, trovaTutti, valore,
} from "../lib/pagina.mjs";
import { avviaSuProgetto } from "../lib/progetto.mjs";

const pausa = (ms) => new Promise((x) => setTimeout(x, ms));

const semplice = (device_type, model, extra = {}) => ({
  cmd: "libreria_crea",
  args: { dati: { device_type, manufacturer: "Acme", model, sil_capable: 2, lambda_du: 300, lambda_dd: 400, lambda_sd: 100,
    lambda_su: 100, test_interval: 12, arch_type: "B", route: "1H", hft: 0, ...extra } },
});

describe("device library", { timeout: 290_000 }, () => {
  let r;
  let ferma;
  let cartella;
  const file = (nome) => path.join(cartella, nome);
  const righe = async (d) => trovaTutti(d, By.css('[data-testid="entity-list-device"] [data-testid="entity-row"]'));
  const attendiRighe = (d, n) =>
    d.wait(async () => (await conta(d, By.css('[data-testid="entity-list-device"] [data-testid="entity-row"]'))) === n, 30_000,
      `the library list did not show ${n} rows`);

  before(async () => {
    cartella = fs.mkdtempSync(path.join(os.tmpdir(), "qrv-e2e-libreria-"));
    fs.writeFileSync(file("manual.pdf"), "%PDF-1.4 manual of PT-1\n");
    ({ r, ferma } = await avviaSuProgetto("U400", [], [
      semplice("input", "PT-1"),
      semplice("output", "XV-3"),
      { cmd: "libreria_crea", args: { dati: { device_type: "output", manufacturer: "Acme", model: "KIT", is_composite: 1 } } },
      { cmd: "libreria_componente_crea", args: { dati: { parent_id: 3, device_id: 2, quantity: 1, voting: "1oo1", beta_factor: 0.05, sort_order: 0 } } },
      semplice("logic", "OLD-9"),
      { cmd: "libreria_documento_carica", args: { deviceId: 1, percorso: file("manual.pdf"), dati: { document_type: "manual", title: "Manual" } } },
    ]));
  });
  after(async () => {
    await ferma?.();
    if (cartella) fs.rmSync(cartella, { recursive: true, force: true });
  });

  test("a device created and edited: computed fields locked, Calculate PFD/PFH, a composite's members", async () => {
    const d = r.driver;
    await clicca(d, "nav-library");
    await attendiTesto(d, "page-title", "Device library");
    await attendiRighe(d, 4);
    await fotografa(d, "frontend-libreria");

    await clicca(d, "library-new");
    await attendiTesto(d, "library-detail-title", "New library device");
    await scrivi(d, "field-device-manufacturer", "Nordic");
    await scrivi(d, "field-device-model", "FT-7");
    for (const [c, v] of [["lambda_du", "250"], ["lambda_dd", "500"], ["lambda_sd", "100"], ["lambda_su", "150"]]) await scrivi(d, `field-device-${c}`, v);
    await scegli(d, "field-device-sil_capable", "2");
    assert.equal(await (await elemento(d, "field-device-mtbf_hours")).isEnabled(), false);
    assert.equal(await (await elemento(d, "field-device-sff_sil")).isEnabled(), false);
    await clicca(d, "entity-save-device");
    await attendiAvviso(d, "Saved");
    await attendiTesto(d, "library-detail-title", "Nordic FT-7");
    await attendiRighe(d, 5);
    const calcolata = await attendiTesto(d, "device-calculated-pfd_value", /E-/);

    await scrivi(d, "field-device-pfd_value", "1.0E-02");
    await clicca(d, "entity-save-device");
    await attendiTesto(d, "device-calculated-pfd_value", "1.00E-02");
    await clicca(d, "library-recalculate");
    assert.equal(await valore(d, "field-device-pfd_value"), "");
    await clicca(d, "entity-save-device");
    await attendiTesto(d, "device-calculated-pfd_value", calcolata);

    await cliccaRiga(d, "device", "KIT");
    await attendiTesto(d, "library-detail-title", "Acme KIT");
    for (const c of ["pfd_value", "lambda_du", "sil_capable", "hft"])
      assert.equal(await (await elemento(d, `field-device-${c}`)).isEnabled(), false, `${c} of a composite is editable`);
    assert.equal(await (await elemento(d, "field-device-manufacturer")).isEnabled(), true);
    await d.wait(async () => (await trovaTutti(d, perId("library-component-row"))).length === 1, 30_000, "no member row");
    await clicca(d, "library-component-add");
    await elemento(d, "library-component-dialog");
    await scegli(d, "library-component-device", "1");
    assert.equal(await valore(d, "library-component-sort_order"), "1");
    await clicca(d, "library-component-save");
    await attendiAssente(d, "library-component-dialog");
    await d.wait(async () => (await trovaTutti(d, perId("library-component-row"))).length === 2, 30_000, "the member is not listed");
    await d.wait(async () => (await trovaTutti(d, perId("architecture-row"))).length === 2, 30_000, "the architecture card lacks the member");
    await fotografa(d, "frontend-libreria-composito");
  });

  test("documents: an upload titled up to its last dot, Save as with equal bytes, deletes that ask", async () => {
    const d = r.driver;
    const caricato = file("SIL.cert.2026.pdf");
    fs.writeFileSync(caricato, Buffer.from([0x25, 0x50, 0x44, 0x46, 0, 1, 2, 3, 255, 254]));
    await cliccaRiga(d, "device", "PT-1");
    await attendiTesto(d, "library-detail-title", "Acme PT-1");
    await d.wait(async () => (await trovaTutti(d, perId("library-document"))).length === 1, 30_000, "no prepared document");
    r.aggiungiDialoghi({ open: [caricato] });
    await clicca(d, "library-document-upload");
    await elemento(d, "library-document-dialog");
    assert.equal(await valore(d, "library-document-title-input"), "SIL.cert.2026");
    await scrivi(d, "library-document-certificate_number", "C-42");
    await clicca(d, "library-document-save");
    await attendiAssente(d, "library-document-dialog");
    await d.wait(async () => (await trovaTutti(d, perId("library-document"))).length === 2, 30_000, "the upload is not listed");
    // Newest first.
    const primo = (await trovaTutti(d, perId("library-document")))[0];
    assert.equal(await testoDi(d, await primo.findElement(perId("library-document-facts"))), "Certificate · SIL.cert.2026.pdf · 10 B");

    const copia = file("copy.pdf");
    r.aggiungiDialoghi({ save: [copia] });
    await premi(d, await primo.findElement(perId("library-document-save-as")));
    await attendiAvviso(d, "Saved");
    await d.wait(async () => fs.existsSync(copia), 30_000, "no copy written");
    assert.deepEqual(fs.readFileSync(copia), fs.readFileSync(caricato));

    r.aggiungiDialoghi({ confirm: [false, true] });
    await premi(d, await primo.findElement(perId("library-document-delete")));
    await pausa(300);
    assert.equal((await trovaTutti(d, perId("library-document"))).length, 2, "a delete answered Cancel removed the document");
    await premi(d, await primo.findElement(perId("library-document-delete")));
    await d.wait(async () => (await trovaTutti(d, perId("library-document"))).length === 1, 30_000, "the document was not deleted");

    r.aggiungiDialoghi({ confirm: [false, true] });
    await cliccaRiga(d, "device", "OLD-9");
    await attendiTesto(d, "library-detail-title", "Acme OLD-9");
    await clicca(d, "library-delete");
    await pausa(300);
    assert.equal((await righe(d)).length, 5, "a delete answered Cancel removed the device");
    await clicca(d, "library-delete");
    await attendiAssente(d, "library-detail");
    await attendiRighe(d, 4);
    await attendiTesto(d, "page-title", "Device library");
  });

  test("ZIP: export checked by unzip and zipfile, previews with existing, conflicting and new items, import", async () => {
    const d = r.driver;
    const zip = file("all.qrvlib.zip");
    r.aggiungiDialoghi({ save: [zip] });
    await clicca(d, "library-export-zip");
    await attendiAvviso(d, "Exported 4 devices and 1 document.");
    assert.equal(spawnSync("unzip", ["-t", zip]).status, 0);
    const py = spawnSync("python3", ["-c", `import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
print(json.dumps(sorted(d["model"] for d in json.loads(z.read("devices.json"))["devices"])))`, zip]);
    assert.equal(py.status, 0, py.stderr.toString());
    assert.deepEqual(JSON.parse(py.stdout.toString()), ["FT-7", "KIT", "PT-1", "XV-3"]);

    r.aggiungiDialoghi({ open: [zip] });
    await clicca(d, "library-import-zip");
    await elemento(d, "library-import-dialog");
    assert.equal(await (await elemento(d, "library-import-count-existing")).getAttribute("data-count"), "4");
    await elemento(d, "library-import-mode");
    await fotografa(d, "frontend-libreria-zip");
    await clicca(d, "library-import-confirm");
    await attendiAvviso(d, /^Import completed\. Created: 0, updated: 0, skipped: 4, conflicts: 0, documents: 0\.$/);
    await attendiAssente(d, "library-import-dialog");

    // A package of one device whose model then changes in the library: its id is in use by another device.
    const uno = file("one.qrvlib.zip");
    await cliccaRiga(d, "device", "FT-7");
    for (const riga of await righe(d))
      if ((await testoDi(d, riga)).includes("FT-7")) await premi(d, await riga.findElement(perId("library-export-tick")));
    await attendiTesto(d, "library-export-zip", "Export 1 selected");
    r.aggiungiDialoghi({ save: [uno] });
    await clicca(d, "library-export-zip");
    await attendiAvviso(d, "Exported 1 device and 0 documents.");
    await attendiTesto(d, "library-detail-title", "Nordic FT-7");
    await scrivi(d, "field-device-model", "FT-8");
    await clicca(d, "entity-save-device");
    await attendiTesto(d, "library-detail-title", "Nordic FT-8");
    r.aggiungiDialoghi({ open: [uno] });
    await clicca(d, "library-import-zip");
    await elemento(d, "library-import-dialog");
    assert.equal(await (await elemento(d, "library-import-count-conflict")).getAttribute("data-count"), "1");
    await attendiTesto(d, "library-import-details", "Its identifier belongs to another device of the library.");
    assert.equal(await (await elemento(d, "library-import-confirm")).isEnabled(), false);
    assert.equal((await trovaTutti(d, perId("library-import-mode"))).length, 0);
    await clicca(d, "library-import-cancel");
    await attendiAssente(d, "library-import-dialog");

    // A new library file through the save dialog, then the whole package into it: every item new.
    const nuova = file("second.qrvlib");
    r.aggiungiDialoghi({ save: [nuova], open: [zip] });
    await clicca(d, "library-new-file");
    await d.wait(async () => (await conta(d, perId("library-detail"))) === 0, 30_000, "the detail stayed open");
    await attendiRighe(d, 0);
    await clicca(d, "library-import-zip");
    await elemento(d, "library-import-dialog");
    assert.equal(await (await elemento(d, "library-import-count-new")).getAttribute("data-count"), "4");
    assert.equal((await trovaTutti(d, perId("library-import-mode"))).length, 0);
    await clicca(d, "library-import-confirm");
    await attendiAvviso(d, "Import completed. Created: 4, updated: 0, skipped: 0, conflicts: 0, documents: 1.");
    await attendiRighe(d, 4);
    assert.ok(fs.existsSync(nuova));
  });

  test("CSV: the export read by Python's csv, an import with eight bad lines", async () => {
    const d = r.driver;
    const csv = file("device_library.csv");
    r.aggiungiDialoghi({ save: [csv] });
    await clicca(d, "library-export-csv");
    await attendiAvviso(d, "4 devices written to the CSV file.");
    const py = spawnSync("python3", ["-c", `import csv, json, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    print(json.dumps(sorted(r["model"] for r in csv.DictReader(f))))`, csv]);
    assert.equal(py.status, 0, py.stderr.toString());
    assert.deepEqual(JSON.parse(py.stdout.toString()), ["FT-7", "KIT", "PT-1", "XV-3"]);

    const testata = fs.readFileSync(csv, "utf8").split(/\r?\n/)[0].split(",");
    const riga = (v) => testata.map((c) => v[c] ?? "").join(",");
    const righeCsv = [riga({ device_type: "input", manufacturer: "Nordic", model: "TT-5", sil_capable: "2", lambda_du: "150" })];
    for (let i = 0; i < 8; i++) righeCsv.push(riga({ device_type: "input", manufacturer: "Bad", model: `N${i}`, lambda_du: "-5" }));
    const cattivo = file("bad.csv");
    fs.writeFileSync(cattivo, [testata.join(","), ...righeCsv].join("\n") + "\n");
    r.aggiungiDialoghi({ open: [cattivo] });
    await clicca(d, "library-import-csv");
    await attendiAvviso(d, "CSV import completed. Created: 1, updated: 0, skipped: 8.");
    const errori = await d.wait(async () => {
      const testi = await testiTutti(d, perId("toast-error"));
      return testi.length >= 5 && testi;
    }, 30_000, "fewer than five error toasts");
    assert.deepEqual(errori.map((t) => t.replace(/\s+/g, " ")).sort(), [3, 4, 5, 6, 7].map((n) => `Row ${n}: λ values cannot be negative.`));
    await attendiRighe(d, 5);
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
