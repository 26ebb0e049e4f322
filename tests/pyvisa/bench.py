"""What the PyVISA tests share: a simulated system of the test's own (a
runtime folder made for it and removed after it), the built simulator loaded
by PyVISA's ctypes back end, and the ORVEX-2's registers by name."""
import os
import shutil
import subprocess
import sys
import tempfile

import pyvisa

VISASIM = os.environ["ORVEX_TEST_VISASIM"]
ORVEX = "VXI0::24::INSTR"
A16 = pyvisa.constants.VI_A16_SPACE

# Registers and commands of the module (driver/protocol.h).
REG_FIRMWARE, REG_COMMAND, REG_CMD_STATUS, REG_CHANNEL = 0x08, 0x0A, 0x0C, 0x0E
REG_LEVEL, REG_OUTPUT_LOW = 0x18, 0x1A
REG_CONTROL, CONTROL_RESET = 0x04, 0x0001
CMD_MANUAL = 0x05

# Every process a test starts ends within this many seconds, or the test fails.
CHILD_BOUND_S = 10


class SharedSystem:
    """A runtime folder of the test's own, so its system is no one else's."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="orvex-pyvisa-")
        self.runtime = os.path.join(self.folder, "run")
        os.mkdir(self.runtime, 0o700)
        self.env = dict(os.environ)
        self.env.update(XDG_RUNTIME_DIR=self.runtime, HOME=self.folder,
                        XDG_CONFIG_HOME=os.path.join(self.folder, "config"),
                        XDG_STATE_HOME=os.path.join(self.folder, "state"))
        for name in ("ORVEX_SIM_PRIVATE", "ORVEX_SIM_TRACE", "ORVEX_SIM_SYSTEM"):
            self.env.pop(name, None)
        # This process loads the simulator too: it reads its environment then.
        os.environ.clear()
        os.environ.update(self.env)

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def python(self, code, *args):
        """Starts another Python process on the same system."""
        return subprocess.Popen([sys.executable, "-c", code, *args], env=self.env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def run(self, args):
        return subprocess.run(args, env=self.env, capture_output=True, text=True,
                              timeout=CHILD_BOUND_S)


def switch(inst, channel, level):
    """A manual command: one channel on (1) or off (0)."""
    inst.write_memory(A16, REG_CHANNEL, channel, 16)
    inst.write_memory(A16, REG_LEVEL, level, 16)
    inst.write_memory(A16, REG_COMMAND, CMD_MANUAL, 16)


def reset(inst):
    """Every output off, as at power-up."""
    inst.write_memory(A16, REG_CONTROL, CONTROL_RESET, 16)
