"""The Python package against the simulated VXI system (ORVEX_VISA_LIBRARY
names it; ORVEX_SIM_PRIVATE gives each process a system of its own)."""

import json
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

import orvex

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "sim" / "examples"
RESOURCE = "VXI0::24::INSTR"


def run_python(code, **environment):
    """Runs `code` in a fresh interpreter (a system and a journal of its own)."""
    env = dict(os.environ, **environment)
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                          text=True, timeout=20)


class TimeRule(unittest.TestCase):
    def test_times_as_orvexctl_takes_them(self):
        for given, expected in (("1,5", 1.5), ("0.001", 0.001), (" 2.500 ", 2.5), (2, 2.0),
                                (0.25, 0.25), ("16777,215", 16777.215), ("16384", 16384.0)):
            with self.subTest(given=given):
                self.assertEqual(orvex.seconds(given), expected)

    def test_times_orvexctl_refuses(self):
        for given, words in (("0", "is not 0.001 to 16777.215"), ("-1", "is not 0.001"),
                             ("16777.216", "is not 0.001"), ("1e3", "is not 0.001"),
                             ("1,2,3", "is not 0.001"), ("", "is not 0.001"),
                             ("1.0005", "more than 3 decimals"), (0.0004, "is not 0.001"),
                             (float("nan"), "is not 0.001"),
                             ("16384,001", "the nearest that can are 16384.000 and 16384.002")):
            with self.subTest(given=given):
                with self.assertRaises(ValueError) as refused:
                    orvex.seconds(given)
                self.assertIn(words, str(refused.exception))
        with self.assertRaises(TypeError):
            orvex.seconds(True)


class OneModule(unittest.TestCase):
    def setUp(self):
        self.module = orvex.Module.open(journal=False)
        self.addCleanup(self.module.close)
        self.module.reset()

    def test_it_is_found_without_naming_it(self):
        self.assertEqual(self.module.resource, RESOURCE)
        found = orvex.list()
        self.assertEqual([m.resource for m in found], [RESOURCE])
        self.assertEqual((found[0].interface, found[0].slot, found[0].la, found[0].model),
                         ("VXI0", 5, 24, "ORVEX-2"))

    def test_commands_show_in_the_states(self):
        m = self.module
        m.on([1, 2])
        m.on(7)
        m.pulse([3, 4], "100,5")
        m.program({5: 100, 6: "200"})
        states = m.states()
        self.assertEqual(len(states), 24)
        self.assertTrue(all(isinstance(s, orvex.State) for s in states))
        on = {k + 1 for k, s in enumerate(states) if s is orvex.State.ON}
        self.assertEqual(on, {1, 2, 3, 4, 5, 6, 7})
        m.off([1, 2])
        m.off(7)
        states = m.states()
        self.assertEqual([states[0], states[1], states[6]], [orvex.State.OFF] * 3)
        m.reset()
        self.assertEqual(m.states(), [orvex.State.OFF] * 24)

    def test_self_test_and_revision_are_texts(self):
        result, message = self.module.self_test()
        self.assertEqual(result, 0)
        self.assertIsInstance(message, str)
        driver, instrument = self.module.revision()
        self.assertIsInstance(driver, str)
        self.assertTrue(driver and instrument)

    def test_bad_arguments_are_refused_before_anything_is_sent(self):
        m = self.module
        with self.assertRaises(TypeError):
            m.on(True)
        for call in (lambda: m.on(25), lambda: m.on([]), lambda: m.off([0]), lambda: m.on([2, 2.5]),
                     lambda: m.pulse(3, "0"), lambda: m.pulse(3, "1.0005"),
                     lambda: m.program({3: 1, 25: 1}), lambda: m.program({3: 1, 4: "x"})):
            with self.assertRaises(ValueError):
                call()
        self.assertEqual(m.states(), [orvex.State.OFF] * 24)

    def test_a_closed_module_raises_the_drivers_failure(self):
        with orvex.Module.open(RESOURCE, journal=False) as other:
            pass
        self.assertTrue(other.closed)
        with self.assertRaises(orvex.OrvexError) as failure:
            other.states()
        self.assertLess(failure.exception.status, 0)
        self.assertEqual(failure.exception.text, "Сеанс модуля не открыт")
        other.close()  # again: nothing


class Failures(unittest.TestCase):
    def test_an_unknown_resource_raises_one_exception_with_the_drivers_text(self):
        with self.assertRaises(orvex.OrvexError) as failure:
            orvex.Module.open("VXI0::99::INSTR", journal=False)
        error = failure.exception
        self.assertLess(error.status, 0)
        self.assertIsInstance(error.text, str)
        self.assertRegex(error.text, "[а-яА-Я]")  # the driver's own, Russian, text
        self.assertEqual(str(error), error.text)

    def test_systems_with_no_or_several_modules(self):
        for system, words in (("no-instruments.yaml", "no ORVEX-2 module found"),
                              ("three-orvex2-two-mainframes.yaml",
                               "several ORVEX-2 modules found (")):
            with self.subTest(system=system):
                done = run_python(
                    "import orvex\n"
                    "try:\n"
                    "    orvex.Module.open(journal=False)\n"
                    "except orvex.OrvexError as e:\n"
                    "    print(e.text)\n",
                    ORVEX_SIM_SYSTEM=str(EXAMPLES / system))
                self.assertIn(words, done.stdout, done.stderr)

    def test_a_faulty_channel_reads_as_fault_and_a_failing_close_raises(self):
        done = run_python("import orvex\n"
                          "with orvex.Module.open('VXI0::24::INSTR', journal=False) as m:\n"
                          "    print([k + 1 for k, s in enumerate(m.states())"
                          " if s is orvex.State.FAULT])\n"
                          "m = orvex.Module.open('VXI0::40::INSTR', journal=False)\n"
                          "try:\n"
                          "    m.close()\n"
                          "except orvex.OrvexError as e:\n"
                          "    print(e.status < 0, m.closed)\n",
                          ORVEX_SIM_SYSTEM=str(EXAMPLES / "faulty-system.yaml"))
        self.assertEqual(done.stdout.split("\n")[:2], ["[3, 17]", "True True"], done.stderr)


class VisaChoice(unittest.TestCase):
    def test_the_library_chosen_is_told(self):
        chosen = orvex.visa_library()
        self.assertEqual(chosen.path, os.environ["ORVEX_VISA_LIBRARY"])
        self.assertTrue(chosen.simulator)
        with self.assertRaises(ValueError):
            orvex.visa_library("system")

    def test_a_library_that_cannot_be_loaded_is_named_and_the_environment_kept(self):
        done = run_python("import os, orvex\n"
                          "try:\n"
                          "    orvex.Module.open(visa='/nonexistent/libvisa.so')\n"
                          "except orvex.OrvexError as e:\n"
                          "    print(e.status < 0, e.text)\n"
                          "print(os.environ.get('ORVEX_VISA_LIBRARY'))\n",
                          ORVEX_VISA_LIBRARY="sim")
        lines = done.stdout.splitlines()
        self.assertEqual(len(lines), 2, done.stdout + done.stderr)
        self.assertTrue(lines[0].startswith("True VISA: "), lines[0])
        self.assertIn("/nonexistent/libvisa.so", lines[0])
        self.assertEqual(lines[1], "sim")


class Journal(unittest.TestCase):
    def test_commands_are_journaled_as_orvexctl_journals_them(self):
        with tempfile.TemporaryDirectory() as state:
            done = run_python("import orvex\n"
                              "with orvex.Module.open() as m:\n"
                              "    m.on(3)\n"
                              "    m.pulse([4, 5], '1,5')\n"
                              "with orvex.Module.open(journal=False) as m:\n"
                              "    m.off(3)\n",
                              XDG_STATE_HOME=state)
            self.assertEqual(done.returncode, 0, done.stderr)
            journal = pathlib.Path(state) / "orvex" / "journal.jsonl"
            entries = [json.loads(line) for line in journal.read_text("utf-8").splitlines()]
        kinds = [(e["kind"], e.get("channels")) for e in entries]
        self.assertEqual(kinds, [("init", None), ("manual_cmd", [3]),
                                 ("group_command", [4, 5]), ("close", None)])
        self.assertEqual(entries[2]["times"], [1.5])
        self.assertTrue(all(e["resource"] == RESOURCE for e in entries))


class Documented(unittest.TestCase):
    def test_every_public_name_has_a_docstring(self):
        for name in orvex.__all__:
            value = getattr(orvex, name)
            if callable(value):
                with self.subTest(name=name):
                    self.assertTrue(value.__doc__)
        for cls in (orvex.Module, orvex.OrvexError, orvex.FoundModule, orvex.State):
            for attribute, value in vars(cls).items():
                if attribute.startswith("_") or not callable(getattr(value, "__func__", value)):
                    continue
                with self.subTest(name=cls.__name__ + "." + attribute):
                    self.assertTrue(getattr(value, "__doc__", None))


if __name__ == "__main__":
    unittest.main()
