// pytarnix3.core: circuits, programs, gates, measurements, amplitude encoding and the
// CPUQVM simulator as Python sees them. Bindings only: the work is done in tarnix.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/optional.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "tarnix/amplitude_encoding.h"
#include "tarnix/outcome_probabilities.h"
#include "tarnix/program.h"
#include "tarnix/reference_engine.h"
#include "tarnix/memory_limits.h"
#include "tarnix/sampler.h"
#include "tarnix/simulator.h"
#include "tarnix/text_form.h"
#include "pytarnix3/python_threads.h"
#include "pytarnix3/readout.h"
#include "tarnix/validation.h"
#include "arguments/amplitudes_caster.h"
#include "arguments/integer_caster.h"
#include "arguments/real_caster.h"
#include "own_copy.h"

namespace nb = nanobind;
using namespace nb::literals;
using tarnix::Circuit;
using tarnix::Gate;
using tarnix::GateKind;
using tarnix::Integer;
using tarnix::Measurement;
using tarnix::Program;
using pytarnix3::Real;

namespace {

// measure(q, c) or measure(qlist, clist): measurements to append to a program.
struct MeasureList {
  std::vector<Measurement> pairs;
};

// Shares the last run of a CPUQVM (no copy of its state).
struct Result {
  std::shared_ptr<const tarnix::RunResult> run;
};

using pytarnix3::CPUQVM;
using pytarnix3::own_copy;

// Holds the circuit of the last amplitude_encode call (empty before the first).
struct Encode {
  Circuit circuit;
};

// The gate `name` of `kind` on the given qubits, each checked as a qubit index.
Gate make(const char* name, GateKind kind, const std::vector<Integer>& qubits, std::vector<double> angles = {}) {
  return Gate::make(kind, tarnix::checked_qubits(name, qubits), std::move(angles));
}

// Appends `item` to the circuit or program held by `self` and returns `self`, so that
// appends chain and a Python subclass keeps its identity.
template <class Target, class Item>
nb::object append(nb::object self, const Item& item) {
  if (!nb::inst_ready(self)) {
    // A Python subclass whose __init__ did not call the base __init__ holds no C++ object.
    const std::string type = nb::cast<std::string>(self.type().attr("__qualname__"));
    throw nb::type_error((type + ".__init__() must call the base class __init__() before appending").c_str());
  }
  nb::cast<Target&>(self).append(item);
  return self;
}

std::vector<int> program_cbits(const Program& p) {
  std::vector<int> cbits(static_cast<std::size_t>(p.num_cbits()));
  for (int c = 0; c < p.num_cbits(); ++c) cbits[static_cast<std::size_t>(c)] = c;
  return cbits;
}

// The machine's last run; where there is none, the refusal says why: a run has begun and not
// ended (on another thread, or around a signal handler; run() drops the previous result as it
// begins), the last run failed (stopped by Ctrl-C, refused for memory), or no run ever began.
std::shared_ptr<const tarnix::RunResult> last_run(const CPUQVM& qvm) {
  if (qvm.last) return qvm.last;
  if (qvm.runs_under_way > 0) tarnix::refuse("result", "a run of the machine is under way and has no result yet");
  if (qvm.has_begun_a_run) tarnix::refuse("result", "the machine's last run did not finish, so it has no result");
  tarnix::refuse("result", "the machine has not run a program yet");
}

std::vector<double> marginal_without_gil(const tarnix::RunResult& r, const std::vector<int>& qubits) {
  const pytarnix3::WithoutGil release;
  return r.marginal(qubits);
}

nb::dict prob_dict_exact(const tarnix::RunResult& r, const std::vector<int>& qubits) {
  return pytarnix3::dict_of_every_outcome(marginal_without_gil(r, qubits), static_cast<int>(qubits.size()));
}

int histogram_width(const tarnix::RunResult& r, const std::vector<int>* qubits) {
  return qubits ? static_cast<int>(qubits->size()) : r.measured_cbit_count();
}

nb::dict prob_dict_sampled(const tarnix::RunResult& r, const std::vector<int>* qubits) {
  const int width = histogram_width(r, qubits);
  const double shots = static_cast<double>(r.shots());
  return pytarnix3::dict_of_outcomes(r.histogram(qubits), width, [shots](std::int64_t count) {
    return pytarnix3::new_float(static_cast<double>(count) / shots);
  });
}

// The listed qubits, checked for a read-out by `call`; every qubit when none are listed.
std::optional<std::vector<int>> readable(const char* call, const tarnix::RunResult& r,
                                         const std::optional<std::vector<Integer>>& qubits) {
  if (!qubits) return std::nullopt;
  return r.readable(call, *qubits);
}

nb::dict get_prob_dict(const Result& res, const std::optional<std::vector<Integer>>& qubits) {
  const tarnix::RunResult& r = *res.run;
  const std::optional<std::vector<int>> listed = readable("get_prob_dict", r, qubits);
  if (r.is_sampled()) return prob_dict_sampled(r, listed ? &*listed : nullptr);
  return prob_dict_exact(r, listed ? *listed : r.all_qubits());
}

nb::list get_prob_list(const Result& res, const std::optional<std::vector<Integer>>& qubits) {
  const tarnix::RunResult& r = *res.run;
  const std::optional<std::vector<int>> found = readable("get_prob_list", r, qubits);
  const std::vector<int>* listed = found ? &*found : nullptr;
  if (!r.is_sampled()) return pytarnix3::list_of(marginal_without_gil(r, listed ? *listed : r.all_qubits()));
  std::vector<double> freqs(std::size_t{1} << histogram_width(r, listed), 0.0);
  tarnix::InterruptionMeter meter(tarnix::InterruptionMeter::kItemBudget);
  for (const auto& [value, count] : r.histogram(listed)) {
    meter.credit(1);
    freqs[value] = static_cast<double>(count) / static_cast<double>(r.shots());
  }
  return pytarnix3::list_of(freqs);
}

// Exact probabilities of the measured classical bits, every outcome listed; a program
// without measurement gives those of all its qubits, as get_prob_dict() after a run does.
// The shot count is checked as run() checks it and changes nothing, the result being exact.
nb::dict full_amplitude_measure(const CPUQVM&, const Program& shared_prog, const Integer& shots) {
  tarnix::checked_shots("full_amplitude_measure", shots);
  if (!shared_prog.has_measurements()) {
    // The width of the program simulated: other threads run while it is, and may append to it.
    const int width = shared_prog.num_qubits();
    return pytarnix3::dict_of_every_outcome(pytarnix3::exact_probabilities(shared_prog), width);
  }
  const Program prog = shared_prog;  // read without the GIL below: a copy no other thread can change
  tarnix::OutcomeProbabilities outcomes = [&] {
    const pytarnix3::WithoutGil release;
    return tarnix::outcome_probabilities(prog);
  }();
  return pytarnix3::dict_of_every_outcome(outcomes.probabilities, static_cast<int>(outcomes.cbits.size()));
}

nb::dict get_counts(const Result& res) {
  const tarnix::RunResult& r = *res.run;
  if (!r.is_sampled()) tarnix::refuse("get_counts", "the program has no measurement, so nothing was sampled");
  return pytarnix3::dict_of_outcomes(r.histogram(nullptr), r.measured_cbit_count(), pytarnix3::new_int);
}

void bind_gates(nb::module_& m) {
  nb::class_<Gate>(m, "QGate")
      .def("control", [](const Gate& g, const Integer& q) {
        return g.controlled({tarnix::checked_qubit(g.name(), q)});
      }, "qubit"_a)
      .def("control", [](const Gate& g, const std::vector<Integer>& qs) {
        return g.controlled(tarnix::checked_qubits(g.name(), qs));
      }, "qubits"_a)
      .def("dagger", &Gate::dagger)
      .def_prop_ro("name", [](const Gate& g) { return std::string(g.name()); })
      .def("__str__", [](const Gate& g) { return tarnix::to_text(g); })
      .def("__repr__", [](const Gate& g) { return "<QGate " + tarnix::to_text(g) + ">"; });

  auto one = [&m](const char* name, GateKind kind) {
    m.def(name, [name, kind](const Integer& q) { return make(name, kind, {q}); }, "qubit"_a);
  };
  one("H", GateKind::H);
  one("X", GateKind::X);
  one("Y", GateKind::Y);
  one("Z", GateKind::Z);
  one("I", GateKind::I);
  auto rotation = [&m](const char* name, GateKind kind) {
    m.def(name, [name, kind](const Integer& q, Real t) { return make(name, kind, {q}, {t}); }, "qubit"_a,
          "angle"_a);
  };
  rotation("RX", GateKind::RX);
  rotation("RY", GateKind::RY);
  rotation("RZ", GateKind::RZ);
  rotation("U1", GateKind::U1);
  m.def("U2", [](const Integer& q, Real phi, Real lam) { return make("U2", GateKind::U2, {q}, {phi, lam}); },
        "qubit"_a, "phi"_a, "lam"_a);
  m.def("U3", [](const Integer& q, Real theta, Real phi, Real lam) {
        return make("U3", GateKind::U3, {q}, {theta, phi, lam});
      }, "qubit"_a, "theta"_a, "phi"_a, "lam"_a);
  m.def("CR", [](const Integer& c, const Integer& t, Real a) { return make("CR", GateKind::CR, {c, t}, {a}); },
        "control"_a, "target"_a, "angle"_a);
  m.def("CNOT", [](const Integer& c, const Integer& t) { return make("CNOT", GateKind::CNOT, {c, t}); },
        "control"_a, "target"_a);
  m.def("CZ", [](const Integer& a, const Integer& b) { return make("CZ", GateKind::CZ, {a, b}); },
        "qubit1"_a, "qubit2"_a);
  m.def("SWAP", [](const Integer& a, const Integer& b) { return make("SWAP", GateKind::SWAP, {a, b}); },
        "qubit1"_a, "qubit2"_a);
  m.def("TOFFOLI", [](const Integer& c1, const Integer& c2, const Integer& t) {
        return make("TOFFOLI", GateKind::TOFFOLI, {c1, c2, t});
      }, "control1"_a, "control2"_a, "target"_a);
  m.def("BARRIER", [](const Integer& q) { return make("BARRIER", GateKind::BARRIER, {q}); }, "qubit"_a);
  m.def("BARRIER", [](const std::vector<Integer>& qs) { return make("BARRIER", GateKind::BARRIER, qs); },
        "qubits"_a);
}

void bind_circuits(nb::module_& m) {
  nb::class_<Circuit>(m, "QCircuit")
      .def(nb::init<>())
      .def("__lshift__", &append<Circuit, Gate>, nb::is_operator())
      .def("__lshift__", &append<Circuit, Circuit>, nb::is_operator())
      .def("control", [](const Circuit& c, const Integer& q) {
        return own_copy(c).controlled({tarnix::checked_qubit("QCircuit", q)});
      }, "qubit"_a)
      .def("control", [](const Circuit& c, const std::vector<Integer>& qs) {
        return own_copy(c).controlled(tarnix::checked_qubits("QCircuit", qs));
      }, "qubits"_a)
      .def("dagger", [](const Circuit& c) { return own_copy(c).dagger(); })
      .def("__len__", [](const Circuit& c) { return c.gates.size(); })
      .def("__str__", [](const Circuit& c) { return tarnix::to_text(own_copy(c)); });

  nb::class_<MeasureList>(m, "QMeasure")
      .def("__str__", [](const MeasureList& ml) {
        std::string out;
        for (const Measurement& x : ml.pairs) out += tarnix::to_text(x) + "\n";
        return out;
      });
  m.def("measure", [](const Integer& q, const Integer& c) {
        return MeasureList{{Measurement::make(q, c)}};
      }, "qubit"_a, "cbit"_a);
  m.def("measure", [](const std::vector<Integer>& qs, const std::vector<Integer>& cs) {
        tarnix::check_measure_pairs("measure", qs.size(), cs.size());
        MeasureList ml;
        for (std::size_t i = 0; i < qs.size(); ++i) {
          ml.pairs.push_back(Measurement::make(qs[i], cs[i]));
        }
        return ml;
      }, "qubits"_a, "cbits"_a);

  nb::class_<Program>(m, "QProg")
      .def(nb::init<>())
      .def("__init__", [](Program* p, const Integer& n) {
        const int num_qubits = tarnix::checked_qubit_count("QProg", n);
        tarnix::check_register_fits(num_qubits);
        new (p) Program(num_qubits);
      }, "qubit_num"_a)
      .def("__lshift__", &append<Program, Gate>, nb::is_operator())
      .def("__lshift__", &append<Program, Circuit>, nb::is_operator())
      .def("__lshift__", &append<Program, Program>, nb::is_operator())
      .def("__lshift__", [](nb::object self, const MeasureList& ml) {
        return append<Program>(std::move(self), ml.pairs);
      }, nb::is_operator())
      .def("qubits", [](const Program& p) {
        nb::list out;
        for (int q = 0; q < p.num_qubits(); ++q) out.append(q);
        return out;
      })
      .def("cbits", [](const Program& p) {
        nb::list out;
        for (int c : program_cbits(p)) out.append(c);
        return out;
      })
      .def("__str__", [](const Program& p) { return tarnix::to_text(own_copy(p)); });

  m.def("draw_qprog", [](const Program& p) { return tarnix::to_text(own_copy(p)); }, "prog"_a,
        "The program's text form: one line per gate or measurement.");
}

void bind_encoding(nb::module_& m) {
  nb::class_<Encode>(m, "Encode")
      .def(nb::init<>())
      .def("amplitude_encode", [](Encode& e, const std::vector<Integer>& qubits, const pytarnix3::Amplitudes& v) {
        e.circuit = tarnix::amplitude_encoding_circuit(tarnix::checked_qubits("amplitude_encode", qubits), v.values,
                                                       v.epsilon);
      }, "qlist"_a, "v"_a,
           "Prepares sum_i v[i] |i>, bit k of i on qlist[k]; v must have unit norm (to the precision of its\n"
           "elements for a buffer of float16, float32 or complex64: a numpy array, a memoryview, an array.array).")
      .def("get_circuit", [](const Encode& e) { return e.circuit; },
           "A copy of the circuit that prepares the encoded state from |0...0>.");
}

void bind_machine(nb::module_& m) {
  nb::class_<Result>(m, "QResult")
      .def("get_prob_dict", &get_prob_dict, "qubits"_a = nb::none())
      .def("get_prob_list", &get_prob_list, "qubits"_a = nb::none())
      .def("get_counts", &get_counts);

  nb::class_<CPUQVM>(m, "CPUQVM")
      .def(nb::init<>())
      .def("run", [](CPUQVM& qvm, const Program& prog, const Integer& shot_count) {
        const std::int64_t shots = tarnix::checked_shots("run", shot_count);
        qvm.last.reset();  // frees the previous state before the next one is allocated
        pytarnix3::RunUnderWay run(qvm);
        // The simulation reads a copy taken under the GIL, so another thread appending to
        // the program meanwhile cannot change what is being simulated.
        const Program snapshot = prog;
        std::shared_ptr<const tarnix::RunResult> r = [&] {
          const pytarnix3::WithoutGil release;
          return std::make_shared<const tarnix::RunResult>(tarnix::run_program(snapshot, shots));
        }();
        run.finish(std::move(r));
      }, "prog"_a, "shots"_a = 1)
      .def("result", [](const CPUQVM& qvm) { return Result{last_run(qvm)}; })
      .def("full_amplitude_measure", &full_amplitude_measure, "prog"_a, "shots"_a);

  m.def("_set_reference_engine", &tarnix::set_reference_engine, "enabled"_a,
        "Private, for tests: runs every circuit gate by gate on the plain engine, without fusion.");
  m.def("set_available_memory_check", &tarnix::set_available_memory_check, "enabled"_a,
        "Whether a state or table that does not fit in the memory available now is refused with\n"
        "MemoryError before it is allocated (the default). Turned off, only what exceeds the\n"
        "machine's physical memory is refused: for users who know that memory will be freed,\n"
        "or that swapping is acceptable.");
  m.def("_assume_available_memory", [](std::optional<double> bytes) {
        tarnix::assume_available_memory(bytes ? *bytes : -1.0);
      }, "bytes"_a.none(),
        "Private, for tests: the memory available now, in bytes (None: the system's figure).");
  m.def("set_random_seed", [](const Integer& seed) { tarnix::seed_sampler(tarnix::checked_seed("set_random_seed", seed)); },
        "seed"_a, "Seeds the generator that samples measured programs, so sampled runs repeat (0 <= seed < 2**64).");
}

}  // namespace

NB_MODULE(core, m) {
  m.doc() = "Circuits, programs, gates and the CPUQVM state-vector simulator.";
  nb::register_exception_translator([](const std::exception_ptr& p, void*) {
    try {
      std::rethrow_exception(p);
    } catch (const tarnix::BeyondAvailableMemory& e) {
      const std::string message =
          std::string(e.what()) + " (pytarnix3.core.set_available_memory_check(False) lets it go ahead anyway)";
      PyErr_SetString(PyExc_MemoryError, message.c_str());
    } catch (const tarnix::NotEnoughMemory& e) {
      PyErr_SetString(PyExc_MemoryError, e.what());
    }
  });
  pytarnix3::install_python_threads([] { nb::set_leak_warnings(false); });
  bind_gates(m);
  bind_circuits(m);
  bind_encoding(m);
  bind_machine(m);
}
