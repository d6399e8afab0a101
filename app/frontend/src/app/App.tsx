// The application module of the main window: the four top-level states (loading, start screen, sign-in,
// application shell), chosen from the session store only.
import { useEffect } from "react";
import { useTraduci } from "../i18n/lingua";
import { SchermataAccesso } from "../schermate/accesso/SchermataAccesso";
import { SchermataIniziale } from "../schermate/iniziale/SchermataIniziale";
import { eseguiConAvviso, testoErrore } from "../stato/errori";
import { usaSessione } from "../stato/sessione";
import { CambioPasswordIniziale } from "../struttura/DialogoPassword";
import { StrutturaApplicazione } from "../struttura/StrutturaApplicazione";
import { AreaAvvisi } from "./AreaAvvisi";

export function Applicazione() {
  const t = useTraduci();
  const pronto = usaSessione((s) => s.pronto);
  const erroreAvvio = usaSessione((s) => s.erroreAvvio);
  const percorso = usaSessione((s) => s.percorso);
  const attore = usaSessione((s) => s.attore);

  useEffect(() => {
    void eseguiConAvviso(() => usaSessione.getState().avvia());
  }, []);

  if (!pronto) {
    // A start that failed says why instead of loading for ever.
    if (erroreAvvio !== null) {
      return (
        <div className="centro-finestra" data-testid="start-failed">
          <div role="alert" style={{ maxWidth: "36rem", textAlign: "center" }}>
            <p style={{ fontWeight: 600, marginBottom: "0.5rem" }}>{t("common.startFailed")}</p>
            <p className="muted" data-testid="start-failed-text">{testoErrore(erroreAvvio)}</p>
          </div>
        </div>
      );
    }
    return (
      <div className="centro-finestra" data-testid="loading">
        {t("common.loading")}
      </div>
    );
  }

  let schermata;
  if (!percorso) schermata = <SchermataIniziale />;
  else if (!attore) schermata = <SchermataAccesso />;
  // The initial password is the same in every project and published in the manual: an administrator signed in
  // with it chooses a new one before anything else, or signs out.
  else if (attore.passwordIniziale) schermata = <CambioPasswordIniziale />;
  else schermata = <StrutturaApplicazione />;
  return (
    <>
      {schermata}
      <AreaAvvisi />
    </>
  );
}
