"""PyVISA's Resource API on the ORVEX-2 as engineers write it: open, memory
access, attributes, events, locks, close."""
import unittest

import pyvisa
from pyvisa import constants

import bench


# The simulator stays loaded for the whole process, so its system is the module's.
SYSTEM = None


def setUpModule():
    global SYSTEM
    SYSTEM = bench.SharedSystem()


def tearDownModule():
    SYSTEM.remove()


class ResourceApi(unittest.TestCase):
    def setUp(self):
        self.rm = pyvisa.ResourceManager(bench.VISASIM)
        with self.rm.open_resource(bench.ORVEX) as inst:
            bench.reset(inst)

    def tearDown(self):
        self.rm.close()

    def test_open_use_and_close_in_a_with_block(self):
        self.assertIn(bench.ORVEX, self.rm.list_resources())
        with self.rm.open_resource(bench.ORVEX) as inst:
            self.assertEqual(inst.manufacturer_name, "ORVEX")
            self.assertEqual(inst.model_name, "ORVEX-2")
            self.assertEqual(inst.get_visa_attribute(constants.VI_ATTR_MODEL_CODE), 0x107)
            self.assertEqual(inst.get_visa_attribute(constants.VI_ATTR_VXI_LA), 24)
            self.assertEqual(inst.read_memory(bench.A16, bench.REG_FIRMWARE, 16), 0x0102)
            bench.switch(inst, 3, 1)
            self.assertEqual(inst.read_memory(bench.A16, bench.REG_CMD_STATUS, 16), 0)
            session, lib = inst.session, self.rm.visalib
            # The same registers by the low-level calls.
            lib.out_16(session, bench.A16, bench.REG_CHANNEL, 5)
            self.assertEqual(lib.in_16(session, bench.A16, bench.REG_CHANNEL)[0], 5)
            self.assertEqual(lib.in_16(session, bench.A16, bench.REG_OUTPUT_LOW)[0], 1 << 2)
        # Closed by the with block; the handle is gone.
        with self.assertRaises(pyvisa.errors.VisaIOError) as caught:
            self.rm.visalib.in_16(session, bench.A16, bench.REG_OUTPUT_LOW)
        self.assertEqual(caught.exception.error_code, constants.StatusCode.error_invalid_object)

    def test_the_time_out_is_a_session_attribute(self):
        inst = self.rm.open_resource(bench.ORVEX)
        self.assertEqual(inst.timeout, 2000)
        inst.timeout = 250
        self.assertEqual(inst.timeout, 250)
        self.assertEqual(inst.get_visa_attribute(constants.VI_ATTR_TMO_VALUE), 250)
        inst.close()

    def test_events_of_a_vxi_instrument(self):
        inst = self.rm.open_resource(bench.ORVEX)
        lib, vi = self.rm.visalib, inst.session
        sigp, queue = constants.EventType.vxi_signal_interrupt, constants.EventMechanism.queue
        self.assertEqual(lib.disable_event(vi, sigp, queue),
                         constants.StatusCode.success_event_already_disabled)
        inst.enable_event(sigp, queue)
        self.assertEqual(lib.enable_event(vi, sigp, queue),
                         constants.StatusCode.success_event_already_enabled)
        # Nothing is ever raised: the wait times out, the queue is empty.
        response = inst.wait_on_event(sigp, 20, capture_timeout=True)
        self.assertTrue(response.timed_out)
        self.assertEqual(lib.discard_events(vi, sigp, queue),
                         constants.StatusCode.success_queue_already_empty)
        self.assertEqual(lib.disable_event(vi, sigp, queue), constants.StatusCode.success)
        with self.assertRaises(pyvisa.errors.VisaIOError) as caught:
            inst.wait_on_event(sigp, 0)
        self.assertEqual(caught.exception.error_code,
                         constants.StatusCode.error_not_enabled)
        # A backplane's events are not an instrument's.
        with self.assertRaises(pyvisa.errors.VisaIOError) as caught:
            inst.enable_event(constants.EventType.vxi_vme_sysreset, queue)
        self.assertEqual(caught.exception.error_code, constants.StatusCode.error_invalid_event)
        inst.close()

    def test_locks_nest_and_a_shared_lock_admits_its_key(self):
        owner = self.rm.open_resource(bench.ORVEX)
        other = self.rm.open_resource(bench.ORVEX)
        lock_state = constants.VI_ATTR_RSRC_LOCK_STATE
        owner.lock_excl()
        self.assertEqual(other.get_visa_attribute(lock_state), constants.AccessModes.exclusive_lock)
        other.timeout = 0
        with self.assertRaises(pyvisa.errors.VisaIOError) as caught:
            other.read_memory(bench.A16, bench.REG_OUTPUT_LOW, 16)
        self.assertEqual(caught.exception.error_code, constants.StatusCode.error_resource_locked)
        self.assertEqual(owner.read_memory(bench.A16, bench.REG_OUTPUT_LOW, 16), 0)
        owner.unlock()
        self.assertEqual(other.read_memory(bench.A16, bench.REG_OUTPUT_LOW, 16), 0)

        key = owner.lock(requested_key="bench-7")
        self.assertEqual(key, b"bench-7")
        self.assertEqual(other.get_visa_attribute(lock_state), constants.AccessModes.shared_lock)
        with self.assertRaises(pyvisa.errors.VisaIOError):
            other.read_memory(bench.A16, bench.REG_OUTPUT_LOW, 16)
        with self.assertRaises(pyvisa.errors.VisaIOError) as caught:
            other.lock(timeout=0, requested_key="another key")
        self.assertEqual(caught.exception.error_code,
                         constants.StatusCode.error_invalid_access_key)
        self.assertEqual(other.lock(timeout=0, requested_key=key.decode()), key)
        self.assertEqual(other.read_memory(bench.A16, bench.REG_OUTPUT_LOW, 16), 0)
        other.unlock()
        owner.unlock()
        with self.assertRaises(pyvisa.errors.VisaIOError) as caught:
            owner.unlock()
        self.assertEqual(caught.exception.error_code,
                         constants.StatusCode.error_session_not_locked)
        self.assertEqual(other.get_visa_attribute(lock_state), constants.AccessModes.no_lock)
        other.close()
        owner.close()


if __name__ == "__main__":
    unittest.main()
