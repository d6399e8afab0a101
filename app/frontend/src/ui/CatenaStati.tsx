// A workflow's statuses in order, separated by arrows: those already passed muted with a check mark, the
// current one highlighted, those still ahead dashed. A status outside the chain marks none as passed.
import { Fragment } from "react";
import { ArrowRight, Check } from "lucide-react";
import "./toni.css";

export function CatenaStati(props: { stati: { id: string; etichetta: string }[]; corrente: string; nome: string }) {
  const indice = props.stati.findIndex((s) => s.id === props.corrente);
  return (
    <ol className="catena-stati" aria-label={props.nome} data-testid="status-chain">
      {props.stati.map((s, i) => {
        const fase = indice < 0 || i > indice ? "dopo" : i < indice ? "prima" : "corrente";
        return (
          <Fragment key={s.id}>
            {i > 0 && <li className="freccia-catena" aria-hidden="true"><ArrowRight /></li>}
            <li className={`passo-catena passo-${fase}`} data-testid="status-chain-step" data-status={s.id} data-fase={fase}
              aria-current={fase === "corrente" ? "step" : undefined}>
              {fase === "prima" && <Check aria-hidden="true" />}
              {s.etichetta}
            </li>
          </Fragment>
        );
      })}
    </ol>
  );
}
