// The application's logic: start-up, navigation and remembered pages, re-scans, card operations,
// settings changes, version probes, the periodic card refresh and the update checks.
//
// Stale replies: every navigation, hash change, re-scan, card operation and dialog save bumps
// `token`; an operation applies its outcome only while the token still holds the value it set.
// Settings writes (remembered routes and settings changes alike) run one after another on one
// queue, each with the revision the previous one returned.

import type { CommandClient, SettingsPatch } from "../client/commands";
import type { ClientError } from "../client/errors";
import type { AgentId, ProfileKind } from "../contract/enums";
import type * as R from "../contract/records";
import { errorText, setLanguage } from "../i18n/language";
import { initialState, type AppState, type DialogType, type Problem } from "./app_state";
import type { Host } from "./host";
import { pathOfRoute, routeFromHash, type Route } from "./routes";
import { Store } from "./store";
import { switchToast } from "./messages";

export const CARD_REFRESH_MS = 5_000;
export const UPDATE_CHECK_MS = 1_800_000;
export const TOAST_MS = 5_000;

export function problemOf(error: unknown): Problem {
  const detail = (error as ClientError | undefined)?.detail;
  return detail ? { message: errorText(error), detail } : { message: errorText(error) };
}

export class AppController {
  readonly store: Store<AppState>;
  private token = 0;
  private settingsQueue: Promise<void> = Promise.resolve();
  private refreshing = false;
  private scanRun = 0;
  private probeSequence: Partial<Record<AgentId, number>> = {};
  private probeGeneration = 0;
  private lastUpdateCheck: number | null = null;
  private stopToast: (() => void) | null = null;
  private removals: Array<() => void> = [];
  private disposed = false;

  constructor(
    readonly client: CommandClient,
    private readonly host: Host,
  ) {
    this.store = new Store(initialState(routeFromHash(host.hash())));
  }

  get state(): AppState {
    return this.store.state;
  }

  private set(change: Partial<AppState>): void {
    if (!this.disposed) this.store.set(change);
  }

  private bump(): number {
    return ++this.token;
  }

  private current(token: number): boolean {
    return token === this.token && !this.disposed;
  }

  fail(error: unknown): void {
    this.set({ error: problemOf(error) });
  }

  clearError(): void {
    this.set({ error: null });
  }

  showToast(text: string): void {
    this.stopToast?.();
    this.set({ toast: text });
    this.stopToast = this.host.after(TOAST_MS, () => {
      this.stopToast = null;
      this.set({ toast: null });
    });
  }

  private clearToast(): void {
    this.stopToast?.();
    this.stopToast = null;
    this.set({ toast: null });
  }

  // ---- start-up and lifetime ----

  async start(): Promise<void> {
    this.removals.push(
      this.host.onHashChange(() => this.hashChanged()),
      this.host.every(CARD_REFRESH_MS, () => void this.refreshCards()),
      this.host.every(UPDATE_CHECK_MS, () => void this.scheduledUpdateCheck()),
      this.host.onFocus(() => {
        void this.refreshCards();
        void this.scheduledUpdateCheck();
      }),
      this.host.onVisibilityChange(() => void this.refreshCards()),
    );
    try {
      const bootstrap = await this.client.bootstrap();
      this.applyLanguage(bootstrap.settings.locale);
      let data = bootstrap;
      let cards: R.ProfileCard[] = [];
      if (bootstrap.settings.scanOnStartup) {
        const [agents, profiles] = await Promise.all([this.client.scan(), this.client.profiles()]);
        data = { ...bootstrap, agents };
        cards = profiles;
      }
      this.set({ settings: data.settings, bootstrap: data, cards });
      if (this.host.hash() === "" && data.settings.rememberPage) {
        this.host.setHash(data.settings.lastRoute);
        this.set({ route: routeFromHash(data.settings.lastRoute) });
      }
      this.agentsChanged(data.agents);
    } catch (error) {
      this.fail(error);
    } finally {
      this.set({ loading: false });
    }
    void this.scheduledUpdateCheck();
  }

  dispose(): void {
    this.bump();
    this.probeGeneration += 1;
    for (const remove of this.removals) remove();
    this.removals = [];
    this.stopToast?.();
    this.disposed = true;
  }

  private applyLanguage(locale: R.Settings["locale"]): void {
    setLanguage(locale);
    this.set({ language: locale });
  }

  // ---- navigation ----

  private hashChanged(): void {
    this.bump();
    this.set({ route: routeFromHash(this.host.hash()), dialog: null, installGuide: null });
  }

  navigate(route: Route): void {
    this.bump();
    const path = pathOfRoute(route);
    this.set({ route, dialog: null, installGuide: null });
    this.host.setHash(path);
    this.host.scrollToTop();
    this.enqueueSettingsWrite(async () => {
      const reference = this.state.settings;
      if (!reference.rememberPage) return;
      this.settingsReplied(await this.client.updateSettings(reference.revision, { lastRoute: path }));
    });
  }

  // ---- settings: one queue for every write ----

  // Each write reads the settings reference when its turn comes; a failure goes to the banner and
  // never stops the writes queued after it.
  private enqueueSettingsWrite(write: () => Promise<void>): Promise<void> {
    const run = this.settingsQueue.then(write).catch((error: unknown) => this.fail(error));
    this.settingsQueue = run;
    return run;
  }

  private settingsReplied(settings: R.Settings): void {
    const bootstrap = this.state.bootstrap;
    this.set({ settings, bootstrap: bootstrap ? { ...bootstrap, settings } : null });
  }

  changeSettings(patch: SettingsPatch): Promise<void> {
    this.set({ savingSettings: true });
    return this.enqueueSettingsWrite(async () => {
      const reply = await this.client.updateSettings(this.state.settings.revision, patch);
      this.settingsReplied(reply);
      this.applyLanguage(reply.locale);
      this.clearToast();
    }).finally(() => this.set({ savingSettings: false }));
  }

  toggleLanguage(): Promise<void> {
    return this.changeSettings({ locale: this.state.language === "en" ? "zh-CN" : "en" });
  }

  // ---- re-scan and cards ----

  async rescan(): Promise<void> {
    const token = this.bump();
    const run = ++this.scanRun;
    this.set({ scanning: true, error: null });
    try {
      const [agents, cards] = await Promise.all([this.client.scan(), this.client.profiles()]);
      if (!this.current(token)) return;
      const bootstrap = this.state.bootstrap;
      this.set({ bootstrap: bootstrap ? { ...bootstrap, agents } : null, cards });
      this.agentsChanged(agents);
    } catch (error) {
      if (this.current(token)) this.fail(error);
    } finally {
      // The scan that started last ends the scanning state, even when the user moved on
      // meanwhile; otherwise the re-scan button would stay disabled for good.
      if (run === this.scanRun) this.set({ scanning: false });
    }
  }

  refreshAllowed(): boolean {
    const state = this.state;
    return (
      !state.loading &&
      state.busyAgent === null &&
      state.dialog === null &&
      !state.scanning &&
      state.settings.scanOnStartup
    );
  }

  async refreshCards(): Promise<void> {
    if (!this.refreshAllowed() || this.refreshing || !this.host.visible() || this.disposed) return;
    this.refreshing = true;
    const token = this.token;
    try {
      const cards = await this.client.profiles();
      if (this.current(token)) this.set({ cards });
    } catch {
      // A failed background refresh says nothing: the next one may succeed.
    } finally {
      this.refreshing = false;
    }
  }

  private replaceCard(card: R.ProfileCard): void {
    const cards = this.state.cards.some((each) => each.agentId === card.agentId)
      ? this.state.cards.map((each) => (each.agentId === card.agentId ? card : each))
      : [...this.state.cards, card];
    this.set({ cards });
  }

  // Reads the cards again before an operation; null when the user moved on meanwhile.
  private async freshCard(agentId: AgentId, token: number): Promise<R.ProfileCard | null> {
    const cards = await this.client.profiles();
    if (!this.current(token)) return null;
    this.set({ cards });
    const card = cards.find((each) => each.agentId === agentId);
    if (!card) throw new Error("未读取到此 Agent 的配置，请重新检测。");
    if (card.error) throw card.error;
    return card;
  }

  // One card operation at a time. Its outcome and its error apply only while the token holds;
  // the busy agent is released when the operation ends, so a stale one cannot keep every card
  // button disabled.
  private async cardOperation(agentId: AgentId, work: (token: number) => Promise<void>): Promise<void> {
    if (this.state.busyAgent !== null) return;
    const token = this.bump();
    this.set({ busyAgent: agentId });
    try {
      await work(token);
    } catch (error) {
      if (this.current(token)) this.fail(error);
    } finally {
      if (this.state.busyAgent === agentId) this.set({ busyAgent: null });
    }
  }

  openDialog(agentId: AgentId, type: DialogType, kind: ProfileKind): Promise<void> {
    return this.cardOperation(agentId, async (token) => {
      const card = await this.freshCard(agentId, token);
      if (card) this.set({ dialog: { type, card, kind } });
    });
  }

  closeDialog(): void {
    this.set({ dialog: null });
  }

  switchTo(agentId: AgentId, kind: ProfileKind): Promise<void> {
    return this.cardOperation(agentId, async (token) => {
      const card = await this.freshCard(agentId, token);
      if (!card) return;
      if (kind === "site" && !card.hasKey) {
        this.set({ dialog: { type: "edit", card, kind: "site" } });
        return;
      }
      const next = await this.client.switchProfile(agentId, card.revision, kind);
      if (!this.current(token)) return;
      this.replaceCard(next);
      this.showToast(switchToast(agentId, kind));
    });
  }

  queryUsage(agentId: AgentId): Promise<void> {
    return this.cardOperation(agentId, async (token) => {
      const card = await this.freshCard(agentId, token);
      if (!card) return;
      const next = await this.client.profileUsage(agentId, card.revision);
      if (this.current(token)) this.replaceCard(next);
    });
  }

  migrate(agentId: AgentId): Promise<void> {
    const shown = this.state.cards.find((each) => each.agentId === agentId);
    if (!shown) return Promise.resolve();
    return this.cardOperation(agentId, async (token) => {
      const next = await this.client.migrateProfileBackup(agentId, shown.revision);
      if (!this.current(token)) return;
      this.replaceCard(next);
      this.showToast("旧备份已迁移到本地 JSON 文件，今后读取和切换不再访问钥匙串。");
    });
  }

  async launch(agentId: AgentId): Promise<void> {
    if (this.state.launchingAgent !== null) return;
    this.set({ launchingAgent: agentId });
    try {
      const result = await this.client.launchAgent(agentId);
      this.showToast(
        result.mode === "cli" ? "已请求在终端启动。请在新窗口继续操作。" : "已请求打开桌面应用。如已运行，请完全退出再启动以加载新配置。",
      );
    } catch (error) {
      this.fail(error);
    } finally {
      this.set({ launchingAgent: null });
    }
  }

  // The edit or note dialog saved: its card replaces the shown one.
  dialogSaved(card: R.ProfileCard, message: string): void {
    this.bump();
    this.replaceCard(card);
    this.set({ dialog: null, error: null });
    this.showToast(message);
  }

  openInstallGuide(agentId: AgentId): void {
    this.set({ installGuide: agentId });
  }

  closeInstallGuide(): void {
    this.set({ installGuide: null });
  }

  // ---- versions ----

  private agentsChanged(agents: R.AgentScan[]): void {
    this.probeGeneration += 1;
    this.probeSequence = {};
    this.set({ versions: {} });
    if (this.client.mode !== "desktop") return;
    for (const agent of agents) {
      if (agent.configStatus !== "not_scanned") void this.probeVersion(agent.agentId);
    }
  }

  async probeVersion(agentId: AgentId): Promise<void> {
    const generation = this.probeGeneration;
    const sequence = (this.probeSequence[agentId] ?? 0) + 1;
    this.probeSequence[agentId] = sequence;
    const latest = () => generation === this.probeGeneration && this.probeSequence[agentId] === sequence && !this.disposed;
    const previous = this.state.versions[agentId];
    this.setVersion(agentId, { pending: true, report: previous?.report ?? null, error: null });
    try {
      const report = await this.client.probeVersion(agentId);
      if (latest()) this.setVersion(agentId, { pending: false, report, error: null });
    } catch (error) {
      if (latest()) {
        const message = typeof (error as { message?: unknown })?.message === "string" ? errorText(error) : "版本检测失败，请重试。";
        this.setVersion(agentId, { pending: false, report: null, error: message });
      }
    }
  }

  private setVersion(agentId: AgentId, result: AppState["versions"][AgentId]): void {
    this.set({ versions: { ...this.state.versions, [agentId]: result } });
  }

  // ---- updates ----

  async checkAgentUpdate(agentId: AgentId): Promise<void> {
    const set = (result: AppState["agentUpdates"][AgentId]) =>
      this.set({ agentUpdates: { ...this.state.agentUpdates, [agentId]: result } });
    if (this.state.agentUpdates[agentId]?.busy) return;
    set({ busy: true, report: null, error: null });
    try {
      set({ busy: false, report: await this.client.checkAgentUpdate(agentId), error: null });
    } catch (error) {
      set({ busy: false, report: null, error: messageOr(error, "更新检查失败，请重试。") });
    }
  }

  private async scheduledUpdateCheck(): Promise<void> {
    if (!this.state.bootstrap || this.client.mode !== "desktop" || !this.host.visible()) return;
    if (this.lastUpdateCheck !== null && this.host.now() - this.lastUpdateCheck < UPDATE_CHECK_MS) return;
    await this.checkAppUpdate();
  }

  // The settings page's button checks at once, whatever the spacing.
  async checkAppUpdate(): Promise<void> {
    if (this.state.appUpdate.busy !== null) return;
    this.lastUpdateCheck = this.host.now();
    this.set({ appUpdate: { report: null, busy: "check", error: null, progress: null } });
    try {
      const report = await this.client.checkAppUpdate();
      this.set({ appUpdate: { ...this.state.appUpdate, report, busy: null } });
    } catch (error) {
      this.set({ appUpdate: { ...this.state.appUpdate, busy: null, error: messageOr(error, "更新检查失败，请重试。") } });
    }
  }

  async installAppUpdate(): Promise<void> {
    const update = this.state.appUpdate;
    if (update.busy !== null || update.report?.status !== "available" || !update.report.version) return;
    this.set({ appUpdate: { ...update, busy: "install", error: null, progress: null } });
    try {
      await this.client.installAppUpdate(update.report.version, (progress) =>
        this.set({ appUpdate: { ...this.state.appUpdate, progress } }),
      );
      this.set({ appUpdate: { ...this.state.appUpdate, busy: null, progress: null } });
    } catch (error) {
      this.set({ appUpdate: { ...this.state.appUpdate, busy: null, progress: null, error: errorText(error) } });
    }
  }

  // ---- diagnostics ----

  async exportDiagnostics(): Promise<void> {
    if (this.state.exporting) return;
    this.set({ exporting: true });
    try {
      if (await this.client.exportDiagnostics()) this.showToast("诊断信息已导出。");
    } catch (error) {
      this.fail(error);
    } finally {
      this.set({ exporting: false });
    }
  }
}

function messageOr(error: unknown, fallback: string): string {
  return typeof (error as { message?: unknown })?.message === "string" ? (error as { message: string }).message : fallback;
}
