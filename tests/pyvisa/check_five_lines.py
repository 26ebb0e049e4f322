"""Runs the five-line script as a user runs it and checks all it does: the
line it prints, nothing on stderr, exit status 0 (PyVISA's close and its
exit handler included)."""
import os
import subprocess
import sys

script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "five_lines.py")
run = subprocess.run([sys.executable, script, os.environ["ORVEX_TEST_VISASIM"]],
                     capture_output=True, text=True, timeout=10)
print(run.stdout, end="")
print(run.stderr, end="", file=sys.stderr)
ok = run.returncode == 0 and run.stdout == "ORVEX-2 4\n" and run.stderr == ""
if not ok:
    print("five_lines.py: exit %d, expected exit 0 and 'ORVEX-2 4' alone" % run.returncode,
          file=sys.stderr)
sys.exit(0 if ok else 1)
