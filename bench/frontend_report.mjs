// Benchmark of the report composer's live preview in the real window (the end-to-end harness under Xvfb): on a
// project with 70 hazards and 10 SIFs made through qrv-invoke (over a hundred pages), every section of the
// catalogue that draws pages is chosen, and the time from a click on Refresh preview until every page of the
// report is shown is printed beside report_componi of the same selection through qrv-invoke in the same run (a
// process fed over a pipe, each reply awaited). The resident memory of the program's web content process
// (VmRSS from /proc, sampled every 50 ms) is printed as its growth over the value before the click.
//
//   cd e2e && node ../bench/frontend_report.mjs
//
// Window times are measured in the page from the click to the second animation frame after the preview holds
// every page; medians of 5 runs. Targets: all pages shown within twice report_componi's own time; memory
// growth while drawing under 400 MB. The exit status is 1 when a target is missed or the report is shorter
// than 100 pages.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { inPagina } from "../e2e/lib/ambiente.mjs";
import { clicca, elemento } from "../e2e/lib/pagina.mjs";
import { PASSWORD_ADMIN, avviaSuProgetto, crea } from "../e2e/lib/progetto.mjs";
import { binariDellaBuild, mediana, processoInvoke, tempoComandi } from "./invoke.mjs";

binariDellaBuild();

const PERICOLI = 70;
const SIF = 10;
const RIPETIZIONI = 5;
const PAGINE_MINIME = 100;
const ms = (x) => `${x.toFixed(0)} ms`;
const mb = (x) => `${(x / 1024).toFixed(0)} MB`;

// The catalogue's sections that draw pages today, in catalogue order.
const SEZIONI = [
  "project.summary", "hazards.summary", "hazards.detail", "risk_matrix", "hazop.worksheet", "lopa.scenarios", "ce.grid",
  "ce.matrices", "sif.report", "srs.document", "verifications.overview", "proof_tests.register", "documents.register",
  "doc.fsmp", "doc.srs_overall", "tool.validation", "signatures",
];

function richieste() {
  const r = [];
  for (let i = 0; i < PERICOLI; i++) {
    r.push(crea("hazard", {
      hazard_id: `HZ${String(Math.floor(i / 999) + 1).padStart(3, "0")}-${String((i % 999) + 1).padStart(3, "0")}`,
      title: `Loss of containment at LT-${String(i).padStart(4, "0")}A`, severity: (i % 5) + 1, likelihood: ((i * 3) % 5) + 1,
      location: `Area ${i % 12}`,
    }));
  }
  for (let i = 1; i <= SIF; i++) r.push(crea("sif", { sif_id: `SIF${String(i).padStart(3, "0")}`, title: `Trip ${i}`, sil_target: 2 }));
  return r;
}

/** Every process below `pid`, with its command name. */
function discendenti(pid) {
  const figli = new Map();
  for (const voce of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(voce)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${voce}/stat`, "utf8");
      const chiusa = stat.lastIndexOf(")");
      const nome = stat.slice(stat.indexOf("(") + 1, chiusa);
      const ppid = Number(stat.slice(chiusa + 2).split(" ")[1]);
      if (!figli.has(ppid)) figli.set(ppid, []);
      figli.get(ppid).push({ pid: Number(voce), nome });
    } catch {}
  }
  const out = [];
  const visita = (p) => (figli.get(p) ?? []).forEach((f) => (out.push(f), visita(f.pid)));
  visita(pid);
  return out;
}

/** VmRSS in kB of a process, 0 when it is gone. */
function residente(pid) {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0;
  }
}

async function main() {
  console.log(`load at start: ${os.loadavg().map((x) => x.toFixed(2)).join(" ")}`);
  const t0 = performance.now();
  const { r, progetto, ferma } = await avviaSuProgetto("B600", richieste());
  console.log(`project prepared and program started in ${(performance.now() - t0) / 1000 | 0} s`);
  let mancati = 0;
  try {
    const selezione = {
      sezioni: SEZIONI.map((id) => ({ id, params: {} })),
      opzioni: { titolo: "", sottotitolo: "", copertina: true, indice: true, filigrana: null, orizzontale: false, lingua: "en" },
    };
    const inv = processoInvoke(path.join(progetto.cartella, "config-bench"));
    await inv.chiama("progetto_apri", { percorso: progetto.file });
    await inv.chiama("accedi", { uid: "admin", password: PASSWORD_ADMIN });
    const pdf = path.join(progetto.cartella, "bench.pdf");
    const salvato = await inv.chiama("report_salva", { selezione, percorso: pdf });
    if (!("ok" in salvato)) throw new Error(`report_salva answered ${JSON.stringify(salvato)}`);
    const pagine = Number(/Pages:\s+(\d+)/.exec(execFileSync("pdfinfo", [pdf]).toString())[1]);
    const cmdComponi = await tempoComandi(inv, [["report_componi", { selezione }]], RIPETIZIONI);
    inv.fine();

    const d = r.driver;
    await d.manage().setTimeouts({ script: 300_000 });
    const web = discendenti(r.programma.proc.pid).filter((p) => p.nome.startsWith("WebKitWebProces"));
    if (web.length === 0) throw new Error("no web content process found below the program");
    // With no help window open, the page's process is the largest one.
    const processoPagina = web.reduce((a, b) => (residente(b.pid) > residente(a.pid) ? b : a)).pid;

    await clicca(d, "nav-reports");
    await elemento(d, "report-section-add");
    // The sections are added as a user would, one click each, then the first preview is awaited.
    const pronto = async (innesco) => {
      const { valore, rifiuto } = await inPagina(d, async (innesco, attese) => {
        const anteprima = () => document.querySelector('[data-testid="report-pdf"]');
        const t0 = performance.now();
        if (innesco === "aggiungi") {
          for (const id of attese.sezioni)
            document.querySelector(`[data-testid="report-section-add"][data-section="${id}"]`).click();
        } else {
          document.querySelector('[data-testid="report-refresh"]').click();
        }
        // Done once the preview has gone through a drawing and holds every page again.
        let visto = false;
        await new Promise((fatto, errore) => {
          const giro = () => {
            const a = anteprima();
            const stato = a?.getAttribute("data-stato");
            if (stato === "errore") return errore(document.querySelector('[data-testid="pdf-error"]')?.textContent);
            if (stato === "in-corso") visto = true;
            const n = document.querySelectorAll('[data-testid="pdf-page"]').length;
            if (visto && stato === "pronto" && n === attese.pagine) return fatto();
            requestAnimationFrame(giro);
          };
          giro();
        });
        await new Promise((x) => requestAnimationFrame(() => requestAnimationFrame(x)));
        return performance.now() - t0;
      }, innesco, { sezioni: SEZIONI, pagine });
      if (rifiuto !== undefined) throw new Error(`in the page: ${JSON.stringify(rifiuto)}`);
      return valore;
    };
    await pronto("aggiungi");

    const tempi = [];
    const crescite = [];
    for (let i = 0; i < RIPETIZIONI; i++) {
      const prima = residente(processoPagina);
      let picco = prima;
      const campiona = setInterval(() => (picco = Math.max(picco, residente(processoPagina))), 50);
      try {
        tempi.push(await pronto("aggiorna"));
      } finally {
        clearInterval(campiona);
      }
      crescite.push(Math.max(picco, residente(processoPagina)) - prima);
    }

    const figura = (nome, valore, confronto, ok, testoLimite) => {
      if (!ok) mancati++;
      console.log(`${nome.padEnd(36)} ${valore.padStart(9)}   ${confronto.padEnd(40)} target ${testoLimite} ${ok ? "met" : "MISSED"}`);
    };
    console.log(`report: ${SEZIONI.length} sections, ${pagine} pages (${PERICOLI} hazards, ${SIF} SIFs); medians of ${RIPETIZIONI} runs`);
    if (pagine < PAGINE_MINIME) {
      mancati++;
      console.log(`the report has fewer than ${PAGINE_MINIME} pages: the figures below do not count`);
    }
    const finestra = mediana(tempi);
    figura("all pages shown after Refresh", ms(finestra), `report_componi via qrv-invoke: ${ms(cmdComponi)}`, finestra <= 2 * cmdComponi,
      `<= 2 x command (${ms(2 * cmdComponi)})`);
    const crescita = Math.max(...crescite);
    figura("web process memory growth (worst)", mb(crescita), `resident before: ${mb(residente(processoPagina))}`, crescita < 400 * 1024, "< 400 MB");
    console.log(`window runs (ms): ${tempi.map((x) => x.toFixed(0)).join("/")}; growth (MB): ${crescite.map((x) => (x / 1024).toFixed(0)).join("/")}`);
  } finally {
    await ferma();
    console.log(`load at end: ${os.loadavg().map((x) => x.toFixed(2)).join(" ")}`);
  }
  process.exitCode = mancati > 0 ? 1 : 0;
}

await main();
