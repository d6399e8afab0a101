// The PDF preview: its page width, its pixel ratio, and on a fake reader that the pages, drawn a few at once, come
// in together and in page order, that canvases and replaced images are given back, that a newer document cancels
// an older drawing, and that an unreadable document shows the reader's message.
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { azzeraNegozi } from "../test/negozi";
import { AnteprimaPdf, larghezzaPagina, rapportoPixel } from "./AnteprimaPdf";
import { caricaLettorePdf } from "./lettorePdf";

vi.mock("./lettorePdf", () => ({ caricaLettorePdf: vi.fn(), opzioniDocumento: (pdf: Uint8Array) => ({ data: pdf }) }));

describe("page width", () => {
  it.each([
    [0, 240], [NaN, 240], [271, 240], [312, 280], [351, 280], [352, 320], [700, 640], [951, 880], [952, 900], [4000, 900],
  ])("a box of %s pixels draws pages %s wide", (box, attesa) => expect(larghezzaPagina(box)).toBe(attesa));

  it("is a multiple of 40 within 240 and 900 and never wider than the box allows", () => {
    for (let box = 0; box <= 1200; box++) {
      const l = larghezzaPagina(box);
      expect(l % 40 === 0 || l === 900, `box ${box}`).toBe(true);
      expect(l).toBeGreaterThanOrEqual(240);
      expect(l).toBeLessThanOrEqual(Math.max(box - 32, 240));
    }
    expect(larghezzaPagina(2000, 600)).toBe(600);
  });

  it.each([[1, 1], [1.5, 1.5], [3, 2], [0, 1], [NaN, 1]])("pixel ratio %s draws at %s", (r, atteso) =>
    expect(rapportoPixel(r)).toBe(atteso));
});

interface Resa {
  pagina: number;
  larghezzaCanvas: number;
  canvas: HTMLCanvasElement;
  finisci: () => void;
  cancel: Mock;
}

/** A fake document: `pagine` pages of 600 × 800 points whose drawings finish when the test says so. */
class DocumentoFinto {
  rese: Resa[] = [];
  distrutto = false;
  constructor(readonly pagine: number, readonly automatico = false, readonly errore?: Error) {}

  apri() {
    const pagina = (n: number) => ({
      getViewport: ({ scale }: { scale: number }) => ({ width: 600 * scale, height: 800 * scale }),
      cleanup: () => {},
      render: ({ canvas }: { canvas: HTMLCanvasElement }) => {
        let finisci = () => {};
        let fallisci = (_: Error) => {};
        const promise = new Promise<void>((ok, ko) => {
          finisci = ok;
          fallisci = ko;
        });
        const cancel = vi.fn(() => fallisci(new Error("cancelled")));
        this.rese.push({ pagina: n, larghezzaCanvas: canvas.width, canvas, finisci, cancel });
        if (this.automatico) finisci();
        return { promise, cancel };
      },
    });
    return {
      promise: this.errore ? Promise.reject(this.errore) : Promise.resolve({ numPages: this.pagine, getPage: async (n: number) => pagina(n) }),
      destroy: async () => {
        this.distrutto = true;
      },
    };
  }
}

const documenti = new Map<number, DocumentoFinto>();
const pdf = (n: number, d: DocumentoFinto) => {
  documenti.set(n, d);
  return new Uint8Array([n]);
};
let numeroUrl = 0;
const revocati: string[] = [];

beforeEach(() => {
  azzeraNegozi();
  documenti.clear();
  numeroUrl = 0;
  revocati.length = 0;
  (caricaLettorePdf as Mock).mockResolvedValue({
    getDocument: ({ data }: { data: Uint8Array }) => documenti.get(data[0])!.apri(),
  });
  vi.stubGlobal("devicePixelRatio", 3);
  URL.createObjectURL = () => `blob:pagina-${++numeroUrl}`;
  URL.revokeObjectURL = (u: string) => void revocati.push(u);
  HTMLCanvasElement.prototype.toBlob = function (fatto: BlobCallback) {
    fatto(new Blob(["png"]));
  };
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const immagini = () => screen.queryAllByTestId("pdf-page").map((i) => [i.getAttribute("src"), i.getAttribute("alt")]);

describe("AnteprimaPdf", () => {
  it("says there is nothing to show without bytes", () => {
    render(<AnteprimaPdf pdf={null} />);
    expect(screen.getByTestId("pdf-no-preview").textContent).toBe("No preview: there is nothing to print yet.");
  });

  it("shows the pages in page order once all are drawn, at a ratio of at most 2, giving each canvas back", async () => {
    const a = new DocumentoFinto(4);
    const { rerender } = render(<AnteprimaPdf pdf={pdf(1, a)} />);
    // Three pages are drawn at once; the fourth starts when one of them is done.
    await waitFor(() => expect(a.rese.map((r) => r.pagina)).toEqual([1, 2, 3]));
    a.rese[1].finisci();
    await waitFor(() => expect(a.rese).toHaveLength(4));
    a.rese[3].finisci();
    a.rese[2].finisci();
    await new Promise((r) => setTimeout(r, 20));
    expect(immagini()).toEqual([]);
    a.rese[0].finisci();
    await waitFor(() => expect(immagini()).toHaveLength(4));
    expect(immagini().map(([, alt]) => alt)).toEqual(["Page 1", "Page 2", "Page 3", "Page 4"]);
    // Each image is the one drawn from its own page: page 2 was encoded first.
    expect(immagini()[1][0]).toBe("blob:pagina-1");
    expect(screen.getByTestId("pdf-pages").textContent).toBe("Pages: 4");
    const img = screen.getAllByTestId("pdf-page")[0];
    expect([img.getAttribute("width"), img.getAttribute("height")]).toEqual(["240", "320"]);
    expect(a.rese.map((r) => r.larghezzaCanvas)).toEqual([480, 480, 480, 480]);
    expect(a.rese.map((r) => r.canvas.width)).toEqual([0, 0, 0, 0]);
    expect(a.distrutto).toBe(true);
    expect(revocati).toEqual([]);

    rerender(<AnteprimaPdf pdf={pdf(2, new DocumentoFinto(1, true))} />);
    await waitFor(() => expect(immagini()).toEqual([["blob:pagina-5", "Page 1"]]));
    expect(revocati.sort()).toEqual(["blob:pagina-1", "blob:pagina-2", "blob:pagina-3", "blob:pagina-4"]);
  });

  it("cancels an older drawing for a newer document and releases what it had drawn", async () => {
    const vecchio = new DocumentoFinto(5);
    const { rerender, unmount } = render(<AnteprimaPdf pdf={pdf(1, vecchio)} />);
    await waitFor(() => expect(vecchio.rese).toHaveLength(3));
    vecchio.rese[0].finisci();
    await waitFor(() => expect(vecchio.rese).toHaveLength(4));

    rerender(<AnteprimaPdf pdf={pdf(2, new DocumentoFinto(1, true))} />);
    await waitFor(() => expect(immagini()).toEqual([["blob:pagina-2", "Page 1"]]));
    for (const r of vecchio.rese.slice(1)) expect(r.cancel).toHaveBeenCalled();
    expect(vecchio.rese).toHaveLength(4);
    expect(vecchio.rese.map((r) => r.canvas.width)).toEqual([0, 0, 0, 0]);
    expect(vecchio.distrutto).toBe(true);
    expect(revocati).toEqual(["blob:pagina-1"]);

    unmount();
    expect(revocati).toEqual(["blob:pagina-1", "blob:pagina-2"]);
  });

  it("shows the reader's message in place of an unreadable document", async () => {
    const { rerender } = render(<AnteprimaPdf pdf={pdf(1, new DocumentoFinto(1, true))} />);
    await waitFor(() => expect(immagini()).toHaveLength(1));
    rerender(<AnteprimaPdf pdf={pdf(2, new DocumentoFinto(0, false, new Error("Invalid PDF structure.")))} />);
    await waitFor(() => expect(screen.getByTestId("pdf-error").textContent).toBe("Invalid PDF structure."));
    expect(immagini()).toEqual([]);
    expect(revocati).toEqual(["blob:pagina-1"]);
  });
});
