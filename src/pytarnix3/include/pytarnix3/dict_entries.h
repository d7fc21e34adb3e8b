// A caller's dict walked as Python's `for key, value in d.items():` walks it, for loops whose
// body may run Python code (a key's __hash__, a value's arithmetic, a callback, a signal
// handler or another thread at an interruption point), which may change or free what the
// loop reads:
//
//   for (auto [key, value] : pytarnix3::dict_entries(d)) ...
//
// The dict and the current entry are held by references of the walk's own, so nothing it
// yields is freed under the body. Like Python's dict iterator, the walk raises
// "RuntimeError: dictionary changed size during iteration" when the dict grew or shrank
// since the walk began, and "dictionary keys changed during iteration" when it yields more
// entries than the dict had then; a change that keeps the size is seen as Python sees it.
// Needs the GIL.
#pragma once

#include <nanobind/nanobind.h>

#include <utility>

namespace pytarnix3 {

class DictEntries {
 public:
  using Entry = std::pair<nanobind::handle, nanobind::handle>;

  // `dict` must be a dict (an instance of dict or of a subclass, walked as dict itself walks).
  explicit DictEntries(nanobind::handle dict)
      : dict_(nanobind::borrow(dict)), size_(PyDict_GET_SIZE(dict.ptr())), remaining_(size_) {}
  DictEntries(const DictEntries&) = delete;
  DictEntries& operator=(const DictEntries&) = delete;
  ~DictEntries() { release(); }

  struct End {};
  class Iterator {
   public:
    explicit Iterator(DictEntries& walk) : walk_(&walk) { walk_->advance(); }
    Entry operator*() const { return {walk_->key_, walk_->value_}; }
    Iterator& operator++() {
      walk_->advance();
      return *this;
    }
    bool operator!=(End) const { return walk_->key_ != nullptr; }

   private:
    DictEntries* walk_;
  };

  Iterator begin() { return Iterator(*this); }
  End end() const { return {}; }

 private:
  // Holds the next entry, then lets go of the one before (which may run a __del__).
  void advance() {
    if (PyDict_GET_SIZE(dict_.ptr()) != size_) changed("dictionary changed size during iteration");
    PyObject *key = nullptr, *value = nullptr;
    if (PyDict_Next(dict_.ptr(), &position_, &key, &value)) {
      if (remaining_-- == 0) changed("dictionary keys changed during iteration");
      Py_INCREF(key);
      Py_INCREF(value);
    }
    PyObject* const old_key = key_;
    PyObject* const old_value = value_;
    key_ = key;
    value_ = value;
    Py_XDECREF(old_key);
    Py_XDECREF(old_value);
  }

  [[noreturn]] void changed(const char* text) {
    release();
    PyErr_SetString(PyExc_RuntimeError, text);
    throw nanobind::python_error();
  }

  void release() {
    Py_CLEAR(key_);
    Py_CLEAR(value_);
  }

  nanobind::object dict_;
  Py_ssize_t size_, remaining_;
  Py_ssize_t position_ = 0;
  PyObject* key_ = nullptr;    // the current entry, held; null once the walk ended
  PyObject* value_ = nullptr;
};

inline DictEntries dict_entries(nanobind::handle dict) { return DictEntries(dict); }

}  // namespace pytarnix3
