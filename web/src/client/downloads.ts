// Where each tool's installers come from: desktop downloads (a community mirror of the official
// installers for Codex and Claude Desktop, the vendors' own services for the others) and the
// command-line packages installed from the npm mirror. These are configuration values.

import type { AgentId, WorkbuddyPlatform } from "../contract/enums";

export interface Download {
  label: string;
  os: "macos" | "windows";
  arch: "aarch64" | "x86_64" | "universal";
  format: "DMG" | "MSIX" | "EXE";
  url?: string;
  platform?: WorkbuddyPlatform;
}

export interface DesktopDownloads {
  title: string;
  description: string;
  sourcePage: string;
  checksumsPage?: string;
  downloads: Download[];
}

const MIRROR = "https://agentsmirror.com";

export const NPM_MIRROR_REGISTRY = "https://registry.npmmirror.com";

export const DESKTOP_DOWNLOADS: Partial<Record<AgentId, DesktopDownloads>> = {
  codex: {
    title: "国内加速 · 社区镜像",
    description: "AgentsMirror 提供官方安装包镜像，适合国内网络；也可使用官方入口。",
    sourcePage: `${MIRROR}/codex`,
    checksumsPage: `${MIRROR}/codex/checksums`,
    downloads: [
      { label: "macOS · Apple Silicon", os: "macos", arch: "aarch64", format: "DMG", url: `${MIRROR}/codex/latest/codex-macos-arm64.dmg` },
      { label: "macOS · Intel", os: "macos", arch: "x86_64", format: "DMG", url: `${MIRROR}/codex/latest/codex-macos-x64.dmg` },
      { label: "Windows · x64", os: "windows", arch: "x86_64", format: "MSIX", url: `${MIRROR}/codex/latest/codex-windows-x64.msix` },
      { label: "Windows · ARM64", os: "windows", arch: "aarch64", format: "MSIX", url: `${MIRROR}/codex/latest/codex-windows-arm64.msix` },
    ],
  },
  claude_desktop: {
    title: "国内加速 · 社区镜像",
    description: "AgentsMirror 提供官方安装包镜像。Windows 使用完整 MSIX 安装包，macOS 使用通用 DMG。",
    sourcePage: `${MIRROR}/claude-desktop`,
    checksumsPage: `${MIRROR}/claude-desktop/checksums`,
    downloads: [
      { label: "macOS · 通用", os: "macos", arch: "universal", format: "DMG", url: `${MIRROR}/claude-desktop/latest/claude-macos-universal.dmg` },
      { label: "Windows · x64", os: "windows", arch: "x86_64", format: "MSIX", url: `${MIRROR}/claude-desktop/latest/claude-windows-x64.msix` },
      { label: "Windows · ARM64", os: "windows", arch: "aarch64", format: "MSIX", url: `${MIRROR}/claude-desktop/latest/claude-windows-arm64.msix` },
    ],
  },
  opencode: {
    title: "桌面安装包 · 官方直连",
    description: "暂未找到可核验的国内桌面镜像，以下使用 OpenCode 官方下载服务。",
    sourcePage: "https://opencode.ai/download",
    downloads: [
      { label: "macOS · Apple Silicon", os: "macos", arch: "aarch64", format: "DMG", url: "https://opencode.ai/download/desktop/mac-arm64" },
      { label: "macOS · Intel", os: "macos", arch: "x86_64", format: "DMG", url: "https://opencode.ai/download/desktop/mac-x64" },
      { label: "Windows · x64", os: "windows", arch: "x86_64", format: "EXE", url: "https://opencode.ai/download/desktop/win-x64" },
      { label: "Windows · ARM64", os: "windows", arch: "aarch64", format: "EXE", url: "https://opencode.ai/download/desktop/win-arm64" },
    ],
  },
  deepseek_harness: {
    title: "国内官方桌面下载",
    description: "从 DeepSeek 官方国内下载服务获取桌面安装包。目前提供 macOS Apple Silicon 和 Windows x64。",
    sourcePage: "https://www.deepseek.com/download",
    downloads: [
      { label: "macOS · Apple Silicon", os: "macos", arch: "aarch64", format: "DMG", url: "https://download.deepseek.com/harness/latest/mac-arm64" },
      { label: "Windows · x64", os: "windows", arch: "x86_64", format: "EXE", url: "https://download.deepseek.com/harness/latest/win-x64" },
    ],
  },
  workbuddy: {
    title: "国内官方桌面下载",
    description: "点击后获取 WorkBuddy 国内官网的最新安装包，由浏览器下载。",
    sourcePage: "https://www.workbuddy.cn/download",
    downloads: [
      { label: "macOS · Apple Silicon", os: "macos", arch: "aarch64", format: "DMG", platform: "mac-arm64" },
      { label: "macOS · Intel", os: "macos", arch: "x86_64", format: "DMG", platform: "mac-x64" },
      { label: "Windows · x64", os: "windows", arch: "x86_64", format: "EXE", platform: "win-x64" },
    ],
  },
};

export const CLI_PACKAGES: Partial<Record<AgentId, string>> = {
  codex: "@openai/codex",
  claude_code: "@anthropic-ai/claude-code",
  opencode: "@opencode/cli",
  deepseek_harness: "@deepseek-ai/dsh",
};

export function installCommand(pkg: string): string {
  return `npm install -g ${pkg}@latest --registry=${NPM_MIRROR_REGISTRY}`;
}

export function recommended(download: Download, os: string, arch: string): boolean {
  return download.os === os && (download.arch === "universal" || download.arch === arch);
}
