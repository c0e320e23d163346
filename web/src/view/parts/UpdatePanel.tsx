import type { AgentId } from "../../contract/enums";
import { downloadPercent } from "../../format/numbers";
import { displayMessage, errorText, t } from "../../i18n/language";
import { useAppState, useController } from "../context";
import { ReleaseNotes } from "./ReleaseNotes";
import { useState } from "preact/hooks";

function statusText(status: string, agentId?: AgentId): string {
  if (agentId === "deepseek_harness" && status === "current") return t("已是当前渠道最新版本。");
  if (agentId === "deepseek_harness" && status === "local_newer") return t("本机版本高于当前渠道版本。");
  switch (status) {
    case "not_configured":
      return t("应用自动更新尚未启用，发布地址确定后开放。");
    case "current":
      return t("已是最新正式版。");
    case "available":
      return t("有新版本可用。");
    case "local_newer":
      return t("本机版本高于最新正式版，无需降级。");
    case "not_installed":
      return t("检测到可安装的最新版本。");
    default:
      return status;
  }
}

export function AppUpdatePanel() {
  const controller = useController();
  const state = useAppState();
  const [linkError, setLinkError] = useState<string | null>(null);
  const update = state.appUpdate;
  const report = update.report;
  const desktop = controller.client.mode === "desktop";
  const installing = update.busy === "install";
  const progress = update.progress;
  const percent = progress && progress.stage === "downloading" ? downloadPercent(progress.downloaded, progress.total) : null;
  const error = update.error ?? linkError;
  return (
    <section class="panel update-panel" data-testid="update-panel-app">
      <div class="panel-head">
        <h3>{t("应用更新")}</h3>
        <button
          type="button"
          class="button"
          data-testid="update-check"
          disabled={update.busy !== null || !desktop}
          onClick={() => {
            setLinkError(null);
            void controller.checkAppUpdate();
          }}
        >
          {update.busy === "check" ? t("检查中…") : t("检查更新")}
        </button>
      </div>
      {report && (
        <p data-testid="update-status" data-status={report.status}>
          {statusText(report.status)}
        </p>
      )}
      {report?.version && <p data-testid="update-version">{t("新版本：{p0}", { p0: report.version })}</p>}
      {report?.notes && (
        <ReleaseNotes
          markdown={report.notes}
          onOpenLink={(url) => {
            controller.client.openWebLink(url).catch((failure: unknown) => setLinkError(errorText(failure)));
          }}
        />
      )}
      {report?.status === "available" && (
        <div class="install">
          <p class="help">{t("安装将校验更新包签名并重启 Velquor。请先保存正在编辑的内容。")}</p>
          <button
            type="button"
            class="button primary"
            data-testid="update-install"
            disabled={update.busy !== null || !desktop}
            onClick={() => void controller.installAppUpdate()}
          >
            {installing ? t("正在下载、校验并安装…") : t("安装更新并重启")}
          </button>
        </div>
      )}
      {installing && (
        <div class="progress" data-testid="update-progress">
          <span>
            {progress?.stage === "installing"
              ? t("正在校验并安装更新…")
              : `${t("正在下载更新…")}${percent !== null ? ` ${percent}%` : ""}`}
          </span>
          {progress?.stage === "installing" || percent === null ? (
            <progress aria-label={t("更新进度")} />
          ) : (
            <progress aria-label={t("更新进度")} max={100} value={percent} />
          )}
        </div>
      )}
      {error && (
        <p class="alert" role="alert" data-testid="update-error">
          {displayMessage(error)}
        </p>
      )}
    </section>
  );
}

export function AgentUpdatePanel({ agentId }: { agentId: AgentId }) {
  const controller = useController();
  const state = useAppState();
  const [linkError, setLinkError] = useState<string | null>(null);
  const result = state.agentUpdates[agentId];
  const report = result?.report ?? null;
  const desktop = controller.client.mode === "desktop";
  const error = result?.error ?? linkError;
  return (
    <section class="panel update-panel" data-testid="update-panel-agent">
      <div class="panel-head">
        <h3>{t("Agent 升级")}</h3>
        <button
          type="button"
          class="button"
          data-testid="update-check"
          disabled={Boolean(result?.busy) || !desktop}
          onClick={() => {
            setLinkError(null);
            void controller.checkAgentUpdate(agentId);
          }}
        >
          {result?.busy ? t("检查中…") : t("检查更新")}
        </button>
      </div>
      {report && (
        <>
          <p data-testid="update-status" data-status={report.status}>
            {statusText(report.status, agentId)}
          </p>
          <p data-testid="update-versions">
            {t("当前版本：{p0} · 最新版本：{p1}", { p0: report.currentVersion ?? t("未安装"), p1: report.latestVersion })}
          </p>
          {(report.status === "available" || report.status === "not_installed") && (
            <button
              type="button"
              class="button primary"
              data-testid="update-official"
              onClick={() => controller.client.openOfficial(agentId).catch((failure: unknown) => setLinkError(errorText(failure)))}
            >
              {t("前往官方升级")}
            </button>
          )}
        </>
      )}
      {error && (
        <p class="alert" role="alert" data-testid="update-error">
          {displayMessage(error)}
        </p>
      )}
    </section>
  );
}
