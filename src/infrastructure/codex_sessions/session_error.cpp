/*
 * Turns each SessionFailure into the one retryable CODEX_SESSION_SWITCH error, with the user
 * message chosen in message_of.
 */
#include "infrastructure/codex_sessions/session_error.hpp"

namespace velquor::codex_sessions {

namespace {

std::string_view message_of(SessionFailure failure) {
  switch (failure) {
    // conflict breaks out instead of returning, so it shares the message after the switch with any
    // value the switch does not list.
    case SessionFailure::conflict:
      break;
    case SessionFailure::codex_busy:
      return "Codex 正在写入会话，请稍后重试；原历史保留。";
    case SessionFailure::backup_folder:
      return "无法备份旧会话元数据，配置与历史未修改。";
    case SessionFailure::online_backup:
      return "旧会话数据库备份失败，原历史与配置未修改。";
    case SessionFailure::unsupported_schema:
      return "Codex 会话数据库版本尚不支持，未更改配置或历史。";
    case SessionFailure::header_incomplete:
      return "旧会话元数据不完整；原配置和历史未修改。";
    case SessionFailure::value_does_not_fit:
      return "此旧会话的 provider 字段不能等长迁移；原历史与分页索引未修改。";
  }
  return "旧会话已被其他程序修改，切换未完成；已保留配置和会话恢复记录。";
}

}  // namespace

AppError session_error(SessionFailure failure) {
  return make_app_error("CODEX_SESSION_SWITCH", message_of(failure), true);
}

}  // namespace velquor::codex_sessions
