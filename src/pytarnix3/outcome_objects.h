// Python dicts and lists of outcomes for pytarnix3.core, built straight with the C API:
// each key is written into a new str object, each value into a new float or int, with no
// intermediate std::string or per-entry binding dispatch.
#pragma once

#include <nanobind/nanobind.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace pytarnix3 {

namespace nb = nanobind;

// The key of an outcome: one '0'/'1' per bit, the last character for bit 0.
class OutcomeKey {
 public:
  explicit OutcomeKey(int width) : chars_(static_cast<std::size_t>(width), '0') {}

  void set(std::uint64_t value) {
    const std::size_t width = chars_.size();
    for (std::size_t k = 0; k < width; ++k) chars_[width - 1 - k] = static_cast<char>('0' + ((value >> k) & 1u));
  }
  // The key of the next value, in place: binary increment from the last character.
  void increment() {
    for (std::size_t k = chars_.size(); k-- > 0;) {
      if (chars_[k] == '0') {
        chars_[k] = '1';
        return;
      }
      chars_[k] = '0';
    }
  }
  nb::object str() const {
    PyObject* s = PyUnicode_New(static_cast<Py_ssize_t>(chars_.size()), 127);
    if (!s) throw nb::python_error();
    std::memcpy(PyUnicode_1BYTE_DATA(s), chars_.data(), chars_.size());
    return nb::steal(s);
  }

 private:
  std::string chars_;
};

inline nb::object new_float(double value) {
  PyObject* f = PyFloat_FromDouble(value);
  if (!f) throw nb::python_error();
  return nb::steal(f);
}

inline nb::object new_int(std::int64_t value) {
  PyObject* i = PyLong_FromLongLong(value);
  if (!i) throw nb::python_error();
  return nb::steal(i);
}

inline void set_item(nb::dict& d, const nb::object& key, const nb::object& value) {
  if (PyDict_SetItem(d.ptr(), key.ptr(), value.ptr()) != 0) throw nb::python_error();
}

// Widths up to this many bits keep their keys: an exact read-out lists every outcome,
// and algorithms read the same register again at every evaluation. 2^16 keys take ~4 MiB.
inline constexpr int kCachedKeyWidth = 16;

// The 2^width keys of `width` bits in ascending order, made once per process. The str
// objects cache their hashes, so a dict of them is filled without hashing a key again.
// They are never released: they live as long as the interpreter.
inline const std::vector<PyObject*>& cached_keys(int width) {
  static std::vector<PyObject*> keys_by_width[kCachedKeyWidth + 1];
  std::vector<PyObject*>& keys = keys_by_width[width];
  if (keys.empty()) {
    std::vector<PyObject*> made;
    made.reserve(std::size_t{1} << width);
    OutcomeKey key(width);
    for (std::size_t i = 0; i < (std::size_t{1} << width); ++i, key.increment()) {
      nb::object s = key.str();
      if (PyObject_Hash(s.ptr()) == -1) throw nb::python_error();
      made.push_back(s.release().ptr());
    }
    keys = std::move(made);
  }
  return keys;
}

// {key: probs[i]} for every index i in ascending order.
inline nb::dict dict_of_every_outcome(const std::vector<double>& probs, int width) {
  if (width <= kCachedKeyWidth) {
    // Sized once: growing a dict of 2^16 entries step by step rehashes it many times.
    PyObject* presized = _PyDict_NewPresized(static_cast<Py_ssize_t>(probs.size()));
    if (!presized) throw nb::python_error();
    nb::dict out = nb::steal<nb::dict>(presized);
    const std::vector<PyObject*>& keys = cached_keys(width);
    for (std::size_t i = 0; i < probs.size(); ++i) {
      if (PyDict_SetItem(out.ptr(), keys[i], new_float(probs[i]).ptr()) != 0) throw nb::python_error();
    }
    return out;
  }
  nb::dict out;
  OutcomeKey key(width);
  for (std::size_t i = 0; i < probs.size(); ++i, key.increment()) set_item(out, key.str(), new_float(probs[i]));
  return out;
}

// {key: value_of(count)} for (outcome, count) pairs in the given order.
template <class Outcomes, class ValueOf>
nb::dict dict_of_outcomes(const Outcomes& outcomes, int width, ValueOf value_of) {
  nb::dict out;
  OutcomeKey key(width);
  for (const auto& [outcome, count] : outcomes) {
    key.set(outcome);
    set_item(out, key.str(), value_of(count));
  }
  return out;
}

inline nb::list list_of(const std::vector<double>& values) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(values.size()));
  if (!list) throw nb::python_error();
  nb::list out = nb::steal<nb::list>(list);
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), new_float(values[i]).release().ptr());
  }
  return out;
}

}  // namespace pytarnix3
