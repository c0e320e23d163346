import { afterEach, describe, expect, it } from "vitest";
import { compactTokens, downloadPercent, groupInteger } from "../src/format/numbers";
import { localDateTime, period } from "../src/format/time";
import { pathOfRoute, routeFromHash } from "../src/state/routes";

describe("routes", () => {
  it.each([
    ["", "home"],
    ["#", "home"],
    ["#/home", "home"],
    ["#/settings", "settings"],
    ["#settings", "settings"],
    ["#/agents/codex", "codex"],
    ["#/agents/claude-code", "claude_code"],
    ["#/agents/deepseek-harness", "deepseek_harness"],
    ["#/agents/claude-desktop", "claude_desktop"],
    ["#/agents/workbuddy", "workbuddy"],
    ["#/agents/opencode", "opencode"],
    ["#/agents/nothing", "home"],
    ["#//settings", "home"],
    ["#/profiles", "home"],
    ["#/Settings", "home"],
  ])("%s -> %s", (hash, route) => {
    expect(routeFromHash(hash)).toBe(route);
  });

  it("gives every route a path that reads back as the same route", () => {
    for (const route of ["home", "settings", "codex", "claude_code", "deepseek_harness", "claude_desktop"] as const) {
      expect(routeFromHash(`#${pathOfRoute(route)}`)).toBe(route);
    }
    expect(pathOfRoute("claude_code")).toBe("/agents/claude-code");
  });
});

describe("token counts", () => {
  it.each([
    ["0", "0"],
    ["999", "999"],
    ["1000", "1K"],
    ["1005", "1.01K"],
    ["1234", "1.23K"],
    ["1500", "1.5K"],
    ["999999", "1M"],
    ["1999999", "2M"],
    ["999994999", "999.99M"],
    ["999995000", "1B"],
    ["12345678901234", "12,345.68B"],
    ["340282366920938463463374607431768211455", "340,282,366,920,938,463,463,374,607,431.77B"],
  ])("%s -> %s", (digits, shown) => {
    expect(compactTokens(digits, "en")).toBe(shown);
  });

  it("groups integers of any length and sign", () => {
    expect(groupInteger("123456789012345678901234567890", "zh-CN")).toBe("123,456,789,012,345,678,901,234,567,890");
    expect(groupInteger("-5", "en")).toBe("-5");
    expect(groupInteger("1.5", "en")).toBe("1.5");
  });
});

describe("download percentage", () => {
  it.each([
    [0, 100, 0],
    [1, 200, 1], // 0.5 % rounds up
    [994, 1000, 99],
    [995, 1000, 100],
    [150, 100, 100],
    [5, 0, null], // a total of 0 is unknown
    [5, null, null],
  ])("%d of %s -> %s", (downloaded, total, percent) => {
    expect(downloadPercent(downloaded, total)).toBe(percent);
  });
});

describe("times", () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });
  it.each([
    ["2026-12-15T20:53:13.042Z", "2026-12-15 20:53:13"],
    ["2026-01-01T00:00:00Z", "2026-01-01 00:00:00"],
    ["2026-12-15T20:53:13.5+00:00", "2026-12-15 20:53:13"],
    ["", ""],
    ["yesterday", "yesterday"],
  ])("%s -> %s in UTC", (text, shown) => {
    process.env.TZ = "UTC";
    expect(localDateTime(text)).toBe(shown);
  });

  it("shows a period only when both ends are known", () => {
    process.env.TZ = "UTC";
    expect(period("2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z")).toBe("2026-01-01 00:00:00 – 2026-01-02 00:00:00");
    expect(period(null, "2026-01-02T00:00:00Z")).toBeNull();
  });
});
