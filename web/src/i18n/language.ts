// The page's two languages. Its texts are written in Chinese and double as the keys of the English
// table; the language follows the settings' `locale`.

import { ENGLISH } from "./english";

export type Language = "en" | "zh-CN";

let language: Language = "en";

export function currentLanguage(): Language {
  return language;
}

export const WINDOW_TITLES: Record<Language, string> = {
  en: "Velquor · Local AI tools",
  "zh-CN": "Velquor · 本地 AI 工具管理",
};

// Sets the language of every later text, the document's language and the window title.
export function setLanguage(next: Language): void {
  language = next;
  if (typeof document !== "undefined") {
    document.documentElement.lang = next;
    document.title = WINDOW_TITLES[next];
  }
}

export type Values = Record<string, string | number>;

export function fill(text: string, values?: Values): string {
  if (!values) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));
}

export function translate(text: string, values?: Values): string {
  const chosen = language === "en" ? (ENGLISH[text] ?? text) : text;
  return fill(chosen, values);
}

// The short name the views use.
export const t = translate;

// A text whose English depends on where it stands (the same Chinese word can be "Close" on a
// button and "Off" in a choice): the table's entry "context\u0004text" comes first.
export function translateIn(context: string, text: string, values?: Values): string {
  if (language === "en") {
    const entry = ENGLISH[`${context}\u0004${text}`];
    if (entry !== undefined) return fill(entry, values);
  }
  return translate(text, values);
}

// A label the shell builds into a record (the original configuration's name or sign-in): its
// English form when the table knows it, else as it came (a host name, a name from the user's file).
export function displayLabel(text: string): string {
  return text in ENGLISH ? translate(text) : text;
}

export const UNTRANSLATED = "The operation could not be completed. Please retry.";

const CHINESE = /[\u3400-\u9fff]/;

// A message from the shell (or a client error): shown in English when the table knows it, as the
// fixed sentence when it is Chinese the table does not know, else as it came.
export function displayMessage(message: string): string {
  if (language === "zh-CN" || message in ENGLISH) return translate(message);
  return CHINESE.test(message) ? UNTRANSLATED : message;
}

// The text of anything thrown.
export function errorText(error: unknown): string {
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return translate("操作未完成，请重试。");
}
