import type * as R from "../../contract/records";
import { compactTokens, groupInteger } from "../../format/numbers";
import { localDateTime, period } from "../../format/time";
import { currentLanguage, displayMessage, t } from "../../i18n/language";

interface Props {
  card: R.ProfileCard | undefined;
  // Home cards carry a refresh button that queries usage.
  onRefresh?: () => void;
  refreshDisabled?: boolean;
}

export function TokenUsageBlock({ card, onRefresh, refreshDisabled }: Props) {
  const language = currentLanguage();
  const usage = card?.tokenUsage ?? null;
  const error = card?.tokenUsageError ?? null;
  let total;
  if (usage) {
    total = (
      <div class="token-total" data-testid="token-total">
        <strong title={groupInteger(usage.totalTokens, language)}>{compactTokens(usage.totalTokens, language)}</strong> tokens
        <span class="token-split">
          {t("输入")} {compactTokens(usage.inputTokens, language)} · {t("输出")} {compactTokens(usage.outputTokens, language)}
        </span>
      </div>
    );
  } else {
    total = (
      <div class="token-total" data-testid="token-total">
        {error ? t("暂不可用") : card?.hasKey ? t("待查询") : "—"}
      </div>
    );
  }
  const range = usage ? period(usage.from, usage.to) : null;
  return (
    <section class="token-usage" data-testid="token-usage">
      <div class="token-head">
        <h4>{t("最近 Token 消耗")}</h4>
        {onRefresh && (
          <button type="button" class="button small" data-testid="usage-refresh" disabled={refreshDisabled} onClick={onRefresh}>
            {t("查询用量")}
          </button>
        )}
      </div>
      {total}
      {usage && (
        <details class="token-details">
          <summary data-testid="token-summary">
            {usage.requestCount === 0
              ? t("暂无消耗记录")
              : t("最近 {p0} 条日志 · {p1} 次调用", { p0: usage.recordCount, p1: usage.requestCount })}
            {error ? t(" · 上次结果") : ""}
          </summary>
          <ul class="plain">
            <li>{t("总计：{p0} tokens", { p0: groupInteger(usage.totalTokens, language) })}</li>
            <li>{t("输入：{p0} tokens", { p0: groupInteger(usage.inputTokens, language) })}</li>
            <li>{t("输出：{p0} tokens", { p0: groupInteger(usage.outputTokens, language) })}</li>
          </ul>
          <p class="help">{t("1K = 1,000 · 1M = 1,000,000 · 1B = 1,000,000,000 tokens。缩写最多保留两位小数，总计为输入加输出。")}</p>
          <p class="help">{t("仅统计此 Key 返回的最近日志，最多 1,000 条，不代表全部历史。共用 Key 时包含所有使用方。")}</p>
          {range && <p class="help">{range}</p>}
          <p class="help">
            {t("查询于")} {localDateTime(usage.fetchedAt)}
          </p>
        </details>
      )}
      {!usage && !error && <p class="help">{t("按此 Key 查询输入与输出 Token")}</p>}
      {error && (
        <p class="help error-text" data-testid="token-error">
          {displayMessage(error.message)}
        </p>
      )}
    </section>
  );
}
