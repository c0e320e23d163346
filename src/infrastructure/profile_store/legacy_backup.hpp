#pragma once
// The encrypted record files ("<agent>.enc") that earlier versions kept, and their migration into
// the current record file. A legacy file is only ever read: never changed, moved or removed.
//
// Layout: "NR01", a 12-byte GCM nonce, the ciphertext (at least one byte), the 16-byte tag.
// AES-256-GCM under a 32-byte master key from the credential store; the associated data is
// legacy_backup_label followed directly by the agent's store name, so a file copied to another
// agent's name does not authenticate. The plain text is a stored record's JSON text.

#include <string_view>

#include "core/result.hpp"
#include "core/secret_buffer.hpp"
#include "infrastructure/profile_store/private_store.hpp"

namespace velquor::profile_store {

inline constexpr std::string_view legacy_backup_magic = "NR01";

// The label earlier versions bound into every legacy file (33 ASCII bytes, naming the format and
// its version). A legacy file authenticates only under the label that wrote it, so this value
// can never change: it is fixed here, in this one place, and every reader and test uses it.
inline constexpr std::string_view legacy_backup_label = "norrow-desktop-profiles-backup-v1";
static_assert(legacy_backup_label.size() == 33);

// Where the master key comes from: the credential store in the product, a fake in tests.
class LegacyKeySource {
 public:
  virtual ~LegacyKeySource() = default;
  // The 32 key bytes, or the AppError of the lookup.
  virtual Result<SecretBuffer> master_key() = 0;
};

// BACKUP_INVALID "旧版备份数据无效，原件已保留。": the decrypted text is not a valid record.
AppError legacy_data_invalid();

// Turns an agent's legacy file into its record file. Succeeds without reading the legacy file
// when a record file exists, and without change when there is no legacy file either. BACKUP_INVALID
// for a short file or a wrong magic (the key source is not asked then), a key of the wrong
// length, a failed authentication or a text that is no record; the key source's own errors; the
// errors of load_stored, backup_state, read_bounded and save_stored.
Status migrate_legacy_store(const PrivateStore& store, AgentId agent, LegacyKeySource& keys);

}  // namespace velquor::profile_store
