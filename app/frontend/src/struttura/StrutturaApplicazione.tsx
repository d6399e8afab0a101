// The frame around every screen of an open project with a signed-in user: header, navigation column, work
// area and status line, with the save-version and change-password dialogs.
import { Fragment, useEffect, useState } from "react";
import { KeyRound, LogOut, Save, ShieldCheck, X } from "lucide-react";
import { esci, progettoChiudi } from "../comandi/sessione";
import { nomeFile } from "../i18n/formati";
import { useTraduci } from "../i18n/lingua";
import { eseguiConAvviso } from "../stato/errori";
import { haRuolo, ruoliAmministratore } from "../stato/ruoli";
import { usaSchermata } from "../stato/schermata";
import { usaSessione } from "../stato/sessione";
import { Button } from "../ui/elementi";
import { DialogoPassword } from "./DialogoPassword";
import { DialogoSalvaVersione } from "./DialogoSalvaVersione";
import { gruppiNavigazione, vociAiuto, vociPerId } from "./navigazione";
import { apriAiutoConAvviso } from "./PulsantiAiuto";
import { mostraSchermata } from "./schermate";
import "./struttura.css";

function Intestazione(props: { onSalva: () => void; onPassword: () => void }) {
  const t = useTraduci();
  const percorso = usaSessione((s) => s.percorso);
  const attore = usaSessione((s) => s.attore);
  const modifiche = usaSessione((s) => s.modificheNonSalvate);
  const preferenze = usaSessione((s) => s.preferenze);

  async function esciUtente() {
    if (!(await usaSchermata.getState().puoLasciare())) return;
    await eseguiConAvviso(() => esci());
    // Refreshed whether or not signing out succeeded; the screen store stays as it was.
    await eseguiConAvviso(() => usaSessione.getState().aggiornaSessione());
  }

  async function chiudiProgetto() {
    if (!(await usaSchermata.getState().puoLasciare())) return;
    await eseguiConAvviso(() => progettoChiudi());
    // The session first: with no project the start screen replaces the shell, so the dashboard chosen for
    // the next project is not drawn (and does not load) against the one just closed.
    await eseguiConAvviso(() => usaSessione.getState().aggiornaSessione());
    usaSchermata.getState().vai("dashboard");
  }

  return (
    <header className="testata">
      <ShieldCheck className="marchio" aria-hidden="true" />
      <span className="testata-nome">{t("app.name")}</span>
      <span className="testata-file tronca" data-testid="header-project-file" title={percorso ?? ""}>
        {percorso ? nomeFile(percorso) : ""}
      </span>
      <div className="testata-destra">
        <Button
          size="sm"
          variant={modifiche > 0 ? "default" : "secondary"}
          title={modifiche > 0 ? t("shell.unsaved", { count: modifiche }) : t("shell.allSaved")}
          onClick={props.onSalva}
          data-testid="save-version-button"
        >
          <Save />
          {t("shell.saveVersion")}
          {modifiche > 0 && (
            <span className="pillola" data-testid="unsaved-count">
              {modifiche}
            </span>
          )}
        </Button>
        <select
          className="selettore selettore-testata"
          aria-label={t("shell.language")}
          value={preferenze?.lingua === "it" ? "it" : "en"}
          onChange={(e) => void eseguiConAvviso(() => usaSessione.getState().impostaLingua(e.target.value))}
          data-testid="language-select"
        >
          <option value="en">EN</option>
          <option value="it">IT</option>
        </select>
        <select
          className="selettore selettore-testata"
          aria-label={t("shell.theme")}
          value={preferenze?.tema ?? "system"}
          onChange={(e) => void eseguiConAvviso(() => usaSessione.getState().impostaTema(e.target.value))}
          data-testid="theme-select"
        >
          <option value="system">{t("shell.theme.system")}</option>
          <option value="light">{t("shell.theme.light")}</option>
          <option value="dark">{t("shell.theme.dark")}</option>
        </select>
        <span className="testata-utente tronca" data-testid="header-user">
          {attore?.nome}
        </span>
        <Button variant="ghost" size="icon" title={t("shell.changePassword")} aria-label={t("shell.changePassword")} onClick={props.onPassword} data-testid="change-password-button">
          <KeyRound />
        </Button>
        <Button variant="ghost" size="icon" title={t("shell.logout")} aria-label={t("shell.logout")} onClick={() => void esciUtente()} data-testid="logout-button">
          <LogOut />
        </Button>
        <Button variant="ghost" size="icon" title={t("shell.closeProject")} aria-label={t("shell.closeProject")} onClick={() => void chiudiProgetto()} data-testid="close-project-button">
          <X />
        </Button>
      </div>
    </header>
  );
}

function Navigazione() {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  const schermata = usaSchermata((s) => s.schermata);
  const vai = usaSchermata((s) => s.vai);
  const admin = haRuolo(attore, ruoliAmministratore);
  return (
    <nav className="navigazione" data-testid="navigation">
      {gruppiNavigazione.map((g, i) => {
        const voci = g.voci.filter((v) => !v.soloAdmin || admin);
        return (
          <div key={g.sezione ?? i} className="gruppo-nav">
            {g.sezione && <div className="titolo-gruppo-nav">{t(g.sezione)}</div>}
            {voci.map((v) => (
              <button
                key={v.id}
                type="button"
                className={v.id === schermata ? "voce-nav attiva" : "voce-nav"}
                aria-current={v.id === schermata ? "page" : undefined}
                onClick={() => vai(v.id)}
                data-testid={`nav-${v.id}`}
              >
                <v.icona aria-hidden="true" />
                <span>{t(v.titolo)}</span>
              </button>
            ))}
          </div>
        );
      })}
      <div className="gruppo-nav">
        <div className="titolo-gruppo-nav">{t("nav.section.help")}</div>
        {vociAiuto.map((v) => (
          <button key={v.doc} type="button" className="voce-nav" onClick={() => apriAiutoConAvviso(v.doc)} data-testid={`nav-help-${v.doc}`}>
            <v.icona aria-hidden="true" />
            <span>{t(v.titolo)}</span>
          </button>
        ))}
      </div>
    </nav>
  );
}

function RigaStato() {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  const modifiche = usaSessione((s) => s.modificheNonSalvate);
  return (
    <footer className="riga-stato">
      <span data-testid="status-unsaved">{modifiche > 0 ? t("shell.unsaved", { count: modifiche }) : t("shell.allSaved")}</span>
      {attore && (
        <span data-testid="status-user">
          {attore.uid} · {attore.ruoli.map((r) => t(`role.${r}`)).join(", ")}
        </span>
      )}
    </footer>
  );
}

export function StrutturaApplicazione() {
  const attore = usaSessione((s) => s.attore);
  const schermata = usaSchermata((s) => s.schermata);
  const visita = usaSchermata((s) => s.visita);
  const [salvaAperto, setSalvaAperto] = useState(false);
  const [passwordAperto, setPasswordAperto] = useState(false);

  // An entry reserved to administrators is never shown to anyone else, also when the previous user left the
  // window on it or the own administrator role has just been removed.
  const riservata = vociPerId.get(schermata)?.soloAdmin === true && !haRuolo(attore, ruoliAmministratore);
  useEffect(() => {
    if (riservata) usaSchermata.getState().vai("dashboard");
  }, [riservata]);

  return (
    <div className="struttura" data-testid="app-shell">
      <Intestazione onSalva={() => setSalvaAperto(true)} onPassword={() => setPasswordAperto(true)} />
      <div className="struttura-centro">
        <Navigazione />
        <main className="area-lavoro" data-testid="work-area">
          <Fragment key={visita}>{mostraSchermata(riservata ? "dashboard" : schermata)}</Fragment>
        </main>
      </div>
      <RigaStato />
      <DialogoSalvaVersione aperto={salvaAperto} onChiudi={() => setSalvaAperto(false)} />
      <DialogoPassword aperto={passwordAperto} onChiudi={() => setPasswordAperto(false)} />
    </div>
  );
}
