// parse_document(): JSON text to a tree that keeps document order, repeated keys and the byte
// offsets of every node, for records read straight from their text.
#include "model/json_text.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "json_scan.h"

namespace marrowleaf::model::json {

namespace {

// Turns JSON text into a tree of nodes that carry their byte offsets. The scanner drives the
// builder with events: finished nodes wait on one stack, member keys on another, and each open
// container remembers the height of both at its start. Closing a container moves what lies above
// those marks into one new node, so a complete scan leaves the root alone on the stack. Line
// starts are collected only after the scan succeeds, for the later position lookups.
Node scalar_node(Kind kind, Value v, std::size_t start, std::size_t end) {
  Node n;
  n.kind = kind;
  n.scalar = std::move(v);
  n.start = start;
  n.end = end;
  return n;
}

class DocumentBuilder {
 public:
  void null(std::size_t s, std::size_t e) { nodes_.push_back(scalar_node(Kind::Null, {}, s, e)); }
  void boolean(bool b, std::size_t s, std::size_t e) {
    nodes_.push_back(scalar_node(Kind::Bool, b, s, e));
  }
  void unsigned_number(std::uint64_t u, std::size_t s, std::size_t e) {
    nodes_.push_back(scalar_node(Kind::Unsigned, u, s, e));
  }
  void negative_number(std::int64_t i, std::size_t s, std::size_t e) {
    nodes_.push_back(scalar_node(Kind::Negative, i, s, e));
  }
  void float_number(double f, std::size_t s, std::size_t e) {
    nodes_.push_back(scalar_node(Kind::Float, f, s, e));
  }
  void string(std::string_view v, std::size_t s, std::size_t e) {
    nodes_.push_back(scalar_node(Kind::String, std::string(v), s, e));
  }
  void begin_array(std::size_t s) { open_.push_back({nodes_.size(), keys_.size(), s}); }
  void end_array(std::size_t e) {
    // Copied, not referenced, because the pop destroys the entry. For [1,[2,3]] the inner mark is
    // 1, so 2 and 3 move into the new node and 1 stays for the outer array.
    Open o = open_.back();
    open_.pop_back();
    Node n;
    n.kind = Kind::Array;
    n.start = o.start;
    n.end = e;
    n.items.assign(std::make_move_iterator(nodes_.begin() + static_cast<std::ptrdiff_t>(o.nodes)),
                   std::make_move_iterator(nodes_.end()));
    nodes_.resize(o.nodes);
    nodes_.push_back(std::move(n));
  }
  void begin_object(std::size_t s) { open_.push_back({nodes_.size(), keys_.size(), s}); }
  // The member waits without its value, which arrives later as a node on the other stack.
  void key(std::string_view k, std::size_t s, std::size_t e) {
    Member m;
    m.key = std::string(k);
    m.key_start = s;
    m.key_end = e;
    keys_.push_back(std::move(m));
  }
  void end_object(std::size_t e) {
    Open o = open_.back();
    open_.pop_back();
    Node n;
    n.kind = Kind::Object;
    n.start = o.start;
    n.end = e;
    n.members.reserve(nodes_.size() - o.nodes);
    // The k-th key since the opening belongs to the k-th node: the scanner reports a key before
    // each member's value, and nested objects have removed their own keys by now. Repeated keys
    // stay separate members.
    for (std::size_t k = 0; k < nodes_.size() - o.nodes; ++k) {
      Member& m = keys_[o.keys + k];
      m.value = std::move(nodes_[o.nodes + k]);
      n.members.push_back(std::move(m));
    }
    nodes_.resize(o.nodes);
    keys_.resize(o.keys);
    nodes_.push_back(std::move(n));
  }

  // Valid only after a successful scan; an empty stack has no last node.
  Node take() { return std::move(nodes_.back()); }

 private:
  struct Open {
    std::size_t nodes;
    std::size_t keys;
    std::size_t start;
  };
  std::vector<Node> nodes_;
  std::vector<Member> keys_;
  std::vector<Open> open_;
};

}  // namespace

Value Node::to_value() const {
  switch (kind) {
    case Kind::Array: {
      Array a;
      a.reserve(items.size());
      for (const Node& n : items) a.push_back(n.to_value());
      return a;
    }
    case Kind::Object: {
      Object o;
      // The last of repeated keys wins: {"a":1,"a":2} becomes a = 2, though the node keeps both
      // members.
      for (const Member& m : members) o.insert_or_assign(m.key, m.value.to_value());
      return o;
    }
    default:
      return scalar;
  }
}

Position Document::position(std::size_t index) const {
  index = std::min(index, size_);
  // line_starts_ holds the offset after each line feed; count those at or before the index.
  auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), index);
  std::size_t lines = static_cast<std::size_t>(it - line_starts_.begin());
  std::size_t line_start = lines == 0 ? 0 : line_starts_[lines - 1];
  return {1 + lines, index - line_start};
}

Result<Document, ParseError> parse_document(std::string_view text) {
  DocumentBuilder builder;
  detail::Scanner<DocumentBuilder> scanner(text, builder);
  if (!scanner.run()) return err(detail::make_error(text, scanner.code(), scanner.index()));
  Document d;
  d.root = builder.take();
  d.size_ = text.size();
  for (std::size_t k = 0; k < text.size(); ++k) {
    // Offsets are added in rising order, which the binary search in position() needs.
    if (text[k] == '\n') d.line_starts_.push_back(k + 1);
  }
  return d;
}

}  // namespace marrowleaf::model::json
