// Schemas of every record a command replies with, field for field as the shell writes them. A
// reply that breaks one is refused as CONTRACT_INVALID, so nothing malformed reaches the view.
// Where the page relies on more than the plain type (fixed addresses, integer texts, ranges), the
// schema says so.

import { z } from "zod";
import { API_ORIGIN } from "../config";
import * as E from "./enums";

const integer = z.number().int().nonnegative();
const signedIntegerText = z.string().regex(/^-?\d+$/);
const digitsText = z.string().regex(/^\d+$/);

export const appError = z.object({ code: z.string(), message: z.string(), retryable: z.boolean() });

export const executableInfo = z.object({
  status: z.enum(E.EXECUTABLE_STATUSES),
  path: z.string().nullable(),
  version: z.string().nullable(),
});

export const environmentInfo = z.object({ os: z.string(), arch: z.string(), label: z.string() });

export const sourceSummary = z.object({
  provider: z.string().nullable(),
  baseUrl: z.string().nullable(),
  model: z.string().nullable(),
  credentialSource: z.string(),
});

export const configSource = z.object({
  sourceId: z.string(),
  path: z.string(),
  scope: z.string(),
  schemaFamily: z.string(),
  contentHash: z.string(),
  readAt: z.string(),
  format: z.string(),
  summary: sourceSummary,
  warnings: z.array(z.string()),
});

export const agentScan = z.object({
  agentId: z.enum(E.AGENT_IDS),
  name: z.string(),
  executable: executableInfo,
  configStatus: z.enum(E.CONFIG_STATUSES),
  sources: z.array(configSource),
  error: appError.nullable(),
  environment: environmentInfo,
});

export const configPreview = z.object({
  sourceId: z.string(),
  contentHash: z.string(),
  text: z.string(),
  format: z.string(),
  warnings: z.array(z.string()),
});

const jsonDocument = z.union([z.record(z.string(), z.unknown()), z.array(z.unknown())]);
const sensitivePaths = z.array(z.array(z.string()));

export const configDocument = z.object({
  sourceId: z.string(),
  contentHash: z.string(),
  path: z.string(),
  format: z.string(),
  schemaFamily: z.string(),
  text: z.string(),
  data: jsonDocument,
  sensitivePaths,
  readAt: z.string(),
});

export const settings = z.object({
  revision: integer,
  scanOnStartup: z.boolean(),
  rememberPage: z.boolean(),
  lastRoute: z.string(),
  locale: z.enum(["en", "zh-CN"]),
  inferenceBaseUrl: z.string(),
  defaultModel: z.string(),
});

export const usageSnapshot = z.object({
  totalAvailable: signedIntegerText,
  totalUsed: signedIntegerText,
  totalGranted: signedIntegerText,
  unlimitedQuota: z.boolean(),
  fetchedAt: z.string(),
  unit: z.literal("raw_quota"),
});

export const tokenUsage = z.object({
  inputTokens: digitsText,
  outputTokens: digitsText,
  totalTokens: digitsText,
  requestCount: z.number().int().min(0).max(1000),
  recordCount: z.number().int().min(0).max(1000),
  from: z.string().nullable(),
  to: z.string().nullable(),
  fetchedAt: z.string(),
});

// The site status must name this build's own service: a reply about any other is not ours.
export function siteStatusFor(origin: string) {
  return z.object({
    configured: z.literal(true),
    siteId: z.literal("velquor"),
    apiOrigin: z.literal(origin),
    usageEndpoint: z.literal(`${origin}/api/usage/token/`),
    credentialGeneration: integer,
    credentialState: z.enum(E.CREDENTIAL_STATES),
    maskedKey: z.string().nullable(),
    usage: usageSnapshot.nullable(),
    error: appError.nullable(),
  });
}
export const siteStatus = siteStatusFor(API_ORIGIN);

export function bootstrapFor(origin: string) {
  return z.object({
    appVersion: z.string(),
    contractVersion: z.string(),
    agents: z.array(agentScan),
    settings,
    site: siteStatusFor(origin),
  });
}
export const bootstrap = bootstrapFor(API_ORIGIN);

export const agentVersionStatus = z.object({
  agentId: z.enum(E.AGENT_IDS),
  path: z.string().nullable(),
  status: z.enum(E.VERSION_PROBE_STATUSES),
  version: z.string().nullable(),
  checkedAt: z.string(),
  edition: z.enum(E.AGENT_EDITIONS).optional(),
  desktopVersion: z.string().nullable().optional(),
  error: appError.nullable(),
});

export const probeResult = z.object({
  status: z.enum(E.PROBE_STATUSES),
  endpoint: z.string(),
  httpStatus: z.number().int().min(0).max(65535).nullable(),
  durationMs: integer,
  checkedAt: z.string(),
  reply: z.string().nullable(),
  error: appError.nullable(),
});

export const launchResult = z.object({ agentId: z.enum(E.AGENT_IDS), mode: z.enum(E.LAUNCH_MODES) });

export const agentUpdateCheck = z.object({
  currentVersion: z.string().nullable(),
  latestVersion: z.string(),
  status: z.enum(E.AGENT_UPDATE_STATUSES),
  sourceUrl: z.string(),
  checkedAt: z.string(),
});

export const appUpdateCheck = z.object({
  status: z.enum(E.APP_UPDATE_STATUSES),
  version: z.string().nullable(),
  notes: z.string().nullable(),
});

export const originalSummary = z.object({
  name: z.string(),
  baseUrl: z.string().nullable(),
  model: z.string().nullable(),
  loginMode: z.string(),
  backedUp: z.boolean(),
});

export const profileCard = z.object({
  agentId: z.enum(E.AGENT_IDS),
  revision: z.string(),
  model: z.string(),
  hasKey: z.boolean(),
  maskedKey: z.string().nullable(),
  siteNote: z.string(),
  originalNote: z.string(),
  // A text: "site", "external", "original", "none", and "unknown" on the card of an agent whose
  // files could not be read, which must reach the page to show its error.
  active: z.string(),
  original: originalSummary.nullable(),
  files: z.array(z.string()),
  canApply: z.boolean(),
  canRestore: z.boolean(),
  pendingChanges: z.boolean(),
  requiresMigration: z.boolean(),
  applyUnavailable: z.string().nullable(),
  usage: usageSnapshot.nullable(),
  usageError: appError.nullable(),
  tokenUsage: tokenUsage.nullable(),
  tokenUsageError: appError.nullable(),
  error: appError.nullable(),
});

export const advancedValue = z.union([z.string(), z.number(), z.boolean(), z.null()]);

export const profileDraft = z.object({
  advanced: z.record(z.string(), advancedValue),
  key: z.string(),
  model: z.string(),
});

export const profileDocument = z.object({
  path: z.string(),
  format: z.string(),
  text: z.string(),
  data: jsonDocument,
  sensitivePaths,
});

export const updateProgress = z.object({
  stage: z.enum(E.UPDATE_STAGES),
  downloaded: z.number().min(0),
  total: z.number().min(0).nullable(),
});

export type AppError = z.infer<typeof appError>;
export type AgentScan = z.infer<typeof agentScan>;
export type Settings = z.infer<typeof settings>;
export type SiteStatus = z.infer<typeof siteStatus>;
export type Bootstrap = z.infer<typeof bootstrap>;
export type UsageSnapshot = z.infer<typeof usageSnapshot>;
export type TokenUsage = z.infer<typeof tokenUsage>;
export type AgentVersionStatus = z.infer<typeof agentVersionStatus>;
export type ProbeResult = z.infer<typeof probeResult>;
export type LaunchResult = z.infer<typeof launchResult>;
export type AgentUpdateCheck = z.infer<typeof agentUpdateCheck>;
export type AppUpdateCheck = z.infer<typeof appUpdateCheck>;
export type OriginalSummary = z.infer<typeof originalSummary>;
export type ProfileCard = z.infer<typeof profileCard>;
export type AdvancedValue = z.infer<typeof advancedValue>;
export type ProfileDraft = z.infer<typeof profileDraft>;
export type ProfileDocument = z.infer<typeof profileDocument>;
export type UpdateProgress = z.infer<typeof updateProgress>;
