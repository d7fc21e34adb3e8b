// Sequence arguments converted from items that the conversion holds. nanobind's caster of a
// std::vector reads the items of a list straight from the list's item array while it
// converts them one by one; converting an item may run Python code (an __index__,
// __float__ or __complex__ of the user's, and there a signal handler or another thread),
// which may change the list: the array and the items still to be read would be freed under
// the conversion. A list is therefore converted from a tuple of its items, taken first (one
// copy of the item pointers per call); other sequences nanobind's seq_get turns into a tuple.
// The items are converted here rather than by nanobind's list caster, which may not throw:
// an exception raised while an item is converted (by its __index__, say) reaches the caller
// unchanged, while an item that is not of the kind, or an argument that is no sequence,
// makes the argument no match. `Item` is the type whose caster converts one item into the
// vector's value type (by default that type itself).
#pragma once

#include <nanobind/nanobind.h>

namespace nanobind::detail {

template <class Vector, class Item = typename Vector::value_type>
struct held_items_caster {
  using ItemCaster = make_caster<Item>;
  NB_TYPE_CASTER(Vector, io_name("collections.abc.Sequence", "list") + const_name("[") + ItemCaster::Name +
                             const_name("]"))

  // The flags' type differs between nanobind versions.
  template <class Flags>
  bool from_python(handle src, Flags flags, cleanup_list* cleanup) {
    // Only an exact list is read in place: a subclass goes through its own iteration.
    if (!PyList_CheckExact(src.ptr())) return load_items(src, flags, cleanup);
    const object items = steal(PyList_AsTuple(src.ptr()));
    if (!items.is_valid()) throw python_error();
    return load_items(items, flags, cleanup);
  }

 private:
  template <class Flags>
  bool load_items(handle sequence, Flags flags, cleanup_list* cleanup) {
    std::size_t size = 0;
    PyObject* temporary = nullptr;
    PyObject** const items = NB_CALL(seq_get)(sequence.ptr(), &size, &temporary);
    const object holds_items = steal(temporary);  // the tuple seq_get may have made
    if (items == nullptr) return false;
    value.clear();
    value.reserve(size);
    ItemCaster item;
    for (std::size_t i = 0; i < size; ++i) {
      if (!item.from_python(items[i], flags_for_local_caster<Item>(flags), cleanup)) return false;
      value.push_back(item.operator cast_t<Item>());
    }
    return true;
  }
};

}  // namespace nanobind::detail
