import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

const here = (p) => fileURLToPath(new URL(p, import.meta.url));

// Baked into the start page; the build machine chooses the service it points at.
const defaultServerUrl = process.env.ORVAN_DEFAULT_SERVER_URL || "https://orvan.example/desktop";
// The service's second public host, one of the settings page's server presets.
const apiOrigin = process.env.ORVAN_API_ORIGIN || "https://ai.orvan.example/";

export default defineConfig({
  root: here("./web"),
  // Absolute "/assets/…" URLs: the shell serves the pages from its own origin root.
  base: "/",
  publicDir: false,
  define: {
    __ORVAN_DEFAULT_SERVER_URL__: JSON.stringify(defaultServerUrl),
    __ORVAN_API_ORIGIN__: JSON.stringify(apiOrigin),
  },
  build: {
    outDir: here("./web/dist"),
    emptyOutDir: true,
    // core.js carries its own small polyfill, so every page keeps importing core.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      input: {
        main: here("./web/index.html"),
        quick: here("./web/quick.html"),
        settings: here("./web/settings.html"),
        error: here("./web/error.html"),
      },
      output: {
        codeSplitting: {
          groups: [
            {
              // retry.js, failure_text.js: what the start page and the error page share, in the
              // one shared chunk.
              name: "core",
              test: /[\\/]web[\\/]src[\\/](core\.js|retry\.js|failure_text\.js|style\.css)$/,
            },
          ],
        },
      },
    },
  },
  test: {
    root: here("."),
    include: ["tests/web/**/*.test.js"],
    environment: "happy-dom",
    // Tests parse whole pages; their stylesheets and scripts must not be fetched.
    environmentOptions: {
      happyDOM: {
        settings: {
          disableJavaScriptFileLoading: true,
          handleDisabledFileLoadingAsSuccess: true,
        },
      },
    },
    // The browser tests wait for real page and network work with expect.poll.
    expect: { poll: { timeout: 10000 } },
    restoreMocks: true,
    unstubGlobals: true,
  },
});
