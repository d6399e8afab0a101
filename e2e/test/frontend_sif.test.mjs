// The SIF screens in the real window on a project prepared through qrv-invoke: the SIF list and its dialog
// from a C&E matrix (only unlinked matrices), Create SIF from a matrix, a new SIF with the next code, device
// assignment with the C&E tag chooser, β typed with a comma, the live calculation with compliance, a new
// verification approved and revoked with its stored snapshot, a validation started and completed, a SIF copied
// and the copy deleted after asking, and the verification overview showing SIL 2 against target 3 red.
// Screenshots: frontend-sif-elenco.png, frontend-sif-<tab>.png, frontend-verifiche.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import {
  attendiAssente, attendiAvviso, attendiTesto, attributo, clicca, cliccaRiga, conta, elemento, erroriConsole, fotografa, perId, scegli,
  leggiConTesto, scrivi, spunta, testiTutti, testo, valore,
} from "../lib/pagina.mjs";
import { avviaSuProgetto, crea } from "../lib/progetto.mjs";

const dispositivo = (device_type, model, lambda_du) =>
  crea("device", { device_type, manufacturer: "Acme", model, sil_capable: 2, lambda_du, lambda_dd: 400, lambda_sd: 100,
    lambda_su: 100, test_interval: 12, systematic_capability: 3, sff_hft0: 0.95 });

describe("SIF screens", { timeout: 280_000 }, () => {
  let r;
  let ferma;
  before(async () => {
    ({ r, ferma } = await avviaSuProgetto("U300", [
      dispositivo("input", "PT-100", 300),
      dispositivo("logic", "PLC-9", 20),
      dispositivo("output", "XV-3", 500),
      dispositivo("input", "PT-200", 250),
      crea("ce_matrix", { matrix_id: "CE-001", sil_target: 2, cause_description: "High pressure in the drum" }),
      crea("ce_matrix", { matrix_id: "CE-002", sil_target: 3, effect_description: "Close the feed valve" }),
      crea("ce_io", { matrix_id: 1, io_type: "input", tag_number: "PT-101", description: "Drum pressure A" }),
      crea("ce_io", { matrix_id: 1, io_type: "input", tag_number: "PT-102", description: "Drum pressure B" }),
      // The devices reach SIL 2 (type B, SFF 95 %, PFDavg in the SIL 2 band): below this target of 3.
      crea("sif", { sif_id: "SIF001", title: "High pressure trip", sil_target: 3, ce_matrix_id: 1 }),
      crea("sif_device", { sif_id: 1, device_id: 1, subsystem: "input", tag_numbers: "PT-101; X-OLD", sort_order: 0 }),
      crea("sif_device", { sif_id: 1, device_id: 2, subsystem: "logic", tag_numbers: "PLC-1", sort_order: 0 }),
      crea("sif_device", { sif_id: 1, device_id: 3, subsystem: "output", tag_numbers: "XV-301", sort_order: 0 }),
      // Every phase done and dated, so the validation can be completed once started.
      crea("sil_validation", { sif_id: 1, status: "pending", ...Object.fromEntries(
        ["design_review", "installation_review", "commissioning_review", "proof_testing", "functional_testing"]
          .flatMap((f) => [[f, 1], [`${f}_date`, "2026-01-10"]])) }),
    ]));
  });
  after(async () => ferma?.());

  test("the list's dialog offers only unlinked matrices; Create SIF on a matrix fixes it and opens the new SIF", async () => {
    const d = r.driver;
    await clicca(d, "nav-sifs");
    await cliccaRiga(d, "sif", "SIF001");
    await elemento(d, "sif-page");
    await clicca(d, "sif-back");
    await elemento(d, "sifs-screen");
    await fotografa(d, "frontend-sif-elenco");
    await clicca(d, "sif-from-ce");
    await elemento(d, "sif-from-ce-dialog");
    const opzioni = () => testiTutti(d, By.css('[data-testid="sif-from-ce-matrix"] option'));
    await d.wait(async () => (await opzioni()).length === 2, 30_000, "the matrix choice did not fill");
    assert.deepEqual(await opzioni(), ["Select…", "CE-002"]);
    await clicca(d, "sif-from-ce-cancel");
    await attendiAssente(d, "sif-from-ce-dialog");

    await clicca(d, "nav-ceMatrices");
    await cliccaRiga(d, "ce_matrix", "CE-002");
    await clicca(d, "ce-create-sif");
    await elemento(d, "sif-from-ce-dialog");
    assert.equal(await (await elemento(d, "sif-from-ce-matrix")).isEnabled(), false);
    await d.wait(async () => (await attributo(d, "sif-from-ce-code", "value")) === "SIF002", 30_000, "no next code");
    assert.equal(await valore(d, "sif-from-ce-title"), "SIF from matrix CE-002");
    assert.equal(await valore(d, "sif-from-ce-sil"), "3");
    await clicca(d, "sif-from-ce-create");
    await attendiAvviso(d, "SIF SIF002 created from the matrix.");
    await attendiTesto(d, "page-title", /^SIF002 — SIF from matrix CE-002/);
  });

  test("a new SIF takes the next code and opens its page", async () => {
    const d = r.driver;
    await clicca(d, "sif-back");
    await clicca(d, "sif-new");
    await elemento(d, "sif-new-page");
    await d.wait(async () => (await attributo(d, "field-sif-sif_id", "value")) === "SIF003", 30_000, "no next code in the form");
    await scrivi(d, "field-sif-title", "Low level trip");
    await scegli(d, "field-sif-sil_target", "1");
    await clicca(d, "entity-save-sif");
    await attendiTesto(d, "page-title", /^SIF003 — Low level trip/);
  });

  test("devices: a dashed tag used elsewhere, a removable tag not in the matrix, β typed as 0,1", async () => {
    const d = r.driver;
    await clicca(d, "sif-back");
    await cliccaRiga(d, "sif", "SIF001");
    await clicca(d, "tab-sif-devices");
    await elemento(d, "sif-subsystem-input");

    await clicca(d, "sif-device-add-input");
    await elemento(d, "sif-device-dialog");
    await scegli(d, "sif-device-select", "4");
    const toggle = (tag) => elemento(d, "tag-toggle").then(() => d.findElement(By.css(`[data-testid="tag-toggle"][data-tag="${tag}"]`)));
    const pt101 = await toggle("PT-101");
    assert.equal(await pt101.getAttribute("data-elsewhere"), "1");
    assert.equal(await pt101.getAttribute("title"), "Already assigned to another device of this subsystem");
    await (await toggle("PT-102")).click();
    await clicca(d, "entity-save-sif_device");
    await attendiAssente(d, "sif-device-dialog");
    await d.wait(async () => (await conta(d, By.css('[data-testid="sif-subsystem-input"] [data-testid="sif-device-row"]'))) === 2,
      30_000, "the new assignment is not listed");

    await (await d.findElement(By.css('[data-testid="sif-subsystem-input"] [data-testid="sif-device-edit"]'))).click();
    await elemento(d, "sif-device-dialog");
    await attendiTesto(d, "tag-not-in-ce", /^X-OLD not in the C&E matrix/);
    await clicca(d, "tag-not-in-ce-remove");
    await attendiAssente(d, "tag-not-in-ce");
    await clicca(d, "entity-save-sif_device");
    await attendiAssente(d, "sif-device-dialog");
    // The dialog closes before the reload that follows the save: wait for the row's new text.
    const primaRiga = () => d.executeScript(
      "return document.querySelector('[data-testid=\"sif-subsystem-input\"] [data-testid=\"sif-device-row\"]')?.innerText ?? '';");
    await d.wait(async () => !(await primaRiga()).includes("X-OLD"), 30_000, "the removed tag is still listed");
    assert.ok((await primaRiga()).includes("PT-101"), await primaRiga());

    await scrivi(d, "sif-beta-input", "0,1");
    await clicca(d, "sif-arch-save-input");
    await attendiAvviso(d, "Saved");
    await attendiAssente(d, "sif-arch-save-input");
    assert.equal(await valore(d, "sif-beta-input"), "0.1");
    await fotografa(d, "frontend-sif-dispositivi");
  });

  test("calculation, a new verification approved and revoked, and a validation started and completed", async () => {
    const d = r.driver;
    await clicca(d, "tab-sif-data");
    await elemento(d, "entity-form-sif");
    await fotografa(d, "frontend-sif-dati");
    await clicca(d, "tab-sif-calculation");
    await elemento(d, "evaluation");
    await attendiTesto(d, "calc-tile-target-value", "SIL 3");
    await elemento(d, "calc-bands");
    await elemento(d, "compliance-panel");
    const tutti = (await d.findElements(perId("compliance-check"))).length;
    await spunta(d, "compliance-only-issues", true);
    const problemi = (await d.findElements(perId("compliance-check"))).length + (await d.findElements(perId("compliance-all-ok"))).length;
    assert.ok(problemi <= tutti, `${problemi} issues of ${tutti} checks`);
    await fotografa(d, "frontend-sif-calcolo");
    await clicca(d, "sif-new-verification");
    await attendiAvviso(d, /^Verification rev\. 1: PFDavg = \S+, SIL achieved \d\.$/);

    await clicca(d, "tab-sif-verifications");
    await elemento(d, "revision-card");
    for (const k of ["probabilistic", "architecture", "deviceData"]) await spunta(d, `checklist-${k}`, true);
    await clicca(d, "revision-approve");
    await attendiAvviso(d, "Verification of SIF001 approved.");
    // The revision keeps the evaluation it was made from, not only its four stored PFD values.
    await d.executeScript("arguments[0].open = true;", await elemento(d, "revision-snapshot"));
    await d.wait(async () => (await conta(d, By.css('[data-testid="revision-snapshot"] [data-testid="evaluation"]'))) === 1,
      30_000, "the snapshot shows no evaluation");
    assert.equal((await d.findElements(perId("revision-no-snapshot"))).length, 0);
    await fotografa(d, "frontend-sif-verifiche");
    r.scriviDialoghi({ confirm: [true] });
    await clicca(d, "revision-revoke");
    await attendiAvviso(d, "Approval of SIF001 revoked.");
    await clicca(d, "revision-approve");
    await attendiAvviso(d, "Verification of SIF001 approved.");

    await clicca(d, "tab-sif-validation");
    await cliccaRiga(d, "sil_validation", "Pending");
    await clicca(d, "validation-start");
    await attendiAvviso(d, "Validation updated.");
    assert.equal(await valore(d, "field-sil_validation-validated_by"), "");
    await clicca(d, "validation-complete");
    await d.wait(async () => (await conta(d, perId("validation-complete"))) === 0, 30_000, "still in progress");
    // Who validated is stamped by the completion and shown, not edited.
    await d.wait(async () => (await attributo(d, "field-sil_validation-validated_by", "value")) !== "", 30_000,
      "no validator shown after the completion");
    const validatore = await elemento(d, "field-sil_validation-validated_by");
    assert.equal(await validatore.isEnabled(), false);
    await d.executeScript("arguments[0].scrollIntoView({ block: 'center' });", validatore);
    await fotografa(d, "frontend-sif-validazione");
    await clicca(d, "dialog-close");
    await clicca(d, "tab-sif-proof-tests");
    await elemento(d, "entity-screen-proof_test");
    await fotografa(d, "frontend-sif-proof-test");
    await clicca(d, "tab-sif-documents");
    await elemento(d, "sif-documents");
    await fotografa(d, "frontend-sif-documenti");
  });

  test("a SIF copied with its devices, the copy deleted only after the question is answered OK", async () => {
    const d = r.driver;
    await clicca(d, "tab-sif-data");
    await clicca(d, "sif-copy");
    await attendiAvviso(d, "SIF copied with its assigned devices.");
    const titolo = await attendiTesto(d, "page-title", /^(?!SIF001 )SIF\d+ — /);
    await clicca(d, "tab-sif-devices");
    await d.wait(async () => (await conta(d, perId("sif-device-row"))) === 4, 30_000, "the copy lacks the devices");
    r.aggiungiDialoghi({ confirm: [false, true] });
    await clicca(d, "sif-delete");
    await new Promise((x) => setTimeout(x, 300));
    await attendiTesto(d, "page-title", titolo);
    await clicca(d, "sif-delete");
    await elemento(d, "sifs-screen");
    const codice = titolo.split(" ")[0];
    // The list is read in the page at once, as it may be redrawn while it reloads.
    const codici = () => testiTutti(d, By.css('[data-testid="entity-list-sif"] [data-testid="entity-row"] td:first-child'));
    await d.wait(async () => {
      const c = await codici();
      return c.includes("SIF001") && !c.includes(codice);
    }, 30_000, `${codice} is still listed`);
  });

  test("the overview shows an approved SIF at SIL 2 below its target 3 red", async () => {
    const d = r.driver;
    await clicca(d, "nav-verifications");
    const [sil, luce, riga] = await leggiConTesto(d, perId("verifications-row"), "SIF001",
      { lettura: '[testo(dentro("verifications-sil")), e.getAttribute("data-luce"), testo(e)]' });
    // The prepared devices reach SIL 2 against the target 3; approval does not make it green.
    assert.equal(sil, "2");
    assert.equal(luce, "rosso");
    assert.ok(riga.includes("Yes"));
    await fotografa(d, "frontend-verifiche");
    assert.equal(await testo(d, "page-title"), "SIL verification");
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
