// The `cybersecurity` screen: zones and conduits with their security levels, the cybersecurity risks, and a
// summary with counts, the inherent and residual risk matrices of the open risks, and four checks.
import { useMemo, useState, type ReactNode } from "react";
import { Check, X } from "lucide-react";
import type { RigaJson } from "../../comandi/tipi";
import { chiaveEsiste, etichettaEnum, useTraduci } from "../../i18n/lingua";
import { formattaData } from "../../i18n/formati";
import { usaSchermata } from "../../stato/schermata";
import { usaRiepilogoRegistri } from "../../stato/riepilogoRegistri";
import { BadgeTono } from "../../ui/BadgeTono";
import { Tabs } from "../../ui/Tabs";
import { Badge, Card, PageHeader } from "../../ui/elementi";
import { COLORE_RISCHIO } from "../../entita/CellaEntita";
import type { ColonnaExtra } from "../../entita/ElencoEntita";
import { SchermataEntita } from "../../entita/SchermataEntita";
import { usaElencoEntita } from "../../entita/usaElencoEntita";
import { oggiUtc as oggi } from "../registri/comuni";
import {
  conteggiMatrice, LIVELLI_RISCHIO, livelloMatrice, riesameScaduto, sottoObiettivo, tonoStatoRischio,
  type RiepilogoCyber, type VoceRischioCyber,
} from "./cyber";
import "./cyber.css";

/** A risk level's badge with the hazard register's label; nothing when empty. */
function BadgeLivello(props: { livello: unknown }) {
  if (typeof props.livello !== "string" || props.livello === "") return null;
  return <Badge className={COLORE_RISCHIO[props.livello]}>{etichettaEnum("hazard.risk_level", props.livello)}</Badge>;
}

export function SchermataCyber() {
  const t = useTraduci();
  const [tabIniziale] = useState(() => (usaSchermata.getState().apriId !== null ? "risks" : "zones"));

  const extraZone: ColonnaExtra[] = useMemo(() => [{
    id: "security_level_achieved", titolo: t("field.cyber_zone.security_level_achieved"),
    ordina: (r) => r.security_level_achieved,
    cella: (r) => {
      const testo = `SL ${r.security_level_achieved ?? "—"}`;
      if (r.includes_sis !== 1) return <span data-testid="zone-sl">{testo}</span>;
      const sotto = sottoObiettivo(r);
      return (
        <BadgeTono tono={sotto ? "rosso" : "verde"} suggerimento={sotto ? t("cyber.slBelowTarget") : undefined} data-testid="zone-sl">
          {testo}
        </BadgeTono>
      );
    },
  }], [t]);

  const extraRischi: ColonnaExtra[] = useMemo(() => [
    { id: "risk_level", titolo: t("field.cyber_risk.risk_level"), ordina: (r) => r.risk_level,
      cella: (r) => <BadgeLivello livello={r.risk_level} /> },
    { id: "residual_risk_level", titolo: t("field.cyber_risk.residual_risk_level"), ordina: (r) => r.residual_risk_level,
      cella: (r) => <BadgeLivello livello={r.residual_risk_level} /> },
    { id: "status", titolo: t("field.cyber_risk.status"), ordina: (r) => r.status,
      cella: (r) => {
        const tono = tonoStatoRischio(r.status);
        return tono && <BadgeTono tono={tono}>{etichettaEnum("cyber_risk.status", r.status)}</BadgeTono>;
      } },
    { id: "review_date", titolo: t("field.cyber_risk.review_date"), ordina: (r) => r.review_date,
      cella: (r) => riesameScaduto(r, oggi())
        ? <BadgeTono tono="rosso" data-testid="risk-review-overdue">{formattaData(r.review_date)}</BadgeTono>
        : <>{formattaData(r.review_date)}</> },
  ], [t]);

  return (
    <div className="schermata-cyber" data-testid="cybersecurity-screen">
      <PageHeader titolo={t("nav.cybersecurity")} sottotitolo={t("cyber.subtitle")} />
      <Tabs iniziale={tabIniziale} schede={[
        { id: "zones", titolo: t("cyber.tab.zones"), contenuto: () => (
          <SchermataEntita tabella="cyber_zone" apriDaNavigazione extra={extraZone}
            colonne={["code", "name", "kind", "includes_sis", "security_level_target"]}
            predefiniti={{ kind: "zone", includes_sis: 1, security_level_target: 2 }}
            dettaglio={() => <p className="muted piccolo nota-cyber">{t("cyber.zoneHint")}</p>} />
        ) },
        { id: "risks", titolo: t("cyber.tab.risks"), contenuto: () => (
          <SchermataEntita tabella="cyber_risk" apriDaNavigazione extra={extraRischi}
            colonne={["risk_number", "zone_id", "threat", "threat_source", "owner"]}
            predefiniti={{ status: "open", likelihood: 3, severity: 3 }}
            dettaglio={() => <p className="muted piccolo nota-cyber">{t("cyber.riskHint")}</p>} />
        ) },
        { id: "summary", titolo: t("cyber.tab.summary"), contenuto: () => <SchedaRiepilogo /> },
      ]} />
    </div>
  );
}

function SchedaRiepilogo() {
  const t = useTraduci();
  // The cybersecurity part of the register summary; none until loaded, and none after a failure.
  const riepilogo = usaRiepilogoRegistri<{ cyber: RiepilogoCyber }>()?.cyber;
  const rischi = usaElencoEntita("cyber_risk").righe;
  const matrice = usaElencoEntita("risk_matrix").righe;
  if (!riepilogo) return null;
  return (
    <div className="riepilogo-cyber" data-testid="cyber-summary">
      <div className="conteggi-cyber">
        <BadgeTono tono="grigio" data-testid="cyber-count-zones">{t("cyber.count.zones", { count: riepilogo.zone })}</BadgeTono>
        <BadgeTono tono="grigio" data-testid="cyber-count-conduits">{t("cyber.count.conduits", { count: riepilogo.condotti })}</BadgeTono>
        <BadgeTono tono="grigio" data-testid="cyber-count-risks">{t("cyber.count.risks", { count: riepilogo.rischi })}</BadgeTono>
        <BadgeTono tono={riepilogo.rischiAperti > 0 ? "giallo" : "grigio"} data-testid="cyber-count-open">
          {t("cyber.count.open", { count: riepilogo.rischiAperti })}
        </BadgeTono>
        {LIVELLI_RISCHIO.filter((l) => (riepilogo.perLivello[l] ?? 0) > 0).map((l) => (
          <span key={l} className="livello-cyber" data-testid={`cyber-level-${l}`}>
            <BadgeLivello livello={l} /> {riepilogo.perLivello[l]}
          </span>
        ))}
      </div>
      <Card titolo={t("cyber.matrices")} data-testid="cyber-matrices">
        <div className="matrici-cyber">
          <MatriceCyber titolo={t("cyber.inherent")} conteggi={conteggiMatrice(rischi, false)} matrice={matrice} id="inherent" />
          <MatriceCyber titolo={t("cyber.residual")} conteggi={conteggiMatrice(rischi, true)} matrice={matrice} id="residual" />
        </div>
        <p className="muted piccolo">{t("cyber.matrixHint")}</p>
      </Card>
      <Card titolo={t("cyber.checks")} data-testid="cyber-checks">
        <Verifica id="sl" titolo={t("cyber.check.sl")} voci={riepilogo.zoneSl.map((z) => (
          <li key={z.id}>
            {t("cyber.zoneSl", {
              code: z.codice, name: z.nome, achieved: z.slRaggiunto ?? t("cyber.notAssessed"), target: z.slTarget,
            })}
          </li>
        ))} />
        <Verifica id="residual" titolo={t("cyber.check.residual")} voci={riepilogo.residuoAlto.map((r) => (
          <li key={r.id}>
            <strong>{r.numero}</strong>
            {` — ${r.minaccia} (${etichettaEnum("hazard.risk_level", r.livelloResiduo || r.livello)})`}
          </li>
        ))} />
        <Verifica id="countermeasures" titolo={t("cyber.check.countermeasures")} voci={riepilogo.senzaContromisure.map((r) => (
          <li key={r.id}><strong>{r.numero}</strong>{` — ${r.minaccia}`}</li>
        ))} />
        <Verifica id="review" titolo={t("cyber.check.review")} voci={[
          ...riepilogo.riesameScaduto.map((r) => <VoceRiesame key={`s${r.id}`} r={r} testo={t("cyber.reviewOverdue", { date: formattaData(r.reviewDate) })} />),
          ...riepilogo.senzaRiesame.map((r) => <VoceRiesame key={`n${r.id}`} r={r} testo={t("cyber.noReview")} />),
        ]} />
        <p className="muted piccolo">{t("cyber.checksHint")}</p>
      </Card>
    </div>
  );
}

function VoceRiesame(props: { r: VoceRischioCyber; testo: string }) {
  return <li><strong>{props.r.numero}</strong>{` — ${props.r.minaccia}: ${props.testo}`}</li>;
}

function Verifica(props: { id: string; titolo: string; voci: ReactNode[] }) {
  const superata = props.voci.length === 0;
  return (
    <div className="verifica-cyber" data-testid={`cyber-check-${props.id}`} data-superata={superata}>
      <div className="titolo-verifica">
        {superata ? <Check className="spunta-verde" aria-label="✓" /> : <X className="segno-rosso" aria-label="✗" />}
        <span>{props.titolo}</span>
      </div>
      {!superata && <ul>{props.voci}</ul>}
    </div>
  );
}

/** A 5 by 5 grid: severity 5 down to 1 by likelihood 1 to 5, tinted by the project risk matrix. */
function MatriceCyber(props: { titolo: string; conteggi: number[][]; matrice: RigaJson[]; id: string }) {
  const t = useTraduci();
  const valori = [1, 2, 3, 4, 5];
  // The scale's labels are the label catalogue's; a scale it does not name gets no tooltip rather than a key.
  const etichetta = (scala: string, n: number) => (chiaveEsiste(`enum.${scala}.${n}`) ? t(`enum.${scala}.${n}`) : undefined);
  return (
    <div className="matrice-cyber">
      <h3>{props.titolo}</h3>
      <table data-testid={`cyber-matrix-${props.id}`}>
        <thead>
          <tr>
            <th className="angolo">{t("cyber.severityLikelihood")}</th>
            {valori.map((l) => <th key={l} title={etichetta("cyber_likelihood", l)}>{l}</th>)}
          </tr>
        </thead>
        <tbody>
          {[5, 4, 3, 2, 1].map((s) => (
            <tr key={s}>
              <th title={etichetta("cyber_severity", s)}>{s}</th>
              {valori.map((l) => {
                const n = props.conteggi[s - 1][l - 1];
                const livello = livelloMatrice(props.matrice, s, l);
                return (
                  <td key={l} className={(livello && COLORE_RISCHIO[livello]) || "senza-livello"} data-testid={`cyber-cell-${props.id}-${s}-${l}`}>
                    {n > 0 ? <strong>{n}</strong> : ""}
                  </td>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
