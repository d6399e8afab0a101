// Session store: the copy of the core's session (open project, signed-in user, unsaved changes) and of the
// preferences, and the data revision on which every loader of the screens depends.
import { create } from "zustand";
import * as cmd from "../comandi/sessione";
import type { Attore, Preferenze } from "../comandi/tipi";
import { usaLingua } from "../i18n/lingua";
import { applicaTema } from "../tema/tema";

interface StatoSessione {
  pronto: boolean;
  /** The failure that stopped the start, shown in place of the loading text. */
  erroreAvvio: unknown;
  preferenze: Preferenze | undefined;
  percorso: string | null;
  attore: Attore | null;
  modificheNonSalvate: number;
  /** Nobody signed in and the administrator account still has the initial password (sign-in hint). */
  passwordInizialeAmministratore: boolean;
  revisione: number;
  avvia: () => Promise<void>;
  aggiornaSessione: () => Promise<void>;
  dopoScrittura: () => void;
  impostaLingua: (lingua: string) => Promise<void>;
  impostaTema: (tema: string) => Promise<void>;
}

export const usaSessione = create<StatoSessione>()((set, get) => ({
  pronto: false,
  erroreAvvio: null,
  preferenze: undefined,
  percorso: null,
  attore: null,
  modificheNonSalvate: 0,
  passwordInizialeAmministratore: false,
  revisione: 0,

  avvia: async () => {
    try {
      const prefs = await cmd.preferenze();
      usaLingua.getState().imposta(prefs.lingua);
      applicaTema(prefs.tema);
      set({ preferenze: prefs });
      await get().aggiornaSessione();
      set({ pronto: true });
    } catch (e) {
      set({ erroreAvvio: e });
      throw e;
    }
  },

  aggiornaSessione: async () => {
    const [s, prefs] = await Promise.all([cmd.sessione(), cmd.preferenze()]);
    set({
      percorso: s.percorso ?? null,
      attore: s.attore ?? null,
      modificheNonSalvate: s.modificheNonSalvate ?? 0,
      passwordInizialeAmministratore: s.passwordInizialeAmministratore === true,
      preferenze: prefs,
    });
  },

  dopoScrittura: () => {
    set({ revisione: get().revisione + 1 });
    // A failed refresh keeps the previous values: the write has already succeeded.
    get().aggiornaSessione().catch(() => {});
  },

  impostaLingua: async (lingua) => {
    usaLingua.getState().imposta(lingua);
    const prefs = await cmd.impostaPreferenze({ lingua: usaLingua.getState().lingua });
    set({ preferenze: prefs });
  },

  impostaTema: async (tema) => {
    applicaTema(tema);
    const prefs = await cmd.impostaPreferenze({ tema });
    set({ preferenze: prefs });
  },
}));
