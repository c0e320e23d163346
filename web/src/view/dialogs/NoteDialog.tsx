import { useState } from "preact/hooks";
import type { ProfileKind } from "../../contract/enums";
import type * as R from "../../contract/records";
import { displayMessage, t } from "../../i18n/language";
import { problemOf } from "../../state/controller";
import type { Problem } from "../../state/app_state";
import { useController } from "../context";
import { DialogError, DialogFrame } from "./DialogFrame";
import { useMounted } from "./useMounted";

export function NoteDialog({ card, kind, onClose }: { card: R.ProfileCard; kind: ProfileKind; onClose: () => void }) {
  const controller = useController();
  const mounted = useMounted();
  const [note, setNote] = useState(kind === "site" ? card.siteNote : card.originalNote);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<Problem | null>(null);

  const submit = async (event: Event) => {
    event.preventDefault();
    if (saving) return;
    setSaving(true);
    setError(null);
    try {
      const next = await controller.client.profileNote(card.agentId, card.revision, kind, note);
      if (mounted.current) controller.dialogSaved(next, "备注已保存。");
    } catch (failure) {
      if (mounted.current) setError(problemOf(failure));
    } finally {
      if (mounted.current) setSaving(false);
    }
  };

  return (
    <DialogFrame testid="dialog-note" title={t("配置备注")} description={t("给这张卡片留一个容易辨认的备注。")} busy={saving} onClose={onClose}>
      <form class="form" onSubmit={submit}>
        <label for="note-text">{t("备注")}</label>
        <input
          id="note-text"
          type="text"
          data-testid="note-text"
          maxLength={80}
          placeholder={t("例如：原来的账号、备用配置")}
          value={note}
          onInput={(event) => setNote((event.currentTarget as HTMLInputElement).value)}
        />
        <DialogError message={error ? displayMessage(error.message) : null} detail={error?.detail} />
        <div class="dialog-foot">
          <button type="button" class="button" data-testid="note-cancel" disabled={saving} onClick={onClose}>
            {t("取消")}
          </button>
          <button type="submit" class="button primary" data-testid="note-save" disabled={saving}>
            {saving ? t("保存中…") : t("保存备注")}
          </button>
        </div>
      </form>
    </DialogFrame>
  );
}
