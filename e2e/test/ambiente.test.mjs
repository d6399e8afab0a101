// The harness's start-up without a window: stand-ins for WebKitWebDriver (test/finti) that never create the
// session or never answer a command, and a stand-in program that ends at once or waits with a helper of its
// own. A stuck step fails naming itself, a failed start is tried once more on a new display, and no process
// the harness started outlives the start-up, even when the test file itself is killed. Ports are reserved
// among the test files of the machine, so two programs never get one inspector port.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { avvia, CARTELLA_PORTE, chiudi, gruppiAvviati, gruppoVivo, portaRiservata } from "../lib/ambiente.mjs";

const FINTI = path.join(path.dirname(fileURLToPath(import.meta.url)), "finti");
const AMBIENTE = new URL("../lib/ambiente.mjs", import.meta.url).href;
process.env.QRV_FINTO_BIN = path.join(FINTI, "programma-finto");
const PATH_ORIGINALE = process.env.PATH;

/** PATH with the stand-in driver of `modo` found first. */
const conDriver = (modo) => `${path.join(FINTI, modo)}:${PATH_ORIGINALE}`;

/** Waits (bounded) until none of the groups has a process left; answers those still alive. */
async function attendiGruppiFiniti(gruppi, limite = 20_000) {
  const fine = Date.now() + limite;
  while (gruppi.some(gruppoVivo) && Date.now() < fine) await new Promise((r) => setTimeout(r, 100));
  return gruppi.filter(gruppoVivo);
}

describe("start-up of the end-to-end environment", () => {
  test("a driver that never creates the session fails at the session step, twice, and leaves no process", async () => {
    process.env.PATH = conDriver("sessione-bloccata");
    const prima = gruppiAvviati().length;
    try {
      await assert.rejects(
        avvia({ programma: "QRV_FINTO_BIN", limiti: { sessione: 3000 } }),
        (e) => {
          assert.match(e.message, /^end-to-end start-up failed at the session step \(attempt 2 of 2\): no session within 3000 ms/);
          assert.match(e.message, /WebDriver did not answer POST \/session/);
          // The tail of the program's output, from the second start on its own display.
          assert.match(e.message, /the program's output, last lines ---\nprogramma finto su :\d+/);
          assert.equal(e.passo, "session");
          return true;
        },
      );
    } finally {
      process.env.PATH = PATH_ORIGINALE;
    }
    const gruppi = gruppiAvviati().slice(prima);
    assert.equal(gruppi.length, 6, "Xvfb, the program and the driver, started twice");
    assert.deepEqual(gruppi.filter(gruppoVivo), [], "processes left running");
  });

  test("a program that ends at once is started again on a new display, and the failure shows its output", async () => {
    process.env.PATH = conDriver("sessione-bloccata");
    const prima = gruppiAvviati().length;
    try {
      await assert.rejects(
        avvia({ programma: "QRV_FINTO_BIN", ambiente: { QRV_FINTO: "esce" }, limiti: { sessione: 3000 } }),
        /failed at the session step \(attempt 2 of 2\): the program ended early\n[^]*cannot open the display/,
      );
    } finally {
      process.env.PATH = PATH_ORIGINALE;
    }
    const gruppi = gruppiAvviati().slice(prima);
    assert.equal(gruppi.length, 6);
    assert.deepEqual(gruppi.filter(gruppoVivo), []);
  });

  test("a WebDriver request that is never answered fails naming the command", async () => {
    process.env.PATH = conDriver("comandi-bloccati");
    let r;
    try {
      r = await avvia({ programma: "QRV_FINTO_BIN", limiti: { richiesta: 2000 } });
      await assert.rejects(r.driver.getTitle(), /WebDriver did not answer GET \/session\/finta\/title within 2000 ms/);
    } finally {
      process.env.PATH = PATH_ORIGINALE;
      await chiudi(r);
    }
    assert.deepEqual(gruppiAvviati().filter(gruppoVivo), []);
  });

  test("a test file killed while its start-up waits leaves no process behind", async () => {
    // A test file of its own, stuck at the session step, killed without warning once its three processes run.
    const figlio = spawn(process.execPath, ["--input-type=module", "-e", `
      import { avvia, gruppiAvviati } from ${JSON.stringify(AMBIENTE)};
      avvia({ programma: "QRV_FINTO_BIN", limiti: { sessione: 600000 } }).catch(() => {});
      const guarda = setInterval(() => {
        if (gruppiAvviati().length === 3) {
          clearInterval(guarda);
          console.log(JSON.stringify(gruppiAvviati()));
        }
      }, 50);`], { env: { ...process.env, PATH: conDriver("sessione-bloccata") }, stdio: ["ignore", "pipe", "inherit"] });
    let testo = "";
    for await (const pezzo of figlio.stdout) {
      testo += pezzo;
      if (testo.includes("\n")) break;
    }
    const gruppi = JSON.parse(testo);
    assert.equal(gruppi.length, 3);
    assert.deepEqual(gruppi.filter(gruppoVivo), gruppi, "the start-up was running");
    const riservate = () => fs.readdirSync(CARTELLA_PORTE)
      .filter((f) => { try { return fs.readFileSync(path.join(CARTELLA_PORTE, f), "utf8") === String(figlio.pid); } catch { return false; } });
    assert.equal(riservate().length, 2, "the inspector's and the driver's ports are reserved");
    figlio.kill("SIGKILL");
    assert.deepEqual(await attendiGruppiFiniti(gruppi), [], "processes outlived the killed test file");
    for (let i = 0; i < 100 && riservate().length > 0; i++) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(riservate(), [], "reservations outlived the killed test file");
  });

  test("a test file stuck past its time limit stops itself first, naming the request it waits for, and leaves no process", async () => {
    // A test file of its own whose limit is 4 s: its environment starts, then a request is never answered.
    const figlio = spawn(process.execPath, ["--input-type=module", "-e", `
      import { avvia, gruppiAvviati } from ${JSON.stringify(AMBIENTE)};
      const r = await avvia({ programma: "QRV_FINTO_BIN", limiti: { richiesta: 600000 } });
      console.log(JSON.stringify(gruppiAvviati()));
      await r.driver.getTitle();`], {
      env: { ...process.env, PATH: conDriver("comandi-bloccati"), QRV_E2E_LIMITE: "4" },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let uscita = "";
    let errori = "";
    figlio.stdout.on("data", (d) => (uscita += d));
    figlio.stderr.on("data", (d) => (errori += d));
    const [codice] = await once(figlio, "exit");
    assert.equal(codice, 1, errori);
    assert.match(errori, /^end-to-end: the test file is still running 3\.6 s after it started, close to the test's time limit of 4 s; it stops here\./);
    assert.match(errori, /\n {2}[\d.]+ s ago: POST \/session, answered in [\d.]+ s\n/);
    assert.match(errori, /\n {2}[\d.]+ s ago: GET \/session\/finta\/title, NOT ANSWERED, waiting for [\d.]+ s\n/);
    assert.match(errori, /--- its processes ---\n +PID +PGID +STAT[^]*programma-finto/);
    assert.match(errori, /--- the program's output, last lines ---\nprogramma finto su :\d+/);
    const gruppi = JSON.parse(uscita);
    assert.equal(gruppi.length, 3);
    assert.deepEqual(await attendiGruppiFiniti(gruppi), [], "processes outlived the stopped test file");
  });

  test("a port held by a running test file or listened on is never handed out; one of a gone holder is taken over", async () => {
    // Ports outside the range used for real reservations, one at a time.
    const porta = 10_000 + Math.floor(Math.random() * 5000);
    const file = path.join(CARTELLA_PORTE, String(porta));
    fs.mkdirSync(CARTELLA_PORTE, { recursive: true });
    const vivo = spawn(process.execPath, ["-e", "setTimeout(() => {}, 60000)"], { stdio: "ignore" });
    const morto = spawn(process.execPath, ["-e", ""], { stdio: "ignore" });
    await once(morto, "exit");
    const server = net.createServer();
    try {
      fs.writeFileSync(file, String(vivo.pid));
      await assert.rejects(portaRiservata({}, [porta, porta + 1]), /no port of \d+–\d+ is free to reserve/);
      assert.equal(fs.readFileSync(file, "utf8"), String(vivo.pid));

      fs.writeFileSync(file, String(morto.pid));
      const r = {};
      assert.equal(await portaRiservata(r, [porta, porta + 1]), porta);
      assert.equal(fs.readFileSync(file, "utf8"), String(process.pid));
      await chiudi(r);
      assert.equal(fs.existsSync(file), false, "the reservation is released when its environment closes");

      server.listen(porta, "127.0.0.1");
      await once(server, "listening");
      await assert.rejects(portaRiservata({}, [porta, porta + 1]), /is free to reserve/);
      assert.equal(fs.existsSync(file), false, "a port found in use is not kept reserved");
    } finally {
      vivo.kill("SIGKILL");
      server.close();
      fs.rmSync(file, { force: true });
    }
  });
});
