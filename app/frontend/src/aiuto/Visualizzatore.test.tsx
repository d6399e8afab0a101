// The help viewer renders a document with anchors, callouts and formulas, searches outside formulas, and says
// plainly when a document does not exist.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { azzeraNegozi } from "../test/negozi";
import { installaPonte, togliPonte } from "../test/ponteFinto";
import { Visualizzatore } from "./Visualizzatore";
import testoGuidaIt from "./testi/guida-iec/guida-iec.it.md?raw";

// The whole IEC guide, typeset and searched in jsdom, takes seconds, and over seven minutes when every core is
// busy (CI runs every suite at once): the bounds only catch a hang.
const ATTESA_GUIDA = { timeout: 600_000 };

// jsdom lays nothing out and has no element scrolling; the viewer only needs the call to exist.
if (!Element.prototype.scrollTo) {
  Element.prototype.scrollTo = function (this: Element, opzioni?: ScrollToOptions | number) {
    if (typeof opzioni === "object" && opzioni.top !== undefined) this.scrollTop = opzioni.top;
  } as Element["scrollTo"];
}

beforeEach(() => {
  azzeraNegozi();
  window.history.replaceState(null, "", "/index.html?doc=manuale&lang=en");
});
afterEach(cleanup);

describe("Visualizzatore", () => {
  it("renders the manual with heading anchors, contents and callouts", async () => {
    render(<Visualizzatore doc="manuale" lingua="en" />);
    const articolo = await screen.findByTestId("help-article");
    expect(articolo.querySelector("h2#\\33 -the-example-project")).not.toBeNull();
    expect(articolo.querySelector("blockquote.doc-riquadro.doc-riquadro-nota")).not.toBeNull();
    expect(articolo.querySelector(".doc-tabella table")).not.toBeNull();
    await waitFor(() => expect(screen.getByTestId("help-contents").textContent).toContain("3. The example project"));
    expect(document.title).toBe("User manual — Quorvel");
    expect(new URL(window.location.href).searchParams.get("lang")).toBe("en");
  });

  it("typesets formulas without error marks and never marks text inside them", async () => {
    render(<Visualizzatore doc="guida-iec" lingua="it" />);
    const articolo = await screen.findByTestId("help-article", undefined, ATTESA_GUIDA);
    expect(articolo.querySelector(".katex")).not.toBeNull();
    expect(articolo.querySelector(".katex-error")).toBeNull();
    // A formula on a line of its own between double dollar signs is displayed, not set within the text.
    const mostrate = (testoGuidaIt.match(/^\$\$.+\$\$$/gm) ?? []).length;
    expect(mostrate).toBeGreaterThan(30);
    expect(articolo.querySelectorAll(".katex-display")).toHaveLength(mostrate);
    fireEvent.change(screen.getByTestId("help-search"), { target: { value: "lambda" } });
    await waitFor(() => expect(screen.getByTestId("help-search-position").textContent).toBe("Nessun risultato"), ATTESA_GUIDA);
    expect(articolo.querySelector("mark")).toBeNull();

    fireEvent.change(screen.getByTestId("help-search"), { target: { value: "proof test" } });
    await waitFor(() => expect(articolo.querySelectorAll("mark.doc-trovato").length).toBeGreaterThan(2), ATTESA_GUIDA);
    await waitFor(() => expect(articolo.querySelectorAll("mark.doc-trovato-corrente")).toHaveLength(1), ATTESA_GUIDA);
    expect(screen.getByTestId("help-search-position").textContent).toMatch(/^1 di \d+$/);
    fireEvent.change(screen.getByTestId("help-search"), { target: { value: "p" } });
    await waitFor(() => expect(articolo.querySelector("mark")).toBeNull(), ATTESA_GUIDA);
  }, 1_200_000);

  it("follows a request of the main window into the other language and to its anchor", async () => {
    const ponte = installaPonte({ preferenze: () => ({ lingua: "en", libreria: null, recenti: [], tema: "dark" }), "plugin:window|set_title": () => null });
    render(<Visualizzatore doc="manuale" lingua="en" />);
    await screen.findByTestId("help-article");
    await waitFor(() => expect(document.documentElement.getAttribute("data-theme")).toBe("dark"));
    act(() => ponte.emetti("aiuto:vai", { lingua: "it", ancora: "64-matrice-di-rischio" }));
    await waitFor(() => expect(screen.getByTestId("help-document-name").textContent).toBe("Manuale utente"));
    await waitFor(() => expect(window.location.hash).toBe("#64-matrice-di-rischio"));
    expect(ponte.richieste).toContainEqual({ comando: "plugin:window|set_title", argomenti: { value: "Manuale utente — Quorvel" } });
    togliPonte();
  });

  // A request (a link of the other window, the language control) that comes while the viewer is still between two
  // languages goes where it asks, and the newest request wins over an older one not applied yet.
  it("applies the newest of requests that come while a language is loading", async () => {
    const ponte = installaPonte({ preferenze: () => ({ lingua: "en", libreria: null, recenti: [], tema: "light" }), "plugin:window|set_title": () => null });
    for (const [nome, passi, nomeAtteso, ancoraAttesa] of [
      [
        "Italian chosen in the window, then at once a link to an Italian heading",
        [() => fireEvent.change(screen.getByTestId("help-language"), { target: { value: "it" } }),
          () => ponte.emetti("aiuto:vai", { lingua: "it", ancora: "64-matrice-di-rischio" })],
        "Manuale utente", "#64-matrice-di-rischio",
      ],
      [
        // Both before the first one's effects have run: the newer link, in the language shown, wins.
        "a link to an Italian heading, then at once one to an English heading",
        [() => {
          ponte.emetti("aiuto:vai", { lingua: "it", ancora: "64-matrice-di-rischio" });
          ponte.emetti("aiuto:vai", { lingua: "en", ancora: "63-lopa" });
        }],
        "User manual", "#63-lopa",
      ],
    ] as const) {
      window.history.replaceState(null, "", "/index.html?doc=manuale&lang=en");
      azzeraNegozi();
      render(<Visualizzatore doc="manuale" lingua="en" />);
      await screen.findByTestId("help-article");
      // Each step on its own: its effects (the language stored, its text asked for) have run before the next one
      // comes, and the text has not arrived yet.
      for (const passo of passi) act(() => passo());
      await waitFor(() => expect(screen.getByTestId("help-document-name").textContent).toBe(nomeAtteso));
      await waitFor(() => expect(window.location.hash, nome).toBe(ancoraAttesa));
      cleanup();
    }
    togliPonte();
  });

  it("shows the not-available panel for an unknown document", async () => {
    render(<Visualizzatore doc="altro" lingua="en" />);
    expect((await screen.findByTestId("help-not-available")).textContent).toContain("altro");
    expect(screen.getByTestId("help-document-name").textContent).toBe("altro");
  });
});
