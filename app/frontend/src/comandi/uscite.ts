// Wrappers of the output commands: reports, standard prints, spreadsheet exports and the tool validation.
import { byteDaRisposta } from "../ponte/shell";
import { invoca } from "./invoca";

export const reportSezioni = (lingua: string) => invoca<unknown>("report_sezioni", { lingua });
export const reportStampeStandard = (lingua: string) => invoca<unknown>("report_stampe_standard", { lingua });
/** The PDF's bytes. */
export const reportComponi = async (selezione: unknown) => byteDaRisposta(await invoca<unknown>("report_componi", { selezione }));
export const reportSalva = (selezione: unknown, percorso: string) => invoca<unknown>("report_salva", { selezione, percorso });
export const reportImpostaLogo = (percorso: string) => invoca<unknown>("report_imposta_logo", { percorso });
export const excelEsporta = (tipo: string, lingua: string, percorso: string, params: unknown = null) =>
  invoca<unknown>("excel_esporta", { tipo, lingua, percorso, params });
export const validazioneStrumento = () => invoca<unknown>("validazione_strumento", {});
