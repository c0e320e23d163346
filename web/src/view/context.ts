import { createContext } from "preact";
import { useContext, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { AppState } from "../state/app_state";
import type { AppController } from "../state/controller";

export const ControllerContext = createContext<AppController | null>(null);

export function useController(): AppController {
  const controller = useContext(ControllerContext);
  if (!controller) throw new Error("no controller");
  return controller;
}

// Whether two selections of the state are the same: the same value, or objects whose members
// are the same values one by one.
function sameSelection(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null || Array.isArray(a) || Array.isArray(b)) {
    return false;
  }
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.is((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
}

const whole = (state: AppState) => state;

// The current state, or the part of it that `select` picks; the component redraws whenever that
// changes (a reply that touches one card redraws that card, not the page). It subscribes as soon
// as it is in the document (a plain effect would wait for the next frame, which would then show
// the state the page started with although a quick first reply, or the shell's prepared start-up
// replies, came before it). A change that came between the drawing and the subscription redraws
// at once.
export function useAppState(): AppState;
export function useAppState<T>(select: (state: AppState) => T): T;
export function useAppState<T>(select: (state: AppState) => T = whole as never): T {
  const controller = useController();
  const [, redraw] = useState(0);
  const drawn = select(controller.store.state);
  const latest = useRef({ select, drawn });
  latest.current = { select, drawn };
  useLayoutEffect(() => {
    const check = () => {
      if (!sameSelection(latest.current.select(controller.store.state), latest.current.drawn)) redraw((n) => n + 1);
    };
    const stop = controller.store.subscribe(check);
    check();
    return stop;
  }, [controller]);
  return drawn;
}
