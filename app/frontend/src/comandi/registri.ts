// Wrappers of the commands of the registers and of the operation records.
import { invoca } from "./invoca";
import type { RigaJson } from "./tipi";

export const mocTransizione = (id: number, azione: string, data: string | null = null, note: string | null = null) =>
  invoca<unknown>("moc_transizione", { id, azione, data, note });
export const bypassChiudi = (id: number, data: string) => invoca<unknown>("bypass_chiudi", { id, data });
export const guastoChiudi = (id: number, data: string) => invoca<unknown>("guasto_chiudi", { id, data });
export const esercizioStatistiche = (filtro: RigaJson) => invoca<unknown>("esercizio_statistiche", { filtro });
export const registri2Riepilogo = () => invoca<unknown>("registri2_riepilogo", {});
// `dati` is a required object; its keys (note, esito, data) are each optional.
export const programmaTransizione = (id: number, azione: string, dati: RigaJson = {}) =>
  invoca<unknown>("programma_transizione", { id, azione, dati });
export const programmaNuovaVersione = (id: number) => invoca<unknown>("programma_nuova_versione", { id });
