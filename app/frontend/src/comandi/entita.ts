// Wrappers of the generic entity commands: any table of the core's entity registry by name.
import { invoca } from "./invoca";
import type { RigaJson, VoceStoria } from "./tipi";

export const entitaElenco = (tabella: string, filtri: Record<string, unknown> | null = null) =>
  invoca<RigaJson[]>("entita_elenco", { tabella, filtri });
export const entitaLeggi = (tabella: string, id: number) => invoca<RigaJson>("entita_leggi", { tabella, id });
export const entitaCrea = (tabella: string, dati: RigaJson) => invoca<RigaJson>("entita_crea", { tabella, dati });
export const entitaAggiorna = (tabella: string, id: number, dati: RigaJson) =>
  invoca<RigaJson>("entita_aggiorna", { tabella, id, dati });
export const entitaElimina = (tabella: string, id: number) => invoca<unknown>("entita_elimina", { tabella, id });
export const storiaEntita = (tabella: string, id: number) => invoca<VoceStoria[]>("storia_entita", { tabella, id });
