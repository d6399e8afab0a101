// Toast store: short-lived notices, oldest first, each removed after its own time or when closed.
import { create } from "zustand";

export type TipoAvviso = "ok" | "errore";

export interface Avviso {
  id: number;
  tipo: TipoAvviso;
  testo: string;
}

interface StatoAvvisi {
  voci: Avviso[];
  mostra: (tipo: TipoAvviso, testo: string) => void;
  chiudi: (id: number) => void;
}

export const DURATA_AVVISO_MS: Record<TipoAvviso, number> = { errore: 8000, ok: 3500 };

// Page-wide and never reused, so a late timer can never remove a newer toast.
let prossimoId = 1;

export const usaAvvisi = create<StatoAvvisi>()((set, get) => ({
  voci: [],
  mostra: (tipo, testo) => {
    const id = prossimoId++;
    set({ voci: [...get().voci, { id, tipo, testo }] });
    setTimeout(() => get().chiudi(id), DURATA_AVVISO_MS[tipo]);
  },
  chiudi: (id) => set({ voci: get().voci.filter((v) => v.id !== id) }),
}));
