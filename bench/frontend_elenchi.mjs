// Benchmark of the generic lists and the dashboard in the real window (the end-to-end harness under Xvfb):
// on a project with 5,000 hazards and the dashboard's tables filled through qrv-invoke, it times the hazard
// list drawn after the click on its navigation entry, one search keystroke, one sort, and the dashboard
// drawn, each beside the same commands through qrv-invoke in the same run (a process fed over a pipe,
// each reply awaited).
//
//   QRV_BIN=build/app/shell/quorvel QRV_INVOKE=build/tools/qrv-invoke node bench/frontend_elenchi.mjs
//
// Window times are measured in the page from the triggering event to the second animation frame after the
// list holds the expected rows (it draws those in sight) or the dashboard its figures; medians of 7 runs. The
// time of two frames with nothing to do is printed beside the keystroke and the sort, and the dashboard's
// commands sent through the page's own bridge beside the dashboard. Targets: the list within 1 s plus its
// command; the keystroke and the sort within 250 ms; the dashboard within 1.5 times the sum of its
// commands. The exit status is 1 when a target is missed.
import os from "node:os";
import path from "node:path";
import { chiudi, inPagina } from "../e2e/lib/ambiente.mjs";
import { clicca, elemento } from "../e2e/lib/pagina.mjs";
import { PASSWORD_ADMIN, avviaSuProgetto, crea } from "../e2e/lib/progetto.mjs";
import { binariDellaBuild, mediana, processoInvoke, tempoComandi } from "./invoke.mjs";

binariDellaBuild();

const PERICOLI = 5000;
const RIPETIZIONI = 7;
const QUERY = "q";
const GIORNO = 86_400_000;
const tra = (giorni) => new Date(Date.now() + giorni * GIORNO).toISOString().slice(0, 10);
const ms = (x) => `${x.toFixed(1)} ms`;

// Rows of the dashboard's tables, each giving one deadline (dates within 60 days), so the dashboard is drawn
// when all of them are listed.
const N = { sif: 40, document: 60, sif_bypass: 20, fs_assessment: 4, competence_record: 30, cyber_risk: 30, fs_audit: 20, modification_request: 25 };

function richieste() {
  const r = [];
  for (let i = 0; i < PERICOLI; i++) {
    const n = String(i).padStart(4, "0");
    // Unique titles; one in seven names a quench system, so the search keeps a part of the list.
    const titolo = `${i % 7 === 0 ? "Quench water loss" : "Loss of containment"} at LT-${n}A`;
    r.push(crea("hazard", {
      hazard_id: `HZ${String(Math.floor(i / 999) + 1).padStart(3, "0")}-${String((i % 999) + 1).padStart(3, "0")}`,
      title: titolo, severity: (i % 5) + 1, likelihood: ((i * 3) % 5) + 1, location: `Area ${i % 12}`,
    }));
  }
  for (let i = 1; i <= N.sif; i++) {
    r.push(crea("sif", { sif_id: `SIF${String(i).padStart(3, "0")}`, title: `Trip ${i}`, sil_target: 2 }));
    r.push(crea("proof_test", { sif_id: i, test_date: tra(-300), next_test_date: tra(10 + (i % 40)) }));
  }
  for (let i = 1; i <= N.document; i++)
    r.push(crea("document", { document_number: `DOC-${i}`, title: `Drawing ${i}`, document_type: "drawing", revision_date: tra(-5), expiry_date: tra(20) }));
  for (let i = 1; i <= N.sif_bypass; i++)
    r.push(crea("sif_bypass", { sif_id: i, bypassed_items: `PT-${i}`, start_date: tra(-2), planned_end_date: tra(5), reason: "Maintenance", compensating_measures: "Operator watch" }));
  for (let i = 1; i <= N.fs_assessment; i++) r.push(crea("fs_assessment", { stage: i, title: `Stage ${i}`, planned_date: tra(30) }));
  for (let i = 1; i <= N.competence_record; i++)
    r.push(crea("competence_record", { person_name: `Person ${i}`, lifecycle_role: "Engineer", next_review_date: tra(15) }));
  r.push(crea("cyber_zone", { code: "Z1", name: "Safety network" }));
  for (let i = 1; i <= N.cyber_risk; i++) r.push(crea("cyber_risk", { zone_id: 1, threat: `Threat ${i}`, review_date: tra(25) }));
  for (let i = 1; i <= N.fs_audit; i++) r.push(crea("fs_audit", { title: `Audit ${i}`, planned_date: tra(40) }));
  for (let i = 1; i <= N.modification_request; i++) r.push(crea("modification_request", { title: `Change ${i}` }));
  return r;
}

// The same search and sort as the list (text values only, case-insensitive; plain less-than, stable).
const filtra = (righe, q) => righe.filter((r) => Object.values(r).some((v) => typeof v === "string" && v.toLowerCase().includes(q)));
const primoPer = (righe, c) => righe.reduce((a, b) => (b[c] < a[c] ? b : a));

// In the page: run the trigger, then wait until `pronto` holds and two more frames are drawn.
async function misura(d, innesco, pronto, argomento) {
  const { valore, rifiuto } = await inPagina(d, async (innesco, pronto, argomento) => {
    const righe = () => document.querySelectorAll('[data-testid="entity-row"]');
    // A long list draws only the rows in sight and states how many it holds.
    const elenco = () => document.querySelector('[data-testid="entity-list-hazard"] [data-righe]');
    const testo = (id) => document.querySelector(`[data-testid="${id}"]`)?.textContent ?? null;
    const condizioni = {
      subito: () => true,
      righe: (n) => elenco()?.getAttribute("data-righe") === String(n) && (n === 0 || righe().length > 0),
      primaRiga: (id) => righe()[0]?.getAttribute("data-id") === String(id),
      cruscotto: (atteso) =>
        testo("dashboard-tile-hazards-value") === atteso.pericoli &&
        document.querySelectorAll('[data-testid="dashboard-deadline"]').length === atteso.scadenze &&
        document.querySelectorAll('[data-testid="dashboard-attention-item"]').length >= 1,
    };
    const cerca = document.querySelector('[data-testid="entity-search-hazard"]');
    const inneschi = {
      clic: (id) => document.querySelector(`[data-testid="${id}"]`).click(),
      niente: () => {},
      // A keystroke as the browser reports it to React: the value changes, then an input event.
      tasto: (q) => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(cerca, q);
        cerca.dispatchEvent(new Event("input", { bubbles: true }));
      },
    };
    const t0 = performance.now();
    inneschi[innesco[0]](innesco[1]);
    await new Promise((fatto) => {
      const giro = () => (condizioni[pronto](argomento) ? fatto() : requestAnimationFrame(giro));
      giro();
    });
    await new Promise((x) => requestAnimationFrame(() => requestAnimationFrame(x)));
    return performance.now() - t0;
  }, innesco, pronto, argomento);
  if (rifiuto !== undefined) throw new Error(`in the page: ${JSON.stringify(rifiuto)}`);
  return valore;
}

async function main() {
  console.log(`load at start: ${os.loadavg().map((x) => x.toFixed(2)).join(" ")}`);
  const t0 = performance.now();
  const { r, progetto, ferma } = await avviaSuProgetto("B500", richieste());
  console.log(`project prepared and program started in ${(performance.now() - t0) / 1000 | 0} s`);
  let mancati = 0;
  try {
    const inv = processoInvoke(path.join(progetto.cartella, "config-bench"));
    await inv.chiama("progetto_apri", { percorso: progetto.file });
    await inv.chiama("accedi", { uid: "admin", password: PASSWORD_ADMIN });
    const righe = (await inv.chiama("entita_elenco", { tabella: "hazard", filtri: null })).ok;
    const tabelleCruscotto = ["project", "hazard", "sif", "document", "proof_test", "sif_bypass", "fs_assessment",
      "competence_record", "modification_request", "cyber_risk", "fs_audit"];
    const cmdElenco = await tempoComandi(inv, [["entita_elenco", { tabella: "hazard", filtri: null }]]);
    const cmdCruscotto = await tempoComandi(inv, [
      ...tabelleCruscotto.map((t) => ["entita_elenco", { tabella: t, filtri: null }]),
      ["registri2_riepilogo", {}],
    ]);
    inv.fine();

    const d = r.driver;
    await d.manage().setTimeouts({ script: 120_000 });
    const trovate = filtra(righe, QUERY).length;
    const primo = primoPer(righe, "title").id;
    const atteso = { pericoli: String(PERICOLI), scadenze: N.sif + N.document + N.sif_bypass + N.fs_assessment + N.competence_record + N.cyber_risk + N.fs_audit };
    const tempi = { elenco: [], tasto: [], ordina: [], cruscotto: [], fotogrammi: [] };
    for (let i = 0; i < RIPETIZIONI; i++) {
      await elemento(d, "dashboard-screen");
      tempi.elenco.push(await misura(d, ["clic", "nav-hazards"], "righe", PERICOLI));
      tempi.fotogrammi.push(await misura(d, ["niente"], "subito"));
      tempi.tasto.push(await misura(d, ["tasto", QUERY], "righe", trovate));
      await misura(d, ["tasto", ""], "righe", PERICOLI);
      tempi.ordina.push(await misura(d, ["clic", "entity-sort-title"], "primaRiga", primo));
      tempi.cruscotto.push(await misura(d, ["clic", "nav-dashboard"], "cruscotto", atteso));
    }
    // The dashboard's commands as the page sends them (all at once) through the shell's bridge, replies parsed.
    const ponte = [];
    for (let i = 0; i < RIPETIZIONI; i++) {
      const { valore } = await inPagina(d, async (tabelle) => {
        const t0 = performance.now();
        await Promise.all([
          ...tabelle.map((tabella) => window.__QUORVEL__.invoke("entita_elenco", { tabella, filtri: null })),
          window.__QUORVEL__.invoke("registri2_riepilogo", {}).catch(() => null),
        ]);
        return performance.now() - t0;
      }, tabelleCruscotto);
      ponte.push(valore);
    }
    const figura = (nome, valore, confronto, limite, testoLimite) => {
      const ok = valore <= limite;
      if (!ok) mancati++;
      console.log(`${nome.padEnd(34)} ${ms(valore).padStart(10)}   ${confronto.padEnd(44)} target ${testoLimite} ${ok ? "met" : "MISSED"}`);
    };
    console.log(`hazards: ${PERICOLI}; search "${QUERY}" keeps ${trovate}; medians of ${RIPETIZIONI} runs in the window, 15 through qrv-invoke`);
    figura("hazard list drawn after the click", mediana(tempi.elenco), `entita_elenco hazard: ${ms(cmdElenco)}`, 1000 + cmdElenco, `<= 1 s + command (${ms(1000 + cmdElenco)})`);
    const floor = `two frames with nothing to do: ${ms(mediana(tempi.fotogrammi))}`;
    figura("one search keystroke", mediana(tempi.tasto), floor, 250, "<= 250 ms");
    figura("one sort (title)", mediana(tempi.ordina), floor, 250, "<= 250 ms");
    figura("dashboard drawn", mediana(tempi.cruscotto), `its 12 commands in sequence: ${ms(cmdCruscotto)}`, 1.5 * cmdCruscotto, `<= 1.5 x commands (${ms(1.5 * cmdCruscotto)})`);
    console.log(`${"  the same 12 through the page's bridge".padEnd(34)} ${ms(mediana(ponte)).padStart(10)}   (sent at once, replies parsed; no drawing)`);
    console.log(`window runs (ms): ${Object.entries(tempi).map(([k, v]) => `${k} ${v.map((x) => x.toFixed(0)).join("/")}`).join("; ")}`);
  } finally {
    await ferma();
    console.log(`load at end: ${os.loadavg().map((x) => x.toFixed(2)).join(" ")}`);
  }
  process.exitCode = mancati > 0 ? 1 : 0;
}

await main();
