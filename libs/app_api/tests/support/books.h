// Test helpers: small books built in code, a workspace with a running autosave thread, and the
// book.json text that compares two states byte for byte.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app_api/autosave.h"
#include "app_api/workspace.h"
#include "model/identity.h"
#include "model/project.h"

namespace marrowleaf::app::testing {

using model::Block;
using model::Inline;

inline std::vector<Inline> text(const std::string& s) { return {Inline::Text{s}}; }
inline Block para(const std::string& s) { return Block::Paragraph{text(s)}; }

inline model::Section chapter(const std::string& title, std::vector<Block> blocks) {
  model::Section s;
  s.kind = model::SectionKind::Chapter;
  s.title = title;
  s.blocks = std::move(blocks);
  return s;
}

// Three chapters: "One" (a, b, c), "Two" (d, a table 2×2, a block quote of two paragraphs),
// "Three" (e, a verse of two lines).
inline model::Book three_chapters() {
  model::Book book;
  book.metadata.title = "Three";
  book.metadata.authors = {"A. Writer"};
  book.metadata.lang = "en";
  model::Table table;
  table.rows = {{model::TableCell{text("r0c0")}, model::TableCell{text("r0c1")}},
                {model::TableCell{text("r1c0")}, model::TableCell{text("r1c1")}}};
  Block::BlockQuote quote;
  quote.blocks = {para("q1"), para("q2")};
  Block::Verse verse;
  verse.lines = {text("line one"), text("line two")};
  book.sections = {chapter("One", {para("a"), para("b"), para("c")}),
                   chapter("Two", {para("d"), Block{table}, Block{quote}}),
                   chapter("Three", {para("e"), Block{verse}})};
  return book;
}

inline model::ProjectFile project_of(model::Book book, std::vector<model::Asset> pictures = {}) {
  model::ProjectFile file;
  file.book = std::move(book);
  file.assets = std::move(pictures);
  file.meta.created_with = "Marrowleaf 0.2.0";
  return file;
}

inline model::Asset png_asset(const std::string& id) {
  model::Asset a;
  a.id = id;
  a.media_type = "image/png";
  a.bytes = "\x89PNG\r\n\x1a\n" + id;
  return a;
}

// A workspace with an autosave thread whose delays are long: flush() carries requests out.
inline Workspace workspace_with_autosave(std::optional<std::string> recovery = std::nullopt) {
  Workspace ws;
  auto handle = start_autosave(std::move(recovery), std::chrono::hours(1), std::chrono::hours(1), {});
  if (handle.ok()) ws.autosave.emplace(std::move(handle).value());
  return ws;
}

inline void flush(Workspace& ws) {
  if (ws.autosave) (void)flush_autosave(*ws.autosave);
}

// A workspace with the three chapters open (and these pictures), without a path and clean.
inline Workspace open_three(std::vector<model::Asset> pictures = {}) {
  Workspace ws;
  install_project(ws, std::nullopt, project_of(three_chapters(), std::move(pictures)), true);
  return ws;
}

inline std::string book_text(const Workspace& ws) { return model::book_to_compact_json(*ws.project->book); }

inline std::string picture_ids(const Workspace& ws) {
  std::string ids;
  for (const auto& a : *ws.project->pictures) ids += a.id + ";";
  return ids;
}

}  // namespace marrowleaf::app::testing
