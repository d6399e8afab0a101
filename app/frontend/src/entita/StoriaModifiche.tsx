// The history of a row (and the commit cards of a saved version): who changed what, when, with each field's
// value before and after.
import { useEffect, useState } from "react";
import { storiaEntita } from "../comandi/entita";
import type { VoceStoria } from "../comandi/tipi";
import { useTraduci } from "../i18n/lingua";
import { formattaData } from "../i18n/formati";
import { eseguiConAvviso } from "../stato/errori";
import { Badge } from "../ui/elementi";
import { CellaEntita } from "./CellaEntita";

/** One card per commit; `conEntita` shows each commit's table title and row label. */
export function ElencoCommit(props: { voci: VoceStoria[]; conEntita?: boolean }) {
  const t = useTraduci();
  if (props.voci.length === 0) return <p className="muted" data-testid="history-empty">{t("versions.noChanges")}</p>;
  return (
    <div className="elenco-commit">
      {props.voci.map((c) => (
        <div key={c.id} className="card card-corpo commit" data-testid="history-commit">
          <div className="testa-commit">
            <span className="cifre">{formattaData(c.ts)}</span>
            <span className="muted">{c.utente}</span>
            {props.conEntita && (
              <span data-testid="history-entity">
                {t(`entity.${c.entity}`)}
                {c.etichetta ? ` · ${c.etichetta}` : ""}
              </span>
            )}
            <Badge>{t(`versions.action.${c.azione}`)}</Badge>
          </div>
          {c.campi.length > 0 && (
            <table className="tabella tabella-commit">
              <thead>
                <tr>
                  <th>{t("versions.field")}</th>
                  <th>{t("versions.before")}</th>
                  <th>{t("versions.after")}</th>
                </tr>
              </thead>
              <tbody>
                {c.campi.map((f) => (
                  <tr key={f.campo}>
                    <td>{t(`field.${c.entity}.${f.campo}`)}</td>
                    <td className="prima">
                      <s>
                        <CellaEntita tabella={c.entity} colonna={f.campo} valore={f.prima} />
                      </s>
                    </td>
                    <td>
                      <CellaEntita tabella={c.entity} colonna={f.campo} valore={f.dopo} />
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
      ))}
    </div>
  );
}

export function StoriaModifiche(props: { tabella: string; id: number }) {
  const t = useTraduci();
  const [voci, setVoci] = useState<VoceStoria[] | null>(null);
  useEffect(() => {
    let attuale = true;
    void eseguiConAvviso(() => storiaEntita(props.tabella, props.id)).then((r) => {
      // A failure has shown its toast and counts as an empty history.
      if (attuale) setVoci(r ?? []);
    });
    return () => {
      attuale = false;
    };
  }, [props.tabella, props.id]);
  if (voci === null) return <p className="muted">{t("common.loading")}</p>;
  return <ElencoCommit voci={voci} />;
}
