// Our own simple marks for the product and the tools. OpenCode's travels inside the script as a
// data address; the others are files beside the bundle.

import type { AgentId } from "../contract/enums";
import claude from "../assets/logos/claude.svg";
import codex from "../assets/logos/codex.svg";
import deepseek from "../assets/logos/deepseek.svg";
import original from "../assets/logos/original.svg";
import velquor from "../assets/logos/velquor.svg";
import workbuddy from "../assets/logos/workbuddy.svg";

const opencode =
  "data:image/svg+xml," +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><rect width="64" height="64" rx="14" fill="#2b2b2b"/>' +
      '<path d="M24 18h-8v28h8M40 18h8v28h-8" fill="none" stroke="#fff" stroke-width="5" stroke-linejoin="round"/></svg>',
  );

export const PRODUCT_LOGO = velquor;
export const ORIGINAL_LOGO = original;

export const AGENT_LOGOS: Record<AgentId, string> = {
  codex,
  claude_code: claude,
  opencode,
  deepseek_harness: deepseek,
  workbuddy,
  claude_desktop: claude,
};
