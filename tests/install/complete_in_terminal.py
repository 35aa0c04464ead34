#!/usr/bin/env python3
"""Types `show <words>` into an interactive bash that has the velmora-convert completion for `show`, presses
Tab, then Enter, and prints the arguments `show` received, one a line: what bash itself made of the completed
line. Usage: complete_in_terminal.py <completion file> <words typed before Tab>"""
import os
import pty
import re
import select
import sys
import time

completion, typed = sys.argv[1], sys.argv[2]
pid, fd = pty.fork()
if pid == 0:
    os.execvp("bash", ["bash", "--norc", "--noprofile", "-i"])

setup = (
    "PS1= PS2=; bind 'set bell-style none'; source '%s'\n"
    "show() { printf '<%%s>\\n' \"$@\"; echo '<<done>>'; }; complete -F _velmora_convert show\n" % completion
)
os.write(fd, setup.encode())
os.write(fd, b"show " + typed.encode() + b"\t\n")

output = b""
deadline = time.time() + 30
while b"<<done>>\r\n" not in output and time.time() < deadline:
    ready, _, _ = select.select([fd], [], [], 0.2)
    if ready:
        try:
            output += os.read(fd, 4096)
        except OSError:
            break
os.write(fd, b"exit\n")
os.waitpid(pid, 0)

# Without the terminal's control sequences (bracketed paste on and off around each line read).
text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", output.decode(errors="replace"))
lines = text.replace("\r", "").split("\n")
if "<<done>>" not in lines:
    sys.exit("bash did not run the line; it showed: %r" % output)
# The terminal also echoes the typed line; the arguments are the lines printf wrote, in brackets.
for line in lines[: lines.index("<<done>>")]:
    if line.startswith("<") and line.endswith(">"):
        print(line[1:-1])
