// Wrappers of the commands of SIF verification records and hazard analysis.
import { invoca } from "./invoca";
import type { RigaJson } from "./tipi";

export const sifAnteprimaCalcolo = (sifId: number) => invoca<unknown>("sif_anteprima_calcolo", { sifId });
export const sifCalcolaVerifica = (sifId: number) => invoca<unknown>("sif_calcola_verifica", { sifId });
export const sifVerificaAggiorna = (id: number, dati: RigaJson) => invoca<unknown>("sif_verifica_aggiorna", { id, dati });
export const sifVerificaApprova = (id: number, dati: RigaJson | null = null) =>
  invoca<unknown>("sif_verifica_approva", { id, dati });
export const sifVerificaRevoca = (id: number) => invoca<unknown>("sif_verifica_revoca", { id });
export const sifValidazioneStato = (id: number, nuovo: string) => invoca<unknown>("sif_validazione_stato", { id, nuovo });
export const sifProssimoCodice = () => invoca<string>("sif_prossimo_codice", {});
export const sifDaMatrice = (ceMatrixId: number, dati: RigaJson) => invoca<unknown>("sif_da_matrice", { ceMatrixId, dati });
export const sifCopia = (sifId: number) => invoca<unknown>("sif_copia", { sifId });
export const ceMatriceCopia = (ceMatrixId: number) => invoca<unknown>("ce_matrice_copia", { ceMatrixId });
export const hazopPromuovi = (entryId: number) => invoca<unknown>("hazop_promuovi", { entryId });
export const lopaValuta = (scenarioId: number) => invoca<unknown>("lopa_valuta", { scenarioId });
