// The pretty book.json of a new book titled "T" in English, as several test programs expect it.
#pragma once

#include <string>

namespace marrowleaf::model::fixtures {

inline const std::string kNewBookText =
    "{\n"
    "  \"format_version\": 2,\n"
    "  \"metadata\": {\n"
    "    \"title\": \"T\",\n"
    "    \"authors\": [],\n"
    "    \"lang\": \"en\"\n"
    "  },\n"
    "  \"sections\": [],\n"
    "  \"style\": {\n"
    "    \"theme\": \"classic\",\n"
    "    \"trim\": {\n"
    "      \"width_mm\": 152.4,\n"
    "      \"height_mm\": 228.6\n"
    "    },\n"
    "    \"params\": {}\n"
    "  }\n"
    "}";

}  // namespace marrowleaf::model::fixtures
