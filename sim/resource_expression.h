// VISA resource expressions: the search patterns of viFindRsrc, matched against
// whole descriptors without regard to case.
#ifndef ORVEX_SIM_RESOURCE_EXPRESSION_H
#define ORVEX_SIM_RESOURCE_EXPRESSION_H

#include <memory>
#include <string>
#include <string_view>

namespace visasim {

struct ExpressionNode;

class ResourceExpression {
 public:
  // Compiles an expression; false (with the reason in *error) when it is malformed.
  bool compile(std::string_view expression, std::string* error);
  // True when the whole descriptor matches. A pattern that failed to compile matches nothing.
  bool matches(std::string_view descriptor) const;

  ResourceExpression();
  ~ResourceExpression();
  ResourceExpression(ResourceExpression&&) noexcept;
  ResourceExpression& operator=(ResourceExpression&&) noexcept;

 private:
  std::unique_ptr<ExpressionNode> root_;
};

}  // namespace visasim

#endif
