// Preview of a PDF's pages at the width of its box. Each page is drawn once on a canvas, kept as a PNG image
// and the canvas given back at once, so a long report holds one compressed image per page instead of one
// full bitmap per page; the images of a replaced document are released with it.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useTraduci } from "../i18n/lingua";
import { caricaLettorePdf, opzioniDocumento } from "./lettorePdf";
import "./AnteprimaPdf.css";

export const LARGHEZZA_MASSIMA_PDF = 900;

/** The page width for a box `box` pixels wide: the largest multiple of 40 not above box − 32, kept in 240…`massimo`. */
export function larghezzaPagina(box: number, massimo = LARGHEZZA_MASSIMA_PDF): number {
  const multiplo = Number.isFinite(box) ? Math.floor((box - 32) / 40) * 40 : 0;
  return Math.min(Math.max(multiplo, 240), massimo);
}

/** The screen's pixel ratio, never above 2: at 3 a page bitmap would weigh more than twice as much for no gain. */
export function rapportoPixel(r: number = window.devicePixelRatio): number {
  return Number.isFinite(r) && r > 0 ? Math.min(r, 2) : 1;
}

interface PaginaDisegnata {
  url: string;
  larghezza: number;
  altezza: number;
}

interface Lavoro {
  annullato: boolean;
  ferma: () => void;
}

const rilascia = (pagine: readonly PaginaDisegnata[]) => {
  for (const p of pagine) URL.revokeObjectURL(p.url);
};

function immagineDi(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((ok, ko) => canvas.toBlob((b) => (b ? ok(b) : ko(new Error("canvas.toBlob"))), "image/png"));
}

// Pages drawn at once: while one page waits for its drawing instructions from the reader's worker, or for its
// image to be encoded, another is drawn. Each page in hand holds a full bitmap, so only a few go at once.
const PAGINE_IN_VOLO = 3;

/** Draws every page of `pdf`; null when the work was cancelled (its images are then already released). */
async function disegnaPagine(pdf: Uint8Array, larghezza: number, lavoro: Lavoro): Promise<PaginaDisegnata[] | null> {
  const lettore = await caricaLettorePdf();
  if (lavoro.annullato) return null;
  const compito = lettore.getDocument(opzioniDocumento(pdf));
  const rese = new Set<{ cancel: () => void }>();
  lavoro.ferma = () => {
    for (const r of rese) r.cancel();
    void compito.destroy();
  };
  const pagine: PaginaDisegnata[] = [];
  try {
    const documento = await compito.promise;
    const rapporto = rapportoPixel();
    const disegna = async (n: number) => {
      const pagina = await documento.getPage(n);
      const scala = larghezza / pagina.getViewport({ scale: 1 }).width;
      const vista = pagina.getViewport({ scale: scala * rapporto });
      const canvas = document.createElement("canvas");
      canvas.width = Math.max(1, Math.floor(vista.width));
      canvas.height = Math.max(1, Math.floor(vista.height));
      try {
        const resa = pagina.render({ canvas, viewport: vista });
        rese.add(resa);
        try {
          await resa.promise;
        } finally {
          rese.delete(resa);
          pagina.cleanup();
        }
        if (lavoro.annullato) return;
        const immagine = await immagineDi(canvas);
        pagine[n - 1] = { url: URL.createObjectURL(immagine), larghezza, altezza: Math.round(vista.height / rapporto) };
      } finally {
        // A canvas of zero size gives its bitmap back now, not when the collector gets to it.
        canvas.width = 0;
        canvas.height = 0;
      }
    };
    // A few lanes take the pages in order; the first failure stops the others before their next page.
    let successiva = 1;
    let fallita = false;
    const corsia = async () => {
      while (!lavoro.annullato && !fallita && successiva <= documento.numPages) {
        const n = successiva++;
        try {
          await disegna(n);
        } catch (e) {
          fallita = true;
          throw e;
        }
      }
    };
    const esiti = await Promise.allSettled(Array.from({ length: Math.min(PAGINE_IN_VOLO, documento.numPages) }, corsia));
    const errore = esiti.find((e): e is PromiseRejectedResult => e.status === "rejected");
    if (errore) throw errore.reason;
  } catch (e) {
    rilascia(pagine.filter(Boolean));
    if (lavoro.annullato) return null;
    throw e;
  } finally {
    void compito.destroy();
  }
  if (!lavoro.annullato) return pagine;
  rilascia(pagine.filter(Boolean));
  return null;
}

export function AnteprimaPdf(props: { pdf: Uint8Array | null; larghezzaMassima?: number; "data-testid"?: string }) {
  const t = useTraduci();
  const scatola = useRef<HTMLDivElement>(null);
  const [larghezzaScatola, setLarghezzaScatola] = useState<number | null>(null);
  const [pagine, setPagine] = useState<PaginaDisegnata[]>([]);
  const [errore, setErrore] = useState<string | null>(null);
  // The document and width that the pages or the error on screen belong to: until they are the current ones the
  // preview says it is drawing, also in the moment before the drawing of a new document has started.
  const [disegnato, setDisegnato] = useState<{ pdf: Uint8Array | null; larghezza: number | null }>({ pdf: null, larghezza: null });
  const mostrate = useRef<PaginaDisegnata[]>([]);
  const larghezza = larghezzaScatola === null ? null : larghezzaPagina(larghezzaScatola, props.larghezzaMassima);

  useLayoutEffect(() => {
    const el = scatola.current;
    if (!el) return;
    const misura = () => setLarghezzaScatola(el.clientWidth);
    misura();
    if (typeof ResizeObserver === "undefined") return;
    const osservatore = new ResizeObserver(misura);
    osservatore.observe(el);
    return () => osservatore.disconnect();
  }, []);

  const mostra = (nuove: PaginaDisegnata[]) => {
    rilascia(mostrate.current);
    mostrate.current = nuove;
    setPagine(nuove);
  };
  useEffect(() => () => rilascia(mostrate.current), []);

  const pdf = props.pdf;
  const inCorso = pdf !== null && (disegnato.pdf !== pdf || disegnato.larghezza !== larghezza);
  useEffect(() => {
    if (pdf === null) {
      mostra([]);
      setErrore(null);
      return;
    }
    if (larghezza === null) return;
    const lavoro: Lavoro = { annullato: false, ferma: () => {} };
    disegnaPagine(pdf, larghezza, lavoro).then(
      (nuove) => {
        if (nuove === null) return;
        mostra(nuove);
        setErrore(null);
        setDisegnato({ pdf, larghezza });
      },
      (e: unknown) => {
        if (lavoro.annullato) return;
        mostra([]);
        setErrore(e instanceof Error ? e.message : String(e));
        setDisegnato({ pdf, larghezza });
      },
    );
    return () => {
      lavoro.annullato = true;
      lavoro.ferma();
    };
  }, [pdf, larghezza]);

  return (
    <div ref={scatola} className="anteprima-pdf" data-testid={props["data-testid"] ?? "pdf-preview"}
      data-stato={pdf === null ? "vuoto" : inCorso ? "in-corso" : errore ? "errore" : "pronto"}>
      {pdf === null ? (
        <p className="muted" data-testid="pdf-no-preview">{t("report.noPreview")}</p>
      ) : (
        <>
          {errore !== null && <p className="riga-errore" role="alert" data-testid="pdf-error">{errore}</p>}
          {pagine.length > 0 && <p className="muted piccolo" data-testid="pdf-pages">{t("report.pages", { count: pagine.length })}</p>}
          {pagine.map((p, i) => (
            <img key={p.url} className="pagina-pdf" src={p.url} width={p.larghezza} height={p.altezza}
              alt={t("report.page", { page: i + 1 })} data-testid="pdf-page" />
          ))}
        </>
      )}
    </div>
  );
}
