// pytarnix3.quantum_info: state vectors that tests and algorithms read amplitudes from.
#include <nanobind/nanobind.h>
#include <nanobind/ndarray.h>

#include <complex>
#include <cstring>
#include <new>

#include "pytarnix3/python_threads.h"
#include "tarnix/memory_limits.h"
#include "tarnix/state_vector.h"
#include "tarnix/validation.h"
#include "arguments/integer_caster.h"

namespace nb = nanobind;
using namespace nb::literals;

NB_MODULE(quantum_info, m) {
  m.doc() = "State vectors.";
  nb::module_::import_("pytarnix3.core");  // QCircuit must be registered before evolve binds it

  nb::class_<tarnix::StateVector>(m, "StateVector")
      .def("__init__", [](tarnix::StateVector* s, const tarnix::Integer& n) {
        new (s) tarnix::StateVector(tarnix::checked_qubit_count("StateVector", n));
      }, "qubit_num"_a)
      .def("evolve", [](const tarnix::StateVector& s, const tarnix::Circuit& shared_circuit) {
        // Evolved without the GIL: a copy of the circuit no other thread can change.
        const tarnix::Circuit c = shared_circuit;
        tarnix::StateVector out = s;
        const pytarnix3::WithoutGil release;
        out.evolve(c);
        return out;
      }, "circuit"_a)
      .def("ndarray", [](const tarnix::StateVector& s) {
        const auto& a = s.amplitudes();
        auto* data = new (std::nothrow) std::complex<double>[a.size()];
        if (!data) {
          tarnix::allocation_failed("an array of the amplitudes of " + tarnix::state_description(s.num_qubits()),
                                    static_cast<double>(a.size() * sizeof(std::complex<double>)));
        }
        std::memcpy(data, a.data(), a.size() * sizeof(std::complex<double>));
        nb::capsule owner(data, [](void* p) noexcept { delete[] static_cast<std::complex<double>*>(p); });
        return nb::ndarray<nb::numpy, std::complex<double>, nb::ndim<1>>(data, {a.size()}, owner);
      });
}
