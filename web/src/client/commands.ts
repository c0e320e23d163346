// The page's one gateway to the shell: one method per command it sends. In browser mode (no
// shell) nothing is sent and each method answers as a read-only preview would.

import { z } from "zod";
import { API_ORIGIN, USAGE_ENDPOINT } from "../config";
import { AGENT_IDS, AGENT_NAMES, type AgentId, type ProfileKind, type WorkbuddyPlatform } from "../contract/enums";
import * as R from "../contract/records";
import { currentBridge, mode as loadedMode, type Mode } from "./bridge";
import { DESKTOP_REQUIRED, REVISION_CONFLICT, raise } from "./errors";
import { invokeCommand } from "./invoke";
import { officialPage } from "./official_pages";

export const DEFAULT_SETTINGS: R.Settings = {
  revision: 0,
  scanOnStartup: true,
  rememberPage: true,
  lastRoute: "/home",
  locale: "en",
  inferenceBaseUrl: API_ORIGIN,
  defaultModel: "gpt-6-astra",
};

export const DEFAULT_SITE_STATUS: R.SiteStatus = {
  configured: true,
  siteId: "velquor",
  apiOrigin: API_ORIGIN,
  usageEndpoint: USAGE_ENDPOINT as R.SiteStatus["usageEndpoint"],
  credentialGeneration: 0,
  credentialState: "missing",
  maskedKey: null,
  usage: null,
  error: null,
};

export function placeholderAgents(): R.AgentScan[] {
  return AGENT_IDS.map((agentId) => ({
    agentId,
    name: AGENT_NAMES[agentId],
    executable: { status: "not_found", path: null, version: null },
    configStatus: "not_scanned",
    sources: [],
    error: null,
    environment: { os: "unknown", arch: "unknown", label: "浏览器预览" },
  }));
}

export type SettingsPatch = Partial<Omit<R.Settings, "revision">>;

const nullReply = z.null();
const textUrl = z.string().refine((text) => URL.canParse(text));

// Only plain web addresses leave the page; anything else fails before a command is sent.
export function checkWebLink(url: string): void {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    throw new Error("Unsupported web link");
  }
  if ((parsed.protocol !== "https:" && parsed.protocol !== "http:") || parsed.username || parsed.password) {
    throw new Error("Unsupported web link");
  }
}

function openInBrowser(url: string): void {
  window.open(url, "_blank", "noopener,noreferrer");
}

export function createCommandClient(mode: Mode) {
  const desktop = mode === "desktop";
  let browserSettings: R.Settings = { ...DEFAULT_SETTINGS };

  function send<T>(command: string, payload: Record<string, unknown>, schema: z.ZodType<T>, extra?: Record<string, unknown>) {
    if (!desktop) return Promise.reject({ ...DESKTOP_REQUIRED });
    return invokeCommand(command, payload, schema, extra);
  }

  return {
    mode,
    bootstrap: (): Promise<R.Bootstrap> =>
      desktop
        ? invokeCommand("app_bootstrap", {}, R.bootstrap)
        : Promise.resolve({
            appVersion: "0.0.9",
            contractVersion: "0.2.0-draft.1",
            agents: placeholderAgents(),
            settings: { ...browserSettings },
            site: { ...DEFAULT_SITE_STATUS },
          }),
    scan: (): Promise<R.AgentScan[]> =>
      desktop ? invokeCommand("agents_scan", {}, z.array(R.agentScan)) : Promise.resolve(placeholderAgents()),
    profiles: (): Promise<R.ProfileCard[]> =>
      desktop ? invokeCommand("profiles_get", {}, z.array(R.profileCard)) : Promise.resolve([]),
    profileDraft: (agentId: AgentId, revision: string) =>
      send("profile_read_draft", { agentId, revision }, R.profileDraft),
    saveProfile: (
      agentId: AgentId,
      revision: string,
      key: string,
      model: string,
      activate: boolean,
      advanced: Record<string, R.AdvancedValue>,
    ) => {
      const payload: Record<string, unknown> = { agentId, revision, key, model, activate };
      if (Object.keys(advanced).length > 0) payload.advanced = advanced;
      return send("profile_save", payload, R.profileCard);
    },
    switchProfile: (agentId: AgentId, revision: string, kind: ProfileKind) =>
      send("profile_switch", { agentId, revision, kind }, R.profileCard),
    profileNote: (agentId: AgentId, revision: string, kind: ProfileKind, note: string) =>
      send("profile_note", { agentId, revision, kind, note }, R.profileCard),
    profileDocuments: (agentId: AgentId, revision: string, kind: ProfileKind) =>
      send("profile_documents", { agentId, revision, kind }, z.array(R.profileDocument)),
    profileUsage: (agentId: AgentId, revision: string) => send("profile_usage", { agentId, revision }, R.profileCard),
    profileTest: (agentId: AgentId, revision: string, key: string, model: string) =>
      send("profile_test", { agentId, revision, key, model }, R.probeResult),
    migrateProfileBackup: (agentId: AgentId, revision: string) =>
      send("profile_migrate_backup", { agentId, revision }, R.profileCard),
    siteStatus: () => send("site_get_status", {}, R.siteStatus),
    saveSiteKey: (key: string, expectedGeneration: number, saveUnverified: boolean) =>
      send("site_save_key", { key, expectedGeneration, saveUnverified }, R.siteStatus),
    refreshSiteBalance: (expectedGeneration: number) =>
      send("site_refresh_balance", { expectedGeneration }, R.siteStatus),
    removeSiteKey: (expectedGeneration: number) => send("site_remove_key", { expectedGeneration }, R.siteStatus),
    launchAgent: (agentId: AgentId) => send("agent_launch", { agentId }, R.launchResult),
    probeVersion: (agentId: AgentId) => send("agent_probe_version", { agentId }, R.agentVersionStatus),
    checkAgentUpdate: (agentId: AgentId) => send("agent_check_update", { agentId }, R.agentUpdateCheck),
    checkAppUpdate: () => send("app_check_update", {}, R.appUpdateCheck),
    installAppUpdate: (version: string, onProgress: (progress: R.UpdateProgress) => void) => {
      if (!desktop) return Promise.reject({ ...DESKTOP_REQUIRED });
      const bridge = currentBridge();
      const channel = bridge
        ? new bridge.Channel<unknown>((message) => {
            const parsed = R.updateProgress.safeParse(message);
            if (parsed.success) onProgress(parsed.data);
          })
        : undefined;
      return invokeCommand("app_install_update", { version }, nullReply, { onProgress: channel });
    },
    openWebLink: async (url: string): Promise<null> => {
      checkWebLink(url);
      if (desktop) return invokeCommand("web_link_open", { url }, nullReply);
      openInBrowser(url);
      return null;
    },
    openOfficial: async (destination: AgentId | "velquor"): Promise<null> => {
      if (desktop) return invokeCommand("official_link_open", { destination }, nullReply);
      openInBrowser(officialPage(destination));
      return null;
    },
    workbuddyDownloadUrl: (platform: WorkbuddyPlatform) => send("workbuddy_download_url", { platform }, textUrl),
    updateSettings: async (expectedRevision: number, patch: SettingsPatch): Promise<R.Settings> => {
      if (desktop) return invokeCommand("settings_update", { expectedRevision, patch }, R.settings);
      if (expectedRevision !== browserSettings.revision) raise(REVISION_CONFLICT);
      browserSettings = { ...browserSettings, ...patch, revision: browserSettings.revision + 1 };
      return { ...browserSettings };
    },
    exportDiagnostics: () => send("diagnostics_export", {}, z.boolean()),
  };
}

export type CommandClient = ReturnType<typeof createCommandClient>;

export const commandClient: CommandClient = createCommandClient(loadedMode);
