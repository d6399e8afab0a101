// Wrappers of the device-library commands and of the project-device commands that read the library.
import { invoca } from "./invoca";
import type { RigaJson } from "./tipi";

export const libreriaInfo = () => invoca<unknown>("libreria_info", {});
export const libreriaScegli = (percorso: string) => invoca<unknown>("libreria_scegli", { percorso });
/** The library search: text in manufacturer, model, part number or description, type, simple devices only. */
export interface FiltroLibreria {
  ricerca?: string;
  tipo?: string | null;
  soloSemplici?: boolean;
}
export const libreriaElenco = (filtro: FiltroLibreria | null = null) => invoca<RigaJson[]>("libreria_elenco", { filtro });
export const libreriaLeggi = (id: number) => invoca<RigaJson>("libreria_leggi", { id });
export const libreriaCrea = (dati: RigaJson) => invoca<RigaJson>("libreria_crea", { dati });
export const libreriaAggiorna = (id: number, dati: RigaJson) => invoca<RigaJson>("libreria_aggiorna", { id, dati });
export const libreriaElimina = (id: number) => invoca<unknown>("libreria_elimina", { id });
export const libreriaComponenti = (padre: number) => invoca<RigaJson[]>("libreria_componenti", { padre });
export const libreriaDettaglioComposito = (id: number) => invoca<unknown>("libreria_dettaglio_composito", { id });
export const libreriaComponenteCrea = (dati: RigaJson) => invoca<RigaJson>("libreria_componente_crea", { dati });
export const libreriaComponenteAggiorna = (id: number, dati: RigaJson) =>
  invoca<RigaJson>("libreria_componente_aggiorna", { id, dati });
export const libreriaComponenteElimina = (id: number) => invoca<null>("libreria_componente_elimina", { id });
export const libreriaDocumenti = (deviceId: number) => invoca<RigaJson[]>("libreria_documenti", { deviceId });
export const libreriaDocumentoCarica = (deviceId: number, percorso: string, dati: RigaJson) =>
  invoca<RigaJson>("libreria_documento_carica", { deviceId, percorso, dati });
export const libreriaDocumentoAggiorna = (id: number, dati: RigaJson) =>
  invoca<RigaJson>("libreria_documento_aggiorna", { id, dati });
export const libreriaDocumentoElimina = (id: number) => invoca<null>("libreria_documento_elimina", { id });
export const libreriaDocumentoEsporta = (id: number, percorso: string) =>
  invoca<unknown>("libreria_documento_esporta", { id, percorso });
export const libreriaDocumentoApri = (id: number) => invoca<null>("libreria_documento_apri", { id });
/** `ids` null exports the whole library. */
export const libreriaEsportaZip = (percorso: string, ids: number[] | null = null) =>
  invoca<unknown>("libreria_esporta_zip", { percorso, ids });
export const libreriaAnteprimaZip = (percorso: string) => invoca<unknown>("libreria_anteprima_zip", { percorso });
export const libreriaImportaZip = (percorso: string, modo: string) => invoca<unknown>("libreria_importa_zip", { percorso, modo });
export const libreriaEsportaCsv = (percorso: string) => invoca<unknown>("libreria_esporta_csv", { percorso });
export const libreriaImportaCsv = (percorso: string) => invoca<unknown>("libreria_importa_csv", { percorso });

export const dispositivoDaLibreria = (libraryUid: string) => invoca<RigaJson>("dispositivo_da_libreria", { libraryUid });
export const dispositivoDettaglioComposito = (id: number) => invoca<unknown>("dispositivo_dettaglio_composito", { id });
export const dispositivoConfrontaLibreria = (id: number) => invoca<unknown>("dispositivo_confronta_libreria", { id });
export const dispositivoAggiornaDaLibreria = (id: number) => invoca<null>("dispositivo_aggiorna_da_libreria", { id });
export const dispositivoImportaDocumenti = (id: number) => invoca<unknown>("dispositivo_importa_documenti", { id });
