// Times from replies (RFC 3339 texts in UTC) shown as local date and time.

function two(value: number): string {
  return String(value).padStart(2, "0");
}

export function localDateTime(text: string): string {
  const time = new Date(text);
  if (!/^\d{4}-\d{2}-\d{2}T/.test(text) || Number.isNaN(time.getTime())) return text;
  return (
    `${time.getFullYear()}-${two(time.getMonth() + 1)}-${two(time.getDate())} ` +
    `${two(time.getHours())}:${two(time.getMinutes())}:${two(time.getSeconds())}`
  );
}

export function period(from: string | null, to: string | null): string | null {
  return from && to ? `${localDateTime(from)} – ${localDateTime(to)}` : null;
}
