// Shared elements whose behaviour screens rely on: the dialog's closing, the tabs' choice, the theme decision.
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { temaEffettivo } from "../tema/tema";
import { Dialog } from "./Dialog";
import { Tabs } from "./Tabs";

afterEach(cleanup);

describe("Dialog", () => {
  it("asks the caller to close on Escape, on the close button and on a press outside, and never closes itself", () => {
    const onChiudi = vi.fn();
    render(
      <Dialog aperto onChiudi={onChiudi} titolo="T" data-testid="d">
        <input data-testid="campo" />
      </Dialog>,
    );
    expect(document.activeElement).toBe(screen.getByTestId("campo"));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onChiudi).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByTestId("dialog-close"));
    fireEvent.mouseDown(screen.getByTestId("d").parentElement!);
    fireEvent.mouseDown(screen.getByTestId("campo"));
    expect(onChiudi).toHaveBeenCalledTimes(3);
    expect(screen.getByTestId("d")).toBeTruthy();
  });
});

describe("Tabs", () => {
  const schede = [
    { id: "a", titolo: "A", contenuto: () => <p>contenuto A</p> },
    { id: "b", titolo: "B", contenuto: () => <p>contenuto B</p> },
  ];

  it("starts on the given tab, falls back to the first for an unknown one, and produces only the active content", () => {
    const { unmount } = render(<Tabs schede={schede} iniziale="b" />);
    expect(screen.queryByText("contenuto A")).toBeNull();
    expect(screen.getByText("contenuto B")).toBeTruthy();
    fireEvent.click(screen.getByTestId("tab-a"));
    expect(screen.getByText("contenuto A")).toBeTruthy();
    unmount();
    render(<Tabs schede={schede} iniziale="z" />);
    expect(screen.getByText("contenuto A")).toBeTruthy();
  });
});

describe("temaEffettivo", () => {
  it.each([
    ["dark", false, "dark"],
    ["light", true, "light"],
    ["system", true, "dark"],
    ["system", false, "light"],
    ["blu", true, "light"],
    [undefined, true, "light"],
  ])("%s on a %s desktop gives %s", (tema, scuro, atteso) => {
    expect(temaEffettivo(tema, scuro as boolean)).toBe(atteso);
  });
});
