"""Modules that exist only for the tests of the support layer."""
