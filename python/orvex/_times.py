"""The rule for command times, the one the panel's time fields and orvexctl
judge with: whole milliseconds from 0.001 s to 16777.215 s, typed with ','
or '.', and only times the module's 32-bit float still carries exactly
(above 16384 s not every millisecond)."""

import decimal
import numbers
import struct

#: The shortest time: one tick (a millisecond) of the module's counter.
SHORTEST = 0.001
#: The longest time: the module's 24-bit millisecond counter full.
LONGEST = 16777.215
_DECIMALS = 3
_SCALE = 10 ** _DECIMALS


def _carried(units):
    # Whether `units` milliseconds survive the trip through a 32-bit float.
    sent = struct.unpack("f", struct.pack("f", units / _SCALE))[0]
    return round(sent * _SCALE) == units


def _as_text(value):
    if isinstance(value, str):
        return value
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("a time is a number of seconds or a text, not %r" % (value,))
    if isinstance(value, decimal.Decimal):
        return format(value, "f")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    return repr(float(value))  # the shortest text that gives this float back


def seconds(value):
    """Return `value` (a number, or a text such as "1,5") as float seconds.

    Raise ValueError, with orvexctl's words, unless it is 0.001 to
    16777.215 seconds in whole milliseconds that can be sent exactly.
    """
    text = _as_text(value)
    quoted = "time '%s'" % text
    s = text.strip(" \t")
    negative = s[:1] == "-"
    if s[:1] in ("+", "-"):
        s = s[1:]
    whole, separator, fraction = s.replace(",", ".").partition(".")
    if (not (whole + fraction) or not (whole + fraction).isascii()
            or not all(part.isdigit() or part == "" for part in (whole, fraction))
            or "." in fraction):
        raise ValueError(quoted + " is not 0.001 to 16777.215 seconds")
    fraction = fraction.rstrip("0")  # trailing zeros say nothing more
    magnitude = decimal.Decimal((whole or "0") + "." + (fraction or "0"))
    number = -magnitude if negative else magnitude
    if not decimal.Decimal("0.001") <= number <= decimal.Decimal("16777.215"):
        raise ValueError(quoted + " is not 0.001 to 16777.215 seconds")
    if len(fraction) > _DECIMALS:
        raise ValueError(quoted + " has more than 3 decimals: the module counts whole milliseconds")
    units = int(number * _SCALE)
    if not _carried(units):
        down, up = units - 1, units + 1
        while down > 1 and not _carried(down):
            down -= 1
        while up < int(LONGEST * _SCALE) and not _carried(up):
            up += 1
        raise ValueError(quoted + " cannot be sent exactly (above 16384 s not every millisecond"
                         " can be); the nearest that can are %.3f and %.3f seconds"
                         % (down / _SCALE, up / _SCALE))
    return units / _SCALE
