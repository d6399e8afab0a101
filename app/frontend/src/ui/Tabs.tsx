// Tabs: a row of tab buttons; only the active tab's content is produced.
import { useState, type ReactNode } from "react";

export interface Scheda {
  id: string;
  titolo: ReactNode;
  contenuto: () => ReactNode;
}

export function Tabs(props: { schede: Scheda[]; iniziale?: string }) {
  const [attiva, setAttiva] = useState(props.iniziale);
  const corrente = props.schede.find((s) => s.id === attiva) ?? props.schede[0];
  if (!corrente) return null;
  return (
    <div>
      <div className="schede-testa" role="tablist">
        {props.schede.map((s) => (
          <button
            key={s.id}
            type="button"
            role="tab"
            aria-selected={s.id === corrente.id}
            className={s.id === corrente.id ? "scheda attiva" : "scheda"}
            onClick={() => setAttiva(s.id)}
            data-testid={`tab-${s.id}`}
          >
            {s.titolo}
          </button>
        ))}
      </div>
      {/* Keyed by the tab: two tabs that draw the same component never share its state. */}
      <div role="tabpanel" key={corrente.id}>{corrente.contenuto()}</div>
    </div>
  );
}
