// Puts the page-wide stores and caches back to their state at page load between tests, and opens a project
// with a signed-in user for the screens that need one.
import type { Attore } from "../comandi/tipi";
import { svuotaOpzioniRiferimento } from "../entita/riferimenti";
import { usaLingua } from "../i18n/lingua";
import { usaAvvisi } from "../stato/avvisi";
import { usaSchermata } from "../stato/schermata";
import { usaSessione } from "../stato/sessione";

export function azzeraNegozi(): void {
  svuotaOpzioniRiferimento();
  usaLingua.setState({ lingua: "en" });
  usaAvvisi.setState({ voci: [] });
  usaSchermata.setState(usaSchermata.getInitialState(), true);
  usaSessione.setState({
    pronto: false,
    erroreAvvio: null,
    preferenze: undefined,
    percorso: null,
    attore: null,
    modificheNonSalvate: 0,
    revisione: 0,
  });
}

export const attoreDiProva = (ruoli: string[]): Attore => ({ id: 1, uid: "anna", nome: "Anna", globalUid: "g", ruoli });

/** A project open with a signed-in user holding these roles. */
export function accediDiProva(ruoli: string[]): void {
  usaSessione.setState({ pronto: true, percorso: "/p/U100.quorvel", attore: attoreDiProva(ruoli) });
}
