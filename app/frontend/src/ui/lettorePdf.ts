// The PDF reader, loaded on first use so that screens without a preview never carry it. Its worker is one of
// the program's own assets, and the reader is told to evaluate no strings, run no WebAssembly and fetch
// nothing: the page's content policy allows none of these.
import urlLavoratore from "pdfjs-dist/build/pdf.worker.min.mjs?url";

export type LettorePdf = typeof import("pdfjs-dist");

let caricamento: Promise<LettorePdf> | null = null;
let modulo: LettorePdf | null = null;
let lavoratore: InstanceType<LettorePdf["PDFWorker"]> | null = null;

// One worker serves every document for the life of the page: the reader otherwise starts a new one, and loads
// and compiles its script again, for each preview drawn. A document given a worker leaves it running when it is
// destroyed; a worker that was destroyed all the same is replaced.
function lavoratoreCondiviso() {
  if (modulo === null) return undefined;
  if (lavoratore === null || lavoratore.destroyed) lavoratore = new modulo.PDFWorker();
  return lavoratore;
}

export function caricaLettorePdf(): Promise<LettorePdf> {
  caricamento ??= import("pdfjs-dist").then((m) => {
    m.GlobalWorkerOptions.workerSrc = urlLavoratore;
    modulo = m;
    return m;
  }, (e: unknown) => {
    caricamento = null;
    throw e;
  });
  return caricamento;
}

/** Options of every document opened: the bytes are copied, since the reader hands its buffer to the worker. */
export function opzioniDocumento(pdf: Uint8Array) {
  return {
    data: new Uint8Array(pdf),
    worker: lavoratoreCondiviso(),
    isEvalSupported: false,
    useWasm: false,
    useWorkerFetch: false,
    enableXfa: false,
    stopAtErrors: false,
  };
}
