// The frame every dialog shares: title, description, a close button, the body and a footer.
// Modal: Tab stays inside it; Escape closes it unless it is busy; closing gives the focus back to
// the element that had it before.

import type { ComponentChildren } from "preact";
import { useEffect, useRef } from "preact/hooks";
import { t } from "../../i18n/language";

interface Props {
  testid: string;
  title: string;
  description: string;
  busy: boolean;
  wide?: boolean;
  onClose: () => void;
  footer?: ComponentChildren;
  children: ComponentChildren;
}

const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function DialogFrame({ testid, title, description, busy, wide, onClose, footer, children }: Props) {
  const box = useRef<HTMLDivElement>(null);
  const state = useRef({ busy, onClose });
  state.current = { busy, onClose };

  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const first = box.current?.querySelector<HTMLElement>(FOCUSABLE);
    (first ?? box.current)?.focus();
    return () => {
      if (before && before.isConnected) before.focus();
    };
  }, []);

  const keydown = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      if (!state.current.busy) state.current.onClose();
      return;
    }
    if (event.key !== "Tab" || !box.current) return;
    const focusable = [...box.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
    if (focusable.length === 0) return;
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };

  const titleId = `${testid}-title`;
  const descriptionId = `${testid}-description`;
  return (
    <div class="overlay">
      <div
        ref={box}
        class={`dialog${wide ? " wide" : ""}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={descriptionId}
        data-testid={testid}
        data-busy={busy ? "true" : "false"}
        tabIndex={-1}
        onKeyDown={keydown}
      >
        <header class="dialog-head">
          <div>
            <h2 id={titleId} data-testid="dialog-title">
              {title}
            </h2>
            <p id={descriptionId} class="help">
              {description}
            </p>
          </div>
          <button type="button" class="button" data-testid="dialog-close" disabled={busy} onClick={onClose}>
            {t("关闭")}
          </button>
        </header>
        <div class="dialog-body">{children}</div>
        {footer && <footer class="dialog-foot">{footer}</footer>}
      </div>
    </div>
  );
}

export function DialogError({ message, detail }: { message: string | null; detail?: string }) {
  if (!message) return null;
  return (
    <div class="alert" role="alert" data-testid="dialog-error">
      <div>{message}</div>
      {detail && <div class="banner-detail">{detail}</div>}
    </div>
  );
}
