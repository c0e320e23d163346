// The errors the page raises itself, shaped like the shell's error record. `detail` carries what
// the shell said when it refused a call outright (for example that a command is not there yet).

export interface ClientError {
  code: string;
  message: string;
  retryable: boolean;
  detail?: string;
}

function clientError(code: string, message: string): ClientError {
  return { code, message, retryable: false };
}

export const CONTRACT_INVALID = clientError("CONTRACT_INVALID", "本地响应格式不匹配，请重新启动应用。");
export const BRIDGE_UNAVAILABLE = clientError("BRIDGE_UNAVAILABLE", "无法连接本地核心，请重新启动桌面应用。");
export const DESKTOP_REQUIRED = clientError("DESKTOP_REQUIRED", "请在桌面应用中使用此功能。浏览器预览无法访问本地配置。");
export const REVISION_CONFLICT = clientError("REVISION_CONFLICT", "设置已更新，请重新读取后再试。");

export function raise(error: ClientError, detail?: string): never {
  throw detail === undefined ? { ...error } : { ...error, detail };
}

export function isErrorRecord(value: unknown): value is ClientError {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return typeof record.code === "string" && typeof record.message === "string" && typeof record.retryable === "boolean";
}
