import { defineConfig } from "vitest/config";

export default defineConfig({
  define: { __VELQUOR_API_ORIGIN__: JSON.stringify("https://api.velquor.com") },
  test: { include: ["tests/**/*.test.ts"], environment: "node" },
});
