// Wrappers of the output commands and the records they answer: reports, standard prints, spreadsheet exports
// and the tool validation.
import { byteDaRisposta } from "../ponte/shell";
import { invoca } from "./invoca";

export interface ParametroSezione {
  nome: string;
  etichetta: string;
  tabella: string;
  obbligatorio: boolean;
}

/** A section of the core's report catalogue, titles already in the requested language. */
export interface VoceCatalogo {
  id: string;
  titolo: string;
  gruppo: string;
  parametri: ParametroSezione[];
  orizzontale: boolean;
  /** Whether the signed-in user's roles allow the section. */
  consentita: boolean;
}

/** A section chosen for a report: its id and its parameters (name to row id, null for none). */
export interface SezioneScelta {
  id: string;
  params: Record<string, unknown>;
}

export interface OpzioniReport {
  titolo: string;
  sottotitolo: string;
  copertina: boolean;
  indice: boolean;
  filigrana: string | null;
  orizzontale: boolean;
  lingua: "en" | "it";
}

export interface Selezione {
  sezioni: SezioneScelta[];
  opzioni: OpzioniReport;
}

export interface StampaStandard {
  id: string;
  titolo: string;
  parametro: ParametroSezione | null;
  selezione: Selezione;
}

/** A value of a validation case: a number (null when not finite) or a text. */
export type ValoreValidazione = { tipo: "numero"; valore: number | null } | { tipo: "testo"; valore: string };

export interface EsitoValidazione {
  id: string;
  area: string;
  descrizione: string;
  descrizioneIt: string;
  riferimento: string;
  ingressi: string;
  atteso: ValoreValidazione | null;
  ottenuto: ValoreValidazione | null;
  scarto: number | null;
  superato: boolean;
  errore: string | null;
  derivazione: string;
}

export interface RapportoValidazione {
  versione: string;
  data: string;
  esiti: EsitoValidazione[];
}

export const reportSezioni = (lingua: string) => invoca<VoceCatalogo[]>("report_sezioni", { lingua });
export const reportStampeStandard = (lingua: string) => invoca<StampaStandard[]>("report_stampe_standard", { lingua });
/** The PDF's bytes. */
export const reportComponi = async (selezione: Selezione) => byteDaRisposta(await invoca<unknown>("report_componi", { selezione }));
export const reportSalva = (selezione: Selezione, percorso: string) => invoca<unknown>("report_salva", { selezione, percorso });
/** Sets the report logo from an image file; null removes it. */
export const reportImpostaLogo = (percorso: string | null) => invoca<unknown>("report_imposta_logo", { percorso });
export const excelEsporta = (tipo: string, lingua: string, percorso: string, params: Record<string, unknown> | null = null) =>
  invoca<unknown>("excel_esporta", { tipo, lingua, percorso, params });
export const validazioneStrumento = () => invoca<RapportoValidazione>("validazione_strumento", {});
