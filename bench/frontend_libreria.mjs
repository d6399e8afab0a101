// Benchmark of the device-library screens in the real window (the end-to-end harness under Xvfb): on a
// library of 10,000 devices made through the library commands, it times how long the library list and the
// add-from-library dialog take to be redrawn after `libreria_elenco` answers a search, printed beside that
// command's own time through qrv-invoke in the same run (a process fed over a pipe, each reply awaited).
//
//   cd e2e && node ../bench/frontend_libreria.mjs
//
// (`QRV_BIN` and `QRV_INVOKE` default to the programs in build/.) The library is made by one
// `libreria_importa_csv`. In the page each search runs from the keystroke to the second animation frame after
// the screen holds the rows of the answer; the page's bridge is sealed, so the screens' own call cannot be
// stamped: the redraw after the answer is that time less the search's 200 ms pause and less
// `libreria_elenco` sent through the page's bridge in the same run. Each search goes from the whole library
// to a narrow search and back; medians of 7 runs. Target: every redraw within 500 ms. The exit status is 1
// when it is missed.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { inPagina } from "../e2e/lib/ambiente.mjs";
import { clicca, elemento } from "../e2e/lib/pagina.mjs";
import { avviaSuProgetto } from "../e2e/lib/progetto.mjs";
import { binariDellaBuild, mediana, processoInvoke, tempoComandi } from "./invoke.mjs";

binariDellaBuild();

const DISPOSITIVI = 10_000;
const RIPETIZIONI = 7;
const LIMITE_MS = 500;
// The pause of the screens' search after the last keystroke.
const ATTESA_RICERCA_MS = 200;
// "Maker 0007" names one device in 97; the empty search gives the whole library back.
const STRETTA = "Maker 0007";
const ms = (x) => `${x.toFixed(1)} ms`;
const tipi = ["input", "logic", "output"];

/** The library as a CSV file for libreria_importa_csv: one command makes all devices, as a user's import does. */
function csvLibreria(cartella) {
  const colonne = ["device_type", "manufacturer", "model", "part_number", "description", "sil_capable", "lambda_du", "lambda_dd",
    "lambda_sd", "lambda_su", "test_interval", "systematic_capability"];
  const righe = [colonne.join(",")];
  for (let i = 0; i < DISPOSITIVI; i++) {
    const n = String(i).padStart(5, "0");
    righe.push([tipi[i % 3], `Maker ${String(i % 97).padStart(4, "0")}`, `Model ${n}`, `PN-${n}`, `Transmitter of the ${n} series`, 2,
      50 + (i % 100), 400, 200, 200, 12, 3].join(","));
  }
  const file = path.join(cartella, "library.csv");
  fs.writeFileSync(file, righe.join("\n") + "\n");
  return file;
}

/** Waits until the screen of the search box `cerca` holds `attese` rows (the first load, not timed). */
async function attendiRighe(d, cerca, attese) {
  await d.wait(async () => (await d.executeScript(`const lista = arguments[0] === "library-search" ? ".schermata-entita" : '[data-testid="devices-library-list"]';
    return Number(document.querySelector(lista + ' [data-righe]')?.getAttribute("data-righe") ?? -1);`, cerca)) === attese, 120_000,
  `the screen did not show ${attese} rows`);
}

// In the page: types `testo` into the search box `cerca`, waits until the screen holds `attese` rows and two
// more frames are drawn; answers the time from the keystroke.
async function misura(d, cerca, testo, attese) {
  const { valore, rifiuto } = await inPagina(d, async (cerca, testo, attese) => {
    // Both lists draw only the rows in sight and state how many they hold.
    const lista = cerca === "library-search" ? ".schermata-entita" : '[data-testid="devices-library-list"]';
    const righe = () => Number(document.querySelector(lista + " [data-righe]")?.getAttribute("data-righe") ?? -1);
    const campo = document.querySelector(`[data-testid="${cerca}"]`);
    const t0 = performance.now();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(campo, testo);
    campo.dispatchEvent(new Event("input", { bubbles: true }));
    await new Promise((fatto) => {
      const giro = () => (righe() === attese ? fatto() : requestAnimationFrame(giro));
      giro();
    });
    await new Promise((x) => requestAnimationFrame(() => requestAnimationFrame(x)));
    return performance.now() - t0;
  }, cerca, testo, attese);
  if (rifiuto !== undefined) throw new Error(`in the page: ${JSON.stringify(rifiuto)}`);
  return valore;
}

// In the page: libreria_elenco sent through the page's bridge (the bridge is sealed, so the screens' own call
// cannot be stamped), the reply parsed as the screens get it.
async function ponte(d, ricerca) {
  const { valore, rifiuto } = await inPagina(d, async (ricerca) => {
    const t0 = performance.now();
    await window.__QUORVEL__.invoke("libreria_elenco", { filtro: { ricerca, tipo: null } });
    return performance.now() - t0;
  }, ricerca);
  if (rifiuto !== undefined) throw new Error(`in the page: ${JSON.stringify(rifiuto)}`);
  return valore;
}

async function main() {
  console.log(`load at start: ${os.loadavg().map((x) => x.toFixed(2)).join(" ")}`);
  const t0 = performance.now();
  const cartellaCsv = fs.mkdtempSync(path.join(os.tmpdir(), "qrv-bench-libreria-"));
  const { r, progetto, ferma } = await avviaSuProgetto("B600", [],
    [{ cmd: "libreria_importa_csv", args: { percorso: csvLibreria(cartellaCsv) } }]);
  fs.rmSync(cartellaCsv, { recursive: true, force: true });
  console.log(`library of ${DISPOSITIVI} devices made through libreria_importa_csv and program started in ${(performance.now() - t0) / 1000 | 0} s`);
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
    await attendiRighe(d, "library-search", DISPOSITIVI);
    for (let i = 0; i < RIPETIZIONI; i++) {
      tempi.elencoStretta.push(await misura(d, "library-search", STRETTA, strette));
      tempi.elencoTutte.push(await misura(d, "library-search", "", DISPOSITIVI));
    }
    await clicca(d, "nav-devices");
    await clicca(d, "devices-add-from-library");
    await elemento(d, "devices-library-search");
    await attendiRighe(d, "devices-library-search", DISPOSITIVI);
    for (let i = 0; i < RIPETIZIONI; i++) {
      tempi.dialogoStretta.push(await misura(d, "devices-library-search", STRETTA, strette));
      tempi.dialogoTutte.push(await misura(d, "devices-library-search", "", DISPOSITIVI));
    }

    const viaPonte = { strette: [], tutte: [] };
    for (let i = 0; i < RIPETIZIONI; i++) {
      viaPonte.strette.push(await ponte(d, STRETTA));
      viaPonte.tutte.push(await ponte(d, ""));
    }
    const figura = (nome, serie, chiave) => {
      const totale = mediana(serie);
      const risposta = mediana(viaPonte[chiave]);
      const valore = totale - ATTESA_RICERCA_MS - risposta;
      const ok = valore <= LIMITE_MS;
      if (!ok) mancati++;
      console.log(`${nome.padEnd(46)} ${ms(valore).padStart(10)}   from the keystroke ${ms(totale).padStart(9)}, through the page's bridge ` +
        `${ms(risposta).padStart(8)}, through qrv-invoke ${ms(cmd[chiave]).padStart(8)}   target <= ${LIMITE_MS} ms ${ok ? "met" : "MISSED"}`);
    };
    console.log(`library: ${DISPOSITIVI} devices; search "${STRETTA}" keeps ${strette}; medians of ${RIPETIZIONI} runs in the window, 15 through qrv-invoke`);
    console.log("redraw after the answer = time from the keystroke - the 200 ms pause of the search - libreria_elenco through the page's bridge");
    figura(`library list redrawn, search "${STRETTA}"`, tempi.elencoStretta, "strette");
    figura("library list redrawn, whole library", tempi.elencoTutte, "tutte");
    figura(`add-from-library dialog redrawn, "${STRETTA}"`, tempi.dialogoStretta, "strette");
    figura("add-from-library dialog redrawn, whole library", tempi.dialogoTutte, "tutte");
    console.log(`window runs from the keystroke (ms): ${Object.entries(tempi).map(([k, v]) => `${k} ${v.map((x) => x.toFixed(0)).join("/")}`).join("; ")}`);
  } finally {
    await ferma();
    console.log(`load at end: ${os.loadavg().map((x) => x.toFixed(2)).join(" ")}`);
  }
  process.exitCode = mancati > 0 ? 1 : 0;
}

await main();
