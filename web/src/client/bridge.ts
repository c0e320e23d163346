// The shell's bridge as the page sees it. Inside the desktop shell a global marker object holds
// `invoke` and the channel class; in any other browser it is absent and the page is a preview.

export interface ShellChannel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
}

export interface ShellBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  Channel: new <T>(onmessage?: (message: T) => void) => ShellChannel<T>;
  // The reply the shell prepared for a start-up command, with the request it answers; each is
  // given once, and the first invoke drops those not taken.
  takePrepared?(command: string): unknown;
}

declare global {
  interface Window {
    __VELQUOR__?: ShellBridge;
  }
}

export type Mode = "desktop" | "browser";

export function currentBridge(): ShellBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__VELQUOR__;
}

// Fixed when the script loads: the shell injects its marker before any page script runs.
export const mode: Mode = currentBridge() ? "desktop" : "browser";
