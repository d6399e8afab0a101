// The command bridge: every request of the front end to the core goes through `invoca`, and every rejection that
// carries a message key becomes an `ErroreComando`.
import { invocaShell } from "../ponte/shell";

export type ParametriErrore = Record<string, unknown>;

/** A command rejected by the core with a message key and its parameters. */
export class ErroreComando extends Error {
  readonly key: string;
  readonly params: ParametriErrore;

  constructor(key: string, params: ParametriErrore = {}) {
    super(key);
    this.name = "ErroreComando";
    this.key = key;
    this.params = params;
  }
}

function oggetto(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** Turns a rejection value into what the screens see: an `ErroreComando`, or the value unchanged. */
export function rifiutoDaRisposta(rifiuto: unknown): unknown {
  if (oggetto(rifiuto) && typeof rifiuto.key === "string") {
    const params = oggetto(rifiuto.params) ? rifiuto.params : {};
    return new ErroreComando(rifiuto.key, params);
  }
  return rifiuto;
}

/**
 * Sends one command with its argument object and resolves with the reply (null for commands that answer
 * nothing, a byte buffer for the report preview). The application state argument is the core's own.
 */
export async function invoca<T = unknown>(comando: string, argomenti: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await invocaShell(comando, argomenti)) as T;
  } catch (rifiuto) {
    throw rifiutoDaRisposta(rifiuto);
  }
}
