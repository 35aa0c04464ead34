#!/usr/bin/env python3
# What the encoder adapter (ffmpeg.exe) costs on short clips beyond the ffmpeg call it makes, run by hand:
#   bench/overhead_bench.py BUILD/program/ffmpeg.exe [rounds]
# Clips of 1-3 s cut from the example videos of Debian's opencv-doc in the codecs people have (MPEG-4 Visual
# and MJPEG in AVI, H.264 in MP4, MPEG-2 flagged interlaced, VP9 in WebM) go through two presets. Each is
# converted by the adapter and by the bare ffmpeg call the adapter prints for it (VELMORA_ADAPTER_PRINT=1),
# alternating, `rounds` times; a clip's ratio is adapter / bare of its best round. Wall clock and CPU time
# (user + system of the processes started) are both shown: on a shared machine the CPU time is the steadier.
# Each clip is also converted as a run converts it: the adapter given the run's probe of the clip (made by
# one velmora-probe over the whole folder, whose CPU time is shared out among the clips), not probing it itself.
# Last, the whole folder goes through velmora-convert (beside the adapter) in one run, against the bare
# ffmpeg calls its --dry-run prints: what a user pays for the probes, field checks, checks and names of a
# real run.
import os, re, resource, shlex, shutil, statistics, subprocess, sys, tempfile, time

EXAMPLES = "/usr/share/doc/opencv-doc/examples/data"
WORK = os.environ.get("OVERHEAD_BENCH_DIR") or tempfile.mkdtemp(prefix="overhead-bench-")
os.makedirs(WORK, exist_ok=True)

CODECS = {
    "mpeg4.avi": ["-c:v", "mpeg4", "-q:v", "3", "-c:a", "mp3"],
    "mjpeg.avi": ["-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"],
    "h264.mp4": ["-c:v", "libx264", "-crf", "20", "-c:a", "aac"],
    "mpeg2.mpg": ["-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-q:v", "3", "-c:a", "mp2"],
    "vp9.webm": ["-c:v", "libvpx-vp9", "-crf", "32", "-b:v", "0", "-deadline", "realtime", "-c:a", "libopus"],
}
# name, frame, aspect, codec, fps, video kbit/s (profile.txt's)
PRESETS = [("QVGA", "320x240", "4:3", "libx264", 30, 640), ("VGA", "640x480", "4:3", "libx264", 30, 1500)]


def clips():
    made = []
    for source, starts in (("Megamind.avi", (1, 4, 7)), ("vtest.avi", (5, 30, 60))):
        for start, seconds in zip(starts, (1, 2, 3)):
            for suffix, options in CODECS.items():
                out = os.path.join(WORK, f"{source[:-4]}-{start}-{seconds}s-{suffix}")
                if not os.path.exists(out):
                    audio = [] if source == "Megamind.avi" else ["-f", "lavfi", "-i", f"sine=duration={seconds}"]
                    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", str(start), "-i", f"{EXAMPLES}/{source}", *audio,
                                    "-t", str(seconds), "-map", "0:v", "-map", "0:a" if not audio else "1:a", *options, out], check=True)
                made.append(out)
    return made


def printed_call(line):
    """A call the program printed: its words, and the input it reads on a descriptor of its own ("7<file",
    as a shell opens it) or None."""
    words = shlex.split(line)
    handed = re.fullmatch(r"(\d+)<(.+)", words[-1])
    return (words[:-1], (int(handed[1]), handed[2])) if handed else (words, None)


def timed(args, env=None):
    args, handed = args if isinstance(args, tuple) else (args, None)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    if handed:
        opened = os.open(handed[1], os.O_RDONLY)
        os.dup2(opened, handed[0], inheritable=True)
        os.close(opened)
    try:
        subprocess.run(args, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       pass_fds=(handed[0],) if handed else ())
    finally:
        if handed:
            os.close(handed[0])
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def probe_answers(probe, made):
    """velmora-probe's answer for each clip, from one start over all of them, and that start's CPU time."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    output = subprocess.run([probe, *made], check=True, capture_output=True).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    answers = []
    while output:
        length, _, output = output.partition(b"\n")
        answers.append(output[:int(length)].decode())
        output = output[int(length):]
    return dict(zip(made, answers)), (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def run_record(clip, answer):
    """The record a run hands the adapter (VELMORA_SOURCE_PROBE), as SourceRecord writes it: the clip's path, its
    file's identity and times, and the probe's answer, each part as "<name> <length>" and that many bytes."""
    st = os.stat(clip)
    file = (f"device={st.st_dev} inode={st.st_ino} size={st.st_size} mtime={st.st_mtime_ns // 10**9} "
            f"mtime-ns={st.st_mtime_ns % 10**9} ctime={st.st_ctime_ns // 10**9} ctime-ns={st.st_ctime_ns % 10**9}")
    text = "velmora-source-record\n"
    for name, value in (("path", clip), ("file", file), ("probe", answer)):
        text += f"{name} {len(value.encode())}\n{value}\n"
    return text


def folder_run(program, made, rounds):
    """The folder in one velmora-convert run against its bare calls, run in turn: bare, run, bare, run, ...,
    bare. The machine's speed drifts over minutes, so each run is set against the mean of the bare blocks
    on either side of it, and the median of those ratios is the figure."""
    out = os.path.join(WORK, "folder-out")
    printed = subprocess.run([program, "--dry-run", "-o", out, *made], check=True, capture_output=True, text=True).stdout
    calls = [printed_call(line) for line in printed.splitlines() if line.strip()]

    def bare():
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        times = [timed(call) for call in calls]
        return sum(t[0] for t in times), sum(t[1] for t in times)

    def run():
        shutil.rmtree(out, ignore_errors=True)
        return timed([program, "-q", "-o", out, *made])

    bares, runs = [bare()], []
    for _ in range(rounds):
        runs.append(run())
        bares.append(bare())
    ratios = [[r[k] / ((before[k] + after[k]) / 2) for r, before, after in zip(runs, bares, bares[1:])] for k in (0, 1)]
    print(f"velmora-convert over the {len(made)} clips in one run (preset 1), {rounds} runs between bare blocks: median wall ratio "
          f"{statistics.median(ratios[0]):.3f}, median CPU ratio {statistics.median(ratios[1]):.3f} "
          f"(CPU ratios {', '.join(f'{r:.3f}' for r in ratios[1])}; runs {', '.join(f'{r[1]:.2f}' for r in runs)} s, "
          f"bare blocks {', '.join(f'{b[1]:.2f}' for b in bares)} s)")


def main():
    adapter = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    rows = []
    made = clips()
    answers, probe_cpu = probe_answers(os.path.join(os.path.dirname(adapter), "velmora-probe"), made)
    share = probe_cpu / len(made)
    for clip in made:
        for name, size, aspect, codec, fps, kbps in PRESETS:
            out = os.path.join(WORK, "out.mp4")
            line = ["-i", clip, "-y", "-flags", "bitexact", "-s", size, "-aspect", aspect, "-vcodec", codec, "-b", f"{kbps}k", "-r",
                    str(fps), "-acodec", "libfaac", "-ab", "128k", "-ar", "44100", out]
            printed = subprocess.run([adapter, *line], check=True, capture_output=True, text=True,
                                     env=dict(os.environ, VELMORA_ADAPTER_PRINT="1")).stdout
            bare = printed_call(printed)
            in_run = dict(os.environ, VELMORA_SOURCE_PROBE=run_record(clip, answers[clip]))
            best_adapter, best_bare, best_in_run = (1e9, 1e9), (1e9, 1e9), (1e9, 1e9)
            for _ in range(rounds):
                best_adapter = min(best_adapter, timed([adapter, *line]))
                best_bare = min(best_bare, timed(bare))
                best_in_run = min(best_in_run, timed([adapter, *line], in_run))
            rows.append((os.path.basename(clip), name, best_adapter, best_bare, best_in_run[1] + share))
    print("| clip | preset | adapter wall s | bare wall s | wall ratio | adapter CPU s | bare CPU s | CPU ratio | in a run: CPU s | ratio |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for clip, name, (aw, ac), (bw, bc), rc in rows:
        print(f"| {clip} | {name} | {aw:.2f} | {bw:.2f} | {aw / bw:.2f} | {ac:.2f} | {bc:.2f} | {ac / bc:.2f} | {rc:.2f} | {rc / bc:.2f} |")
    walls = [a[0] / b[0] for _, _, a, b, _ in rows]
    cpus = [a[1] / b[1] for _, _, a, b, _ in rows]
    in_runs = [r / b[1] for _, _, _, b, r in rows]
    print()
    print(f"{len(rows)} conversions, each alone: median wall ratio {statistics.median(walls):.3f}, median CPU ratio {statistics.median(cpus):.3f}; "
          f"all of them: wall {sum(a[0] for _, _, a, _, _ in rows) / sum(b[0] for _, _, _, b, _ in rows):.3f}, "
          f"CPU {sum(a[1] for _, _, a, _, _ in rows) / sum(b[1] for _, _, _, b, _ in rows):.3f}")
    print(f"as in a run (velmora-probe {probe_cpu:.2f} s CPU for the {len(made)} clips): median CPU ratio {statistics.median(in_runs):.3f}")
    for suffix in CODECS:
        alone = [a[1] / b[1] for clip, _, a, b, _ in rows if clip.endswith(suffix)]
        run = [r / b[1] for clip, _, _, b, r in rows if clip.endswith(suffix)]
        print(f"- {suffix}: median CPU ratio alone {statistics.median(alone):.3f}, in a run {statistics.median(run):.3f}")
    # Five runs at least: one block of bare calls or of a run can fall in a slow minute.
    folder_run(os.path.join(os.path.dirname(adapter), "velmora-convert"), made, max(rounds, 5))


if __name__ == "__main__":
    main()
