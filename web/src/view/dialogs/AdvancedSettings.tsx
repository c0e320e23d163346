// The advanced settings of Codex and Claude Code inside the edit dialog. `values` holds what is
// shown (the draft, then the user's changes); every change goes to `onChange` as path -> value.

import type { AgentId } from "../../contract/enums";
import type { AdvancedValue } from "../../contract/records";
import { t, translateIn } from "../../i18n/language";

export type Advanced = Record<string, AdvancedValue>;

interface ControlProps {
  values: Advanced;
  disabled: boolean;
  onChange: (changes: Advanced) => void;
}

interface Choice {
  value: AdvancedValue;
  label: string;
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

// A choice control: the current value selected; a value that is none of the choices is offered
// first as "current value". Values keep their type through the control.
function ChoiceControl(props: { id: string; label: string; help?: string; current: AdvancedValue; choices: Choice[]; disabled: boolean; onPick: (value: AdvancedValue) => void }) {
  const known = props.choices.some((choice) => same(choice.value, props.current));
  const options = known ? props.choices : [{ value: props.current, label: t("当前值：{p0}", { p0: String(props.current) }) }, ...props.choices];
  const index = options.findIndex((choice) => same(choice.value, props.current));
  return (
    <div class="field">
      <label for={props.id}>{props.label}</label>
      <select
        id={props.id}
        data-testid={props.id}
        disabled={props.disabled}
        value={String(index)}
        onChange={(event) => props.onPick(options[Number((event.currentTarget as HTMLSelectElement).value)].value)}
      >
        {options.map((choice, at) => (
          <option key={at} value={String(at)}>
            {choice.label}
          </option>
        ))}
      </select>
      {props.help && <p class="help">{props.help}</p>}
    </div>
  );
}

const value = (values: Advanced, path: string): AdvancedValue => (path in values ? values[path] : null);

const MILLION = 1_000_000;

function CodexSettings({ values, disabled, onChange }: ControlProps) {
  const window = value(values, "model_context_window");
  const limit = value(values, "model_auto_compact_token_limit");
  const windowChoices: Choice[] = [
    { value: null, label: t("沿用 Agent 默认") },
    { value: MILLION, label: "1M" },
  ];
  const maximum = typeof window === "number" ? window - 1 : 10_000_000;
  return (
    <>
      <div class="field">
        <label for="adv-whitelist">{t("非 GPT 模型白名单")}</label>
        <textarea
          id="adv-whitelist"
          data-testid="adv-whitelist"
          rows={4}
          maxLength={21_000}
          spellcheck={false}
          placeholder={"codex/gemini-3.8-flash\ndeepseek-flash"}
          disabled={disabled}
          value={typeof value(values, "custom_model_whitelist") === "string" ? (value(values, "custom_model_whitelist") as string) : ""}
          onInput={(event) => onChange({ custom_model_whitelist: (event.currentTarget as HTMLTextAreaElement).value })}
        />
        <p class="help">
          {t("GPT 模型直接填写模型名称，无需加入白名单。其他模型每行填写一个完整名称，需本站支持 Responses 与工具调用；保存并启用后重启 Codex，即可在模型列表选择。")}
        </p>
        <p class="help">
          {t("启用本站时使用 API Key 并备份原凭据，切回时恢复；旧聊天和新聊天会一起跟随所选配置，保留全部历史。切换后请重启 Codex。本站模式下通过普通对话生成压缩摘要，不提供仅限 ChatGPT 登录的账号功能。")}
        </p>
      </div>
      <ChoiceControl
        id="adv-context-window"
        label={t("上下文窗口")}
        current={window}
        choices={windowChoices}
        disabled={disabled}
        onPick={(picked) => {
          if (picked === null) onChange({ model_context_window: null, model_auto_compact_token_limit: null });
          else if (picked === MILLION) onChange({ model_context_window: MILLION, model_auto_compact_token_limit: 900_000 });
          else onChange({ model_context_window: picked });
        }}
      />
      <div class="field">
        <label for="adv-compact-limit">{t("自动压缩阈值")}</label>
        <input
          id="adv-compact-limit"
          data-testid="adv-compact-limit"
          type="number"
          step={1}
          min={1}
          max={maximum}
          placeholder={t("沿用 Agent 默认")}
          disabled={disabled}
          value={limit === null ? "" : String(limit)}
          onInput={(event) => {
            const text = (event.currentTarget as HTMLInputElement).value;
            onChange({ model_auto_compact_token_limit: text === "" ? null : Number(text) });
          }}
        />
        <p class="help">{t("1M 需要模型和本站接口支持；设置不会扩展模型本身的容量。")}</p>
      </div>
    </>
  );
}

const ATTRIBUTION = ["attribution.commit", "attribution.pr", "attribution.sessionUrl"] as const;

function switchChoices(): Choice[] {
  return [
    { value: null, label: t("沿用 Agent 默认") },
    { value: "1", label: t("开启") },
    { value: "0", label: translateIn("choice", "关闭") },
  ];
}

function ClaudeCodeSettings({ values, loaded, disabled, onChange }: ControlProps & { loaded: Advanced }) {
  const triple = ATTRIBUTION.map((path) => value(values, path));
  const hidden = triple[0] === "" && triple[1] === "" && triple[2] === false;
  const byDefault = triple.every((each) => each === null);
  const attribution = hidden ? "hidden" : byDefault ? "default" : "current";
  const loadedTriple = ATTRIBUTION.map((path) => value(loaded, path));
  const loadedCustom = !(loadedTriple.every((each) => each === null) || (loadedTriple[0] === "" && loadedTriple[1] === "" && loadedTriple[2] === false));
  const attributionChoices: Choice[] = [
    ...(attribution === "current" || loadedCustom ? [{ value: "current", label: t("保留当前自定义署名") }] : []),
    { value: "default", label: t("沿用 Agent 默认") },
    { value: "hidden", label: t("隐藏署名及会话链接") },
  ];
  const env = (name: string) => value(values, `env.${name}`);
  return (
    <>
      <ChoiceControl
        id="adv-attribution"
        label={t("隐藏提交与 PR 的 AI 署名")}
        current={attribution}
        choices={attributionChoices}
        disabled={disabled}
        onPick={(picked) => {
          if (picked === "default") onChange({ "attribution.commit": null, "attribution.pr": null, "attribution.sessionUrl": null });
          else if (picked === "hidden") onChange({ "attribution.commit": "", "attribution.pr": "", "attribution.sessionUrl": false });
          else onChange(Object.fromEntries(ATTRIBUTION.map((path, at) => [path, loadedTriple[at]])));
        }}
      />
      <ChoiceControl
        id="adv-effort"
        label={t("思考等级")}
        help={t("可用思考等级取决于模型；不支持的等级可能被接口拒绝。")}
        current={env("CLAUDE_CODE_EFFORT_LEVEL")}
        choices={[
          { value: null, label: t("沿用 Agent 默认") },
          { value: "auto", label: t("自动") },
          { value: "low", label: "Low" },
          { value: "medium", label: "Medium" },
          { value: "high", label: "High" },
          { value: "xhigh", label: "Xhigh" },
          { value: "max", label: "Max" },
        ]}
        disabled={disabled}
        onPick={(picked) => onChange({ "env.CLAUDE_CODE_EFFORT_LEVEL": picked })}
      />
      <ChoiceControl
        id="adv-autoupdate"
        label={t("禁用 Claude Code 自动升级")}
        current={env("DISABLE_AUTOUPDATER")}
        choices={switchChoices()}
        disabled={disabled}
        onPick={(picked) => onChange({ "env.DISABLE_AUTOUPDATER": picked })}
      />
      <details class="fold">
        <summary>{t("实验与兼容选项")}</summary>
        <ChoiceControl
          id="adv-teammates"
          label={t("Teammates 团队模式")}
          help={t("实验功能，会启动多个 Agent 并增加用量。")}
          current={env("CLAUDE_CODE_EXPERIMENTAL_AGENT_TEAMS")}
          choices={switchChoices()}
          disabled={disabled}
          onPick={(picked) => onChange({ "env.CLAUDE_CODE_EXPERIMENTAL_AGENT_TEAMS": picked })}
        />
        <ChoiceControl
          id="adv-tool-search"
          label="Tool Search"
          help={t("开启前需确认本站支持 tool_reference；不支持时请求会失败。")}
          current={env("ENABLE_TOOL_SEARCH")}
          choices={[
            { value: null, label: t("沿用 Agent 默认") },
            { value: "auto", label: t("自动") },
            { value: "true", label: t("开启") },
            { value: "false", label: translateIn("choice", "关闭") },
          ]}
          disabled={disabled}
          onPick={(picked) => onChange({ "env.ENABLE_TOOL_SEARCH": picked })}
        />
        <ChoiceControl
          id="adv-artifact"
          label={t("禁用 Artifact 工具")}
          help={t("此兼容开关需 Claude Code 版本支持，适用于 Artifact 工具格式导致的接口错误。")}
          current={env("CLAUDE_CODE_DISABLE_ARTIFACT")}
          choices={switchChoices()}
          disabled={disabled}
          onPick={(picked) => onChange({ "env.CLAUDE_CODE_DISABLE_ARTIFACT": picked })}
        />
      </details>
    </>
  );
}

export function hasAdvancedSettings(agentId: AgentId): boolean {
  return agentId === "codex" || agentId === "claude_code";
}

export function AdvancedSettings(props: ControlProps & { agentId: AgentId; loaded: Advanced }) {
  if (!hasAdvancedSettings(props.agentId)) return null;
  return (
    <details class="fold" data-testid="advanced">
      <summary>{t("高级设置")}</summary>
      <p class="help">{t("已读取现有值。只修改你调整的选项，启用本站配置时生效；恢复原配置时一并还原。")}</p>
      {props.agentId === "codex" ? <CodexSettings {...props} /> : <ClaudeCodeSettings {...props} />}
    </details>
  );
}
