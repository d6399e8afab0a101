// A small label in one of the five tones, with an optional tooltip.
import type { ReactNode } from "react";
import type { Tono } from "./toni";
import "./toni.css";

export function BadgeTono(props: { tono: Tono; children: ReactNode; suggerimento?: string; "data-testid"?: string }) {
  return (
    <span className={`badge tono-${props.tono}`} title={props.suggerimento} data-tono={props.tono}
      data-testid={props["data-testid"] ?? "tone-badge"}>
      {props.children}
    </span>
  );
}
