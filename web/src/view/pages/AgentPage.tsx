import { AGENT_NAMES, type AgentId } from "../../contract/enums";
import { byAgent, currentConfigLabel, isInstalled, quotaLabel, versionLabel } from "../../format/labels";
import { localDateTime } from "../../format/time";
import { displayMessage, t } from "../../i18n/language";
import { useAppState, useController } from "../context";
import { AGENT_MARKS, Logo } from "../logos";
import { ProfileCardView } from "../parts/ProfileCardView";
import { TokenUsageBlock } from "../parts/TokenUsage";
import { AgentUpdatePanel } from "../parts/UpdatePanel";
import { useAgents } from "./HomePage";

const CLAUDE_DESKTOP_HELP =
  "Chat、Cowork 与 Code 使用同一套桌面配置。写入或恢复后，请完全退出并重新打开 Claude Desktop；Claude Code CLI 配置独立保存。";
const WORKBUDDY_NOTE = "写入后请在 WorkBuddy 会话中选择 Velquor 模型；若列表未刷新，请重启 WorkBuddy。版本更新请在 WorkBuddy 内检查。";

export function AgentPage({ agentId }: { agentId: AgentId }) {
  const controller = useController();
  const state = useAppState();
  const scan = useAgents().find((agent) => agent.agentId === agentId);
  const card = state.cards.find((each) => each.agentId === agentId);
  const version = state.versions[agentId];
  const installed = isInstalled(scan);
  const desktop = controller.client.mode === "desktop";
  const name = AGENT_NAMES[agentId];
  const report = version?.report;
  const probeFailure = version?.error ?? (report?.status === "failed" ? (report.error?.message ?? null) : null);
  const busy = state.busyAgent !== null;
  const usage = card?.usage ?? null;
  return (
    <div class="agent-page" data-testid={`page-agent-${agentId}`}>
      <header class="agent-head">
        <Logo class="page-logo" mark={AGENT_MARKS[agentId]} />
        <div>
          <h1>{name}</h1>
          <p>{t(byAgent(agentId, "配置本站模型，保留原有模型与登录。", "一张卡片，一套配置。选择后即可切换。"))}</p>
        </div>
        <span class={`chip${installed ? " on" : ""}`} data-testid="version">
          {versionLabel(version, scan)}
        </span>
        <button type="button" class="button" data-testid="install-guide-open" onClick={() => controller.openInstallGuide(agentId)}>
          {t("安装指南")}
        </button>
        <button
          type="button"
          class="button"
          data-testid="probe-version"
          disabled={!desktop || Boolean(version?.pending)}
          onClick={() => void controller.probeVersion(agentId)}
        >
          {t("检测版本")}
        </button>
      </header>

      {!installed && (
        <section class="panel install-panel" data-testid="install-panel">
          <h3>{scan?.configStatus === "not_scanned" || !scan ? t("在桌面应用中检测安装") : t("先安装 {p0}", { p0: name })}</h3>
          <p>{t("查看国内安装源或官方桌面下载，安装完成后点击重新检测。")}</p>
          <button type="button" class="button primary" data-testid="install-open" onClick={() => controller.openInstallGuide(agentId)}>
            {t("安装 / 下载")}
          </button>
        </section>
      )}

      {agentId === "opencode" && card?.applyUnavailable && (
        <p class="note-line" data-testid="apply-unavailable">
          {displayMessage(card.applyUnavailable)}
        </p>
      )}
      {probeFailure && (
        <p class="alert" role="alert" data-testid="probe-error">
          {displayMessage(probeFailure)}
        </p>
      )}
      {agentId === "deepseek_harness" && (
        <>
          {report?.desktopVersion && (
            <p class="note-line" data-testid="desktop-version">
              {t("桌面版 {p0}", { p0: report.desktopVersion })}
              {report.edition === "cli" ? ` · CLI ${report.version ?? "—"}` : ""}
            </p>
          )}
          <p class="note-line">{t("一套配置用于 Harness 桌面版与 CLI/Web。启用后请重新打开 Harness，并新建会话；已有会话保留原模型。")}</p>
        </>
      )}

      {agentId === "workbuddy" ? (
        <p class="note-line">{t(WORKBUDDY_NOTE)}</p>
      ) : agentId === "claude_desktop" ? (
        <p class="note-line">{t("请在 Claude Desktop 内检查版本更新。")}</p>
      ) : (
        <AgentUpdatePanel agentId={agentId} />
      )}

      <section class="section-head">
        <div>
          <h2>{t("我的配置")}</h2>
          <p>
            {t("当前配置：")}
            <span data-testid="current-config">{currentConfigLabel(card)}</span>
          </p>
        </div>
        <span class="hint">{t("Key 与模型分别保存")}</span>
      </section>

      {card?.error ? (
        <p class="alert" role="alert" data-testid="card-error">
          {displayMessage(card.error.message)}
        </p>
      ) : !card ? (
        <section class="panel" data-testid="no-card">
          <h3>{t("等待本地配置")}</h3>
          <p>{t("请打开桌面应用读取并管理本机文件。")}</p>
        </section>
      ) : (
        <>
          {card.requiresMigration && (
            <section class="panel" aria-label={t("旧版备份迁移")} data-testid="migration-panel">
              <h3>{t("将旧备份迁移到本地文件")}</h3>
              <p>{t("当前配置可以直接查看。迁移原配置、备注和草稿时需授权读取一次旧钥匙串，之后不再需要。")}</p>
              <button type="button" class="button primary" data-testid="migrate" disabled={busy} onClick={() => void controller.migrate(agentId)}>
                {state.busyAgent === agentId ? t("正在迁移…") : t("迁移旧备份")}
              </button>
            </section>
          )}
          {agentId === "claude_desktop" && <p class="help">{t(CLAUDE_DESKTOP_HELP)}</p>}
          <div class="profile-grid">
            <ProfileCardView agentId={agentId} card={card} kind="site" />
            {card.original ? (
              <ProfileCardView agentId={agentId} card={card} kind="original" />
            ) : (
              <article class="profile-card empty" data-testid="profile-card-empty">
                {card.requiresMigration ? (
                  <>
                    <h3>{t("原有配置保存在旧备份中")}</h3>
                    <p>{t("迁移完成后，可以继续查看和恢复原来的配置。")}</p>
                  </>
                ) : (
                  <>
                    <h3>{t("尚未发现原有配置")}</h3>
                    <p>{t("检测到的本地配置会显示在这里。首次接入时会保留原来的状态。")}</p>
                  </>
                )}
              </article>
            )}
          </div>
          <section class="panel quota-strip" data-testid="quota-strip">
            <h3>{t("此 Agent 的本站 Key 额度")}</h3>
            <p>
              <strong data-testid="quota">{quotaLabel(card)}</strong>
              {usage && !usage.unlimitedQuota ? t(" 原始额度") : ""}
            </p>
            {usage && (
              <p class="help" data-testid="quota-fetched">
                {t("查询于")} {localDateTime(usage.fetchedAt)}
                {card.usageError ? t(" · 上次结果") : ""}
              </p>
            )}
            {card.usageError && (
              <p class="help error-text" data-testid="quota-error">
                {displayMessage(card.usageError.message)}
              </p>
            )}
            <button
              type="button"
              class="button"
              data-testid="usage-query"
              disabled={!card.hasKey || busy || !desktop}
              onClick={() => void controller.queryUsage(agentId)}
            >
              {state.busyAgent === agentId ? t("处理中…") : t("查询用量")}
            </button>
          </section>
          <TokenUsageBlock card={card} />
          <p class="help">{t("支持查看与恢复原有站点配置；本站之外不开放新增。")}</p>
        </>
      )}
    </div>
  );
}
