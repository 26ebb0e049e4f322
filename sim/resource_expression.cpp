// A matcher for the VISA expression syntax: ? any character, \ literal,
// [list] and [^list] with ranges, * and + on the preceding atom or group,
// alternation with | and grouping with ( ). The expression is parsed into a
// small tree, compiled into a Thompson automaton and run over the descriptor
// with a set of live states, so matching reads each character once and never
// backtracks. The tree is only as deep as the groups are nested (a run of
// repetition operators becomes one), and that depth is bounded.
#include "resource_expression.h"

#include <memory>
#include <utility>

namespace visasim {

namespace {

// Descriptors are ASCII; folding ASCII only keeps matching independent of the locale.
char fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char unfold(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

struct Node {
  enum class Kind { Test, Sequence, Alternation, ZeroOrMore, OneOrMore };
  Kind kind = Kind::Sequence;
  std::bitset<256> accepts;  // Test
  std::vector<std::unique_ptr<Node>> children;
};

std::bitset<256> acceptsFolded(char literal) {
  std::bitset<256> set;
  set.set(static_cast<unsigned char>(fold(literal)));
  set.set(static_cast<unsigned char>(unfold(fold(literal))));
  return set;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::unique_ptr<Node> parse(std::string* error) {
    if (text_.empty()) return fail(error, "empty expression");
    if (text_.size() > ResourceExpression::kMaxLength)
      return fail(error,
                  "longer than " + std::to_string(ResourceExpression::kMaxLength) + " characters");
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
      // x**, x*+, x+* are x*, and x++ is x+: a run of operators is one repetition.
      int run = 0;
      bool onlyPlus = true;
      while (!atEnd() && (peek() == '*' || peek() == '+')) {
        if (++run > ResourceExpression::kMaxRepetitionRun)
          return failHere("more than " + std::to_string(ResourceExpression::kMaxRepetitionRun) +
                          " repetition operators in a row");
        onlyPlus = onlyPlus && peek() == '+';
        ++pos_;
      }
      if (run > 0) {
        auto rep = std::make_unique<Node>();
        rep->kind = onlyPlus ? Node::Kind::OneOrMore : Node::Kind::ZeroOrMore;
        rep->children.push_back(std::move(a));
        a = std::move(rep);
      }
      seq->children.push_back(std::move(a));
    }
    if (seq->children.empty()) return failHere("empty alternative or group");
    return seq;
  }

  std::unique_ptr<Node> atom() {
    auto n = std::make_unique<Node>();
    n->kind = Node::Kind::Test;
    char c = peek();
    switch (c) {
      case '*':
      case '+':
        return failHere(std::string("'") + c + "' with nothing to repeat");
      case '?':
        ++pos_;
        n->accepts.set();
        return n;
      case '\\':
        ++pos_;
        if (atEnd()) return failHere("'\\' at the end");
        n->accepts = acceptsFolded(peek());
        ++pos_;
        return n;
      case '[':
        return charList();
      case '(': {
        size_t open = pos_;
        if (++depth_ > ResourceExpression::kMaxGroupDepth)
          return failHere("groups nested too deeply");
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
        n->accepts = acceptsFolded(c);
        return n;
    }
  }

  std::unique_ptr<Node> charList() {
    size_t open = pos_;
    ++pos_;  // '['
    auto n = std::make_unique<Node>();
    n->kind = Node::Kind::Test;
    bool negated = false;
    if (!atEnd() && peek() == '^') {
      negated = true;
      ++pos_;
    }
    bool any = false;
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
      any = true;
      // A character is in the list when it, or the same letter in the other
      // case, lies in one of the ranges.
      for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        for (char v : {ch, fold(ch), unfold(ch)})
          if (v >= lo && v <= hi) n->accepts.set(static_cast<size_t>(c));
      }
    }
    if (atEnd()) {
      pos_ = open;
      return failHere("unmatched '['");
    }
    if (!any) return failHere("empty character list");
    ++pos_;  // ']'
    if (negated) n->accepts.flip();
    return n;
  }

  // One list character, '\' taking the next literally; 0 at a dangling '\'.
  char next() {
    char c = text_[pos_++];
    if (c != '\\') return c;
    if (atEnd()) return 0;
    return text_[pos_++];
  }

  std::string_view text_;
  size_t pos_ = 0;
  int depth_ = 0;
  std::string error_;
};

using State = ResourceExpression::State;

// Builds the automaton back to front: each node is compiled with the state
// that follows it already known, so no state needs patching afterwards.
class Compiler {
 public:
  explicit Compiler(std::vector<State>* states) : states_(*states) {}

  int add(State s) {
    states_.push_back(s);
    return static_cast<int>(states_.size()) - 1;
  }

  // The first state of `n`, which continues to `next` once `n` has matched.
  int compile(const Node& n, int next) {
    switch (n.kind) {
      case Node::Kind::Test: {
        State s;
        s.kind = State::Kind::Test;
        s.accepts = n.accepts;
        s.next = next;
        return add(s);
      }
      case Node::Kind::Sequence:
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
          next = compile(**it, next);
        return next;
      case Node::Kind::Alternation: {
        // A chain of forks, each to one alternative and on to the next fork.
        int chain = compile(*n.children.back(), next);
        for (size_t i = n.children.size() - 1; i-- > 0;) {
          const int branch = compile(*n.children[i], next);
          State fork;
          fork.kind = State::Kind::Fork;
          fork.next = branch;
          fork.alt = chain;
          chain = add(fork);
        }
        return chain;
      }
      case Node::Kind::ZeroOrMore:
      case Node::Kind::OneOrMore: {
        // The loop's fork goes back into the body or on to `next`.
        State fork;
        fork.kind = State::Kind::Fork;
        fork.alt = next;
        const int loop = add(fork);
        const int body = compile(*n.children[0], loop);
        states_[static_cast<size_t>(loop)].next = body;
        return n.kind == Node::Kind::ZeroOrMore ? loop : body;
      }
    }
    return next;
  }

 private:
  std::vector<State>& states_;
};

// The live states of a run: a list of the test and final states reached, and
// a mark per state so that each is entered once per input position.
class StateSet {
 public:
  explicit StateSet(size_t size) : mark_(size, 0) { live_.reserve(size); }

  void clear(size_t generation) {
    live_.clear();
    generation_ = generation;
  }
  const std::vector<int>& live() const { return live_; }

  // Enters `start` and everything reachable from it through forks.
  void enter(const std::vector<State>& states, int start, std::vector<int>* stack,
             size_t* entered) {
    stack->push_back(start);
    while (!stack->empty()) {
      const int s = stack->back();
      stack->pop_back();
      if (mark_[static_cast<size_t>(s)] == generation_) continue;
      mark_[static_cast<size_t>(s)] = generation_;
      ++*entered;
      const State& st = states[static_cast<size_t>(s)];
      if (st.kind == State::Kind::Fork) {
        stack->push_back(st.alt);
        stack->push_back(st.next);
      } else {
        live_.push_back(s);
      }
    }
  }

 private:
  std::vector<size_t> mark_;
  std::vector<int> live_;
  size_t generation_ = 0;
};

}  // namespace

bool ResourceExpression::compile(std::string_view expression, std::string* error) {
  states_.clear();
  start_ = -1;
  std::unique_ptr<Node> root = Parser(expression).parse(error);
  if (!root) return false;
  Compiler compiler(&states_);
  const int final = compiler.add(State{});
  start_ = compiler.compile(*root, final);
  return true;
}

bool ResourceExpression::matches(std::string_view descriptor, size_t* entered) const {
  size_t count = 0;
  if (entered == nullptr) entered = &count;
  *entered = 0;
  if (start_ < 0) return false;
  // Two sets that take turns; a new generation per input position stands for
  // clearing the marks.
  StateSet sets[2] = {StateSet(states_.size()), StateSet(states_.size())};
  std::vector<int> stack;
  size_t generation = 1;
  StateSet* now = &sets[0];
  StateSet* after = &sets[1];
  now->clear(generation);
  now->enter(states_, start_, &stack, entered);
  for (const char c : descriptor) {
    if (now->live().empty()) return false;
    after->clear(++generation);
    for (int s : now->live()) {
      const State& st = states_[static_cast<size_t>(s)];
      if (st.kind == State::Kind::Test && st.accepts.test(static_cast<unsigned char>(c)))
        after->enter(states_, st.next, &stack, entered);
    }
    std::swap(now, after);
  }
  for (int s : now->live())
    if (states_[static_cast<size_t>(s)].kind == State::Kind::Final) return true;
  return false;
}

}  // namespace visasim
