// Texts of the real window that several screens share: the first sign-in refuses the initial password chosen
// again as the new one, with its reason in the dialog; every date reads dd/mm/yyyy and every timestamp
// dd/mm/yyyy, hh:mm in both languages (dashboard, application programs with the release date in the list and
// in its read-only field, SIL verifications, proof tests, version history, synchronisation); a device's λDU
// typed per hour by mistake stays visible on the SIF's Devices tab and in the operation statistics.
// Screenshots: frontend-formati-<screen>-<en|it>.png, frontend-formati-password.png, frontend-formati-lambda.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { By } from "selenium-webdriver";
import { avvia, chiudi } from "../lib/ambiente.mjs";
import {
  attendiAssente, attendiTesto, clicca, cliccaRiga, conta, elemento, erroriConsole, fotografa, perId, scegli, scrivi,
  testiTutti, valore,
} from "../lib/pagina.mjs";
import { PASSWORD_ADMIN, crea, invoca, preparaProgetto } from "../lib/progetto.mjs";

const PASSWORD_PROPRIA = "e2e-Formati-2026";
const GIORNO = 86_400_000;
const iso = (t) => new Date(t).toISOString().slice(0, 10);
/** The first UTC calendar date after today whose day has one digit: a deadline the dashboard lists. */
const scadenza = (() => {
  for (let t = Date.now() + GIORNO; ; t += GIORNO) if (new Date(t).getUTCDate() < 10) return iso(t);
})();
/** An ISO calendar date as the interface must show it. */
const mostrata = (d) => `${d.slice(8, 10)}/${d.slice(5, 7)}/${d.slice(0, 4)}`;

const TIMESTAMP = /\d{2}\/\d{2}\/\d{4}, \d{2}:\d{2}/;

/**
 * The date-like pieces of a text that are not in the one form: an ISO date, a day or month of one digit, a
 * year of two digits.
 */
function dateFuoriForma(testo) {
  const fuori = [...testo.matchAll(/\b\d{4}-\d{2}-\d{2}\b/g)].map((m) => m[0]);
  for (const m of testo.matchAll(/(?<![\d/])(\d{1,4})\/(\d{1,4})\/(\d{1,4})(?![\d/])/g))
    if (m[1].length !== 2 || m[2].length !== 2 || m[3].length !== 4) fuori.push(m[0]);
  return fuori;
}

/** Waits until the work area (and an open dialog) shows `atteso`, then checks every date in it. */
async function dateInForma(d, atteso, nome) {
  const testo = await d.wait(async () => {
    const t = await testiTutti(d, By.css('[data-testid="work-area"], [role="dialog"]'));
    const tutto = t.join("\n");
    return (typeof atteso === "string" ? tutto.includes(atteso) : atteso.test(tutto)) && tutto;
  }, 30_000, `${nome}: ${atteso} did not appear`);
  assert.deepEqual(dateFuoriForma(testo), [], `${nome}: dates out of form in\n${testo}`);
  return testo;
}

describe("shared texts: the first password, dates and small rates", { timeout: 240_000 }, () => {
  let r;
  let progetto;
  before(async () => {
    progetto = preparaProgetto("F100", [
      crea("sif", { sif_id: "SIF001", title: "High pressure trip", sil_target: 1, status: "operational" }),
      crea("sif", { sif_id: "SIF002", title: "Low level trip", sil_target: 1 }),
      // 5.0E-04 FIT: a per-hour rate typed in the FIT field, which the form warns about.
      crea("device", { device_type: "input", manufacturer: "Acme", model: "PT-Tiny", lambda_du: 5e-4, test_interval: 12,
        arch_type: "B", route: "1H", hft: 0, sil_capable: 2 }),
      crea("sif_device", { sif_id: 1, device_id: 1, subsystem: "input", tag_numbers: "PT-101", sort_order: 0 }),
      crea("sif_failure", { sif_id: 1, device_id: 1, tag_number: "PT-101", detected_date: iso(Date.now() - 10 * GIORNO),
        failure_mode: "safe_detected", detected_by: "diagnostics" }),
      crea("proof_test", { sif_id: 1, test_date: iso(Date.now() - 30 * GIORNO), next_test_date: scadenza }),
      crea("proof_test", { sif_id: 2, test_date: "2028-02-29", next_test_date: "2029-03-01" }),
      // Released today: the core sets the release date, which the form then shows read-only.
      crea("application_program", { code: "BMS", name: "Burner logic", version: "1.0" }),
      { cmd: "programma_transizione", args: { id: 1, azione: "verify", dati: { note: "Code review", data: "2026-03-05" } } },
      { cmd: "programma_transizione", args: { id: 1, azione: "test", dati: { esito: "passed", note: "FAT", data: "2026-04-07" } } },
      { cmd: "programma_transizione", args: { id: 1, azione: "release", dati: {} } },
      { cmd: "sif_calcola_verifica", args: { sifId: 1 } },
      { cmd: "versione_salva", args: { messaggio: "Start" } },
    ]);
    invoca(progetto.config, [
      { cmd: "progetto_apri", args: { percorso: progetto.file } },
      { cmd: "accedi", args: { uid: "admin", password: PASSWORD_ADMIN } },
      { cmd: "sync_pubblica", args: { cartella: path.join(progetto.cartella, "hub") } },
      // A push after publishing gives the screen a time of last push.
      crea("hazard_category", { name: "Pushed" }),
      { cmd: "versione_salva", args: { messaggio: "Pushed" } },
      { cmd: "sync_push", args: {} },
    ]);
    // The program's initial password is the one the prepared project's administrator still has.
    r = await avvia({ programma: "QRV_BIN", preferenze: progetto.preferenze, ambiente: { QRV_INITIAL_ADMIN_PASSWORD: PASSWORD_ADMIN } });
  });
  after(async () => {
    await chiudi(r);
    progetto?.rimuovi();
  });

  test("first sign-in: the initial password chosen again is refused with its reason; a new one opens the program", async () => {
    const d = r.driver;
    await clicca(d, "recent-project");
    await elemento(d, "sign-in-screen");
    await scrivi(d, "login-user", "admin");
    await scrivi(d, "login-password", PASSWORD_ADMIN);
    await clicca(d, "login-submit");
    await elemento(d, "initial-password-screen");
    for (const id of ["password-current", "password-new", "password-confirm"]) await scrivi(d, id, PASSWORD_ADMIN);
    await clicca(d, "password-save");
    await attendiTesto(d, "password-error", "The new password must differ from the current one.");
    assert.equal(await conta(d, perId("toast-ok")), 0, "a refused change was announced as done");
    assert.equal(await conta(d, perId("app-shell")), 0, "the program opened with the initial password");
    assert.equal(await valore(d, "password-new"), PASSWORD_ADMIN, "the refused entry was cleared");
    await fotografa(d, "frontend-formati-password");
    for (const id of ["password-new", "password-confirm"]) await scrivi(d, id, PASSWORD_PROPRIA);
    await clicca(d, "password-save");
    await attendiAssente(d, "initial-password-screen");
    await elemento(d, "app-shell");
  });

  test("every date dd/mm/yyyy and every timestamp dd/mm/yyyy, hh:mm, in both languages", async () => {
    const d = r.driver;
    for (const lingua of ["it", "en"]) {
      await scegli(d, "language-select", lingua);
      const foto = (nome) => fotografa(d, `frontend-formati-${nome}-${lingua}`);

      await clicca(d, "nav-dashboard");
      await dateInForma(d, mostrata(scadenza), "dashboard");
      await foto("cruscotto");

      await clicca(d, "nav-applicationPrograms");
      await cliccaRiga(d, "application_program", "Burner logic");
      const rilascio = await d.wait(async () => {
        const v = await valore(d, "field-application_program-release_date");
        return /^\d{2}\/\d{2}\/\d{4}$/.test(v) && v;
      }, 30_000, "the release date's read-only field shows no dd/mm/yyyy date");
      assert.equal(await valore(d, "field-application_program-verification_date"), "05/03/2026");
      // The list's release date column, beside the open version's detail.
      await dateInForma(d, rilascio, "application programs");
      await foto("programma");

      await clicca(d, "nav-verifications");
      await dateInForma(d, new RegExp(`rev\\. 1 ${TIMESTAMP.source}`), "SIL verifications");
      await foto("verifiche");

      await clicca(d, "nav-proofTests");
      const prove = await dateInForma(d, "29/02/2028", "proof tests");
      assert.ok(prove.includes("01/03/2029") && prove.includes(mostrata(scadenza)), prove);
      await foto("proof-test");

      await clicca(d, "nav-versions");
      await dateInForma(d, new RegExp(`${TIMESTAMP.source} · `), "version history");
      await clicca(d, "version-entry");
      await elemento(d, "version-detail");
      await dateInForma(d, new RegExp(`Pushed — ${TIMESTAMP.source}`), "version detail");
      await foto("versioni");

      await clicca(d, "nav-sync");
      await elemento(d, "sync-status-last-push");
      await dateInForma(d, TIMESTAMP, "synchronisation");
      await foto("sync");
    }
  });

  test("a λDU of 5.0E-04 FIT reads as such on the SIF's Devices tab and in the operation statistics", async () => {
    const d = r.driver;
    await scegli(d, "language-select", "en");
    await clicca(d, "nav-sifs");
    await cliccaRiga(d, "sif", "SIF001");
    await clicca(d, "tab-sif-devices");
    await d.wait(async () => (await testiTutti(d, perId("sif-device-row"))).some((t) => t.split("\t").includes("5.00E-04")),
      30_000, "the SIF's device row does not show λDU 5.00E-04");
    await fotografa(d, "frontend-formati-lambda");
    await clicca(d, "nav-operations");
    await clicca(d, "tab-statistics");
    await attendiTesto(d, "operations-lambda-design", "5.00E-04");
    await scegli(d, "language-select", "it");
    await attendiTesto(d, "operations-lambda-design", "5,00E-04");
    await scegli(d, "language-select", "en");
  });

  test("no page console error", () => {
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
