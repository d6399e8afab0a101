// Screen store: which screen the shell shows and which record it is to open. Navigation is this store, not
// an address: the page never changes.
import { create } from "zustand";

interface StatoSchermata {
  schermata: string;
  apriId: number | null;
  /**
   * Counts the trips: the shell draws each trip's screen afresh, so that choosing a screen's entry while one of
   * its records is open returns to its list.
   */
  visita: number;
  /** A screen with unsaved work may replace this while it is shown, and put the previous one back. */
  vai: (schermata: string, apriId?: number | null) => void;
  /** Asked before signing out or closing the project; a screen with unsaved work replaces it while shown. */
  puoLasciare: () => Promise<boolean>;
}

export const usaSchermata = create<StatoSchermata>()((set) => ({
  schermata: "dashboard",
  apriId: null,
  visita: 0,
  vai: (schermata, apriId = null) => set((s) => ({ schermata, apriId, visita: s.visita + 1 })),
  puoLasciare: async () => true,
}));
