// Helpers of the import tests: reading Markdown text with pictures served from memory, small
// generated pictures, and golden files compared as text.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "import/manuscript.h"

namespace marrowleaf::import::mdtest {

// A loader serving the given files by the path as written in the manuscript.
PictureLoader memory_loader(std::map<std::string, std::string> files);

// read_markdown that must succeed (the test fails otherwise).
ImportOutcome read_ok(std::string_view markdown, const PictureLoader& loader = {});

// A valid PNG signature and header of the given size (enough for sniffing and sizing).
std::string png_bytes(std::uint32_t width, std::uint32_t height);
// A minimal JPEG start.
std::string jpeg_bytes();
// A TIFF header (refused by the picture sniffer).
std::string tiff_bytes();

std::string read_text_file(const std::string& path);
// Compares the text with the golden file; with MLF_UPDATE_GOLDENS=1 rewrites the file instead.
void expect_golden(const std::string& golden_path, const std::string& actual);

}  // namespace marrowleaf::import::mdtest

#include <vector>

#include "model/block.h"

namespace marrowleaf::import::mdtest {

// A short rendering of runs for comparisons: "a" em("b") strong(...) sc(...) red(...) sup(...)
// sub(...) link<url>(...) fn(paragraph runs / ...) br, separated by spaces.
std::string render(const std::vector<model::Inline>& runs);
// A block as: p(runs), h1(runs), break, page, quote[...], verse[...], image<asset>, list[...],
// ol[...], table[...] with " cap(runs)" after it when it has a caption.
std::string render(const model::Block& block);
std::string render(const std::vector<model::Block>& blocks);

}  // namespace marrowleaf::import::mdtest
