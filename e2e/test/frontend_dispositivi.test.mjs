// The project devices screen in the real window, on a library filled through qrv-invoke: devices added from
// the library, a copied composite with its members and architecture card, a comparison before and after the
// library device changes, the update that asks, documents imported, a device whose library device is gone,
// the detail's actions in its header and the navigation entry that returns to the list, the SIF page's library
// picker copying a device into the project, and a failure rate typed per hour that the form keeps but warns
// about, with its unit FIT beside the box. Screenshots: frontend-dispositivi.png, frontend-dispositivi-composito.png,
// frontend-dispositivi-confronto.png, frontend-dispositivi-testata.png, frontend-dispositivi-testata-it.png,
// frontend-dispositivi-fit.png, frontend-dispositivi-fit-it.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import {
  attendiAssente, attendiAvviso, attendiTesto, clicca, cliccaRiga, conta, elemento, erroriConsole, fotografa, perId, premi, scegli,
  scrivi, testiTutti, testoDi, trovaTutti, valore,
} from "../lib/pagina.mjs";
import { avviaSuProgetto, crea, invoca } from "../lib/progetto.mjs";

const semplice = (device_type, model) => ({
  cmd: "libreria_crea",
  args: { dati: { device_type, manufacturer: "Acme", model, sil_capable: 2, lambda_du: 300, lambda_dd: 400, lambda_sd: 100,
    lambda_su: 100, test_interval: 12, arch_type: "B", route: "1H", hft: 0 } },
});

describe("project devices", { timeout: 240_000 }, () => {
  let r;
  let progetto;
  let ferma;
  let cartella;
  const libreria = (richieste) => invoca(progetto.config, richieste);

  before(async () => {
    cartella = fs.mkdtempSync(path.join(os.tmpdir(), "qrv-e2e-dispositivi-"));
    fs.writeFileSync(path.join(cartella, "pt1-certificate.pdf"), "%PDF-1.4 certificate of PT-1\n");
    ({ r, progetto, ferma } = await avviaSuProgetto("U500", [
      crea("sif", { sif_id: "SIF001", title: "High level trip", sil_target: 2 }),
    ], [
      semplice("input", "PT-1"),
      semplice("output", "XV-3"),
      { cmd: "libreria_crea", args: { dati: { device_type: "output", manufacturer: "Acme", model: "KIT", is_composite: 1 } } },
      { cmd: "libreria_componente_crea", args: { dati: { parent_id: 3, device_id: 2, quantity: 2, voting: "1oo2", beta_factor: 0.1, sort_order: 0 } } },
      semplice("input", "TT-5"),
      { cmd: "libreria_documento_carica", args: { deviceId: 1, percorso: path.join(cartella, "pt1-certificate.pdf"),
        dati: { document_type: "certificate", title: "SIL certificate" } } },
    ]));
  });
  after(async () => {
    await ferma?.();
    if (cartella) fs.rmSync(cartella, { recursive: true, force: true });
  });

  const righeDispositivi = (d) => testiTutti(d, By.css('[data-testid="entity-list-device"] [data-testid="entity-row"]'));

  test("devices added from the library; a composite's members and architecture", async () => {
    const d = r.driver;
    await clicca(d, "nav-devices");
    await attendiTesto(d, "page-title", "Project devices");
    await clicca(d, "devices-add-from-library");
    await elemento(d, "devices-library-dialog");
    await d.wait(async () => (await trovaTutti(d, By.css('[data-testid="devices-library-list"] [data-testid="entity-row"]'))).length === 4, 30_000, "the library rows did not show");
    await (await elemento(d, "devices-library-search")).sendKeys("KIT");
    await d.wait(async () => (await trovaTutti(d, By.css('[data-testid="devices-library-list"] [data-testid="entity-row"]'))).length === 1, 30_000, "the search did not narrow the rows");
    await clicca(d, "devices-library-add");
    await attendiAvviso(d, "Acme KIT added to the project.");
    const cerca = await elemento(d, "devices-library-search");
    await cerca.clear();
    await cerca.sendKeys("PT-1");
    await d.wait(async () => {
      const righe = await testiTutti(d, By.css('[data-testid="devices-library-list"] [data-testid="entity-row"]'));
      return righe.length === 1 && righe[0].includes("PT-1");
    }, 30_000, "no PT-1 row");
    await clicca(d, "devices-library-add");
    await attendiAvviso(d, "Acme PT-1 added to the project.");
    await clicca(d, "dialog-close");
    await attendiAssente(d, "devices-library-dialog");
    await d.wait(async () => (await righeDispositivi(d)).length === 3, 30_000, "the copies are not listed");
    const testi = await righeDispositivi(d);
    assert.ok(testi.every((t) => t.includes("Library")), JSON.stringify(testi));
    assert.ok(testi.some((t) => t.includes("KIT") && t.includes("Composite")), JSON.stringify(testi));
    await fotografa(d, "frontend-dispositivi");

    await cliccaRiga(d, "device", "KIT");
    await elemento(d, "device-calculated");
    await elemento(d, "device-components");
    await d.wait(async () => (await trovaTutti(d, By.css('[data-testid="device-components"] [data-testid="entity-row"]'))).length === 1,
      30_000, "the composite's member is not listed");
    await d.wait(async () => (await trovaTutti(d, perId("architecture-row"))).length === 1, 30_000, "no architecture card");
    assert.match(await testoDi(d, await elemento(d, "architecture-row")), /Acme XV-3.*1oo2/s);
    await d.executeScript("arguments[0].scrollIntoView({ block: 'end' });", await elemento(d, "device-architecture"));
    await fotografa(d, "frontend-dispositivi-composito");
  });

  test("comparison, the update that asks, documents imported, and a library device gone", async () => {
    const d = r.driver;
    await cliccaRiga(d, "device", "PT-1");
    await clicca(d, "device-compare");
    await attendiTesto(d, "device-no-differences", "The device matches its library device.");
    assert.equal((await trovaTutti(d, perId("device-update-from-library"))).length, 0);
    await clicca(d, "device-compare-close");
    await attendiAssente(d, "device-compare-dialog");

    libreria([{ cmd: "libreria_aggiorna", args: { id: 1, dati: { lambda_du: 200, systematic_capability: 3 } } }]);
    await clicca(d, "device-compare");
    await d.wait(async () => (await trovaTutti(d, perId("device-difference"))).length >= 2, 30_000, "no differences listed");
    const campi = [];
    for (const el of await trovaTutti(d, perId("device-difference"))) campi.push(await el.getAttribute("data-field"));
    assert.ok(campi.includes("lambda_du") && campi.includes("systematic_capability"), JSON.stringify(campi));
    await fotografa(d, "frontend-dispositivi-confronto");
    r.aggiungiDialoghi({ confirm: [false] });
    await clicca(d, "device-update-from-library");
    await new Promise((x) => setTimeout(x, 300));
    await elemento(d, "device-compare-dialog");
    r.aggiungiDialoghi({ confirm: [true] });
    await clicca(d, "device-update-from-library");
    await attendiAvviso(d, "Device updated from the library.");
    await attendiAssente(d, "device-compare-dialog");
    await clicca(d, "device-compare");
    await attendiTesto(d, "device-no-differences", "The device matches its library device.");
    await clicca(d, "device-compare-close");

    await clicca(d, "device-import-documents");
    await attendiAvviso(d, "Library documents imported into the project: 1; already present: 0.");
    await clicca(d, "device-import-documents");
    await attendiAvviso(d, "Library documents imported into the project: 0; already present: 1.");

    libreria([{ cmd: "libreria_elimina", args: { id: 1 } }]);
    await clicca(d, "device-compare");
    await attendiTesto(d, "device-not-in-library", "The device is not in the open library.");
    assert.equal((await trovaTutti(d, perId("device-update-from-library"))).length, 0);
    await clicca(d, "device-compare-close");
  });

  test("the detail's actions sit in its header; the navigation entry returns to the list; whole labels", async () => {
    const d = r.driver;
    await cliccaRiga(d, "device", "KIT");
    for (const id of ["device-compare", "device-import-documents"])
      assert.equal((await trovaTutti(d, By.css(`.testa-dettaglio ~ .azioni-dettaglio [data-testid="${id}"]`))).length, 1, id);
    assert.equal((await trovaTutti(d, By.css('form [data-testid="device-compare"]'))).length, 0);
    // The header's actions stay inside the detail: none is pushed out of sight.
    const fuori = await d.executeScript(`const riquadro = document.querySelector('[data-testid="entity-detail-device"]').getBoundingClientRect();
      return [...document.querySelectorAll('.azioni-dettaglio button')]
        .filter((b) => b.getBoundingClientRect().right > riquadro.right + 0.5).map((b) => b.textContent);`);
    assert.deepEqual(fuori, []);
    // Every navigation label is whole at the window's width: none is cut or clipped.
    const tagliate = await d.executeScript(`return [...document.querySelectorAll('[data-testid="navigation"] .voce-nav span')]
      .filter((s) => s.scrollWidth > s.clientWidth + 1 || s.getBoundingClientRect().right > s.closest('nav').getBoundingClientRect().right)
      .map((s) => s.textContent);`);
    assert.deepEqual(tagliate, []);
    await fotografa(d, "frontend-dispositivi-testata");
    await clicca(d, "nav-devices");
    await attendiAssente(d, "entity-detail-device");
    await d.wait(async () => (await righeDispositivi(d)).length >= 3, 30_000, "the list did not come back");

    await scegli(d, "language-select", "it");
    await attendiTesto(d, "page-title", "Dispositivi di progetto");
    await cliccaRiga(d, "device", "KIT");
    await attendiTesto(d, "device-compare", "Confronta con la libreria");
    const tagliateIt = await d.executeScript(`return [...document.querySelectorAll('[data-testid="navigation"] .voce-nav span')]
      .filter((s) => s.scrollWidth > s.clientWidth + 1).map((s) => s.textContent);`);
    assert.deepEqual(tagliateIt, []);
    await fotografa(d, "frontend-dispositivi-testata-it");
    await scegli(d, "language-select", "en");
    await attendiTesto(d, "page-title", "Project devices");
  });

  test("the SIF page's library picker copies a device into the project and assigns it", async () => {
    const d = r.driver;
    const [tt5] = libreria([{ cmd: "libreria_elenco", args: { filtro: { ricerca: "TT-5" } } }]);
    await clicca(d, "nav-sifs");
    await cliccaRiga(d, "sif", "SIF001");
    await clicca(d, "tab-sif-devices");
    await clicca(d, "sif-device-add-input");
    await clicca(d, "sif-device-from-library");
    await elemento(d, "library-picker");
    const riga = await d.wait(async () => {
      const trovate = await trovaTutti(d, By.css(`[data-testid="library-picker-row"][data-uid="${tt5[0].global_uid}"]`));
      return trovate[0] ?? false;
    }, 30_000, "TT-5 is not offered");
    await premi(d, riga, "TT-5");
    await attendiAvviso(d, "Acme TT-5 copied from the library.");
    await attendiAssente(d, "library-picker");
    await clicca(d, "entity-save-sif_device");
    await attendiAssente(d, "sif-device-dialog");
    const assegnata = await d.wait(async () => {
      const righe = await trovaTutti(d, By.css('[data-testid="sif-subsystem-input"] [data-testid="sif-device-row"]'));
      return righe[0] ?? false;
    }, 30_000, "the copied device is not assigned");
    assert.match(await testoDi(d, assegnata), /Acme TT-5/);
    assert.equal((await assegnata.findElements(perId("library-mark"))).length, 1);
    assert.deepEqual(erroriConsole(r.programma), []);
  });

  test("a λDU typed per hour is kept but warned about under the field, with FIT beside it, in both languages", async () => {
    const d = r.driver;
    await clicca(d, "nav-devices");
    await cliccaRiga(d, "device", "PT-1");
    await attendiTesto(d, "field-device-lambda_du-unit", "FIT");
    assert.equal(await conta(d, perId("field-device-lambda_du-warning")), 0, "a rate of 300 FIT is warned about");
    await scrivi(d, "field-device-lambda_du", "2.0E-07");
    await (await elemento(d, "field-device-lambda_du")).sendKeys(Key.ENTER);
    await attendiTesto(d, "field-device-lambda_du-warning", "2.0E-07 FIT = 2.0E-16 per hour; rates are in FIT");
    assert.equal(await valore(d, "field-device-lambda_du"), "2.000E-07", "the value typed was not kept");
    await d.executeScript("arguments[0].scrollIntoView({ block: 'center' });", await elemento(d, "field-device-lambda_du"));
    await fotografa(d, "frontend-dispositivi-fit");
    await scegli(d, "language-select", "it");
    await attendiTesto(d, "field-device-lambda_du-warning", "2,0E-07 FIT = 2,0E-16 all'ora; i tassi sono in FIT");
    await fotografa(d, "frontend-dispositivi-fit-it");
    await scegli(d, "language-select", "en");
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
