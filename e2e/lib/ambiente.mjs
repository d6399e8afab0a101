// The end-to-end environment: a private Xvfb display, the program (or the probe) in automation mode with
// a temporary configuration folder and home, and WebKitWebDriver connected to it. Each of the three runs in a
// process group of its own, ended as a whole (the program's web engine helpers with it) when the test closes
// the environment, when the test file ends, or, through a guard process, when the test file is killed. Every
// wait of the start-up and every WebDriver request has a time bound, so a stuck step fails with its name
// instead of hanging until CTest kills the test.
import { spawn, spawnSync } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { Capabilities, WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

// What the window shell writes when the page's web process ends under it.
export const PAGINA_TERMINATA = "quorvel: the page's process ended";

export const ARTEFATTI = process.env.QRV_ARTEFATTI ?? path.resolve("artefatti");

export function binario(nome) {
  const p = process.env[nome];
  if (!p || !fs.existsSync(p)) throw new Error(`${nome} must name the built program (run the tests through ctest)`);
  return p;
}

/** Whether nothing listens on 127.0.0.1:`porta` now. */
async function portaAperta(porta) {
  const server = net.createServer();
  const aperta = await new Promise((risolvi) => {
    server.once("error", () => risolvi(false));
    server.once("listening", () => risolvi(true));
    server.listen(porta, "127.0.0.1");
  });
  if (!aperta) return false;
  server.close();
  await once(server, "close");
  return true;
}

// Ports for the program's inspector and for the driver. A port that is merely free when it is picked may be
// picked as well by a test file running beside this one before the program binds it, and a second driver
// connected to a program's inspector stalls the session of the first. So each port is reserved among the test
// files of this machine by a lock file holding the owner's process id, released when its environment closes
// (or by the guard when the test file is killed), and taken below the range the system hands out to outgoing
// connections and to listeners on port 0.
export const CARTELLA_PORTE = path.join(os.tmpdir(), "qrv-e2e-porte");
const porteTenute = new Set();

function intervalloEffimero() {
  try {
    const [da, a] = fs.readFileSync("/proc/sys/net/ipv4/ip_local_port_range", "utf8").trim().split(/\s+/).map(Number);
    if (da > 0 && a >= da) return [da, a];
  } catch {}
  return [32768, 60999];
}

/** Whether the process `pid` (the group -`pid`) is still there. */
function processoVivo(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (e) {
    return e.code === "EPERM";
  }
}

/** Takes the lock file of `porta`; false when another live test file holds it. */
function bloccaPorta(porta) {
  const file = path.join(CARTELLA_PORTE, String(porta));
  for (let prova = 0; prova < 2; prova++) {
    try {
      fs.writeFileSync(file, String(process.pid), { flag: "wx" });
      porteTenute.add(porta);
      scriviGuardia(`p ${file}`);
      return true;
    } catch (e) {
      if (e.code !== "EEXIST") throw e;
    }
    // A holder that no longer runs (killed together with its guard) leaves its file: it is taken over. A file
    // still empty is being written by its owner.
    let pid = 0;
    try {
      pid = Number(fs.readFileSync(file, "utf8"));
    } catch {}
    if (!(pid > 0) || processoVivo(pid)) return false;
    try {
      fs.unlinkSync(file);
    } catch {}
  }
  return false;
}

function sbloccaPorta(porta) {
  porteTenute.delete(porta);
  const file = path.join(CARTELLA_PORTE, String(porta));
  try {
    if (Number(fs.readFileSync(file, "utf8")) === process.pid) fs.unlinkSync(file);
  } catch {}
  scriviGuardia(`q ${file}`);
}

/** The range ports are reserved from: the 12,000 ports below the system's own range. */
function intervalloRiservabile() {
  const [effimere] = intervalloEffimero();
  return [Math.max(1024, effimere - 12_000), effimere];
}

/** A port of [da, a) reserved for `risorse` (released by chiudi), free when picked. */
export async function portaRiservata(risorse, [da, a] = intervalloRiservabile()) {
  fs.mkdirSync(CARTELLA_PORTE, { recursive: true, mode: 0o1777 });
  const prove = Math.min(500, 4 * (a - da));
  for (let prova = 0; prova < prove; prova++) {
    const porta = da + Math.floor(Math.random() * (a - da));
    if (!bloccaPorta(porta)) continue;
    if (await portaAperta(porta)) {
      (risorse.porte ??= []).push(porta);
      return porta;
    }
    sbloccaPorta(porta);
  }
  throw new ErroreAvvio("ports", `no port of ${da}–${a - 1} is free to reserve`);
}

const attendi = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Time bounds of the start-up steps and of each WebDriver request, in milliseconds. Two start-ups that each
 * use their whole bounds still end well within CTest's 300 s; a busy machine needs a fraction of them.
 */
export const LIMITI = Object.freeze({
  xvfb: 30_000, // Xvfb reporting its display number
  driver: 30_000, // WebKitWebDriver answering /status
  sessione: 60_000, // the session created (the program's inspector port open)
  richiesta: 120_000, // any later WebDriver request, a script or a screenshot included
});

// ----- process groups -----

// The groups started and not yet ended, by group id (the id of their first process).
const gruppiAperti = new Set();
const gruppiTutti = [];
let guardia = null;

/** Ids of every process group the harness started in this process, ended or not (for the harness's own tests). */
export function gruppiAvviati() {
  return [...gruppiTutti];
}

// The guard: a small process reading group ids and reserved ports' lock files on its standard input. When this
// process ends in any way, even killed, its input closes and it ends the groups still listed and removes the
// lock files, so no process or reservation outlives its test file.
const CODICE_GUARDIA = `
// The test file's process id comes as the argument: a guard that starts slowly on a loaded machine may find its
// test file already gone, and itself a child of another process, by the time it asks for its parent.
const padrone = process.argv[1];
const aperti = new Set();
const file = new Set();
let resto = "";
process.stdin.on("data", (d) => {
  const righe = (resto + d).split("\\n");
  resto = righe.pop();
  for (const r of righe) {
    const spazio = r.indexOf(" ");
    const verbo = r.slice(0, spazio), arg = r.slice(spazio + 1);
    if (verbo === "+") aperti.add(Number(arg));
    else if (verbo === "-") aperti.delete(Number(arg));
    else if (verbo === "p") file.add(arg);
    else if (verbo === "q") file.delete(arg);
  }
});
process.stdin.on("end", () => {
  // A lock file is removed only while it still names the test file, never once another has taken it over.
  for (const f of file) { try { if (require("fs").readFileSync(f, "utf8") === padrone) require("fs").unlinkSync(f); } catch {} }
  const manda = (s) => { for (const id of aperti) { try { process.kill(-id, s); } catch {} } };
  manda("SIGTERM");
  if (aperti.size === 0) return;
  setTimeout(() => manda("SIGKILL"), 2000);
});`;

function scriviGuardia(riga) {
  if (!guardia) {
    guardia = spawn(process.execPath, ["-e", CODICE_GUARDIA, String(process.pid)], { detached: true, stdio: ["pipe", "ignore", "ignore"] });
    guardia.unref();
    guardia.stdin.unref?.();
    guardia.stdin.on("error", () => {});
  }
  guardia.stdin.write(`${riga}\n`);
}

// Whatever is still open when this process exits goes with it (the guard covers a kill).
process.on("exit", () => {
  for (const id of gruppiAperti) {
    try {
      process.kill(-id, "SIGKILL");
    } catch {}
  }
  for (const porta of [...porteTenute]) sbloccaPorta(porta);
});

/** Starts a program as the first process of a new process group, known to the guard. */
function avviaInGruppo(comando, argomenti, opzioni) {
  const proc = spawn(comando, argomenti, { ...opzioni, detached: true });
  // A program that cannot be started (not found) counts as ended: its step then fails instead of waiting.
  proc.on("error", (e) => {
    if (proc.pid !== undefined) return;
    proc.erroreAvvio = e;
    proc.emit("exit", null, null);
  });
  if (proc.pid !== undefined) {
    gruppiAperti.add(proc.pid);
    gruppiTutti.push(proc.pid);
    scriviGuardia(`+ ${proc.pid}`);
  }
  return proc;
}

/** Whether any process of the group `id` is still there. */
export function gruppoVivo(id) {
  return processoVivo(-id);
}

function segnaleAlGruppo(id, segnale) {
  try {
    process.kill(-id, segnale);
  } catch {}
}

// ----- the test file's own time bound -----

// The last WebDriver requests of this test file, answered or not, oldest first.
const registroRichieste = [];
// The environments started and not yet closed (their risorse), each with the start-up step it is at.
const ambientiAperti = new Set();

/**
 * What this test file is doing now: the start-up steps under way, the latest WebDriver requests with their
 * times (one still waiting for its answer is marked), and for each open environment the state of its
 * processes and the last lines of the program's output.
 */
function statoAttuale(ora = Date.now()) {
  const righe = [];
  const secondi = (ms) => `${(ms / 1000).toFixed(1)} s`;
  for (const r of ambientiAperti) if (r.passo) righe.push(`start-up step under way: ${r.passo}`);
  righe.push("latest WebDriver requests (oldest first):");
  if (registroRichieste.length === 0) righe.push("  (none)");
  for (const v of registroRichieste) {
    const esito = v.fine === null ? `NOT ANSWERED, waiting for ${secondi(ora - v.inizio)}` : `answered in ${secondi(v.fine - v.inizio)}`;
    righe.push(`  ${secondi(ora - v.inizio)} ago: ${v.nome}, ${esito}`);
  }
  for (const r of ambientiAperti) {
    const gruppi = [r.xvfb, r.programma, r.driverProc].map((v) => v?.proc?.pid).filter((id) => id !== undefined);
    if (gruppi.length > 0) {
      const ps = spawnSync("ps", ["-o", "pid,pgid,stat,etime,time,wchan:20,args", "-g", gruppi.join(",")], { encoding: "utf8", timeout: 5000 });
      righe.push(`--- its processes ---\n${(ps.stdout ?? "").trimEnd() || ps.error?.message || "(none)"}`);
    }
    if (r.programma) righe.push(`--- the program's output, last lines ---\n${codaUscita(r.programma.stderr()) || "(nothing)"}`);
  }
  return righe.join("\n");
}

/**
 * CTest ends a test file that outlives its TIMEOUT without a word on what it was doing: a suite's results come
 * out only once it ends, and a stuck hook (which the suite's own timeout does not bound) says nothing. So the
 * file bounds itself first: `QRV_E2E_LIMITE` seconds (CTest's TIMEOUT, set with it in CMakeLists.txt) less a
 * margin, after which it writes statoAttuale(), ends every process group it started and exits with status 1.
 */
function sorvegliaDurata(limite = Number(process.env.QRV_E2E_LIMITE)) {
  if (!(limite > 0)) return;
  const margine = Math.min(20, limite / 10);
  setTimeout(() => {
    process.stderr.write(`end-to-end: the test file is still running ${limite - margine} s after it started, ` +
      `close to the test's time limit of ${limite} s; it stops here.\n${statoAttuale()}\n`);
    // The exit handler below ends the process groups and releases the ports.
    process.exit(1);
  }, (limite - margine) * 1000).unref();
}
sorvegliaDurata();

// ----- start-up steps -----

/** A start-up that failed at `passo`; `ripetibile` when a new start on a new display may succeed. */
class ErroreAvvio extends Error {
  constructor(passo, motivo, ripetibile = false) {
    super(motivo);
    this.passo = passo;
    this.ripetibile = ripetibile;
  }
}

/** The last lines of what the program wrote, for a failure's message. */
export function codaUscita(testo, righe = 40) {
  const elenco = testo.trimEnd().split("\n");
  const coda = elenco.slice(-righe).join("\n");
  return elenco.length > righe ? `[… ${elenco.length - righe} earlier lines]\n${coda}` : coda;
}

/** The message of a failed start-up: its step, the reason and the tail of the program's output. */
export function messaggioAvvio(passo, motivo, uscitaProgramma, tentativo = 1, tentativi = 1) {
  const dove = tentativi > 1 ? ` (attempt ${tentativo} of ${tentativi})` : "";
  const coda = uscitaProgramma === undefined ? "" :
    `\n--- the program's output, last lines ---\n${codaUscita(uscitaProgramma) || "(nothing)"}`;
  return `end-to-end start-up failed at the ${passo} step${dove}: ${motivo}${coda}`;
}

/** Races `promessa` against a time bound; past it, fails with `motivo`. */
async function entro(promessa, ms, motivo) {
  let timer;
  const scadenza = new Promise((_, rifiuta) => {
    timer = setTimeout(() => rifiuta(new Error(motivo)), ms);
  });
  try {
    return await Promise.race([promessa, scadenza]);
  } finally {
    clearTimeout(timer);
  }
}

// Starts Xvfb on a free display; the server writes its number on the given descriptor when it is ready.
async function avviaXvfb(risorse, limite) {
  const proc = avviaInGruppo("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  risorse.xvfb = { proc, ...registra(proc) };
  let testo = "";
  const leggi = (async () => {
    for await (const pezzo of proc.stdio[3]) {
      testo += pezzo;
      if (testo.includes("\n")) break;
    }
  })();
  await entro(leggi, limite, `Xvfb did not report its display within ${limite} ms`).catch((e) => {
    throw new ErroreAvvio("Xvfb", e.message);
  });
  const numero = testo.trim();
  if (!/^\d+$/.test(numero))
    throw new ErroreAvvio("Xvfb", `Xvfb did not report its display: ${JSON.stringify(testo)} ${risorse.xvfb.stderr()}`);
  risorse.xvfb.display = `:${numero}`;
}

function registra(proc) {
  const uscita = new Promise((risolvi) => proc.on("exit", (code, signal) => risolvi({ code, signal })));
  let stderr = "";
  proc.stderr?.on("data", (d) => (stderr += d));
  proc.stdout?.on("data", (d) => (stderr += d));
  return { proc, uscita, stderr: () => stderr };
}

const finito = (proc) => proc.exitCode !== null || proc.signalCode !== null || proc.erroreAvvio !== undefined;

/**
 * Ends the process group of `voce`: SIGTERM to the group, SIGKILL to what is left of it once its first process
 * has ended or after 5 s, then waits (bounded) until the group is gone.
 */
async function ferma(voce) {
  const proc = voce?.proc;
  if (!proc || proc.pid === undefined) return;
  const id = proc.pid;
  if (gruppiAperti.has(id)) {
    if (!finito(proc)) {
      segnaleAlGruppo(id, "SIGTERM");
      const fine = await Promise.race([voce.uscita ?? once(proc, "exit"), attendi(5000).then(() => "tempo")]);
      if (fine === "tempo") segnaleAlGruppo(id, "SIGKILL");
    }
    // Helpers of the process (the web engine's) may still be running: they go with the group.
    if (gruppoVivo(id)) {
      segnaleAlGruppo(id, "SIGTERM");
      for (let i = 0; i < 25 && gruppoVivo(id); i++) await attendi(100);
      segnaleAlGruppo(id, "SIGKILL");
      for (let i = 0; i < 50 && gruppoVivo(id); i++) await attendi(100);
    }
    gruppiAperti.delete(id);
    scriviGuardia(`- ${id}`);
  }
}

async function attendiDriver(porta, proc, limite) {
  const fine = Date.now() + limite;
  while (Date.now() < fine) {
    if (finito(proc)) throw new ErroreAvvio("driver", "WebKitWebDriver ended early");
    try {
      const r = await fetch(`http://127.0.0.1:${porta}/status`, { signal: AbortSignal.timeout(Math.max(1, fine - Date.now())) });
      if (r.ok) return;
    } catch {}
    await attendi(100);
  }
  throw new ErroreAvvio("driver", `WebKitWebDriver did not answer /status within ${limite} ms`);
}

/**
 * The WebDriver client: each request has a time bound (`limite`, changed while the session is created), past
 * which it fails naming the command instead of waiting for ever.
 */
class ClienteLimitato extends HttpClient {
  constructor(url, limite) {
    super(url);
    this.limite = limite;
  }

  send(richiesta) {
    const ms = this.limite;
    const voce = { nome: `${richiesta.method} ${richiesta.path}`, inizio: Date.now(), fine: null };
    registroRichieste.push(voce);
    if (registroRichieste.length > 20) registroRichieste.shift();
    return entro(super.send(richiesta), ms, `WebDriver did not answer ${voce.nome} within ${ms} ms`).finally(() => {
      voce.fine = Date.now();
    });
  }
}

/**
 * Creates the session, asking again while the program's inspector port is not open yet, all within the
 * session bound; the program ending meanwhile or the bound passing fail the step.
 */
async function creaSessione(portaDriver, programma, limiti) {
  const fine = Date.now() + limiti.sessione;
  const cliente = new ClienteLimitato(`http://127.0.0.1:${portaDriver}`, limiti.sessione);
  const esecutore = new Executor(cliente);
  let ultimo;
  while (Date.now() < fine) {
    if (finito(programma.proc)) throw new ErroreAvvio("session", "the program ended early", true);
    cliente.limite = Math.max(1, fine - Date.now());
    try {
      const driver = WebDriver.createSession(esecutore, new Capabilities({ browserName: "Quorvel" }));
      await driver.getSession();
      cliente.limite = limiti.richiesta;
      return driver;
    } catch (e) {
      ultimo = e;
    }
    if (finito(programma.proc)) throw new ErroreAvvio("session", "the program ended early", true);
    await attendi(200);
  }
  throw new ErroreAvvio("session", `no session within ${limiti.sessione} ms (last answer: ${ultimo?.message ?? "none"})`, true);
}

/** One start-up on a new display; `risorse` collects what it started, for chiudi. */
async function avviaUnaVolta(env, risorse, limiti) {
  risorse.passo = "Xvfb";
  await avviaXvfb(risorse, limiti.xvfb);
  const cartella = risorse.cartella;
  const fileDialoghi = path.join(cartella, "dialoghi.json");
  fs.writeFileSync(fileDialoghi, JSON.stringify(env.dialoghi ?? {}));
  const cartellaConfig = path.join(cartella, "config");
  if (env.preferenze) {
    fs.mkdirSync(cartellaConfig);
    fs.writeFileSync(path.join(cartellaConfig, "preferenze.json"), JSON.stringify(env.preferenze, null, 2));
  }
  const portaInspector = await portaRiservata(risorse);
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
    avviaInGruppo(binario(env.programma ?? "QRV_BIN"), [], { env: ambiente, stdio: ["ignore", "pipe", "pipe"] }),
  );
  const portaDriver = await portaRiservata(risorse);
  risorse.driverProc = registra(
    avviaInGruppo("WebKitWebDriver", [`--port=${portaDriver}`, `--target=127.0.0.1:${portaInspector}`], {
      env: { PATH: process.env.PATH, HOME: home },
      stdio: ["ignore", "ignore", "pipe"],
    }),
  );
  risorse.passo = "driver";
  try {
    await attendiDriver(portaDriver, risorse.driverProc.proc, limiti.driver);
  } catch (e) {
    // A driver that fails because the program is gone is the program's early end.
    if (finito(risorse.programma.proc)) throw new ErroreAvvio("driver", "the program ended early", true);
    throw e;
  }
  risorse.passo = "session";
  risorse.driver = await creaSessione(portaDriver, risorse.programma, limiti);
  delete risorse.passo;
  return fileDialoghi;
}

// Starts everything. `opzioni.programma` is "QRV_BIN" (the real program) or "QRV_SONDA" (the probe);
// `opzioni.dialoghi` the initial scripted dialog answers; `opzioni.preferenze` a preferences file to start with;
// `opzioni.limiti` time bounds in place of some of LIMITI. A start whose program ends early or whose session
// is not created is tried once more on a new display; a failure names its step and shows the program's output.
export async function avvia(opzioni = {}) {
  const limiti = { ...LIMITI, ...(opzioni.limiti ?? {}) };
  const TENTATIVI = 2;
  for (let tentativo = 1; ; tentativo++) {
    const risorse = { cartella: fs.mkdtempSync(path.join(os.tmpdir(), "qrv-e2e-")) };
    ambientiAperti.add(risorse);
    try {
      const fileDialoghi = await avviaUnaVolta(opzioni, risorse, limiti);
      // The same object that chiudi ends and that the time bound reports on.
      return Object.assign(risorse, {
        fileDialoghi,
        scriviDialoghi: (d) => fs.writeFileSync(fileDialoghi, JSON.stringify(d)),
        // Appends answers to those written so far: the shell counts the answers it has used of each kind.
        aggiungiDialoghi: (d) => {
          const copione = JSON.parse(fs.readFileSync(fileDialoghi, "utf8"));
          for (const [tipo, risposte] of Object.entries(d)) copione[tipo] = [...(copione[tipo] ?? []), ...risposte];
          fs.writeFileSync(fileDialoghi, JSON.stringify(copione));
        },
      });
    } catch (e) {
      const uscita = risorse.programma?.stderr();
      await chiudi(risorse);
      const passo = e instanceof ErroreAvvio ? e.passo : "start-up";
      const messaggio = messaggioAvvio(passo, e.message, uscita, tentativo, e.ripetibile ? TENTATIVI : tentativo);
      if (e.ripetibile && tentativo < TENTATIVI) {
        process.stderr.write(`${messaggio}\n-- starting again on a new display --\n`);
        continue;
      }
      const errore = new Error(messaggio, { cause: e });
      errore.passo = passo;
      throw errore;
    }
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

// A program that crashed or ended with an error before its test closed it, or whose page's process ended,
// is reported with the tail of its output: a lost session then says what was lost.
function segnalaFineImprevista(voce) {
  if (!voce?.proc) return;
  const { exitCode, signalCode } = voce.proc;
  const uscito = signalCode !== null || (exitCode !== null && exitCode !== 0);
  const pagina = voce.stderr().includes(PAGINA_TERMINATA);
  if (!uscito && !pagina) return;
  const come = uscito ? `the program ended by itself (exit code ${exitCode}, signal ${signalCode})` : "the page's process ended";
  process.stderr.write(`end-to-end: ${come} before the test closed it\n--- the program's output, last lines ---\n` +
    `${codaUscita(voce.stderr()) || "(nothing)"}\n`);
}

// Stops what is still running, each process group as a whole, and removes the temporary folder.
export async function chiudi(r) {
  if (!r) return;
  segnalaFineImprevista(r.programma);
  try {
    // The session is ended politely first, within a bound: the driver may be the stuck part.
    if (r.driver) await Promise.race([r.driver.quit().catch(() => {}), attendi(3000)]);
  } finally {
    await ferma(r.driverProc);
    await ferma(r.programma);
    await ferma(r.xvfb);
    for (const porta of r.porte ?? []) sbloccaPorta(porta);
    ambientiAperti.delete(r);
    if (r.cartella) await rimuoviCartella(r.cartella);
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
