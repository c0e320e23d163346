/*
 * Answers file dialogs for the command layer in one of two ways. GtkFileDialogs turns each request
 * into a task posted to the main thread, which runs GTK's native chooser, while the asking pool
 * thread blocks on a future. ChoicePromise makes sure that future gets a value even when the task
 * is destroyed without running. ScriptedFileDialogs instead appends each request as one JSON line
 * to a log and reads the chosen path from a file. The two factories hand out either kind behind
 * the FileDialogs interface.
 */
#include "shell/dialogs/gtk_file_dialogs.hpp"

#include <gtk/gtk.h>

#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>

#include "core/json/writer.hpp"
#include "shell/bridge/main_thread.hpp"

namespace velquor::shell {
namespace {

using Choice = std::optional<std::filesystem::path>;

// Answers the waiting job exactly once: with the dialog's choice, or with none when the task is
// dropped unrun (the main loop ended first).
class ChoicePromise {
 public:
  explicit ChoicePromise(std::promise<Choice> promise) : promise_(std::move(promise)) {}
  ChoicePromise(ChoicePromise&&) = default;
  // Without this, a task dropped unrun would break the promise and future.get() would throw; a
  // none value turns that into a cancel. The catch covers a moved-from object, whose promise has
  // no state and so throws on set_value.
  ~ChoicePromise() {
    if (!answered_) {
      try {
        promise_.set_value(std::nullopt);
      } catch (...) {
      }
    }
  }
  void answer(Choice choice) {
    // Set first so the destructor never tries to store a second value.
    answered_ = true;
    promise_.set_value(std::move(choice));
  }

 private:
  std::promise<Choice> promise_;
  bool answered_ = false;
};

Choice run_chooser(GtkFileChooserAction action, const desktop::DialogOptions& options) {
  const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(options.title.c_str(), nullptr, action,
                                                              saving ? "保存" : "打开", "取消");
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  // A filter is added only when there are extensions; with none, the chooser shows every file.
  if (!options.extensions.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, options.filter_name.c_str());
    // Each extension becomes a glob, so "json" gives the pattern "*.json".
    for (const auto& extension : options.extensions) gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(files, filter);  // takes the filter
  }
  if (saving) {
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    if (!options.suggested_name.empty()) gtk_file_chooser_set_current_name(files, options.suggested_name.c_str());
  }
  Choice choice;
  // Any response other than accept, or an accepted dialog with no file name, leaves choice empty,
  // which the caller treats as a cancel.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(files)) {
      choice = std::filesystem::path(name);
      g_free(name);
    }
  }
  // The file name has already been copied into the path, so the chooser can be released here.
  g_object_unref(chooser);
  return choice;
}

// Blocks the calling pool thread while the main thread shows the dialog.
Choice on_main_thread(GtkFileChooserAction action, desktop::DialogOptions options) {
  std::promise<Choice> promise;
  std::future<Choice> future = promise.get_future();
  // Shared so that the posted task can hold it; once answer.reset() runs, the task is the only
  // owner, and destroying the task unrun runs ~ChoicePromise.
  auto answer = std::make_shared<ChoicePromise>(std::move(promise));
  post_to_main_thread([answer, action, options = std::move(options)] { answer->answer(run_chooser(action, options)); });
  answer.reset();
  // Blocks until the main thread answers, or until the task is dropped and the destructor answers
  // with none.
  return future.get();
}

class GtkFileDialogs final : public desktop::FileDialogs {
 public:
  Choice open_dialog_choice(const desktop::DialogOptions& options) override {
    return on_main_thread(GTK_FILE_CHOOSER_ACTION_OPEN, options);
  }
  Choice save_dialog_choice(const desktop::DialogOptions& options) override {
    return on_main_thread(GTK_FILE_CHOOSER_ACTION_SAVE, options);
  }
};

class ScriptedFileDialogs final : public desktop::FileDialogs {
 public:
  explicit ScriptedFileDialogs(std::filesystem::path answers) : answers_(std::move(answers)) {}

  Choice open_dialog_choice(const desktop::DialogOptions& options) override { return answer("open", options); }
  Choice save_dialog_choice(const desktop::DialogOptions& options) override { return answer("save", options); }

 private:
  // The log line is written before the answer is read, so cancelled dialogs are logged too; an
  // answer file "answers.txt" logs to "answers.txt.log".
  Choice answer(std::string_view kind, const desktop::DialogOptions& options) const {
    std::string line = "{\"kind\":";
    json::write_string(line, kind);
    line += ",\"title\":";
    json::write_string(line, options.title);
    line += ",\"filter\":";
    json::write_string(line, options.filter_name);
    line += ",\"extensions\":[";
    for (std::size_t i = 0; i < options.extensions.size(); ++i) {
      if (i > 0) line += ',';
      json::write_string(line, options.extensions[i]);
    }
    line += "],\"suggestedName\":";
    json::write_string(line, options.suggested_name);
    line += "}\n";
    std::ofstream(answers_.string() + ".log", std::ios::app) << line;

    std::ifstream in(answers_);
    std::string chosen;
    // Only the first line counts; an unreadable file or an empty first line is a cancel.
    if (!in || !std::getline(in, chosen) || chosen.empty()) return std::nullopt;
    return std::filesystem::path(chosen);
  }

  std::filesystem::path answers_;
};

}  // namespace

std::shared_ptr<desktop::FileDialogs> gtk_file_dialogs() { return std::make_shared<GtkFileDialogs>(); }

std::shared_ptr<desktop::FileDialogs> scripted_file_dialogs(std::filesystem::path answers) {
  return std::make_shared<ScriptedFileDialogs>(std::move(answers));
}

}  // namespace velquor::shell
