// The parts that the example and Norvik dialogs show of a project file they have made: the sign-in hint, the
// users without password and the rows made per table.
import { KeyRound, User } from "lucide-react";
import { formattaNumero } from "../../i18n/formati";
import { localeDi, usaLingua, useTraduci } from "../../i18n/lingua";

export function AccessoCreato() {
  const t = useTraduci();
  return (
    <section className="riquadro-esempio">
      <h3>
        <KeyRound aria-hidden="true" /> {t("example.credentials")}
      </h3>
      <p>{t("example.credentialsHint")}</p>
    </section>
  );
}

export function UtentiSenzaPassword(props: { utenti: string[]; nota: string; "data-testid"?: string }) {
  const t = useTraduci();
  return (
    <section className="riquadro-esempio giallo">
      <h3>
        <User aria-hidden="true" /> {t("norvik.usersWithoutPassword")}
      </h3>
      <p data-testid={props["data-testid"]}>{props.utenti.join(", ")}</p>
      <p className="muted piccolo">{props.nota}</p>
    </section>
  );
}

/** Rows per table, labelled by the table's display name in the order of the language. */
export function ConteggiCreati(props: { conteggi: Record<string, number>; "data-testid"?: string }) {
  const t = useTraduci();
  const lingua = usaLingua((s) => s.lingua);
  const voci = Object.entries(props.conteggi)
    .map(([tabella, n]) => ({ etichetta: t(`entity.${tabella}`), n }))
    .sort((a, b) => a.etichetta.localeCompare(b.etichetta, localeDi(lingua)));
  return (
    <section className="riquadro-esempio">
      <h3>{t("example.contents")}</h3>
      {voci.length === 0 ? (
        <p className="muted">{t("common.empty")}</p>
      ) : (
        <div className="conteggi-esempio" data-testid={props["data-testid"]}>
          {voci.map((c) => (
            <div key={c.etichetta} className="conteggio">
              <span className="tronca">{c.etichetta}</span>
              <span className="cifre">{formattaNumero(c.n, 0, lingua)}</span>
            </div>
          ))}
        </div>
      )}
    </section>
  );
}
