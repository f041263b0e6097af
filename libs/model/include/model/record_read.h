// The readers of the single book records, for readers of other records that hold them (the
// command arguments of the desktop bridge build edit operations out of blocks, runs, numbering
// and metadata read exactly as the book file reads them).
#pragma once

#include "model/book.h"
#include "model/read.h"

namespace marrowleaf::model {

ReadStatus read_value(const json::Value& v, Series& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, Credit& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, Imprint& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, Metadata& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, SectionKind& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, Numbering& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, Epigraph& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, Section& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, TrimSize& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, CustomThemeLink& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, StyleSettings& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, Align& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, Placement& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, Side& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, TableColumn& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, TableCell& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, Block& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, Inline& out, ReadMode mode);
ReadStatus read_value(const json::Value& v, Book& out, ReadMode mode);

}  // namespace marrowleaf::model
