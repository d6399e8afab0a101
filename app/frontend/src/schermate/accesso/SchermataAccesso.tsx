// Sign-in screen, shown while a project is open and nobody is signed in. A failed attempt shows its error line
// and keeps both fields as typed.
import { useState } from "react";
import { ShieldCheck } from "lucide-react";
import { accedi, progettoChiudi } from "../../comandi/sessione";
import { nomeFile } from "../../i18n/formati";
import { useTraduci } from "../../i18n/lingua";
import { eseguiConAvviso, testoErrore } from "../../stato/errori";
import { usaSessione } from "../../stato/sessione";
import { PulsantiAiuto } from "../../struttura/PulsantiAiuto";
import { Button, FieldLabel, Input, RigaErrore } from "../../ui/elementi";
import "../iniziale/iniziale.css";

export function SchermataAccesso() {
  const t = useTraduci();
  const percorso = usaSessione((s) => s.percorso);
  const amministratoreIniziale = usaSessione((s) => s.passwordInizialeAmministratore);
  const [uid, setUid] = useState("");
  const [password, setPassword] = useState("");
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState(false);

  async function entra() {
    if (inCorso) return;
    setErrore(null);
    setInCorso(true);
    try {
      await accedi(uid, password);
    } catch (e) {
      setErrore(testoErrore(e));
      setInCorso(false);
      return;
    }
    setInCorso(false);
    await eseguiConAvviso(() => usaSessione.getState().aggiornaSessione());
  }

  async function chiudi() {
    await eseguiConAvviso(() => progettoChiudi());
    await eseguiConAvviso(() => usaSessione.getState().aggiornaSessione());
  }

  return (
    <div className="centro-finestra" data-testid="sign-in-screen">
      <form
        className="card card-corpo scheda-accesso"
        onSubmit={(e) => {
          e.preventDefault();
          void entra();
        }}
      >
        <div className="titolo-iniziale">
          <ShieldCheck className="marchio" aria-hidden="true" />
          <h1>{t("login.title")}</h1>
        </div>
        <p className="muted tronca" title={percorso ?? ""} data-testid="sign-in-project-file">
          {percorso ? nomeFile(percorso) : ""}
        </p>
        {amministratoreIniziale && (
          <p className="suggerimento-accesso" data-testid="sign-in-initial-admin">{t("login.initialAdmin")}</p>
        )}
        <div>
          <FieldLabel htmlFor="login-uid">{t("login.user")}</FieldLabel>
          <Input id="login-uid" autoFocus autoComplete="username" value={uid} onChange={(e) => setUid(e.target.value)} data-testid="login-user" />
        </div>
        <div>
          <FieldLabel htmlFor="login-password">{t("login.password")}</FieldLabel>
          <Input
            id="login-password"
            type="password"
            autoComplete="current-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
            data-testid="login-password"
          />
        </div>
        <RigaErrore testo={errore} data-testid="login-error" />
        <div className="riga-accesso">
          <Button variant="outline" onClick={() => void chiudi()} data-testid="login-close-project">
            {t("login.closeProject")}
          </Button>
          <Button type="submit" disabled={inCorso} data-testid="login-submit">
            {t("login.submit")}
          </Button>
        </div>
        <div className="aiuto-accesso muted">
          <span>{t("help.loginHelp")}</span>
          <PulsantiAiuto variant="ghost" />
        </div>
      </form>
    </div>
  );
}
