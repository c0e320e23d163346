import { AGENT_IDS, AGENT_NAMES, type AgentId } from "../../contract/enums";
import type * as R from "../../contract/records";
import { placeholderAgents } from "../../client/commands";
import { AGENT_DESCRIPTIONS, byAgent, currentConfigLabel, isInstalled, quotaLabel, versionLabel } from "../../format/labels";
import { t } from "../../i18n/language";
import { useAppState, useController } from "../context";
import { AGENT_MARKS, Logo } from "../logos";
import { TokenUsageBlock } from "../parts/TokenUsage";

export function useAgents(): R.AgentScan[] {
  return useAppState((state) => state.bootstrap?.agents) ?? placeholderAgents();
}

function Figure({ value, unit, label, testid }: { value: string; unit: string; label: string; testid: string }) {
  return (
    <div class="figure" data-testid={testid}>
      <div class="figure-value">
        <strong data-testid="figure-value">{value}</strong>
        {unit && <span class="unit">{unit}</span>}
      </div>
      <div class="figure-label">{label}</div>
    </div>
  );
}

function AgentCard({ agentId, scan, card }: { agentId: AgentId; scan: R.AgentScan | undefined; card: R.ProfileCard | undefined }) {
  const controller = useController();
  const state = useAppState((all) => ({ version: all.versions[agentId], busyAgent: all.busyAgent }));
  const installed = isInstalled(scan);
  const desktop = controller.client.mode === "desktop";
  let chip = t("未安装");
  if (card?.active === "site") chip = t(byAgent(agentId, "本站已配置", "本站使用中"));
  else if (installed) chip = t("已安装");
  return (
    <article class="agent-card" data-testid={`home-card-${agentId}`}>
      <header class="agent-card-head">
        <Logo class="card-logo" mark={AGENT_MARKS[agentId]} />
        <div>
          <h3>{AGENT_NAMES[agentId]}</h3>
          <div class="subtitle">{t(AGENT_DESCRIPTIONS[agentId])}</div>
          <div class="subtitle" data-testid="version">
            {versionLabel(state.version, scan)}
          </div>
        </div>
        <span class={`chip${card?.active === "site" ? " on" : ""}`} data-testid="status-chip">
          {chip}
        </span>
      </header>
      <dl class="facts">
        <div>
          <dt>{t("当前配置")}</dt>
          <dd data-testid="current-config">{currentConfigLabel(card)}</dd>
        </div>
        <div>
          <dt>{t("Key 剩余额度")}</dt>
          <dd data-testid="quota">{quotaLabel(card)}</dd>
        </div>
      </dl>
      <TokenUsageBlock
        card={card}
        onRefresh={() => void controller.queryUsage(agentId)}
        refreshDisabled={!card?.hasKey || state.busyAgent !== null || !desktop}
      />
      <footer class="agent-card-foot">
        <span class={`dot${card?.hasKey ? " on" : ""}`} aria-hidden="true" />
        <span data-testid="key-state">{card?.hasKey ? t("本站 Key 已保存") : t("本站 Key 未设置")}</span>
        <span class="spacer" />
        {!installed && (
          <button type="button" class="button" data-testid="install" onClick={() => controller.openInstallGuide(agentId)}>
            {t("前往安装")}
          </button>
        )}
        <button
          type="button"
          class="button primary"
          data-testid="manage"
          aria-label={t("管理 {p0}", { p0: AGENT_NAMES[agentId] })}
          onClick={() => controller.navigate(agentId)}
        >
          {t("管理")}
        </button>
      </footer>
    </article>
  );
}

export function HomePage() {
  const controller = useController();
  const state = useAppState((all) => ({ cards: all.cards }));
  const agents = useAgents();
  const browser = controller.client.mode === "browser";
  const installed = agents.filter((agent) => isInstalled(agent)).length;
  const siteActive = state.cards.filter((card) => card.active === "site").length;
  const backedUp = state.cards.filter((card) => card.original?.backedUp).length;
  return (
    <div class="home" data-testid="page-home">
      <header class="page-head">
        <h1>{t("你的 Agent 工作空间")}</h1>
        <p>{t("管理本地配置，随时掌握用量。")}</p>
      </header>
      <section class="figures" aria-label={t("Agent 概况")}>
        <Figure testid="figure-installed" value={browser ? "—" : String(installed)} unit={`/ ${AGENT_IDS.length}`} label={t("已安装 Agent")} />
        <Figure testid="figure-site" value={browser ? "—" : String(siteActive)} unit={t("个")} label={t("本站已启用")} />
        <Figure testid="figure-backed-up" value={browser ? "—" : String(backedUp)} unit={t("份")} label={t("原配置已备份")} />
      </section>
      <section class="section-head">
        <div>
          <h2>{t("我的 Agent")}</h2>
          <p>{t("选择一个工具，管理它的配置。")}</p>
        </div>
        <span class="hint">{t("Key 与模型分别保存")}</span>
      </section>
      <div class="agent-grid">
        {AGENT_IDS.map((agentId) => (
          <AgentCard
            key={agentId}
            agentId={agentId}
            scan={agents.find((agent) => agent.agentId === agentId)}
            card={state.cards.find((card) => card.agentId === agentId)}
          />
        ))}
      </div>
      <p class="home-foot">
        {t("原有配置保存在本机，随时可以恢复。")}{" "}
        <a
          href="#"
          data-testid="get-key"
          onClick={(event) => {
            event.preventDefault();
            controller.client.openOfficial("velquor").catch((failure: unknown) => controller.fail(failure));
          }}
        >
          {t("前往 Velquor 获取 Key")}
        </a>
      </p>
    </div>
  );
}
