"""The text form of programs and circuits: str, print and draw_qprog, one line per element."""
import numpy as np

from pytarnix3.core import (BARRIER, CNOT, CR, CZ, RX, RY, RZ, SWAP, TOFFOLI, U1, U2, U3, H, I, QCircuit, QProg,
                            X, Y, Z, draw_qprog, measure)


def every_kind_of_element():
    prog = QProg(4)
    prog << H(0) << X(1) << Y(2) << Z(3) << I(0) << RX(0, 0.5) << RY(1, -1.25) << RZ(2, 3) << U1(3, 0.1)
    prog << U2(0, 0, np.pi) << U3(1, 1, 2, 3) << CR(0, 1, 0.25) << CNOT(1, 2) << CZ(2, 3)
    prog << SWAP(0, 3).control(1) << TOFFOLI(0, 1, 2).dagger() << BARRIER([0, 1, 2, 3])
    prog << RX(3, np.float64(0.5)).control([0, 1]).dagger() << measure(0, 0) << measure([1, 2], [2, 1])
    return prog


EVERY_KIND_TEXT = """\
QProg: 4 qubit(s), 4 classical bit(s)
  H q[0]
  X q[1]
  Y q[2]
  Z q[3]
  I q[0]
  RX q[0] (0.5)
  RY q[1] (-1.25)
  RZ q[2] (3)
  U1 q[3] (0.1)
  U2 q[0] (0, 3.141592653589793)
  U3 q[1] (1, 2, 3)
  CR q[0], q[1] (0.25)
  CNOT q[1], q[2]
  CZ q[2], q[3]
  SWAP q[0], q[3] controlled by q[1]
  TOFFOLI.dagger q[0], q[1], q[2]
  BARRIER q[0], q[1], q[2], q[3]
  RX.dagger q[3] (0.5) controlled by q[0], q[1]
  MEASURE q[0] -> c[0]
  MEASURE q[1] -> c[2]
  MEASURE q[2] -> c[1]
"""


def test_a_program_lists_every_element_with_qubits_angles_controls_and_measurements():
    assert str(every_kind_of_element()) == EVERY_KIND_TEXT


def test_draw_qprog_returns_the_same_text():
    assert draw_qprog(every_kind_of_element()) == EVERY_KIND_TEXT


def test_print_writes_the_text(capsys):
    print(every_kind_of_element())
    assert capsys.readouterr().out == EVERY_KIND_TEXT + "\n"


def test_a_circuit_lists_its_gates_and_appended_circuits_inline():
    inner = QCircuit() << CNOT(0, 1) << BARRIER([])
    circuit = QCircuit() << H(0) << inner.control(2)
    assert str(circuit) == ("QCircuit: 3 gate(s)\n"
                            "  H q[0]\n"
                            "  CNOT q[0], q[1] controlled by q[2]\n"
                            "  BARRIER controlled by q[2]\n")


def test_empty_containers():
    assert str(QCircuit()) == "QCircuit: 0 gate(s)\n"
    assert draw_qprog(QProg()) == "QProg: 0 qubit(s), 0 classical bit(s)\n"


def test_a_gate_shows_its_line():
    assert str(U3(2, 0.1, 0.2, 0.3).control(0)) == "U3 q[2] (0.1, 0.2, 0.3) controlled by q[0]"
    assert repr(H(1)) == "<QGate H q[1]>"
