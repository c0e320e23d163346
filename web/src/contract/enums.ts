// The closed sets of texts that cross the command boundary.

export const AGENT_IDS = ["codex", "claude_code", "opencode", "deepseek_harness", "workbuddy", "claude_desktop"] as const;
export type AgentId = (typeof AGENT_IDS)[number];

export const AGENT_NAMES: Record<AgentId, string> = {
  codex: "Codex",
  claude_code: "Claude Code",
  opencode: "OpenCode",
  deepseek_harness: "DeepSeek Harness",
  workbuddy: "WorkBuddy",
  claude_desktop: "Claude Desktop",
};

export const PROFILE_KINDS = ["site", "original"] as const;
export type ProfileKind = (typeof PROFILE_KINDS)[number];

export const WORKBUDDY_PLATFORMS = ["mac-arm64", "mac-x64", "win-x64"] as const;
export type WorkbuddyPlatform = (typeof WORKBUDDY_PLATFORMS)[number];

export const CONFIG_STATUSES = ["found", "not_found", "error", "not_scanned"] as const;
export const EXECUTABLE_STATUSES = ["found", "not_found"] as const;
export const CREDENTIAL_STATES = ["missing", "saved_unverified", "verified", "invalid", "vault_unavailable"] as const;
export const VERSION_PROBE_STATUSES = ["success", "not_installed", "installed_unknown", "failed"] as const;
export const AGENT_EDITIONS = ["desktop", "cli"] as const;
export const LAUNCH_MODES = ["desktop", "cli"] as const;
export const PROBE_STATUSES = ["reachable", "model_ok", "failed"] as const;
export const AGENT_UPDATE_STATUSES = ["available", "current", "not_installed", "local_newer"] as const;
export const APP_UPDATE_STATUSES = ["available", "current", "not_configured"] as const;
export const UPDATE_STAGES = ["downloading", "installing"] as const;
export function isAgentId(value: string): value is AgentId {
  return (AGENT_IDS as readonly string[]).includes(value);
}
