// pytarnix3.core: circuits, programs, gates, measurements, amplitude encoding and the
// CPUQVM simulator as Python sees them. Bindings only: the work is done in tarnix.
#include <nanobind/nanobind.h>
#include <nanobind/stl/complex.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/vector.h>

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
#include "pytarnix3/readout.h"
#include "tarnix/validation.h"

namespace nb = nanobind;
using namespace nb::literals;
using tarnix::Circuit;
using tarnix::Gate;
using tarnix::GateKind;
using tarnix::Measurement;
using tarnix::Program;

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

// Holds the circuit of the last amplitude_encode call (empty before the first).
struct Encode {
  Circuit circuit;
};

Gate make(GateKind kind, std::vector<int> qubits, std::vector<double> angles = {}) {
  return Gate::make(kind, std::move(qubits), std::move(angles));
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

std::shared_ptr<const tarnix::RunResult> last_run(const CPUQVM& qvm) {
  if (!qvm.last) tarnix::refuse("result", "the machine has not run a program yet");
  return qvm.last;
}

std::vector<double> marginal_without_gil(const tarnix::RunResult& r, const std::vector<int>& qubits) {
  nb::gil_scoped_release release;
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

// The listed qubits, checked for a read-out by `call`; null when none are listed.
const std::vector<int>* readable(const char* call, const tarnix::RunResult& r,
                                 const std::optional<std::vector<int>>& qubits) {
  if (!qubits) return nullptr;
  r.check_readable(call, *qubits);
  return &*qubits;
}

nb::dict get_prob_dict(const Result& res, std::optional<std::vector<int>> qubits) {
  const tarnix::RunResult& r = *res.run;
  const std::vector<int>* listed = readable("get_prob_dict", r, qubits);
  if (r.is_sampled()) return prob_dict_sampled(r, listed);
  return prob_dict_exact(r, listed ? *listed : r.all_qubits());
}

nb::list get_prob_list(const Result& res, std::optional<std::vector<int>> qubits) {
  const tarnix::RunResult& r = *res.run;
  const std::vector<int>* listed = readable("get_prob_list", r, qubits);
  if (!r.is_sampled()) return pytarnix3::list_of(marginal_without_gil(r, listed ? *listed : r.all_qubits()));
  std::vector<double> freqs(std::size_t{1} << histogram_width(r, listed), 0.0);
  for (const auto& [value, count] : r.histogram(listed)) {
    freqs[value] = static_cast<double>(count) / static_cast<double>(r.shots());
  }
  return pytarnix3::list_of(freqs);
}

// Exact probabilities of the measured classical bits, every outcome listed; a program
// without measurement gives those of all its qubits, as get_prob_dict() after a run does.
// The shot count is checked as run() checks it and changes nothing, the result being exact.
nb::dict full_amplitude_measure(const CPUQVM&, const Program& shared_prog, std::int64_t shots) {
  const Program prog = shared_prog;  // read without the GIL below: a copy no other thread can change
  if (!prog.has_measurements()) {
    tarnix::RunResult exact = [&] {
      nb::gil_scoped_release release;
      return tarnix::run_program(prog, shots);
    }();
    return prob_dict_exact(exact, exact.all_qubits());
  }
  tarnix::checked_shots("full_amplitude_measure", shots);
  tarnix::OutcomeProbabilities outcomes = [&] {
    nb::gil_scoped_release release;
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
      .def("control", [](const Gate& g, int q) { return g.controlled({q}); }, "qubit"_a)
      .def("control", [](const Gate& g, const std::vector<int>& qs) { return g.controlled(qs); },
           "qubits"_a)
      .def("dagger", &Gate::dagger)
      .def_prop_ro("name", [](const Gate& g) { return std::string(g.name()); })
      .def("__str__", [](const Gate& g) { return tarnix::to_text(g); })
      .def("__repr__", [](const Gate& g) { return "<QGate " + tarnix::to_text(g) + ">"; });

  auto one = [&m](const char* name, GateKind kind) {
    m.def(name, [kind](int q) { return make(kind, {q}); }, "qubit"_a);
  };
  one("H", GateKind::H);
  one("X", GateKind::X);
  one("Y", GateKind::Y);
  one("Z", GateKind::Z);
  one("I", GateKind::I);
  auto rotation = [&m](const char* name, GateKind kind) {
    m.def(name, [kind](int q, double t) { return make(kind, {q}, {t}); }, "qubit"_a, "angle"_a);
  };
  rotation("RX", GateKind::RX);
  rotation("RY", GateKind::RY);
  rotation("RZ", GateKind::RZ);
  rotation("U1", GateKind::U1);
  m.def("U2", [](int q, double phi, double lam) { return make(GateKind::U2, {q}, {phi, lam}); },
        "qubit"_a, "phi"_a, "lam"_a);
  m.def("U3", [](int q, double theta, double phi, double lam) {
        return make(GateKind::U3, {q}, {theta, phi, lam});
      }, "qubit"_a, "theta"_a, "phi"_a, "lam"_a);
  m.def("CR", [](int c, int t, double a) { return make(GateKind::CR, {c, t}, {a}); },
        "control"_a, "target"_a, "angle"_a);
  m.def("CNOT", [](int c, int t) { return make(GateKind::CNOT, {c, t}); }, "control"_a, "target"_a);
  m.def("CZ", [](int a, int b) { return make(GateKind::CZ, {a, b}); }, "qubit1"_a, "qubit2"_a);
  m.def("SWAP", [](int a, int b) { return make(GateKind::SWAP, {a, b}); }, "qubit1"_a, "qubit2"_a);
  m.def("TOFFOLI", [](int c1, int c2, int t) { return make(GateKind::TOFFOLI, {c1, c2, t}); },
        "control1"_a, "control2"_a, "target"_a);
  m.def("BARRIER", [](int q) { return make(GateKind::BARRIER, {q}); }, "qubit"_a);
  m.def("BARRIER", [](const std::vector<int>& qs) { return make(GateKind::BARRIER, qs); }, "qubits"_a);
}

void bind_circuits(nb::module_& m) {
  nb::class_<Circuit>(m, "QCircuit")
      .def(nb::init<>())
      .def("__lshift__", &append<Circuit, Gate>, nb::is_operator())
      .def("__lshift__", &append<Circuit, Circuit>, nb::is_operator())
      .def("control", [](const Circuit& c, int q) { return c.controlled({q}); }, "qubit"_a)
      .def("control", [](const Circuit& c, const std::vector<int>& qs) { return c.controlled(qs); },
           "qubits"_a)
      .def("dagger", &Circuit::dagger)
      .def("__len__", [](const Circuit& c) { return c.gates.size(); })
      .def("__str__", [](const Circuit& c) { return tarnix::to_text(c); });

  nb::class_<MeasureList>(m, "QMeasure")
      .def("__str__", [](const MeasureList& ml) {
        std::string out;
        for (const Measurement& x : ml.pairs) out += tarnix::to_text(x) + "\n";
        return out;
      });
  m.def("measure", [](int q, int c) {
        return MeasureList{{Measurement::make(q, c)}};
      }, "qubit"_a, "cbit"_a);
  m.def("measure", [](const std::vector<int>& qs, const std::vector<int>& cs) {
        tarnix::check_measure_pairs("measure", qs.size(), cs.size());
        MeasureList ml;
        for (std::size_t i = 0; i < qs.size(); ++i) {
          ml.pairs.push_back(Measurement::make(qs[i], cs[i]));
        }
        return ml;
      }, "qubits"_a, "cbits"_a);

  nb::class_<Program>(m, "QProg")
      .def(nb::init<>())
      .def("__init__", [](Program* p, int n) {
        tarnix::check_register_fits(tarnix::checked_qubit_count("QProg", n));
        new (p) Program(n);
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
      .def("__str__", [](const Program& p) { return tarnix::to_text(p); });

  m.def("draw_qprog", [](const Program& p) { return tarnix::to_text(p); }, "prog"_a,
        "The program's text form: one line per gate or measurement.");
}

void bind_encoding(nb::module_& m) {
  nb::class_<Encode>(m, "Encode")
      .def(nb::init<>())
      .def("amplitude_encode", [](Encode& e, const std::vector<int>& qubits,
                                  const std::vector<tarnix::cplx>& v) {
        e.circuit = tarnix::amplitude_encoding_circuit(qubits, v);
      }, "qlist"_a, "v"_a,
           "Prepares sum_i v[i] |i>, bit k of i on qlist[k]; v must have unit norm.")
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
      .def("run", [](CPUQVM& qvm, const Program& prog, std::int64_t shots) {
        qvm.last.reset();  // frees the previous state before the next one is allocated
        // The simulation reads a copy taken under the GIL, so another thread appending to
        // the program meanwhile cannot change what is being simulated.
        const Program snapshot = prog;
        if (snapshot.has_measurements()) tarnix::checked_shots("run", shots);
        std::shared_ptr<const tarnix::RunResult> r = [&] {
          nb::gil_scoped_release release;
          return std::make_shared<const tarnix::RunResult>(tarnix::run_program(snapshot, shots));
        }();
        qvm.last = std::move(r);
      }, "prog"_a, "shots"_a = 1)
      .def("result", [](const CPUQVM& qvm) { return Result{last_run(qvm)}; })
      .def("full_amplitude_measure", &full_amplitude_measure, "prog"_a, "shots"_a);

  m.def("_set_reference_engine", &tarnix::set_reference_engine, "enabled"_a,
        "Private, for tests: runs every circuit gate by gate on the plain engine, without fusion.");
  m.def("set_random_seed", [](std::uint64_t seed) { tarnix::seed_sampler(seed); }, "seed"_a,
        "Seeds the generator that samples measured programs, so sampled runs repeat.");
}

}  // namespace

NB_MODULE(core, m) {
  m.doc() = "Circuits, programs, gates and the CPUQVM state-vector simulator.";
  nb::register_exception_translator([](const std::exception_ptr& p, void*) {
    try {
      std::rethrow_exception(p);
    } catch (const tarnix::NotEnoughMemory& e) {
      PyErr_SetString(PyExc_MemoryError, e.what());
    }
  });
  bind_gates(m);
  bind_circuits(m);
  bind_encoding(m);
  bind_machine(m);
}
