import { useState } from "preact/hooks";
import { CLI_PACKAGES, DESKTOP_DOWNLOADS, installCommand, recommended, type Download } from "../../client/downloads";
import { AGENT_NAMES, type AgentId } from "../../contract/enums";
import { displayMessage, t } from "../../i18n/language";
import type { Problem } from "../../state/app_state";
import { problemOf } from "../../state/controller";
import { useController } from "../context";
import { useAgents } from "../pages/HomePage";
import { DialogError, DialogFrame } from "./DialogFrame";
import { useMounted } from "./useMounted";

export function InstallGuide({ agentId, onClose }: { agentId: AgentId; onClose: () => void }) {
  const controller = useController();
  const mounted = useMounted();
  const environment = useAgents().find((agent) => agent.agentId === agentId)?.environment;
  const [opening, setOpening] = useState(false);
  const [copied, setCopied] = useState(false);
  const [error, setError] = useState<Problem | null>(null);
  const table = DESKTOP_DOWNLOADS[agentId];
  const pkg = CLI_PACKAGES[agentId];
  const os = environment?.os ?? "";
  const arch = environment?.arch ?? "";

  const open = async (find: () => Promise<string>) => {
    setOpening(true);
    setError(null);
    try {
      await controller.client.openWebLink(await find());
    } catch (failure) {
      if (mounted.current) setError(problemOf(failure));
    } finally {
      if (mounted.current) setOpening(false);
    }
  };

  const download = (entry: Download) =>
    open(async () => (entry.platform ? controller.client.workbuddyDownloadUrl(entry.platform) : (entry.url ?? "")));

  const copy = async (text: string) => {
    try {
      await navigator.clipboard.writeText(text);
      if (mounted.current) setCopied(true);
    } catch {
      if (mounted.current) setError({ message: "无法访问剪贴板，请选中文本复制。" });
    }
  };

  const official = async () => {
    setError(null);
    try {
      await controller.client.openOfficial(agentId);
    } catch (failure) {
      if (mounted.current) setError(problemOf(failure));
    }
  };

  return (
    <DialogFrame
      testid="dialog-install"
      title={t("{p0} 安装指南", { p0: AGENT_NAMES[agentId] })}
      description={t("选择安装方式，完成后回到这里重新检测。")}
      busy={opening}
      onClose={onClose}
    >
      {table && (
        <section class="guide-section">
          <h3>{t(table.title)}</h3>
          <p class="help">{t(table.description)}</p>
          <div class="downloads">
            {table.downloads.map((entry, index) => {
              const mine = recommended(entry, os, arch);
              return (
                <button
                  type="button"
                  key={entry.label}
                  class={`button${mine ? " primary" : ""}`}
                  data-testid={`install-download-${index}`}
                  data-recommended={mine ? "true" : "false"}
                  disabled={opening}
                  onClick={() => void download(entry)}
                >
                  {t(entry.label)} · {entry.format}
                  {mine ? ` · ${t("适用于本机")}` : ""}
                </button>
              );
            })}
          </div>
          {opening && <p role="status">{t("正在打开下载链接…")}</p>}
          {agentId === "deepseek_harness" && os === "macos" && arch === "x86_64" && (
            <p class="help">{t("官方暂未提供 Intel Mac 桌面包，可使用下方 CLI 安装命令。")}</p>
          )}
          <div class="row">
            <button type="button" class="button" data-testid="install-source" disabled={opening} onClick={() => void open(async () => table.sourcePage)}>
              {t("下载来源")}
            </button>
            {table.checksumsPage && (
              <button
                type="button"
                class="button"
                data-testid="install-checksums"
                disabled={opening}
                onClick={() => void open(async () => table.checksumsPage!)}
              >
                {t("校验文件")}
              </button>
            )}
          </div>
        </section>
      )}
      {pkg && (
        <section class="guide-section">
          <h3>{t("国内镜像 · CLI")}</h3>
          <p class="help">{t("使用 npmmirror 安装官方 npm 包，仅本次命令使用镜像。需先安装 Node.js（含 npm）。")}</p>
          {agentId === "deepseek_harness" && <p class="help">{t("DeepSeek Harness CLI 需要 Node.js 24.9 或更新版本。")}</p>}
          {agentId === "claude_code" && <p class="help">{t("当前 Claude Code npm 包需要 Node.js 22 或更新版本。")}</p>}
          <pre class="command" tabIndex={0}>
            <code data-testid="install-command">{installCommand(pkg)}</code>
          </pre>
          <button type="button" class="button" data-testid="install-copy" onClick={() => void copy(installCommand(pkg))}>
            {copied ? t("已复制") : t("复制安装命令")}
          </button>
          <p class="help">{t("在终端或 PowerShell 中粘贴运行。镜像可能有同步延迟，部分依赖仍需访问官方服务。")}</p>
        </section>
      )}
      <section class="guide-section">
        <h3>{t("官方安装入口")}</h3>
        <button type="button" class="button primary" data-testid="install-official" onClick={() => void official()}>
          {t("前往官方安装")}
        </button>
      </section>
      <DialogError message={error ? displayMessage(error.message) : null} detail={error?.detail} />
    </DialogFrame>
  );
}
