// Role lists for the screens' conditions. They only hide buttons and make forms read-only: the core decides.
import type { Attore } from "../comandi/tipi";

export const RUOLI = ["amministratore", "project_manager", "safety_engineer", "team_member"] as const;

export const ruoliProgetto = ["amministratore", "project_manager", "safety_engineer"];
export const ruoliSicurezza = ["amministratore", "safety_engineer"];
export const ruoliAmministratore = ["amministratore"];

/** True when a user is signed in and holds at least one role of the list. */
export function haRuolo(attore: Attore | null | undefined, ruoli: readonly string[]): boolean {
  return !!attore && attore.ruoli.some((r) => ruoli.includes(r));
}
