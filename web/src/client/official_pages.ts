// Pages that browser mode opens for `openOfficial` (the desktop build asks the shell, which holds
// its own list). Public addresses of the vendors and of the product.

import type { AgentId } from "../contract/enums";

const OFFICIAL_PAGES: Record<AgentId | "velquor", string> = {
  velquor: "https://velquor.com",
  codex: "https://openai.com/codex",
  claude_code: "https://www.anthropic.com/claude-code",
  opencode: "https://opencode.ai",
  deepseek_harness: "https://www.deepseek.com",
  workbuddy: "https://www.workbuddy.cn",
  claude_desktop: "https://claude.ai/download",
};

export function officialPage(destination: AgentId | "velquor"): string {
  return OFFICIAL_PAGES[destination];
}
