/*
 * Runs the file layer's atomic write and turns its failure into a retryable WRITE_PATH or
 * WRITE_FAILED error, chosen by the error's kind and the step that failed.
 */
#include "infrastructure/config_writer/write_atomic.hpp"

#include "platform/files/write_atomic.hpp"

namespace velquor::config_writer {

AppError write_error(const files::FsError& error) {
  // An invalid path is reported as WRITE_PATH whatever step failed.
  if (error.kind == files::FsErrorKind::invalid_path) return make_app_error("WRITE_PATH", "配置路径无效。", true);
  const auto failed = [](std::string_view message) { return make_app_error("WRITE_FAILED", message, true); };
  switch (error.operation) {
    case files::FileOperation::create_folder:
    case files::FileOperation::status:
      return failed("无法创建配置目录。");
    case files::FileOperation::create:
      return failed("无法创建配置临时文件。");
    case files::FileOperation::write:
    case files::FileOperation::flush:
      return failed("配置文件写入失败，原件保留。");
    // Any other step, such as the final replace, gets the message asking the user to close
    // programs that hold the file.
    default:
      return failed("无法替换配置文件。请关闭占用文件的程序后重试。");
  }
}

Status write_atomic(const files::Path& target, std::string_view bytes, const files::FileSystem& fs) {
  if (auto written = files::write_atomic(fs, target, bytes); !written) return tl::unexpected(write_error(written.error()));
  return {};
}

}  // namespace velquor::config_writer
