import { afterEach, describe, expect, it } from "vitest";
import { z } from "zod";
import { createCommandClient } from "../src/client/commands";
import { checkReply, invokeCommand } from "../src/client/invoke";
import { installBridge, ok, requestOf } from "./fake_bridge";

const ID = "6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const schema = z.object({ value: z.number() });

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe("checkReply", () => {
  const shellError = { code: "PROFILE_CONFLICT", message: "本地配置已变化。", retryable: true };
  it.each([
    ["valid data", { ok: true, requestId: ID, data: { value: 1 } }, { value: 1 }],
    ["keys beyond the envelope's", { ok: true, requestId: ID, data: { value: 2 }, extra: 1 }, { value: 2 }],
  ])("returns the data of %s", (_, reply, data) => {
    expect(checkReply(reply, ID, schema)).toEqual(data);
  });

  it.each([
    ["another request id", { ok: true, requestId: ID.replace("6", "7"), data: { value: 1 } }],
    ["data off its schema", { ok: true, requestId: ID, data: { value: "1" } }],
    ["no ok member", { requestId: ID, data: { value: 1 } }],
    ["an error without retryable", { ok: false, requestId: ID, error: { code: "X", message: "m" } }],
    ["not an object", "reply"],
    ["null", null],
  ])("refuses %s as CONTRACT_INVALID", (_, reply) => {
    expect(() => checkReply(reply, ID, schema)).toThrow(expect.objectContaining({ code: "CONTRACT_INVALID" }));
  });

  it("raises the shell's own error record", () => {
    const reply = { ok: false, requestId: ID, error: { ...shellError, extra: true } };
    expect(() => checkReply(reply, ID, schema)).toThrow(expect.objectContaining(shellError));
  });

  it("refuses another request id even on an error reply", () => {
    const reply = { ok: false, requestId: "x", error: shellError };
    expect(() => checkReply(reply, ID, schema)).toThrow(expect.objectContaining({ code: "CONTRACT_INVALID" }));
  });
});

describe("invokeCommand", () => {
  it("sends the extra arguments, then a request with a fresh v4 id and the payload", async () => {
    const calls = installBridge((call) => ok(call, { value: 3 }));
    await expect(invokeCommand("x_command", { a: 1 }, schema, { onProgress: "channel" })).resolves.toEqual({ value: 3 });
    await invokeCommand("x_command", {}, schema);
    expect(Object.keys(calls[0].args)).toEqual(["onProgress", "request"]);
    const first = requestOf(calls[0]);
    expect(first.payload).toEqual({ a: 1 });
    expect(first.requestId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(requestOf(calls[1]).requestId).not.toBe(first.requestId);
  });

  it("turns a refused call into BRIDGE_UNAVAILABLE and keeps what the shell said", async () => {
    installBridge(() => Promise.reject(new Error("command profiles_get not found")));
    await expect(invokeCommand("profiles_get", {}, schema)).rejects.toEqual({
      code: "BRIDGE_UNAVAILABLE",
      message: "无法连接本地核心，请重新启动桌面应用。",
      retryable: false,
      detail: "command profiles_get not found",
    });
  });
});

describe("prepared start-up replies", () => {
  const entry = (reply: unknown, payload: unknown = {}) => ({ request: { requestId: ID, payload }, reply });

  it("answers the start-up call from the shell's reply without sending it, once", async () => {
    const calls = installBridge((call) => ok(call, { value: 2 }), {
      app_bootstrap: entry({ ok: true, requestId: ID, data: { value: 1 } }),
    });
    await expect(invokeCommand("app_bootstrap", {}, schema)).resolves.toEqual({ value: 1 });
    expect(calls).toEqual([]);
    await expect(invokeCommand("app_bootstrap", {}, schema)).resolves.toEqual({ value: 2 });
    expect(calls.map((call) => call.command)).toEqual(["app_bootstrap"]);
  });

  it.each([
    ["another request id", { ok: true, requestId: "x", data: { value: 1 } }],
    ["data off its schema", { ok: true, requestId: ID, data: { value: "1" } }],
    ["no envelope", undefined],
  ])("checks the prepared reply like a sent one: %s is CONTRACT_INVALID", async (_, reply) => {
    installBridge((call) => ok(call, { value: 2 }), { app_bootstrap: entry(reply) });
    await expect(invokeCommand("app_bootstrap", {}, schema)).rejects.toMatchObject({ code: "CONTRACT_INVALID" });
  });

  it("raises the shell's error record from a prepared reply", async () => {
    const error = { code: "METADATA_UNAVAILABLE", message: "无法读写应用设置。", retryable: false };
    installBridge((call) => ok(call, { value: 2 }), { app_bootstrap: entry({ ok: false, requestId: ID, error }) });
    await expect(invokeCommand("app_bootstrap", {}, schema)).rejects.toEqual(error);
  });

  it.each([
    ["a call with a payload", { a: 1 }, {}, {}],
    ["a call with extra arguments", {}, { onProgress: 1 }, {}],
    ["a prepared request with another payload", {}, {}, { a: 1 }],
  ])("sends %s itself", async (_, payload, extra, preparedPayload) => {
    const calls = installBridge((call) => ok(call, { value: 2 }), {
      x_command: entry({ ok: true, requestId: ID, data: { value: 1 } }, preparedPayload),
    });
    await expect(invokeCommand("x_command", payload, schema, extra)).resolves.toEqual({ value: 2 });
    expect(calls.length).toBe(1);
  });
});

describe("command client", () => {
  const card = JSON.parse(
    '{"agentId":"codex","revision":"r","model":"m","hasKey":false,"maskedKey":null,"siteNote":"","originalNote":"","active":"none","original":null,"files":[],"canApply":false,"canRestore":false,"pendingChanges":false,"requiresMigration":false,"applyUnavailable":null,"usage":null,"usageError":null,"tokenUsage":null,"tokenUsageError":null,"error":null}',
  );

  it("sends `advanced` only when it holds a key, payload keys in order", async () => {
    const calls = installBridge((call) => ok(call, card));
    const client = createCommandClient("desktop");
    await client.saveProfile("codex", "r", "k", "m", true, {});
    await client.saveProfile("codex", "r", "k", "m", false, { model_context_window: null });
    expect(Object.keys(requestOf(calls[0]).payload)).toEqual(["agentId", "revision", "key", "model", "activate"]);
    expect(requestOf(calls[1]).payload).toEqual({ agentId: "codex", revision: "r", key: "k", model: "m", activate: false, advanced: { model_context_window: null } });
  });

  it.each(["file:///etc/passwd", "https://user@example.com/", "https://u:p@example.com/", "javascript:alert(1)", "not a url"])(
    "refuses the web link %s before sending anything",
    async (url) => {
      const calls = installBridge((call) => ok(call, null));
      await expect(createCommandClient("desktop").openWebLink(url)).rejects.toThrow("Unsupported web link");
      expect(calls).toEqual([]);
    },
  );

  it("opens an https link through the shell", async () => {
    const calls = installBridge((call) => ok(call, null));
    await createCommandClient("desktop").openWebLink("HTTPS://example.com/notes");
    expect(calls.map((call) => [call.command, requestOf(call).payload])).toEqual([["web_link_open", { url: "HTTPS://example.com/notes" }]]);
  });

  it("drops progress messages that are not progress records", async () => {
    let channel: { onmessage: (message: unknown) => void } | undefined;
    installBridge((call) => {
      channel = call.args.onProgress as typeof channel;
      return ok(call, null);
    });
    const seen: unknown[] = [];
    await createCommandClient("desktop").installAppUpdate("1.0.0", (progress) => seen.push(progress));
    for (const message of [
      { stage: "downloading", downloaded: 5, total: 10 },
      { stage: "downloading", downloaded: -1, total: 10 },
      { stage: "paused", downloaded: 1, total: null },
      { stage: "installing", downloaded: 10, total: null },
    ]) {
      channel!.onmessage(message);
    }
    expect(seen).toEqual([
      { stage: "downloading", downloaded: 5, total: 10 },
      { stage: "installing", downloaded: 10, total: null },
    ]);
  });

  it("keeps settings in memory in browser mode, checking the revision", async () => {
    const client = createCommandClient("browser");
    const first = await client.updateSettings(0, { rememberPage: false });
    expect(first).toMatchObject({ revision: 1, rememberPage: false, lastRoute: "/home" });
    await expect(client.updateSettings(0, { locale: "zh-CN" })).rejects.toMatchObject({ code: "REVISION_CONFLICT" });
    await expect(client.profileDraft("codex", "r")).rejects.toMatchObject({ code: "DESKTOP_REQUIRED" });
    await expect(client.profiles()).resolves.toEqual([]);
  });
});
