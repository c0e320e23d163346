// A stand-in for the shell's bridge: records every call and answers with what the test says.

export interface Call {
  command: string;
  args: Record<string, unknown>;
}

export type Answer = (call: Call) => unknown;

// `prepared` holds the shell's start-up replies by command, taken once each as the bridge does.
export function installBridge(answer: Answer, prepared: Record<string, unknown> = {}): Call[] {
  const calls: Call[] = [];
  const waiting = new Map(Object.entries(prepared));
  const bridge = {
    takePrepared: (command: string) => {
      const entry = waiting.get(command);
      waiting.delete(command);
      return entry;
    },
    invoke: async (command: string, args: Record<string, unknown> = {}) => {
      waiting.clear();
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
