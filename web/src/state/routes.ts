// Routes live in the location hash: "/home", "/settings" and "/agents/<page name>", the page name
// being the agent id with hyphens for underscores.

import { isAgentId, type AgentId } from "../contract/enums";

export type Route = "home" | "settings" | AgentId;

const HYPHENATED: Record<string, AgentId> = {
  "claude-code": "claude_code",
  "deepseek-harness": "deepseek_harness",
  "claude-desktop": "claude_desktop",
};

export function routeFromHash(hash: string): Route {
  let path = hash.startsWith("#") ? hash.slice(1) : hash;
  if (path.startsWith("/")) path = path.slice(1);
  if (path.startsWith("agents/")) path = path.slice("agents/".length);
  const name: string = HYPHENATED[path] ?? path;
  if (name === "settings" || isAgentId(name)) return name;
  return "home";
}

export function pathOfRoute(route: Route): string {
  if (route === "home" || route === "settings") return `/${route}`;
  return `/agents/${route.replace(/_/g, "-")}`;
}
