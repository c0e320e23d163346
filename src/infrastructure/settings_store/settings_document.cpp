/*
 * Turns the settings record into compact JSON and back. Reading merges the stored object over the
 * JSON form of default_settings(), so keys absent from an older document take their defaults, then
 * reads the merged object by the contract rules and refuses a revision above largest_revision.
 */
#include "infrastructure/settings_store/settings_document.hpp"

#include "adapters/common/product_constants.hpp"
#include "core/json/reader.hpp"
#include "core/record/reader.hpp"
#include "core/record/writer.hpp"

namespace velquor::settings_store {

Settings default_settings() {
  Settings settings;
  settings.revision = 0;
  settings.scan_on_startup = true;
  settings.remember_page = true;
  settings.last_route = "/home";
  settings.locale = "en";
  settings.inference_base_url = std::string(adapters::product_api_origin);
  settings.default_model = std::string(default_model_name);
  return settings;
}

std::string settings_to_json(const Settings& settings) { return record::to_compact_json(settings); }

std::optional<Settings> settings_from_json(std::string_view text) {
  // A key given twice in the stored text makes the read fail here, before any merge.
  auto parsed = json::read(text, json::ReadOptions{json::DuplicateKeys::refuse});
  if (!parsed || !parsed->is_object()) return std::nullopt;

  // Fill the missing keys from the defaults' own JSON form, then read strictly: unknown keys and
  // wrong types are refused by the contract reader.
  auto defaults = json::read(settings_to_json(default_settings()));
  if (!defaults) return std::nullopt;
  json::Object merged = std::move(defaults->as_object());
  // Stored values replace the defaults key by key; a stored key the record lacks is carried into
  // the merged object and refused by the contract reader.
  for (auto& [key, value] : parsed->as_object()) merged.insert_or_assign(key, std::move(value));

  auto settings = record::read_record<Settings>(json::Value(std::move(merged)), record::contract_rules);
  // A revision such as 2^63 can pass the record reader yet not fit SQLite's signed column, so it
  // is refused here.
  if (!settings || settings->revision > largest_revision) return std::nullopt;
  return *settings;
}

}  // namespace velquor::settings_store
