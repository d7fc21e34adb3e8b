// The exact-run read-out shared by pytarnix3.core and the algorithm modules: the SDK program
// behind a QProg, its exact probabilities, and the Python dicts and lists of outcomes built
// straight with the C API (each key written into a new str, each value into a new float or
// int). One library for the process, so the outcome keys are made once. The library itself
// uses only the C API: nanobind's type registry is reached from the modules (inline here).
#pragma once

#include <nanobind/nanobind.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <memory>
#include <vector>

#include "pytarnix3/api.h"
#include "tarnix/interruption.h"
#include "tarnix/program.h"
#include "tarnix/run_result.h"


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

// The SDK's program behind a Python object: the QProg's C++ program, or null for anything
// else (a subclass included, whose methods may differ). Inline: nanobind's type registry is
// reached through the calling module's own context.
inline const tarnix::Program* program_of(nb::handle prog) {
  if (!prog.type().is(nb::type<tarnix::Program>())) return nullptr;
  return &nb::cast<const tarnix::Program&>(prog);
}

// The simulator CPUQVM: it keeps its last run, which result() reads. A module's shortcut that
// computes a run's result without building its program leaves that result here as run() does
// (RunUnderWay), so that machine.result() stays usable as after the ordinary run.
struct CPUQVM {
  std::shared_ptr<const tarnix::RunResult> last;
  // The runs begun and not ended: each simulates without the GIL, so other threads may ask
  // for the result meanwhile. With whether a run ever began, they tell why there is no last
  // run, where there is none.
  int runs_under_way = 0;
  bool has_begun_a_run = false;
};

// A run on a machine, counted as under way for as long as this lives; finish() leaves the
// run's result in the machine. Made, finished and ended with the GIL.
class RunUnderWay {
 public:
  explicit RunUnderWay(CPUQVM& machine) : machine_(machine) {
    machine_.has_begun_a_run = true;
    ++machine_.runs_under_way;
  }
  ~RunUnderWay() { --machine_.runs_under_way; }
  RunUnderWay(const RunUnderWay&) = delete;
  RunUnderWay& operator=(const RunUnderWay&) = delete;

  void finish(std::shared_ptr<const tarnix::RunResult> result) { machine_.last = std::move(result); }

 private:
  CPUQVM& machine_;
};

// The CPUQVM behind a Python object of exactly that type, or null.
inline CPUQVM* machine_of(nb::handle machine) {
  if (!machine.type().is(nb::type<CPUQVM>())) return nullptr;
  return &nb::cast<CPUQVM&>(machine);
}

// The exact probability of every basis state of the program's qubits (bit k of an index is
// qubit k), simulated without the GIL, as CPUQVM.run and get_prob_dict() give them for a
// program without measurement. The program is copied under the GIL first.
PYTARNIX3_API std::vector<double> exact_probabilities(const tarnix::Program& program);

// {key: probs[i]} for every index i in ascending order: get_prob_dict() of an exact run.
PYTARNIX3_API nb::dict dict_of_every_outcome(const std::vector<double>& probs, int width);

// [probs[0], probs[1], ...] as Python floats: get_prob_list() of an exact run.
PYTARNIX3_API nb::list list_of(const std::vector<double>& values);

// {key: value_of(count)} for (outcome, count) pairs in the given order.
template <class Outcomes, class ValueOf>
nb::dict dict_of_outcomes(const Outcomes& outcomes, int width, ValueOf value_of) {
  nb::dict out;
  OutcomeKey key(width);
  tarnix::InterruptionMeter meter(tarnix::InterruptionMeter::kItemBudget);
  for (const auto& [outcome, count] : outcomes) {
    meter.credit(1);
    key.set(outcome);
    set_item(out, key.str(), value_of(count));
  }
  return out;
}

}  // namespace pytarnix3
