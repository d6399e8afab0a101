// The safety document editor: its text operations, next revision and print name, the actions per status, one
// expansion 400 ms after the last keystroke with the edited text, unsaved text kept across a reload, the
// inert preview, the print in the document's language, and the questions before leaving, signing out or closing
// with unsaved text.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { StrutturaApplicazione } from "../../struttura/StrutturaApplicazione";
import { usaAvvisi } from "../../stato/avvisi";
import { usaSchermata } from "../../stato/schermata";
import { usaSessione } from "../../stato/sessione";
import { accediDiProva, azzeraNegozi } from "../../test/negozi";
import { installaPonte, rifiuta, togliPonte } from "../../test/ponteFinto";
import {
  avvolgi, azioniDocumentoSicurezza, bloccoTabella, inserisciBlocco, inserisciInLinea, nomeStampa, prefissaRighe,
  prossimaRevisione, selezioneStampa,
} from "./editor";
import { EditorDocumentoSicurezza } from "./EditorDocumentoSicurezza";
import type { StampaStandard } from "../../comandi/uscite";

// The PDF reader does not run in this test environment; the preview simply stays busy.
vi.mock("../../ui/lettorePdf", () => ({ caricaLettorePdf: () => new Promise(() => {}), opzioniDocumento: () => ({}) }));

beforeEach(() => {
  azzeraNegozi();
  accediDiProva(["amministratore"]);
});
afterEach(() => {
  cleanup();
  togliPonte();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const sel = (testo: string, inizio: number, fine = inizio) => ({ testo, inizio, fine });

describe("editor text operations", () => {
  it("wraps the selection, or the given word when nothing is selected, keeping the inner text selected", () => {
    expect(avvolgi(sel("a b c", 2, 3), "**", "text")).toEqual(sel("a **b** c", 4, 5));
    expect(avvolgi(sel("ab", 1), "*", "testo")).toEqual(sel("a*testo*b", 2, 7));
  });

  it.each([
    ["### x", 0, 0, "titolo", "## x"],
    ["#x\n  y", 1, 5, "titolo", "## x\n##   y"],
    ["a\n- b\nc", 0, 6, "elenco", "- a\n- b\n- c"],
    ["keep\nthis", 6, 6, "elenco", "keep\n- this"],
  ] as const)("prefixes %j [%i, %i] as %s", (testo, inizio, fine, tipo, atteso) => {
    const r = prefissaRighe(sel(testo, inizio, fine), tipo);
    expect(r.testo).toBe(atteso);
    expect(r.testo.slice(r.inizio, r.fine)).toBe(atteso.slice(testo.lastIndexOf("\n", inizio - 1) + 1));
  });

  it.each([
    ["", 0, "B\n\n"],
    ["para", 4, "para\n\nB\n\n"],
    ["line\n", 5, "line\n\nB\n\n"],
    ["one\n\n", 5, "one\n\nB\n\n"],
    ["mid dle", 3, "mid\n\nB\n\n dle"],
  ])("a block in %j at %i gets its own paragraph", (testo, i, atteso) => {
    const r = inserisciBlocco(sel(testo, i), "B");
    expect(r.testo).toBe(atteso);
    expect(r.inizio).toBe(atteso.indexOf("B") + 3);
  });

  it("puts a value inline with the cursor after it, and builds the table block with the column word", () => {
    expect(inserisciInLinea(sel("a XY b", 2, 4), "{{date}}")).toEqual(sel("a {{date}} b", 10));
    expect(bloccoTabella("Col")).toBe("| Col 1 | Col 2 | Col 3 |\n| --- | --- | --- |\n|  |  |  |");
  });

  it.each([["03", "04"], ["9", "10"], ["A", "02"], ["", "02"], [7, "08"], ["1.2", "02"]])("revision %j is followed by %j", (r, x) =>
    expect(prossimaRevisione(r)).toBe(x));

  it("names a print by number or kind and revision, with unsafe characters replaced", () => {
    expect(nomeStampa('FS/MP:01*"x"', "fsmp", "02")).toBe("FS_MP_01_x_-rev02.pdf");
    expect(nomeStampa("", "srs_overall", "01")).toBe("srs_overall-rev01.pdf");
  });

  it.each([
    ["fsmp", "review", "BOZZA"], ["srs_overall", "draft", "BOZZA"], ["fsmp", "approved", null],
  ] as const)("prints %s in %s from its kind's standard print with the watermark %j", (tipo, status, filigrana) => {
    const stampe = [
      { id: "fsmp", selezione: { sezioni: [{ id: "doc.fsmp", params: {} }], opzioni: { titolo: "x", copertina: true, lingua: "en" } } },
      { id: "srs_document", selezione: { sezioni: [{ id: "doc.srs_overall", params: {} }], opzioni: { titolo: "y", indice: true } } },
    ];
    // Only the parts the selection reads.
    const s = selezioneStampa(stampe as unknown as StampaStandard[], tipo, { title: "Piano", language: "it", status }, "BOZZA");
    const attesa = stampe[tipo === "fsmp" ? 0 : 1].selezione;
    expect(s).toEqual({ sezioni: attesa.sezioni, opzioni: { ...attesa.opzioni, titolo: "Piano", lingua: "it", filigrana } });
    expect(() => selezioneStampa([], tipo, { title: "", language: "en", status }, "DRAFT")).toThrow("report.unknown_section");
  });

  it.each([["draft", ["submit_review"]], ["review", ["review", "reject", "approve"]], ["approved", []], ["obsolete", []]])(
    "a safety document in %s offers %j", (s, a) => expect(azioniDocumentoSicurezza(s)).toEqual(a));
});

const documento = (o: Record<string, unknown> = {}) => ({
  id: 1, kind: "fsmp", documentNumber: "FSMP-001", title: "Plan", revision: "01", status: "draft", language: "en",
  content: "Hello", reviewedBy: null, reviewDate: null, reviewComments: "", approvedBy: null, approvalDate: null,
  approvalComments: "", updatedAt: "2026-01-01T00:00:00.000000Z", updatedBy: null, ...o,
});

function ponte(espandi: (a: Record<string, unknown>) => unknown = (a) => `expanded: ${String(a.contenuto)}`, doc = documento()) {
  return installaPonte({
    docmd_leggi: () => doc,
    docmd_segnaposti: () => [{ nome: "project.name", blocco: false }, { nome: "sif.summary", blocco: true }],
    docmd_espandi: espandi,
    docmd_salva: (a) => ({ ...doc, content: (a.dati as { contenuto: string }).contenuto }),
    report_stampe_standard: (a) => [
      { id: "fsmp", titolo: a.lingua === "it" ? "Piano" : "Plan", parametro: null,
        selezione: { sezioni: [{ id: "doc.fsmp", params: {} }], opzioni: { titolo: "", filigrana: null, lingua: a.lingua, copertina: true } } },
    ],
    report_componi: () => new Uint8Array([37, 80, 68, 70]).buffer,
    report_salva: () => null,
    "plugin:dialog|save": () => "/tmp/out.pdf",
    esci: () => null,
    progetto_chiudi: () => null,
    sessione: () => ({ percorso: "/p/U100.quorvel", attore: usaSessione.getState().attore, modificheNonSalvate: 0 }),
    preferenze: () => ({ lingua: "en", libreria: null, recenti: [], tema: "system" }),
  });
}

const scrivi = (testo: string) => fireEvent.change(screen.getByTestId("docmd-content"), { target: { value: testo } });

describe("safety document editor", () => {
  it("sends one expansion of the edited text 400 ms after the last keystroke", async () => {
    vi.useFakeTimers();
    const p = ponte();
    render(<EditorDocumentoSicurezza tipo="fsmp" />);
    await act(async () => vi.advanceTimersByTime(0));
    await act(async () => vi.advanceTimersByTime(400));
    const espansioni = () => p.richieste.filter((r) => r.comando === "docmd_espandi").map((r) => r.argomenti);
    expect(espansioni()).toEqual([{ tipo: "fsmp", contenuto: "Hello" }]);
    for (const t of ["H", "Hi", "Hi {{project.name}}"]) {
      scrivi(t);
      await act(async () => vi.advanceTimersByTime(300));
    }
    expect(espansioni()).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(100));
    expect(espansioni()).toEqual([{ tipo: "fsmp", contenuto: "Hello" }, { tipo: "fsmp", contenuto: "Hi {{project.name}}" }]);
  });

  it("keeps the user's unsaved text when the document is reloaded", async () => {
    ponte();
    render(<EditorDocumentoSicurezza tipo="fsmp" />);
    await screen.findByTestId("docmd-content");
    scrivi("mine");
    await act(async () => usaSessione.getState().dopoScrittura());
    await waitFor(() => expect(screen.getByTestId("docmd-unsaved")).toBeTruthy());
    expect((screen.getByTestId("docmd-content") as HTMLTextAreaElement).value).toBe("mine");
  });

  it("renders an expanded text holding markup inert, showing other than embedded images as their text", async () => {
    ponte(() => '<img src=x onerror="alert(1)">\n\n<script>alert(2)</script>\n\n[go](javascript:alert(3)) ![remote](https://e.org/x.png) ![dot](data:image/png;base64,iVBORw0KGgo=)');
    render(<EditorDocumentoSicurezza tipo="fsmp" />);
    const anteprima = await screen.findByTestId("docmd-preview");
    await waitFor(() => expect(anteprima.textContent).toContain("remote"));
    expect(anteprima.querySelector("script, img[onerror], a[href^='javascript']")).toBeNull();
    expect([...anteprima.querySelectorAll("img")].map((i) => i.getAttribute("src"))).toEqual(["data:image/png;base64,iVBORw0KGgo="]);
  });

  it("offers review only with a writer's role, and notices the next revision of an approved document", async () => {
    ponte(undefined, documento({ status: "approved", revision: "03" }));
    render(<EditorDocumentoSicurezza tipo="fsmp" />);
    expect((await screen.findByTestId("docmd-approved-notice")).textContent).toContain("revision 04");
    expect(screen.queryByTestId(/^docmd-action-/)).toBeNull();
  });

  it("prints an Italian document in review from the English interface with the Italian draft watermark, and saves it", async () => {
    const p = ponte(undefined, documento({ language: "it", status: "review", documentNumber: "FS/MP 1", revision: "03", title: "Piano" }));
    render(<EditorDocumentoSicurezza tipo="fsmp" />);
    scrivi((await screen.findByTestId("docmd-content") as HTMLTextAreaElement).value + " unsaved");
    fireEvent.click(screen.getByTestId("docmd-print"));
    const dialogo = await screen.findByTestId("print-dialog");
    expect(dialogo.textContent).toContain("Print: Piano");
    expect(screen.getByTestId("docmd-print-unsaved")).toBeTruthy();
    await screen.findByTestId("pdf-preview");
    const selezione = {
      sezioni: [{ id: "doc.fsmp", params: {} }],
      opzioni: { titolo: "Piano", filigrana: "BOZZA", lingua: "it", copertina: true },
    };
    expect(p.richieste.filter((r) => r.comando.startsWith("report_"))).toEqual([
      { comando: "report_stampe_standard", argomenti: { lingua: "it" } },
      { comando: "report_componi", argomenti: { selezione } },
    ]);
    fireEvent.click(screen.getByTestId("print-save"));
    await waitFor(() => expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual(["PDF saved."]));
    expect(p.richieste.find((r) => r.comando === "plugin:dialog|save")?.argomenti).toMatchObject({ defaultPath: "FS_MP 1-rev03.pdf" });
    expect(p.richieste.find((r) => r.comando === "report_salva")?.argomenti).toEqual({ selezione, percorso: "/tmp/out.pdf" });
  });

  it("shows a failed composition inside the print dialog", async () => {
    const p = ponte();
    p.gestori.report_componi = rifiuta("report.render_failed", { detail: "font" });
    render(<EditorDocumentoSicurezza tipo="fsmp" />);
    fireEvent.click(await screen.findByTestId("docmd-print"));
    await waitFor(() => expect(screen.getByTestId("print-error").textContent).toBe("The PDF could not be generated: font"));
    expect(screen.queryByTestId("docmd-print-unsaved")).toBeNull();
  });

  it.each([
    ["navigating", async () => act(async () => usaSchermata.getState().vai("hazards")), ""],
    ["signing out", async () => void fireEvent.click(screen.getByTestId("logout-button")), "esci"],
    ["closing", async () => void fireEvent.click(screen.getByTestId("close-project-button")), "progetto_chiudi"],
  ] as [string, () => Promise<void>, string][])("asks before %s with unsaved text and sends nothing on Cancel", async (_, agisci, comando) => {
    const p = ponte();
    usaSchermata.setState({ schermata: "fsmp" });
    const domande: string[] = [];
    let risposta = false;
    vi.spyOn(window, "confirm").mockImplementation((m) => {
      domande.push(String(m));
      return risposta;
    });
    render(<StrutturaApplicazione />);
    await screen.findByTestId("docmd-content");
    scrivi("unsaved work");
    await agisci();
    await waitFor(() => expect(domande).toEqual(["The document has unsaved changes. Leave the page and discard them?"]));
    expect(usaSchermata.getState().schermata).toBe("fsmp");
    if (comando) expect(p.richieste.some((r) => r.comando === comando)).toBe(false);
    risposta = true;
    await agisci();
    if (comando) await waitFor(() => expect(p.richieste.some((r) => r.comando === comando)).toBe(true));
    else await waitFor(() => expect(usaSchermata.getState().schermata).toBe("hazards"));
  });
});
