// Qubit arguments given as a single index.
#include "tarlisk.h"

namespace nb = nanobind;

namespace tarlisk {

nb::object as_qubit_list(nb::handle value) {
  PyObject* length = PyObject_GetAttrString(value.ptr(), "__len__");
  if (length) {
    Py_DECREF(length);
    return nb::borrow(value);
  }
  PyErr_Clear();
  nb::list wrapped;
  wrapped.append(value);
  return wrapped;
}

}  // namespace tarlisk
