// VISA resource expressions: the search patterns of viFindRsrc, matched against
// whole descriptors without regard to case.
#ifndef ORVEX_SIM_RESOURCE_EXPRESSION_H
#define ORVEX_SIM_RESOURCE_EXPRESSION_H

#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace visasim {

class ResourceExpression {
 public:
  // Limits of what an expression may be. A descriptor has at most 255
  // characters, so a search needs far less than this; anything beyond is
  // refused rather than worked through.
  static constexpr size_t kMaxLength = 1024;
  // Repetition operators in a row on one atom ("?***"); a run means the same as
  // one operator, so a longer run is only noise.
  static constexpr int kMaxRepetitionRun = 32;
  // Nesting depth of groups.
  static constexpr int kMaxGroupDepth = 64;

  // Compiles an expression; false (with the reason in *error) when it is malformed.
  bool compile(std::string_view expression, std::string* error);
  // True when the whole descriptor matches. A pattern that failed to compile
  // matches nothing. Each state is entered at most once per descriptor
  // position, so a match enters at most (length + 1) x stateCount() states;
  // *entered, when given, receives how many it did.
  bool matches(std::string_view descriptor, size_t* entered = nullptr) const;
  size_t stateCount() const { return states_.size(); }

  // One state of the compiled automaton: a test of one character (its set of
  // accepted bytes) followed by `next`, a fork to `next` and `alt` without
  // reading anything, or the final state.
  struct State {
    enum class Kind { Test, Fork, Final };
    Kind kind = Kind::Final;
    int next = -1;
    int alt = -1;
    std::bitset<256> accepts;  // Test
  };

 private:
  std::vector<State> states_;  // empty when no pattern is compiled
  int start_ = -1;
};

}  // namespace visasim

#endif
