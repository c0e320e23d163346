/*
 * Turns away a call from any window other than "main", or one without a UUID request id, with one
 * shared INPUT_INVALID error.
 */
#include "desktop/commands/request_guard.hpp"

#include "core/uuid.hpp"

namespace velquor::desktop {

AppError invalid_request() { return make_app_error("INPUT_INVALID", "请求无效。", false); }

Status check_request_guard(std::string_view window_label, std::string_view request_id) {
  if (window_label != main_window_label) return fail(invalid_request());
  if (!is_uuid_text(request_id)) return fail(invalid_request());
  return {};
}

}  // namespace velquor::desktop
