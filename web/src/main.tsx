import "./style.css";
import { render } from "preact";
import { commandClient } from "./client/commands";
import { AppController } from "./state/controller";
import { windowHost } from "./state/host";
import { App } from "./view/App";
import { ControllerContext } from "./view/context";

const controller = new AppController(commandClient, windowHost);
const root = document.getElementById("root")!;
render(
  <ControllerContext.Provider value={controller}>
    <App />
  </ControllerContext.Provider>,
  root,
);
window.addEventListener("pagehide", () => controller.dispose());
void controller.start();
