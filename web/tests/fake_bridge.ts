// A stand-in for the shell's bridge: records every call and answers with what the test says.

export interface Call {
  command: string;
  args: Record<string, unknown>;
}

export type Answer = (call: Call) => unknown;

export function installBridge(answer: Answer): Call[] {
  const calls: Call[] = [];
  const bridge = {
    invoke: async (command: string, args: Record<string, unknown> = {}) => {
      const call = { command, args };
      calls.push(call);
      return answer(call);
    },
    Channel: class {
      id = 1;
      constructor(public onmessage: (message: unknown) => void = () => {}) {}
    },
  };
  (globalThis as { window?: unknown }).window = { __VELQUOR__: bridge };
  return calls;
}

export function requestOf(call: Call): { requestId: string; payload: Record<string, unknown> } {
  return call.args.request as { requestId: string; payload: Record<string, unknown> };
}

// A reply envelope answering the call with `data`.
export function ok(call: Call, data: unknown) {
  return { ok: true, requestId: requestOf(call).requestId, data };
}
