import { useLayoutEffect } from "preact/hooks";
import { AGENT_IDS, AGENT_NAMES } from "../contract/enums";
import { displayMessage, t } from "../i18n/language";
import { useAppState, useController } from "./context";
import { Dialogs } from "./dialogs/Dialogs";
import { AGENT_MARKS, Logo, type MarkName } from "./logos";
import { AgentPage } from "./pages/AgentPage";
import { HomePage } from "./pages/HomePage";
import { SettingsPage } from "./pages/SettingsPage";

function pageName(route: string): string {
  if (route === "home") return t("首页");
  if (route === "settings") return t("设置");
  return AGENT_NAMES[route as keyof typeof AGENT_NAMES];
}

function Sidebar() {
  const controller = useController();
  const state = useAppState((all) => ({
    route: all.route,
    available: all.appUpdate.report?.status === "available",
    appVersion: all.bootstrap?.appVersion,
  }));
  const available = state.available;
  const version = state.appVersion !== undefined ? `v${state.appVersion}` : "Velquor";
  const entry = (route: typeof state.route, label: string, testid: string, mark?: MarkName) => (
    <li>
      <button
        type="button"
        class="nav-entry"
        data-testid={testid}
        aria-current={state.route === route ? "page" : undefined}
        onClick={() => controller.navigate(route)}
      >
        {mark && <Logo class="nav-logo" mark={mark} />}
        <span>{label}</span>
      </button>
    </li>
  );
  return (
    <aside class="sidebar">
      <div class="brand">
        <Logo class="brand-logo" mark="velquor" />
        <div>
          <div class="brand-name">Velquor</div>
          <div class="brand-line">{t("本地 Agent 配置器")}</div>
        </div>
      </div>
      <nav aria-label={t("主导航")}>
        <ul class="nav-list">
          {entry("home", t("首页"), "nav-home")}
          <li class="nav-caption" aria-hidden="true">AGENTS</li>
          {AGENT_IDS.map((id) => entry(id, AGENT_NAMES[id], `nav-agent-${id}`, AGENT_MARKS[id]))}
          <li class="nav-caption" aria-hidden="true">{t("偏好")}</li>
          {entry("settings", t("设置"), "nav-settings")}
        </ul>
      </nav>
      <button
        type="button"
        class="version-button"
        data-testid="nav-update"
        aria-label={`${t("应用更新")} ${version}`}
        onClick={() => controller.navigate("settings")}
      >
        {version}
        {available && (
          <span class="badge" data-testid="update-badge">
            {t("有更新")}
          </span>
        )}
      </button>
    </aside>
  );
}

function WorkspaceBar() {
  const controller = useController();
  const state = useAppState((all) => ({
    route: all.route,
    language: all.language,
    started: all.bootstrap !== null,
    savingSettings: all.savingSettings,
    dialogOpen: all.dialog !== null,
    loading: all.loading,
    scanning: all.scanning,
    busy: all.busyAgent !== null,
  }));
  const languageDisabled = !state.started || state.savingSettings || state.dialogOpen;
  const rescanDisabled = state.loading || state.scanning || state.busy || state.dialogOpen;
  return (
    <header class="workspace-bar">
      <div class="crumbs" data-testid="workspace-path">
        <span>{t("工作空间")}</span>
        <span aria-hidden="true"> › </span>
        <span data-testid="page-name">{pageName(state.route)}</span>
      </div>
      <div class="bar-actions">
        <button
          type="button"
          class="button"
          data-testid="language-toggle"
          title={state.language === "en" ? t("切换为中文") : t("切换为英语")}
          disabled={languageDisabled}
          onClick={() => void controller.toggleLanguage()}
        >
          {state.language === "en" ? "English" : "中文"}
        </button>
        <button
          type="button"
          class="button"
          data-testid="rescan"
          disabled={rescanDisabled}
          onClick={() => void controller.rescan()}
        >
          {state.scanning ? t("检测中…") : t("重新检测")}
        </button>
      </div>
    </header>
  );
}

function ErrorBanner() {
  const controller = useController();
  const state = useAppState((all) => ({
    error: all.error,
    loading: all.loading,
    scanning: all.scanning,
    busy: all.busyAgent !== null,
    dialogOpen: all.dialog !== null,
  }));
  if (!state.error) return null;
  const disabled = state.loading || state.scanning || state.busy || state.dialogOpen;
  return (
    <div class="banner" role="alert" data-testid="error-banner">
      <div>
        <div data-testid="error-message">{displayMessage(state.error.message)}</div>
        {state.error.detail && (
          <div class="banner-detail" data-testid="error-detail">
            {state.error.detail}
          </div>
        )}
      </div>
      <button type="button" class="button" data-testid="error-refresh" disabled={disabled} onClick={() => void controller.rescan()}>
        {t("刷新配置")}
      </button>
    </div>
  );
}

function CurrentPage() {
  const route = useAppState((all) => all.route);
  if (route === "home") return <HomePage />;
  if (route === "settings") return <SettingsPage />;
  return <AgentPage agentId={route} />;
}

export function App() {
  const controller = useController();
  // The whole page redraws only for these; each part below follows the state it shows itself.
  const state = useAppState((all) => ({ loading: all.loading, language: all.language, toast: all.toast }));
  const browser = controller.client.mode === "browser";
  // Marked as soon as the page is in the document (a plain effect would wait for the next frame):
  // the start-up probe and the end-to-end test wait for it, and compare the time of the
  // "velquor-ready" mark with the first paint.
  useLayoutEffect(() => {
    const root = document.getElementById("root");
    if (root) root.dataset.ready = state.loading ? "false" : "true";
    if (!state.loading) performance.mark("velquor-ready");
  }, [state.loading]);
  return (
    <div class="app" data-testid="app" data-mode={controller.client.mode} data-language={state.language}>
      <Sidebar />
      <div class="workspace">
        {browser && (
          <div class="browser-bar" data-testid="browser-bar">
            {t("浏览器预览 · 本地文件管理请使用桌面应用")}
          </div>
        )}
        <WorkspaceBar />
        <ErrorBanner />
        <main class="page">
          {state.loading ? (
            <p class="loading" data-testid="loading">
              {t("正在读取本地工作空间…")}
            </p>
          ) : (
            <CurrentPage />
          )}
        </main>
        <footer class="footer">
          <span>{t("配置保留在你的设备上")}</span>
          <span>Velquor</span>
        </footer>
      </div>
      {state.toast && (
        <div class="toast" role="status" data-testid="toast">
          {t(state.toast)}
        </div>
      )}
      <Dialogs />
    </div>
  );
}
