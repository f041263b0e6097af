// Whether an imported book holds text of the manuscript's own. Pages the book makes from its
// details or that only stand before the text (a title page, a copyright page, a dedication, an
// epigraph, contents) are not enough: a manuscript of nothing else is as empty as an empty file.
#pragma once

#include <algorithm>
#include <vector>

#include "model/section.h"

namespace marrowleaf::import {

inline bool holds_own_text(const std::vector<model::Section>& sections) {
  return std::any_of(sections.begin(), sections.end(), [](const model::Section& s) {
    using K = model::SectionKind;
    return s.kind != K::HalfTitle && s.kind != K::TitlePage && s.kind != K::Copyright && s.kind != K::Dedication &&
           s.kind != K::Epigraph && s.kind != K::TableOfContents;
  });
}

}  // namespace marrowleaf::import
