// Numbers as the page shows them. Token counts and quotas are decimal texts of any length, so they
// are handled as big integers, never as floating point.

import type { Language } from "../i18n/language";

export function groupInteger(text: string, language: Language): string {
  if (!/^-?\d+$/.test(text)) return text;
  return new Intl.NumberFormat(language).format(BigInt(text));
}

const SUFFIXES: Array<[string, bigint]> = [
  ["K", 1_000n],
  ["M", 1_000_000n],
  ["B", 1_000_000_000n],
];

// 999 -> 999; 1,234 -> 1.23K; 1,500 -> 1.5K; 999,999 -> 1M; 12,345,678,901,234 -> 12,345.68B.
export function compactTokens(text: string, language: Language): string {
  if (!/^\d+$/.test(text)) return text;
  const value = BigInt(text);
  if (value < 1000n) return groupInteger(text, language);
  for (const [index, [suffix, divisor]] of SUFFIXES.entries()) {
    const hundredths = (value * 100n + divisor / 2n) / divisor;
    if (hundredths >= 100_000n && index < SUFFIXES.length - 1) continue;
    const whole = groupInteger((hundredths / 100n).toString(), language);
    const fraction = (hundredths % 100n).toString().padStart(2, "0").replace(/0+$/, "");
    return `${whole}${fraction ? `.${fraction}` : ""}${suffix}`;
  }
  return text;
}

// Whole percent of a download, halves upward, at most 100. A total that is unknown or 0 gives no
// percentage at all (never a division by zero, never 100 % before the end).
export function downloadPercent(downloaded: number, total: number | null): number | null {
  if (total === null || !(total > 0)) return null;
  return Math.min(100, Math.floor((downloaded / total) * 100 + 0.5));
}
