// Wrappers of the commands of the registers and of the operation records.
import { invoca } from "./invoca";
import type { RigaJson } from "./tipi";

export const mocTransizione = (id: number, azione: string, data: string | null = null, note: string | null = null) =>
  invoca<unknown>("moc_transizione", { id, azione, data, note });

/** The closed bypass row and how late it was closed against its planned end. */
export interface ChiusuraBypass {
  riga: RigaJson;
  oltreScadenza: boolean;
  giorniRitardo: number;
}

/** One SIF and null (all SIFs); dates as YYYY-MM-DD, or null for an open end. */
export interface FiltroEsercizio {
  sifId: number | null;
  dal: string | null;
  al: string | null;
}

export interface GuastiDispositivo {
  deviceId: number | null;
  dispositivo: string;
  tag: string;
  quantita: number;
  dangerousDetected: number;
  dangerousUndetected: number;
  safeDetected: number;
  safeUndetected: number;
  aperti: number;
  lambdaDuProgetto: number | null;
  lambdaDuOsservato: number | null;
  lambdaDuSuperato: boolean;
}

export interface StatisticheEsercizio {
  sifId: number;
  codice: string;
  titolo: string;
  dal: string | null;
  al: string;
  anni: number | null;
  domandeReali: number;
  domandeFallite: number;
  interventiSpuri: number;
  frequenzaDomanda: number | null;
  frequenzaSpuria: number | null;
  domandaSrs: number | null;
  spurioSrs: number | null;
  domandaSuperata: boolean;
  spurioSuperato: boolean;
  oltreBassaDomanda: boolean;
  bypass: number;
  bypassAttivi: number;
  bypassScaduti: number;
  guasti: GuastiDispositivo[];
}

export const bypassChiudi = (id: number, data: string) => invoca<ChiusuraBypass>("bypass_chiudi", { id, data });
/** Answers the closed failure row. */
export const guastoChiudi = (id: number, data: string) => invoca<RigaJson>("guasto_chiudi", { id, data });
export const esercizioStatistiche = (filtro: FiltroEsercizio) =>
  invoca<StatisticheEsercizio[]>("esercizio_statistiche", { filtro });
export const registri2Riepilogo = () => invoca<unknown>("registri2_riepilogo", {});
// `dati` is a required object; its keys (note, esito, data) are each optional.
export const programmaTransizione = (id: number, azione: string, dati: RigaJson = {}) =>
  invoca<unknown>("programma_transizione", { id, azione, dati });
export const programmaNuovaVersione = (id: number) => invoca<unknown>("programma_nuova_versione", { id });
