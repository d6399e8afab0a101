// Puts the page-wide stores back to their state at page load between tests.
import { usaLingua } from "../i18n/lingua";
import { usaAvvisi } from "../stato/avvisi";
import { usaSchermata } from "../stato/schermata";
import { usaSessione } from "../stato/sessione";

export function azzeraNegozi(): void {
  usaLingua.setState({ lingua: "en" });
  usaAvvisi.setState({ voci: [] });
  usaSchermata.setState({ schermata: "dashboard", apriId: null });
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
