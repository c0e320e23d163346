// The bridge: the page's only way to the shell. Injected by the shell at document start, before
// any page script, into the top frame. It defines window.__VELQUOR__ = {invoke, Channel}:
//   invoke(command, args) -> a promise of the parsed reply envelope; rejected, with no envelope,
//     when the shell refuses the call. args is an object (or bytes, sent as a raw body).
//   new Channel(onmessage): pass it inside args; the shell's messages reach onmessage once each,
//     in the order sent (each carries its number, so one that overtakes another waits).
//   takePrepared(command) -> {request, reply} once: the reply envelope the shell prepared for the
//     page's start-up command and the request it answers, or undefined. The first invoke drops
//     every one not taken yet, so a prepared reply never answers a later call.
// The built-ins it needs are captured now, before page scripts could replace them.
(() => {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__VELQUOR__")) return;
  const preparedText = Object.prototype.hasOwnProperty.call(window, "__VELQUOR_PREPARED__")
    ? window.__VELQUOR_PREPARED__ : undefined;
  delete window.__VELQUOR_PREPARED__;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velquor;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const channels = new Map();
  let lastChannelId = 0;
  const prepared = new Map();
  try {
    const table = typeof preparedText === "string" ? parse(preparedText) : null;
    if (table && typeof table === "object" && !Array.isArray(table)) {
      for (const command of Object.keys(table)) prepared.set(command, table[command]);
    }
  } catch (error) {
    prepared.clear();  // unreadable: the page sends its commands itself
  }
  const takePrepared = (command) => {
    const entry = prepared.get(String(command));
    prepared.delete(String(command));
    return entry;
  };

  class Channel {
    constructor(onmessage) {
      const id = ++lastChannelId;
      Object.defineProperty(this, "id", { value: id, enumerable: true });
      this.onmessage = typeof onmessage === "function" ? onmessage : () => {};
      channels.set(id, { channel: this, next: 0, waiting: new Map() });
    }
  }
  Object.freeze(Channel.prototype);
  Object.freeze(Channel);

  const deliver = (id, seq, body) => {
    const entry = channels.get(id);
    if (!entry || seq < entry.next) return;
    entry.waiting.set(seq, body);
    while (entry.waiting.has(entry.next)) {
      const text = entry.waiting.get(entry.next);
      entry.waiting.delete(entry.next);
      entry.next += 1;
      try {
        entry.channel.onmessage(parse(text));
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  };

  const base64 = (bytes) => {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };

  const message = (command, args) => {
    const name = stringify(String(command));
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const bytes = args instanceof ArrayBuffer
        ? new Uint8Array(args)
        : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      return `{"command":${name},"raw":"${base64(bytes)}"}`;
    }
    const ids = [];
    const value = stringify(args === undefined ? {} : args, (key, item) => {
      if (item instanceof Channel) {
        ids.push(item.id);
        return { __channel: item.id };
      }
      return item;
    });
    return `{"command":${name},"arguments":${value === undefined ? "null" : value},"channels":${stringify(ids)}}`;
  };

  const invoke = (command, args) => new Promise((resolve, reject) => {
    prepared.clear();
    let text;
    try {
      text = message(command, args);
    } catch (error) {
      reject(new Error(`the arguments of ${String(command)} cannot be sent: ${error && error.message}`));
      return;
    }
    post(text).then(
      (reply) => resolve(parse(reply)),
      (error) => reject(error instanceof Error ? error : new Error(String(error))));
  });

  const bridge = { invoke, Channel };
  Object.defineProperty(bridge, "__deliver", { value: deliver });
  Object.defineProperty(bridge, "takePrepared", { value: takePrepared });
  Object.defineProperty(window, "__VELQUOR__", { value: Object.freeze(bridge), enumerable: false });
})();
