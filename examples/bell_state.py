"""Prepare a Bell state and read it exactly and by sampling."""
from pytarnix3.core import CPUQVM, CNOT, H, QProg, measure, set_random_seed

prog = QProg(2)
prog << H(0) << CNOT(0, 1)
qvm = CPUQVM()
qvm.run(prog, 1)
print("exact:", qvm.result().get_prob_dict([0, 1]))

set_random_seed(7)
prog << measure([0, 1], [0, 1])
qvm.run(prog, 1000)
print("1000 shots:", qvm.result().get_counts())
