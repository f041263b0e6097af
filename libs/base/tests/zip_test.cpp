// The ZIP module: the exact bytes the writer produces, reading back through libzip, capped
// reads, name decoding, raw copies and the error descriptions of damaged archives; the sizes
// zlib streams inflate to.
#include "base/zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zip_directory.h"

namespace marrowleaf::base::zip {
namespace {

std::uint32_t le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}
std::uint16_t le16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                    (static_cast<unsigned char>(s[at + 1]) << 8));
}

std::string build(std::initializer_list<std::tuple<std::string, std::string, Method>> entries) {
  StringOutput out;
  Writer w(out);
  for (const auto& [name, data, method] : entries) EXPECT_TRUE(w.add(name, data, method).ok());
  EXPECT_TRUE(w.finish().ok());
  return out.bytes;
}

TEST(ZipWriter, WritesFixedHeadersWithoutExtraFields) {
  const std::string bytes = build({{"a.txt", "hello hello hello", Method::Deflate},
                                   {"b.bin", "xyz", Method::Stored}});
  // First local header.
  EXPECT_EQ(le32(bytes, 0), 0x04034b50u);
  EXPECT_EQ(le16(bytes, 6), 0);       // flags
  EXPECT_EQ(le16(bytes, 8), 8);       // deflate
  EXPECT_EQ(le16(bytes, 10), 0);      // time 00:00:00
  EXPECT_EQ(le16(bytes, 12), 0x21);   // date 1980-01-01
  EXPECT_EQ(le32(bytes, 14), crc32("hello hello hello"));
  EXPECT_EQ(le32(bytes, 22), 17u);    // size
  EXPECT_EQ(le16(bytes, 26), 5);      // name length
  EXPECT_EQ(le16(bytes, 28), 0);      // no extra field
  // End record and the central directory it points to.
  const std::size_t end = bytes.size() - 22;
  ASSERT_EQ(le32(bytes, end), 0x06054b50u);
  EXPECT_EQ(le16(bytes, end + 10), 2);
  std::size_t cd = le32(bytes, end + 16);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(le32(bytes, cd), 0x02014b50u);
    EXPECT_EQ(le16(bytes, cd + 4) >> 8, 3);  // made on Unix
    EXPECT_EQ(le16(bytes, cd + 30), 0);      // extra
    EXPECT_EQ(le16(bytes, cd + 32), 0);      // comment
    EXPECT_EQ(le32(bytes, cd + 38), 0x81A40000u);
    cd += 46 + le16(bytes, cd + 28);
  }
  EXPECT_EQ(build({{"a.txt", "hello hello hello", Method::Deflate},
                   {"b.bin", "xyz", Method::Stored}}),
            bytes);
}

TEST(ZipReader, ReadsBackInDirectoryOrderWithDuplicates) {
  const std::string bytes = build({{"z", "first", Method::Deflate},
                                   {"a", std::string(100000, 'q'), Method::Deflate},
                                   {"z", "second", Method::Stored},
                                   {"empty", "", Method::Deflate}});
  auto reader = Reader::from_bytes(bytes);
  ASSERT_TRUE(reader.ok()) << reader.error().text();
  const auto& list = reader->entries();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].name, "z");
  EXPECT_EQ(list[1].method, 8);
  EXPECT_EQ(list[2].method, 0);
  EXPECT_EQ(list[1].size, 100000u);
  EXPECT_EQ(list[0].external_attributes, 0100644u << 16);
  EXPECT_EQ(reader->find("z"), 2u);
  EXPECT_EQ(*reader->read(0, 100), "first");
  EXPECT_EQ(*reader->read(2, 100), "second");
  EXPECT_EQ(*reader->read(3, 0), "");
  EXPECT_EQ(reader->read(1, 100000)->size(), 100000u);
  auto over = reader->read(1, 99999);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().kind, ZipError::Kind::TooLarge);
}

TEST(ZipReader, CopiesCompressedDataUnchanged) {
  const std::string source = build({{"doc.xml", std::string(5000, 'x') + "end", Method::Deflate}});
  auto reader = Reader::from_bytes(source);
  ASSERT_TRUE(reader.ok());
  auto raw = reader->read_raw(0, 1 << 20);
  ASSERT_TRUE(raw.ok()) << raw.error().text();
  StringOutput out;
  Writer w(out);
  ASSERT_TRUE(w.add_raw(*raw).ok());
  ASSERT_TRUE(w.finish().ok());
  EXPECT_EQ(out.bytes, source);
  auto copy = Reader::from_bytes(out.bytes);
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(*copy->read(0, 1 << 20), std::string(5000, 'x') + "end");
}

TEST(ZipReader, DecodesNamesAsUtf8OrCp437) {
  // A UTF-8 name with a control character is written without the UTF-8 flag, which libzip
  // would refuse for it.
  const std::string bytes = build({{"caf\xC3\xA9", "1", Method::Stored}, {"\x82t\x82", "2", Method::Stored},
                                   {"\xC3\xBC\x08x", "3", Method::Stored}});
  auto reader = Reader::from_bytes(bytes);
  ASSERT_TRUE(reader.ok()) << reader.error().text();
  EXPECT_EQ(reader->entries()[2].raw_name, "\xC3\xBC\x08x");
  EXPECT_EQ(reader->entries()[0].name, "caf\xC3\xA9");
  EXPECT_EQ(reader->entries()[1].raw_name, "\x82t\x82");
  EXPECT_EQ(reader->entries()[1].name, "\xC3\xA9t\xC3\xA9");  // é t é

  // A name flagged as UTF-8 that is not: decoded as CP437 all the same, in a file and in memory,
  // and the archive's other entries stay readable.
  std::string flagged = build({{"\x82", "1", Method::Stored}, {"b", "2", Method::Deflate}});
  flagged[7] |= 0x08;                                   // local header, bit 11 of the flags
  flagged[le32(flagged, flagged.size() - 6) + 9] |= 0x08;  // central directory
  const std::string path = std::string(MLF_BINARY_DIR) + "/zip_test_flagged.zip";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(flagged.data(), 1, flagged.size(), f);
  std::fclose(f);
  Result<Reader, ZipError> readers[] = {Reader::from_bytes(flagged), Reader::from_file(path)};
  for (auto& read : readers) {
    ASSERT_TRUE(read.ok()) << read.error().text();
    ASSERT_EQ(read->entries().size(), 2u);
    EXPECT_EQ(read->entries()[0].raw_name, "\x82");
    EXPECT_EQ(read->entries()[0].name, "\xC3\xA9");
    EXPECT_EQ(*read->read(0, 10), "1");
    EXPECT_EQ(*read->read(1, 10), "2");
  }
  std::remove(path.c_str());
}

TEST(ZipReader, OpensFiles) {
  const std::string bytes = build({{"a", "from a file", Method::Deflate}});
  const std::string path = std::string(MLF_BINARY_DIR) + "/zip_test_file.zip";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  auto reader = Reader::from_file(path);
  ASSERT_TRUE(reader.ok()) << reader.error().text();
  EXPECT_EQ(*reader->read(0, 100), "from a file");
  std::remove(path.c_str());
  EXPECT_EQ(Reader::from_file(path).error().text(), "i/o error: No such file or directory (os error 2)");
  EXPECT_EQ(Reader::from_file(MLF_BINARY_DIR).error().text(), "i/o error: Is a directory (os error 21)");
}

TEST(ZipReader, DescribesDamage) {
  const std::string good = build({{"a", "some text that is long enough", Method::Stored}});
  struct Case {
    const char* what;
    std::string bytes;
    bool at_open;  // fails when the archive is opened, else when the entry is read
    std::string text;
  };
  std::string bad_crc = good;
  bad_crc[30 + 1] ^= 0x01;  // a data byte of entry "a"
  std::string bad_local = good;
  bad_local[0] = 'X';
  std::string long_local_name = good;
  long_local_name[26] = '\x60';  // a local name of 0xEA60 bytes runs past the end
  long_local_name[27] = '\xEA';
  std::string method = good;
  method[8] = 12;                                      // local header
  method[le32(good, good.size() - 6) + 10] = 12;      // central directory
  std::string encrypted = good;
  encrypted[6] |= 1;
  encrypted[le32(good, good.size() - 6) + 8] |= 1;
  // Entries whose stretches overlap: a second listing of the first entry's local header, and
  // an entry whose local header (a sound one) stands inside the first one's data.
  const std::string inner = build({{"b", "more", Method::Stored}}).substr(0, 30 + 1 + 4);
  const std::string pair = build({{"a", inner, Method::Stored}, {"b", "more", Method::Stored}});
  const std::size_t second_central = le32(pair, pair.size() - 6) + 46 + 1;
  auto with_offset = [&](std::uint32_t offset) {
    std::string out = pair;
    for (int i = 0; i < 4; ++i) out[second_central + 42 + i] = static_cast<char>(offset >> (8 * i));
    return out;
  };
  const Case cases[] = {
      {"not a zip", "just some text", true, "invalid Zip archive: Could not find EOCD"},
      {"empty", "", true, "invalid Zip archive: Could not find EOCD"},
      {"crc", bad_crc, false, "Invalid checksum"},
      {"local header", bad_local, false, "invalid Zip archive: Invalid local file header"},
      {"local name", long_local_name, false, "invalid Zip archive: Invalid local file header"},
      {"method", method, false, "compression method not supported: 12"},
      {"encrypted", encrypted, false, "unsupported Zip archive: Password required to decrypt file"},
      {"shared header", with_offset(0), true, "invalid Zip archive: the data of two entries overlap"},
      {"header inside data", with_offset(30 + 1), true, "invalid Zip archive: the data of two entries overlap"},
  };
  for (const Case& c : cases) {
    auto reader = Reader::from_bytes(c.bytes);
    if (c.at_open) {
      ASSERT_FALSE(reader.ok()) << c.what;
      EXPECT_EQ(reader.error().text(), c.text) << c.what;
      continue;
    }
    ASSERT_TRUE(reader.ok()) << c.what << ": " << reader.error().text();
    auto data = reader->read(0, 1000);
    ASSERT_FALSE(data.ok()) << c.what;
    EXPECT_EQ(data.error().text(), c.text) << c.what;
  }
}

// The archive with a comment: the end record's comment length set and the comment after it.
std::string with_comment(std::string archive, const std::string& comment) {
  const std::size_t end = archive.size() - 22;
  archive[end + 20] = static_cast<char>(comment.size() & 0xFF);
  archive[end + 21] = static_cast<char>(comment.size() >> 8);
  return archive + comment;
}

// An end record (22 bytes) of `count` entries whose directory has `size` bytes at `offset`.
std::string end_record(std::uint16_t count, std::uint32_t size, std::uint32_t offset) {
  std::string e = std::string("PK\5\6", 4) + std::string(4, '\0');
  for (const std::uint32_t v : {std::uint32_t{count}, std::uint32_t{count}}) e += {static_cast<char>(v), static_cast<char>(v >> 8)};
  for (const std::uint32_t v : {size, offset}) {
    for (int i = 0; i < 4; ++i) e.push_back(static_cast<char>(v >> (8 * i)));
  }
  return e + std::string(2, '\0');
}

// An end record in an archive's comment, false or whole, never changes which entries are judged:
// the reader takes the directory libzip reads, and refuses an archive with two that read.
TEST(ZipReader, EndRecordsInACommentHideNothing) {
  const std::string shared = "the one stream that two entries list";
  const std::string pair = build({{"a", shared, Method::Stored}, {"b", "more", Method::Stored}});
  const std::size_t cd_at = le32(pair, pair.size() - 6);
  std::string overlapping = pair;  // entry b listed at entry a's local header
  for (int i = 0; i < 4; ++i) overlapping[cd_at + 46 + 1 + 42 + i] = '\0';
  // A record whose directory does not read (it points at the local header), and a whole second
  // directory of entry a alone, with its end record, inside the comment.
  const std::string broken = end_record(1, 46, 0);
  auto second_directory = [&](const std::string& archive) {
    const std::size_t at = archive.size() + 4;  // past the end record and four bytes of comment
    return "xxxx" + pair.substr(cd_at, 46 + 1) + end_record(1, 46 + 1, static_cast<std::uint32_t>(at));
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;  // empty: the archive opens with both entries
  };
  const std::string overlap = "invalid Zip archive: the data of two entries overlap";
  const Case cases[] = {
      {"a comment with a false record", with_comment(pair, "text " + broken + " more text"), ""},
      {"shared data behind a false record", with_comment(overlapping, broken), overlap},
      {"shared data behind a false record and its signature again",
       with_comment(overlapping, broken + "PK\5\6"), overlap},
      {"a second directory in the comment", with_comment(pair, second_directory(pair)),
       "invalid Zip archive: the central directory is ambiguous"},
  };
  for (const Case& c : cases) {
    auto reader = Reader::from_bytes(c.bytes);
    if (!c.error.empty()) {
      ASSERT_FALSE(reader.ok()) << c.what;
      EXPECT_EQ(reader.error().text(), c.error) << c.what;
      continue;
    }
    ASSERT_TRUE(reader.ok()) << c.what << ": " << reader.error().text();
    ASSERT_EQ(reader->entries().size(), 2u) << c.what;
    EXPECT_EQ(*reader->read(0, 1000), shared) << c.what;
    EXPECT_EQ(*reader->read(1, 1000), "more") << c.what;
  }
}

// Many false end records in a comment, each naming another extent, cost about one reading of
// the archive in all, not one per record: a record whose first header is no central header is
// dropped at once, and records that lead into runs of sound headers (the true directory's, from
// its middle) use up what the archive holds and get it refused.
TEST(ZipDirectory, FalseEndRecordsCostOneReadingOfTheArchive) {
  struct Case {
    const char* what;
    std::string archive;  // without its comment
    // The false records' extents, for a record at `at` (the archive's offset of the record).
    std::function<std::string(std::size_t index, std::size_t at)> record;
    bool opens;
  };
  constexpr std::size_t kRecords = 300;
  const std::string blob = build({{"blob", std::string(128 * 1024, 'x'), Method::Stored}, {"b", "more", Method::Stored}});
  std::vector<std::tuple<std::string, std::string, Method>> many;
  for (std::size_t i = 0; i < kRecords; ++i) many.emplace_back("e" + std::to_string(1000 + i), "", Method::Stored);
  StringOutput out;
  Writer writer(out);
  for (const auto& [name, data, method] : many) ASSERT_TRUE(writer.add(name, data, method).ok());
  ASSERT_TRUE(writer.finish().ok());
  const std::string headers = out.bytes;
  const std::size_t cd_at = le32(headers, headers.size() - 6), cd_size = le32(headers, headers.size() - 10);
  const std::size_t header = 46 + 5;  // every name has five bytes
  const Case cases[] = {
      {"records naming stored data", blob,
       [&](std::size_t i, std::size_t at) {
         const std::size_t offset = i * (blob.size() / kRecords);
         return end_record(3, static_cast<std::uint32_t>(at - offset), static_cast<std::uint32_t>(offset));
       },
       true},
      {"records naming the directory from its middle", headers,
       [&](std::size_t i, std::size_t) {
         const std::size_t skip = (i % (kRecords - 1) + 1) * header;
         return end_record(1, static_cast<std::uint32_t>(cd_size - skip), static_cast<std::uint32_t>(cd_at + skip));
       },
       false},
  };
  for (const Case& c : cases) {
    std::string comment;
    for (std::size_t i = 0; i < kRecords; ++i) comment += c.record(i, c.archive.size() + comment.size());
    const std::string archive = with_comment(c.archive, comment);
    std::uint64_t read_bytes = 0;
    const ReadAt read = [&](std::uint64_t offset, std::size_t size, char* to) {
      read_bytes += size;
      if (offset > archive.size() || size > archive.size() - offset) return false;
      std::copy_n(archive.data() + offset, size, to);
      return true;
    };
    auto walked = walk_directory(read, archive.size());
    // The last bytes once (where end records are looked for), each record with the ZIP64
    // locator before it and its first header, and one reading of directory.
    const std::uint64_t per_record = 22 + 20 + 46;
    EXPECT_LE(read_bytes, archive.size() + (kRecords + 1) * per_record + archive.size()) << c.what;
    auto reader = Reader::from_bytes(archive);
    if (c.opens) {
      ASSERT_TRUE(walked.ok()) << c.what;
      EXPECT_EQ(walked->entries.size(), 2u) << c.what;
      ASSERT_TRUE(reader.ok()) << c.what << ": " << reader.error().text();
      EXPECT_EQ(*reader->read(1, 100), "more") << c.what;
    } else {
      ASSERT_FALSE(walked.ok()) << c.what;
      EXPECT_EQ(walked.error(), WalkFailure::Ambiguous) << c.what;
      ASSERT_FALSE(reader.ok()) << c.what;
      EXPECT_EQ(reader.error().text(), "invalid Zip archive: the central directory is ambiguous") << c.what;
    }
  }
}

// Sound archives as other programs write them open with every entry: stored and best-compressed
// data, comments (one holding the end record's signature), data descriptors, ZIP64 records.
TEST(ZipReader, OpensArchivesOtherProgramsMake) {
  const std::string dir = std::string(MLF_BINARY_DIR) + "/zip-made";
  const std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "' && python3 '" +
                              std::string(MLF_FIXTURES) + "/make_zips.py' '" + dir + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::string alpha, bytes;
  for (int i = 0; i < 100; ++i) alpha += "alpha ";
  for (int i = 0; i < 4 * 256; ++i) bytes.push_back(static_cast<char>(i % 256));
  const std::vector<std::pair<std::string, std::string>> entries = {{"a.txt", alpha}, {"dir/b.bin", bytes}, {"c.txt", ""}};
  for (const char* name : {"stored", "deflate9", "comment", "signature-in-comment", "entry-comments", "descriptors",
                           "zip64", "empty"}) {
    auto reader = Reader::from_file(dir + "/" + name + ".zip");
    ASSERT_TRUE(reader.ok()) << name << ": " << reader.error().text();
    const std::size_t expected = std::string_view(name) == "empty" ? 0 : entries.size();
    ASSERT_EQ(reader->entries().size(), expected) << name;
    for (std::size_t i = 0; i < expected; ++i) {
      EXPECT_EQ(reader->entries()[i].name, entries[i].first) << name;
      auto data = reader->read(i, 1 << 20);
      ASSERT_TRUE(data.ok()) << name << " " << entries[i].first << ": " << data.error().text();
      EXPECT_EQ(*data, entries[i].second) << name << " " << entries[i].first;
    }
  }
}

// A zlib stream is inflated no further than the limit; its size is told exactly within it.
TEST(ZlibInflatedSize, StopsPastTheLimit) {
  auto zlib = [](const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                        static_cast<uLong>(data.size()), 9),
              Z_OK);
    out.resize(size);
    return out;
  };
  const std::string megabyte = zlib(std::string(1 << 20, '\0'));
  const struct {
    const char* name;
    std::string data;
    std::uint64_t limit;
    std::optional<std::uint64_t> size;
  } cases[] = {
      {"within the limit", megabyte, 1 << 20, 1 << 20},
      {"one byte past it", megabyte, (1 << 20) - 1, 1 << 20},
      {"far past it", megabyte, 1000, 1001},
      {"empty", zlib(""), 0, 0},
      {"cut short", megabyte.substr(0, megabyte.size() / 2), 1 << 21, std::nullopt},
      {"no zlib stream", "not zlib", 100, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(zlib_inflated_size(c.data, c.limit), c.size) << c.name;
}

}  // namespace
}  // namespace marrowleaf::base::zip
