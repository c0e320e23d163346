// The shell's bridge as the page sees it. Inside the desktop shell a global marker object holds
// `invoke` and the channel class; in any other browser it is absent and the page is a preview.

export interface ShellChannel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
}

interface ShellBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  Channel: new <T>(onmessage?: (message: T) => void) => ShellChannel<T>;
}

declare global {
  interface Window {
    __VELQUOR__?: ShellBridge;
  }
}

export type Mode = "desktop" | "browser";

// Fixed when the script loads: the shell injects its marker before any page script runs.
export const mode: Mode = window.__VELQUOR__ ? "desktop" : "browser";

export interface ClientError {
  code: string;
  message: string;
  retryable: boolean;
}

export const bridgeUnavailable: ClientError = {
  code: "BRIDGE_UNAVAILABLE",
  message: "无法连接本地核心，请重新启动桌面应用。",
  retryable: false,
};

export const contractInvalid: ClientError = {
  code: "CONTRACT_INVALID",
  message: "本地响应格式不匹配，请重新启动应用。",
  retryable: false,
};

export const desktopRequired: ClientError = {
  code: "DESKTOP_REQUIRED",
  message: "请在桌面应用中使用此功能。浏览器预览无法访问本地配置。",
  retryable: false,
};

export type Reply<T> = { ok: true; requestId: string; data: T } | { ok: false; requestId: string; error: ClientError };

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isAppError(value: unknown): value is ClientError {
  return (
    isObject(value) &&
    typeof value.code === "string" &&
    typeof value.message === "string" &&
    typeof value.retryable === "boolean"
  );
}

// Checks the envelope and the request id; `data` is the caller's to check.
export function checkReply(reply: unknown, requestId: string): Reply<unknown> {
  if (!isObject(reply) || reply.requestId !== requestId) throw contractInvalid;
  if (reply.ok === true && "data" in reply) return { ok: true, requestId, data: reply.data };
  if (reply.ok === false && isAppError(reply.error)) return { ok: false, requestId, error: reply.error };
  throw contractInvalid;
}

// Sends one command: a fresh request id, the request envelope, the reply checked against it.
// A rejected invocation (no envelope at all) becomes BRIDGE_UNAVAILABLE.
export async function invokeCommand(
  command: string,
  payload: unknown,
  extra: Record<string, unknown> = {},
): Promise<Reply<unknown>> {
  const bridge = window.__VELQUOR__;
  if (!bridge) throw desktopRequired;
  const requestId = crypto.randomUUID();
  let reply: unknown;
  try {
    reply = await bridge.invoke(command, { ...extra, request: { requestId, payload } });
  } catch {
    throw bridgeUnavailable;
  }
  return checkReply(reply, requestId);
}
