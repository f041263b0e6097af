// The visitor made of several lambdas, for std::visit over the service layer's variants.
#pragma once

namespace marrowleaf::app {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace marrowleaf::app
