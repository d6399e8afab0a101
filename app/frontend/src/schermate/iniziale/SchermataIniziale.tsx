// Start screen, shown while no project file is open: new project, open, clone from a hub, Norvik import,
// recent projects, example project and the help buttons. Where it goes next is decided by the refreshed session.
import { useState } from "react";
import { ShieldCheck } from "lucide-react";
import { progettoApri } from "../../comandi/sessione";
import { nomeFile } from "../../i18n/formati";
import { useTraduci } from "../../i18n/lingua";
import { scegliFileDaAprire } from "../../ponte/shell";
import { eseguiConAvviso } from "../../stato/errori";
import { usaSessione } from "../../stato/sessione";
import { PulsantiAiuto } from "../../struttura/PulsantiAiuto";
import { Button, Card } from "../../ui/elementi";
import { FILTRI_PROGETTO } from "../file";
import { DialogoClona } from "./DialogoClona";
import { DialogoEsempio } from "./DialogoEsempio";
import { DialogoNorvik } from "./DialogoNorvik";
import { DialogoNuovoProgetto, moduloVuoto, type ModuloNuovoProgetto } from "./DialogoNuovoProgetto";
import "./iniziale.css";

// One shared empty list: a store selector must not answer a new object on every call.
const NESSUN_RECENTE: string[] = [];

async function apri(percorso: string) {
  const esito = await eseguiConAvviso(() => progettoApri(percorso));
  if (esito === undefined) return;
  await eseguiConAvviso(() => usaSessione.getState().aggiornaSessione());
}

async function apriDaDialogo() {
  const percorso = await eseguiConAvviso(() => scegliFileDaAprire({ filters: FILTRI_PROGETTO }));
  if (percorso) await apri(percorso);
}

export function SchermataIniziale() {
  const t = useTraduci();
  const recenti = usaSessione((s) => s.preferenze?.recenti ?? NESSUN_RECENTE);
  const [nuovoAperto, setNuovoAperto] = useState(false);
  const [esempioAperto, setEsempioAperto] = useState(false);
  const [clonaAperto, setClonaAperto] = useState(false);
  const [norvikAperto, setNorvikAperto] = useState(false);
  const [modulo, setModulo] = useState<ModuloNuovoProgetto>(moduloVuoto);

  return (
    <div className="schermata-iniziale" data-testid="start-screen">
      <div className="colonna-iniziale">
        <div className="titolo-iniziale">
          <ShieldCheck className="marchio" aria-hidden="true" />
          <div>
            <h1>{t("app.name")}</h1>
            <p className="muted">{t("app.tagline")}</p>
          </div>
        </div>
        <div className="riga-pulsanti">
          <Button onClick={() => setNuovoAperto(true)} data-testid="home-new-project">
            {t("home.newProject")}
          </Button>
          <Button variant="outline" onClick={() => void apriDaDialogo()} data-testid="home-open-project">
            {t("home.openProject")}
          </Button>
          <Button variant="outline" onClick={() => setClonaAperto(true)} data-testid="home-clone-hub">
            {t("home.cloneHub")}
          </Button>
          <Button variant="outline" onClick={() => setNorvikAperto(true)} data-testid="home-import-norvik">
            {t("home.importNorvik")}
          </Button>
          <Button variant="outline" onClick={() => setEsempioAperto(true)} data-testid="home-example-project">
            {t("home.exampleProject")}
          </Button>
        </div>
        <div className="riga-pulsanti">
          <PulsantiAiuto />
        </div>
        <Card titolo={t("home.recent")} data-testid="recent-projects">
          {recenti.length === 0 ? (
            <p className="muted">{t("home.noRecent")}</p>
          ) : (
            <ul className="elenco-recenti">
              {recenti.map((p) => (
                <li key={p}>
                  <button type="button" className="voce-recente" title={p} onClick={() => void apri(p)} data-testid="recent-project" data-path={p}>
                    <span className="tronca">{nomeFile(p)}</span>
                    <span className="tronca muted piccolo">{p}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </Card>
      </div>
      <DialogoNuovoProgetto aperto={nuovoAperto} onChiudi={() => setNuovoAperto(false)} modulo={modulo} onModulo={setModulo} />
      <DialogoClona aperto={clonaAperto} onChiudi={() => setClonaAperto(false)} />
      <DialogoNorvik aperto={norvikAperto} onChiudi={() => setNorvikAperto(false)} />
      <DialogoEsempio aperto={esempioAperto} onChiudi={() => setEsempioAperto(false)} />
    </div>
  );
}
