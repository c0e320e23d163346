import { createContext } from "preact";
import { useContext, useLayoutEffect, useState } from "preact/hooks";
import type { AppState } from "../state/app_state";
import type { AppController } from "../state/controller";

export const ControllerContext = createContext<AppController | null>(null);

export function useController(): AppController {
  const controller = useContext(ControllerContext);
  if (!controller) throw new Error("no controller");
  return controller;
}

// The current state; the component redraws whenever it changes. It subscribes as soon as it is in
// the document (a plain effect would wait for the next frame, which would then show the state the
// page started with although a quick first reply, or the shell's prepared start-up replies, came
// before it). A change that came between the drawing and the subscription redraws at once.
export function useAppState(): AppState {
  const controller = useController();
  const [, redraw] = useState(0);
  const drawn = controller.store.state;
  useLayoutEffect(() => {
    const stop = controller.store.subscribe(() => redraw((n) => n + 1));
    if (controller.store.state !== drawn) redraw((n) => n + 1);
    return stop;
  }, [controller]);
  return drawn;
}
