// The interface's texts of import warnings, from its English message table
// (web/src/messages/en.json), which the build embeds into the tool: one source of wording, the
// same wherever the tool runs from.
#include "warning_texts.h"

#include <type_traits>

#include "base/embed.h"
#include "model/json.h"
#include "model/json_text.h"
#include "model/section.h"
#include "typeset/scopes.h"

namespace marrowleaf::embed {
extern const EmbeddedFile mlf_dev_files[];
extern const std::size_t mlf_dev_file_count;
}  // namespace marrowleaf::embed

namespace marrowleaf::dev {

namespace {

namespace json = model::json;

class Messages {
 public:
  Messages() {
    for (std::size_t i = 0; i < embed::mlf_dev_file_count; ++i) {
      if (embed::mlf_dev_files[i].path != "en.json") continue;
      if (auto parsed = json::parse(embed::mlf_dev_files[i].text()); parsed.ok() && parsed->is_object())
        table_ = std::move(parsed).value();
    }
  }

  // The message of the key (the "other" form of a plural message); nullptr when there is none.
  const std::string* find(const std::string& key) const {
    const json::Value* v = table_.find(key);
    if (v != nullptr && v->is_object()) v = v->find("other");
    return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
  }

  // The message with its {name} placeholders filled once, left to right; as in the interface,
  // the key itself when the table has no such message.
  std::string fill(const std::string& key, const std::vector<std::pair<std::string, std::string>>& params = {}) const {
    const std::string* message = find(key);
    if (message == nullptr) return key;
    std::string out;
    const std::string& m = *message;
    for (std::size_t i = 0; i < m.size();) {
      const std::size_t close = m[i] == '{' ? m.find('}', i) : std::string::npos;
      bool replaced = false;
      if (close != std::string::npos) {
        const std::string name = m.substr(i + 1, close - i - 1);
        for (const auto& [param, value] : params) {
          if (param == name) {
            out += value;
            i = close + 1;
            replaced = true;
            break;
          }
        }
      }
      if (!replaced) out += m[i++];
    }
    return out;
  }

 private:
  json::Value table_;
};

// "scene-breaks-from-blank-lines" → "sceneBreaksFromBlankLines".
std::string camel(std::string_view tag) {
  std::string out;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    if (tag[i] == '-' && i + 1 < tag.size()) {
      const char c = tag[++i];
      out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    } else {
      out += tag[i];
    }
  }
  return out;
}

// 1234 → "1,234", as the interface's English number format writes it.
std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return digits;
}

// The detail's field that names the thing warned about, with the placeholder it fills.
std::optional<std::pair<std::string, std::string>> named_field(const import::WarningDetail& detail) {
  return std::visit(
      [](const auto& d) -> std::optional<std::pair<std::string, std::string>> {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, import::ImageDetail>) {
          if (d.name && !d.name->empty()) return std::pair<std::string, std::string>{"name", *d.name};
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, import::FootnoteDetail>) {
          return std::pair<std::string, std::string>{"label", d.label};
        } else if constexpr (std::is_same_v<T, import::FrontMatterKeyDetail>) {
          return std::pair<std::string, std::string>{"key", d.key};
        } else if constexpr (std::is_same_v<T, import::FenceDetail>) {
          return std::pair<std::string, std::string>{"name", d.name};
        } else {
          return std::nullopt;
        }
      },
      detail);
}

std::string section_name(const Messages& messages, const model::Book& book,
                         const std::vector<typeset::SectionNumber>& numbers, std::size_t index) {
  const model::Section& s = book.sections[index];
  if (s.title && !s.title->empty()) return *s.title;
  const std::string kind = model::kSectionKindNames[static_cast<std::size_t>(s.kind)];
  std::string label = messages.fill("section.kind." + camel(kind));
  if (index < numbers.size() && numbers[index].number) label += " " + grouped(*numbers[index].number);
  return label;
}

}  // namespace

std::vector<WarningText> import_warning_texts(const BookInput& input, const std::string& file_name) {
  static const Messages messages;
  const auto numbers = typeset::printed_section_numbers(input.book);
  std::vector<WarningText> out;
  for (const import::ImportWarning& w : input.warnings) {
    WarningText t;
    const std::string key = "manuscript.warning." + camel(import::warning_kind_tag(w.kind));
    // A kind the interface has no message for reads, there too, as the importer's sentence.
    t.text = messages.find(key) ? messages.fill(key) : w.message;
    if (w.detail) {
      if (auto field = named_field(*w.detail); field && messages.find(key + "Named")) {
        t.text = messages.fill(key + "Named", {*field});
      }
      if (const auto* breaks = std::get_if<import::SceneBreaksDetail>(&*w.detail)) {
        for (const import::SceneBreakAt& b : breaks->breaks) {
          t.breaks.push_back(messages.fill("manuscript.warning.sceneBreaksBefore", {{"words", b.words}}));
        }
      }
    }
    if (w.section && *w.section < input.book.sections.size()) {
      t.where = section_name(messages, input.book, numbers, static_cast<std::size_t>(*w.section));
    }
    if (w.location != 0) {
      const std::string number = grouped(w.location);
      const char* place_key = input.is_docx ? "manuscript.warnings.paragraph" : "manuscript.warnings.line";
      const std::string place = messages.fill(place_key, {{"number", number}, {"file", file_name}});
      t.where += (t.where.empty() ? "" : " \u00b7 ") + place;
    }
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace marrowleaf::dev
