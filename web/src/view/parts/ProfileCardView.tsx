import { API_ORIGIN, apiHost } from "../../config";
import { AGENT_NAMES, type AgentId, type ProfileKind } from "../../contract/enums";
import type * as R from "../../contract/records";
import { byAgent } from "../../format/labels";
import { displayLabel, t } from "../../i18n/language";
import { useAppState, useController } from "../context";
import { Logo } from "../logos";

interface Props {
  agentId: AgentId;
  card: R.ProfileCard;
  kind: ProfileKind;
}

function switchLabel(agentId: AgentId, card: R.ProfileCard, kind: ProfileKind, active: boolean): string {
  if (active && (kind === "original" || !card.pendingChanges)) return t(byAgent(agentId, "已配置", "使用中"));
  if (kind === "site") {
    return card.hasKey ? t(byAgent(agentId, "写入配置", "启用配置")) : t(byAgent(agentId, "配置并写入", "配置并启用"));
  }
  return t(byAgent(agentId, "还原模型配置", "恢复使用"));
}

export function ProfileCardView({ agentId, card, kind }: Props) {
  const controller = useController();
  const state = useAppState();
  const site = kind === "site";
  const active = card.active === kind;
  const original = card.original;
  const backedUp = original?.backedUp ?? false;
  const title = site ? "Velquor" : original ? displayLabel(original.name) : t("原有配置");
  const mark = site ? "velquor" : original?.loginMode === "ChatGPT 登录" ? "codex" : "original";
  const desktop = controller.client.mode === "desktop";
  const blocked = state.busyAgent !== null || state.launchingAgent !== null || state.scanning;
  const note = (site ? card.siteNote : card.originalNote) || t("未添加备注");
  let chip: string;
  if (active) chip = t(byAgent(agentId, "已配置", "使用中"));
  else if (site) chip = card.hasKey ? t("待启用") : t("未配置");
  else chip = t("已保留");
  const switchDisabled = blocked || (site ? !card.canApply || (active && !card.pendingChanges) : !card.canRestore);
  return (
    <article
      class={`profile-card${active ? " active" : ""}`}
      data-testid={`profile-card-${kind}`}
      data-active={active ? "true" : "false"}
      aria-label={t("{p0}配置卡片", { p0: title })}
    >
      <header class="profile-head">
        <Logo class="card-logo" mark={mark} />
        <div>
          <h3 data-testid="profile-title">{title}</h3>
          <div class="subtitle">{site ? t("本站配置") : backedUp ? t("接入前配置 · 已备份") : t("原有配置")}</div>
        </div>
        <span class={`chip${active ? " on" : ""}`} data-testid="profile-status">
          {chip}
        </span>
      </header>
      <div class="address" data-testid="profile-address">
        {site ? apiHost(API_ORIGIN) : (original?.baseUrl ?? t("使用现有官方登录方式"))}
      </div>
      <dl class="facts">
        <div>
          <dt>{t("模型")}</dt>
          <dd data-testid="profile-model">{site ? card.model : (original?.model ?? t("跟随 Agent 默认"))}</dd>
        </div>
        {site ? (
          <div>
            <dt>API Key</dt>
            <dd data-testid="profile-key">{card.maskedKey ?? t("尚未填写")}</dd>
          </div>
        ) : (
          <div>
            <dt>{t("登录方式")}</dt>
            <dd data-testid="profile-login">{original ? displayLabel(original.loginMode) : ""}</dd>
          </div>
        )}
      </dl>
      <p class="note" data-testid="profile-note">
        {note}
      </p>
      <p class="help">
        {site
          ? t("仅用于 {p0}", { p0: AGENT_NAMES[agentId] })
          : backedUp
            ? t("接入前的配置已保留")
            : t("首次切换时自动备份这套配置")}
      </p>
      {site && card.pendingChanges && (
        <p class="help warn" data-testid="profile-pending">
          {t("有未应用修改，启用后生效")}
        </p>
      )}
      <div class="card-actions">
        <button
          type="button"
          class="button"
          data-testid="card-view"
          disabled={blocked || (site && !card.hasKey)}
          onClick={() => void controller.openDialog(agentId, "files", kind)}
        >
          {t("查看")}
        </button>
        {site && (
          <button type="button" class="button" data-testid="card-edit" disabled={blocked} onClick={() => void controller.openDialog(agentId, "edit", kind)}>
            {t("编辑")}
          </button>
        )}
        <button type="button" class="button" data-testid="card-note" disabled={blocked} onClick={() => void controller.openDialog(agentId, "note", kind)}>
          {t("备注")}
        </button>
        {active && (
          <button
            type="button"
            class="button"
            data-testid="card-launch"
            disabled={blocked || !desktop || (site && card.pendingChanges)}
            onClick={() => void controller.launch(agentId)}
          >
            {state.launchingAgent === agentId ? t("启动中…") : t("启动")}
          </button>
        )}
        <button
          type="button"
          class="button primary"
          data-testid="card-switch"
          disabled={switchDisabled}
          onClick={() => void controller.switchTo(agentId, kind)}
        >
          {switchLabel(agentId, card, kind, active)}
        </button>
      </div>
    </article>
  );
}
