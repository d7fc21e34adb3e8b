// Sequence arguments converted from items that the conversion holds. nanobind's caster of a
// std::vector reads the items of a list straight from the list's item array while it
// converts them one by one; converting an item may run Python code (an __index__,
// __float__ or __complex__ of the user's, the interpreter's own writing of a huge int as
// text, and there a signal handler or another thread), which may change the list: the array
// and the items still to be read would be freed under the conversion. So an item is held
// while it is converted, and the next one is read from the list as it is then. With implicit
// conversion a list is converted from a tuple of its items, taken first (one copy of the
// item pointers per call for a list; other sequences are iterated), so that what the user's
// conversions do to it cannot change what is read; without, an item caster takes only an
// item of its exact type, which runs no code of the user's, and a list is read in place, by
// index against its current length, as Python's `for` reads it. Items are converted here
// rather than by nanobind's list caster, which may not throw and clears whatever the
// sequence's own iteration raises. The errors are read by the rule of accepted_kinds.h: an
// argument that is no sequence, an item that is not of the kind, or a TypeError raised by
// the sequence or an item's conversion makes the argument no match; any other exception
// reaches the caller unchanged. `Item` is the type whose caster converts one item into the
// vector's value type (by default that type itself).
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
    value.clear();
    if (PyList_CheckExact(o) && !(flags & static_cast<Flags>(cast_flags::convert))) {
      value.reserve(static_cast<std::size_t>(PyList_GET_SIZE(o)));
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(o); ++i) {
        const object item = borrow(PyList_GET_ITEM(o, i));
        if (!load_item(item, flags, cleanup)) return false;
      }
      return true;
    }
    const object items = pytarnix3::items_of(o);
    if (!items.is_valid()) return false;
    const Py_ssize_t size = PyTuple_GET_SIZE(items.ptr());
    value.reserve(static_cast<std::size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i) {
      if (!load_item(PyTuple_GET_ITEM(items.ptr(), i), flags, cleanup)) return false;
    }
    return true;
  }

 private:
  template <class Flags>
  bool load_item(handle item, Flags flags, cleanup_list* cleanup) {
    ItemCaster caster;
    if (!caster.from_python(item, flags_for_local_caster<Item>(flags), cleanup)) return false;
    value.push_back(caster.operator cast_t<Item>());
    return true;
  }
};

}  // namespace nanobind::detail
