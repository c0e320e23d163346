import { useEffect, useRef } from "preact/hooks";

// Whether the dialog is still open: a reply that arrives after it closed is ignored.
export function useMounted(): { readonly current: boolean } {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
