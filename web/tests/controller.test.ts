// The application's rules over overlapping replies: stale ones are dropped, settings writes run
// one after another with the revision the previous one returned, and a failed one blocks nothing.

import { describe, expect, it } from "vitest";
import { createCommandClient, DEFAULT_SETTINGS, DEFAULT_SITE_STATUS, placeholderAgents, type CommandClient } from "../src/client/commands";
import type * as R from "../src/contract/records";
import { AppController } from "../src/state/controller";
import type { Host } from "../src/state/host";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function fakeHost(hash = "") {
  let current = hash;
  const hashListeners: Array<() => void> = [];
  const host: Host & { hashes: string[] } = {
    hashes: [],
    hash: () => current,
    setHash: (path) => {
      current = `#${path}`;
      host.hashes.push(path);
      hashListeners.forEach((run) => run());
    },
    scrollToTop: () => {},
    visible: () => true,
    now: () => 0,
    every: () => () => {},
    after: () => () => {},
    onFocus: () => () => {},
    onVisibilityChange: () => () => {},
    onHashChange: (run) => {
      hashListeners.push(run);
      return () => {};
    },
  };
  return host;
}

function card(agentId: R.ProfileCard["agentId"], changes: Partial<R.ProfileCard> = {}): R.ProfileCard {
  return {
    agentId, revision: "r1", model: "m", hasKey: true, maskedKey: "sk••", siteNote: "", originalNote: "", active: "original",
    original: null, files: [], canApply: true, canRestore: true, pendingChanges: false, requiresMigration: false,
    applyUnavailable: null, usage: null, usageError: null, tokenUsage: null, tokenUsageError: null, error: null, ...changes,
  };
}

function bootstrap(settings: Partial<R.Settings> = {}): R.Bootstrap {
  return {
    appVersion: "0.1.3", contractVersion: "0.2.0-draft.1", agents: placeholderAgents(),
    settings: { ...DEFAULT_SETTINGS, revision: 4, ...settings },
    site: { ...DEFAULT_SITE_STATUS },
  };
}

// A client whose every method the test answers by hand; calls are recorded in order.
function scriptedClient(overrides: Partial<CommandClient>) {
  const calls: Array<[string, unknown[]]> = [];
  const base = createCommandClient("desktop");
  const client = new Proxy(base, {
    get(target, name: string) {
      if (name === "mode") return "desktop";
      const method = (overrides as Record<string, unknown>)[name] ?? (target as Record<string, unknown>)[name];
      if (typeof method !== "function") return method;
      return (...args: unknown[]) => {
        calls.push([name, args]);
        return (method as (...a: unknown[]) => unknown)(...args);
      };
    },
  });
  return { client: client as CommandClient, calls };
}

describe("start-up", () => {
  it("sends only the bootstrap when agents are not scanned at start", async () => {
    const { client, calls } = scriptedClient({ bootstrap: async () => bootstrap({ scanOnStartup: false }) });
    const app = new AppController(client, fakeHost());
    await app.start();
    // The update check runs whatever the scan setting says; nothing reads agents or cards.
    expect(calls.map(([name]) => name)).toEqual(["bootstrap", "checkAppUpdate"]);
    expect(app.state.cards).toEqual([]);
    expect(app.refreshAllowed()).toBe(false);
  });

  it("opens the remembered page when there is no hash, and any hash otherwise", async () => {
    const remembered = { bootstrap: async () => bootstrap({ lastRoute: "/agents/claude-code" }), scan: async () => placeholderAgents(), profiles: async () => [] };
    const first = new AppController(scriptedClient(remembered).client, fakeHost());
    await first.start();
    expect(first.state.route).toBe("claude_code");
    const second = new AppController(scriptedClient(remembered).client, fakeHost("#/nowhere"));
    await second.start();
    expect(second.state.route).toBe("home");
  });

  it("shows a refused bootstrap in the banner and ends loading", async () => {
    const { client } = scriptedClient({ bootstrap: () => Promise.reject({ code: "CONTRACT_INVALID", message: "本地响应格式不匹配，请重新启动应用。", retryable: false }) });
    const app = new AppController(client, fakeHost());
    await app.start();
    expect(app.state).toMatchObject({ loading: false, bootstrap: null, error: { message: "本地响应格式不匹配，请重新启动应用。" } });
  });
});

describe("settings writes", () => {
  it("saves two quick navigations in order, the second with the first one's revision", async () => {
    const replies = [deferred<R.Settings>(), deferred<R.Settings>()];
    let call = 0;
    const { client, calls } = scriptedClient({
      bootstrap: async () => bootstrap({ scanOnStartup: false }),
      updateSettings: () => replies[call++].promise,
    });
    const app = new AppController(client, fakeHost("#/home"));
    await app.start();
    app.navigate("settings");
    app.navigate("codex");
    await flush();
    expect(calls.filter(([name]) => name === "updateSettings")).toEqual([["updateSettings", [4, { lastRoute: "/settings" }]]]);
    replies[0].resolve({ ...DEFAULT_SETTINGS, revision: 5, lastRoute: "/settings" });
    await flush();
    expect(calls.filter(([name]) => name === "updateSettings")[1]).toEqual(["updateSettings", [5, { lastRoute: "/agents/codex" }]]);
  });

  it("queues a settings change behind route saves, and one failure blocks nothing", async () => {
    const first = deferred<R.Settings>();
    const answers: Array<() => Promise<R.Settings>> = [
      () => first.promise,
      async () => ({ ...DEFAULT_SETTINGS, revision: 6, locale: "zh-CN" }),
    ];
    const { client, calls } = scriptedClient({
      bootstrap: async () => bootstrap({ scanOnStartup: false }),
      updateSettings: () => answers.shift()!(),
    });
    const app = new AppController(client, fakeHost("#/home"));
    await app.start();
    app.navigate("settings");
    const change = app.changeSettings({ locale: "zh-CN" });
    await flush();
    expect(calls.filter(([name]) => name === "updateSettings")).toHaveLength(1);
    first.reject({ code: "REVISION_CONFLICT", message: "设置已变化，请重新读取后再试。", retryable: false });
    await change;
    const writes = calls.filter(([name]) => name === "updateSettings");
    expect(writes[1]).toEqual(["updateSettings", [4, { locale: "zh-CN" }]]);
    expect(app.state).toMatchObject({ language: "zh-CN", savingSettings: false, settings: { revision: 6 } });
    expect(app.state.error?.message).toBe("设置已变化，请重新读取后再试。");
  });
});

describe("stale replies", () => {
  it("keeps the card a switch returned when a refresh started before it answers later", async () => {
    const refresh = deferred<R.ProfileCard[]>();
    const profiles = [() => refresh.promise, async () => [card("codex")]];
    const { client } = scriptedClient({
      bootstrap: async () => bootstrap({ scanOnStartup: false }),
      profiles: () => profiles.shift()!(),
      switchProfile: async () => card("codex", { active: "site", revision: "r2" }),
    });
    const app = new AppController(client, fakeHost("#/home"));
    await app.start();
    app.store.set({ settings: { ...app.state.settings, scanOnStartup: true } });
    const refreshing = app.refreshCards();
    await app.switchTo("codex", "site");
    refresh.resolve([card("codex", { active: "none" })]);
    await refreshing;
    expect(app.state.cards[0]).toMatchObject({ active: "site", revision: "r2" });
    expect(app.state.busyAgent).toBeNull();
  });

  it("drops a switch's reply after the user moved on, and frees the card buttons", async () => {
    const reply = deferred<R.ProfileCard>();
    const { client } = scriptedClient({
      bootstrap: async () => bootstrap({ scanOnStartup: false }),
      profiles: async () => [card("codex")],
      switchProfile: () => reply.promise,
    });
    const app = new AppController(client, fakeHost("#/agents/codex"));
    await app.start();
    const switching = app.switchTo("codex", "original");
    await flush();
    app.navigate("home");
    reply.resolve(card("codex", { active: "original", revision: "late" }));
    await switching;
    expect(app.state.cards[0].revision).toBe("r1");
    expect(app.state).toMatchObject({ busyAgent: null, toast: null });
  });

  it("opens the edit dialog instead of switching to a site profile without a key", async () => {
    const { client, calls } = scriptedClient({
      bootstrap: async () => bootstrap({ scanOnStartup: false }),
      profiles: async () => [card("codex", { hasKey: false })],
    });
    const app = new AppController(client, fakeHost());
    await app.start();
    await app.switchTo("codex", "site");
    expect(calls.map(([name]) => name)).not.toContain("switchProfile");
    expect(app.state.dialog).toMatchObject({ type: "edit", kind: "site" });
  });

  it("keeps only the newest version probe of an agent", async () => {
    const probes = [deferred<R.AgentVersionStatus>(), deferred<R.AgentVersionStatus>()];
    let call = 0;
    const { client } = scriptedClient({ bootstrap: async () => bootstrap({ scanOnStartup: false }), probeVersion: () => probes[call++].promise });
    const app = new AppController(client, fakeHost());
    await app.start();
    const older = app.probeVersion("codex");
    const newer = app.probeVersion("codex");
    const report = (version: string): R.AgentVersionStatus => ({ agentId: "codex", path: null, status: "success", version, checkedAt: "", error: null });
    probes[1].resolve(report("2.0"));
    await newer;
    probes[0].resolve(report("1.0"));
    await older;
    expect(app.state.versions.codex).toMatchObject({ pending: false, report: { version: "2.0" } });
  });
});
