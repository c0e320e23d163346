// The view state of the application: one instance, as long as the page lives. Every fact in it
// comes from a command reply.

import type { AgentId, ProfileKind } from "../contract/enums";
import type * as R from "../contract/records";
import { DEFAULT_SETTINGS } from "../client/commands";
import type { Language } from "../i18n/language";
import type { Route } from "./routes";

export interface VersionResult {
  pending: boolean;
  report: R.AgentVersionStatus | null;
  error: string | null;
}

export interface AgentUpdateResult {
  busy: boolean;
  report: R.AgentUpdateCheck | null;
  error: string | null;
}

export interface AppUpdateState {
  report: R.AppUpdateCheck | null;
  busy: "check" | "install" | null;
  error: string | null;
  progress: R.UpdateProgress | null;
}

export type DialogType = "edit" | "note" | "files";

export interface OpenDialog {
  type: DialogType;
  card: R.ProfileCard;
  kind: ProfileKind;
}

// A message for the banner or a dialog: the text as raised (shown through displayMessage) and,
// for a call the shell refused outright, what the shell said.
export interface Problem {
  message: string;
  detail?: string;
}

export interface AppState {
  language: Language;
  route: Route;
  bootstrap: R.Bootstrap | null;
  settings: R.Settings;
  cards: R.ProfileCard[];
  loading: boolean;
  scanning: boolean;
  busyAgent: AgentId | null;
  launchingAgent: AgentId | null;
  dialog: OpenDialog | null;
  installGuide: AgentId | null;
  savingSettings: boolean;
  error: Problem | null;
  toast: string | null;
  versions: Partial<Record<AgentId, VersionResult>>;
  agentUpdates: Partial<Record<AgentId, AgentUpdateResult>>;
  appUpdate: AppUpdateState;
  exporting: boolean;
}

export function initialState(route: Route): AppState {
  return {
    language: "en",
    route,
    bootstrap: null,
    settings: { ...DEFAULT_SETTINGS },
    cards: [],
    loading: true,
    scanning: false,
    busyAgent: null,
    launchingAgent: null,
    dialog: null,
    installGuide: null,
    savingSettings: false,
    error: null,
    toast: null,
    versions: {},
    agentUpdates: {},
    appUpdate: { report: null, busy: null, error: null, progress: null },
    exporting: false,
  };
}
