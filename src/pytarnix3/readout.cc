// The exact-run read-out: one home for the outcome keys of the whole process.
#include "pytarnix3/readout.h"

#include "pytarnix3/python_threads.h"

#include "tarnix/interruption.h"
#include "tarnix/simulator.h"

namespace pytarnix3 {

namespace {

// Widths up to this many bits keep their keys: an exact read-out lists every outcome,
// and algorithms read the same register again at every evaluation. 2^16 keys take ~4 MiB.
constexpr int kCachedKeyWidth = 16;

// The 2^width keys of `width` bits in ascending order, made once per process. The str
// objects cache their hashes, so a dict of them is filled without hashing a key again.
// They are never released: they live as long as the interpreter.
const std::vector<PyObject*>& cached_keys(int width) {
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

}  // namespace

nb::dict dict_of_every_outcome(const std::vector<double>& probs, int width) {
  if (width <= kCachedKeyWidth) {
    // Sized once: growing a dict of 2^16 entries step by step rehashes it many times.
    PyObject* presized = _PyDict_NewPresized(static_cast<Py_ssize_t>(probs.size()));
    if (!presized) throw nb::python_error();
    nb::dict out = nb::steal<nb::dict>(presized);
    const std::vector<PyObject*>& keys = cached_keys(width);
    tarnix::InterruptionMeter meter(tarnix::InterruptionMeter::kItemBudget);
    for (std::size_t i = 0; i < probs.size(); ++i) {
      meter.credit(1);
      if (PyDict_SetItem(out.ptr(), keys[i], new_float(probs[i]).ptr()) != 0) throw nb::python_error();
    }
    return out;
  }
  nb::dict out;
  OutcomeKey key(width);
  tarnix::InterruptionMeter meter(tarnix::InterruptionMeter::kItemBudget);
  for (std::size_t i = 0; i < probs.size(); ++i, key.increment()) {
    meter.credit(1);
    set_item(out, key.str(), new_float(probs[i]));
  }
  return out;
}

std::vector<double> exact_probabilities(const tarnix::Program& shared_program) {
  const tarnix::Program program = shared_program;  // read without the GIL: a copy no other thread changes
  const WithoutGil release;
  const tarnix::RunResult run = tarnix::run_program(program, 1);
  return run.marginal(run.all_qubits());
}

nb::list list_of(const std::vector<double>& values) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(values.size()));
  if (!list) throw nb::python_error();
  nb::list out = nb::steal<nb::list>(list);
  // Its slots are empty until filled, and signal handlers and other threads run at the
  // interruption points in between: the list is kept out of the collector's sight (and so
  // out of gc.get_objects()) until it is whole, as nothing else can reach it.
  PyObject_GC_UnTrack(list);
  tarnix::InterruptionMeter meter(tarnix::InterruptionMeter::kItemBudget);
  for (std::size_t i = 0; i < values.size(); ++i) {
    meter.credit(1);
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), new_float(values[i]).release().ptr());
  }
  PyObject_GC_Track(list);
  return out;
}

}  // namespace pytarnix3
