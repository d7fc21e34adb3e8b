// Sequence arguments converted from items that the conversion holds. nanobind's caster of a
// std::vector reads the items of a list straight from the list's item array while it
// converts them one by one; converting an item may run Python code (an __index__,
// __float__ or __complex__ of the user's, and there a signal handler or another thread),
// which may change the list: the array and the items still to be read would be freed under
// the conversion. Where conversions may run, the items are therefore converted from a tuple
// of them, taken first (one copy of the item pointers per call for a list; other sequences
// are iterated), and converted here rather than by nanobind's list caster, which may not
// throw and clears whatever the sequence's own iteration raises. The errors are read by the
// rule of accepted_kinds.h: an argument that is no sequence, an item that is not of the
// kind, or a TypeError raised by the sequence or an item's conversion makes the argument no
// match; any other exception reaches the caller unchanged. `Item` is the type whose caster
// converts one item into the vector's value type (by default that type itself).
#pragma once

#include <nanobind/nanobind.h>

#include "accepted_kinds.h"

namespace nanobind::detail {

template <class Vector, class Item = typename Vector::value_type>
struct held_items_caster {
  using ItemCaster = make_caster<Item>;
  NB_TYPE_CASTER(Vector, io_name("collections.abc.Sequence", "list") + const_name("[") + ItemCaster::Name +
                             const_name("]"))

  // The flags' type differs between nanobind versions.
  template <class Flags>
  bool from_python(handle src, Flags flags, cleanup_list* cleanup) {
    PyObject* const o = src.ptr();
    // Without implicit conversion an item caster takes only an item of its exact type and
    // runs no Python code (the integer caster leaves an int beyond 64 bits, whose digits the
    // interpreter may write in Python, to the pass with conversion): nothing can change a list
    // meanwhile, so it is read in place. An item caster that could run Python code here would
    // have to decline the item instead.
    if (PyList_CheckExact(o) && !(flags & static_cast<Flags>(cast_flags::convert))) {
      return load_items(PySequence_Fast_ITEMS(o), PyList_GET_SIZE(o), flags, cleanup);
    }
    const object items = pytarnix3::items_of(o);
    if (!items.is_valid()) return false;
    return load_items(PySequence_Fast_ITEMS(items.ptr()), PyTuple_GET_SIZE(items.ptr()), flags, cleanup);
  }

 private:
  template <class Flags>
  bool load_items(PyObject* const* items, Py_ssize_t size, Flags flags, cleanup_list* cleanup) {
    value.clear();
    value.reserve(static_cast<std::size_t>(size));
    ItemCaster item;
    for (Py_ssize_t i = 0; i < size; ++i) {
      if (!item.from_python(items[i], flags_for_local_caster<Item>(flags), cleanup)) return false;
      value.push_back(item.operator cast_t<Item>());
    }
    return true;
  }
};

}  // namespace nanobind::detail
