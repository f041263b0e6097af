// bench-long-paragraph: a chapter of a short paragraph and one paragraph of generated English
// prose of up to 4 MB, typeset as `mlf-dev typeset` does (page count not known beforehand,
// automatic hyphenation). The kinds of paragraph: plain prose, prose with a line break after
// every sentence (a manuscript written line by line arrives so), prose with emphasis every
// forty words or so, prose with every third word emphasised (many runs), prose mixing links,
// notes, emphasis and small capitals, and one unbroken word between two short ones, of plain
// letters ("word") or of emphasised pieces of two letters glued to plain ones ("pieces"), each
// of the given size in letters. Each run is a child process of its own, so that its peak
// resident memory (getrusage) is its own. Targets: 4 MB in under 60 s and 2 GB; an unbroken
// word of twice the letters in at most 2.5 times the time.
// Arguments: [plain|lines|styled|dense|mixed|word|pieces SIZE-KB...]...; none runs the default set.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "child_run.h"
#include "prose.h"
#include "typeset/engine_base.h"
#include "typeset/render_log.h"
#include "typeset/typeset.h"

namespace {

using namespace marrowleaf;

enum class Kind { Plain, Styled, Lines, Dense, Mixed, Word, Pieces };

// Plain text with every third word emphasised.
std::vector<model::Inline> every_third_emphasised(const std::string& text) {
  std::vector<model::Inline> runs;
  std::string plain;
  std::size_t word = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (++word % 3 == 0) {
      if (!plain.empty()) runs.push_back(model::Inline::Text{std::exchange(plain, {})});
      runs.push_back(model::Inline::Emphasis{{model::Inline::Text{text.substr(at, end - at)}}});
    } else {
      plain.append(text, at, end - at);
    }
    if (end < text.size()) plain.push_back(' ');
    at = end + 1;
  }
  if (!plain.empty()) runs.push_back(model::Inline::Text{std::move(plain)});
  return runs;
}

// Plain text with, every fifth word, in turn an emphasised word, a word in small capitals, a
// linked word and a note after the word.
std::vector<model::Inline> mixed_runs(const std::string& text) {
  using model::Inline;
  std::vector<Inline> runs;
  std::string plain;
  std::size_t word = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string w = text.substr(at, end - at);
    if (++word % 5 != 0) {
      plain.append(w);
    } else {
      if (!plain.empty()) runs.push_back(Inline::Text{std::exchange(plain, {})});
      switch (word / 5 % 4) {
        case 0: runs.push_back(Inline::Emphasis{{Inline::Text{w}}}); break;
        case 1: runs.push_back(Inline::SmallCaps{{Inline::Text{w}}}); break;
        case 2: runs.push_back(Inline::Link{"https://example.org/" + std::to_string(word), {Inline::Text{w}}}); break;
        default:
          runs.push_back(Inline::Text{w});
          runs.push_back(Inline::Footnote{{model::Block::Paragraph{{Inline::Text{"A note on " + w + "."}}}}});
      }
    }
    if (end < text.size()) plain.push_back(' ');
    at = end + 1;
  }
  if (!plain.empty()) runs.push_back(Inline::Text{std::move(plain)});
  return runs;
}

// "Start", a word of `letters` letters without a place to break a line, and "end.".
std::vector<model::Inline> unbroken_word(Kind kind, std::size_t letters) {
  using model::Inline;
  std::vector<Inline> runs{Inline::Text{"Start "}};
  if (kind == Kind::Word) {
    std::string word(letters, 'a');
    for (std::size_t i = 0; i < letters; ++i) word[i] = static_cast<char>('a' + i % 26);
    runs.push_back(Inline::Text{std::move(word)});
  } else {
    for (std::size_t i = 0; i + 4 <= letters; i += 4) {
      runs.push_back(Inline::Emphasis{{Inline::Text{"ab"}}});
      runs.push_back(Inline::Text{"cd"});
    }
  }
  runs.push_back(Inline::Text{" end."});
  return runs;
}

std::vector<model::Inline> prose_runs(Kind kind, std::size_t bytes) {
  if (kind == Kind::Word || kind == Kind::Pieces) return unbroken_word(kind, bytes);
  if (kind == Kind::Dense || kind == Kind::Mixed) {
    std::vector<model::Inline> plain = prose_runs(Kind::Plain, bytes);
    const auto* text = plain.empty() ? nullptr : plain.front().get_if<model::Inline::Text>();
    if (!text) return plain;
    return kind == Kind::Dense ? every_third_emphasised(text->text) : mixed_runs(text->text);
  }
  bench::Prose prose(false);
  std::vector<model::Inline> runs;
  std::size_t words = 0, size = 0;
  std::string text;
  auto flush = [&] {
    if (!text.empty()) runs.push_back(model::Inline::Text{std::move(text)});
    text.clear();
  };
  while (size < bytes) {
    for (auto& run : prose.paragraph(1, words)) {
      if (const auto* t = run.get_if<model::Inline::Text>()) {
        size += t->text.size();
        if (kind == Kind::Styled) {
          runs.push_back(std::move(run));
        } else {
          text += t->text;
        }
      } else if (const auto* e = run.get_if<model::Inline::Emphasis>()) {
        size += 12;
        if (kind == Kind::Styled) {
          runs.push_back(std::move(run));
        } else if (const auto* inner = e->content[0].get_if<model::Inline::Text>()) {
          text += inner->text;
        }
      }
    }
    if (kind == Kind::Lines) {
      flush();
      runs.push_back(model::Inline::LineBreak{});
    } else if (kind == Kind::Plain) {
      text += ' ';
    } else if (auto* last = runs.empty() ? nullptr : runs.back().get_if<model::Inline::Text>()) {
      last->text += ' ';
    } else {
      runs.push_back(model::Inline::Text{" "});
    }
  }
  flush();
  return runs;
}

model::Book long_paragraph_book(Kind kind, std::size_t bytes) {
  model::Book book;
  book.metadata.title = "One Long Paragraph";
  book.metadata.authors = {"Bench Writer"};
  book.metadata.lang = "en";
  model::Section chapter;
  chapter.kind = model::SectionKind::Chapter;
  chapter.title = "The Paragraph";
  chapter.blocks.push_back(model::Block::Paragraph{{model::Inline::Text{"A short opening."}}});
  chapter.blocks.push_back(model::Block::Paragraph{prose_runs(kind, bytes)});
  book.sections.push_back(std::move(chapter));
  return book;
}

// In the child: typesets and prints pages and passes; exit status 0, or 1 on failure.
int typeset_child(Kind kind, std::size_t kb) {
  const model::Book book = long_paragraph_book(kind, kb * 1024);
  auto out = typeset::typeset(typeset::engine_base(), book, {}, false, model::Retailer::Kdp, std::nullopt, {});
  if (!out.ok()) {
    std::fprintf(stderr, "typeset failed:\n%s\n", typeset::render_log_text(out.error()).c_str());
    return 1;
  }
  std::printf("%llu pages, %llu pass(es)", static_cast<unsigned long long>(out->document.page_count()),
              static_cast<unsigned long long>(out->passes));
  std::fflush(stdout);
  return 0;
}

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Plain: return "plain";
    case Kind::Lines: return "lines";
    case Kind::Styled: return "styled";
    case Kind::Dense: return "dense";
    case Kind::Mixed: return "mixed";
    case Kind::Word: return "word";
    case Kind::Pieces: return "pieces";
  }
  return "";
}

bool run(Kind kind, std::size_t kb) {
  std::printf("  %-6s %5zu KB: ", kind_name(kind), kb);
  std::fflush(stdout);
  const bench::ChildRun run = bench::run_in_child([&] { return typeset_child(kind, kb); });
  if (!run.started) {
    std::printf("could not run\n");
    return false;
  }
  if (!run.ok) {
    std::printf("FAILED after %.1f s\n", run.seconds);
    return false;
  }
  std::printf(", %.1f s, peak %.0f MB\n", run.seconds, run.megabytes);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<Kind, std::size_t>> runs;
  Kind kind = Kind::Plain;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "plain") kind = Kind::Plain;
    else if (a == "lines") kind = Kind::Lines;
    else if (a == "styled") kind = Kind::Styled;
    else if (a == "dense") kind = Kind::Dense;
    else if (a == "mixed") kind = Kind::Mixed;
    else if (a == "word") kind = Kind::Word;
    else if (a == "pieces") kind = Kind::Pieces;
    else runs.emplace_back(kind, static_cast<std::size_t>(std::strtoull(argv[i], nullptr, 10)));
  }
  if (runs.empty()) {
    runs = {{Kind::Plain, 1000}, {Kind::Plain, 4096}, {Kind::Lines, 1000}, {Kind::Lines, 4096}, {Kind::Styled, 1000},
            {Kind::Dense, 1000}, {Kind::Mixed, 2048}, {Kind::Word, 128}, {Kind::Word, 256}, {Kind::Word, 1024},
            {Kind::Pieces, 64}, {Kind::Pieces, 256}};
  }
  std::printf("long-paragraph: one paragraph typeset (targets: 4096 KB in under 60 s and 2 GB; an unbroken word of twice the letters in at most 2.5 times the time)\n");
  bool ok = true;
  for (const auto& [k, kb] : runs) ok = run(k, kb) && ok;
  return ok ? 0 : 1;
}
