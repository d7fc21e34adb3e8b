// Arguments that may be None, whose value's conversion may raise. nanobind's own caster of a
// std::optional may not throw, so an exception raised while the value is converted (by an
// item's __index__, say) would end the process there; this one lets it reach the caller.
// None gives an empty optional; the signature reads "T | None", as nanobind's does.
#pragma once

#include <nanobind/nanobind.h>

#include <optional>

namespace nanobind::detail {

template <class T>
struct optional_argument_caster {
  using Caster = make_caster<T>;
  NB_TYPE_CASTER(std::optional<T>, optional_name(Caster::Name))

  // The flags' type differs between nanobind versions.
  template <class Flags>
  bool from_python(handle src, Flags flags, cleanup_list* cleanup) {
    if (src.is_none()) {
      value.reset();
      return true;
    }
    Caster caster;
    if (!caster.from_python(src, flags_for_local_caster<T>(flags), cleanup)) return false;
    value.emplace(caster.operator cast_t<T>());
    return true;
  }
};

}  // namespace nanobind::detail
