// Wrappers of the core commands for preferences, the session, project files, users and saved versions.
import { invoca } from "./invoca";
import type {
  Attore, DatiNuovoProgetto, DatiUtente, EsitoEsempio, EsitoVersione, Preferenze, Sessione, Utente,
  VersioneSalvata, VoceStoria,
} from "./tipi";

export const preferenze = () => invoca<Preferenze>("preferenze", {});
/** Sends only the preference that changes. */
export const impostaPreferenze = (modifica: { lingua: string } | { tema: string }) =>
  invoca<Preferenze>("imposta_preferenze", { ...modifica });
export const sessione = () => invoca<Sessione>("sessione", {});

export const progettoCrea = (percorso: string, dati: DatiNuovoProgetto) => invoca<unknown>("progetto_crea", { percorso, dati });
export const progettoApri = (percorso: string) => invoca<unknown>("progetto_apri", { percorso });
export const progettoChiudi = () => invoca<null>("progetto_chiudi", {});
export const progettoEsportaCopia = (percorso: string) => invoca<null>("progetto_esporta_copia", { percorso });
export const progettoCreaEsempio = (percorso: string, lingua: string) =>
  invoca<EsitoEsempio>("progetto_crea_esempio", { percorso, lingua });

export const accedi = (uid: string, password: string) => invoca<Attore>("accedi", { uid, password });
export const esci = () => invoca<null>("esci", {});
export const cambiaPassword = (attuale: string, nuova: string) => invoca<null>("cambia_password", { attuale, nuova });

export const utentiElenco = () => invoca<Utente[]>("utenti_elenco", {});
export const utenteCrea = (dati: DatiUtente, password: string) => invoca<number>("utente_crea", { dati, password });
export const utenteAggiorna = (id: number, dati: DatiUtente) => invoca<unknown>("utente_aggiorna", { id, dati });
export const utenteReimpostaPassword = (id: number, nuova: string) =>
  invoca<null>("utente_reimposta_password", { id, nuova });

export const versioneSalva = (messaggio: string) => invoca<EsitoVersione>("versione_salva", { messaggio });
export const versioniElenco = (limite: number | null = null) => invoca<VersioneSalvata[]>("versioni_elenco", { limite });
export const versioneDettaglio = (versionUid: string) => invoca<VoceStoria[]>("versione_dettaglio", { versionUid });
