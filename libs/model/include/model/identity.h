// The book's compact JSON, the document identity of a typesetting job (a hash of the book's
// compact JSON, its pictures and the print target) and the measured compact size of lists of
// blocks and runs. All follow the one serialisation of the book, into a buffer, a hash or a
// counter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/block.h"
#include "model/book.h"
#include "model/inline.h"
#include "model/print_target.h"
#include "model/project.h"

namespace marrowleaf::model {

// The book's JSON without white space, byte for byte the pretty text with the white space
// outside strings removed.
std::string book_to_compact_json(const Book& book);

using SharedBook = std::shared_ptr<const Book>;
using SharedPictures = std::shared_ptr<const std::vector<Asset>>;

// What the job thread hashed last. Holding the shared objects keeps them alive, so that an
// object compared by identity can never be a new one at a reused address.
struct IdentityCache {
  SharedBook book;
  std::uint64_t book_hash = 0;
  SharedPictures pictures;
  std::uint64_t pictures_hash = 0;
};

// SipHash-1-3 (zero key) of the book hash, the pictures hash and the print target's compact
// JSON {"retailer":…,"bleed":…}; the book and pictures are hashed again only when the snapshot
// holds other objects than the cache.
std::uint64_t document_identity(IdentityCache& cache, const SharedBook& book,
                                const SharedPictures& pictures, const PrintTarget& target);

// Add to `count` the byte length of the compact JSON of the list, without writing it.
void block_json_size(std::uint64_t& count, const std::vector<Block>& blocks);
void inline_json_size(std::uint64_t& count, const std::vector<Inline>& runs);

}  // namespace marrowleaf::model
