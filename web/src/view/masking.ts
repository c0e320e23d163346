// Masking a profile document for display: every secret value the document names is replaced by
// bullets. Display only; the document itself is never changed.
//
// YAML: the value's own source range, also when the path runs through an alias. Other formats:
// every string literal in the text whose decoded value is a secret (so escaped spellings are
// caught too). Then, whatever the format, any raw occurrence of a secret still left.

import { isAlias, isMap, isScalar, isSeq, parseDocument, type Document, type Node } from "yaml";
import type { ProfileDocument } from "../contract/records";

export const BULLETS = "••••••••";

function follow(data: unknown, path: string[]): unknown {
  let value = data;
  for (const segment of path) {
    if (Array.isArray(value)) {
      if (!/^\d+$/.test(segment)) return undefined;
      value = value[Number(segment)];
    } else if (typeof value === "object" && value !== null && Object.prototype.hasOwnProperty.call(value, segment)) {
      value = (value as Record<string, unknown>)[segment];
    } else {
      return undefined;
    }
  }
  return value;
}

function secretValues(document: ProfileDocument): Set<string> {
  const secrets = new Set<string>();
  for (const path of document.sensitivePaths) {
    const value = follow(document.data, path);
    if (typeof value === "string" && value !== "") secrets.add(value);
  }
  return secrets;
}

function resolve(node: unknown, yaml: Document): unknown {
  let current = node;
  for (let hops = 0; isAlias(current) && hops < 64; hops += 1) current = current.resolve(yaml);
  return current;
}

function yamlNode(yaml: Document, path: string[]): unknown {
  let node: unknown = yaml.contents;
  for (const segment of path) {
    node = resolve(node, yaml);
    if (isMap(node)) {
      const pair = node.items.find((item) => {
        const key = resolve(item.key, yaml);
        return isScalar(key) ? String(key.value) === segment : item.key === segment;
      });
      node = pair?.value;
    } else if (isSeq(node)) {
      node = /^\d+$/.test(segment) ? node.items[Number(segment)] : undefined;
    } else {
      return undefined;
    }
  }
  return resolve(node, yaml);
}

function replaceRanges(text: string, ranges: Array<[number, number]>, replacement: string): string {
  const sorted = [...ranges].sort((a, b) => b[0] - a[0]);
  let result = text;
  let limit = Infinity;
  for (const [start, end] of sorted) {
    if (end > limit) continue; // overlaps one already replaced
    result = result.slice(0, start) + replacement + result.slice(end);
    limit = start;
  }
  return result;
}

function maskYaml(document: ProfileDocument, secrets: Set<string>): string {
  const yaml = parseDocument(document.text, { strict: true, uniqueKeys: false });
  if (yaml.errors.length > 0) return document.text;
  const ranges = new Map<number, [number, number]>();
  for (const path of document.sensitivePaths) {
    const node = yamlNode(yaml, path) as Node | undefined;
    if (isScalar(node) && typeof node.value === "string" && node.range) {
      ranges.set(node.range[0], [node.range[0], node.range[1]]);
      if (node.value !== "") secrets.add(node.value);
    }
  }
  return replaceRanges(document.text, [...ranges.values()], `"${BULLETS}"`);
}

function decodeDoubleQuoted(body: string): string {
  return body.replace(/\\(u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|x[0-9a-fA-F]{2}|[\s\S])/g, (_, escape: string) => {
    if (escape.length > 1) return String.fromCodePoint(parseInt(escape.slice(1), 16));
    const simple: Record<string, string> = { n: "\n", t: "\t", r: "\r", b: "\b", f: "\f", e: "\u001b", "0": "\0", "/": "/" };
    return simple[escape] ?? escape;
  });
}

// Every quoted literal of the text whose value is a secret, whatever escapes spell it.
function maskLiterals(text: string, secrets: Set<string>, singleQuoted: boolean): string {
  const pattern = singleQuoted ? /"((?:[^"\\\n]|\\.)*)"|'([^'\n]*)'/g : /"((?:[^"\\\n]|\\.)*)"/g;
  return text.replace(pattern, (whole, double: string | undefined, single: string | undefined) => {
    if (double !== undefined) return secrets.has(decodeDoubleQuoted(double)) ? `"${BULLETS}"` : whole;
    return single !== undefined && secrets.has(single) ? `'${BULLETS}'` : whole;
  });
}

function maskRaw(text: string, secrets: Set<string>): string {
  let result = text;
  for (const secret of [...secrets].sort((a, b) => b.length - a.length)) result = result.split(secret).join(BULLETS);
  return result;
}

export function maskDocument(document: ProfileDocument): string {
  const secrets = secretValues(document);
  const format = document.format.toLowerCase();
  let text: string;
  if (format === "yaml" || format === "yml") {
    text = maskYaml(document, secrets);
  } else {
    text = maskLiterals(document.text, secrets, format === "toml");
  }
  return maskRaw(text, secrets);
}

// The tab label of a document: its file name, except the one file whose folder tells it apart.
export function documentLabel(path: string): string {
  const slashed = path.replace(/\\/g, "/");
  if (slashed.endsWith("/profiles/desktop/cordis.patch.yml")) return "desktop/cordis.patch.yml";
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] || path;
}
