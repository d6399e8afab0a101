// Benchmark of the device-library screens in the real window (the end-to-end harness under Xvfb): on a
// library of 10,000 devices made through the library commands, it times how long the library list and the
// add-from-library dialog take to be redrawn after `libreria_elenco` answers a search, printed beside that
// command's own time through qrv-invoke in the same run (a process fed over a pipe, each reply awaited).
//
//   cd e2e && node ../bench/frontend_libreria.mjs
//
// (`QRV_BIN` and `QRV_INVOKE` default to the programs in build/.) In the page the bridge's answer to
// `libreria_elenco` is stamped as it arrives; the redraw runs from that stamp to the second animation frame
// after the screen holds the rows of the answer. Each search goes from the whole library to a narrow search
// and back; medians of 7 runs. Target: every redraw within 500 ms. The exit status is 1 when it is missed.
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { inPagina } from "../e2e/lib/ambiente.mjs";
import { clicca, elemento } from "../e2e/lib/pagina.mjs";
import { avviaSuProgetto } from "../e2e/lib/progetto.mjs";
import { mediana, processoInvoke, tempoComandi } from "./invoke.mjs";

const radice = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
process.env.QRV_BIN ??= path.join(radice, "build/app/shell/quorvel");
process.env.QRV_INVOKE ??= path.join(radice, "build/tools/qrv-invoke");
process.env.QRV_ARTEFATTI ??= path.join(radice, "build/bench-artefatti");

const DISPOSITIVI = 10_000;
const RIPETIZIONI = 7;
const LIMITE_MS = 500;
// "Maker 0007" names one device in 97; the empty search gives the whole library back.
const STRETTA = "Maker 0007";
const ms = (x) => `${x.toFixed(1)} ms`;
const tipi = ["input", "logic", "output"];

function richiesteLibreria() {
  const r = [];
  for (let i = 0; i < DISPOSITIVI; i++) {
    const n = String(i).padStart(5, "0");
    r.push({ cmd: "libreria_crea", args: { dati: {
      device_type: tipi[i % 3], manufacturer: `Maker ${String(i % 97).padStart(4, "0")}`, model: `Model ${n}`, part_number: `PN-${n}`,
      description: `Transmitter of the ${n} series`, sil_capable: 2, lambda_du: 50 + (i % 100), lambda_dd: 400, lambda_sd: 200,
      lambda_su: 200, test_interval: 12, systematic_capability: 3,
    } } });
  }
  return r;
}

// In the page: types `testo` into the search box `cerca`, stamps the arrival of the bridge's answer to
// libreria_elenco, waits until the screen holds `attese` rows and two more frames are drawn. Answers the
// redraw time after the answer and the time from the keystroke.
async function misura(d, cerca, testo, attese) {
  const { valore, rifiuto } = await inPagina(d, async (cerca, testo, attese) => {
    const ponte = window.__QUORVEL__;
    const originale = ponte.invoke;
    let risposta = null;
    ponte.invoke = (cmd, args) => {
      const p = originale.call(ponte, cmd, args);
      return cmd === "libreria_elenco" ? p.then((v) => ((risposta = performance.now()), v)) : p;
    };
    try {
      // The library list draws only the rows in sight and states how many it holds; the dialog draws them all.
      const righe = cerca === "library-search"
        ? () => Number(document.querySelector('[data-testid="entity-list-device"] [data-righe]')?.getAttribute("data-righe") ?? -1)
        : () => document.querySelectorAll('[data-testid="devices-library-row"]').length;
      const campo = document.querySelector(`[data-testid="${cerca}"]`);
      const t0 = performance.now();
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(campo, testo);
      campo.dispatchEvent(new Event("input", { bubbles: true }));
      await new Promise((fatto) => {
        const giro = () => (risposta !== null && righe() === attese ? fatto() : requestAnimationFrame(giro));
        giro();
      });
      await new Promise((x) => requestAnimationFrame(() => requestAnimationFrame(x)));
      const fine = performance.now();
      return { ridisegno: fine - risposta, totale: fine - t0 };
    } finally {
      ponte.invoke = originale;
    }
  }, cerca, testo, attese);
  if (rifiuto !== undefined) throw new Error(`in the page: ${JSON.stringify(rifiuto)}`);
  return valore;
}

async function main() {
  console.log(`load at start: ${os.loadavg().map((x) => x.toFixed(2)).join(" ")}`);
  const t0 = performance.now();
  const { r, progetto, ferma } = await avviaSuProgetto("B600", [], richiesteLibreria());
  console.log(`library of ${DISPOSITIVI} devices made through libreria_crea and program started in ${(performance.now() - t0) / 1000 | 0} s`);
  let mancati = 0;
  try {
    const inv = processoInvoke(path.join(progetto.cartella, "config-bench"));
    await inv.chiama("libreria_scegli", { percorso: progetto.libreria });
    const strette = (await inv.chiama("libreria_elenco", { filtro: { ricerca: STRETTA, tipo: null } })).ok.length;
    const cmd = {
      tutte: await tempoComandi(inv, [["libreria_elenco", { filtro: { ricerca: "", tipo: null } }]]),
      strette: await tempoComandi(inv, [["libreria_elenco", { filtro: { ricerca: STRETTA, tipo: null } }]]),
    };
    inv.fine();

    const d = r.driver;
    await d.manage().setTimeouts({ script: 120_000 });
    const tempi = { elencoStretta: [], elencoTutte: [], dialogoStretta: [], dialogoTutte: [] };
    await clicca(d, "nav-library");
    await elemento(d, "library-search");
    await misura(d, "library-search", "", DISPOSITIVI);
    for (let i = 0; i < RIPETIZIONI; i++) {
      tempi.elencoStretta.push(await misura(d, "library-search", STRETTA, strette));
      tempi.elencoTutte.push(await misura(d, "library-search", "", DISPOSITIVI));
    }
    await clicca(d, "nav-devices");
    await clicca(d, "devices-add-from-library");
    await elemento(d, "devices-library-search");
    await misura(d, "devices-library-search", "", DISPOSITIVI);
    for (let i = 0; i < RIPETIZIONI; i++) {
      tempi.dialogoStretta.push(await misura(d, "devices-library-search", STRETTA, strette));
      tempi.dialogoTutte.push(await misura(d, "devices-library-search", "", DISPOSITIVI));
    }

    const figura = (nome, serie, comando) => {
      const valore = mediana(serie.map((x) => x.ridisegno));
      const ok = valore <= LIMITE_MS;
      if (!ok) mancati++;
      console.log(`${nome.padEnd(44)} ${ms(valore).padStart(10)}  (from the keystroke ${ms(mediana(serie.map((x) => x.totale))).padStart(10)})   ` +
        `libreria_elenco through qrv-invoke: ${ms(comando).padStart(9)}   target <= ${LIMITE_MS} ms ${ok ? "met" : "MISSED"}`);
    };
    console.log(`library: ${DISPOSITIVI} devices; search "${STRETTA}" keeps ${strette}; medians of ${RIPETIZIONI} runs in the window, 15 through qrv-invoke`);
    figura(`library list redrawn, search "${STRETTA}"`, tempi.elencoStretta, cmd.strette);
    figura("library list redrawn, whole library", tempi.elencoTutte, cmd.tutte);
    figura(`add-from-library dialog redrawn, "${STRETTA}"`, tempi.dialogoStretta, cmd.strette);
    figura("add-from-library dialog redrawn, whole library", tempi.dialogoTutte, cmd.tutte);
    console.log(`window runs, redraw (ms): ${Object.entries(tempi).map(([k, v]) => `${k} ${v.map((x) => x.ridisegno.toFixed(0)).join("/")}`).join("; ")}`);
  } finally {
    await ferma();
    console.log(`load at end: ${os.loadavg().map((x) => x.toFixed(2)).join(" ")}`);
  }
  process.exitCode = mancati > 0 ? 1 : 0;
}

await main();
