import "./style.css";
import { invokeCommand, mode, type ClientError } from "./shell_bridge";

// A minimal page until the real front end arrives: it saves the default model through
// `settings_update` and shows the reply as it came.

function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  attributes: Record<string, string> = {},
  text?: string,
): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  if (text !== undefined) node.textContent = text;
  return node;
}

function render(root: HTMLElement): void {
  const heading = element("h1", {}, "Velquor");
  const status = element(
    "p",
    { id: "mode", "data-mode": mode },
    mode === "desktop" ? "Connected to the desktop shell." : "Browser preview: no local commands.",
  );

  const form = element("form", { id: "settings-form" });
  const revision = element("input", { id: "expected-revision", type: "number", min: "0", step: "1", value: "0" });
  const model = element("input", { id: "default-model", type: "text", value: "gpt-6-astra", autocomplete: "off" });
  const save = element("button", { id: "save", type: "submit" }, "Save default model");
  form.append(
    element("label", { for: "expected-revision" }, "Expected revision"),
    revision,
    element("label", { for: "default-model" }, "Default model"),
    model,
    save,
  );

  const reply = element("pre", { id: "reply", "aria-live": "polite" });

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    save.disabled = true;
    reply.removeAttribute("data-state");
    reply.textContent = "…";
    invokeCommand("settings_update", {
      expectedRevision: Number(revision.value),
      patch: { defaultModel: model.value },
    })
      .then((answer) => {
        reply.dataset.state = answer.ok ? "ok" : "error";
        reply.textContent = JSON.stringify(answer, null, 2);
        if (answer.ok) {
          const data = answer.data as { revision?: unknown };
          if (typeof data?.revision === "number") revision.value = String(data.revision);
        }
      })
      .catch((error: ClientError) => {
        reply.dataset.state = "failed";
        reply.textContent = `${error.code}: ${error.message}`;
      })
      .finally(() => {
        save.disabled = false;
      });
  });

  root.replaceChildren(element("main", {}, undefined));
  root.firstElementChild!.append(heading, status, form, reply);
  root.dataset.ready = "true";
}

render(document.getElementById("root")!);
