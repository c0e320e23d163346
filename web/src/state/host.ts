// What the controller needs of the window, behind one interface so tests can stand in for it.

export interface Host {
  hash(): string;
  setHash(path: string): void;
  scrollToTop(): void;
  visible(): boolean;
  now(): number;
  every(milliseconds: number, run: () => void): () => void;
  after(milliseconds: number, run: () => void): () => void;
  // Window focus, visibility changes and hash changes; each returns its removal.
  onFocus(run: () => void): () => void;
  onVisibilityChange(run: () => void): () => void;
  onHashChange(run: () => void): () => void;
}

export const windowHost: Host = {
  hash: () => window.location.hash,
  setHash: (path) => {
    window.location.hash = path;
  },
  scrollToTop: () => window.scrollTo(0, 0),
  visible: () => document.visibilityState !== "hidden",
  now: () => Date.now(),
  every: (milliseconds, run) => {
    const id = window.setInterval(run, milliseconds);
    return () => window.clearInterval(id);
  },
  after: (milliseconds, run) => {
    const id = window.setTimeout(run, milliseconds);
    return () => window.clearTimeout(id);
  },
  onFocus: (run) => {
    window.addEventListener("focus", run);
    return () => window.removeEventListener("focus", run);
  },
  onVisibilityChange: (run) => {
    document.addEventListener("visibilitychange", run);
    return () => document.removeEventListener("visibilitychange", run);
  },
  onHashChange: (run) => {
    window.addEventListener("hashchange", run);
    return () => window.removeEventListener("hashchange", run);
  },
};
