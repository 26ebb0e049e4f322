"""Two programs on one module: a lock one process holds keeps another off
until it lets go or ends, and PyVISA and orvexctl see each other's commands."""
import locale
import os
import signal
import unittest

import pyvisa
from pyvisa import constants

import bench

# Another process: opens the module, takes an exclusive lock, says so, then
# obeys one line of stdin: "unlock" lets go and waits for the end of stdin,
# "die" ends the process by SIGKILL with the lock held.
HOLDER = r"""
import os, signal, sys, pyvisa
rm = pyvisa.ResourceManager(sys.argv[1])
inst = rm.open_resource(sys.argv[2])
inst.lock_excl()
print("locked", flush=True)
order = sys.stdin.readline().strip()
if order == "die":
    os.kill(os.getpid(), signal.SIGKILL)
inst.unlock()
print("unlocked", flush=True)
sys.stdin.read()
"""

SYSTEM = None


def setUpModule():
    global SYSTEM
    SYSTEM = bench.SharedSystem()


def tearDownModule():
    SYSTEM.remove()


class BetweenProcesses(unittest.TestCase):
    def setUp(self):
        self.rm = pyvisa.ResourceManager(bench.VISASIM)
        self.inst = self.rm.open_resource(bench.ORVEX)
        bench.reset(self.inst)
        self.holder = None

    def tearDown(self):
        if self.holder is not None and self.holder.poll() is None:
            self.holder.kill()
            self.holder.communicate(timeout=bench.CHILD_BOUND_S)
        self.inst.close()
        self.rm.close()

    def start_holder(self):
        self.holder = SYSTEM.python(HOLDER, bench.VISASIM, bench.ORVEX)
        self.assertEqual(self.holder.stdout.readline(), "locked\n", self.holder.stderr.read()
                         if self.holder.poll() is not None else "")

    def assert_locked_out(self):
        self.inst.timeout = 100
        with self.assertRaises(pyvisa.errors.VisaIOError) as caught:
            self.inst.read_memory(bench.A16, bench.REG_OUTPUT_LOW, 16)
        self.assertEqual(caught.exception.error_code, constants.StatusCode.error_resource_locked)
        with self.assertRaises(pyvisa.errors.VisaIOError) as caught:
            self.inst.lock_excl(timeout=0)
        self.assertEqual(caught.exception.error_code, constants.StatusCode.error_resource_locked)
        self.assertEqual(self.inst.get_visa_attribute(constants.VI_ATTR_RSRC_LOCK_STATE),
                         constants.AccessModes.exclusive_lock)

    def test_a_lock_keeps_the_others_off_until_it_is_let_go(self):
        self.start_holder()
        self.assert_locked_out()
        self.holder.stdin.write("unlock\n")
        self.holder.stdin.flush()
        self.assertEqual(self.holder.stdout.readline(), "unlocked\n")
        self.assertEqual(self.inst.read_memory(bench.A16, bench.REG_OUTPUT_LOW, 16), 0)
        self.inst.lock_excl(timeout=0)
        self.inst.unlock()

    def test_a_process_that_dies_lets_go_of_its_locks(self):
        self.start_holder()
        self.assert_locked_out()
        self.holder.stdin.write("die\n")
        self.holder.stdin.flush()
        self.holder.communicate(timeout=bench.CHILD_BOUND_S)
        self.assertEqual(self.holder.returncode, -signal.SIGKILL)
        self.assertEqual(self.inst.read_memory(bench.A16, bench.REG_OUTPUT_LOW, 16), 0)
        self.assertEqual(self.inst.get_visa_attribute(constants.VI_ATTR_RSRC_LOCK_STATE),
                         constants.AccessModes.no_lock)


class WithOrvexctl(unittest.TestCase):
    """orvexctl, on the driver, and PyVISA, on VISA itself, on one module."""

    def setUp(self):
        self.rm = pyvisa.ResourceManager(bench.VISASIM)
        self.inst = self.rm.open_resource(bench.ORVEX)
        bench.reset(self.inst)

    def tearDown(self):
        self.inst.close()
        self.rm.close()

    def orvexctl(self, *args):
        return SYSTEM.run([os.environ["ORVEX_TEST_ORVEXCTL"], "--visa=sim", *args])

    def test_each_sees_the_others_commands(self):
        done = self.orvexctl("on", "3")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.inst.read_memory(bench.A16, bench.REG_OUTPUT_LOW, 16), 1 << 2)

        bench.switch(self.inst, 7, 1)
        state = self.orvexctl("state")
        self.assertEqual(state.returncode, 0, state.stderr)
        on = [line.split()[0] for line in state.stdout.splitlines() if line.split()[1:] == ["on"]]
        self.assertEqual(on, ["3", "7"])

    def test_a_module_locked_by_pyvisa_is_reported_by_orvexctl(self):
        self.inst.lock_excl()
        try:
            refused = self.orvexctl("state")
        finally:
            self.inst.unlock()
        self.assertEqual(refused.returncode, 1)
        self.assertEqual(refused.stdout, "")
        # orvexctl writes Russian on a UTF-8 terminal, a transliteration elsewhere.
        try:
            locale.setlocale(locale.LC_ALL, "")
            utf8 = locale.nl_langinfo(locale.CODESET) == "UTF-8"
        except locale.Error:
            utf8 = False
        self.assertIn("Ресурс заблокирован другим сеансом" if utf8
                      else "Resurs zablokirovan drugim seansom", refused.stderr)
        self.assertIn("locked exclusively by process %d" % os.getpid(), refused.stderr)
        self.assertEqual(self.orvexctl("state").returncode, 0)


if __name__ == "__main__":
    unittest.main()
