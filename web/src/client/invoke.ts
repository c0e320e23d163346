// Sending one command: a fresh request id, the request envelope, the reply checked against the
// id and the command's result schema. Nothing unchecked reaches the caller.

import type { ZodType } from "zod";
import { currentBridge, type ShellBridge } from "./bridge";
import { BRIDGE_UNAVAILABLE, CONTRACT_INVALID, isErrorRecord, raise } from "./errors";

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// Returns the reply's data, raises the shell's own error record for `ok: false`, and
// CONTRACT_INVALID for anything else.
export function checkReply<T>(reply: unknown, requestId: string, schema: ZodType<T>): T {
  if (!isObject(reply) || reply.requestId !== requestId) raise(CONTRACT_INVALID);
  if (reply.ok === true) {
    const parsed = schema.safeParse(reply.data);
    if (parsed.success) return parsed.data;
    raise(CONTRACT_INVALID);
  }
  if (reply.ok === false && isErrorRecord(reply.error)) {
    const { code, message, retryable } = reply.error;
    throw { code, message, retryable };
  }
  raise(CONTRACT_INVALID);
}

export function newRequestId(): string {
  return crypto.randomUUID().toLowerCase();
}

// The shell's prepared reply to this call, when it answers exactly this call: a request with
// the same empty payload and nothing besides. Its reply is checked like any other.
function preparedReply(bridge: ShellBridge, command: string, payload: object, extra: object) {
  if (Object.keys(payload).length > 0 || Object.keys(extra).length > 0) return undefined;
  const entry = bridge.takePrepared?.(command);
  if (!isObject(entry) || !isObject(entry.request)) return undefined;
  const { requestId, payload: sent } = entry.request;
  if (typeof requestId !== "string" || !isObject(sent) || Object.keys(sent).length > 0) return undefined;
  return { requestId, reply: entry.reply };
}

export async function invokeCommand<T>(
  command: string,
  payload: Record<string, unknown>,
  schema: ZodType<T>,
  extra: Record<string, unknown> = {},
): Promise<T> {
  const bridge = currentBridge();
  if (!bridge) raise(BRIDGE_UNAVAILABLE);
  const prepared = preparedReply(bridge, command, payload, extra);
  if (prepared) return checkReply(prepared.reply, prepared.requestId, schema);
  const requestId = newRequestId();
  let reply: unknown;
  try {
    reply = await bridge.invoke(command, { ...extra, request: { requestId, payload } });
  } catch (error) {
    // The shell refused the call (no such command, unreadable arguments): no envelope came.
    const detail = error instanceof Error ? error.message : String(error);
    raise(BRIDGE_UNAVAILABLE, detail);
  }
  return checkReply(reply, requestId, schema);
}
