// The synchronisation screen: the hub status card, publishing and connecting (administrators), push, and the
// pull in two steps: the preview with its rows and conflicts, then the pull with the sides chosen and the
// rows left out. Conflicts that the pull still answers stay on screen to decide; they are not a success.
// Leaving a row out keeps this workstation's version, which the next push puts on the hub: the control, its
// help and the pull's toast say so, and a row that comes from another workstation's resolution says who
// kept it and when.
import { useEffect, useState } from "react";
import { CloudUpload, Download, FolderOpen, RefreshCw, Share2 } from "lucide-react";
import {
  syncAnteprimaPull, syncApplicaPull, syncCollega, syncPubblica, syncPush, syncStato,
  type AnteprimaPull, type ConflittoSync, type LatoConflitto, type RigaInArrivo, type StatoSync,
} from "../../comandi/sync";
import { CellaEntita } from "../../entita/CellaEntita";
import { formattaData } from "../../i18n/formati";
import { useTraduci } from "../../i18n/lingua";
import { scegliCartella } from "../../ponte/shell";
import { avvisoOk, eseguiConAvviso } from "../../stato/errori";
import { haRuolo, RUOLI, ruoliAmministratore } from "../../stato/ruoli";
import { usaSessione } from "../../stato/sessione";
import { Badge, Button, Card, Checkbox, PageHeader } from "../../ui/elementi";
import { chiaveConflitto, chiaveRiga, eEsclusa, risoluzioni, sceltePronte, type Scelte } from "./sync";
import "./sync.css";

const NESSUNA_SCELTA: Scelte = { lati: {}, escluse: [] };

function Voce(props: { etichetta: string; id: string; children: React.ReactNode }) {
  return (
    <>
      <dt>{props.etichetta}</dt>
      <dd data-testid={`sync-status-${props.id}`}>{props.children}</dd>
    </>
  );
}

function SchedaStato(props: { stato: StatoSync }) {
  const t = useTraduci();
  const s = props.stato;
  const data = (v: string | null) => (v ? formattaData(v) : t("sync.never"));
  return (
    <Card titolo={t("sync.status")} data-testid="sync-status">
      <dl className="stato-sync">
        <Voce etichetta={t("sync.connection")} id="connected">
          {s.collegato ? (
            <Badge className="semaforo-verde">{t("sync.connected")}</Badge>
          ) : (
            <Badge>{t("sync.notConnected")}</Badge>
          )}
        </Voce>
        {s.collegato && (
          <>
            <Voce etichetta={t("sync.folder")} id="folder">
              <span className="mono">{s.cartella ?? "—"}</span>
            </Voce>
            <Voce etichetta={t("sync.hubRevision")} id="hub-revision">
              {s.revisioneHub === null ? (
                <Badge className="semaforo-rosso">{t("sync.hubNotReachable")}</Badge>
              ) : (
                s.revisioneHub
              )}
            </Voce>
            <Voce etichetta={t("sync.knownRevision")} id="known-revision">
              {s.revisioneNota}
            </Voce>
            <Voce etichetta={t("sync.waiting")} id="waiting">
              {`${t("count.versions", { count: s.versioniInAttesa })}, ${t("count.changes", { count: s.commitInAttesa })}`}
            </Voce>
          </>
        )}
        <Voce etichetta={t("sync.unsaved")} id="unsaved">
          {s.modificheNonSalvate > 0 ? (
            <span className="testo-avviso">{t("sync.unsavedCount", { count: s.modificheNonSalvate })}</span>
          ) : (
            "0"
          )}
        </Voce>
        {s.allegatiMancanti > 0 && (
          <Voce etichetta={t("sync.missingAttachments")} id="missing-attachments">
            <span className="testo-avviso">{s.allegatiMancanti}</span>
          </Voce>
        )}
        {s.collegato && (
          <>
            <Voce etichetta={t("sync.lastPush")} id="last-push">
              {data(s.ultimoPush)}
            </Voce>
            <Voce etichetta={t("sync.lastPull")} id="last-pull">
              {data(s.ultimoPull)}
            </Voce>
          </>
        )}
      </dl>
    </Card>
  );
}

function RigaAnteprima(props: { riga: RigaInArrivo; esclusa: boolean; onEscludi: (v: boolean) => void; bloccata: boolean }) {
  const t = useTraduci();
  const r = props.riga;
  const stato = r.eNuova ? "new" : r.eliminata ? "deleted" : r.campi.length > 0 ? "changed" : "equal";
  return (
    <tr data-testid="sync-row" data-entity={r.entity} className={props.esclusa ? "esclusa" : undefined}>
      <td>
        <div className="muted piccolo">{t(`entity.${r.entity}`)}</div>
        <div data-testid="sync-row-label">{r.etichetta || "—"}</div>
        {r.risoluzione && stato !== "equal" && (
          <div className="testo-avviso piccolo" data-testid="sync-row-resolution">
            {t("sync.fromResolution", { user: r.risoluzione.autore, date: formattaData(r.risoluzione.data) })}
          </div>
        )}
      </td>
      <td>
        <Badge>{t(`sync.row.${stato}`)}</Badge>
        {r.inConflitto && (
          <span data-testid="sync-row-conflict">
            <Badge className="semaforo-rosso">{t("sync.conflict")}</Badge>
          </span>
        )}
      </td>
      <td>
        {!r.eliminata && r.campi.length > 0 && (
          <ul className="campi-sync">
            {r.campi.map((c) => (
              <li key={c.campo}>
                <span className="etichetta-campo">{t(`field.${r.entity}.${c.campo}`)}</span>{" "}
                {!r.eNuova && (
                  <>
                    <s className="prima">
                      <CellaEntita tabella={r.entity} colonna={c.campo} valore={c.valorePrima} />
                    </s>
                    {" → "}
                  </>
                )}
                <CellaEntita tabella={r.entity} colonna={c.campo} valore={c.valoreDopo} />
              </li>
            ))}
          </ul>
        )}
      </td>
      <td>
        <span title={t("sync.leaveOutHelp")}>
          <Checkbox checked={props.esclusa} onChange={props.onEscludi} label={t("sync.leaveOut")} disabled={props.bloccata}
            data-testid="sync-exclude" />
        </span>
      </td>
    </tr>
  );
}

function DettaglioConflitto(props: { conflitto: ConflittoSync }) {
  const t = useTraduci();
  const c = props.conflitto;
  const tipo = c.tipo;
  if (tipo.tipo === "campoDiverso")
    return (
      <dl className="valori-conflitto">
        <dt>{t("sync.mine")}</dt>
        <dd data-testid="sync-conflict-mine">
          <CellaEntita tabella={c.entity} colonna={tipo.campo} valore={tipo.valoreMio} />
        </dd>
        <dt>{t("sync.theirs")}</dt>
        <dd data-testid="sync-conflict-theirs">
          <CellaEntita tabella={c.entity} colonna={tipo.campo} valore={tipo.valoreLoro} />
        </dd>
      </dl>
    );
  if (tipo.tipo === "rigaIntera")
    return (
      <p>
        {t("sync.overlapping")}: {tipo.campiSovrapposti.map((f) => t(`field.${c.entity}.${f}`)).join(", ")}
      </p>
    );
  return <p>{t(tipo.latoElimina === "mio" ? "sync.deletedHere" : "sync.deletedOnHub")}</p>;
}

export function SchermataSync() {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  const revisione = usaSessione((s) => s.revisione);
  const [stato, setStato] = useState<StatoSync | null>(null);
  const [anteprima, setAnteprima] = useState<AnteprimaPull | null>(null);
  const [scelte, setScelte] = useState<Scelte>(NESSUNA_SCELTA);
  const [occupato, setOccupato] = useState<string | null>(null);

  useEffect(() => {
    let attuale = true;
    void eseguiConAvviso(syncStato).then((s) => {
      if (attuale && s !== undefined) setStato(s);
    });
    return () => {
      attuale = false;
    };
  }, [revisione]);

  // Long commands disable every button and say what runs before they are sent.
  const esegui = async <T,>(testo: string, operazione: () => Promise<T>): Promise<T | undefined> => {
    setOccupato(testo);
    try {
      return await eseguiConAvviso(operazione);
    } finally {
      setOccupato(null);
    }
  };

  const lega = async (pubblica: boolean) => {
    const cartella = await eseguiConAvviso(() =>
      scegliCartella({ title: t(pubblica ? "sync.publishTitle" : "sync.connectTitle") }),
    );
    if (!cartella) return;
    const s = await esegui(t(pubblica ? "sync.publishing" : "sync.connecting"), () =>
      pubblica ? syncPubblica(cartella) : syncCollega(cartella),
    );
    if (s === undefined) return;
    setStato(s);
    avvisoOk(t(pubblica ? "sync.published" : "sync.connectedToast"));
    usaSessione.getState().dopoScrittura();
  };

  const invia = async () => {
    const e = await esegui(t("sync.pushing"), syncPush);
    if (e === undefined) return;
    avvisoOk(
      e.inviato
        ? t("sync.pushed", {
          revision: e.nuovaRevisione ?? "—", versions: t("count.versions", { count: e.versioni }),
          rows: t("count.rows", { count: e.righe }), attachments: t("count.attachments", { count: e.allegati }),
        })
        : t("sync.nothingToPush"),
    );
    usaSessione.getState().dopoScrittura();
  };

  const controlla = async () => {
    const a = await esegui(t("sync.checking"), syncAnteprimaPull);
    if (a === undefined) return;
    setAnteprima(a);
    setScelte(NESSUNA_SCELTA);
  };

  const applica = async () => {
    if (!anteprima) return;
    const escludi = scelte.escluse;
    const e = await esegui(t("sync.applying"), () => syncApplicaPull(risoluzioni(anteprima.conflitti, scelte), escludi));
    if (e === undefined) return;
    if (e.conflitti.length > 0) {
      // Nothing was applied: the conflicts the pull found stay here to decide, with the choices that still fit.
      setAnteprima({ ...anteprima, conflitti: e.conflitti });
      return;
    }
    setAnteprima(null);
    setScelte(NESSUNA_SCELTA);
    avvisoOk(
      e.pacchettiApplicati === 0
        ? t("sync.nothingToPull")
        : [
            t("sync.pulled", { revision: e.nuovaRevisione ?? "—", count: e.righeApplicate }),
            ...(e.righeTenute > 0 ? [t("sync.pulledKept", { count: e.righeTenute })] : []),
          ].join(" "),
    );
    usaSessione.getState().dopoScrittura();
  };

  const scegliLato = (c: ConflittoSync, lato: LatoConflitto) =>
    setScelte((s) => ({ ...s, lati: { ...s.lati, [chiaveConflitto(c)]: lato } }));
  const escludi = (r: RigaInArrivo, si: boolean) =>
    setScelte((s) => ({
      ...s,
      escluse: si
        ? [...s.escluse, { entity: r.entity, entityGlobalUid: r.entityGlobalUid }]
        : s.escluse.filter((e) => chiaveRiga(e) !== chiaveRiga(r)),
    }));

  const amministratore = haRuolo(attore, ruoliAmministratore);
  const scrive = haRuolo(attore, RUOLI);
  const bloccato = occupato !== null;
  const pronte = anteprima !== null && sceltePronte(anteprima.conflitti, scelte);
  const daDecidere = anteprima ? anteprima.conflitti.filter((c) => !eEsclusa(scelte, c) && !scelte.lati[chiaveConflitto(c)]).length : 0;

  return (
    <div className="schermata-sync" data-testid="sync-screen">
      <PageHeader
        titolo={t("nav.sync")}
        azioni={
          stato?.collegato && (
            <>
              {scrive && (
                <Button variant="outline" size="sm" disabled={bloccato} onClick={() => void invia()} data-testid="sync-push">
                  <CloudUpload />
                  {t("sync.push")}
                </Button>
              )}
              <Button variant="outline" size="sm" disabled={bloccato} onClick={() => void controlla()} data-testid="sync-check">
                <RefreshCw />
                {t("sync.check")}
              </Button>
            </>
          )
        }
      />
      {occupato && (
        <p className="muted" role="status" data-testid="sync-busy">
          {occupato}
        </p>
      )}
      {stato && <SchedaStato stato={stato} />}
      {stato && !stato.collegato &&
        (amministratore ? (
          <div className="azioni-sync">
            <Button disabled={bloccato} onClick={() => void lega(true)} data-testid="sync-publish">
              <Share2 />
              {t("sync.publish")}
            </Button>
            <Button variant="outline" disabled={bloccato} onClick={() => void lega(false)} data-testid="sync-connect">
              <FolderOpen />
              {t("sync.connect")}
            </Button>
          </div>
        ) : (
          <p className="muted" data-testid="sync-admin-note">
            {t("sync.adminOnly")}
          </p>
        ))}
      {anteprima && (
        <Card titolo={t("sync.incoming")} data-testid="sync-preview"
          azioni={
            scrive && (
              <Button size="sm" disabled={bloccato || !pronte || anteprima.pacchetti === 0} onClick={() => void applica()}
                data-testid="sync-apply">
                <Download />
                {t("sync.apply")}
              </Button>
            )
          }>
          {anteprima.pacchetti === 0 ? (
            <p className="muted" data-testid="sync-up-to-date">
              {t("sync.upToDate")}
            </p>
          ) : (
            <>
              {anteprima.modificheNonSalvate > 0 && (
                <p className="testo-avviso" data-testid="sync-preview-unsaved">
                  {t("sync.unsavedInPreview", { count: anteprima.modificheNonSalvate })}
                </p>
              )}
              <ul className="versioni-sync" data-testid="sync-versions">
                {anteprima.versioni.map((v) => (
                  <li key={v.versionUid}>
                    <span className="cifre">#{v.revisione}</span>{" "}
                    {v.tipo === "conflict_resolution" ? t("sync.resolutionVersion") : v.messaggio || "—"}{" "}
                    <span className="muted piccolo">
                      {v.autore} · {formattaData(v.data)}
                    </span>
                  </li>
                ))}
              </ul>
              {anteprima.conflitti.length > 0 && (
                <div className="conflitti-sync" data-testid="sync-conflicts">
                  <h3>
                    {t("sync.conflicts")}{" "}
                    {daDecidere > 0 && (
                      <span className="testo-avviso piccolo" data-testid="sync-undecided">
                        {t("sync.undecided", { count: daDecidere })}
                      </span>
                    )}
                  </h3>
                  {anteprima.conflitti.map((c) => {
                    const chiave = chiaveConflitto(c);
                    const fuori = eEsclusa(scelte, c);
                    const riga = anteprima.righe.find((r) => chiaveRiga(r) === chiaveRiga(c));
                    return (
                      <div key={chiave} className="card card-corpo conflitto" data-testid="sync-conflict" data-entity={c.entity}>
                        <div className="testa-commit">
                          <strong>
                            {t(`entity.${c.entity}`)}
                            {riga?.etichetta ? ` · ${riga.etichetta}` : ""}
                          </strong>
                          {c.tipo.tipo === "campoDiverso" && <span>{t(`field.${c.entity}.${c.tipo.campo}`)}</span>}
                          {fuori && <Badge>{t("sync.leftOut")}</Badge>}
                        </div>
                        <DettaglioConflitto conflitto={c} />
                        <div className="lati-sync" role="radiogroup">
                          {(["mio", "loro"] as const).map((lato) => (
                            <label key={lato}>
                              <input type="radio" name={chiave} checked={scelte.lati[chiave] === lato} disabled={fuori || bloccato}
                                onChange={() => scegliLato(c, lato)} data-testid={`sync-side-${lato}`} />
                              {t(lato === "mio" ? "sync.keepMine" : "sync.takeTheirs")}
                            </label>
                          ))}
                        </div>
                      </div>
                    );
                  })}
                </div>
              )}
              <p className="muted piccolo" data-testid="sync-leave-out-help">
                {t("sync.leaveOutHelp")}
              </p>
              <table className="tabella" data-testid="sync-rows">
                <thead>
                  <tr>
                    <th>{t("sync.rowColumn")}</th>
                    <th>{t("sync.change")}</th>
                    <th>{t("sync.fields")}</th>
                    <th />
                  </tr>
                </thead>
                <tbody>
                  {anteprima.righe.map((r) => (
                    <RigaAnteprima key={chiaveRiga(r)} riga={r} esclusa={eEsclusa(scelte, r)} bloccata={bloccato}
                      onEscludi={(v) => escludi(r, v)} />
                  ))}
                </tbody>
              </table>
            </>
          )}
        </Card>
      )}
    </div>
  );
}
