// The status chain marks passed, current and coming statuses, and a status outside the chain passes none.
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { CatenaStati } from "./CatenaStati";

afterEach(cleanup);

const stati = ["requested", "analysis", "approved"].map((id) => ({ id, etichetta: id.toUpperCase() }));
const fasi = () => screen.getAllByTestId("status-chain-step").map((e) => `${e.dataset.status}:${e.dataset.fase}`);

describe("CatenaStati", () => {
  it.each([
    ["analysis", ["requested:prima", "analysis:corrente", "approved:dopo"]],
    ["requested", ["requested:corrente", "analysis:dopo", "approved:dopo"]],
    ["rejected", ["requested:dopo", "analysis:dopo", "approved:dopo"]],
  ])("current %s", (corrente, attese) => {
    render(<CatenaStati stati={stati} corrente={corrente} nome="moc.workflow" />);
    expect(fasi()).toEqual(attese);
    expect(screen.getByRole("list", { name: "moc.workflow" })).toBeTruthy();
  });
});
