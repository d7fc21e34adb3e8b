"""Gates read back from a circuit's text form, for tests that check what a builder appended."""


def gate_list(circuit):
    """(name, qubits, angles) of every gate of `circuit`, in order."""
    gates = []
    for line in str(circuit).splitlines()[1:]:
        head, _, angles = line.strip().partition(" (")
        name, _, qubits = head.partition(" ")
        qubit_list = [int(part.split("]")[0]) for part in qubits.split("q[")[1:]]
        gates.append((name, qubit_list, [float(a) for a in angles.rstrip(")").split(",")] if angles else []))
    return gates
