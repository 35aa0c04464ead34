#!/usr/bin/env python3
# What addfile.exe costs to register a file that a large playlist already lists, run by hand:
#   bench/addfile_playlist_bench.py BUILD/program/addfile.exe [megabytes] [rounds]
# The library holds clip.mp4 and a playlist of `megabytes` (300 unless told) of other entries with clip.mp4
# last, so the whole playlist is read. The same video, named from another folder, is registered `rounds`
# times (3 unless told) under /usr/bin/time -v; each round must leave the playlist as it was. Prints the
# wall time and the largest resident size of each round. The playlist is read from the page cache: the
# figures are the program's own cost, not the disk's.
import os, re, shutil, subprocess, sys, tempfile

program = os.path.abspath(sys.argv[1])
megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 300
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3

work = tempfile.mkdtemp(prefix="addfile-bench-")
try:
    library = os.path.join(work, "library")
    os.makedirs(library)
    video = os.urandom(1 << 20)
    with open(os.path.join(library, "clip.mp4"), "wb") as f:
        f.write(video)
    os.makedirs(os.path.join(work, "out"))
    source = os.path.join(work, "out", "clip.mp4")
    with open(source, "wb") as f:
        f.write(video)

    playlist = os.path.join(library, "Velmora.m3u8")
    line = 0
    with open(playlist, "w") as f:
        f.write("#EXTM3U\n")
        while f.tell() < megabytes << 20:
            f.write("".join(f"holiday {n:09d}.mp4\n" for n in range(line, line + 100000)))
            line += 100000
        f.write("clip.mp4\n")
    size = os.path.getsize(playlist)
    print(f"playlist {size / (1 << 20):.0f} MB, {line + 1} entries; {program}")

    env = dict(os.environ, VELMORA_LIBRARY=library)
    for round in range(1, rounds + 1):
        run = subprocess.run(["/usr/bin/time", "-v", program, source], env=env, capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"round {round}: status {run.returncode}: {run.stderr}")
        if os.path.getsize(playlist) != size:
            sys.exit(f"round {round}: the playlist changed")
        wall = re.search(r"Elapsed \(wall clock\) time.*: (\S+)", run.stderr).group(1)
        rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1))
        print(f"round {round}: {wall} wall, {rss / 1024:.1f} MB resident at most")
finally:
    shutil.rmtree(work)
