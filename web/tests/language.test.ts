import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { ENGLISH } from "../src/i18n/english";
import { displayLabel, displayMessage, errorText, setLanguage, translate, translateIn, UNTRANSLATED } from "../src/i18n/language";

afterEach(() => setLanguage("en"));

describe("translate", () => {
  it("uses the table in English and the source in Chinese, filling placeholders", () => {
    expect(translate("诊断信息已导出。")).toBe("Diagnostics exported.");
    expect(translate("{p0} 安装指南", { p0: "Codex" })).toBe("Install Codex");
    expect(translate("当前版本：{p0} · 最新版本：{p1}", { p0: "1.0", p1: "2.0" })).toBe("Installed: 1.0 · Latest: 2.0");
    expect(translate("没有这一条 {p0} {p1}", { p0: 1 })).toBe("没有这一条 1 {p1}");
    setLanguage("zh-CN");
    expect(translate("{p0} 安装指南", { p0: "Codex" })).toBe("Codex 安装指南");
    expect(translateIn("choice", "关闭")).toBe("关闭");
  });

  it("tells the same word apart by where it stands", () => {
    expect(translate("关闭")).toBe("Close");
    expect(translateIn("choice", "关闭")).toBe("Off");
  });
});

describe("displayMessage and errorText", () => {
  it.each([
    ["a known shell message", "请求无效。", "The request is invalid."],
    ["an unknown Chinese message", "本地核心暂时不可用，请重新启动应用。", UNTRANSLATED],
    ["an English message", "Unsupported web link", "Unsupported web link"],
  ])("shows %s in English", (_, message, shown) => {
    expect(displayMessage(message)).toBe(shown);
  });

  it("shows every message as it came in Chinese", () => {
    setLanguage("zh-CN");
    expect(displayMessage("本地核心暂时不可用，请重新启动应用。")).toBe("本地核心暂时不可用，请重新启动应用。");
  });

  it("shows a card's label in English when the table knows it, and a name from the user's file as it is", () => {
    expect(displayLabel("Claude 官方登录")).toBe("Official Claude sign-in");
    expect(displayLabel("我的团队网关")).toBe("我的团队网关");
    expect(displayLabel("api.example.com")).toBe("api.example.com");
    setLanguage("zh-CN");
    expect(displayLabel("Claude 官方登录")).toBe("Claude 官方登录");
  });

  it("takes the message of what was thrown, or a fixed text", () => {
    expect(errorText({ code: "X", message: "m", retryable: false })).toBe("m");
    expect(errorText(new Error("boom"))).toBe("boom");
    expect(errorText("text")).toBe("The operation did not complete. Please retry.");
    expect(errorText(null)).toBe("The operation did not complete. Please retry.");
  });
});

// Every Chinese text the page can show, and every message of the shell, has its English form.
describe("the English table covers", () => {
  const LITERAL = /"((?:[^"\\\n]|\\.)*)"/g;
  const CHINESE = /[\u3400-\u9fff]/;
  const files = (folder: string, pattern: RegExp): string[] =>
    readdirSync(folder).flatMap((name) => {
      const path = join(folder, name);
      return statSync(path).isDirectory() ? files(path, pattern) : pattern.test(name) ? [path] : [];
    });
  const unescape = (body: string): string => {
    try {
      return JSON.parse(`"${body}"`) as string;
    } catch {
      return body;
    }
  };
  const chineseLiterals = (paths: string[]): string[] => {
    const found = new Set<string>();
    for (const path of paths) {
      for (const match of readFileSync(path, "utf8").matchAll(LITERAL)) {
        if (CHINESE.test(match[1])) found.add(unescape(match[1]));
      }
    }
    return [...found];
  };

  // Shown as they are in both languages.
  const SAME_IN_BOTH = new Set(["中文"]);
  // Messages the page deliberately shows through the fixed English sentence instead.
  const GENERIC_IN_ENGLISH = new Set(["本地核心暂时不可用，请重新启动应用。"]);

  it("every text of the page", () => {
    const page = files(join(__dirname, "../src"), /\.tsx?$/).filter((path) => !path.endsWith("english.ts"));
    const missing = chineseLiterals(page).filter((text) => !(text in ENGLISH) && !SAME_IN_BOTH.has(text));
    expect(missing).toEqual([]);
  });

  it("every message the shell can send", () => {
    const shell = files(join(__dirname, "../../src"), /\.(cpp|hpp)$/);
    const messages = chineseLiterals(shell).filter((text) => text.endsWith("。"));
    expect(messages.length).toBeGreaterThan(0);
    const missing = messages.filter((text) => !(text in ENGLISH) && !GENERIC_IN_ENGLISH.has(text));
    expect(missing, "add these to web/src/i18n/english.ts").toEqual([]);
  });

  it("no entry loses a placeholder", () => {
    const placeholders = (text: string) => (text.match(/\{p\d+\}/g) ?? []).sort().join();
    const broken = Object.entries(ENGLISH).filter(([source, english]) => placeholders(source.split("\u0004").pop()!) !== placeholders(english));
    expect(broken).toEqual([]);
  });
});
