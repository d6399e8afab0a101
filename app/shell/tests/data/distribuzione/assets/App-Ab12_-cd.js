window.__moduloCaricato = true;
export const x = 1;
