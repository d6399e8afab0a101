// The dashboard: the project's heading, four tiles, the deadlines of the next 60 days and what needs
// attention, each opening its screen.
import { useEffect, useState, type ReactNode } from "react";
import { FileText, ShieldCheck, ShieldPlus, TriangleAlert } from "lucide-react";
import { entitaElenco } from "../../comandi/entita";
import { registri2Riepilogo } from "../../comandi/registri";
import type { RigaJson } from "../../comandi/tipi";
import { useTraduci } from "../../i18n/lingua";
import { formattaData } from "../../i18n/formati";
import { eseguiConAvviso } from "../../stato/errori";
import { usaSchermata } from "../../stato/schermata";
import { usaSessione } from "../../stato/sessione";
import { Card, PageHeader } from "../../ui/elementi";
import { attenzioni, oggiEOrizzonte, scadenze, tessere, type DatiCruscotto, type RiepilogoRegistri } from "./cruscotto";
import "./analisi.css";

function Tessera(props: { icona: ReactNode; titolo: string; valore: number; dettaglio?: string; onApri: () => void; id: string }) {
  return (
    <button type="button" className="card tessera" onClick={props.onApri} data-testid={`dashboard-tile-${props.id}`}>
      <span className="tessera-testa">
        {props.icona}
        {props.titolo}
      </span>
      <span className="tessera-valore cifre" data-testid={`dashboard-tile-${props.id}-value`}>{props.valore}</span>
      <span className="muted piccolo" data-testid={`dashboard-tile-${props.id}-detail`}>{props.dettaglio ?? ""}</span>
    </button>
  );
}

const TABELLE = ["project", "hazard", "sif", "document", "proof_test", "sif_bypass", "fs_assessment",
  "competence_record", "modification_request", "cyber_risk", "fs_audit"] as const;

type RigheCruscotto = DatiCruscotto & { project: RigaJson[] };

interface StatoCruscotto {
  righe: RigheCruscotto;
  /** Whether the audit list has been read once, so that an empty register is told from one not read. */
  auditLetti: boolean;
  riepilogo: RiepilogoRegistri | null;
}

const INIZIALE: StatoCruscotto = {
  righe: Object.fromEntries(TABELLE.map((t) => [t, []])) as unknown as RigheCruscotto,
  auditLetti: false,
  riepilogo: null,
};

/**
 * Everything the dashboard shows, read again after every write. All lists and the register summary are asked
 * for at once and the screen changes once, when the last has answered: one redraw in place of one per reply.
 * A failed list shows its toast and keeps the rows shown before; a failed summary leaves its items out
 * without a toast. A load overtaken by a newer one is dropped.
 */
function usaDatiCruscotto(): StatoCruscotto {
  const revisione = usaSessione((s) => s.revisione);
  const [stato, setStato] = useState(INIZIALE);
  useEffect(() => {
    let attuale = true;
    const elenchi = Promise.all(TABELLE.map((t) => eseguiConAvviso(() => entitaElenco(t))));
    const riepilogo = registri2Riepilogo().then(
      (r) => r as RiepilogoRegistri,
      () => null,
    );
    void Promise.all([elenchi, riepilogo]).then(([letti, r]) => {
      if (!attuale) return;
      setStato((prima) => {
        const righe = { ...prima.righe };
        TABELLE.forEach((t, i) => {
          const x = letti[i];
          if (x !== undefined) righe[t] = x;
        });
        return { righe, auditLetti: prima.auditLetti || letti[TABELLE.indexOf("fs_audit")] !== undefined, riepilogo: r };
      });
    });
    return () => {
      attuale = false;
    };
  }, [revisione]);
  return stato;
}

export function SchermataCruscotto() {
  const t = useTraduci();
  const vai = usaSchermata((s) => s.vai);
  const { righe: d, auditLetti, riepilogo } = usaDatiCruscotto();
  const progetto = d.project[0];
  const { oggi, orizzonte } = oggiEOrizzonte(Date.now());
  const n = tessere(d);
  const elencoScadenze = scadenze(d, orizzonte);
  const elencoAttenzioni = attenzioni(d, riepilogo, oggi, auditLetti);
  const sottotitolo = [progetto?.project_code, progetto?.client].filter((x) => typeof x === "string" && x !== "").join(" · ");

  return (
    <div className="cruscotto" data-testid="dashboard-screen">
      <PageHeader titolo={typeof progetto?.name === "string" && progetto.name ? progetto.name : t("dashboard.title")} sottotitolo={sottotitolo} />
      <div className="tessere">
        <Tessera id="hazards" icona={<TriangleAlert />} titolo={t("dashboard.hazards")} valore={n.pericoli}
          dettaglio={t("dashboard.highRisk", { count: n.alti })} onApri={() => vai("hazards")} />
        <Tessera id="sifs" icona={<ShieldPlus />} titolo={t("dashboard.sifs")} valore={n.sif} onApri={() => vai("sifs")} />
        <Tessera id="verified" icona={<ShieldCheck />} titolo={t("dashboard.verified")} valore={n.verificate}
          dettaglio={n.percentuale === null ? undefined : t("dashboard.verifiedShare", { percent: n.percentuale })}
          onApri={() => vai("verifications")} />
        <Tessera id="documents" icona={<FileText />} titolo={t("dashboard.documents")} valore={n.documenti} onApri={() => vai("documents")} />
      </div>
      <div className="cruscotto-schede">
        <Card titolo={t("dashboard.deadlines")} data-testid="dashboard-deadlines">
          {elencoScadenze.length === 0 ? (
            <p className="muted" data-testid="dashboard-no-deadlines">{t("dashboard.noDeadlines")}</p>
          ) : (
            <ul className="elenco-cruscotto">
              {elencoScadenze.map((s, i) => (
                <li key={i}>
                  <button type="button" className="voce-cruscotto" onClick={() => vai(s.schermata, s.id)}
                    data-testid="dashboard-deadline" data-schermata={s.schermata}>
                    <span className={s.data < oggi ? "data-scaduta cifre" : "cifre"}>{formattaData(s.data)}</span>
                    <span>{t(s.chiave, s.parametri)}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </Card>
        {elencoAttenzioni.length > 0 && (
          <Card titolo={t("registers.dashboard.attention")} data-testid="dashboard-attention">
            <ul className="elenco-cruscotto">
              {elencoAttenzioni.map((a, i) => (
                <li key={i}>
                  <button type="button" className="voce-cruscotto" onClick={() => vai(a.schermata)}
                    data-testid="dashboard-attention-item" data-schermata={a.schermata} data-grave={a.grave ? "1" : "0"}>
                    <span className={a.grave ? "punto punto-rosso" : "punto punto-giallo"} aria-hidden="true" />
                    <span>{t(a.chiave, a.parametri)}</span>
                  </button>
                </li>
              ))}
            </ul>
          </Card>
        )}
      </div>
    </div>
  );
}
