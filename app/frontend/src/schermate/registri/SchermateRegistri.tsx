// The `audits` and `competence` screens: the audit register with its counters, the last audit and the
// overdue tones, and the competence records with their review state counted and shown as a dated badge.
import { useMemo } from "react";
import { etichettaEnum, useTraduci } from "../../i18n/lingua";
import { formattaData } from "../../i18n/formati";
import { BadgeTono } from "../../ui/BadgeTono";
import { PageHeader } from "../../ui/elementi";
import { oggiEOrizzonte } from "../../ui/toni";
import { SchermataEntita } from "../../entita/SchermataEntita";
import { usaElencoEntita } from "../../entita/usaElencoEntita";
import type { ColonnaExtra } from "../../entita/ElencoEntita";
import { BadgeStatoTono, Contatori } from "./comuni";
import {
  STATI_AUDIT, TONI_RIESAME, contatori, ritardoAudit, statoRiesame, tonoAudit, tonoEsitoAudit, ultimoAudit, type StatoRiesame,
} from "./registri";

export function SchermataAudit() {
  const t = useTraduci();
  const { righe } = usaElencoEntita("fs_audit");
  const { oggi } = oggiEOrizzonte(Date.now());
  const ultimo = ultimoAudit(righe);
  const extra = useMemo<ColonnaExtra[]>(() => [
    {
      id: "audit-status", titolo: t("field.fs_audit.status"), dopo: "auditor", ordina: (r) => r.status,
      cella: (r) => {
        const ritardo = ritardoAudit(r, oggi);
        return <BadgeStatoTono tabella="fs_audit" stato={r.status} tono={tonoAudit(r, oggi)} suggerimento={ritardo ? t(`audit.${ritardo}`) : undefined} />;
      },
    },
    {
      id: "audit-outcome", titolo: t("field.fs_audit.outcome"), dopo: "auditor", ordina: (r) => r.outcome,
      cella: (r) => {
        const tono = tonoEsitoAudit(r);
        return tono && <BadgeStatoTono tabella="fs_audit" colonna="outcome" stato={r.outcome} tono={tono} />;
      },
    },
  ], [t, oggi]);
  return (
    <div className="schermata-registro" data-testid="audits-screen">
      <PageHeader titolo={t("nav.audits")} sottotitolo={t("audit.subtitle")} />
      <div className="contatori-registro">
        <Contatori data-testid="audit-counters" etichetta={(s) => etichettaEnum("fs_audit.status", s)}
          voci={contatori(righe, STATI_AUDIT, (s) => tonoAudit({ status: s }, oggi))} />
        <span className="muted piccolo" data-testid="audit-last">
          {ultimo ? t("audit.lastAudit", { date: formattaData(ultimo) }) : t("audit.noneCompleted")}
        </span>
      </div>
      <SchermataEntita tabella="fs_audit" apriDaNavigazione extra={extra}
        colonne={["audit_number", "title", "planned_date", "audit_date", "auditor", "follow_up_date"]}
        predefiniti={{ status: "planned" }}
        dettaglio={() => <p className="muted piccolo" data-testid="audit-close-hint">{t("audit.closeHint")}</p>} />
    </div>
  );
}

const STATI_CONTATI: StatoRiesame[] = ["scaduta", "inScadenza", "senzaData"];

export function SchermataCompetenze() {
  const t = useTraduci();
  const { righe } = usaElencoEntita("competence_record");
  const { oggi, orizzonte } = oggiEOrizzonte(Date.now());
  const extra = useMemo<ColonnaExtra[]>(() => [{
    id: "competence-review", titolo: t("field.competence_record.next_review_date"), ordina: (r) => r.next_review_date,
    cella: (r) => {
      const stato = statoRiesame(r, oggi, orizzonte);
      return stato !== "senzaData" && (
        <BadgeTono tono={TONI_RIESAME[stato]} suggerimento={t(`competence.review.${stato}`)} data-testid="competence-review">
          <span className="cifre" data-state={stato}>{formattaData(r.next_review_date)}</span>
        </BadgeTono>
      );
    },
  }], [t, oggi, orizzonte]);
  return (
    <div className="schermata-registro" data-testid="competence-screen">
      <PageHeader titolo={t("nav.competence")} sottotitolo={t("competence.subtitle")} />
      <Contatori data-testid="competence-counters" etichetta={(s) => t(`competence.review.${s}`)}
        voci={contatori(righe, STATI_CONTATI, (s) => TONI_RIESAME[s as StatoRiesame], (r) => statoRiesame(r, oggi, orizzonte))} />
      <SchermataEntita tabella="competence_record" apriDaNavigazione extra={extra}
        colonne={["person_name", "lifecycle_role", "user_profile_id", "assessed_by", "assessment_date"]} />
    </div>
  );
}
