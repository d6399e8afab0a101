// Stand-in tone badge until the shared one lands.
import type { ReactNode } from "react";
import { Badge } from "../../ui/elementi";
import type { Tono } from "./esercizio";

export function BadgeTono(props: { tono: Tono; children: ReactNode; titolo?: string; "data-testid"?: string }) {
  return (
    <span title={props.titolo} data-testid={props["data-testid"]} data-tono={props.tono}>
      <Badge className={`semaforo-${props.tono}`}>{props.children}</Badge>
    </span>
  );
}
