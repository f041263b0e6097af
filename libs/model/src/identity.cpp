// Compact JSON, document identity and measured size: the book's one serialiser fed into a
// text buffer, a SipHash-1-3 stream or a byte counter.
#include "model/identity.h"

#include "base/siphash.h"
#include "model/book_json.h"
#include "model/json_text.h"

namespace marrowleaf::model {

namespace {

// Feeds the lowest byte first by shifting, so the hash does not depend on the machine's byte
// order: 258 goes in as 2, 1 and six zeros.
void feed_u64(base::SipHash13& hash, std::uint64_t v) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  hash.update(std::string_view(bytes, 8));
}

// A book the writer refuses (nested past its limit) contributes nothing: the writer refuses
// before it writes.
void write_compact(json::Sink& sink, const Book& book) {
  json::Writer writer(sink, /*pretty=*/false);
  (void)write_book(writer, book);
}

std::uint64_t hash_book(const Book& book) {
  json::HashSink sink;
  write_compact(sink, book);
  return sink.finish();
}

// Each id and each picture's bytes are preceded by their length. Without it, id "ab" with bytes
// "c" would hash like id "a" with bytes "bc". The order of the pictures counts too.
std::uint64_t hash_pictures(const std::vector<Asset>& pictures) {
  base::SipHash13 hash;
  feed_u64(hash, pictures.size());
  for (const Asset& a : pictures) {
    feed_u64(hash, a.id.size());
    hash.update(a.id);
    feed_u64(hash, a.bytes.size());
    hash.update(a.bytes);
  }
  return hash.finish();
}

}  // namespace

std::string book_to_compact_json(const Book& book) {
  json::StringSink sink(128);
  write_compact(sink, book);
  return sink.take();
}

std::uint64_t document_identity(IdentityCache& cache, const SharedBook& book,
                                const SharedPictures& pictures, const PrintTarget& target) {
  // The handles are compared, not the contents, so a book changed in place would keep its old
  // hash. A null book counts as a default Book and is hashed again on each call.
  if (!cache.book || cache.book != book) {
    cache.book_hash = book ? hash_book(*book) : hash_book(Book{});
    cache.book = book;
  }
  // Pictures are cached apart from the book, so editing text does not hash them again. Null counts
  // as an empty list.
  if (!cache.pictures || cache.pictures != pictures) {
    cache.pictures_hash = pictures ? hash_pictures(*pictures) : hash_pictures({});
    cache.pictures = pictures;
  }
  base::SipHash13 hash;
  feed_u64(hash, cache.book_hash);
  feed_u64(hash, cache.pictures_hash);
  // Only this tail depends on the target, so switching it reuses both cached hashes. No retailer
  // and no bleed gives {"retailer":null,"bleed":false}.
  std::string tail = "{\"retailer\":";
  if (target.retailer) {
    tail += '"';
    tail += kRetailerNames[static_cast<std::size_t>(*target.retailer)];
    tail += '"';
  } else {
    tail += "null";
  }
  tail += target.bleed ? ",\"bleed\":true}" : ",\"bleed\":false}";
  hash.update(tail);
  return hash.finish();
}

// Adds to `count` instead of replacing it, so sizes can be summed over several lists: an empty
// list is [] and turns 10 into 12.
void block_json_size(std::uint64_t& count, const std::vector<Block>& blocks) {
  json::CountSink sink;
  {
    json::Writer writer(sink, /*pretty=*/false);
    (void)write_blocks(writer, blocks);
  }
  count += sink.count();
}

void inline_json_size(std::uint64_t& count, const std::vector<Inline>& runs) {
  json::CountSink sink;
  {
    // The writer's scope ends before the sink's count is read.
    json::Writer writer(sink, /*pretty=*/false);
    (void)write_inlines(writer, runs);
  }
  count += sink.count();
}

}  // namespace marrowleaf::model
