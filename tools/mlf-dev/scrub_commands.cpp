// Developer commands of the anonymised manuscript copies: `scramble`, `scramble-words`,
// `placeholder`, `verify-scrambled` and `report-attachment`.
#include <charconv>
#include <iostream>

#include <fmt/format.h>

#include "base/unicode.h"
#include "command.h"
#include "import/manuscript.h"
#include "import/report_copy.h"
#include "import/scrub.h"
#include "model/json_text.h"
#include "model/picture.h"

namespace marrowleaf::dev {

namespace {

// Runs the anonymising functions of the import code one at a time, so that each can be tried on a
// file or a text. Two commands write a result to --out and then print a line of JSON about it; the
// others only print. The manuscript's path decides whether it is treated as Word or Markdown, and
// a path of another kind is refused before its file is read. Text that may need escaping goes into
// the hand-built JSON through quoted_json.
std::string quoted_json(std::string_view s) {
  model::json::StringSink sink;
  {
    model::json::Writer w(sink, false);
    w.string(s);
  }
  return sink.take();
}

std::optional<std::uint64_t> parse_u64(const std::string& s) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be one decimal number: an empty text, "12x", "-1" and
  // 18446744073709551616, which is one past the largest value, are all refused.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string parent_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // The root needs its own case: for "/a.docx" the slash is at 0 and substr would give an empty
  // text, the same answer as for the bare name "a.docx".
  return slash == 0 ? "/" : path.substr(0, slash);
}

int scramble_command(const Args& args) {
  ArgReader reader(args);
  auto out = reader.option("out");
  auto positional = reader.positional();
  if (!out || !positional || positional->size() != 1) return usage_error("scramble");
  const std::string& path = (*positional)[0];
  import::ManuscriptKind kind = import::manuscript_kind(path);
  if (kind == import::ManuscriptKind::Unsupported) return fail("not a .docx, .md or .markdown file");
  auto bytes = read_file(path);
  if (!bytes) return kFailed;
  std::string copy;
  // The two scramblers are handled apart because their errors differ: the Word one has to be
  // turned into text, while the Markdown one can be passed to fail as it is.
  if (kind == import::ManuscriptKind::Docx) {
    auto scrambled = import::scramble_docx(*bytes);
    if (!scrambled) return fail(scrambled.error().text());
    copy = std::move(scrambled.value());
  } else {
    auto scrambled = import::scramble_markdown(*bytes);
    if (!scrambled) return fail(scrambled.error());
    copy = std::move(scrambled.value());
  }
  // The copy is stored before the summary is printed, so a JSON line on standard output means that
  // the file was written.
  if (!write_file(*out, copy)) return kFailed;
  // Doubled braces are how fmt writes a literal brace. The seed comes from the original bytes, not
  // the copy, and is printed as a hex string because JSON readers that use doubles would lose
  // digits of a 64-bit number.
  std::cout << fmt::format("{{\"kind\":\"{}\",\"seed\":\"{:016x}\",\"bytes\":{}}}\n",
                           kind == import::ManuscriptKind::Docx ? "docx" : "markdown", import::scrub_seed(*bytes),
                           copy.size());
  return kOk;
}

int scramble_words_command(const Args& args) {
  ArgReader reader(args);
  auto seed = reader.option("seed");
  auto countdown = reader.option("countdown");
  auto given = reader.option("given-count");
  import::ScrubOptions options;
  options.at_start = reader.flag("at-start");
  options.no_heading = reader.flag("no-heading");
  auto positional = reader.positional();
  if (!positional || positional->size() != 1) return usage_error("scramble-words");
  const std::string& text = (*positional)[0];
  // Checked before the text is decoded into code points below, so the scrambler does not get
  // characters made from broken bytes.
  if (!base::unicode::is_valid_utf8(text)) return fail("the text is not UTF-8");
  import::ScrubState state{import::scrub_seed(text), 0};
  if (seed) {
    // The option is read as decimal, while the scramble command prints its seed in hex: a printed
    // 000000000000000a has to be given here as 10.
    auto v = parse_u64(*seed);
    if (!v) return usage_error("scramble-words");
    state.seed = *v;
  }
  if (countdown) {
    auto v = parse_u64(*countdown);
    if (!v) return usage_error("scramble-words");
    state.countdown = *v;
  }
  if (given) {
    auto v = parse_u64(*given);
    if (!v) return usage_error("scramble-words");
    // A separate flag records that a count was given, so --given-count 0 differs from leaving the
    // option out.
    options.use_given_count = true;
    options.given_count = *v;
  }
  std::u32string chars;
  for (auto c : base::unicode::Utf8Chars(text)) chars.push_back(c.code_point);
  // The zero-filled string has one entry for each code point, not for each byte: the text "é"
  // takes two bytes but gives a length of 1 here.
  std::u32string result = import::scramble_words(state, chars, std::string(chars.size(), '\0'), options);
  std::string out;
  for (char32_t c : result) base::unicode::append_utf8(out, c);
  std::cout << out << "\n";
  return kOk;
}

int placeholder_command(const Args& args) {
  ArgReader reader(args);
  auto out = reader.option("out");
  auto positional = reader.positional();
  if (!out || !positional || positional->size() != 1) return usage_error("placeholder");
  auto bytes = read_file((*positional)[0]);
  if (!bytes) return kFailed;
  auto placeholder = import::placeholder_picture(*bytes);
  if (!placeholder) return fail(placeholder.error());
  if (!write_file(*out, placeholder.value())) return kFailed;
  // The type is recognised from the placeholder's bytes, not from the source picture, so the line
  // describes the file just written.
  model::PictureKind kind = model::picture_kind(placeholder.value());
  std::string media = kind.accepted ? std::string(kind.media_type) : "application/octet-stream";
  std::cout << fmt::format("{{\"media_type\":{},\"bytes\":{}}}\n", quoted_json(media), placeholder->size());
  return kOk;
}

int verify_scrambled_command(const Args& args) {
  ArgReader reader(args);
  std::vector<std::string> pictures = reader.options("placeholder");
  auto positional = reader.positional();
  if (!positional || positional->size() != 2) return usage_error("verify-scrambled");
  const std::string& path = (*positional)[0];
  import::ManuscriptKind kind = import::manuscript_kind(path);
  if (kind == import::ManuscriptKind::Unsupported) return fail("not a .docx, .md or .markdown file");
  auto manuscript = read_file(path);
  auto copy = read_file((*positional)[1]);
  // Both files are read before this test, so if neither can be read, both problems come up in one
  // run.
  if (!manuscript || !copy) return kFailed;
  std::vector<import::PlaceholderFile> placeholders;
  for (const std::string& p : pictures) {
    std::size_t eq = p.find('=');
    // An option without an equals sign is a usage error, while a file that cannot be read gives
    // kFailed. The part before the first sign is the name under which the placeholder is compared.
    if (eq == std::string::npos) return usage_error("verify-scrambled");
    auto data = read_file(p.substr(eq + 1));
    if (!data) return kFailed;
    placeholders.push_back({p.substr(0, eq), std::move(*data)});
  }
  import::Verification v =
      import::verify_scrambled_copy_shapes(kind, *manuscript, parent_of(path), *copy, placeholders);
  std::string leaks;
  // Joins the quoted names with commas and none in front: parts a and b give "a","b". The leaks
  // key is added to the output only when there is at least one.
  for (const std::string& part : v.leaks) leaks += (leaks.empty() ? "" : ",") + quoted_json(part);
  std::cout << fmt::format("{{\"verdict\":\"{}\",\"manuscript\":{},\"copy\":{}{}}}\n", v.same ? "same" : "differs",
                           import::import_shape_json(v.manuscript), import::import_shape_json(v.copy),
                           v.leaks.empty() ? "" : ",\"leaks\":[" + leaks + "]");
  // The status is kOk even for the verdict "differs" or when leaks are listed, so a script has to
  // read the JSON and not the exit code.
  return kOk;
}

int report_attachment_command(const Args& args) {
  ArgReader reader(args);
  auto positional = reader.positional();
  if (!positional || positional->size() > 1) return usage_error("report-attachment");
  std::optional<std::string> path;
  // The manuscript may be left out; the path then stays empty and scramble_manuscript is still
  // called, so that case also ends in an attachment or an error message.
  if (!positional->empty()) path = (*positional)[0];
  auto attachment = import::scramble_manuscript(path);
  if (!attachment) return fail(import::manuscript_error_message(attachment.error()));
  std::cout << import::report_attachment_json(attachment.value()) << "\n";
  return kOk;
}

MLF_DEV_COMMAND("scramble", "MANUSCRIPT --out FILE", "write the anonymised copy of a manuscript (.docx, .md)",
                scramble_command);
MLF_DEV_COMMAND("scramble-words",
                "[--seed N] [--countdown N] [--at-start] [--no-heading] [--given-count N] TEXT",
                "scramble the letters of a text as anonymised copies do", scramble_words_command);
MLF_DEV_COMMAND("placeholder", "PICTURE --out FILE", "write the grey placeholder of a picture",
                placeholder_command);
MLF_DEV_COMMAND("verify-scrambled", "MANUSCRIPT COPY [--placeholder PATH=FILE]...",
                "compare the import shapes of a manuscript and its anonymised copy, and name parts that leak text", verify_scrambled_command);
MLF_DEV_COMMAND("report-attachment", "[MANUSCRIPT]", "print the problem report's manuscript attachment as JSON",
                report_attachment_command);

}  // namespace

}  // namespace marrowleaf::dev
