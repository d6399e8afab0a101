// Wrappers of the commands of the document register, the two Markdown safety documents and the SRS.
import { invoca } from "./invoca";
import type { RigaJson } from "./tipi";

export const documentoDettaglio = (id: number, registraVista: boolean) =>
  invoca<unknown>("documento_dettaglio", { id, registraVista });
export const documentoCrea = (dati: RigaJson, percorsoFile: string | null = null) =>
  invoca<RigaJson>("documento_crea", { dati, percorsoFile });
export const documentoAggiorna = (id: number, dati: RigaJson) => invoca<RigaJson>("documento_aggiorna", { id, dati });
export const documentoCaricaFile = (id: number, percorso: string) => invoca<unknown>("documento_carica_file", { id, percorso });
export const documentoEsportaFile = (id: number, destinazione: string) =>
  invoca<unknown>("documento_esporta_file", { id, destinazione });
export const documentoApriFile = (id: number) => invoca<unknown>("documento_apri_file", { id });
export const documentoTransizione = (id: number, azione: string, commenti: string | null = null) =>
  invoca<unknown>("documento_transizione", { id, azione, commenti });
export const documentoAccessi = (id: number, limite: number | null = null) =>
  invoca<RigaJson[]>("documento_accessi", { id, limite });

export const docmdLeggi = (tipo: string) => invoca<unknown>("docmd_leggi", { tipo });
export const docmdSalva = (tipo: string, dati: RigaJson) => invoca<unknown>("docmd_salva", { tipo, dati });
export const docmdEspandi = (tipo: string, contenuto: string | null = null) => invoca<unknown>("docmd_espandi", { tipo, contenuto });
export const docmdTransizione = (tipo: string, azione: string, commenti: string | null = null) =>
  invoca<unknown>("docmd_transizione", { tipo, azione, commenti });
export const docmdRipristinaModello = (tipo: string, lingua: string) =>
  invoca<unknown>("docmd_ripristina_modello", { tipo, lingua });
export const docmdSegnaposti = () => invoca<unknown>("docmd_segnaposti", {});

export const srsSifDisponibili = () => invoca<RigaJson[]>("srs_sif_disponibili", {});
export const srsCreaDaSif = (sifId: number, lingua: string, dati: RigaJson | null = null) =>
  invoca<unknown>("srs_crea_da_sif", { sifId, lingua, dati });
export const srsCampiDaCompletare = (id: number, lingua: string) => invoca<unknown>("srs_campi_da_completare", { id, lingua });
export const srsCompleta = (id: number, lingua: string, campi: unknown) => invoca<unknown>("srs_completa", { id, lingua, campi });
export const srsAggiorna = (id: number, dati: RigaJson) => invoca<unknown>("srs_aggiorna", { id, dati });
export const srsTransizione = (id: number, azione: string, commenti: string | null = null) =>
  invoca<unknown>("srs_transizione", { id, azione, commenti });
export const srsDatiSif = (id: number) => invoca<unknown>("srs_dati_sif", { id });
export const srsRisolviCommento = (id: number, statoCommento: string, risoluzione: string | null = null) =>
  invoca<unknown>("srs_risolvi_commento", { id, statoCommento, risoluzione });
export const srsAllegatoCrea = (srsId: number, dati: RigaJson, percorso: string) =>
  invoca<unknown>("srs_allegato_crea", { srsId, dati, percorso });
export const srsAllegatoSostituisci = (id: number, percorso: string) =>
  invoca<unknown>("srs_allegato_sostituisci", { id, percorso });
export const srsAllegatoEsporta = (id: number, destinazione: string) =>
  invoca<unknown>("srs_allegato_esporta", { id, destinazione });
export const srsAllegatoApri = (id: number) => invoca<unknown>("srs_allegato_apri", { id });
