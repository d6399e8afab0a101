// Italian texts of the PDF preview and of saving a composed PDF, which several screens share.
export const reportIt: Record<string, string> = {
  "report.noPreview": "Nessuna anteprima: non c'è ancora nulla da stampare.",
  "report.pages": "Pagine: {count}",
  "report.page": "Pagina {page}",
  "report.savePdf": "Salva PDF",
  "report.saved": "PDF salvato.",
};
