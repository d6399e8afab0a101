// Wrappers of the hub synchronisation commands and the records they answer.
import { invoca } from "./invoca";
import type { TipoVersione } from "./tipi";

export interface StatoSync {
  collegato: boolean;
  cartella: string | null;
  /** Null when the hub folder cannot be read. */
  revisioneHub: number | null;
  revisioneNota: number;
  versioniInAttesa: number;
  commitInAttesa: number;
  modificheNonSalvate: number;
  allegatiMancanti: number;
  ultimoPush: string | null;
  ultimoPull: string | null;
}

export interface EsitoPush {
  inviato: boolean;
  nuovaRevisione: number | null;
  versioni: number;
  righe: number;
  allegati: number;
}

export type LatoConflitto = "mio" | "loro";

export type TipoConflitto =
  | { tipo: "campoDiverso"; campo: string; valoreMio: unknown; valoreLoro: unknown }
  | { tipo: "eliminaVsModifica"; latoElimina: LatoConflitto }
  | { tipo: "rigaIntera"; campiSovrapposti: string[] };

export interface ConflittoSync {
  entity: string;
  entityGlobalUid: string;
  tipo: TipoConflitto;
}

export interface CampoInArrivo {
  campo: string;
  valorePrima: unknown;
  valoreDopo: unknown;
}

export interface RigaInArrivo {
  entity: string;
  entityGlobalUid: string;
  etichetta: string;
  eNuova: boolean;
  eliminata: boolean;
  campi: CampoInArrivo[];
  inConflitto: boolean;
  /** The conflict resolution of another workstation that the row's change comes from, if any. */
  risoluzione: { autore: string; data: string } | null;
}

export interface VersioneInArrivo {
  revisione: number;
  versionUid: string;
  autore: string;
  messaggio: string;
  data: string;
  /** What the version is: a user's own, or another workstation's conflict resolution (named in the interface language). */
  tipo: TipoVersione;
}

export interface AnteprimaPull {
  pacchetti: number;
  revisioneHub: number | null;
  versioni: VersioneInArrivo[];
  righe: RigaInArrivo[];
  conflitti: ConflittoSync[];
  modificheNonSalvate: number;
}

/** One side chosen for a conflict; `campo` only for a field conflict. */
export interface Risoluzione {
  entity: string;
  entityGlobalUid: string;
  campo?: string;
  lato: LatoConflitto;
}

export interface EntitaEsclusa {
  entity: string;
  entityGlobalUid: string;
}

export interface EsitoPull {
  pacchettiApplicati: number;
  nuovaRevisione: number | null;
  righeApplicate: number;
  versioniRisoluzione: number;
  /** Rows not applied whose version here the next push puts on the hub. */
  righeTenute: number;
  verificheNormalizzate: number;
  allegatiCopiati: number;
  /** The conflicts still without a side: nothing was applied then. */
  conflitti: ConflittoSync[];
}

export const syncStato = () => invoca<StatoSync>("sync_stato", {});
export const syncPubblica = (cartella: string) => invoca<StatoSync>("sync_pubblica", { cartella });
export const syncCollega = (cartella: string) => invoca<StatoSync>("sync_collega", { cartella });
export const syncPush = () => invoca<EsitoPush>("sync_push", {});
export const syncAnteprimaPull = () => invoca<AnteprimaPull>("sync_anteprima_pull", {});
export const syncApplicaPull = (risoluzioni: Risoluzione[], escludi: EntitaEsclusa[]) =>
  invoca<EsitoPull>("sync_applica_pull", { risoluzioni, escludi });
export const syncClona = (cartella: string, destinazione: string) => invoca<null>("sync_clona", { cartella, destinazione });
