"""The driver library libtlorvex and the VISA binding, loaded with ctypes.

Both live in the program's private folder, lib/orvex/, found from this
package's own place: PREFIX/lib/python3*/dist-packages/orvex/ once installed,
and the same layout in the build tree.
"""

import ctypes
import os
import pathlib
import threading

TLORVEX_ABI_VERSION = 1
CHANNELS = 24
UTF8_MESSAGE_SIZE = 768

VI_SUCCESS = 0
VI_NULL = 0
VI_TRUE = 1
VI_FALSE = 0
VI_TMO_IMMEDIATE = 0
VI_NO_LOCK = 0
VI_ERROR_RSRC_NFOUND = -1073807343
TLORVEX_ERROR_NOT_OPEN = -1074001663
VI_ATTR_SLOT = 0x3FFF00E8
VI_ATTR_VXI_LA = 0x3FFF00D5
VI_ATTR_MAINFRAME_LA = 0x3FFF0070
VI_ATTR_MODEL_CODE = 0x3FFF00DF
VI_ATTR_MODEL_NAME = 0xBFFF0077

ViSession = ctypes.c_uint32
ViStatus = ctypes.c_int32


def library_folder():
    """The folder of the driver's library: lib/orvex/ beside this package's tree."""
    here = pathlib.Path(__file__).resolve().parent        # .../lib/python3*/dist-packages/orvex
    return here.parent.parent.parent / "orvex"            # .../lib/orvex


_lock = threading.Lock()
_loaded = None
_visa_chosen = None


class _Libraries:
    def __init__(self, folder):
        # The binding first, from its own folder, so the driver finds it loaded.
        self.visa = ctypes.CDLL(str(folder / "libvisabind.so"))
        self.driver = ctypes.CDLL(str(folder / ("libtlorvex.so.%d" % TLORVEX_ABI_VERSION)))
        d, v = self.driver, self.visa
        s = ViStatus
        for name, args in (
                ("tlorvex_init", [ctypes.c_char_p, ctypes.c_uint16, ctypes.c_uint16,
                                  ctypes.POINTER(ViSession)]),
                ("tlorvex_close", [ViSession]),
                ("tlorvex_reset", [ViSession]),
                ("tlorvex_self_test", [ViSession, ctypes.POINTER(ctypes.c_int16), ctypes.c_char_p]),
                ("tlorvex_revision_query", [ViSession, ctypes.c_char_p, ctypes.c_char_p]),
                ("tlorvex_error_message_utf8", [ViSession, ViStatus, ctypes.c_char_p,
                                                ctypes.c_size_t]),
                ("tlorvex_set_cmd_time", [ViSession, ctypes.c_int16, ctypes.c_double]),
                ("tlorvex_start", [ViSession, ctypes.POINTER(ctypes.c_int16)]),
                ("tlorvex_command", [ViSession, ctypes.c_int16, ctypes.c_double]),
                ("tlorvex_group_command", [ViSession, ctypes.c_double,
                                           ctypes.POINTER(ctypes.c_int16)]),
                ("tlorvex_manual_cmd", [ViSession, ctypes.c_int16, ctypes.c_int16]),
                ("tlorvex_manual_group_cmd", [ViSession, ctypes.c_int16,
                                              ctypes.POINTER(ctypes.c_int16)]),
                ("tlorvex_state", [ViSession, ctypes.POINTER(ctypes.c_uint16)]),
                ("tlorvex_journal_open", [ctypes.c_char_p]),
                ("tlorvex_journal_close", []),
        ):
            function = getattr(d, name)
            function.argtypes = args
            function.restype = s
        d.tlorvex_journal_status.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
        d.tlorvex_journal_status.restype = ctypes.c_int
        v.viOpenDefaultRM.argtypes = [ctypes.POINTER(ViSession)]
        v.viFindRsrc.argtypes = [ViSession, ctypes.c_char_p, ctypes.POINTER(ctypes.c_uint32),
                                 ctypes.POINTER(ctypes.c_uint32), ctypes.c_char_p]
        v.viFindNext.argtypes = [ctypes.c_uint32, ctypes.c_char_p]
        v.viOpen.argtypes = [ViSession, ctypes.c_char_p, ctypes.c_uint32, ctypes.c_uint32,
                             ctypes.POINTER(ViSession)]
        v.viClose.argtypes = [ctypes.c_uint32]
        v.viGetAttribute.argtypes = [ctypes.c_uint32, ctypes.c_uint32, ctypes.c_void_p]
        v.visaBindingLoad.argtypes = []
        v.visaBindingLoad.restype = s
        for name in ("visaBindingLibraryPath", "visaBindingProblem"):
            getattr(v, name).argtypes = []
            getattr(v, name).restype = ctypes.c_char_p
        v.visaBindingUsesSimulator.argtypes = []
        v.visaBindingUsesSimulator.restype = ctypes.c_int
        for name in ("viOpenDefaultRM", "viFindRsrc", "viFindNext", "viOpen", "viClose",
                     "viGetAttribute"):
            getattr(v, name).restype = s


def libraries(visa=None):
    """The loaded libraries, loading them on first use with the VISA library
    `visa` ("sim", "system" or a library's path; None: the driver's own
    choice, from ORVEX_VISA_LIBRARY or the configuration files). The choice
    is made once per process; another one later raises ValueError."""
    global _loaded, _visa_chosen
    with _lock:
        if visa is not None:
            if not isinstance(visa, (str, os.PathLike)):
                raise TypeError("visa is 'sim', 'system' or a library's path, not %r" % (visa,))
            visa = os.fspath(visa)
            if not visa:
                raise ValueError("visa is 'sim', 'system' or a library's path, not ''")
        if _loaded is None:
            # The binding makes the programs' choice at its first call, from
            # ORVEX_VISA_LIBRARY among others: it is given `visa` there for
            # that call only, so the environment is left as it was.
            before = os.environ.get("ORVEX_VISA_LIBRARY")
            if visa is not None:
                os.environ["ORVEX_VISA_LIBRARY"] = visa
            try:
                loaded = _Libraries(library_folder())
                loaded.load_status = loaded.visa.visaBindingLoad()
            finally:
                if visa is not None:
                    if before is None:
                        del os.environ["ORVEX_VISA_LIBRARY"]
                    else:
                        os.environ["ORVEX_VISA_LIBRARY"] = before
            _loaded = loaded
            _visa_chosen = visa
        elif visa is not None and visa != _visa_chosen:
            raise ValueError("this process chose its VISA library already (%s); "
                             "another cannot be chosen" % (_visa_chosen or "the driver's choice"))
        return _loaded
