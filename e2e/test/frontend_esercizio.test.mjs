// The operation and cybersecurity screens in the real window on a prepared project: a dashboard deadline that
// opens the risks tab on its risk, a closed risk left out of the matrices, the statistics of all SIFs asked
// with null filter values and the low-demand warning, and a bypass closed late with its days in the toast.
// Screenshots: frontend-cyber-rischi.png, frontend-cyber-zone.png, frontend-cyber-riepilogo.png,
// frontend-esercizio-statistiche.png, frontend-esercizio-bypass.png, frontend-esercizio-domande.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import {
  attendiTesto, clicca, cliccaRiga, elemento, erroriConsole, fotografa, perId, premi, testo, testoDi, trovaTutti, valore,
} from "../lib/pagina.mjs";
import { avviaSuProgetto, crea } from "../lib/progetto.mjs";

const GIORNO = 86_400_000;
/** The UTC calendar date `giorni` days from now. */
const tra = (giorni) => new Date(Date.now() + giorni * GIORNO).toISOString().slice(0, 10);

describe("operation and cybersecurity screens", { timeout: 280_000 }, () => {
  let r;
  let ferma;
  before(async () => {
    ({ r, ferma } = await avviaSuProgetto("U400", [
      crea("sif", { sif_id: "SIF001", title: "High pressure trip", sil_target: 2, demand_mode: "low", status: "operational" }),
      crea("sif", { sif_id: "SIF002", title: "Low level trip", sil_target: 1, demand_mode: "low", status: "operational" }),
      // Two real demands within about half a year: well over one a year for a low demand SIF.
      crea("sif_demand", { sif_id: 1, event_date: tra(-200), event_type: "real_demand", outcome: "success" }),
      crea("sif_demand", { sif_id: 1, event_date: tra(-100), event_type: "real_demand", outcome: "success" }),
      crea("sif_demand", { sif_id: 2, event_date: tra(-300), event_type: "test", outcome: "success" }),
      crea("sif_bypass", { sif_id: 2, bypassed_items: "LT-201", start_date: tra(-20), planned_end_date: tra(-5), status: "active" }),
      crea("cyber_zone", { code: "Z1", name: "Safety network", kind: "zone", includes_sis: 1, security_level_target: 2 }),
      crea("cyber_risk", {
        zone_id: 1, risk_number: "CR-001", threat: "Unauthorised remote access", status: "open", severity: 4, likelihood: 2,
        review_date: tra(10), countermeasures: "Jump host",
      }),
      crea("cyber_risk", {
        zone_id: 1, risk_number: "CR-002", threat: "Old engineering laptop", status: "closed", severity: 5, likelihood: 5,
        review_date: tra(-30),
      }),
    ]));
  });
  after(async () => ferma?.());

  test("a dashboard deadline opens the risks tab on its risk", async () => {
    const d = r.driver;
    await elemento(d, "dashboard-screen");
    const voce = await d.wait(async () => {
      const voci = await trovaTutti(d, By.css('[data-testid="dashboard-deadline"][data-schermata="cybersecurity"]'));
      return voci[0] ?? false;
    }, 30_000, "no deadline of the cybersecurity screen");
    assert.match(await testoDi(d, voce), /CR-001/);
    await premi(d, voce, "the deadline");
    await attendiTesto(d, "page-title", "Cybersecurity");
    assert.equal(await (await elemento(d, "tab-risks")).getAttribute("aria-selected"), "true");
    await attendiTesto(d, "entity-detail-title-cyber_risk", "CR-001 — Unauthorised remote access");
    // The closed risk's past review date is no overdue badge.
    assert.equal((await d.findElements(perId("risk-review-overdue"))).length, 0);
    await fotografa(d, "frontend-cyber-rischi");
    // The zone holds SIS equipment and has no achieved level: below its target.
    await clicca(d, "tab-zones");
    await attendiTesto(d, "zone-sl", "SL —");
    assert.equal(await (await elemento(d, "zone-sl")).getAttribute("data-tono"), "rosso");
    await fotografa(d, "frontend-cyber-zone");
  });

  test("the summary's matrices leave out the closed risk", async () => {
    const d = r.driver;
    await clicca(d, "tab-summary");
    await attendiTesto(d, "cyber-count-risks", "Risks: 2");
    await attendiTesto(d, "cyber-count-open", "Open: 1");
    await attendiTesto(d, "cyber-cell-inherent-4-2", "1");
    assert.equal(await testo(d, "cyber-cell-inherent-5-5"), "");
    assert.equal(await testo(d, "cyber-cell-residual-5-5"), "");
    // The zone holding SIS equipment is not assessed: its check fails and names it.
    await attendiTesto(d, "cyber-check-sl", /Z1 Safety network: SL not assessed of target SL 2/);
    assert.equal(await (await elemento(d, "cyber-check-countermeasures")).getAttribute("data-superata"), "true");
    await fotografa(d, "frontend-cyber-riepilogo");
  });

  test("statistics of all SIFs ask with null values and warn of too many demands on a low demand SIF", async () => {
    const d = r.driver;
    // The bridge itself is frozen; its requests go through fetch, which keeps each statistics request's body.
    await d.executeScript(`
      window.__richiesteStatistiche = [];
      const originale = window.fetch;
      window.fetch = (url, opzioni) => {
        if (String(url).endsWith("esercizio_statistiche")) window.__richiesteStatistiche.push(opzioni.body);
        return originale(url, opzioni);
      };`);
    await clicca(d, "nav-operations");
    await attendiTesto(d, "page-title", "Operation & maintenance");
    assert.equal(await valore(d, "operations-sif-filter"), "");
    await clicca(d, "tab-statistics");
    await attendiTesto(d, "operations-low-demand", /More than one real demand per year on a low demand SIF/);
    const righe = await d.findElements(By.css('[data-testid="operations-statistics-row"]'));
    assert.deepEqual(await Promise.all(righe.map((x) => x.getAttribute("data-sif"))), ["SIF001", "SIF002"]);
    assert.equal((await righe[0].findElements(perId("operations-low-demand-icon"))).length, 1);
    assert.equal((await righe[1].findElements(perId("operations-low-demand-icon"))).length, 0);
    const corpi = await d.executeScript("return window.__richiesteStatistiche;");
    assert.deepEqual(corpi.map((c) => JSON.parse(c)), [{ filtro: { sifId: null, dal: null, al: null } }]);
    await fotografa(d, "frontend-esercizio-statistiche");
  });

  test("a bypass closed after its planned end tells by how many days", async () => {
    const d = r.driver;
    await attendiTesto(d, "operations-bypass-banner", "1 active bypass, 1 past the planned end.");
    await clicca(d, "tab-bypasses");
    await attendiTesto(d, "bypass-status", "Overdue");
    await cliccaRiga(d, "sif_bypass", "LT-201");
    await clicca(d, "operations-close-bypass");
    await elemento(d, "operations-close-bypass-dialog");
    // Shown day/month/year, as every date field shows it.
    assert.equal(await valore(d, "operations-close-bypass-date"), tra(0).split("-").reverse().join("/"));
    await fotografa(d, "frontend-esercizio-bypass");
    // A toast lives a few seconds, which a loaded machine's polling can miss: the page keeps every one shown.
    await d.executeScript(`
      window.__avvisiVisti = [];
      new MutationObserver(() => {
        for (const el of document.querySelectorAll('[data-testid="toast-ok"]')) {
          const t = el.innerText.trim();
          if (!window.__avvisiVisti.includes(t)) window.__avvisiVisti.push(t);
        }
      }).observe(document.body, { childList: true, subtree: true, characterData: true });`);
    await clicca(d, "action-confirm");
    await d.wait(async () => (await d.executeScript("return window.__avvisiVisti;")).length > 0, 30_000, "no toast");
    assert.deepEqual(await d.executeScript("return window.__avvisiVisti;"), ["Bypass closed 5 days after the planned end."]);
    await attendiTesto(d, "bypass-status", "Closed");
    assert.equal((await d.findElements(perId("operations-bypass-banner"))).length, 0);
    await clicca(d, "tab-demands");
    await elemento(d, "entity-list-sif_demand");
    await fotografa(d, "frontend-esercizio-domande");
  });

  test("no page console error", () => {
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
