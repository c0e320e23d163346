// Configuration values of this build. The service's API origin comes from the build settings
// (CMake passes it to the front-end build); the rest are the vendors' and mirrors' public pages.

declare const __VELQUOR_API_ORIGIN__: string | undefined;

export const API_ORIGIN: string =
  typeof __VELQUOR_API_ORIGIN__ === "string" ? __VELQUOR_API_ORIGIN__ : "https://api.velquor.com";

export const USAGE_ENDPOINT = `${API_ORIGIN}/api/usage/token/`;

export const PRODUCT_NAME = "Velquor";

// The host name shown on site cards.
export function apiHost(origin: string = API_ORIGIN): string {
  try {
    return new URL(origin).host;
  } catch {
    return origin;
  }
}
