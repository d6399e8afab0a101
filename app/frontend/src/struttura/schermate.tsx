// Screen id to screen component. Entries whose screen is not built yet show the placeholder page; an unknown
// id shows the dashboard's entry.
import type { ReactNode } from "react";
import { SchermataUtenti } from "../schermate/utenti/SchermataUtenti";
import { SchermataNonDisponibile } from "./SchermataNonDisponibile";
import { vociPerId } from "./navigazione";

export const mappaSchermate: Record<string, () => ReactNode> = {
  users: () => <SchermataUtenti />,
};

export function mostraSchermata(id: string): ReactNode {
  const voce = vociPerId.get(id) ?? vociPerId.get("dashboard")!;
  const costruisci = mappaSchermate[voce.id];
  return costruisci ? costruisci() : <SchermataNonDisponibile key={voce.id} id={voce.id} titolo={voce.titolo} />;
}
