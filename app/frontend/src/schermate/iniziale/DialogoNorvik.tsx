// Norvik import dialog of the start screen: the export is previewed (identity, format, users, counts and the
// problems the import would meet), then imported into a new file the user names; the result lists the
// warnings and the users without password and leads to the sign-in of the new file.
import { useState } from "react";
import { CircleCheck, FileArchive, TriangleAlert } from "lucide-react";
import { norvikAnteprima, norvikImporta, type AnteprimaNorvik, type AvvisoImport, type EsitoImportNorvik } from "../../comandi/norvik";
import { useTraduci } from "../../i18n/lingua";
import { scegliFileDaAprire, scegliFileDaSalvare } from "../../ponte/shell";
import { eseguiConAvviso, testoErrore } from "../../stato/errori";
import { usaSessione } from "../../stato/sessione";
import { Dialog } from "../../ui/Dialog";
import { Button, Checkbox, RigaErrore } from "../../ui/elementi";
import { FILTRI_PROGETTO } from "../file";
import { AccessoCreato, ConteggiCreati, UtentiSenzaPassword } from "./FileCreato";
import { gruppiAvvisi } from "./norvik";

function Avvisi(props: { avvisi: AvvisoImport[]; titolo: string; "data-testid": string }) {
  const t = useTraduci();
  if (props.avvisi.length === 0) return null;
  return (
    <section className="riquadro-esempio giallo" data-testid={props["data-testid"]}>
      <h3>
        <TriangleAlert aria-hidden="true" /> {props.titolo} ({props.avvisi.length})
      </h3>
      {gruppiAvvisi(props.avvisi).map((g) => (
        <div key={g.codice} data-testid="norvik-warning-group" data-codice={g.codice}>
          <ul className="avvisi-norvik">
            {g.testi.map((testo, i) => (
              <li key={i} data-testid="norvik-warning">
                {testo}
              </li>
            ))}
          </ul>
          {g.altri > 0 && (
            <p className="muted piccolo" data-testid="norvik-warning-more">
              {t("norvik.moreWarnings", { count: g.altri })}
            </p>
          )}
        </div>
      ))}
    </section>
  );
}

export function DialogoNorvik(props: { aperto: boolean; onChiudi: () => void }) {
  const t = useTraduci();
  const [archivio, setArchivio] = useState<string | null>(null);
  const [anteprima, setAnteprima] = useState<AnteprimaNorvik | null>(null);
  const [documenti, setDocumenti] = useState(true);
  const [esito, setEsito] = useState<EsitoImportNorvik | null>(null);
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState<string | null>(null);

  function chiudi() {
    if (inCorso) return;
    const importato = esito !== null;
    setArchivio(null);
    setAnteprima(null);
    setDocumenti(true);
    setEsito(null);
    setErrore(null);
    props.onChiudi();
    // The core has opened the new file with nobody signed in: the refresh shows its sign-in screen.
    if (importato) void eseguiConAvviso(() => usaSessione.getState().aggiornaSessione());
  }

  async function passo(testo: string, corpo: () => Promise<void>) {
    setErrore(null);
    setInCorso(testo);
    try {
      await corpo();
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setInCorso(null);
    }
  }

  const scegliArchivio = () =>
    passo(t("norvik.reading"), async () => {
      const p = await scegliFileDaAprire({ title: t("norvik.chooseExport"), filters: [{ name: "ZIP", extensions: ["zip"] }] });
      if (!p) return;
      setAnteprima(null);
      setArchivio(p);
      setAnteprima(await norvikAnteprima(p));
    });

  const importa = () =>
    passo(t("norvik.importing"), async () => {
      if (!archivio || !anteprima) return;
      const destinazione = await scegliFileDaSalvare({
        title: t("norvik.chooseFile"),
        defaultPath: `${anteprima.codiceProgetto || "project"}.quorvel`,
        filters: FILTRI_PROGETTO,
      });
      if (!destinazione) return;
      setEsito(await norvikImporta(archivio, destinazione, documenti));
    });

  const piede = esito ? (
    <Button onClick={chiudi} data-testid="norvik-go-to-sign-in">
      {t("example.goToSignIn")}
    </Button>
  ) : (
    <>
      <Button variant="outline" onClick={chiudi} disabled={inCorso !== null} data-testid="norvik-cancel">
        {t("common.cancel")}
      </Button>
      <Button onClick={() => void importa()} disabled={!anteprima || inCorso !== null} data-testid="norvik-import">
        {inCorso ?? t("norvik.import")}
      </Button>
    </>
  );

  return (
    <Dialog aperto={props.aperto} onChiudi={chiudi} titolo={t("norvik.title")} larghezza="46rem" piede={piede} data-testid="norvik-dialog">
      {!esito ? (
        <div className="esempio">
          <p>{t("norvik.intro")}</p>
          <div className="scelta-file">
            <span className="mono tronca" data-testid="norvik-export-path">{archivio ?? t("clone.none")}</span>
            <Button variant="outline" size="sm" onClick={() => void scegliArchivio()} disabled={inCorso !== null}
              data-testid="norvik-choose-export">
              <FileArchive />
              {t("norvik.chooseExport")}
            </Button>
          </div>
          {anteprima && (
            <div className="esempio" data-testid="norvik-preview">
              <dl className="identita-norvik">
                <dt>{t("norvik.project")}</dt>
                <dd data-testid="norvik-project">{`${anteprima.codiceProgetto} — ${anteprima.nomeProgetto}`}</dd>
                {anteprima.cliente && (
                  <>
                    <dt>{t("norvik.client")}</dt>
                    <dd>{anteprima.cliente}</dd>
                  </>
                )}
                {anteprima.sito && (
                  <>
                    <dt>{t("norvik.site")}</dt>
                    <dd>{anteprima.sito}</dd>
                  </>
                )}
                <dt>{t("norvik.formatVersion")}</dt>
                <dd data-testid="norvik-format">{anteprima.versioneFormato ?? t("norvik.formatUnknown")}</dd>
                <dt>{t("norvik.users")}</dt>
                <dd data-testid="norvik-users">{anteprima.utenti.length > 0 ? anteprima.utenti.join(", ") : "—"}</dd>
              </dl>
              {anteprima.descrizione && <p className="muted">{anteprima.descrizione}</p>}
              <ConteggiCreati conteggi={anteprima.conteggi} data-testid="norvik-counts" />
              <Avvisi avvisi={anteprima.problemi} titolo={t("norvik.problems")} data-testid="norvik-problems" />
              <Checkbox checked={documenti} onChange={setDocumenti} label={t("norvik.deviceDocuments")} disabled={inCorso !== null}
                data-testid="norvik-device-documents" />
            </div>
          )}
          <RigaErrore testo={errore} data-testid="norvik-error" />
        </div>
      ) : (
        <div className="esempio" data-testid="norvik-result">
          <p className="esempio-fatto">
            <CircleCheck className="verde" aria-hidden="true" />
            <span>{t("norvik.done", { name: esito.nomeProgetto })}</span>
          </p>
          <AccessoCreato />
          {esito.utentiSenzaPassword.length > 0 && (
            <UtentiSenzaPassword utenti={esito.utentiSenzaPassword} nota={t("norvik.usersHint")}
              data-testid="norvik-users-without-password" />
          )}
          <Avvisi avvisi={esito.avvisi} titolo={t("norvik.warnings")} data-testid="norvik-warnings" />
          <ConteggiCreati conteggi={esito.conteggi} />
        </div>
      )}
    </Dialog>
  );
}
