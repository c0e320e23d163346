import { useEffect, useState } from "preact/hooks";
import { API_ORIGIN } from "../../config";
import { AGENT_NAMES } from "../../contract/enums";
import type * as R from "../../contract/records";
import { displayMessage, t } from "../../i18n/language";
import type { Problem } from "../../state/app_state";
import { problemOf } from "../../state/controller";
import { savedToast } from "../../state/messages";
import { useController } from "../context";
import { AdvancedSettings, type Advanced } from "./AdvancedSettings";
import { DialogError, DialogFrame } from "./DialogFrame";
import { useMounted } from "./useMounted";

const CLAUDE_DESKTOP_HELP =
  "Chat、Cowork 与 Code 使用同一套桌面配置。写入或恢复后，请完全退出并重新打开 Claude Desktop；Claude Code CLI 配置独立保存。";

export function EditDialog({ card, onClose }: { card: R.ProfileCard; onClose: () => void }) {
  const controller = useController();
  const mounted = useMounted();
  const agentId = card.agentId;
  const [loading, setLoading] = useState(true);
  const [key, setKey] = useState("");
  const [model, setModel] = useState(card.model);
  const [loaded, setLoaded] = useState<Advanced>({});
  const [shown, setShown] = useState<Advanced>({});
  const [changes, setChanges] = useState<Advanced>({});
  const [reveal, setReveal] = useState(false);
  const [saving, setSaving] = useState(false);
  const [testing, setTesting] = useState(false);
  const [opening, setOpening] = useState(false);
  const [error, setError] = useState<Problem | null>(null);
  const [result, setResult] = useState<R.ProbeResult | null>(null);
  const desktop = controller.client.mode === "desktop";

  useEffect(() => {
    controller.client
      .profileDraft(agentId, card.revision)
      .then(
        (draft) => {
          if (!mounted.current) return;
          setKey(draft.key);
          setModel(draft.model);
          setLoaded(draft.advanced);
          setShown(draft.advanced);
        },
        (failure: unknown) => mounted.current && setError(problemOf(failure)),
      )
      .finally(() => mounted.current && setLoading(false));
  }, []);

  const busy = saving || testing || opening;
  const valid = key.trim() !== "" && model.trim() !== "" && !loading && !saving && !testing;

  const change = (next: Advanced) => {
    setShown((values) => ({ ...values, ...next }));
    setChanges((values) => ({ ...values, ...next }));
  };

  const save = async (activate: boolean) => {
    if (!valid) return;
    setSaving(true);
    setError(null);
    try {
      const next = await controller.client.saveProfile(agentId, card.revision, key.trim(), model.trim(), activate, changes);
      if (mounted.current) controller.dialogSaved(next, savedToast(agentId, activate));
    } catch (failure) {
      if (mounted.current) setError(problemOf(failure));
    } finally {
      if (mounted.current) setSaving(false);
    }
  };

  const test = async () => {
    if (!valid || !desktop) return;
    setTesting(true);
    setError(null);
    setResult(null);
    try {
      const probe = await controller.client.profileTest(agentId, card.revision, key.trim(), model.trim());
      if (mounted.current) setResult(probe);
    } catch (failure) {
      if (mounted.current) setError(problemOf(failure));
    } finally {
      if (mounted.current) setTesting(false);
    }
  };

  const openSite = async () => {
    setOpening(true);
    try {
      await controller.client.openOfficial("velquor");
    } catch (failure) {
      if (mounted.current) setError(problemOf(failure));
    } finally {
      if (mounted.current) setOpening(false);
    }
  };

  const fieldsDisabled = loading;
  return (
    <DialogFrame
      testid="dialog-edit"
      title={t("{p0} · 本站配置", { p0: AGENT_NAMES[agentId] })}
      description={t("填入此 Agent 使用的 API Key 和模型名称。")}
      busy={busy}
      onClose={onClose}
    >
      <form
        class="form"
        onSubmit={(event) => {
          event.preventDefault();
          void save(false);
        }}
      >
        {loading && <p data-testid="edit-loading">{t("正在读取已保存的配置…")}</p>}
        <div class="field">
          <div class="label-row">
            <label for="edit-key">API Key</label>
            <button type="button" class="link" data-testid="edit-get-key" disabled={opening} onClick={() => void openSite()}>
              {t("前往本站获取")}
            </button>
          </div>
          <div class="key-row">
            <input
              id="edit-key"
              data-testid="edit-key"
              type={(reveal ? "text" : "password") as "text"}
              autocomplete="off"
              spellcheck={false}
              required
              maxLength={4096}
              placeholder={t("粘贴此 Agent 的 API Key")}
              disabled={fieldsDisabled}
              value={key}
              onInput={(event) => {
                setKey((event.currentTarget as HTMLInputElement).value);
                setResult(null);
              }}
            />
            <button
              type="button"
              class="button"
              data-testid="edit-key-toggle"
              aria-label={reveal ? t("隐藏 API Key") : t("显示 API Key")}
              aria-pressed={reveal ? "true" : "false"}
              onClick={() => setReveal(!reveal)}
            >
              {reveal ? "abc" : "•••"}
            </button>
          </div>
        </div>
        <div class="field">
          <label for="edit-model">{t("模型名称")}</label>
          <input
            id="edit-model"
            data-testid="edit-model"
            type="text"
            required
            maxLength={200}
            spellcheck={false}
            disabled={fieldsDisabled}
            value={model}
            onInput={(event) => {
              setModel((event.currentTarget as HTMLInputElement).value);
              setResult(null);
            }}
          />
          <p class="help">
            {t("本站地址：")}
            {API_ORIGIN}
          </p>
          {agentId === "codex" && (
            <p class="help">{t("GPT 模型启用本站联网搜索，白名单模型使用普通工具调用。无需先登录官方账号；启用后请完全退出并重新打开 Codex。")}</p>
          )}
        </div>
        {agentId === "claude_desktop" && <p class="help">{t(CLAUDE_DESKTOP_HELP)}</p>}
        {agentId === "workbuddy" && (
          <p class="help">{t("写入后请在 WorkBuddy 会话中选择 Velquor 模型；若列表未刷新，请重启 WorkBuddy。版本更新请在 WorkBuddy 内检查。")}</p>
        )}
        <AdvancedSettings agentId={agentId} values={shown} loaded={loaded} disabled={fieldsDisabled} onChange={change} />
        {card.applyUnavailable && <p class="help warn">{displayMessage(card.applyUnavailable)}</p>}
        <p class="help">{t("测试模型将发送一次短请求，可能消耗少量额度。它验证此 Agent 使用的接口协议，不启动 Agent 或执行工具。")}</p>
        {result && (
          <div class="test-result" role="status" data-testid="edit-test-result" data-status={result.status}>
            <div>
              {result.status === "model_ok"
                ? t("模型已回复 · {p0} ms", { p0: result.durationMs })
                : result.error
                  ? displayMessage(result.error.message)
                  : t("模型测试未通过")}
            </div>
            <div class="help">{result.endpoint}</div>
          </div>
        )}
        <DialogError message={error ? displayMessage(error.message) : null} detail={error?.detail} />
        <div class="dialog-foot">
          <button type="button" class="button" data-testid="edit-test" disabled={!valid || !desktop} onClick={() => void test()}>
            {testing ? t("测试中…") : t("测试模型")}
          </button>
          <span class="spacer" />
          <button type="button" class="button" data-testid="edit-cancel" disabled={busy} onClick={onClose}>
            {t("取消")}
          </button>
          <button type="submit" class="button" data-testid="edit-save" disabled={!valid}>
            {saving ? t("保存中…") : t("仅保存")}
          </button>
          <button
            type="button"
            class="button primary"
            data-testid="edit-apply"
            disabled={!valid || !card.canApply}
            onClick={() => void save(true)}
          >
            {agentId === "workbuddy" ? t("保存并写入") : t("保存并启用")}
          </button>
        </div>
      </form>
    </DialogFrame>
  );
}
