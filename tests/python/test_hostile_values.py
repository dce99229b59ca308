"""Hostile Python values through py_to_serialized_str (the table of hostilevalues.py): each one ends
in bytes or in its own exception with its own text, alone, inside a list and inside a dict, and
never in a crash, a SystemError or a broken exit rule."""
import pytest

import tandrel
from hostilevalues import CASES, ENCODES

WRAPS = {
    "alone": lambda value: (value,),
    "in_a_list": lambda value: ([1.5, value],),
    "in_a_dict": lambda value: ({"f": value},),
}


def outcome_of(arguments):
    try:
        params = tandrel.py_to_serialized_str(arguments)
    except Exception as error:  # noqa: BLE001 - the exception is the outcome
        return type(error), str(error)
    assert type(params) is bytes
    return ENCODES


@pytest.mark.parametrize("wrap", WRAPS.values(), ids=WRAPS.keys())
@pytest.mark.parametrize("make, expected", [case[1:] for case in CASES], ids=[case[0] for case in CASES])
def test_a_hostile_value_ends_in_its_outcome(make, expected, wrap):
    got = outcome_of(wrap(make()))
    if expected == ENCODES:
        assert got == ENCODES
        return
    error, text = expected
    assert got != ENCODES, "encoded, but %s was expected" % error.__name__
    assert got[0] is error, got
    if text is not None:
        assert got[1] == text
