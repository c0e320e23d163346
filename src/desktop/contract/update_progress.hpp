#pragma once
// Progress messages of the application update, one compact UpdateProgress text per message.

#include <string>
#include <string_view>

#include "core/contract/profile_results.hpp"
#include "core/record/writer.hpp"
#include "core/result.hpp"

namespace velquor::contract {

// The shell's channel to the page's progress object. send() delivers one JSON body.
class ProgressChannel {
 public:
  virtual ~ProgressChannel() = default;
  virtual Status send(std::string json_body) = 0;
};

inline std::string serialize_update_progress(const UpdateProgress& progress) {
  return record::to_compact_json(progress);
}

// The channel's answer is the result; a failed delivery is not resent.
inline Status send_update_progress(ProgressChannel& channel, const UpdateProgress& progress) {
  return channel.send(serialize_update_progress(progress));
}

}  // namespace velquor::contract
