// The bridge script as the page sees it, run against a stand-in for WebKit's message handler.
// Run with: node --test tests/shell/bridge_script.test.mjs

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import vm from "node:vm";

const source = readFileSync(new URL("../../src/shell/bridge/bridge.js", import.meta.url), "utf8");

// A window whose message handler records every posted text and answers with `answer(text)`.
function pageWith(answer, prepared) {
  const posted = [];
  const window = {
    webkit: {
      messageHandlers: {
        velquor: {
          postMessage(text) {
            posted.push(text);
            return answer(text);
          },
        },
      },
    },
  };
  // As the shell's prelude puts it there: a JSON text in a configurable window property.
  if (prepared !== undefined) Object.defineProperty(window, "__VELQUOR_PREPARED__", { value: prepared, configurable: true });
  const context = vm.createContext({ window, btoa, setTimeout, JSON, Map, Object, Promise, Error, String,
                                     Uint8Array, ArrayBuffer });
  vm.runInContext(source, context);
  return { bridge: window.__VELQUOR__, window, posted, context };
}

const reply = (text) => Promise.resolve(JSON.stringify({ ok: true, requestId: "r", echo: JSON.parse(text) }));

test("defines a frozen marker that page scripts cannot replace", () => {
  const { bridge, window, context } = pageWith(reply);
  assert.equal(typeof bridge.invoke, "function");
  assert.equal(typeof bridge.Channel, "function");
  assert.ok(Object.isFrozen(bridge));
  assert.deepEqual(Object.keys(bridge).sort(), ["Channel", "invoke"]);
  assert.throws(() => { window.__VELQUOR__ = "replaced"; }, TypeError);
  assert.equal(window.__VELQUOR__, bridge);
  vm.runInContext(source, context);  // a second injection keeps the first bridge
  assert.equal(window.__VELQUOR__, bridge);
});

test("leaves no marker where the shell's handler is missing", () => {
  const window = {};
  vm.runInContext(source, vm.createContext({ window, JSON, Map, Object, Promise }));
  assert.equal(window.__VELQUOR__, undefined);
});

test("invoke posts the command with its arguments and resolves with the parsed reply", async () => {
  const { bridge, posted } = pageWith(reply);
  const args = { request: { requestId: "r", payload: { expectedRevision: 0, patch: { locale: "en" } } } };
  const answer = await bridge.invoke("settings_update", args);
  assert.equal(posted.length, 1);
  assert.deepEqual(JSON.parse(posted[0]), { command: "settings_update", arguments: args, channels: [] });
  assert.deepEqual(answer.echo.arguments, args);
  assert.equal(answer.ok, true);
  await bridge.invoke("app_bootstrap");
  assert.deepEqual(JSON.parse(posted[1]).arguments, {});
});

test("a refused call rejects, kept apart from an ok:false reply", async () => {
  const { bridge } = pageWith((text) =>
    JSON.parse(text).command === "nope"
      ? Promise.reject(new Error("command nope not found"))
      : Promise.resolve('{"ok":false,"requestId":"x","error":{"code":"INPUT_INVALID","message":"请求无效。","retryable":false}}'));
  await assert.rejects(bridge.invoke("nope", {}), /command nope not found/);
  const answer = await bridge.invoke("settings_update", { request: {} });
  assert.equal(answer.ok, false);
  assert.equal(answer.error.code, "INPUT_INVALID");
});

test("arguments that cannot be sent reject without reaching the shell", async () => {
  const { bridge, posted } = pageWith(reply);
  const circular = {};
  circular.self = circular;
  await assert.rejects(bridge.invoke("settings_update", circular), /cannot be sent/);
  await assert.rejects(bridge.invoke("settings_update", { n: 1n }), /cannot be sent/);
  assert.equal(posted.length, 0);
});

test("bytes travel as a raw body", async () => {
  const { bridge, context, posted } = pageWith(reply);
  const bytes = vm.runInContext("new Uint8Array([0, 1, 255, 97])", context);
  await bridge.invoke("settings_update", bytes);
  assert.deepEqual(JSON.parse(posted[0]), { command: "settings_update", raw: "AAH/YQ==" });
  await bridge.invoke("settings_update", bytes.buffer);
  assert.deepEqual(JSON.parse(posted[1]), { command: "settings_update", raw: "AAH/YQ==" });
});

test("a channel travels as its id and receives its messages once each, in order", async () => {
  const { bridge, window, posted } = pageWith(reply);
  const received = [];
  const channel = new bridge.Channel((message) => received.push(message));
  const other = new bridge.Channel(() => received.push("wrong channel"));
  await bridge.invoke("app_install_update", { onProgress: channel, request: { requestId: "r", payload: { version: "1" } } });
  const message = JSON.parse(posted[0]);
  assert.deepEqual(message.arguments.onProgress, { __channel: channel.id });
  assert.deepEqual(message.channels, [channel.id]);
  assert.notEqual(channel.id, other.id);

  const deliver = window.__VELQUOR__.__deliver;
  deliver(channel.id, 2, '{"n":2}');
  deliver(channel.id, 1, '{"n":1}');
  assert.deepEqual(received, [], "waits for the first message");
  deliver(channel.id, 0, '{"n":0}');
  deliver(channel.id, 1, '{"n":1}');  // a repeat is not handed over again
  deliver(999, 0, '{"n":"unknown channel"}');
  deliver(channel.id, 3, '{"n":3}');
  assert.deepEqual(received, [{ n: 0 }, { n: 1 }, { n: 2 }, { n: 3 }]);
});

test("a failing message handler does not stop later messages", async () => {
  const { bridge, window } = pageWith(reply);
  const received = [];
  const channel = new bridge.Channel((message) => {
    received.push(message.n);
    if (message.n === 0) throw new Error("handler failed");
  });
  const thrown = [];
  const previous = process.listeners("uncaughtException");
  process.removeAllListeners("uncaughtException");
  process.on("uncaughtException", (error) => thrown.push(error.message));
  window.__VELQUOR__.__deliver(channel.id, 0, '{"n":0}');
  window.__VELQUOR__.__deliver(channel.id, 1, '{"n":1}');
  await new Promise((resolve) => setTimeout(resolve, 20));
  process.removeAllListeners("uncaughtException");
  for (const listener of previous) process.on("uncaughtException", listener);
  assert.deepEqual(received, [0, 1]);
  assert.deepEqual(thrown, ["handler failed"]);
});

test("prepared start-up replies are taken once each, and the first invoke drops the rest", async () => {
  const entry = (id) => ({ request: { requestId: id, payload: {} }, reply: { ok: true, requestId: id, data: 1 } });
  const table = { app_bootstrap: entry("b"), agents_scan: entry("s"), profiles_get: entry("p") };
  const { bridge, window, posted } = pageWith(reply, JSON.stringify(table));
  assert.equal(Object.prototype.hasOwnProperty.call(window, "__VELQUOR_PREPARED__"), false);
  assert.deepEqual(Object.keys(bridge).sort(), ["Channel", "invoke"]);
  assert.deepEqual(bridge.takePrepared("app_bootstrap"), table.app_bootstrap);
  assert.equal(bridge.takePrepared("app_bootstrap"), undefined);
  assert.deepEqual(bridge.takePrepared("agents_scan"), table.agents_scan);
  assert.equal(posted.length, 0);
  await bridge.invoke("agent_probe_version", { request: { requestId: "v", payload: { agentId: "codex" } } });
  assert.equal(bridge.takePrepared("profiles_get"), undefined);
});

test("an unreadable or absent table prepares nothing", () => {
  for (const prepared of ["{not json", "[1]", 5, undefined]) {
    const { bridge } = pageWith(reply, prepared);
    assert.equal(bridge.takePrepared("app_bootstrap"), undefined);
    assert.equal(bridge.takePrepared("0"), undefined);
  }
});
