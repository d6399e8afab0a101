// Build of the front end: one page, an entry module that loads the application or the help viewer on demand,
// every other file under assets/ with a content tag, so the window shell can embed dist/ as it is.
import { defineConfig } from "vitest/config";

// The core's text catalogues, imported as JSON and bundled into the scripts (nothing is fetched at run time).
const testiReport = decodeURIComponent(new URL("../../qrv-report/testi", import.meta.url).pathname);

export default defineConfig({
  base: "/",
  resolve: { alias: { "@testi-report": testiReport } },
  server: { fs: { allow: [".", testiReport] } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 2000,
    rollupOptions: {
      // The icon set marks its modules for server rendering; that directive means nothing in this page.
      onwarn(avviso, avanti) {
        if (avviso.code === "MODULE_LEVEL_DIRECTIVE") return;
        avanti(avviso);
      },
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        // Loaded parts keep their names (App, Visualizzatore, the help texts "manuale.it" without ".md"); the
        // code that the application and the help viewer share is "lib".
        chunkFileNames: (chunk) =>
          chunk.isDynamicEntry ? `assets/${chunk.name.replace(/\.md$/, "")}-[hash].js` : "assets/lib-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    setupFiles: ["src/test/preparazione.ts"],
    testTimeout: 30000,
    // CTest runs the suites of every library at once: a few workers start reliably where one per core stalls.
    pool: "threads",
    maxWorkers: 3,
  },
});
