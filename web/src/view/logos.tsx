// Our own simple marks for the product and the tools. They are drawn inline, in the page's own
// markup: an image file arrives only after the window's first frame, and every image that lands
// then repaints most of the window once more before the page is complete.

import type { JSX } from "preact";
import type { AgentId } from "../contract/enums";

export type MarkName = "velquor" | "codex" | "claude" | "opencode" | "deepseek" | "workbuddy" | "original";

const WHITE = "#fff";

// Each mark: a rounded square in its colour with a white figure on it (64 by 64 units).
const MARKS: Record<MarkName, { ground: string; figure: () => JSX.Element }> = {
  velquor: { ground: "#3b4cca", figure: () => <path d="M16 18h9l7 18 7-18h9L36 46h-8z" fill={WHITE} /> },
  codex: {
    ground: "#1f2328",
    figure: () => (
      <path d="M26 20 14 32l12 12M38 20l12 12-12 12" fill="none" stroke={WHITE} stroke-width="5"
        stroke-linecap="round" stroke-linejoin="round" />
    ),
  },
  claude: {
    ground: "#c8693f",
    figure: () => (
      <path d="M32 14v36M14 32h36M19 19l26 26M45 19 19 45" stroke={WHITE} stroke-width="5" stroke-linecap="round" />
    ),
  },
  opencode: {
    ground: "#2b2b2b",
    figure: () => (
      <path d="M24 18h-8v28h8M40 18h8v28h-8" fill="none" stroke={WHITE} stroke-width="5" stroke-linejoin="round" />
    ),
  },
  deepseek: {
    ground: "#2f6fd6",
    figure: () => (
      <g>
        <path d="M12 36c6-8 12-8 18 0s12 8 22-2" fill="none" stroke={WHITE} stroke-width="5" stroke-linecap="round" />
        <circle cx="44" cy="22" r="4" fill={WHITE} />
      </g>
    ),
  },
  workbuddy: {
    ground: "#14917d",
    figure: () => (
      <g>
        <circle cx="23" cy="26" r="4.5" fill={WHITE} />
        <circle cx="41" cy="26" r="4.5" fill={WHITE} />
        <path d="M20 38c6 7 18 7 24 0" fill="none" stroke={WHITE} stroke-width="5" stroke-linecap="round" />
      </g>
    ),
  },
  original: { ground: "#8a94a6", figure: () => <path d="M14 22h14l4 5h18v19H14z" fill={WHITE} /> },
};

export const AGENT_MARKS: Record<AgentId, MarkName> = {
  codex: "codex",
  claude_code: "claude",
  opencode: "opencode",
  deepseek_harness: "deepseek",
  workbuddy: "workbuddy",
  claude_desktop: "claude",
};

// A decorative mark: the name beside it says what it stands for.
export function Logo({ mark, class: className }: { mark: MarkName; class: string }) {
  const { ground, figure } = MARKS[mark];
  return (
    <svg class={className} viewBox="0 0 64 64" aria-hidden="true" focusable="false">
      <rect width="64" height="64" rx="14" fill={ground} />
      {figure()}
    </svg>
  );
}
