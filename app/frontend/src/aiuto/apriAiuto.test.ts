// Opening a help window through the shell: reuse of an open window, creation of a new one, and failures.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { usaLingua } from "../i18n/lingua";
import { installaPonte, togliPonte } from "../test/ponteFinto";
import { apriAiuto } from "./apriAiuto";

beforeEach(() => usaLingua.setState({ lingua: "it" }));
afterEach(togliPonte);

const gestoriFinestre = (aperte: string[]) => ({
  "plugin:window|get_all_windows": () => ["main", ...aperte],
  "plugin:event|emit_to": () => null,
  "plugin:window|unminimize": () => null,
  "plugin:window|set_focus": () => null,
  "plugin:webview|create_webview_window": () => null,
});

describe("apriAiuto", () => {
  it("sends an open window the request, then restores and focuses it, in this order", async () => {
    const ponte = installaPonte(gestoriFinestre(["manuale"]));
    await apriAiuto("manuale", { ancora: "58-lopa" });
    expect(ponte.richieste.map((r) => r.comando)).toEqual([
      "plugin:window|get_all_windows",
      "plugin:event|emit_to",
      "plugin:window|unminimize",
      "plugin:window|set_focus",
    ]);
    expect(ponte.richieste[1].argomenti).toEqual({ target: "manuale", event: "aiuto:vai", payload: { lingua: "it", ancora: "58-lopa" } });
  });

  it("creates a missing window at the document's address in the interface language", async () => {
    const ponte = installaPonte(gestoriFinestre(["manuale"]));
    await apriAiuto("guida-iec");
    const crea = ponte.richieste.find((r) => r.comando === "plugin:webview|create_webview_window")!;
    expect(crea.argomenti).toEqual({
      label: "guida-iec",
      url: "index.html?doc=guida-iec&lang=it",
      title: "Guida IEC 61508 / 61511 — Quorvel",
    });
  });

  it("fails with the shell's text when the window cannot be created", async () => {
    installaPonte({
      ...gestoriFinestre([]),
      "plugin:webview|create_webview_window": () => {
        throw "window creation failed";
      },
    });
    await expect(apriAiuto("manuale")).rejects.toBe("window creation failed");
  });
});
