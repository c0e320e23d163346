// Labels that several pages share, already in the current language.

import type { AgentId } from "../contract/enums";
import type * as R from "../contract/records";
import { currentLanguage, displayLabel, t } from "../i18n/language";
import type { VersionResult } from "../state/app_state";
import { groupInteger } from "./numbers";

export function currentConfigLabel(card: R.ProfileCard | undefined): string {
  if (!card) return t("尚未读取");
  if (card.error) return t("读取失败");
  switch (card.active) {
    case "site":
      return "Velquor";
    case "external":
      return t("配置已被外部更改");
    case "original":
      return card.original ? displayLabel(card.original.name) : t("原有配置");
    default:
      return t("尚未配置");
  }
}

export function quotaLabel(card: R.ProfileCard | undefined): string {
  if (card?.usage) return card.usage.unlimitedQuota ? t("不限额") : groupInteger(card.usage.totalAvailable, currentLanguage());
  return card?.hasKey ? t("待查询") : "—";
}

export function versionLabel(result: VersionResult | undefined, scan: R.AgentScan | undefined): string {
  if (result?.pending) return t("正在获取版本…");
  const report = result?.report;
  if (report?.status === "success") return t("版本 {p0}", { p0: report.version ?? "—" });
  if (report?.status === "installed_unknown") return t("已安装，版本未知");
  if (report?.status === "failed" || result?.error) return t("版本获取失败");
  if (report?.status === "not_installed" || (scan && scan.configStatus !== "not_scanned" && scan.executable.status === "not_found")) {
    return t("未安装（常用位置未发现）");
  }
  return t("版本尚未检测");
}

export function isInstalled(scan: R.AgentScan | undefined): boolean {
  return scan?.executable.status === "found";
}

export const AGENT_DESCRIPTIONS: Record<AgentId, string> = {
  codex: "OpenAI 的编程助手",
  claude_code: "Anthropic 的终端编程工具",
  opencode: "开源 AI 编程工具",
  deepseek_harness: "DeepSeek 桌面与终端编程工具",
  workbuddy: "腾讯桌面助手 · 国内版",
  claude_desktop: "Claude 桌面版 · Chat、Cowork 与 Code",
};

// WorkBuddy's configuration is written rather than enabled.
export function byAgent(agentId: AgentId, workbuddy: string, other: string): string {
  return agentId === "workbuddy" ? workbuddy : other;
}
