// The one module that knows how the window shell shows itself to the page: the bridge object with its invoke
// function, the shell's own operations (native dialogs, windows, events, the opener) and the replaced confirm.
// Everything else of the front end reaches the shell through the functions exported here, so a change of the
// shell's page interface is made in this file alone.

/** What the shell injects into every page of its own before the page's scripts run. */
export interface PonteShell {
  /** Sends a command (a core command by its plain name, a shell operation as "plugin:<group>|<op>"). */
  invoke(comando: string, argomenti: Record<string, unknown>): Promise<unknown>;
  /** Listens for an event addressed to this window; answers the function that stops listening. */
  listen?(evento: string, gestore: (dati: unknown) => void): () => void;
}

/** Name of the bridge object on the page's global object; its presence marks a page inside the shell. */
export const NOME_PONTE = "__QUORVEL__";

function ponte(): PonteShell | undefined {
  const p = (globalThis as Record<string, unknown>)[NOME_PONTE] as PonteShell | undefined;
  return p && typeof p.invoke === "function" ? p : undefined;
}

/** True when the page runs inside the window shell (not in an ordinary browser). */
export function dentroShell(): boolean {
  return ponte() !== undefined;
}

/** Carries one request to the shell; outside it every request fails with a plain text. */
export function invocaShell(comando: string, argomenti: Record<string, unknown>): Promise<unknown> {
  const p = ponte();
  if (!p) return Promise.reject("the window shell is not available");
  try {
    return Promise.resolve(p.invoke(comando, argomenti));
  } catch (e) {
    return Promise.reject(e);
  }
}

/**
 * The bytes of a command that answers bytes: the shell delivers them as an ArrayBuffer. Any other reply is
 * refused rather than read as an empty file.
 */
export function byteDaRisposta(risposta: unknown): Uint8Array {
  if (risposta instanceof Uint8Array) return risposta;
  if (Object.prototype.toString.call(risposta) === "[object ArrayBuffer]") return new Uint8Array(risposta as ArrayBuffer);
  throw new Error(`the shell answered ${risposta === null ? "null" : typeof risposta} where bytes were expected`);
}

// ----- native dialogs -----

export interface FiltroFile {
  name: string;
  extensions: string[];
}

export interface OpzioniApri {
  title?: string;
  filters?: FiltroFile[];
}

export interface OpzioniSalva {
  title?: string;
  defaultPath?: string;
  filters?: FiltroFile[];
}

function percorsoScelto(risposta: unknown): string | null {
  if (typeof risposta === "string" && risposta !== "") return risposta;
  return null;
}

/** Native open dialog for one file; the chosen path, or null when the user cancels. */
export async function scegliFileDaAprire(opzioni: OpzioniApri = {}): Promise<string | null> {
  const risposta = await invocaShell("plugin:dialog|open", { ...opzioni, multiple: false, directory: false });
  return percorsoScelto(risposta);
}

/** Native folder chooser (a hub folder); the chosen folder, or null when the user cancels. */
export async function scegliCartella(opzioni: { title?: string } = {}): Promise<string | null> {
  const risposta = await invocaShell("plugin:dialog|open", { ...opzioni, multiple: false, directory: true });
  return percorsoScelto(risposta);
}

/** Native save dialog; the chosen path, or null when the user cancels. */
export async function scegliFileDaSalvare(opzioni: OpzioniSalva = {}): Promise<string | null> {
  const risposta = await invocaShell("plugin:dialog|save", { ...opzioni });
  return percorsoScelto(risposta);
}

/**
 * Native OK/Cancel question. The shell replaces the page's confirm with one that answers a promise; a plain
 * browser answers at once, so both forms are awaited the same way.
 */
export async function conferma(messaggio: string): Promise<boolean> {
  const risposta: unknown = await Promise.resolve(window.confirm(messaggio) as unknown);
  return risposta === true;
}

/**
 * The page's own text prompt, which WebKit draws itself (automation answers it through WebDriver's alert
 * commands); the answer, or null when the user cancels.
 */
export function chiediTesto(messaggio: string, predefinito = ""): string | null {
  return window.prompt(messaggio, predefinito);
}

// ----- windows and events (help windows) -----

/**
 * A help window as the page asks for it. The shell accepts only the help page of the window's own document
 * at `url` and gives every help window its fixed size and minimum size itself.
 */
export interface ImpostazioniFinestra {
  etichetta: string;
  url: string;
  titolo: string;
}

/** Whether a window with this label exists. */
export async function finestraEsiste(etichetta: string): Promise<boolean> {
  const risposta = await invocaShell("plugin:window|get_all_windows", {});
  return Array.isArray(risposta) && risposta.includes(etichetta);
}

/** Sends an event to one window. */
export async function inviaEvento(etichetta: string, evento: string, dati: unknown): Promise<void> {
  await invocaShell("plugin:event|emit_to", { target: etichetta, event: evento, payload: dati });
}

export async function ripristinaFinestra(etichetta: string): Promise<void> {
  await invocaShell("plugin:window|unminimize", { label: etichetta });
}

export async function mettiAFuoco(etichetta: string): Promise<void> {
  await invocaShell("plugin:window|set_focus", { label: etichetta });
}

/** Creates a window and resolves once the shell says it exists; fails with the shell's text otherwise. */
export async function creaFinestra(f: ImpostazioniFinestra): Promise<void> {
  await invocaShell("plugin:webview|create_webview_window", { label: f.etichetta, url: f.url, title: f.titolo });
}

/** Sets the title of the window this page lives in. */
export async function impostaTitoloFinestra(titolo: string): Promise<void> {
  await invocaShell("plugin:window|set_title", { value: titolo });
}

/** Listens for an event addressed to this window; outside the shell nothing ever arrives. */
export function ascoltaEvento(evento: string, gestore: (dati: unknown) => void): () => void {
  const p = ponte();
  if (!p || typeof p.listen !== "function") return () => {};
  return p.listen(evento, gestore);
}

/** Hands an http, https, mailto or tel address to the system's browser or mail program. */
export async function apriUrlEsterno(url: string): Promise<void> {
  await invocaShell("plugin:opener|open_url", { url });
}
