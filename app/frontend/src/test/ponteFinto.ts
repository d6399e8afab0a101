// A stand-in for the window shell's bridge in unit tests: answers commands from a table of handlers and
// records every request, so a test sees exactly what the front end sent.
import type { RigaJson } from "../comandi/tipi";
import { NOME_PONTE } from "../ponte/shell";

export type Gestore = (argomenti: Record<string, unknown>) => unknown;

export interface PonteFinto {
  richieste: { comando: string; argomenti: Record<string, unknown> }[];
  gestori: Record<string, Gestore>;
  /** Delivers an event to the page's listeners, as the shell does for events addressed to this window. */
  emetti: (evento: string, dati: unknown) => void;
}

/** A handler that rejects with the core's error value {key, params}. */
export function rifiuta(key: string, params?: Record<string, unknown>): Gestore {
  return () => {
    throw params ? { key, params } : { key };
  };
}

export function installaPonte(gestori: Record<string, Gestore>): PonteFinto {
  const ascoltatori: { evento: string; gestore: (dati: unknown) => void }[] = [];
  const ponte: PonteFinto = {
    richieste: [],
    gestori,
    emetti: (evento, dati) => ascoltatori.filter((a) => a.evento === evento).forEach((a) => a.gestore(dati)),
  };
  (globalThis as Record<string, unknown>)[NOME_PONTE] = {
    listen: (evento: string, gestore: (dati: unknown) => void) => {
      const voce = { evento, gestore };
      ascoltatori.push(voce);
      return () => ascoltatori.splice(ascoltatori.indexOf(voce), 1);
    },
    invoke: async (comando: string, argomenti: Record<string, unknown>) => {
      ponte.richieste.push({ comando, argomenti });
      const g = ponte.gestori[comando];
      if (!g) throw `command ${comando} not found`;
      return g(argomenti);
    },
  };
  return ponte;
}

export function togliPonte(): void {
  delete (globalThis as Record<string, unknown>)[NOME_PONTE];
}

/** A bridge whose `entita_elenco` answers from tables, filtered by equal values, with an empty users list. */
export function ponteTabelle(tabelle: Record<string, RigaJson[]>, altri: Record<string, Gestore> = {}): PonteFinto {
  return installaPonte({
    entita_elenco: ({ tabella, filtri }) => {
      const righe = tabelle[tabella as string] ?? [];
      const f = (filtri ?? {}) as RigaJson;
      return righe.filter((r) => Object.entries(f).every(([k, v]) => r[k] === v));
    },
    utenti_elenco: () => [],
    ...altri,
  });
}
