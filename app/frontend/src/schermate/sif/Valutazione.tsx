// The display of a SIF evaluation (live preview or stored snapshot): tiles, model line, subsystem table, SIL
// bands, compliance panel and the per-subsystem derivation. The core computes every number; this only formats.
import { Fragment, useState, type ReactNode } from "react";
import { AlertTriangle, CheckCircle2, CircleHelp, Info, XCircle } from "lucide-react";
import { etichettaEnum, useTraduci } from "../../i18n/lingua";
import { formattaEsponenziale, formattaNumero } from "../../i18n/formati";
import { numeroInElenco } from "../../entita/CellaEntita";
import { Badge, Card, Checkbox } from "../../ui/elementi";
import {
  altaDomanda, bandaDi, bandeDi, CHIAVE_DETTAGLIO, numero, quota, silTargetDi, SOTTOSISTEMI, totaleDi,
  type Banda, type Conformita, type Controllo, type Sottosistema, type Valutazione,
} from "./sif";

type Oggetto = Record<string, unknown>;
const ogg = (v: unknown): Oggetto => (typeof v === "object" && v !== null ? (v as Oggetto) : {});
const esp3 = (v: unknown) => formattaEsponenziale(v, 3) || "—";

/**
 * The band the target asks for, in the number forms of the rest of the tab ("1.0E-03 ≤ PFDavg < 1.0E-02"); the
 * record's own text of it is written for reports. Nothing when the record names no band.
 */
export function testoBanda(v: Valutazione, bande: Banda[], target: number): string {
  const b = bande.find((x) => x.sil === target);
  if (!b || !v.intervalloRichiesto) return "";
  return `${formattaEsponenziale(b.minimo, 1)} ≤ ${String(v.etichettaMetrica ?? "")} < ${formattaEsponenziale(b.massimo, 1)}`;
}

export const ESITI = ["ok", "info", "da_verificare", "avviso", "non_conforme"] as const;

function IconaEsito(props: { esito: string }) {
  switch (props.esito) {
    case "ok": return <CheckCircle2 aria-hidden="true" />;
    case "avviso": return <AlertTriangle aria-hidden="true" />;
    case "non_conforme": return <XCircle aria-hidden="true" />;
    case "da_verificare": return <CircleHelp aria-hidden="true" />;
    default: return <Info aria-hidden="true" />;
  }
}

export function BadgeEsito(props: { esito: string }) {
  const t = useTraduci();
  return <Badge className={`esito esito-${props.esito}`}>{t(`compliance.result.${props.esito}`)}</Badge>;
}

/** A check's message with its parameters; the demand mode named by its label, internal HFT appended. */
export function testoControllo(t: ReturnType<typeof useTraduci>, k: Controllo): string {
  const p: Record<string, unknown> = { ...(k.parametri ?? {}) };
  if (typeof p.modo === "string") p.modo = etichettaEnum("sif.demand_mode", p.modo);
  let testo = t(`compliance.msg.${k.messaggio}`, p);
  const interno = p.hftInterno;
  if (interno !== undefined && interno !== null && String(interno) !== "0")
    testo += ` ${t("calc.hftInternal", { voting: p.hftVoting, interno })}`;
  return testo;
}

function contestoControllo(t: ReturnType<typeof useTraduci>, k: Controllo): string {
  const p = k.parametri ?? {};
  if (k.codice === "capacita_sistematica") {
    const tag = typeof p.tag === "string" ? p.tag.trim() : "";
    return `${String(p.dispositivo ?? "")}${tag ? ` (${tag})` : ""}`;
  }
  return k.sottosistema ? t(`sif.subsystem.${k.sottosistema}`) : "";
}

export function PannelloConformita(props: { conformita: Conformita }) {
  const t = useTraduci();
  const [soloProblemi, setSoloProblemi] = useState(false);
  const controlli = props.conformita.controlli.filter((k) => !soloProblemi || k.esito !== "ok");
  return (
    <Card
      titolo={<>{t("compliance.title")} <BadgeEsito esito={props.conformita.esito} /></>}
      azioni={<Checkbox checked={soloProblemi} onChange={setSoloProblemi} label={t("compliance.onlyIssues")}
        data-testid="compliance-only-issues" />}
      data-testid="compliance-panel"
    >
      <p className="muted piccolo">{t("compliance.note")}</p>
      {controlli.length === 0 ? (
        <p data-testid="compliance-all-ok">{t("compliance.allOk")}</p>
      ) : (
        <ul className="controlli">
          {controlli.map((k, i) => (
            <li key={i} className={`controllo esito-${k.esito}`} data-testid="compliance-check" data-codice={k.codice}
              data-esito={k.esito}>
              <div className="controllo-testa">
                <IconaEsito esito={k.esito} />
                <strong>{t(`compliance.check.${k.codice}`)}</strong>
                <span className="muted">{contestoControllo(t, k)}</span>
                <span className="riferimento muted piccolo">{k.riferimento}</span>
              </div>
              <div className="piccolo" data-testid="compliance-message">
                {t(`compliance.result.${k.esito}`)} — {testoControllo(t, k)}
              </div>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}

function Tessera(props: { etichetta: ReactNode; valore: ReactNode; nota?: ReactNode; classe?: string; id: string }) {
  return (
    <div className={`tessera-calcolo ${props.classe ?? ""}`} data-testid={`calc-tile-${props.id}`}>
      <div className="muted piccolo">{props.etichetta}</div>
      <div className="valore-tessera cifre" data-testid={`calc-tile-${props.id}-value`}>{props.valore}</div>
      {props.nota && <div className="piccolo">{props.nota}</div>}
    </div>
  );
}

export interface PropsValutazione {
  valutazione: Valutazione;
  silTarget?: number | null;
  bande?: Banda[] | null;
  rrf?: number | null;
  conformita: Conformita | null;
}

export function DisplayValutazione(props: PropsValutazione) {
  const t = useTraduci();
  const v = props.valutazione;
  const alta = altaDomanda(v);
  const bande = bandeDi(v, props.bande);
  const target = silTargetDi(v, bande, props.silTarget);
  const unita = typeof v.unitaMetrica === "string" && v.unitaMetrica !== "" ? ` (${v.unitaMetrica})` : "";
  const etichetta = `${String(v.etichettaMetrica ?? "")}${unita}`;
  const totale = totaleDi(v);
  const silLoop = numero(v.silLoop) ?? 0;
  const raggiunto = target > 0 && silLoop >= target;
  const vincolo = String(v.vincoloDeterminante ?? "");
  const dettaglio = ogg(v.dettaglio);
  const spurio = dettaglio.spurio ? ogg(dettaglio.spurio) : null;
  const modello = typeof dettaglio.modello === "string" ? dettaglio.modello : "simplified";
  const silArch = numero(v.silArchitetturale);
  const rrf = numero(props.rrf) ?? (totale !== null && totale > 0 && !alta ? 1 / totale : null);
  const qui = bandaDi(v.valoreMetrica, bande);
  const sotto = (s: Sottosistema) => ogg(dettaglio[CHIAVE_DETTAGLIO[s]]);

  return (
    <div className="valutazione" data-testid="evaluation">
      <div className="tessere-calcolo">
        <Tessera id="metric" etichetta={etichetta} valore={esp3(v.valoreMetrica)} />
        <Tessera id="target" etichetta={t("sif.calc.target")} valore={`SIL ${target}`} nota={testoBanda(v, bande, target)} />
        <Tessera id="probability" etichetta={t("sif.calc.silProbability")} valore={`SIL ${String(v.silProbabilistico ?? 0)}`}
          classe={vincolo !== "architecture" ? "evidenziata" : ""} />
        <Tessera id="architecture" etichetta={t("sif.calc.silArchitecture")}
          valore={silArch === null || silArch === 0 ? t("sif.calc.notAllowed") : `SIL ${silArch}`}
          classe={vincolo !== "probability" ? "evidenziata" : ""} />
        <Tessera id="final" etichetta={t("sif.calc.silFinal")} valore={`SIL ${silLoop}`}
          classe={raggiunto ? "semaforo-verde" : "semaforo-rosso"}
          nota={raggiunto ? t("sif.calc.targetMet") : t("sif.calc.targetNotMet")} />
        {alta ? (
          <Tessera id="constraint" etichetta={t("field.sil_verification.governing_constraint")}
            valore={etichettaEnum("sil_verification.governing_constraint", vincolo)} />
        ) : (
          <Tessera id="rrf" etichetta="RRF" valore={rrf === null ? "—" : formattaNumero(Math.round(rrf), 0)}
            nota={etichettaEnum("sil_verification.governing_constraint", vincolo)} />
        )}
      </div>

      <p className="piccolo" data-testid="calc-model">
        {t("calc.model", { model: etichettaEnum("sif.pfd_model", modello) })}
        {spurio && (
          <>
            {" · "}
            {t("calc.str", {
              value: spurio.calcolabile ? t("calc.strPerYear", { valore: esp3(spurio.totaleAnno) }) : t("calc.strNotComputable"),
            })}
            {" · "}
            {t("calc.strDetail", { mttr: formattaNumero(spurio.mttrOre, 1), trip: t(spurio.guastiRilevatiIntervento ? "common.yes" : "common.no") })}
          </>
        )}
        {" · "}
        {t(modello === "extended" ? "calc.extendedNote" : "calc.simplifiedNote")}
      </p>

      <div className="tabella-bordata">
        <table className="tabella" data-testid="calc-subsystems">
          <thead>
            <tr>
              <th>{t("sif.calc.subsystem")}</th><th>{t("sif.devices.voting")}</th><th>M</th><th>N</th><th>k</th><th>β</th><th>λDU (1/h)</th>
              <th>{alta ? "MTTR (h)" : "T (h)"}</th><th>{alta ? "PFH" : "PFDavg"}</th><th>%</th>
            </tr>
          </thead>
          <tbody>
            {SOTTOSISTEMI.map((s) => {
              const d = sotto(s);
              const parte = alta ? d.pfhSottosistema : d.pfdSottosistema;
              const q = quota(parte, totale);
              return (
                <tr key={s} className={d.disponibile ? undefined : "muted"} data-testid={`calc-row-${s}`}>
                  <td>{t(`sif.subsystem.${s}`)}</td>
                  <td className="cifre">{String(d.voting ?? "")}</td>
                  {d.disponibile ? (
                    <>
                      <td>{String(d.m ?? "")}</td>
                      <td>{String(d.n ?? "")}</td>
                      <td>{alta ? String(d.kPfh ?? "") : String((numero(d.n) ?? 0) - (numero(d.m) ?? 0) + 1)}</td>
                      <td>{formattaNumero(d.beta, 3)}</td>
                      <td>{esp3(d.lambdaDuOra)}</td>
                      <td>{formattaNumero(alta ? d.mttrOreHdm : d.intervalloTestOre, 1)}</td>
                      <td>{esp3(parte)}</td>
                      <td data-testid={`calc-share-${s}`}>{q === null ? "" : formattaNumero(q, 1)}</td>
                    </>
                  ) : (
                    <td colSpan={8} data-testid={`calc-empty-${s}`}>{t("sif.calc.noDevices")}</td>
                  )}
                </tr>
              );
            })}
            <tr className="forte">
              <td colSpan={8}>{t("sif.calc.total")}</td>
              <td data-testid="calc-total">{esp3(totale)}</td>
              <td />
            </tr>
          </tbody>
        </table>
      </div>

      <Card titolo={`${t("sif.calc.bands")} — ${etichetta}`} data-testid="calc-bands">
        <ul className="bande-sil">
          {bande.map((b) => (
            <li key={b.sil} className={b.sil === qui ? "evidenziata" : undefined} data-testid="calc-band" data-sil={b.sil}>
              <strong>SIL {b.sil}</strong>{" "}
              <span className="cifre">{formattaEsponenziale(b.minimo, 0)} ≤ x &lt; {formattaEsponenziale(b.massimo, 0)}</span>
              {b.sil === target && <Badge className="badge-target">{t("sif.calc.targetShort")}</Badge>}
              {b.sil === qui && <Badge className="badge-qui">{t("sif.calc.here")}</Badge>}
            </li>
          ))}
        </ul>
      </Card>

      {props.conformita ? (
        <PannelloConformita conformita={props.conformita} />
      ) : (
        <p className="muted" data-testid="compliance-not-in-snapshot">{t("compliance.notInSnapshot")}</p>
      )}

      {SOTTOSISTEMI.filter((s) => sotto(s).disponibile).map((s) => (
        <DerivazioneSottosistema key={s} sottosistema={s} d={sotto(s)} alta={alta} conformita={props.conformita} />
      ))}
    </div>
  );
}

function DerivazioneSottosistema(props: { sottosistema: Sottosistema; d: Oggetto; alta: boolean; conformita: Conformita | null }) {
  const t = useTraduci();
  const { d, alta } = props;
  const esteso = d.esteso ? ogg(d.esteso) : null;
  const spurio = d.spurio ? ogg(d.spurio) : null;
  const espansione = d[alta ? "espansionePfh" : "espansionePfd"] ? ogg(d[alta ? "espansionePfh" : "espansionePfd"]) : null;
  const metrica = alta ? "PFH" : "PFDavg";
  const parte = alta ? d.pfhSottosistema : d.pfdSottosistema;
  const indipendente = alta ? d.pfhTermineIndipendente : d.termineIndipendente;
  const comune = alta ? d.pfhTermineCausaComune : d.termineCausaComune;
  const dispositivi = Array.isArray(d.dispositivi) ? d.dispositivi.map(ogg) : [];
  const sc = (i: number) => {
    const k = props.conformita?.controlli.find(
      (c) => c.codice === "capacita_sistematica" && c.sottosistema === props.sottosistema && c.indiceDispositivo === i,
    );
    return k?.parametri?.sc !== undefined ? String(k.parametri.sc) : "—";
  };
  const beta = numero(d.beta);
  const voce = (k: ReactNode, v: ReactNode) => <li>{k} = {v}</li>;
  return (
    <details className="derivazione" data-testid={`calc-detail-${props.sottosistema}`}>
      <summary>
        {t(`sif.subsystem.${props.sottosistema}`)} — {String(d.voting ?? "")} · {metrica} {esp3(parte)}
      </summary>
      <ul className="cifre derivazione-valori">
        {voce("M", String(d.m ?? ""))}
        {voce("N", String(d.n ?? ""))}
        {voce("k", alta ? String(d.kPfh ?? "") : String((numero(d.n) ?? 0) - (numero(d.m) ?? 0) + 1))}
        <li>
          β = {formattaNumero(beta, 3)}
          {numero(d.betaConfigurato) !== null && beta !== numero(d.betaConfigurato) &&
            ` (${t("sif.calc.betaConfigured")} ${formattaNumero(d.betaConfigurato, 3)})`}
        </li>
        {voce("λDU", `${esp3(d.lambdaDuOra)} 1/h`)}
        {voce("T", `${formattaNumero(d.intervalloTestOre, 1)} h`)}
        {alta ? voce("MTTR", `${formattaNumero(d.mttrOreHdm, 1)} h`) : voce(<>q<sub>ind</sub></>, esp3(d.qInd))}
        {esteso && (
          <>
            <li>MT = {formattaNumero(esteso.tempoMissioneOre, 0)} h{!esteso.tempoMissioneDichiarato && ` (${t("calc.missionTimeAsT")})`}</li>
            {voce("MTTR", `${formattaNumero(esteso.mttrOre, 1)} h`)}
            {voce(<>β<sub>D</sub></>, formattaNumero(esteso.betaD, 3))}
            {voce(t("calc.ptc"), `${formattaNumero(esteso.coperturaProofTestMedia, 1)} %`)}
            {voce("λDD", `${esp3(esteso.lambdaDdOra)} 1/h`)}
            {voce(t("calc.channels"), String(esteso.canali ?? ""))}
          </>
        )}
        {spurio && (
          <>
            {voce("λS", `${esp3(spurio.lambdaSOra)} 1/h`)}
            {voce(t("calc.strSubsystem"), `${esp3(spurio.strOra)} 1/h`)}
          </>
        )}
      </ul>
      {d.inSerie === true && <p className="muted piccolo">{t("sif.calc.series")}</p>}
      {esteso && (
        <p className="cifre piccolo">
          {t(alta ? "calc.formulaPfh" : "calc.formulaPfd")} = {esp3(indipendente)} + {esp3(comune)}
        </p>
      )}
      {espansione && (
        <div className="cifre piccolo espansione" data-testid={`calc-expansion-${props.sottosistema}`}>
          <div>{metrica} = {String(espansione.totaleSimbolica ?? "")}</div>
          <div>= {String(espansione.totaleNumerica ?? "")}</div>
          <div>{String(espansione.indipendenteSimbolica ?? "")}: {String(espansione.indipendenteNumerica ?? "")} = {esp3(indipendente)}</div>
          <div>{String(espansione.comuneSimbolica ?? "")}: {String(espansione.comuneNumerica ?? "")} = {esp3(comune)}</div>
          {!alta && espansione.qIndNumerica !== undefined && <div>{String(espansione.qIndNumerica)}</div>}
        </div>
      )}
      <table className="tabella">
        <thead>
          <tr>
            <th>{t("sif.calc.device")}</th><th>{t("field.sif_device.tag_numbers")}</th><th>{t("field.sif_device.quantity")}</th>
            <th>λDU (FIT)</th><th>{alta ? "t HDM (h)" : "T (h)"}</th><th>{alta ? "λDU·n (1/h)" : "λDU·T/2·n"}</th>
            {props.conformita && <th title={t("compliance.scTitle")}>{t("compliance.sc")}</th>}
          </tr>
        </thead>
        <tbody>
          {dispositivi.map((x, i) => (
            <Fragment key={i}>
              <tr>
                <td>{String(x.nome ?? "")}</td>
                <td>{String(x.tag ?? "")}</td>
                <td>{String(x.quantita ?? "")}</td>
                <td>{numeroInElenco("device", "lambda_du", x.lambdaDuFit)}</td>
                <td>{formattaNumero(alta ? x.intervalloDiagnosticoOreHdm : x.intervalloTestOre, 1)}</td>
                <td>{esp3(alta ? x.pfhDispositivo : x.pfdDispositivo)}</td>
                {props.conformita && <td>{sc(i)}</td>}
              </tr>
            </Fragment>
          ))}
        </tbody>
      </table>
    </details>
  );
}
