import { useAppState, useController } from "../context";
import { EditDialog } from "./EditDialog";
import { FileView } from "./FileView";
import { InstallGuide } from "./InstallGuide";
import { NoteDialog } from "./NoteDialog";

export function Dialogs() {
  const controller = useController();
  const state = useAppState((all) => ({ dialog: all.dialog, installGuide: all.installGuide }));
  const dialog = state.dialog;
  const close = () => controller.closeDialog();
  return (
    <>
      {dialog?.type === "edit" && <EditDialog card={dialog.card} onClose={close} />}
      {dialog?.type === "note" && <NoteDialog card={dialog.card} kind={dialog.kind} onClose={close} />}
      {dialog?.type === "files" && <FileView card={dialog.card} kind={dialog.kind} onClose={close} />}
      {state.installGuide && <InstallGuide agentId={state.installGuide} onClose={() => controller.closeInstallGuide()} />}
    </>
  );
}
