"""Drive the ORVEX-2 24-channel VXI command module from Python.

A thin layer over the module's driver (libtlorvex, through ctypes): the
same calls, checks and command journal as orvexctl, with the driver's
texts as str::

    import orvex
    with orvex.Module.open() as module:     # the one ORVEX-2 of the system
        module.on([1, 2])
        module.pulse(3, "1,5")               # channel 3 on for 1.5 s
        print(module.states()[2])            # State.ON

A failure of the driver or of VISA raises OrvexError, carrying the status
and the driver's text; a channel or a time out of range raises ValueError
before anything is sent.
"""

import collections
import ctypes
import enum
import numbers
import threading

from . import _driver
from ._times import LONGEST, SHORTEST, seconds

__all__ = ["CHANNELS", "FoundModule", "LONGEST", "Module", "OrvexError", "SHORTEST", "State",
           "VisaLibrary", "list", "seconds", "visa_library"]

#: The module's channels are numbered 1 to CHANNELS.
CHANNELS = _driver.CHANNELS

_builtin_list = list


class State(enum.IntEnum):
    """The state of one channel, as the module reports it."""

    #: The channel is off.
    OFF = 0
    #: The channel is on.
    ON = 1
    #: The channel reports a fault.
    FAULT = 2


class OrvexError(Exception):
    """A failure the driver or VISA reported.

    `status` is the VISA status (negative: an error, positive: a warning,
    which is no success either: the command did not do all it was asked);
    `text` is the driver's text for it, in Russian, as str.
    """

    def __init__(self, status, text):
        super().__init__(text)
        #: The VISA status of the failed call.
        self.status = status
        #: The driver's text for the status.
        self.text = text

    def __repr__(self):
        return "OrvexError(%d, %r)" % (self.status, self.text)


FoundModule = collections.namedtuple(
    "FoundModule", ["resource", "interface", "mainframe_la", "slot", "la", "model"])
FoundModule.__doc__ = """One ORVEX-2 of the VXI system, as list() finds it."""
FoundModule.resource.__doc__ = 'The VISA resource name ("VXI0::24::INSTR").'
FoundModule.interface.__doc__ = 'The interface ("VXI0").'
FoundModule.mainframe_la.__doc__ = "The logical address of its mainframe (-1 when VISA does not say)."
FoundModule.slot.__doc__ = "Its slot (1 to 12)."
FoundModule.la.__doc__ = "Its logical address."
FoundModule.model.__doc__ = 'The model name VISA gives, or "ORVEX-2".'


VisaLibrary = collections.namedtuple("VisaLibrary", ["path", "simulator"])
VisaLibrary.__doc__ = """The VISA library this process talks to, as visa_library() tells."""
VisaLibrary.path.__doc__ = "The library's file."
VisaLibrary.simulator.__doc__ = "True when it is the simulated VXI system."


def _chosen_visa(visa):
    # The libraries with the VISA library chosen and loaded, or the reason
    # there is none, in the words orvexctl uses.
    libraries = _driver.libraries(visa)
    if libraries.load_status < 0:
        problem = libraries.visa.visaBindingProblem().decode("utf-8", "replace")
        raise OrvexError(libraries.load_status, "VISA: " + (problem or "no library"))
    return libraries


def visa_library(visa=None):
    """The VISA library of this process (a VisaLibrary), choosing it first as
    Module.open does; OrvexError when none could be loaded."""
    v = _chosen_visa(visa).visa
    return VisaLibrary(v.visaBindingLibraryPath().decode("utf-8", "replace"),
                       bool(v.visaBindingUsesSimulator()))


def _text(session, status):
    buffer = ctypes.create_string_buffer(_driver.UTF8_MESSAGE_SIZE)
    _driver.libraries().driver.tlorvex_error_message_utf8(session, status, buffer,
                                                          len(buffer))
    return buffer.value.decode("utf-8", "replace")


def _check(session, status):
    if status != _driver.VI_SUCCESS:
        raise OrvexError(status, _text(session, status))


def _visa_failure(status, what):
    return OrvexError(status, "%s: %s" % (what, _text(_driver.VI_NULL, status)))


def _cp1251(raw):
    return raw.decode("cp1251", "replace")


_ORVEX_MODEL_CODE = 0x107
_SEARCH = b"?*VXI[0-9]*::?*INSTR"


def _examine(visa, session, resource):
    slot, la, mainframe = ctypes.c_int16(-1), ctypes.c_int16(0), ctypes.c_int16(0)
    model = ctypes.c_uint16(0)
    get = visa.viGetAttribute
    if get(session, _driver.VI_ATTR_SLOT, ctypes.byref(slot)) < 0 or not 1 <= slot.value <= 12:
        return None
    if get(session, _driver.VI_ATTR_VXI_LA, ctypes.byref(la)) < 0 or la.value == 0:
        return None
    if (get(session, _driver.VI_ATTR_MODEL_CODE, ctypes.byref(model)) < 0
            or model.value & 0xFFF != _ORVEX_MODEL_CODE):
        return None
    if get(session, _driver.VI_ATTR_MAINFRAME_LA, ctypes.byref(mainframe)) < 0:
        mainframe.value = -1
    name = ctypes.create_string_buffer(256)
    if get(session, _driver.VI_ATTR_MODEL_NAME, name) < 0 or not name.value:
        model_name = "ORVEX-2"
    else:
        model_name = _cp1251(name.value)
    return FoundModule(resource, resource.split("::")[0], mainframe.value, slot.value,
                       la.value, model_name)


def list(visa=None):  # noqa: A001 - the name orvexctl gives the command
    """Return the ORVEX-2 modules of the VXI system, as orvexctl list finds
    them: a list of FoundModule (empty when there is none).

    `visa` chooses the VISA library as Module.open's does.
    """
    v = _chosen_visa(visa).visa
    rm = _driver.ViSession(0)
    status = v.viOpenDefaultRM(ctypes.byref(rm))
    if status < 0:
        raise _visa_failure(status, "opening the VISA resource manager")
    found = []
    try:
        find_list, count = ctypes.c_uint32(0), ctypes.c_uint32(0)
        name = ctypes.create_string_buffer(256)
        status = v.viFindRsrc(rm, _SEARCH, ctypes.byref(find_list), ctypes.byref(count), name)
        if status == _driver.VI_ERROR_RSRC_NFOUND:
            return found
        if status < 0:
            raise _visa_failure(status, "searching the VXI system")
        try:
            for match in range(count.value):
                if match > 0:
                    status = v.viFindNext(find_list, name)
                    if status < 0:
                        raise _visa_failure(status, "searching the VXI system")
                resource = _cp1251(name.value)
                session = _driver.ViSession(0)
                status = v.viOpen(rm, name.value, _driver.VI_NO_LOCK, _driver.VI_TMO_IMMEDIATE,
                                  ctypes.byref(session))
                if status < 0:
                    raise _visa_failure(status, "opening " + resource)
                try:
                    module = _examine(v, session, resource)
                finally:
                    v.viClose(session)
                if module is not None:
                    found.append(module)
        finally:
            v.viClose(find_list)
    finally:
        v.viClose(rm)
    return found


def _channel_list(channels):
    if isinstance(channels, numbers.Integral) and not isinstance(channels, bool):
        channels = [channels]
    try:
        channels = _builtin_list(channels)
    except TypeError:
        raise TypeError("channels are a channel number or numbers, not %r" % (channels,))
    if not channels:
        raise ValueError("no channel given")
    for channel in channels:
        if (isinstance(channel, bool) or not isinstance(channel, numbers.Integral)
                or not 1 <= channel <= CHANNELS):
            raise ValueError("channel %r is not 1..%d" % (channel, CHANNELS))
    return [int(c) for c in channels]


def _flags(channels):
    flags = (ctypes.c_int16 * CHANNELS)()
    for channel in channels:
        flags[channel - 1] = 1
    return flags


_journal_lock = threading.Lock()
_journal_users = 0


class Module:
    """An open session on one ORVEX-2. Open it with Module.open(); close it
    with close() or a with block."""

    def __init__(self, session, resource, journal):
        """Use Module.open(); this wraps a session the driver opened."""
        self._session = session
        self._journal = journal
        #: The VISA resource name of the module.
        self.resource = resource

    @classmethod
    def open(cls, resource=None, visa=None, journal=True):
        """Open the module `resource` ("VXI0::24::INSTR"), or, when None, the
        one ORVEX-2 of the system (OrvexError when there is none or several,
        as orvexctl says). The module is not reset: it may be running what
        another program gave it.

        `visa` chooses the VISA library for this process, once: "sim" (the
        simulated VXI system installed with the driver), "system" or a
        library's path; None leaves the choice to the driver
        (ORVEX_VISA_LIBRARY, then the configuration files, as for the
        programs). A library that cannot be loaded raises OrvexError with
        the reason.

        With `journal` (the default, as orvexctl) the commands go to the
        command journal the panel keeps ($XDG_STATE_HOME/orvex/journal.jsonl).
        """
        libraries = _chosen_visa(visa)
        if resource is None:
            found = list()
            if not found:
                raise OrvexError(_driver.VI_ERROR_RSRC_NFOUND, "no ORVEX-2 module found")
            if len(found) > 1:
                names = ", ".join(m.resource for m in found)
                raise OrvexError(_driver.VI_ERROR_RSRC_NFOUND,
                                 "several ORVEX-2 modules found (%s): choose one" % names)
            resource = found[0].resource
        if not isinstance(resource, str) or not resource:
            raise ValueError("a resource is a VISA resource name, not %r" % (resource,))
        global _journal_users
        if journal:
            with _journal_lock:
                if _journal_users == 0:
                    libraries.driver.tlorvex_journal_open(None)
                _journal_users += 1
        session = _driver.ViSession(0)
        status = libraries.driver.tlorvex_init(resource.encode("cp1251"), _driver.VI_TRUE,
                                               _driver.VI_FALSE, ctypes.byref(session))
        if status < 0:
            text = _text(_driver.VI_NULL, status)
            cls._release_journal(journal)
            raise OrvexError(status, text)
        return cls(session.value, resource, journal)

    @staticmethod
    def _release_journal(journal):
        global _journal_users
        if not journal:
            return
        with _journal_lock:
            _journal_users -= 1
            if _journal_users == 0:
                _driver.libraries().driver.tlorvex_journal_close()

    @staticmethod
    def list(visa=None):
        """The ORVEX-2 modules of the VXI system (see orvex.list)."""
        return list(visa)

    def _open_session(self):
        if self._session is None:
            status = _driver.TLORVEX_ERROR_NOT_OPEN
            raise OrvexError(status, _text(_driver.VI_NULL, status))
        return self._session

    def _call(self, name, *args):
        session = self._open_session()
        _check(session, getattr(_driver.libraries().driver, name)(session, *args))

    def close(self):
        """Close the session (again: nothing). A failing close raises OrvexError."""
        if self._session is None:
            return
        session, self._session = self._session, None
        try:
            _check(_driver.VI_NULL, _driver.libraries().driver.tlorvex_close(session))
        finally:
            self._release_journal(self._journal)

    @property
    def closed(self):
        """True once the session is closed."""
        return self._session is None

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.close()
        return False

    def states(self):
        """The 24 channels' states, channel 1 first: a list of State."""
        raw = (ctypes.c_uint16 * CHANNELS)()
        self._call("tlorvex_state", raw)
        return [State(value) for value in raw]

    def _manual(self, channels, level):
        channels = _channel_list(channels)
        if len(channels) == 1:
            self._call("tlorvex_manual_cmd", channels[0], level)
        else:
            self._call("tlorvex_manual_group_cmd", level, _flags(channels))

    def on(self, channels):
        """Switch the channels on (a number or numbers, 1 to 24)."""
        self._manual(channels, 1)

    def off(self, channels):
        """Switch the channels off (a number or numbers, 1 to 24)."""
        self._manual(channels, 0)

    def pulse(self, channels, time):
        """Switch the channels on together for `time` seconds (a number or a
        text such as "1,5"; 0.001 to 16777.215 s in whole milliseconds)."""
        channels = _channel_list(channels)
        time = seconds(time)
        if len(channels) == 1:
            self._call("tlorvex_command", channels[0], time)
        else:
            self._call("tlorvex_group_command", time, _flags(channels))

    def program(self, times):
        """Give each channel its own time ({channel: seconds}) and start them
        together. Every channel and time is checked before anything is sent."""
        if not hasattr(times, "items"):
            raise TypeError("a program is a mapping {channel: seconds}, not %r" % (times,))
        checked = [(channel, seconds(time)) for channel, time in times.items()]
        channels = _channel_list([channel for channel, _ in checked])
        for channel, time in checked:
            self._call("tlorvex_set_cmd_time", channel, time)
        self._call("tlorvex_start", _flags(channels))

    def self_test(self):
        """Run the module's self-test: (result, message); result 0 is a pass."""
        result = ctypes.c_int16(-1)
        message = ctypes.create_string_buffer(256)
        self._call("tlorvex_self_test", ctypes.byref(result), message)
        return result.value, _cp1251(message.value)

    def reset(self):
        """Reset the module: every channel off, stored times cleared."""
        self._call("tlorvex_reset")

    def revision(self):
        """(driver revision, instrument revision), as str."""
        driver = ctypes.create_string_buffer(256)
        instrument = ctypes.create_string_buffer(256)
        self._call("tlorvex_revision_query", driver, instrument)
        return _cp1251(driver.value), _cp1251(instrument.value)

    def __repr__(self):
        return "<orvex.Module %s%s>" % (self.resource, " closed" if self.closed else "")
