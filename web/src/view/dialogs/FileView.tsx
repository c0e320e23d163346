import { useEffect, useState } from "preact/hooks";
import { AGENT_NAMES, type ProfileKind } from "../../contract/enums";
import type * as R from "../../contract/records";
import { displayMessage, t } from "../../i18n/language";
import type { Problem } from "../../state/app_state";
import { problemOf } from "../../state/controller";
import { useController } from "../context";
import { documentLabel, maskDocument } from "../masking";
import { DialogError, DialogFrame } from "./DialogFrame";
import { useMounted } from "./useMounted";

function description(card: R.ProfileCard, kind: ProfileKind): string {
  if (kind === "original") {
    return card.original?.backedUp ? t("接入前备份 · 按文件查看完整原文") : t("当前本地配置 · 按文件查看完整原文");
  }
  return card.active === "site" && !card.pendingChanges ? t("当前本站配置 · 按文件查看完整原文") : t("本站配置预览 · 启用后写入这些文件");
}

export function FileView({ card, kind, onClose }: { card: R.ProfileCard; kind: ProfileKind; onClose: () => void }) {
  const controller = useController();
  const mounted = useMounted();
  const [documents, setDocuments] = useState<R.ProfileDocument[] | null>(null);
  const [error, setError] = useState<Problem | null>(null);
  const [selected, setSelected] = useState(0);
  const [reveal, setReveal] = useState(false);
  const [report, setReport] = useState<string | null>(null);

  useEffect(() => {
    controller.client.profileDocuments(card.agentId, card.revision, kind).then(
      (list) => mounted.current && setDocuments(list),
      (failure: unknown) => mounted.current && setError(problemOf(failure)),
    );
  }, []);

  const document = documents?.[selected];
  const shown = document ? (reveal ? document.text : maskDocument(document)) : "";
  const title = `${AGENT_NAMES[card.agentId]} · ${kind === "site" ? "Velquor" : t("原有配置")}`;

  const copy = async () => {
    try {
      if (!navigator.clipboard) throw new Error("no clipboard");
      await navigator.clipboard.writeText(shown);
      if (mounted.current) setReport(reveal ? t("完整原文已复制") : t("当前文本已复制"));
    } catch {
      if (mounted.current) setReport(t("无法访问剪贴板，请选中文本复制。"));
    }
  };

  return (
    <DialogFrame testid="dialog-files" title={title} description={description(card, kind)} busy={false} wide onClose={onClose}>
      {!documents && !error && <p data-testid="files-loading">{t("正在读取配置…")}</p>}
      <DialogError message={error ? displayMessage(error.message) : null} detail={error?.detail} />
      {documents && documents.length === 0 && <p data-testid="files-empty">{t("接入前没有配置文件，恢复时将还原此状态。")}</p>}
      {documents && documents.length > 0 && (
        <>
          <div role="tablist" aria-label={t("配置文件")} class="tabs">
            {documents.map((each, index) => (
              <button
                type="button"
                role="tab"
                key={each.path}
                class="tab"
                data-testid={`files-tab-${index}`}
                aria-selected={index === selected ? "true" : "false"}
                aria-controls="files-panel"
                onClick={() => {
                  setSelected(index);
                  setReport(null);
                }}
              >
                {documentLabel(each.path)}
              </button>
            ))}
          </div>
          <div id="files-panel" role="tabpanel" class="files-panel">
            <div class="path" data-testid="files-path">
              {document?.path}
            </div>
            <textarea
              class="document"
              data-testid="files-text"
              aria-label={t("配置原文")}
              readOnly
              wrap="off"
              spellcheck={false}
              value={shown}
            />
          </div>
        </>
      )}
      <div class="dialog-foot">
        <label class="check">
          <input
            type="checkbox"
            data-testid="files-reveal"
            checked={reveal}
            onChange={(event) => {
              setReveal((event.currentTarget as HTMLInputElement).checked);
              setReport(null);
            }}
          />
          {t("显示凭据值")}
        </label>
        <span class="spacer" />
        {report && (
          <span role="status" data-testid="files-copy-report">
            {report}
          </span>
        )}
        <button type="button" class="button" data-testid="files-copy" disabled={!document} onClick={() => void copy()}>
          {reveal ? t("复制完整原文") : t("复制当前文本")}
        </button>
      </div>
    </DialogFrame>
  );
}
