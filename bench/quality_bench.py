#!/usr/bin/env python3
# Picture quality of the encoder adapter (ffmpeg.exe) against HandBrakeCLI, run by hand, never under CTest:
#   bench/quality_bench.py BUILD/program/ffmpeg.exe [section ...]
# Sections: compare, matched, long, peaks, fitted, curve, deinterlace, sync, passes, scaler, vbv (default: all).
# Needs ffmpeg, ffprobe, HandBrakeCLI (Debian handbrake-cli) and the example videos of Debian's opencv-doc.
# Prints Markdown tables, each followed by the commands behind its rows. Where the two tools end at different
# rates, HandBrake's PSNR-Y and SSIM-Y at Velmora's rate are interpolated (linear in log rate) between the two
# of its runs closest to that rate: one at the preset's rate, two at that rate scaled by Velmora's / HandBrake's
# and 8 % under and over; "*" marks a value extrapolated because HandBrake's rate did not follow. CPU is user + system time of every
# process a run starts (the machine is shared: wall time says little).
import json, math, os, re, resource, shlex, shutil, subprocess, sys, tempfile, time

EXAMPLES = "/usr/share/doc/opencv-doc/examples/data"
# Real footage with lossy sound (H.264 with MP3, H.264 with AAC), gzipped among opencv-doc's pages.
PAGES = "/usr/share/doc/opencv-doc/opencv4/html"
WORK = os.environ.get("QUALITY_BENCH_DIR") or tempfile.mkdtemp(prefix="quality-bench-")
os.makedirs(WORK, exist_ok=True)
SECONDS = 4

# The presets of profile.txt: name, frame, aspect, codec, fps, video kbit/s, audio kbit/s, sample rate, and the
# H.264 profile, level and rate cap of the class the adapter writes them for (what HandBrake is held to too).
PRESETS = [
    ("QVGA", "320x240", "4:3", "LIBX264", 30, 640, 128, 44100, "baseline", "1.3", 768),
    ("HVGA", "480x320", "16:9", "LIBX264", 30, 1200, 128, 44100, "baseline", "3.0", 1500),
    ("VGA", "640x480", "4:3", "LIBX264", 30, 1500, 128, 44100, "baseline", "3.0", 1500),
    ("720p", "1280x720", "16:9", "LIBX264", 30, 2500, 160, 48000, "main", "3.1", 2500),
    ("720x480", "720x480", "16:9", "LIBX264", 30, 2000, 160, 48000, "main", "3.1", 2500),
    ("MPEG-4 QVGA", "320x240", "4:3", "MPEG4", 30, 1000, 128, 44100, "simple", "", 2500),
    ("MPEG-4 VGA", "640x480", "4:3", "MPEG4", 30, 2500, 128, 44100, "simple", "", 2500),
    ("low 15 fps", "320x240", "4:3", "LIBX264", 15, 256, 48, 22050, "baseline", "1.3", 768),
    ("nano", "160x120", "4:3", "LIBX264", 15, 128, 32, 22050, "baseline", "1.3", 768),
]
# The commands behind the rows of the table being printed: (row, program's command line).
COMMANDS = []


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def ffmpeg(*args):
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args])


def probe(path, *what):
    return json.loads(run(["ffprobe", "-v", "error", "-of", "json", *what, path]).stdout)


def video_stream(path):
    return next(s for s in probe(path, "-show_streams", "-show_format")["streams"] if s["codec_type"] == "video")


def w(name):
    return os.path.join(WORK, name)


def cpu_of(args, row, env=None):
    """Runs a program to its end and keeps its command for the row: the CPU seconds of it and of everything it
    started."""
    shown = f"VELMORA_PASS_FOLDER={env['VELMORA_PASS_FOLDER']} " if "-pass" in args else ""
    COMMANDS.append((row, (shown + shlex.join(args)).replace(WORK, "$QUALITY_BENCH_DIR")))
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime


def print_commands():
    """The commands behind the rows above, folded away under the table."""
    print("\n<details><summary>Commands</summary>\n")
    for row, command in COMMANDS:
        print(f"- {row}: `{command.strip()}`")
    print("\n</details>", flush=True)
    COMMANDS.clear()


def print_table(header, rows=()):
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header), flush=True)
    for row in rows:
        print_row(row)


def print_row(row):
    print("| " + " | ".join(str(cell) for cell in row) + " |", flush=True)


# ---- the clips ---------------------------------------------------------------------------------------

def cut(name, source, start, seconds, *options):
    """Seconds of a real clip, cut once into the work folder."""
    out = w(name)
    if not os.path.exists(out):
        ffmpeg("-ss", str(start), "-i", source, "-t", str(seconds), *options, out)
    return out


def page_video(name):
    """One of the videos opencv-doc keeps gzipped among its pages, unpacked once."""
    out = w(name)
    if not os.path.exists(out):
        with open(out, "wb") as unpacked:
            subprocess.run(["gzip", "-dc", f"{PAGES}/{name}.gz"], check=True, stdout=unpacked)
    return out


def make_clips():
    """Real clips cut to a few seconds, and clips derived from them."""
    clips = {}
    # Cut as MPEG-4 like the originals: no field order flagged, so the adapter's idet check runs as on them.
    for name, start in (("Megamind", 2), ("vtest", 10)):
        out = w(name + ".avi")
        if not os.path.exists(out):
            ffmpeg("-ss", str(start), "-i", f"{EXAMPLES}/{name}.avi", "-f", "lavfi", "-i", f"sine=frequency=330:duration={SECONDS}",
                   "-map", "0:v", "-map", "1:a", "-t", str(SECONDS), "-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le", out)
        clips[name] = out
    # Phone-like footage as it came: H.264 with MP3 (box, 29.97 fps) and with AAC (cup, variable rate).
    for name in ("box", "cup"):
        clips[name] = cut(name + ".mkv", page_video(name + ".mp4"), 0, SECONDS, "-c:v", "ffv1", "-c:a", "pcm_s16le")
    # 320x240 at 15 fps (tree.avi is one, but most of its frames repeat the one before).
    small = w("small15.avi")
    if not os.path.exists(small):
        ffmpeg("-i", clips["Megamind"], "-vf", "scale=320:240,fps=15", "-c:v", "mpeg4", "-q:v", "2", "-c:a", "copy", small)
    clips["320x240 15 fps"] = small
    # Interlaced PAL: Megamind's frames taken as the fields of 25i (each field its own moment), 720x576
    # shown 4:3, flagged top field first as a DVD or camcorder writes it.
    pal = w("pal576i.mkv")
    if not os.path.exists(pal):
        ffmpeg("-i", clips["Megamind"], "-vf", "setpts=N/50/TB,scale=720:576,fps=50,interlace=scan=tff,setsar=16/15",
               "-r", "25", "-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-q:v", "2", "-an", w("pal-v.mkv"))
        ffmpeg("-i", w("pal-v.mkv"), "-t", str(SECONDS), "-f", "lavfi", "-i", f"sine=duration={SECONDS}", "-c:v", "copy",
               "-c:a", "pcm_s16le", "-shortest", pal)
    clips["PAL 576i"] = pal
    # 16:9 for the 4:3 presets: vtest cut to 16:9.
    wide = w("wide.avi")
    if not os.path.exists(wide):
        ffmpeg("-i", clips["vtest"], "-vf", "crop=768:432", "-c:v", "mpeg4", "-q:v", "2", "-c:a", "copy", wide)
    clips["16:9 (vtest)"] = wide
    # Subtitles and chapters.
    srt, meta, subbed = w("s.srt"), w("meta.txt"), w("subtitled.mkv")
    if not os.path.exists(subbed):
        open(srt, "w").write("1\n00:00:00,500 --> 00:00:01,500\nHello\n\n2\n00:00:02,000 --> 00:00:03,000\nWorld\n")
        open(meta, "w").write(";FFMETADATA1\ntitle=Bench\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2000\ntitle=One\n"
                              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=4000\ntitle=Two\n")
        ffmpeg("-i", clips["Megamind"], "-i", srt, "-i", meta, "-map", "0", "-map", "1", "-map_metadata", "2", "-map_chapters", "2",
               "-c:v", "copy", "-c:a", "copy", "-c:s", "srt", "-metadata:s:s:0", "language=eng", subbed)
    clips["SRT + chapters"] = subbed
    return clips


# ---- converting ----------------------------------------------------------------------------------------

def adapter_line(src, out, preset, passno=0, kbps=None):
    name, size, aspect, codec, fps, vk, ak, ar = preset[:8]
    line = ["-i", src, "-y"]
    if passno:
        line += ["-pass", str(passno)] + (["-an"] if passno == 1 else [])
    line += ["-flags", "bitexact", "-s", size, "-aspect", aspect, "-vcodec", codec.lower(), "-b", f"{kbps or vk}k", "-r", str(fps),
             "-acodec", "libfaac", "-ab", f"{ak}k", "-ar", str(ar), out]
    return line


def velmora(adapter, src, out, preset, two_pass=False, kbps=None, row=""):
    """Converts as the run does (both passes of two); the CPU seconds."""
    if os.path.exists(out):
        os.remove(out)
    env = dict(os.environ)
    folder = tempfile.mkdtemp(dir=WORK)
    env["VELMORA_PASS_FOLDER"] = folder
    cpu = sum(cpu_of([adapter, *adapter_line(src, out, preset, passno, kbps)], row, env) for passno in ((1, 2) if two_pass else (0,)))
    shutil.rmtree(folder)
    return cpu


def handbrake_args(src, out, preset, deinterlace=False, two_pass=False, kbps=None, quality=None):
    """HandBrakeCLI given the same rate (or a constant quality), frame-rate limit, largest frame, sound, and for
    H.264 the class's profile, level and VBV."""
    name, size, aspect, codec, fps, vk, ak, ar, profile, level, cap = preset
    width, height = size.split("x")
    args = ["HandBrakeCLI", "-i", src, "-o", out, "-f", "av_mp4", *(["-q", str(quality)] if quality else ["-b", str(kbps or vk)]),
            "-r", str(fps), "--pfr", "--maxWidth", width, "--maxHeight", height, "--non-anamorphic", "--crop", "0:0:0:0", "-E", "av_aac",
            "-B", str(ak), "-R", f"{ar / 1000:g}", "--mixdown", "stereo"]
    if codec == "MPEG4":
        args += ["-e", "ffmpeg4"]
    else:
        args += ["-e", "x264", "--encoder-profile", profile, "--encoder-level", level, "--encopts", f"vbv-maxrate={cap}:vbv-bufsize={cap}"]
    if deinterlace:
        args += ["--bwdif"]
    if two_pass:
        args += ["-2", "-T"]
    return args


def handbrake(src, out, preset, deinterlace=False, two_pass=False, kbps=None, quality=None, row=""):
    if os.path.exists(out):
        os.remove(out)
    cpu = cpu_of(handbrake_args(src, out, preset, deinterlace, two_pass, kbps, quality), row)
    if not os.path.exists(out):  # HandBrakeCLI ends with status 0 on a refused option too
        raise RuntimeError("HandBrakeCLI wrote nothing for " + row)
    return cpu


def display_size(src):
    s = video_stream(src)
    sar = s.get("sample_aspect_ratio", "1:1")
    n, d = (int(x) for x in sar.split(":")) if sar not in ("N/A", "0:1") else (1, 1)
    width, height = s["width"], s["height"]
    return (width, round(height * d / n)) if n > d else (round(width * n / d), height)


# Frames are paired by their number, not their time: ffmpeg's psnr filter pairs by timestamp and, with
# the rounded times of some containers, pairs neighbours (measured: 28.7 dB by time, 41.3 dB by number).
BY_NUMBER = "settb=AVTB,setpts=N*1000"


def quality_of(first, second, first_chain, second_chain):
    """PSNR-Y and SSIM-Y of two files' frames, paired by number."""
    graph = (f"[0:v]{first_chain},{BY_NUMBER},split[a][c];[1:v]{second_chain},{BY_NUMBER},split[b][d];[a][b]psnr;[c][d]ssim")
    text = subprocess.run(["ffmpeg", "-nostdin", "-i", first, "-i", second, "-filter_complex", graph, "-f", "null", "-"],
                          capture_output=True, text=True).stderr
    return float(re.search(r"PSNR y:([0-9.inf]+)", text).group(1)), float(re.search(r"SSIM Y:([0-9.]+)", text).group(1))


def psnr_of(first, second, first_chain, second_chain):
    return quality_of(first, second, first_chain, second_chain)[0]


def quality(out, reference, interlaced):
    """PSNR-Y and SSIM-Y of `out` scaled to the reference's display size against the (deinterlaced) reference,
    taken at the output's frame rate where that is lower."""
    width, height = display_size(reference)
    width, height = width // 2 * 2, height // 2 * 2
    out_rate, source_rate = video_stream(out)["avg_frame_rate"], video_stream(reference)["avg_frame_rate"]
    prepare = "bwdif=mode=send_frame:parity=tff:deint=all," if interlaced else ""
    if eval(out_rate) < eval(source_rate) - 0.01:
        prepare += f"fps={out_rate},"
    return quality_of(out, reference, f"scale={width}:{height}:flags=bicubic,setsar=1,format=yuv420p",
                      f"{prepare}scale={width}:{height}:flags=lanczos,setsar=1,format=yuv420p")


def psnr_y(out, reference, interlaced):
    return quality(out, reference, interlaced)[0]


def video_packets(path):
    """(decoding time, bits) of each video packet."""
    packets = probe(path, "-select_streams", "v:0", "-show_entries", "packet=dts_time,size")["packets"]
    return sorted((float(p["dts_time"]), int(p["size"]) * 8) for p in packets)


def busiest_second(path):
    """The most kbit the frames of any one second hold, in decoding order."""
    packets, best, held, end = video_packets(path), 0, 0, 0
    for start in range(len(packets)):
        while end < len(packets) and packets[end][0] < packets[start][0] + 1 - 1e-6:
            held += packets[end][1]
            end += 1
        best = max(best, held)
        held -= packets[start][1]
    return best / 1000


def video_kbps(path):
    s = video_stream(path)
    return int(s["bit_rate"]) / 1000


def log_interpolate(x, a, b):
    """The value at rate x on the line through (rate, value) points a and b, linear in log rate."""
    (ra, pa), (rb, pb) = a, b
    if abs(math.log(rb / ra)) < 1e-9:
        return pa
    return pa + (pb - pa) * math.log(x / ra) / math.log(rb / ra)


def handbrake_at(src, preset, interlaced, two_pass, kbps, row):
    """HandBrake at the preset's rate, and its PSNR-Y and SSIM-Y interpolated at `kbps` (two more runs at rates
    scaled to land on either side of it). Returns the first run's row values and the interpolated values ("*"
    when extrapolated)."""
    out = w("handbrake.mp4")
    cpu = handbrake(src, out, preset, interlaced, two_pass, row=row)
    s = video_stream(out)
    first = (video_kbps(out), *quality(out, src, interlaced))
    cells = [f"{s['width']}x{s['height']}", f"{eval(s['avg_frame_rate']):.2f}", f"{first[0]:.0f}", f"{first[1]:.2f}", f"{first[2]:.4f}",
             f"{cpu:.1f}", f"{busiest_second(out):.0f}"]
    if abs(kbps / first[0] - 1) <= 0.02:
        return cells, "", first[1:]
    # Two more runs aimed a little under and over Velmora's rate, so that HandBrake's curve is read close by:
    # between points far apart a straight line in log rate strays from it by tenths of a dB.
    near = []
    for step in (0.92, 1.08):
        handbrake(src, out, preset, interlaced, two_pass, round(preset[5] * kbps / first[0] * step), row=row)
        near.append((video_kbps(out), *quality(out, src, interlaced)))
    points = sorted([first, *near], key=lambda p: abs(math.log(p[0] / kbps)))[:2]
    at = [log_interpolate(kbps, (points[0][0], points[0][i]), (points[1][0], points[1][i])) for i in (1, 2)]
    inside = min(points[0][0], points[1][0]) <= kbps <= max(points[0][0], points[1][0])
    return cells, "" if inside else "*", at


def section_compare(adapter, clips, presets=PRESETS, labels=None, two_pass=False, title=None):
    passes = "two passes" if two_pass else "one pass"
    print(f"\n## {title or 'Velmora vs HandBrakeCLI'} (PSNR-Y and SSIM-Y against the source at its display size, {passes})\n")
    print_table(["preset", "source", "Velmora size", "fps", "kbit/s", "PSNR-Y dB", "SSIM-Y", "CPU s", "busiest second kbit",
                 "HandBrake size", "fps", "kbit/s", "PSNR-Y dB", "SSIM-Y", "CPU s", "busiest second kbit",
                 "HandBrake at Velmora's kbit/s: PSNR-Y / SSIM-Y", "Velmora minus HandBrake: dB / SSIM", "bits Velmora/HandBrake"])
    for preset in presets:
        for label, src in clips.items():
            if labels and label not in labels:
                continue
            row = f"{preset[0]}, {label}"
            interlaced = label.startswith("PAL")
            out = w("velmora.mp4")
            cpu = velmora(adapter, src, out, preset, two_pass, row=row)
            s = video_stream(out)
            kbps, (psnr, ssim) = video_kbps(out), quality(out, src, interlaced)
            cells = [preset[0], label, f"{s['width']}x{s['height']}", f"{eval(s['avg_frame_rate']):.2f}", f"{kbps:.0f}", f"{psnr:.2f}",
                     f"{ssim:.4f}", f"{cpu:.1f}", f"{busiest_second(out):.0f}"]
            theirs, mark, (at_psnr, at_ssim) = handbrake_at(src, preset, interlaced, two_pass, kbps, row)
            cells += theirs + [f"{at_psnr:.2f} / {at_ssim:.4f}{mark}", f"{psnr - at_psnr:+.2f} / {ssim - at_ssim:+.4f}",
                               f"{kbps / float(theirs[2]):.2f}"]
            print_row(cells)
    print_commands()


def section_tuning(adapter, clips):
    """x264's tuning: the adapter's own line against the same line with x264's default psychovisual options,
    both against HandBrake held to the same profile, level and VBV at the same bits."""
    print("\n## x264 tuned for fidelity against its defaults (the adapter's own line, only -tune removed)\n")
    print_table(["preset", "source", "tuned kbit/s", "PSNR-Y / SSIM-Y", "CPU s", "defaults kbit/s", "PSNR-Y / SSIM-Y", "CPU s",
                 "HandBrake CPU s", "tuned minus HandBrake dB / SSIM", "defaults minus HandBrake dB / SSIM"])
    env = dict(os.environ, VELMORA_ADAPTER_PRINT="1")
    for name in ("QVGA", "VGA", "720p"):
        preset = preset_named(name)
        for label in ("Megamind", "box", "cup"):
            src, row = clips[label], f"{name}, {label}"
            line = run([adapter, *adapter_line(src, w("t.mp4"), preset)], env=env).stdout.strip()
            cells, measured = [name, label], []
            for variant in (line, line.replace(" -tune ssim", "")):
                cpu = cpu_of(["bash", "-c", variant], row)
                kbps, (psnr, ssim) = video_kbps(w("t.mp4")), quality(w("t.mp4"), src, False)
                measured.append((kbps, psnr, ssim))
                cells += [f"{kbps:.0f}", f"{psnr:.2f} / {ssim:.4f}", f"{cpu:.1f}"]
            theirs = handbrake_at(src, preset, False, False, measured[0][0], row)
            # And HandBrake at the defaults' rate.
            at_defaults = handbrake_at(src, preset, False, False, measured[1][0], row)[2]
            cells += [theirs[0][5], f"{measured[0][1] - theirs[2][0]:+.2f} / {measured[0][2] - theirs[2][1]:+.4f}",
                      f"{measured[1][1] - at_defaults[0]:+.2f} / {measured[1][2] - at_defaults[1]:+.4f}"]
            print_row(cells)
    print_commands()


def preset_named(name):
    return next(p for p in PRESETS if p[0] == name)


def section_peaks(adapter, clips):
    """Every preset on busy pictures: the class's cap holds in the busiest second, not only on average."""
    busy = w("calm-then-busy.avi")
    if not os.path.exists(busy):
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=640x480:rate=30:duration=8,noise=alls=30:allf=t:enable='gte(t\\,4)'", "-f", "lavfi",
               "-i", "sine=duration=8", "-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le", busy)
    sources = {"4 s still, then 4 s of noise": busy, "box": clips["box"], "vtest": clips["vtest"]}
    print("\n## The busiest second of every preset (kbit in any one second of decoding, against the class's cap)\n")
    print_table(["preset", "source", "class cap kbit/s", "Velmora kbit/s", "Velmora busiest second", "HandBrake kbit/s",
                 "HandBrake busiest second"])
    for preset in PRESETS:
        for label, src in sources.items():
            row = f"{preset[0]}, {label}"
            velmora(adapter, src, w("peak-v.mp4"), preset, row=row)
            handbrake(src, w("peak-h.mp4"), preset, row=row)
            print_row([preset[0], label, preset[10], f"{video_kbps(w('peak-v.mp4')):.0f}", f"{busiest_second(w('peak-v.mp4')):.0f}",
                       f"{video_kbps(w('peak-h.mp4')):.0f}", f"{busiest_second(w('peak-h.mp4')):.0f}"])
    print_commands()


def section_fitted(adapter, clips):
    """Pictures smaller or slower than the preset's: the rate Velmora gives them against HandBrake at constant
    quality (RF 20, its usual) on the same source, and HandBrake at the preset's rate."""
    sources = {"Megamind 320x236, 23.976 fps": cut("small-film.avi", clips["Megamind"], 0, SECONDS, "-vf", "scale=320:236", "-c:v", "mpeg4",
                                                  "-q:v", "2", "-c:a", "copy"),
               "vtest 768x576, 10 fps": clips["vtest"], "tree 320x240, 15 fps": cut("tree.avi", f"{EXAMPLES}/tree.avi", 0, SECONDS, "-c:v", "copy")}
    print("\n## Pictures smaller or slower than the preset's (one pass)\n")
    print_table(["preset", "source", "Velmora kbit/s", "PSNR-Y dB", "HandBrake RF 20 kbit/s", "PSNR-Y dB", "HandBrake at the preset's rate kbit/s",
                 "PSNR-Y dB", "Velmora / HandBrake RF 20 bits"])
    for name in ("720p", "VGA", "720x480"):
        preset = preset_named(name)
        for label, src in sources.items():
            row = f"{name}, {label}"
            velmora(adapter, src, w("fit-v.mp4"), preset, row=row)
            handbrake(src, w("fit-q.mp4"), preset, quality=20, row=row)
            handbrake(src, w("fit-h.mp4"), preset, row=row)
            kbps = video_kbps(w("fit-v.mp4"))
            print_row([name, label, f"{kbps:.0f}", f"{psnr_y(w('fit-v.mp4'), src, False):.2f}", f"{video_kbps(w('fit-q.mp4')):.0f}",
                       f"{psnr_y(w('fit-q.mp4'), src, False):.2f}", f"{video_kbps(w('fit-h.mp4')):.0f}",
                       f"{psnr_y(w('fit-h.mp4'), src, False):.2f}", f"{kbps / video_kbps(w('fit-q.mp4')):.2f}"])
    print_commands()


def section_curve(clips):
    """The rate HandBrake spends at constant quality (RF 20) on the same footage at smaller sizes and lower rates:
    the curve the adapter fits a preset's rate to its picture by."""
    print("\n## Rate at constant quality against picture size and frame rate (HandBrake, x264 RF 20, 4 s)\n")
    print_table(["source", "size", "frames kept", "kbit/s", "kbit/s / whole picture's"])
    fits = []
    for label in ("Megamind", "vtest", "box", "cup"):
        src = clips[label]
        width, height = display_size(src)
        rate = video_stream(src)["avg_frame_rate"]
        points, whole = [], None
        for scale in (1, 0.707, 0.5, 0.354, 0.25):
            size = f"{int(width * scale / 2 + 0.5) * 2}x{int(height * scale / 2 + 0.5) * 2}"
            for keep in (1, 2, 3):
                row = f"{label}, {size}, 1 of {keep}"
                part = w(f"curve-{label}-{size}-{keep}.mkv")
                if not os.path.exists(part):
                    ffmpeg("-i", src, "-an", "-vf", f"select='not(mod(n\\,{keep}))',setpts=N/(FRAME_RATE/{keep})/TB,scale={size.replace('x', ':')}",
                           "-r", f"{rate}/{keep}", "-c:v", "ffv1", part)
                cpu_of(["HandBrakeCLI", "-i", part, "-o", w("curve.mp4"), "-f", "av_mp4", "-e", "x264", "-q", "20", "--non-anamorphic",
                        "--crop", "0:0:0:0", "-a", "none"], row)
                kbps = video_kbps(w("curve.mp4"))
                whole = whole or kbps
                points.append((math.log(int(size.split("x")[0]) * int(size.split("x")[1])), math.log(1 / keep), math.log(kbps)))
                print_row([label, size, f"1 of {keep}", f"{kbps:.0f}", f"{kbps / whole:.3f}"])
        fits.append(points)
    print_commands()
    print(f"\nLeast-squares exponents over all four (each source its own constant): pixels {fit_exponents(fits)[0]:.2f}, "
          f"frames a second {fit_exponents(fits)[1]:.2f}; each alone: "
          + ", ".join(f"{e[0]:.2f} / {e[1]:.2f}" for e in (fit_exponents([f]) for f in fits)), flush=True)


def fit_exponents(groups):
    """log rate = constant of its group + a log pixels + c log frame rate: (a, c) by least squares."""
    xs, ys = [], []
    for points in groups:
        mean = [sum(p[i] for p in points) / len(points) for i in range(3)]
        xs += [(p[0] - mean[0], p[1] - mean[1]) for p in points]
        ys += [p[2] - mean[2] for p in points]
    pp, ff, pf = (sum(x[0] * x[0] for x in xs), sum(x[1] * x[1] for x in xs), sum(x[0] * x[1] for x in xs))
    py, fy = sum(x[0] * y for x, y in zip(xs, ys)), sum(x[1] * y for x, y in zip(xs, ys))
    det = pp * ff - pf * pf
    return (ff * py - pf * fy) / det, (pp * fy - pf * py) / det


def section_deinterlace(adapter, clips):
    print("\n## Interlaced PAL: Velmora's output against a bwdif reference at the same size\n")
    print_table(["preset", "output", "PSNR-Y dB, deinterlaced", "PSNR-Y dB, combed (no deinterlacing)", "idet on output: TFF/BFF/progressive"])
    src = clips["PAL 576i"]
    for preset in (preset_named("VGA"), preset_named("720p"), preset_named("QVGA")):
        out = w("deint.mp4")
        velmora(adapter, src, out, preset, row=preset[0])
        s = video_stream(out)
        size = f"{s['width']}:{s['height']}"
        reference = w("reference.mkv")
        ffmpeg("-i", src, "-vf", f"bwdif=mode=send_frame:parity=tff:deint=all,scale={size}:flags=lanczos,setsar=1", "-c:v", "ffv1",
               "-an", reference)
        # The same encode without the deinterlacer, from the adapter's own dry-run line.
        env = dict(os.environ, VELMORA_ADAPTER_PRINT="1")
        line = run([adapter, *adapter_line(src, w("combed.mp4"), preset)], env=env).stdout.strip()
        cpu_of(["bash", "-c", re.sub(r"(fieldmatch=[^,]*,)?bwdif=[^,]*,", "", line)], preset[0] + ", combed")
        results = [f"{psnr_of(f, reference, 'setsar=1', 'setsar=1'):.2f}" for f in (out, w("combed.mp4"))]
        idet = subprocess.run(["ffmpeg", "-nostdin", "-i", out, "-vf", "idet", "-an", "-f", "null", "-"], capture_output=True,
                              text=True).stderr
        m = re.search(r"Multi frame detection: TFF:\s*(\d+) BFF:\s*(\d+) Progressive:\s*(\d+)", idet)
        print_row([preset[0], f"{s['width']}x{s['height']}", *results, "/".join(m.groups())])
    print_commands()


# ---- A/V sync: a white flash and a tone burst at the same moments ----------------------------------------

def onsets_video(path):
    text = run(["ffprobe", "-v", "error", "-f", "lavfi", f"movie={path},settb=expr=1/1000000,signalstats", "-show_entries",
                "frame=pts_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"]).stdout
    found, lit = [], False
    for line in text.split():
        t, y = (float(x) for x in line.split(",")[:2])
        if y > 100 and not lit:
            found.append(t)
        lit = y > 100
    return found


def onsets_audio(path):
    # The sample rate as the clock: Matroska's millisecond clock would drift over short chunks.
    text = run(["ffprobe", "-v", "error", "-f", "lavfi", f"amovie={path},asettb=expr=1/sr,asetnsamples=n=16,astats=metadata=1:reset=1",
                "-show_entries", "frame=pts_time:frame_tags=lavfi.astats.Overall.Peak_level", "-of", "csv=p=0"]).stdout
    found, loud = [], False
    for line in text.split():
        t, level = line.split(",")[:2]
        now = level not in ("-inf", "") and float(level) > -20
        if now and not loud:
            found.append(float(t))
        loud = now
    return found


def offsets_ms(path):
    return [round((v - a) * 1000) for v, a in zip(onsets_video(path), onsets_audio(path))]


def sync_sources():
    """Flash and tone together at 1, 2, 3 and 4 s, in the containers and sound people have: PCM at 30, 25 and
    60 fps, AAC in MP4, MP3 in Matroska (its picture starts 23 ms after its sound), and AAC in a Matroska that
    starts at 30 s (its sound keeps the encoder's 21 ms of priming before the picture)."""
    made = {}
    for rate in (30, 25, 60):
        made[f"{rate} fps, PCM in Matroska"] = w(f"sync{rate}.mkv")
        if not os.path.exists(made[f"{rate} fps, PCM in Matroska"]):
            ffmpeg("-f", "lavfi", "-i", f"color=black:size=320x240:rate={rate}:duration=5,drawbox=w=iw:h=ih:color=white:t=fill:"
                   "enable='lt(mod(t+0.001\\,1)\\,0.07)*gt(t\\,0.5)'", "-f", "lavfi", "-i",
                   "aevalsrc='if(lt(mod(t\\,1)\\,0.04)*gt(t\\,0.5)\\,0.8*sin(2*PI*1000*t)\\,0)':s=48000:d=5",
                   "-c:v", "ffv1", "-c:a", "pcm_s16le", made[f"{rate} fps, PCM in Matroska"])
    lossy = {"AAC in MP4": ("sync-aac.mp4", ["-c:v", "libx264", "-crf", "18", "-c:a", "aac"]),
             "MP3 in Matroska": ("sync-mp3.mkv", ["-c:v", "libx264", "-crf", "18", "-c:a", "libmp3lame"]),
             "AAC in Matroska from 30 s": ("sync-late.mkv", ["-c:v", "libx264", "-crf", "18", "-c:a", "aac", "-output_ts_offset", "30"])}
    for label, (name, coding) in lossy.items():
        made[label] = w(name)
        if not os.path.exists(made[label]):
            ffmpeg("-i", made["30 fps, PCM in Matroska"], *coding, made[label])
    return made


def section_sync(adapter):
    print("\n## Picture against sound (flash and tone at 1 s, 2 s, 3 s, 4 s): video onset minus audio onset, ms\n")
    print_table(["source", "source's own offsets", "preset", "Velmora fps", "Velmora", "HandBrakeCLI", "ffmpeg with the converter's options"])
    for label, src in sync_sources().items():
        for preset in (preset_named("low 15 fps"), preset_named("QVGA"), preset_named("MPEG-4 QVGA")):
            row = f"{label}, {preset[0]}"
            velmora(adapter, src, w("sync-v.mp4"), preset, row=row)
            handbrake(src, w("sync-h.mp4"), preset, row=row)
            name, size, aspect, codec, fps, vk, ak, ar = preset[:8]
            cpu_of(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", src, "-s", size, "-r", str(fps), "-c:v",
                    "libx264" if codec == "LIBX264" else "mpeg4", "-b:v", f"{vk}k", "-c:a", "aac", "-b:a", f"{ak}k", "-ar", str(ar),
                    w("sync-f.mp4")], row)
            print_row([label, offsets_ms(src), preset[0], f"{eval(video_stream(w('sync-v.mp4'))['avg_frame_rate']):.2f}",
                       offsets_ms(w("sync-v.mp4")), offsets_ms(w("sync-h.mp4")), offsets_ms(w("sync-f.mp4"))])
    print_commands()


def adapter_aim(adapter, src, preset):
    """The rate the adapter aims at (its -b:v), its peak (-maxrate) and its buffer (-bufsize), from its dry-run line."""
    env = dict(os.environ, VELMORA_ADAPTER_PRINT="1")
    line = run([adapter, *adapter_line(src, w("aim.mp4"), preset)], env=env).stdout
    return [re.search(option + r" (\d+)k", line).group(1) for option in ("-b:v", "-maxrate", "-bufsize")]


def section_passes(adapter, clips):
    print("\n## Two passes against one (Velmora)\n")
    print_table(["preset", "source", "1 pass kbit/s", "PSNR-Y", "CPU s", "2 passes kbit/s", "PSNR-Y", "CPU s", "preset kbit/s",
                 "aim / peak / buffer kbit"])
    for preset in (preset_named("VGA"), preset_named("720p"), preset_named("low 15 fps")):
        for label in ("Megamind", "vtest", "320x240 15 fps"):
            src = clips[label]
            cells = [preset[0], label]
            for two in (False, True):
                out = w("p.mp4")
                cpu = velmora(adapter, src, out, preset, two, row=f"{preset[0]}, {label}, {'two passes' if two else 'one pass'}")
                cells += [f"{video_kbps(out):.0f}", f"{psnr_y(out, src, False):.2f}", f"{cpu:.1f}"]
            print_row(cells + [preset[5], " / ".join(adapter_aim(adapter, src, preset))])
    print_commands()


def section_scaler(adapter, clips):
    print("\n## Scalers (adapter's own line, only the scaler changed)\n")
    print_table(["preset", "source", "lanczos kbit/s", "PSNR-Y", "CPU s", "bicubic kbit/s", "PSNR-Y", "CPU s"])
    env = dict(os.environ, VELMORA_ADAPTER_PRINT="1")
    for preset in (preset_named("QVGA"), preset_named("HVGA"), preset_named("nano")):
        for label in ("Megamind", "vtest"):
            src = clips[label]
            cells = [preset[0], label]
            line = run([adapter, *adapter_line(src, w("s.mp4"), preset)], env=env).stdout.strip()
            for scaler in ("lanczos", "bicubic"):
                cpu = cpu_of(["bash", "-c", line.replace("flags=lanczos", "flags=" + scaler)], f"{preset[0]}, {label}, {scaler}")
                cells += [f"{video_kbps(w('s.mp4')):.0f}", f"{psnr_y(w('s.mp4'), src, False):.2f}", f"{cpu:.1f}"]
            print_row(cells)
    print_commands()


def section_vbv(adapter):
    print("\n## Short clips at their class's rate (noisy 640x480, VGA preset 1500 kbit/s, class cap 1500)\n")
    print_table(["clip length s", "1 pass kbit/s", "busiest second", "2 passes kbit/s", "busiest second", "aim / peak / buffer kbit"])
    vga = preset_named("VGA")
    for seconds in (1, 2, 4, 20):
        src = w(f"noisy{seconds}.mkv")
        if not os.path.exists(src):
            ffmpeg("-f", "lavfi", "-i", f"testsrc2=size=640x480:rate=30:duration={seconds},noise=alls=30:allf=t", "-f", "lavfi", "-i",
                   f"sine=duration={seconds}", "-c:v", "ffv1", "-c:a", "pcm_s16le", src)
        cells = [str(seconds)]
        for two in (False, True):
            velmora(adapter, src, w("v.mp4"), vga, two, row=f"{seconds} s, {'two passes' if two else 'one pass'}")
            cells += [f"{video_kbps(w('v.mp4')):.0f}", f"{busiest_second(w('v.mp4')):.0f}"]
        print_row(cells + [" / ".join(adapter_aim(adapter, src, vga))])
    print_commands()


def long_clips(clips):
    """Longer clips: vtest whole (80 s), and the Megamind cut played five times over (20 s; the whole file has
    a gap in its timestamps that shifts the frame pairing)."""
    whole, looped = w("vtest-whole.avi"), w("Megamind-x5.avi")
    if not os.path.exists(whole):
        ffmpeg("-i", f"{EXAMPLES}/vtest.avi", "-f", "lavfi", "-i", "sine=frequency=330:duration=79.5", "-map", "0:v", "-map", "1:a",
               "-t", "79.5", "-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le", whole)
    if not os.path.exists(looped):
        ffmpeg("-stream_loop", "4", "-i", clips["Megamind"], "-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le", looped)
    return {f"Megamind x5 ({5 * SECONDS} s)": looped, "vtest whole (79.5 s)": whole}


def main():
    adapter = os.path.abspath(sys.argv[1])
    vga_and_720p = [preset_named("VGA"), preset_named("720p")]
    runs = {
        "compare": lambda clips: section_compare(adapter, clips),
        "matched": lambda clips: section_compare(adapter, clips, vga_and_720p, ["Megamind", "vtest", "PAL 576i"], True),
        "long": lambda clips: section_compare(adapter, long_clips(clips), vga_and_720p, title="Long clips, Velmora vs HandBrakeCLI"),
        "peaks": lambda clips: section_peaks(adapter, clips),
        "fitted": lambda clips: section_fitted(adapter, clips),
        "curve": section_curve,
        "tuning": lambda clips: section_tuning(adapter, clips),
        "deinterlace": lambda clips: section_deinterlace(adapter, clips),
        "sync": lambda clips: section_sync(adapter),
        "passes": lambda clips: section_passes(adapter, clips),
        "scaler": lambda clips: section_scaler(adapter, clips),
        "vbv": lambda clips: section_vbv(adapter),
    }
    sections = sys.argv[2:] or list(runs)
    print(f"work folder {WORK}; ffmpeg {run(['ffmpeg', '-version']).stdout.split()[2]}")
    clips = make_clips() if set(sections) - {"sync", "vbv"} else {}
    for section in sections:
        started = time.time()
        runs[section](clips)
        print(f"\n({section}: {time.time() - started:.0f} s)", flush=True)


if __name__ == "__main__":
    main()
