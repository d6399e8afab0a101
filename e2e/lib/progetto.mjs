// Projects prepared for the end-to-end tests through qrv-invoke (the real dispatcher without a window): the
// file is made and filled before the program starts, and the program finds it in its recent list.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { avvia, binario, chiudi, messaggioAvvio } from "./ambiente.mjs";
import { attendiAssente, attendiTesto, clicca, elemento, scrivi } from "./pagina.mjs";

export const PASSWORD_ADMIN = "e2e-Iniziale-2026";

// The longest qrv-invoke run of the tests takes a few seconds; a machine whose every core is busy, some more.
const LIMITE_INVOKE = 120_000;

/**
 * Runs requests ({cmd, args}) in one qrv-invoke process with the configuration folder `config`; answers the
 * replies. A reply other than {"ok"} stops the test unless the request says `atteso: "err"`.
 */
export function invoca(config, richieste) {
  const testo = richieste.map(({ cmd, args }) => JSON.stringify({ cmd, args: args ?? {} })).join("\n") + "\n";
  const r = spawnSync(binario("QRV_INVOKE"), ["--config", config], {
    input: testo,
    env: { PATH: process.env.PATH, QRV_INITIAL_ADMIN_PASSWORD: PASSWORD_ADMIN },
    maxBuffer: 1 << 30,
    // A synchronous child holds up the whole test file, its own time bound included: it gets a bound of its own.
    timeout: LIMITE_INVOKE,
    killSignal: "SIGKILL",
  });
  if (r.error?.code === "ETIMEDOUT") throw new Error(`qrv-invoke did not end within ${LIMITE_INVOKE} ms: ${r.stderr}`);
  if (r.status !== 0) throw new Error(`qrv-invoke ended with ${r.status}: ${r.stderr}`);
  const risposte = r.stdout.toString().trim().split("\n").map((l) => JSON.parse(l));
  risposte.forEach((risposta, i) => {
    if (!("ok" in risposta) && richieste[i].atteso !== "err")
      throw new Error(`${richieste[i].cmd} ${JSON.stringify(richieste[i].args)} answered ${JSON.stringify(risposta)}`);
  });
  return risposte.map((x) => x.ok);
}

/** A user with a password and roles, as utente_crea takes it. */
export function utente(uid, nome, ruoli, password) {
  return {
    cmd: "utente_crea",
    args: { dati: { uid, nome, email: "", jobTitle: "", department: "", phone: "", attivo: true, ruoli }, password },
  };
}

export const crea = (tabella, dati) => ({ cmd: "entita_crea", args: { tabella, dati } });

/**
 * A new project in a folder of its own (code `codice`), signed in as the administrator, then `richieste`;
 * answers the folder, the file, the configuration folder, the preferences the program starts with (the file
 * in the recent list) and the replies of `richieste`.
 */
export function preparaProgetto(codice, richieste = []) {
  const cartella = fs.mkdtempSync(path.join(os.tmpdir(), "qrv-e2e-progetto-"));
  const config = path.join(cartella, "config");
  const file = path.join(cartella, `${codice}.quorvel`);
  const risposte = invoca(config, [
    { cmd: "progetto_crea", args: { percorso: file, dati: { name: `Unit ${codice}`, projectCode: codice, client: "Nordic Gas" } } },
    { cmd: "accedi", args: { uid: "admin", password: PASSWORD_ADMIN } },
    ...richieste,
  ]).slice(2);
  return {
    cartella,
    file,
    config,
    risposte,
    preferenze: { lingua: "en", libreria: null, recenti: [file], tema: "system" },
    rimuovi: () => fs.rmSync(cartella, { recursive: true, force: true }),
  };
}

/**
 * A prepared project whose configuration uses the library file library.qrvlib of its folder, filled by
 * `richiesteLibreria` first; `risposteLibreria` holds their replies.
 */
function preparaConLibreria(codice, richiesteLibreria, richieste) {
  const progetto = preparaProgetto(codice, []);
  const libreria = path.join(progetto.cartella, "library.qrvlib");
  const risposteLibreria = invoca(progetto.config, [{ cmd: "libreria_scegli", args: { percorso: libreria } }, ...richiesteLibreria]).slice(1);
  const risposte = invoca(progetto.config, [
    { cmd: "progetto_apri", args: { percorso: progetto.file } },
    { cmd: "accedi", args: { uid: "admin", password: PASSWORD_ADMIN } },
    ...richieste,
  ]).slice(2);
  return { ...progetto, libreria, risposte, risposteLibreria, preferenze: { ...progetto.preferenze, libreria } };
}

/** Fills the sign-in screen and waits for the shell. */
export async function accedi(d, uid, password) {
  await elemento(d, "sign-in-screen");
  await scrivi(d, "login-user", uid);
  await scrivi(d, "login-password", password);
  await clicca(d, "login-submit");
  await elemento(d, "app-shell");
  await attendiTesto(d, "status-user", new RegExp(`^${uid} · `));
}

/** Opens the prepared file from the start screen's recent list and signs in. */
export async function apriEAccedi(d, uid, password) {
  await clicca(d, "recent-project");
  await accedi(d, uid, password);
}

/** Signs out and in again as another user. */
export async function cambiaUtente(d, uid, password) {
  await clicca(d, "logout-button");
  await accedi(d, uid, password);
}

/** Saves a version from the header and waits until nothing is left unsaved. */
export async function salvaVersione(d, messaggio) {
  await clicca(d, "save-version-button");
  await scrivi(d, "save-version-message", messaggio);
  await clicca(d, "save-version-submit");
  await attendiAssente(d, "save-version-dialog");
  await attendiAssente(d, "unsaved-count");
}

/**
 * A prepared project (see preparaProgetto), the program started on it and the administrator signed in;
 * `ferma` stops the program and removes the project's folder. `libreria` (requests run in the folder's
 * library file, library.qrvlib, before the project's) makes the program start on that library.
 */
export async function avviaSuProgetto(codice, richieste = [], libreria = null) {
  const progetto = libreria
    ? preparaConLibreria(codice, libreria, richieste)
    : preparaProgetto(codice, richieste);
  let r;
  const ferma = async () => {
    await chiudi(r);
    progetto.rimuovi();
  };
  try {
    r = await avvia({ programma: "QRV_BIN", preferenze: progetto.preferenze });
    try {
      await apriEAccedi(r.driver, "admin", PASSWORD_ADMIN);
    } catch (e) {
      const errore = new Error(messaggioAvvio("sign-in", e.message, r.programma.stderr()), { cause: e });
      errore.passo = "sign-in";
      throw errore;
    }
  } catch (e) {
    await ferma();
    throw e;
  }
  return { r, progetto, ferma };
}
