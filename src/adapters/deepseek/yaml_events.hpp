#pragma once
// libyaml's parser and events held by RAII, for the readers of YAML text.

#include <yaml.h>

#include <cstddef>
#include <string_view>

namespace velquor::adapters::yaml {

class Parser {
 public:
  explicit Parser(std::string_view text) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  ~Parser() { yaml_parser_delete(&parser_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // The next event, owned by the caller's Event.
  bool next(yaml_event_t& event) { return yaml_parser_parse(&parser_, &event) != 0; }

 private:
  yaml_parser_t parser_;
};

struct Event {
  yaml_event_t raw{};
  Event() = default;
  ~Event() { yaml_event_delete(&raw); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
};

inline std::string_view c_text(const yaml_char_t* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

inline std::string_view scalar_text(const yaml_event_t& event) {
  return std::string_view(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length);
}

// Hands the events of a text to the handler's scalar, alias, start (of a sequence or a mapping)
// and finish (its end), each returning false to stop. False when libyaml refuses the text, the
// text holds a second document or the handler stopped; document_read: whether a document ended.
template <class Handler>
bool read_events(std::string_view text, Handler& handler, bool& document_read) {
  Parser parser(text);
  std::size_t documents = 0;
  document_read = false;
  while (true) {
    Event event;
    if (!parser.next(event.raw)) return false;
    bool go_on = true;
    switch (event.raw.type) {
      case YAML_STREAM_END_EVENT:
        return true;
      case YAML_DOCUMENT_START_EVENT:
        go_on = ++documents == 1;
        break;
      case YAML_SCALAR_EVENT:
        go_on = static_cast<bool>(handler.scalar(event.raw));
        break;
      case YAML_ALIAS_EVENT:
        go_on = static_cast<bool>(handler.alias(event.raw));
        break;
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT:
        go_on = static_cast<bool>(handler.start(event.raw));
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        go_on = static_cast<bool>(handler.finish(event.raw));
        break;
      case YAML_DOCUMENT_END_EVENT:
        document_read = true;
        break;
      default:
        break;
    }
    if (!go_on) return false;
  }
}

}  // namespace velquor::adapters::yaml
