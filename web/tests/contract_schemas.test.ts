// The reply schemas against the command layer's own golden files.

import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { ZodType } from "zod";
import * as R from "../src/contract/records";

const GOLDEN = join(__dirname, "../../tests/fixtures/contract/results");
const ORIGIN = "https://api.example"; // the origin the golden files name

const SCHEMAS: Record<string, ZodType> = {
  AgentScan: R.agentScan,
  AgentUpdateCheck: R.agentUpdateCheck,
  AgentVersionStatus: R.agentVersionStatus,
  AppError: R.appError,
  AppUpdateCheck: R.appUpdateCheck,
  Bootstrap: R.bootstrapFor(ORIGIN),
  ConfigDocument: R.configDocument,
  ConfigPreview: R.configPreview,
  ConfigSource: R.configSource,
  EnvironmentInfo: R.environmentInfo,
  ExecutableInfo: R.executableInfo,
  LaunchResult: R.launchResult,
  OriginalSummary: R.originalSummary,
  ProbeResult: R.probeResult,
  ProfileCard: R.profileCard,
  ProfileDocument: R.profileDocument,
  ProfileDraft: R.profileDraft,
  Settings: R.settings,
  SiteStatus: R.siteStatusFor(ORIGIN),
  SourceSummary: R.sourceSummary,
  TokenUsage: R.tokenUsage,
  UpdateProgress: R.updateProgress,
  UsageSnapshot: R.usageSnapshot,
};

// The page asks more of these than the writer's golden bytes show.
const BEYOND_SAFE = "a revision beyond 2^53 could not be sent back exactly";
const NO_DOCUMENT = "a document's data is an object or an array";
const REFUSED: Record<string, string> = {
  "ProfileDraft.full.json": "a draft's advanced values are texts, numbers, booleans or null",
  "Settings.json": BEYOND_SAFE,
  "Bootstrap.empty.json": BEYOND_SAFE,
  "Bootstrap.full.json": BEYOND_SAFE,
  "ConfigDocument.empty.json": NO_DOCUMENT,
  "ProfileDocument.empty.json": NO_DOCUMENT,
};

// The refused files with only the refused member changed: everything else must pass.
function mended(name: string, value: Record<string, any>): Record<string, any> {
  if (REFUSED[name] === BEYOND_SAFE) {
    return "settings" in value ? { ...value, settings: { ...value.settings, revision: 9 } } : { ...value, revision: 9 };
  }
  if (REFUSED[name] === NO_DOCUMENT) return { ...value, data: {} };
  return { ...value, advanced: { a: "x", b: 1.5, c: false, d: null } };
}

const golden = (name: string) => JSON.parse(readFileSync(join(GOLDEN, name), "utf8"));
const files = readdirSync(GOLDEN).filter((name) => name.endsWith(".json"));

describe("golden result records", () => {
  it("has a schema for every golden record", () => {
    expect(files.map((name) => name.split(".")[0]).filter((record) => !(record in SCHEMAS))).toEqual([]);
  });

  it.each(files)("%s", (name) => {
    const parsed = SCHEMAS[name.split(".")[0]].safeParse(golden(name));
    expect(parsed.success, REFUSED[name] ?? JSON.stringify(parsed.error?.issues)).toBe(!(name in REFUSED));
    if (name in REFUSED) {
      const again = SCHEMAS[name.split(".")[0]].safeParse(mended(name, golden(name)));
      expect(again.success, JSON.stringify(again.error?.issues)).toBe(true);
    }
  });
});

describe("stricter than plain types", () => {
  const site = golden("SiteStatus.full.json");
  const settings = golden("Settings.json");
  const usage = golden("UsageSnapshot.json");
  const tokens = golden("TokenUsage.full.json");
  const version = golden("AgentVersionStatus.full.json");
  it.each([
    ["a site other than velquor", R.siteStatusFor(ORIGIN), { ...site, siteId: "other" }],
    ["another API origin", R.siteStatus, site],
    ["a usage endpoint off the origin", R.siteStatusFor(ORIGIN), { ...site, usageEndpoint: "https://evil.example/api/usage/token/" }],
    ["a site not configured", R.siteStatusFor(ORIGIN), { ...site, configured: false }],
    ["a locale other than en and zh-CN", R.settings, { ...settings, locale: "fr" }],
    ["a negative revision", R.settings, { ...settings, revision: -1 }],
    ["an amount with a fraction", R.usageSnapshot, { ...usage, totalAvailable: "1.5" }],
    ["another unit", R.usageSnapshot, { ...usage, unit: "usd" }],
    ["a signed token count", R.tokenUsage, { ...tokens, inputTokens: "-1" }],
    ["more than 1000 requests", R.tokenUsage, { ...tokens, requestCount: 1001 }],
    ["a missing member", R.agentVersionStatus, { ...version, error: undefined }],
    ["a document that is a text", R.profileDocument, { ...golden("ProfileDocument.full.json"), data: "text" }],
  ])("refuses %s", (_, schema, value) => {
    expect(schema.safeParse(value).success).toBe(false);
  });

  it("accepts a version report without edition and desktop version", () => {
    const { edition: _e, desktopVersion: _d, ...bare } = version;
    expect(R.agentVersionStatus.safeParse(bare).success).toBe(true);
    expect(R.probeResult.safeParse({ ...golden("ProbeResult.full.json"), httpStatus: null }).success).toBe(true);
  });

  it("accepts the card of an agent whose files could not be read", () => {
    const error = { code: "CONFIG_PARSE_ERROR", message: "JSON 配置格式无效；为保护敏感信息，未返回原始行。", retryable: false };
    const fallback = { ...golden("ProfileCard.empty.json"), revision: "", active: "unknown", files: [], error };
    expect(R.profileCard.safeParse(fallback).success).toBe(true);
  });
});
