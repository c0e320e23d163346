// Confirmations that depend on the agent: WorkBuddy's configuration is written, Claude Desktop's
// needs a restart, the others are enabled.

import type { AgentId, ProfileKind } from "../contract/enums";

export function switchToast(agentId: AgentId, kind: ProfileKind): string {
  if (kind === "site") {
    if (agentId === "claude_desktop") return "配置已写入。请完全退出并重新打开 Claude Desktop。";
    if (agentId === "workbuddy") return "模型配置已写入。请在 WorkBuddy 会话中选择 Velquor 模型。";
    return "本站配置已启用。请在 Agent 中新建会话以使用新配置。";
  }
  if (agentId === "claude_desktop") return "原有配置已恢复。请完全退出并重新打开 Claude Desktop。";
  if (agentId === "workbuddy") return "原有模型配置已恢复。请在 WorkBuddy 中重新选择模型。";
  return "原有配置已恢复。请在 Agent 中新建会话。";
}

export function savedToast(agentId: AgentId, activate: boolean): string {
  if (!activate) return "本站配置已保存。";
  if (agentId === "claude_desktop") return "配置已写入。请完全退出并重新打开 Claude Desktop。";
  if (agentId === "workbuddy") return "模型配置已写入。请在 WorkBuddy 会话中选择 Velquor 模型。";
  return "本站配置已启用，原配置已保留。";
}
