from pytarnix3.core import CPUQVM, QProg, X


def test_x_on_qubit_zero_sets_the_last_key_character():
    prog = QProg(2)
    prog << X(0)
    qvm = CPUQVM()
    qvm.run(prog, 1)
    result = qvm.result()
    assert list(result.get_prob_dict([0, 1]).items()) == [("00", 0.0), ("01", 1.0), ("10", 0.0), ("11", 0.0)]
    assert result.get_prob_list([0, 1]) == [0.0, 1.0, 0.0, 0.0]
