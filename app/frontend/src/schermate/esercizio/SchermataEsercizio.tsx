// The `operations` screen: demands and trips, bypasses and failures of the SIFs, and the operational
// statistics per SIF against the design assumptions, all filtered by one SIF or none.
import { useEffect, useMemo, useState } from "react";
import { AlertTriangle } from "lucide-react";
import { bypassChiudi, esercizioStatistiche, guastoChiudi, type StatisticheEsercizio } from "../../comandi/registri";
import type { RigaJson } from "../../comandi/tipi";
import { etichettaEnum, useTraduci } from "../../i18n/lingua";
import { formattaData, formattaNumero } from "../../i18n/formati";
import { avvisoOk, eseguiConAvviso } from "../../stato/errori";
import { haRuolo, ruoliSicurezza } from "../../stato/ruoli";
import { usaSchermata } from "../../stato/schermata";
import { usaSessione } from "../../stato/sessione";
import { BadgeTono } from "../../ui/BadgeTono";
import { Tabs } from "../../ui/Tabs";
import { CampoData } from "../../ui/CampoData";
import { Card, FieldLabel, PageHeader, Select } from "../../ui/elementi";
import type { ColonnaExtra } from "../../entita/ElencoEntita";
import { SchermataEntita } from "../../entita/SchermataEntita";
import { numeroInElenco } from "../../entita/CellaEntita";
import { usaElencoEntita } from "../../entita/usaElencoEntita";
import { eseguiAzione, oggiUtc as oggi } from "../registri/comuni";
import { DialogoData } from "./DialogoData";
import {
  cellaBypass, contaBypass, filtroEsercizio, statoBypass, tonoValore, valoreConfrontato,
} from "./esercizio";
import "./esercizio.css";

/** A number with at most `cifre` decimals, or "—". */
const numero = (v: number | null, cifre: number) => (v === null ? "—" : formattaNumero(v, cifre));

/** A device's λDU in FIT as the device list shows it, so a rate typed per hour by mistake stays visible. */
const lambdaDu = (v: number) => numeroInElenco("device", "lambda_du", v);

/** A value against its limit: a badge when there is a limit, plain otherwise. */
function Confrontato(props: {
  valore: number | null; limite: number | null; superato: boolean; "data-testid"?: string;
  /** How the value reads; at most 3 decimals unless the column has a form of its own. */
  testo?: (v: number) => string;
}) {
  const c = valoreConfrontato(props.valore, props.limite, props.superato);
  const testo = c.valore === null ? "—" : props.testo ? props.testo(c.valore) : numero(c.valore, 3);
  if (!c.tono) return <span className="cifre" data-testid={props["data-testid"]}>{testo}</span>;
  return <BadgeTono tono={c.tono} data-testid={props["data-testid"]}>{testo}</BadgeTono>;
}

/** A badge of a register value by its tone, with the value's label. */
function BadgeValore(props: { tabella: string; colonna: "event_type" | "outcome" | "failure_mode"; valore: unknown }) {
  const tono = tonoValore(props.colonna, props.valore);
  if (!tono) return null;
  return <BadgeTono tono={tono}>{etichettaEnum(`${props.tabella}.${props.colonna}`, props.valore)}</BadgeTono>;
}

export function SchermataEsercizio() {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  // The navigation's row is a bypass (a dashboard deadline): its tab opens first.
  const [tabIniziale] = useState(() => (usaSchermata.getState().apriId !== null ? "bypasses" : "demands"));
  const sif = usaElencoEntita("sif").righe;
  const [sifId, setSifId] = useState<number | null>(null);
  const vincoli = sifId === null ? undefined : { sif_id: sifId };
  const bypass = usaElencoEntita("sif_bypass", vincoli ?? null).righe;
  const conteggio = contaBypass(bypass, oggi());
  const puoChiudere = haRuolo(attore, ruoliSicurezza);

  const chiudiBypass = async (riga: RigaJson, data: string) => {
    const esito = await eseguiConAvviso(() => bypassChiudi(Number(riga.id), data));
    if (esito === undefined) return false;
    usaSessione.getState().dopoScrittura();
    avvisoOk(esito.oltreScadenza ? t("operations.bypassClosedLate", { count: esito.giorniRitardo }) : t("operations.bypassClosed"));
    return true;
  };
  // The core answers the closed row: any reply but a failure is a success.
  const chiudiGuasto = (riga: RigaJson, data: string) =>
    eseguiAzione(() => guastoChiudi(Number(riga.id), data), t("operations.failureClosed"));

  const extraDomande: ColonnaExtra[] = useMemo(() => [
    { id: "event_type", titolo: t("field.sif_demand.event_type"), ordina: (r) => r.event_type,
      cella: (r) => <BadgeValore tabella="sif_demand" colonna="event_type" valore={r.event_type} /> },
    { id: "outcome", titolo: t("field.sif_demand.outcome"), ordina: (r) => r.outcome,
      cella: (r) => <BadgeValore tabella="sif_demand" colonna="outcome" valore={r.outcome} /> },
  ], [t]);

  const extraBypass: ColonnaExtra[] = useMemo(() => [{
    id: "status", titolo: t("field.sif_bypass.status"), ordina: (r) => r.status,
    cella: (r) => {
      const s = statoBypass(r, oggi());
      if (!s) return null;
      return (
        <BadgeTono tono={s.tono} data-testid="bypass-status">
          {s.scaduto ? t("operations.bypassOverdue") : etichettaEnum("sif_bypass.status", r.status)}
        </BadgeTono>
      );
    },
  }], [t]);

  const extraGuasti: ColonnaExtra[] = useMemo(() => [
    { id: "failure_mode", titolo: t("field.sif_failure.failure_mode"), ordina: (r) => r.failure_mode,
      cella: (r) => <BadgeValore tabella="sif_failure" colonna="failure_mode" valore={r.failure_mode} /> },
    { id: "closed_date", titolo: t("field.sif_failure.closed_date"), ordina: (r) => r.closed_date,
      cella: (r) => (r.closed_date ? formattaData(r.closed_date) : <BadgeTono tono="giallo">{t("operations.open")}</BadgeTono>) },
  ], [t]);

  const titoloBypass = (
    <>
      {t("operations.tab.bypasses")}
      {conteggio.attivi > 0 && (
        <> <BadgeTono tono={conteggio.scaduti > 0 ? "rosso" : "giallo"} data-testid="operations-bypass-count">{conteggio.attivi}</BadgeTono></>
      )}
    </>
  );

  return (
    <div className="schermata-esercizio" data-testid="operations-screen">
      <PageHeader titolo={t("nav.operations")} sottotitolo={t("operations.subtitle")} azioni={
        <div className="filtro-esercizio">
          <FieldLabel htmlFor="operations-sif">{t("operations.filterSif")}</FieldLabel>
          <Select id="operations-sif" value={sifId === null ? "" : String(sifId)} data-testid="operations-sif-filter"
            onChange={(e) => setSifId(e.target.value === "" ? null : Number(e.target.value))}>
            <option value="">{t("operations.allSifs")}</option>
            {sif.map((s) => (
              <option key={String(s.id)} value={String(s.id)}>{[s.sif_id, s.title].filter((x) => x).join(" — ")}</option>
            ))}
          </Select>
        </div>
      } />
      {conteggio.attivi > 0 && (
        <p className={`banner-esercizio ${conteggio.scaduti > 0 ? "rosso" : "giallo"}`} role="status" data-testid="operations-bypass-banner">
          <AlertTriangle />
          {t("operations.activeBypassBanner", { count: conteggio.attivi, overdue: conteggio.scaduti })}
        </p>
      )}
      <Tabs iniziale={tabIniziale} schede={[
        { id: "demands", titolo: t("operations.tab.demands"), contenuto: () => (
          <SchermataEntita tabella="sif_demand" vincoli={vincoli} extra={extraDomande}
            colonne={["event_date", "sif_id", "description", "reported_by"]}
            predefiniti={{ event_date: oggi(), event_type: "real_demand", outcome: "success", reported_by: attore?.id ?? null }} />
        ) },
        { id: "bypasses", titolo: titoloBypass, contenuto: () => (
          <SchermataEntita tabella="sif_bypass" vincoli={vincoli} extra={extraBypass} apriDaNavigazione
            colonne={["sif_id", "bypassed_items", "start_date", "planned_end_date", "end_date", "authorized_by"]}
            predefiniti={{ start_date: oggi(), authorized_by: attore?.id ?? null }}
            azioniDettaglio={(r) => puoChiudere && r.status === "active" && (
              <DialogoData testo="operations.closeBypass" campo="field.sif_bypass.end_date"
                azione={(data) => chiudiBypass(r, data)} data-testid="operations-close-bypass" />
            )} />
        ) },
        { id: "failures", titolo: t("operations.tab.failures"), contenuto: () => (
          <SchermataEntita tabella="sif_failure" vincoli={vincoli} extra={extraGuasti}
            colonne={["detected_date", "sif_id", "tag_number", "device_id", "detected_by"]}
            predefiniti={{ detected_date: oggi(), failure_mode: "dangerous_undetected", detected_by: "proof_test" }}
            azioniDettaglio={(r) => puoChiudere && !r.closed_date && (
              <DialogoData testo="operations.closeFailure" campo="field.sif_failure.closed_date"
                azione={(data) => chiudiGuasto(r, data)} data-testid="operations-close-failure" />
            )} />
        ) },
        { id: "statistics", titolo: t("operations.tab.statistics"), contenuto: () => <SchedaStatistiche sifId={sifId} /> },
      ]} />
    </div>
  );
}

/**
 * The statistics of the chosen SIF (or all) over the chosen period, asked again when the SIF, a date or the
 * data change. Only the latest request's reply is shown: a slower earlier one arriving later is dropped.
 */
export function SchedaStatistiche(props: { sifId: number | null }) {
  const t = useTraduci();
  const revisione = usaSessione((s) => s.revisione);
  const [dal, setDal] = useState("");
  const [al, setAl] = useState("");
  const [righe, setRighe] = useState<StatisticheEsercizio[] | null>(null);
  const [inCorso, setInCorso] = useState(false);

  useEffect(() => {
    let attuale = true;
    setInCorso(true);
    void eseguiConAvviso(() => esercizioStatistiche(filtroEsercizio(props.sifId, dal, al))).then((r) => {
      if (!attuale) return;
      // A failure keeps the last table.
      if (r !== undefined) setRighe(r);
      setInCorso(false);
    });
    return () => {
      attuale = false;
    };
  }, [props.sifId, dal, al, revisione]);

  const guasti = (righe ?? []).flatMap((s) => s.guasti.map((g) => ({ s, g })));
  const bassaDomanda = (righe ?? []).some((s) => s.oltreBassaDomanda);

  return (
    <div className="statistiche-esercizio" data-testid="operations-statistics">
      <div className="date-esercizio">
        <div>
          <FieldLabel htmlFor="operations-from">{t("operations.from")}</FieldLabel>
          <CampoData id="operations-from" valore={dal} onChange={(v) => setDal(v ?? "")} data-testid="operations-from" />
        </div>
        <div>
          <FieldLabel htmlFor="operations-to">{t("operations.to")}</FieldLabel>
          <CampoData id="operations-to" valore={al} onChange={(v) => setAl(v ?? "")} data-testid="operations-to" />
        </div>
        <p className="muted piccolo">{t("operations.statsHint")}</p>
        {inCorso && <p className="muted piccolo" role="status" data-testid="operations-statistics-busy">{t("common.loading")}</p>}
      </div>
      {righe !== null && (
        <>
          <table className="tabella" data-testid="operations-statistics-table">
            <thead>
              <tr>
                <th>{t("field.sif.sif_id")}</th>
                <th>{t("operations.period")}</th>
                <th>{t("operations.years")}</th>
                <th>{t("operations.realDemands")}</th>
                <th>{t("operations.spurious")}</th>
                <th>{t("operations.demandRate")}</th>
                <th>{t("operations.demandRateSrs")}</th>
                <th>{t("operations.spuriousRate")}</th>
                <th>{t("operations.spuriousRateSrs")}</th>
                <th>{t("operations.bypasses")}</th>
              </tr>
            </thead>
            <tbody>
              {righe.length === 0 && (
                <tr><td colSpan={10} className="muted" data-testid="operations-statistics-empty">{t("common.empty")}</td></tr>
              )}
              {righe.map((s) => <RigaStatistiche key={s.sifId} s={s} />)}
            </tbody>
          </table>
          {bassaDomanda && (
            <p className="riga-bassa-domanda" role="alert" data-testid="operations-low-demand">{t("operations.lowDemandExceeded")}</p>
          )}
          <Card titolo={t("operations.deviceFailures")} data-testid="operations-device-failures">
            {guasti.length === 0 ? (
              <p className="muted" data-testid="operations-no-failures">{t("operations.noFailures")}</p>
            ) : (
              <table className="tabella">
                <thead>
                  <tr>
                    <th>{t("field.sif.sif_id")}</th>
                    <th>{t("field.sif_failure.device_id")}</th>
                    <th>{t("field.sif_failure.tag_number")}</th>
                    <th>{t("operations.quantity")}</th>
                    <th>DD</th>
                    <th>DU</th>
                    <th>SD / SU</th>
                    <th>{t("operations.open")}</th>
                    <th>{t("operations.lambdaDuDesign")}</th>
                    <th>{t("operations.lambdaDuObserved")}</th>
                  </tr>
                </thead>
                <tbody>
                  {guasti.map(({ s, g }, i) => (
                    <tr key={i} data-testid="operations-device-failure">
                      <td>{s.codice}</td>
                      <td>{g.dispositivo || "—"}</td>
                      <td>{g.tag}</td>
                      <td className="cifre">{g.quantita}</td>
                      <td className="cifre">{g.dangerousDetected}</td>
                      <td className={g.dangerousUndetected > 0 ? "cifre du-presenti" : "cifre"}>{g.dangerousUndetected}</td>
                      <td className="cifre">{`${g.safeDetected} / ${g.safeUndetected}`}</td>
                      <td className="cifre">{g.aperti}</td>
                      <td className="cifre" data-testid="operations-lambda-design">
                        {g.lambdaDuProgetto === null ? "—" : lambdaDu(g.lambdaDuProgetto)}
                      </td>
                      <td><Confrontato valore={g.lambdaDuOsservato} limite={g.lambdaDuProgetto} superato={g.lambdaDuSuperato}
                        testo={lambdaDu} /></td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
            <p className="muted piccolo">{t("operations.lambdaHint")}</p>
          </Card>
        </>
      )}
    </div>
  );
}

function RigaStatistiche(props: { s: StatisticheEsercizio }) {
  const t = useTraduci();
  const { s } = props;
  const b = cellaBypass(s);
  return (
    <tr data-testid="operations-statistics-row" data-sif={s.codice}>
      <td className="senza-a-capo">
        <span title={s.titolo}>{s.codice}</span>
        {s.oltreBassaDomanda && (
          <span className="avviso-bassa-domanda" title={t("operations.lowDemandExceeded")} data-testid="operations-low-demand-icon">
            <AlertTriangle aria-label={t("operations.lowDemandExceeded")} />
          </span>
        )}
      </td>
      <td>{s.dal ? `${formattaData(s.dal)} → ${formattaData(s.al)}` : "—"}</td>
      <td className="cifre">{numero(s.anni, 2)}</td>
      <td className="cifre">
        {s.domandeReali}
        {s.domandeFallite > 0 && (
          <span className="domande-fallite" title={t("operations.failedDemands")}>{` (${s.domandeFallite}✗)`}</span>
        )}
      </td>
      <td className="cifre">{s.interventiSpuri}</td>
      <td>
        <Confrontato valore={s.frequenzaDomanda} limite={s.domandaSrs} superato={s.domandaSuperata || s.oltreBassaDomanda}
          data-testid="operations-demand-rate" />
      </td>
      <td className="cifre">{s.domandaSrs === null ? t("operations.notSpecified") : formattaNumero(s.domandaSrs, 4)}</td>
      <td>
        <Confrontato valore={s.frequenzaSpuria} limite={s.spurioSrs} superato={s.spurioSuperato} data-testid="operations-spurious-rate" />
      </td>
      <td className="cifre" data-testid="operations-spurious-srs">
        {s.spurioSrs === null ? t("operations.notSpecified") : formattaNumero(s.spurioSrs, 4)}
      </td>
      <td className="senza-a-capo">
        {b.tono ? (
          <BadgeTono tono={b.tono}>{`${t("operations.count.active", { count: b.attivi })}, ${t("operations.count.overdue", { count: b.scaduti })}`}</BadgeTono>
        ) : (
          <span className="cifre">{b.totale}</span>
        )}
      </td>
    </tr>
  );
}
