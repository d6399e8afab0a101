// Wrappers of the Norvik import commands and the records they answer.
import { invoca } from "./invoca";

/** One warning: "norvik.warning.<code>" and its parameters. */
export interface AvvisoImport {
  chiave: string;
  parametri: Record<string, unknown>;
}

export interface AnteprimaNorvik {
  nomeProgetto: string;
  codiceProgetto: string;
  descrizione: string;
  cliente: string;
  sito: string;
  versioneFormato: string | null;
  conteggi: Record<string, number>;
  utenti: string[];
  problemi: AvvisoImport[];
}

export interface EsitoImportNorvik {
  nomeProgetto: string;
  codiceProgetto: string;
  conteggi: Record<string, number>;
  avvisi: AvvisoImport[];
  utentiSenzaPassword: string[];
  versionUid: string | null;
}

export const norvikAnteprima = (percorso: string) => invoca<AnteprimaNorvik>("norvik_anteprima", { percorso });
export const norvikImporta = (percorso: string, destinazione: string, documentiDispositivi: boolean) =>
  invoca<EsitoImportNorvik>("norvik_importa", { percorso, destinazione, opzioni: { documentiDispositivi } });
