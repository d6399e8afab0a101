// Entry module: a page with a `doc` query is a help window and loads only the help viewer; any other page is
// the main window and loads only the application. Both are loaded on demand as separate bundles.
import { createRoot } from "react-dom/client";
import "./stili/tema.css";
import "./stili/elementi.css";

const radice = createRoot(document.getElementById("root")!);
const query = new URLSearchParams(window.location.search);
const doc = query.get("doc");

if (doc !== null) {
  import("./aiuto/Visualizzatore").then(({ Visualizzatore }) => {
    radice.render(<Visualizzatore doc={doc} lingua={query.get("lang")} />);
  });
} else {
  import("./app/App").then(({ Applicazione }) => {
    radice.render(<Applicazione />);
  });
}
