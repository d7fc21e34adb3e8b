// Sequence arguments converted from items that the conversion holds. nanobind's caster of a
// std::vector reads the items of a list straight from the list's item array while it
// converts them one by one; converting an item may run Python code (an __index__,
// __float__ or __complex__ of the user's, and there a signal handler or another thread),
// which may change the list: the array and the items still to be read would be freed under
// the conversion. A list is therefore converted from a tuple of its items, taken first (one
// copy of the item pointers per call); other sequences nanobind already turns into a tuple.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/vector.h>

namespace nanobind::detail {

template <class Vector>
struct held_items_caster : list_caster<Vector, typename Vector::value_type> {
  using Items = list_caster<Vector, typename Vector::value_type>;

  // The flags' type differs between nanobind versions.
  template <class Flags>
  bool from_python(handle src, Flags flags, cleanup_list* cleanup) noexcept {
    // Only an exact list is read in place: a subclass goes through its own iteration.
    if (!PyList_CheckExact(src.ptr())) return Items::from_python(src, flags, cleanup);
    const object items = steal(PyList_AsTuple(src.ptr()));
    if (!items.is_valid()) {
      PyErr_Clear();
      return false;
    }
    return Items::from_python(items, flags, cleanup);
  }
};

}  // namespace nanobind::detail
