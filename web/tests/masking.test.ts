import { describe, expect, it } from "vitest";
import type { ProfileDocument } from "../src/contract/records";
import { BULLETS, documentLabel, maskDocument } from "../src/view/masking";

const Q = `"${BULLETS}"`;

function doc(format: string, text: string, data: unknown, sensitivePaths: string[][]): ProfileDocument {
  return { path: "/p/file", format, text, data: data as ProfileDocument["data"], sensitivePaths };
}

describe("masking", () => {
  it("masks a TOML key in both quote forms", () => {
    const text = `[model_providers.velquor]\napi_key = 'sk-secret-1'\nbackup = "sk-secret-1"\n`;
    const data = { model_providers: { velquor: { api_key: "sk-secret-1", backup: "sk-secret-1" } } };
    expect(maskDocument(doc("toml", text, data, [["model_providers", "velquor", "api_key"]]))).toBe(
      `[model_providers.velquor]\napi_key = '${BULLETS}'\nbackup = ${Q}\n`,
    );
  });

  it("masks a JSON value however it is escaped", () => {
    const text = `{"env": {"TOKEN": "sk-\\u0061b\\/c"}, "note": "keep"}`;
    const data = { env: { TOKEN: "sk-ab/c" }, note: "keep" };
    expect(maskDocument(doc("json", text, data, [["env", "TOKEN"]]))).toBe(`{"env": {"TOKEN": ${Q}}, "note": "keep"}`);
  });

  it("masks a raw occurrence the literals missed, in a comment", () => {
    const text = `{\n  // old key: sk-secret-2\n  "key": "sk-secret-2"\n}`;
    const masked = maskDocument(doc("jsonc", text, { key: "sk-secret-2" }, [["key"]]));
    expect(masked).not.toContain("sk-secret-2");
    expect(masked).toContain(`"key": ${Q}`);
  });

  it("masks a YAML value at its own range, through an alias", () => {
    const text = `shared: &k "sk-yaml-3"\nproviders:\n  - name: velquor\n    key: *k\nplain: keep\n`;
    const data = { shared: "sk-yaml-3", providers: [{ name: "velquor", key: "sk-yaml-3" }], plain: "keep" };
    const masked = maskDocument(doc("yaml", text, data, [["providers", "0", "key"]]));
    expect(masked).toBe(`shared: &k ${Q}\nproviders:\n  - name: velquor\n    key: *k\nplain: keep\n`);
  });

  it("masks a plain YAML scalar and an escaped double-quoted one", () => {
    const text = `a: sk-plain-4\nb: "sk-\\x65sc-5"\n`;
    const data = { a: "sk-plain-4", b: "sk-esc-5" };
    expect(maskDocument(doc("yml", text, data, [["a"], ["b"]]))).toBe(`a: ${Q}\nb: ${Q}\n`);
  });

  it("changes nothing for paths that lead nowhere or to no text", () => {
    const text = `{"a": 1, "b": ""}`;
    expect(maskDocument(doc("json", text, { a: 1, b: "" }, [["a"], ["b"], ["c", "d"], []]))).toBe(text);
  });

  it.each([
    ["/home/u/.codex/config.toml", "config.toml"],
    ["C:\\Users\\u\\.claude\\settings.json", "settings.json"],
    ["/data/profiles/desktop/cordis.patch.yml", "desktop/cordis.patch.yml"],
    ["C:\\data\\profiles\\desktop\\cordis.patch.yml", "desktop/cordis.patch.yml"],
    ["/data/other/desktop/cordis.patch.yml", "cordis.patch.yml"],
  ])("labels %s as %s", (path, label) => {
    expect(documentLabel(path)).toBe(label);
  });
});
