// The end-to-end environment: a private Xvfb display, the program (or the probe) in automation mode with
// a temporary configuration folder and home, and WebKitWebDriver connected to it; all three are started
// here and stopped by process id.
import { spawn } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { Builder } from "selenium-webdriver";

export const ARTEFATTI = process.env.QRV_ARTEFATTI ?? path.resolve("artefatti");

export function binario(nome) {
  const p = process.env[nome];
  if (!p || !fs.existsSync(p)) throw new Error(`${nome} must name the built program (run the tests through ctest)`);
  return p;
}

export async function portaLibera() {
  const server = net.createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address();
  server.close();
  await once(server, "close");
  return port;
}

const attendi = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts Xvfb on a free display; the server writes its number on the given descriptor when it is ready.
async function avviaXvfb() {
  const proc = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  let testo = "";
  for await (const pezzo of proc.stdio[3]) {
    testo += pezzo;
    if (testo.includes("\n")) break;
  }
  const numero = testo.trim();
  if (!/^\d+$/.test(numero)) throw new Error(`Xvfb did not report its display: ${testo}`);
  return { proc, display: `:${numero}` };
}

function registra(proc) {
  const uscita = new Promise((risolvi) => proc.on("exit", (code, signal) => risolvi({ code, signal })));
  let stderr = "";
  proc.stderr?.on("data", (d) => (stderr += d));
  proc.stdout?.on("data", (d) => (stderr += d));
  return { proc, uscita, stderr: () => stderr };
}

async function ferma(voce) {
  if (!voce || voce.proc.exitCode !== null || voce.proc.signalCode !== null) return;
  voce.proc.kill("SIGTERM");
  const fine = await Promise.race([voce.uscita ?? once(voce.proc, "exit"), attendi(5000).then(() => "tempo")]);
  if (fine === "tempo") voce.proc.kill("SIGKILL");
}

async function attendiDriver(porta, proc) {
  for (let i = 0; i < 100; i++) {
    if (proc.exitCode !== null) throw new Error("WebKitWebDriver ended early");
    try {
      const r = await fetch(`http://127.0.0.1:${porta}/status`);
      if (r.ok) return;
    } catch {}
    await attendi(100);
  }
  throw new Error("WebKitWebDriver did not answer");
}

// Starts everything. `opzioni.programma` is "QRV_BIN" (the real program) or "QRV_SONDA" (the probe);
// `opzioni.dialoghi` the initial scripted dialog answers; `opzioni.preferenze` a preferences file to start with.
export async function avvia(opzioni = {}) {
  const env = { ...opzioni };
  const cartella = fs.mkdtempSync(path.join(os.tmpdir(), "qrv-e2e-"));
  const risorse = { cartella };
  try {
    risorse.xvfb = await avviaXvfb();
    const fileDialoghi = path.join(cartella, "dialoghi.json");
    fs.writeFileSync(fileDialoghi, JSON.stringify(env.dialoghi ?? {}));
    const cartellaConfig = path.join(cartella, "config");
    if (env.preferenze) {
      fs.mkdirSync(cartellaConfig);
      fs.writeFileSync(path.join(cartellaConfig, "preferenze.json"), JSON.stringify(env.preferenze, null, 2));
    }
    const portaInspector = await portaLibera();
    const home = path.join(cartella, "home");
    fs.mkdirSync(home);
    const ambiente = {
      PATH: process.env.PATH,
      DISPLAY: risorse.xvfb.display,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, ".config"),
      XDG_DATA_HOME: path.join(home, ".local/share"),
      XDG_CACHE_HOME: path.join(home, ".cache"),
      XDG_RUNTIME_DIR: cartella,
      QRV_CONFIG_DIR: cartellaConfig,
      // No shader cache: nothing to keep between runs, and one writer less behind the program's end.
      MESA_SHADER_CACHE_DISABLE: "true",
      QRV_AUTOMATION: "1",
      QRV_E2E_DIALOGS: fileDialoghi,
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${portaInspector}`,
      ...(env.ambiente ?? {}),
    };
    risorse.programma = registra(
      spawn(binario(env.programma ?? "QRV_BIN"), [], { env: ambiente, stdio: ["ignore", "pipe", "pipe"] }),
    );
    const portaDriver = await portaLibera();
    risorse.driverProc = registra(
      spawn("WebKitWebDriver", [`--port=${portaDriver}`, `--target=127.0.0.1:${portaInspector}`], {
        env: { PATH: process.env.PATH, HOME: home },
        stdio: ["ignore", "ignore", "pipe"],
      }),
    );
    await attendiDriver(portaDriver, risorse.driverProc.proc);
    // The program opens its inspector port while it starts; retry the session until it is there.
    let ultimo;
    for (let i = 0; i < 50 && !risorse.driver; i++) {
      try {
        risorse.driver = await new Builder()
          .usingServer(`http://127.0.0.1:${portaDriver}`)
          .withCapabilities({ browserName: "Quorvel" })
          .build();
      } catch (e) {
        ultimo = e;
        if (risorse.programma.proc.exitCode !== null)
          throw new Error(`the program ended early: ${risorse.programma.stderr()}`);
        await attendi(200);
      }
    }
    if (!risorse.driver) throw ultimo;
    return {
      ...risorse,
      fileDialoghi,
      scriviDialoghi: (d) => fs.writeFileSync(fileDialoghi, JSON.stringify(d)),
      // Appends answers to those written so far: the shell counts the answers it has used of each kind.
      aggiungiDialoghi: (d) => {
        const copione = JSON.parse(fs.readFileSync(fileDialoghi, "utf8"));
        for (const [tipo, risposte] of Object.entries(d)) copione[tipo] = [...(copione[tipo] ?? []), ...risposte];
        fs.writeFileSync(fileDialoghi, JSON.stringify(copione));
      },
    };
  } catch (e) {
    await chiudi(risorse);
    throw e;
  }
}

// The web engine's helper processes outlive the program for a moment and may still write into the home
// folder; a removal that meets new files starts again from the top.
async function rimuoviCartella(cartella) {
  for (let prova = 1; ; prova++) {
    try {
      fs.rmSync(cartella, { recursive: true, force: true });
      return;
    } catch (e) {
      if (prova >= 50 || !["ENOTEMPTY", "EBUSY"].includes(e.code)) throw e;
      await attendi(200);
    }
  }
}

// Stops what is still running, by process id, and removes the temporary folder.
export async function chiudi(r) {
  if (!r) return;
  try {
    if (r.driver) await Promise.race([r.driver.quit().catch(() => {}), attendi(3000)]);
  } finally {
    await ferma(r.driverProc);
    await ferma(r.programma);
    await ferma(r.xvfb && { proc: r.xvfb.proc });
    await rimuoviCartella(r.cartella);
  }
}

// Runs `fn` in the page and returns its result; `fn` may be async. Rejections come back as
// {rifiuto: value} so a test can look at what the page received.
export async function inPagina(driver, fn, ...argomenti) {
  return driver.executeAsyncScript(
    `const fatto = arguments[arguments.length - 1];
     const fn = ${fn.toString()};
     Promise.resolve().then(() => fn(...Array.from(arguments).slice(0, -1)))
       .then((valore) => fatto({ valore }), (rifiuto) => fatto({ rifiuto }));`,
    ...argomenti,
  );
}
