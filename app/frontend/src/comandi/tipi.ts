// Shapes of the core's replies that the frame and its screens read; rows of project tables travel as RigaJson.

export type RigaJson = Record<string, unknown>;

export interface Preferenze {
  lingua: string;
  libreria: string | null;
  recenti: string[];
  tema: string;
}

export interface Attore {
  id: number;
  uid: string;
  nome: string;
  globalUid: string;
  ruoli: string[];
  /** Signed in as an administrator with the initial password and not changed since. */
  passwordIniziale?: boolean;
}

export interface Sessione {
  percorso: string | null;
  attore: Attore | null;
  modificheNonSalvate: number;
  /** Nobody signed in and the project's administrator account still has the initial password. */
  passwordInizialeAmministratore?: boolean;
}

export interface Utente {
  id: number;
  globalUid: string;
  uid: string;
  nome: string;
  email: string;
  jobTitle: string;
  department: string;
  phone: string;
  attivo: boolean;
  haPassword: boolean;
  ruoli: string[];
}

/** The user form as sent to `utente_crea` and `utente_aggiorna` (the core ignores keys it does not read). */
export type DatiUtente = Omit<Utente, "id" | "globalUid" | "haPassword"> & Partial<Pick<Utente, "id" | "globalUid" | "haPassword">>;

export interface DatiNuovoProgetto {
  name: string;
  projectCode: string;
  client: string;
  location: string;
  description: string;
  lingua: string;
}

export interface EsitoEsempio {
  nomeProgetto: string;
  utentiSenzaPassword: string[];
  conteggi: Record<string, number>;
}

export interface EsitoVersione {
  versionUid: string | null;
  entitaVersionate: number;
  entitaSenzaModificheNette: number;
}

/** A user's own version, or the one a hub pull recorded for the sides it kept. */
export type TipoVersione = "ordinary" | "conflict_resolution";

export interface VersioneSalvata {
  versionUid: string;
  creataIl: string;
  autore: string;
  messaggio: string;
  origine: string;
  tipo: TipoVersione;
  modifiche: number;
  inviata: boolean;
}

export interface VoceStoria {
  id: number;
  ts: string;
  utente: string;
  versionUid: string;
  entity: string;
  entityId: number;
  entityGlobalUid: string;
  azione: string;
  etichetta: string;
  campi: { campo: string; prima: unknown; dopo: unknown }[];
}
