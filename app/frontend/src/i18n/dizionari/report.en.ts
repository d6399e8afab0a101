// English texts of the PDF preview and of saving a composed PDF, which several screens share.
export const reportEn: Record<string, string> = {
  "report.noPreview": "No preview: there is nothing to print yet.",
  "report.pages": "Pages: {count}",
  "report.page": "Page {page}",
  "report.savePdf": "Save PDF",
  "report.saved": "PDF saved.",
};
