// A small observable store: the view subscribes, the controller sets.

export class Store<S extends object> {
  private listeners = new Set<() => void>();

  constructor(private current: S) {}

  get state(): S {
    return this.current;
  }

  set(change: Partial<S> | ((state: S) => Partial<S>)): void {
    const partial = typeof change === "function" ? change(this.current) : change;
    this.current = { ...this.current, ...partial };
    for (const listener of [...this.listeners]) listener();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}
