import { createContext } from "preact";
import { useContext, useEffect, useState } from "preact/hooks";
import type { AppState } from "../state/app_state";
import type { AppController } from "../state/controller";

export const ControllerContext = createContext<AppController | null>(null);

export function useController(): AppController {
  const controller = useContext(ControllerContext);
  if (!controller) throw new Error("no controller");
  return controller;
}

// The current state; the component redraws whenever it changes. A change that came between the
// drawing and the subscription (a quick first reply) redraws at once, or it would be missed.
export function useAppState(): AppState {
  const controller = useController();
  const [, redraw] = useState(0);
  const drawn = controller.store.state;
  useEffect(() => {
    const stop = controller.store.subscribe(() => redraw((n) => n + 1));
    if (controller.store.state !== drawn) redraw((n) => n + 1);
    return stop;
  }, [controller]);
  return drawn;
}
