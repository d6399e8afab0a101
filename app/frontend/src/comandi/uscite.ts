// Wrappers of the output commands: reports, standard prints, spreadsheet exports and the tool validation.
import { invoca } from "./invoca";

export const reportSezioni = (lingua: string) => invoca<unknown>("report_sezioni", { lingua });
export const reportStampeStandard = (lingua: string) => invoca<unknown>("report_stampe_standard", { lingua });
/** The reply is the PDF's bytes, as the byte buffer that the shell delivers. */
export const reportComponi = (selezione: unknown) => invoca<ArrayBuffer | Uint8Array>("report_componi", { selezione });
export const reportSalva = (selezione: unknown, percorso: string) => invoca<unknown>("report_salva", { selezione, percorso });
export const reportImpostaLogo = (percorso: string) => invoca<unknown>("report_imposta_logo", { percorso });
export const excelEsporta = (tipo: string, lingua: string, percorso: string, params: unknown = null) =>
  invoca<unknown>("excel_esporta", { tipo, lingua, percorso, params });
export const validazioneStrumento = () => invoca<unknown>("validazione_strumento", {});
