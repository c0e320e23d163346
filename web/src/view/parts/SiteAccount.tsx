// The application's own Velquor key: saved in the system credential store, shown only masked,
// with its balance. Every change carries the generation last seen, so a key changed elsewhere is
// never overwritten unseen.

import { useEffect, useState } from "preact/hooks";
import type * as R from "../../contract/records";
import { groupInteger } from "../../format/numbers";
import { currentLanguage, displayMessage, t } from "../../i18n/language";
import type { Problem } from "../../state/app_state";
import { problemOf } from "../../state/controller";
import { useAppState, useController } from "../context";
import { useMounted } from "../dialogs/useMounted";

const STATE_LABELS: Record<R.SiteStatus["credentialState"], string> = {
  missing: "未保存",
  saved_unverified: "未验证",
  verified: "已验证",
  invalid: "已失效",
  vault_unavailable: "凭据库不可用",
};

export function SiteAccountPanel() {
  const controller = useController();
  const state = useAppState();
  const mounted = useMounted();
  const [status, setStatus] = useState<R.SiteStatus | null>(state.bootstrap?.site ?? null);
  const [key, setKey] = useState("");
  const [saveUnverified, setSaveUnverified] = useState(false);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<Problem | null>(null);
  const desktop = controller.client.mode === "desktop";

  useEffect(() => {
    if (!status && state.bootstrap?.site) setStatus(state.bootstrap.site);
  }, [state.bootstrap]);
  // The account as it is now, not as the start-up saw it.
  useEffect(() => {
    if (desktop) void run(() => controller.client.siteStatus());
  }, []);

  const run = async (action: () => Promise<R.SiteStatus>) => {
    if (busy) return;
    setBusy(true);
    setProblem(null);
    try {
      const next = await action();
      if (mounted.current) setStatus(next);
      return true;
    } catch (failure) {
      if (mounted.current) setProblem(problemOf(failure));
      return false;
    } finally {
      if (mounted.current) setBusy(false);
    }
  };
  const generation = status?.credentialGeneration ?? 0;
  const save = async (event: Event) => {
    event.preventDefault();
    const typed = key;
    if (await run(() => controller.client.saveSiteKey(typed, generation, saveUnverified))) setKey("");
  };
  const usage = status?.usage;
  const warning = status?.error;

  return (
    <section class="panel" data-testid="site-account" data-state={status?.credentialState ?? "missing"}>
      <div class="setting-row">
        <div>
          <div class="setting-label">{t("本站 Key")}</div>
          <p class="help">{t("用于查看 Velquor 余额；保存在系统凭据库中。")}</p>
        </div>
        <div>
          <span data-testid="site-key-masked">{status?.maskedKey ?? "—"}</span>{" "}
          <span class="badge" data-testid="site-key-state">
            {t(STATE_LABELS[status?.credentialState ?? "missing"])}
          </span>
        </div>
      </div>
      {usage && (
        <div class="setting-row">
          <div class="setting-label">{t("可用额度")}</div>
          <span data-testid="site-balance">
            {usage.unlimitedQuota ? t("不限额") : groupInteger(usage.totalAvailable, currentLanguage())}
          </span>
        </div>
      )}
      <form class="form" onSubmit={save}>
        <label for="site-key-input">{t("本站 Key")}</label>
        <input
          id="site-key-input"
          type="password"
          autocomplete="off"
          data-testid="site-key-input"
          placeholder={t("粘贴本站 Key")}
          value={key}
          disabled={!desktop || busy}
          onInput={(event) => setKey((event.currentTarget as HTMLInputElement).value)}
        />
        <label class="inline">
          <input
            type="checkbox"
            data-testid="site-save-unverified"
            checked={saveUnverified}
            disabled={!desktop || busy}
            onChange={(event) => setSaveUnverified((event.currentTarget as HTMLInputElement).checked)}
          />{" "}
          {t("验证失败时仍保存")}
        </label>
        <div class="setting-row">
          <button type="submit" class="button primary" data-testid="site-key-save" disabled={!desktop || busy || key === ""}>
            {t("保存 Key")}
          </button>
          <button
            type="button"
            class="button"
            data-testid="site-balance-refresh"
            disabled={!desktop || busy || !status?.maskedKey}
            onClick={() => void run(() => controller.client.refreshSiteBalance(generation))}
          >
            {t("刷新余额")}
          </button>
          <button
            type="button"
            class="button"
            data-testid="site-key-remove"
            disabled={!desktop || busy || !status?.maskedKey}
            onClick={() => void run(() => controller.client.removeSiteKey(generation))}
          >
            {t("移除 Key")}
          </button>
        </div>
      </form>
      {(problem || warning) && (
        <p class="help" role="alert" data-testid="site-account-error">
          {displayMessage((problem ?? warning)!.message)}
        </p>
      )}
    </section>
  );
}
