import { t } from "../../i18n/language";
import { useAppState, useController } from "../context";
import { SiteAccountPanel } from "../parts/SiteAccount";
import { AppUpdatePanel } from "../parts/UpdatePanel";

function Switch(props: { testid: string; label: string; help: string; checked: boolean; disabled: boolean; onChange: (value: boolean) => void }) {
  const id = `switch-${props.testid}`;
  return (
    <div class="setting-row">
      <div>
        <label for={id} class="setting-label">
          {props.label}
        </label>
        <p class="help" id={`${id}-help`}>
          {props.help}
        </p>
      </div>
      <input
        id={id}
        type="checkbox"
        role="switch"
        class="switch"
        data-testid={props.testid}
        aria-describedby={`${id}-help`}
        checked={props.checked}
        disabled={props.disabled}
        onChange={(event) => props.onChange((event.currentTarget as HTMLInputElement).checked)}
      />
    </div>
  );
}

export function SettingsPage() {
  const controller = useController();
  const state = useAppState();
  const desktop = controller.client.mode === "desktop";
  const available = state.appUpdate.report?.status === "available";
  return (
    <div class="settings" data-testid="page-settings">
      <header class="page-head">
        <h1>{t("设置")}</h1>
        <p>{t("让工作空间符合你的使用习惯。")}</p>
      </header>
      <section class="panel">
        <Switch
          testid="setting-scan-on-startup"
          label={t("启动时检测 Agent")}
          help={t("读取安装状态、版本和当前配置。")}
          checked={state.settings.scanOnStartup}
          disabled={state.savingSettings}
          onChange={(value) => void controller.changeSettings({ scanOnStartup: value })}
        />
        <Switch
          testid="setting-remember-page"
          label={t("记住上次页面")}
          help={t("下次打开时回到当前工具。")}
          checked={state.settings.rememberPage}
          disabled={state.savingSettings}
          onChange={(value) => void controller.changeSettings({ rememberPage: value })}
        />
      </section>
      <section class="panel">
        <div class="setting-row">
          <div class="setting-label">{t("应用版本")}</div>
          <div>
            <span data-testid="app-version">{state.bootstrap?.appVersion ?? "—"}</span>
            {available && <span class="badge">{t("有更新")}</span>}
          </div>
        </div>
        <div class="setting-row">
          <div>
            <div class="setting-label">{t("诊断信息")}</div>
            <p class="help">{t("导出版本和运行状态，便于排查问题。")}</p>
          </div>
          <button
            type="button"
            class="button"
            data-testid="diagnostics-export"
            disabled={!desktop || state.exporting}
            onClick={() => void controller.exportDiagnostics()}
          >
            {t("导出")}
          </button>
        </div>
      </section>
      <SiteAccountPanel />
      <AppUpdatePanel />
      <p class="help">{t("API Key 与模型在每个 Agent 的配置卡片中单独设置。")}</p>
    </div>
  );
}
