// The safety management registers in the real window on a project prepared through qrv-invoke: the FSA
// stages without an assessment and the stage a new one starts at; an audit red for its passed follow-up
// date with the tooltip; the competence counters; a modification request whose reject asks (Cancel keeps it)
// and that is implemented with today's date; a program release that asks, after which the version is
// read-only with supersede and new version only and its SIF links locked, and the new version opens.
// Screenshots: frontend-registri-<fsa|audit|competenze|moc|programma-rilasciato|programma-nuovo>.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { By } from "selenium-webdriver";
import {
  attendiAssente, attendiAvviso, attendiTesto, attributiTutti, clicca, cliccaRiga, elemento, erroriConsole, fotografa, perId,
  leggiConTesto, valore,
} from "../lib/pagina.mjs";
import { avviaSuProgetto, crea } from "../lib/progetto.mjs";

const GIORNO = 86_400_000;
const data = (giorni) => new Date(Date.now() + giorni * GIORNO).toISOString().slice(0, 10);
const oggi = data(0);

describe("safety management registers", { timeout: 280_000 }, () => {
  let r;
  let ferma;
  let file;
  before(async () => {
    let progetto;
    ({ r, ferma, progetto } = await avviaSuProgetto("U390", [
      crea("sif", { sif_id: "SIF001", title: "High level trip", sil_target: 2, status: "operational" }),
      crea("sif", { sif_id: "SIF002", title: "Low flow trip", sil_target: 1 }),
      crea("fs_assessment", { stage: 1, title: "HRA review", status: "completed", outcome: "passed", assessment_date: "2026-01-10" }),
      crea("fs_assessment", { stage: 1, title: "HRA re-review", status: "planned", planned_date: data(90) }),
      crea("fs_assessment", { stage: 3, title: "Pre-startup", status: "in_progress", planned_date: data(-1) }),
      crea("fs_audit", { audit_number: "AUD-001", title: "FSM audit", status: "completed", outcome: "minor_findings", audit_date: data(-40), follow_up_date: data(-1) }),
      crea("fs_audit", { audit_number: "AUD-002", title: "Supplier audit", status: "planned", planned_date: data(20) }),
      crea("competence_record", { person_name: "Alice", lifecycle_role: "Designer", next_review_date: data(30) }),
      crea("competence_record", { person_name: "Bruno", lifecycle_role: "Assessor", next_review_date: data(-1) }),
      crea("competence_record", { person_name: "Carla", lifecycle_role: "Operator" }),
      crea("competence_record", { person_name: "Dario", lifecycle_role: "Manager", next_review_date: data(200) }),
      crea("modification_request", { title: "Raise trip setpoint", reason: "New feed", impact_analysis: "SIF001 only" }),
      crea("application_program", { code: "BMS", name: "Burner logic", version: "1.0" }),
      crea("application_program_sif", { application_program_id: 1, sif_id: 1 }),
      { cmd: "programma_transizione", args: { id: 1, azione: "verify", dati: { note: "Code review" } } },
      { cmd: "programma_transizione", args: { id: 1, azione: "test", dati: { esito: "passed", note: "FAT" } } },
    ]));
    file = progetto.file;
  });
  after(async () => {
    await ferma?.();
  });

  // The shell counts the scripted answers of each kind over the whole run, so the list only grows.
  const dialoghi = { confirm: [] };
  const rispondi = (valoreRisposta) => {
    dialoghi.confirm.push(valoreRisposta);
    r.scriviDialoghi(dialoghi);
  };
  const sql = (q) => spawnSync("sqlite3", [file, q], { encoding: "utf8" }).stdout.trim();
  const tono = async (el) => el.getAttribute("data-tono");
  const pulsantiAzione = (d, prefisso) =>
    attributiTutti(d, By.css(`[data-testid="entity-detail-application_program"] [data-testid^="${prefisso}-action-"]`), "data-testid");

  test("assessments: the missing stages, the stage cards and the stage a new assessment starts at", async () => {
    const d = r.driver;
    await clicca(d, "nav-fsAssessments");
    await attendiTesto(d, "fsa-missing-stages", "Stages 2, 4, 5 have no assessment");
    const fase1 = await elemento(d, "fsa-stage-1");
    // The completed record stands for stage 1, not the later planned one.
    assert.equal(await (await fase1.findElement(perId("badge-status"))).getAttribute("data-tono"), "verde");
    const fase3 = await (await elemento(d, "fsa-stage-3")).findElement(perId("badge-status"));
    assert.equal(await tono(fase3), "rosso");
    assert.equal(await fase3.getAttribute("title"), "The planned date has passed and the assessment is not completed.");
    await (await elemento(d, "fsa-stage-2")).findElement(perId("fsa-stage-missing"));
    await clicca(d, "entity-new-fs_assessment");
    assert.equal(await valore(d, "field-fs_assessment-stage"), "2");
    await fotografa(d, "frontend-registri-fsa");
  });

  test("audits: a completed audit past its follow-up date is red with the follow-up tooltip", async () => {
    const d = r.driver;
    await clicca(d, "nav-audits");
    await elemento(d, "audits-screen");
    const [tonoStato, titoloStato] = await leggiConTesto(d, perId("entity-row"), "AUD-001",
      { lettura: '[dentro("badge-status").getAttribute("data-tono"), dentro("badge-status").getAttribute("title")]' });
    assert.equal(tonoStato, "rosso");
    assert.equal(titoloStato, "The follow-up date has passed and the audit is not closed.");
    assert.equal(await tono(await elemento(d, "counter-completed")), "arancio");
    assert.equal(await tono(await elemento(d, "counter-closed")), "grigio");
    await attendiTesto(d, "audit-last", /^Last audit: /);
    await fotografa(d, "frontend-registri-audit");
  });

  test("competence: the counters of overdue, due and undated reviews", async () => {
    const d = r.driver;
    await clicca(d, "nav-competence");
    await attendiTesto(d, "counter-scaduta", "Review overdue: 1");
    await attendiTesto(d, "counter-inScadenza", "Review due soon: 1");
    await attendiTesto(d, "counter-senzaData", "No review date: 1");
    assert.deepEqual(
      await Promise.all(["scaduta", "inScadenza", "senzaData"].map(async (s) => tono(await elemento(d, `counter-${s}`)))),
      ["rosso", "giallo", "grigio"],
    );
    await fotografa(d, "frontend-registri-competenze");
  });

  test("modification request: reject asks and Cancel keeps it; implement takes today's date", async () => {
    const d = r.driver;
    await clicca(d, "nav-modifications");
    await cliccaRiga(d, "modification_request", "Raise trip setpoint");
    await elemento(d, "moc-workflow");
    rispondi(false);
    await clicca(d, "moc-action-reject");
    await d.sleep(500);
    assert.equal(sql("SELECT status FROM modification_request"), "requested");
    await elemento(d, "moc-action-start_analysis");

    await clicca(d, "moc-action-start_analysis");
    await attendiAvviso(d, "Analysis of MOC-001 started.");
    await clicca(d, "moc-action-approve");
    await attendiAvviso(d, "MOC-001 approved.");
    await clicca(d, "moc-action-implement");
    await elemento(d, "moc-action-dialog");
    assert.equal(await valore(d, "moc-action-date"), oggi.split("-").reverse().join("/"));
    await clicca(d, "action-confirm");
    await attendiAvviso(d, "MOC-001 implemented.");
    await attendiAssente(d, "moc-action-dialog");
    assert.equal(sql("SELECT status || ' ' || implementation_date FROM modification_request"), `implemented ${oggi}`);
    await elemento(d, "moc-action-verify");
    const passi = await d.findElements(perId("status-chain-step"));
    assert.deepEqual(await Promise.all(passi.map((p) => p.getAttribute("data-fase"))), ["prima", "prima", "prima", "corrente", "dopo"]);
    await fotografa(d, "frontend-registri-moc");
  });

  test("a release asks; the released version is read-only, its links locked, and its new version opens", async () => {
    const d = r.driver;
    await clicca(d, "nav-applicationPrograms");
    await cliccaRiga(d, "application_program", "Burner logic");
    await elemento(d, "ap-linked-sif");
    rispondi(false);
    await clicca(d, "ap-action-release");
    await d.sleep(500);
    assert.equal(sql("SELECT status FROM application_program"), "tested");
    rispondi(true);
    await clicca(d, "ap-action-release");
    await attendiAvviso(d, "BMS 1.0 released.");

    await d.wait(async () => (await pulsantiAzione(d, "ap")).join() === "ap-action-supersede,ap-action-newVersion", 30_000,
      "a released version offers more than supersede and new version");
    await attendiAssente(d, "entity-save-application_program");
    await attendiAssente(d, "entity-delete-application_program");
    await attendiAssente(d, "ap-unlink-sif");
    await attendiAssente(d, "ap-link-sif-select");
    await attendiTesto(d, "ap-workflow-note", /can no longer be changed/);
    await fotografa(d, "frontend-registri-programma-rilasciato");

    await clicca(d, "ap-action-newVersion");
    await attendiAvviso(d, "New version of BMS created: fill in the version number.");
    await d.wait(async () => (await pulsantiAzione(d, "ap")).join() === "ap-action-verify,ap-action-supersede", 30_000,
      "the new version did not open");
    assert.equal(await valore(d, "field-application_program-version"), "");
    await elemento(d, "entity-save-application_program");
    await elemento(d, "ap-link-sif-select");
    await elemento(d, "ap-unlink-sif");
    assert.equal(sql("SELECT COUNT(*) FROM application_program_sif"), "2");
    await fotografa(d, "frontend-registri-programma-nuovo");
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
