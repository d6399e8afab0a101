// The hazard analysis screens in the real window: a HAZOP study, a node added under it while the study's own
// typing survives, a deviation promoted to a hazard and updated; LOPA results with and without a target
// frequency; C&E copy and Open for a matrix linked to a SIF; the risk grid, read-only for a safety engineer.
// Screenshots: frontend-hazop.png, frontend-lopa.png, frontend-matrice-rischio.png, frontend-ce.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import {
  attendiAvviso, attendiTesto, clicca, cliccaRiga, elemento, erroriConsole, fotografa, perId, scegli, scrivi, testo, testoDi,
  valore,
} from "../lib/pagina.mjs";
import { avviaSuProgetto, cambiaUtente, crea, utente } from "../lib/progetto.mjs";

const PASSWORD_SARA = "e2e-Sara-2026";

describe("hazard analysis screens", { timeout: 280_000 }, () => {
  let r;
  let ferma;
  before(async () => {
    ({ r, ferma } = await avviaSuProgetto("U200", [
      utente("sara", "Sara Neri", ["safety_engineer"], PASSWORD_SARA),
      // Severity 5 gets no target frequency, so its scenarios cannot be judged.
      { cmd: "entita_aggiorna", args: { tabella: "lopa_target_frequency", id: 5, dati: { target_frequency: 0 } } },
      crea("hazard", { hazard_id: "HZ001", title: "Compressor overpressure", severity: 4, likelihood: 3 }),
      crea("hazop_study", { study_id: "HZ-2026-01", title: "Compressor unit" }),
      crea("lopa_scenario", { scenario_id: "L-1", title: "Overpressure of the drum", initiating_event_frequency: 0.1, severity: 4 }),
      crea("lopa_layer", { scenario_id: 1, layer_type: "bpcs", pfd: 0.1, description: "BPCS pressure loop" }),
      crea("lopa_scenario", { scenario_id: "L-2", title: "Fire at the loading bay", initiating_event_frequency: 0.1, severity: 5 }),
      crea("ce_matrix", { matrix_id: "CE-001" }),
      crea("ce_matrix", { matrix_id: "CE-002" }),
      crea("sif", { sif_id: "SIF001", title: "High pressure trip", sil_target: 2, ce_matrix_id: 2 }),
    ]));
  });
  after(async () => ferma?.());

  test("HAZOP: a node saved under a study keeps the study's typing; a deviation is promoted, then updates its hazard", async () => {
    const d = r.driver;
    await clicca(d, "nav-hazop");
    await attendiTesto(d, "page-title", "HAZOP");
    await cliccaRiga(d, "hazop_study", "HZ-2026-01");
    await scrivi(d, "field-hazop_study-title", "Compressor unit, revised scope");

    await clicca(d, "entity-new-hazop_node");
    await elemento(d, "entity-dialog-hazop_node");
    await scrivi(d, "field-hazop_node-node_number", "N1");
    await scrivi(d, "field-hazop_node-name", "Suction drum");
    await clicca(d, "entity-save-hazop_node");
    await attendiAvviso(d, "Saved");
    await attendiTesto(d, "entity-detail-title-hazop_node", "N1 — Suction drum");
    assert.equal(await valore(d, "field-hazop_study-title"), "Compressor unit, revised scope");

    await clicca(d, "entity-new-hazop_entry");
    await elemento(d, "entity-dialog-hazop_entry");
    assert.equal(await valore(d, "field-hazop_entry-action_status"), "open");
    await scegli(d, "field-hazop_entry-parameter", "pressure");
    await scegli(d, "field-hazop_entry-guide_word", "more");
    await scrivi(d, "field-hazop_entry-deviation", "More pressure in the suction drum");
    await scegli(d, "field-hazop_entry-severity", "4");
    await scegli(d, "field-hazop_entry-likelihood", "2");
    await clicca(d, "entity-save-hazop_entry");
    await attendiTesto(d, "entity-detail-title-hazop_entry", "More pressure in the suction drum");
    await attendiTesto(d, "hazop-promote", "Promote to hazard");
    await fotografa(d, "frontend-hazop");
    await clicca(d, "hazop-promote");
    const creato = await attendiAvviso(d, /^Hazard \S+ created from the HAZOP deviation\.$/);
    const codice = creato.split(" ")[1];
    await attendiTesto(d, "hazop-promote", "Update hazard");
    await clicca(d, "hazop-promote");
    await attendiAvviso(d, `Hazard ${codice} updated from the HAZOP deviation.`);
    // The study's form still holds what was typed before all these saves.
    assert.equal(await valore(d, "field-hazop_study-title"), "Compressor unit, revised scope");
    await d.executeScript("document.querySelectorAll('[data-testid=dialog-close]')[0].click();");
  });

  test("LOPA: results of a scenario, and No target frequency without one", async () => {
    const d = r.driver;
    await clicca(d, "nav-lopa");
    await cliccaRiga(d, "lopa_scenario", "L-1");
    await attendiTesto(d, "lopa-outcome", "Not acceptable");
    await attendiTesto(d, "lopa-mitigated", "1.00E-02 /yr");
    await attendiTesto(d, "lopa-required-sil", "SIL 2");
    await fotografa(d, "frontend-lopa");
    await cliccaRiga(d, "lopa_scenario", "L-2");
    await attendiTesto(d, "lopa-outcome", "No target frequency");
    assert.equal((await d.findElements(perId("lopa-required-sil"))).length, 0);
  });

  test("C&E: a copy with its toast, and Open for the matrix a SIF uses", async () => {
    const d = r.driver;
    await clicca(d, "nav-ceMatrices");
    await cliccaRiga(d, "ce_matrix", "CE-001");
    assert.equal((await d.findElements(perId("ce-open-sif"))).length, 0);
    await clicca(d, "ce-copy");
    const copia = await attendiAvviso(d, /^Matrix copied as \S+\.$/);
    const nuova = copia.slice("Matrix copied as ".length, -1);
    await cliccaRiga(d, "ce_matrix", nuova);
    await cliccaRiga(d, "ce_matrix", "CE-002");
    await attendiTesto(d, "ce-open-sif", "Open SIF001");
    await fotografa(d, "frontend-ce");
    await clicca(d, "ce-open-sif");
    await attendiTesto(d, "page-title", /^SIF001 — High pressure trip/);
  });

  test("the risk grid, and a cell opened read-only by a safety engineer", async () => {
    const d = r.driver;
    await clicca(d, "nav-riskMatrix");
    await elemento(d, "risk-grid");
    await attendiTesto(d, "risk-cell-4-3", /SIL 2\n?.*\d+ hazards?/s);
    await fotografa(d, "frontend-matrice-rischio");

    await cambiaUtente(d, "sara", PASSWORD_SARA);
    await clicca(d, "nav-riskMatrix");
    await attendiTesto(d, "risk-cell-4-3", /SIL 2/);
    await clicca(d, "risk-cell-4-3");
    const dialogo = await elemento(d, "risk-cell-dialog");
    assert.equal(await testoDi(d, await dialogo.findElement(By.css("h2"))), "S4 L3");
    assert.equal((await d.findElements(perId("entity-save-risk_matrix"))).length, 0);
    assert.equal(await (await elemento(d, "field-risk_matrix-sil_target")).isEnabled(), false);
    assert.equal(await testo(d, "status-user"), "sara · Safety engineer");
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
