"""Grover search: circuits, iteration formulas and Grover adaptive search."""
from .tarlisk import Grover, GroverAdaptiveSearch, amp_operator, iter_analysis, iter_num, mark_data_reflection
