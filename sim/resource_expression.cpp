// A small matcher for the VISA expression syntax: ? any character, \ literal,
// [list] and [^list] with ranges, * and + on the preceding atom or group,
// alternation with | and grouping with ( ). Matching works on sets of input
// positions, each repetition's reach from each position worked out once, so nested
// repetitions terminate and cost no more than the repetitions apart.
#include "resource_expression.h"

#include <cctype>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace visasim {

struct ExpressionNode {
  enum class Kind { AnyChar, Literal, CharList, Sequence, Alternation, ZeroOrMore, OneOrMore };
  Kind kind = Kind::Sequence;
  char literal = 0;
  bool negated = false;
  std::vector<std::pair<char, char>> ranges;  // CharList
  std::vector<std::unique_ptr<ExpressionNode>> children;
};

namespace {

using Node = ExpressionNode;
using Positions = std::set<size_t>;

char fold(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool inRange(char c, char lo, char hi) {
  return c >= lo && c <= hi;
}

bool listHas(const Node& n, char c) {
  char lower = fold(c);
  char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  bool found = false;
  for (const auto& [lo, hi] : n.ranges) {
    if (inRange(c, lo, hi) || inRange(lower, lo, hi) || inRange(upper, lo, hi)) {
      found = true;
      break;
    }
  }
  return found != n.negated;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::unique_ptr<Node> parse(std::string* error) {
    if (text_.empty()) return fail(error, "empty expression");
    auto root = alternation();
    if (root && pos_ < text_.size()) {
      error_ = "unmatched ')' at position " + std::to_string(pos_ + 1);
      root.reset();
    }
    if (!root && error) *error = error_;
    return root;
  }

 private:
  std::unique_ptr<Node> fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return nullptr;
  }
  std::unique_ptr<Node> failHere(const std::string& why) {
    if (error_.empty()) error_ = why + " at position " + std::to_string(pos_ + 1);
    return nullptr;
  }

  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  std::unique_ptr<Node> alternation() {
    auto first = sequence();
    if (!first) return nullptr;
    if (atEnd() || peek() != '|') return first;
    auto alt = std::make_unique<Node>();
    alt->kind = Node::Kind::Alternation;
    alt->children.push_back(std::move(first));
    while (!atEnd() && peek() == '|') {
      ++pos_;
      auto next = sequence();
      if (!next) return nullptr;
      alt->children.push_back(std::move(next));
    }
    return alt;
  }

  std::unique_ptr<Node> sequence() {
    auto seq = std::make_unique<Node>();
    seq->kind = Node::Kind::Sequence;
    while (!atEnd() && peek() != '|' && peek() != ')') {
      auto a = atom();
      if (!a) return nullptr;
      while (!atEnd() && (peek() == '*' || peek() == '+')) {
        auto rep = std::make_unique<Node>();
        rep->kind = peek() == '*' ? Node::Kind::ZeroOrMore : Node::Kind::OneOrMore;
        rep->children.push_back(std::move(a));
        a = std::move(rep);
        ++pos_;
      }
      seq->children.push_back(std::move(a));
    }
    if (seq->children.empty()) return failHere("empty alternative or group");
    return seq;
  }

  std::unique_ptr<Node> atom() {
    auto n = std::make_unique<Node>();
    char c = peek();
    switch (c) {
      case '*':
      case '+':
        return failHere(std::string("'") + c + "' with nothing to repeat");
      case '?':
        ++pos_;
        n->kind = Node::Kind::AnyChar;
        return n;
      case '\\':
        ++pos_;
        if (atEnd()) return failHere("'\\' at the end");
        n->kind = Node::Kind::Literal;
        n->literal = fold(peek());
        ++pos_;
        return n;
      case '[':
        return charList();
      case '(': {
        size_t open = pos_;
        if (++depth_ > kMaxDepth) return failHere("groups nested too deeply");
        ++pos_;
        auto inner = alternation();
        --depth_;
        if (!inner) return nullptr;
        if (atEnd() || peek() != ')') {
          pos_ = open;
          return failHere("unmatched '('");
        }
        ++pos_;
        return inner;
      }
      case ']':
        return failHere("unmatched ']'");
      default:
        ++pos_;
        n->kind = Node::Kind::Literal;
        n->literal = fold(c);
        return n;
    }
  }

  std::unique_ptr<Node> charList() {
    size_t open = pos_;
    ++pos_;  // '['
    auto n = std::make_unique<Node>();
    n->kind = Node::Kind::CharList;
    if (!atEnd() && peek() == '^') {
      n->negated = true;
      ++pos_;
    }
    while (!atEnd() && peek() != ']') {
      char lo = next();
      if (lo == 0) return failHere("'\\' at the end");
      char hi = lo;
      if (pos_ + 1 < text_.size() && peek() == '-' && text_[pos_ + 1] != ']') {
        ++pos_;
        hi = next();
        if (hi == 0) return failHere("'\\' at the end");
        if (hi < lo) return failHere("reversed range");
      }
      n->ranges.emplace_back(lo, hi);
    }
    if (atEnd()) {
      pos_ = open;
      return failHere("unmatched '['");
    }
    if (n->ranges.empty()) return failHere("empty character list");
    ++pos_;  // ']'
    return n;
  }

  // One list character, '\' taking the next literally; 0 at a dangling '\'.
  char next() {
    char c = text_[pos_++];
    if (c != '\\') return c;
    if (atEnd()) return 0;
    return text_[pos_++];
  }

  // Bounds the parser's recursion, so no expression can exhaust the stack.
  static constexpr int kMaxDepth = 64;

  std::string_view text_;
  size_t pos_ = 0;
  int depth_ = 0;
  std::string error_;
};

// The end positions a node reaches from a start position. What a repetition
// reaches is worked out once per start, so a repetition of a repetition
// ("?**", "((a*)*)*") costs no more than the two apart, however deep the
// nesting; every other node is cheap to work out again.
class Matcher {
 public:
  explicit Matcher(std::string_view s) : s_(s) {}

  Positions from(const Node& n, size_t p) {
    if (n.kind != Node::Kind::ZeroOrMore && n.kind != Node::Kind::OneOrMore) return reach(n, p);
    const auto key = std::make_pair(&n, p);
    auto it = known_.find(key);
    if (it == known_.end()) it = known_.emplace(key, reach(n, p)).first;
    return it->second;
  }

 private:
  Positions fromAll(const Node& n, const Positions& starts) {
    Positions out;
    for (size_t p : starts) {
      const Positions part = from(n, p);
      out.insert(part.begin(), part.end());
    }
    return out;
  }

  Positions reach(const Node& n, size_t p) {
    Positions out;
    switch (n.kind) {
      case Node::Kind::AnyChar:
      case Node::Kind::Literal:
      case Node::Kind::CharList: {
        if (p >= s_.size()) return out;
        bool ok = n.kind == Node::Kind::AnyChar ||
                  (n.kind == Node::Kind::Literal ? fold(s_[p]) == n.literal : listHas(n, s_[p]));
        if (ok) out.insert(p + 1);
        return out;
      }
      case Node::Kind::Sequence:
        out.insert(p);
        for (const auto& c : n.children) {
          if (out.empty()) break;
          out = fromAll(*c, out);
        }
        return out;
      case Node::Kind::Alternation:
        for (const auto& c : n.children) {
          const Positions part = from(*c, p);
          out.insert(part.begin(), part.end());
        }
        return out;
      case Node::Kind::ZeroOrMore:
      case Node::Kind::OneOrMore: {
        if (n.kind == Node::Kind::ZeroOrMore) out.insert(p);
        std::vector<size_t> frontier{p};
        while (!frontier.empty()) {
          const size_t q = frontier.back();
          frontier.pop_back();
          for (size_t r : from(*n.children[0], q))
            if (out.insert(r).second) frontier.push_back(r);
        }
        return out;
      }
    }
    return out;
  }

  std::string_view s_;
  std::map<std::pair<const Node*, size_t>, Positions> known_;
};

}  // namespace

ResourceExpression::ResourceExpression() = default;
ResourceExpression::~ResourceExpression() = default;
ResourceExpression::ResourceExpression(ResourceExpression&&) noexcept = default;
ResourceExpression& ResourceExpression::operator=(ResourceExpression&&) noexcept = default;

bool ResourceExpression::compile(std::string_view expression, std::string* error) {
  root_ = Parser(expression).parse(error);
  return root_ != nullptr;
}

bool ResourceExpression::matches(std::string_view descriptor) const {
  if (!root_) return false;
  return Matcher(descriptor).from(*root_, 0).count(descriptor.size()) != 0;
}

}  // namespace visasim
