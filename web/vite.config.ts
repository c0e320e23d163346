import { defineConfig } from "vite";

declare const process: { env: Record<string, string | undefined> };

// The build is embedded into the executable, which serves it from its own origin; the
// development server is for working on the page in a browser. The service's API origin is a
// build setting that CMake hands over in VELQUOR_API_ORIGIN.
export default defineConfig({
  base: "/",
  define: {
    __VELQUOR_API_ORIGIN__: JSON.stringify(process.env.VELQUOR_API_ORIGIN ?? "https://api.velquor.com"),
  },
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    assetsDir: "assets",
    target: "es2022",
    // Inline assets would become data: URLs or inline code; the page keeps every asset a file so
    // the content security policy can stay strict.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
});
