// The `fsAssessments` screen: the stages without an assessment, one card per stage with the record that
// stands for it, and the assessments with their tones and the independence warnings of the register summary.
import { useMemo } from "react";
import { TriangleAlert } from "lucide-react";
import type { RigaJson } from "../../comandi/tipi";
import { useTraduci } from "../../i18n/lingua";
import { formattaData } from "../../i18n/formati";
import { usaRiepilogoRegistri } from "../../stato/riepilogoRegistri";
import { Card, PageHeader } from "../../ui/elementi";
import { oggiEOrizzonte } from "../../ui/toni";
import { SchermataEntita } from "../../entita/SchermataEntita";
import { usaElencoEntita } from "../../entita/usaElencoEntita";
import type { ColonnaExtra } from "../../entita/ElencoEntita";
import { BadgeStatoTono, type IndipendenzaFsa, type RiepilogoRegistri } from "./comuni";
import { FASI_FSA, fasePredefinita, fasiMancanti, schedaFase, scadutaFsa, tonoEsitoFsa, tonoStatoFsa } from "./registri";

const TABELLA = "fs_assessment";

function BadgeFsa(props: { riga: RigaJson; oggi: string }) {
  const t = useTraduci();
  const r = props.riga;
  return (
    <BadgeStatoTono tabella={TABELLA} stato={r.status} tono={tonoStatoFsa(r, props.oggi)}
      suggerimento={scadutaFsa(r, props.oggi) ? t("fsa.overdue") : undefined} />
  );
}

function BadgeEsitoFsa(props: { riga: RigaJson }) {
  const tono = tonoEsitoFsa(props.riga);
  return tono && <BadgeStatoTono tabella={TABELLA} colonna="outcome" stato={props.riga.outcome} tono={tono} />;
}

function SchedaFase(props: { righe: RigaJson[]; fase: number; oggi: string }) {
  const t = useTraduci();
  const { riga, numero } = schedaFase(props.righe, props.fase);
  const data = riga ? (riga.assessment_date || riga.planned_date) : null;
  return (
    <Card className={riga ? "scheda-fase" : "scheda-fase mancante"} data-testid={`fsa-stage-${props.fase}`}
      titolo={<>{t("fsa.stage", { n: props.fase })}{props.fase === 3 && <span className="muted piccolo"> · {t("fsa.mandatory")}</span>}</>}>
      <p className="muted piccolo">{t(`fsa.stageHint.${props.fase}`)}</p>
      {riga ? (
        <div className="riga-badge" data-testid="fsa-stage-record" data-id={String(riga.id)}>
          <BadgeFsa riga={riga} oggi={props.oggi} />
          <BadgeEsitoFsa riga={riga} />
          <span className="cifre">{formattaData(data)}</span>
          {numero > 1 && <span className="muted piccolo">({t("fsa.records", { count: numero })})</span>}
        </div>
      ) : (
        <p className="piccolo" data-testid="fsa-stage-missing">{t("fsa.missing")}</p>
      )}
    </Card>
  );
}

function AvvisoIndipendenza(props: { avviso: IndipendenzaFsa }) {
  const t = useTraduci();
  const a = props.avviso;
  return (
    <section className="riquadro-registro riquadro-avviso" data-testid="fsa-independence">
      <h3>{t("fsa.independence.title", { user: a.utente })}</h3>
      {a.daNome && <p className="piccolo">{t("fsa.independence.byName")}</p>}
      <ul>
        {a.coinvolgimenti.map((c, i) => (
          <li key={i} className="piccolo" data-testid="fsa-involvement">
            {t(`entity.${c.entita}`)} <strong>{c.codice}</strong>: {t(`field.${c.entita}.${c.ruolo}`)}
          </li>
        ))}
      </ul>
      <p className="muted piccolo">{t("fsa.independence.hint")}</p>
    </section>
  );
}

export function SchermataFsa() {
  const t = useTraduci();
  const { righe } = usaElencoEntita(TABELLA);
  const riepilogo = usaRiepilogoRegistri<RiepilogoRegistri>();
  const { oggi } = oggiEOrizzonte(Date.now());
  const mancanti = fasiMancanti(righe);
  const avvisi = useMemo(() => new Map((riepilogo?.indipendenza ?? []).map((a) => [a.fsaId, a])), [riepilogo]);
  const extra = useMemo<ColonnaExtra[]>(() => [
    {
      id: "fsa-independence", titolo: "", dopo: "independence",
      cella: (r) => {
        const a = avvisi.get(Number(r.id));
        return a && (
          <span className="segno-indipendenza" title={t("fsa.independence.short", { user: a.utente, count: a.coinvolgimenti.length })}
            data-testid="fsa-independence-mark">
            <TriangleAlert aria-hidden="true" />
          </span>
        );
      },
    },
    { id: "fsa-status", titolo: t(`field.${TABELLA}.status`), ordina: (r) => r.status, cella: (r) => <BadgeFsa riga={r} oggi={oggi} /> },
    { id: "fsa-outcome", titolo: t(`field.${TABELLA}.outcome`), ordina: (r) => r.outcome, cella: (r) => <BadgeEsitoFsa riga={r} /> },
  ], [t, avvisi, oggi]);
  return (
    <div className="schermata-registro" data-testid="fs-assessments-screen">
      <PageHeader titolo={t("nav.fsAssessments")} sottotitolo={(
        <span data-testid="fsa-missing-stages">
          {mancanti.length > 0 ? t("fsa.missingStages", { count: mancanti.length, stages: mancanti.join(", ") }) : t("fsa.allStages")}
        </span>
      )} />
      <div className="schede-fasi">
        {FASI_FSA.map((f) => <SchedaFase key={f} righe={righe} fase={f} oggi={oggi} />)}
      </div>
      <SchermataEntita tabella={TABELLA} apriDaNavigazione extra={extra}
        colonne={["stage", "title", "planned_date", "assessment_date", "lead_assessor", "independence"]}
        predefiniti={{ status: "planned", independence: "independent_person", stage: fasePredefinita(righe) }}
        dettaglio={(r) => {
          const a = avvisi.get(Number(r.id));
          return a && <AvvisoIndipendenza avviso={a} />;
        }} />
    </div>
  );
}
