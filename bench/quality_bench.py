#!/usr/bin/env python3
# Picture quality of the encoder adapter (ffmpeg.exe) against HandBrakeCLI, run by hand, never under CTest:
#   bench/quality_bench.py BUILD/program/ffmpeg.exe [section ...]
# Sections: compare, matched, long, deinterlace, sync, passes, scaler, vbv (default: all). Needs ffmpeg, ffprobe,
# HandBrakeCLI (Debian handbrake-cli) and the example videos of Debian's opencv-doc. Prints Markdown tables.
# Where the two tools end at different rates, HandBrake's PSNR-Y at Velmora's rate is interpolated (linear in
# log rate) between two HandBrake runs: one at the preset's rate, one at that rate scaled by Velmora's / HandBrake's
# and 8 % further; "*" marks a value extrapolated because HandBrake's rate did not follow.
import json, os, re, shutil, subprocess, sys, tempfile, time

EXAMPLES = "/usr/share/doc/opencv-doc/examples/data"
WORK = os.environ.get("QUALITY_BENCH_DIR") or tempfile.mkdtemp(prefix="quality-bench-")
SECONDS = 4

# The presets of profile.txt: name, frame, codec, fps, video kbit/s, audio kbit/s, sample rate.
PRESETS = [
    ("QVGA", "320x240", "4:3", "LIBX264", 30, 640, 128, 44100),
    ("HVGA", "480x320", "16:9", "LIBX264", 30, 1200, 128, 44100),
    ("VGA", "640x480", "4:3", "LIBX264", 30, 1500, 128, 44100),
    ("720p", "1280x720", "16:9", "LIBX264", 30, 2500, 160, 48000),
    ("720x480", "720x480", "16:9", "LIBX264", 30, 2000, 160, 48000),
    ("MPEG-4 QVGA", "320x240", "4:3", "MPEG4", 30, 1000, 128, 44100),
    ("MPEG-4 VGA", "640x480", "4:3", "MPEG4", 30, 2500, 128, 44100),
    ("low 15 fps", "320x240", "4:3", "LIBX264", 15, 256, 48, 22050),
    ("nano", "160x120", "4:3", "LIBX264", 15, 128, 32, 22050),
]
# H.264 profile and level the adapter writes for each preset (what HandBrake is asked for too).
CLASS = {"320x240": ("baseline", "1.3", 768), "480x320": ("baseline", "3.0", 2500), "640x480": ("baseline", "3.0", 1500),
         "1280x720": ("main", "3.1", 2500), "720x480": ("main", "3.1", 2500), "160x120": ("baseline", "1.3", 768)}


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


# ---- the clips ---------------------------------------------------------------------------------------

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
    name, size, aspect, codec, fps, vk, ak, ar = preset
    line = ["-i", src, "-y"]
    if passno:
        line += ["-pass", str(passno)] + (["-an"] if passno == 1 else [])
    line += ["-flags", "bitexact", "-s", size, "-aspect", aspect, "-vcodec", codec.lower(), "-b", f"{kbps or vk}k", "-r", str(fps),
             "-acodec", "libfaac", "-ab", f"{ak}k", "-ar", str(ar), out]
    return line


def velmora(adapter, src, out, preset, two_pass=False, kbps=None):
    if os.path.exists(out):
        os.remove(out)
    env = dict(os.environ)
    folder = tempfile.mkdtemp(dir=WORK)
    env["VELMORA_PASS_FOLDER"] = folder
    start = time.time()
    for passno in ((1, 2) if two_pass else (0,)):
        subprocess.run([adapter, *adapter_line(src, out, preset, passno, kbps)], check=True, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(folder)
    return time.time() - start


def handbrake(src, out, preset, deinterlace, two_pass=False, kbps=None):
    name, size, aspect, codec, fps, vk, ak, ar = preset
    vk = kbps or vk
    width, height = size.split("x")
    args = ["HandBrakeCLI", "-i", src, "-o", out, "-f", "av_mp4", "-b", str(vk), "-r", str(fps), "--pfr",
            "--maxWidth", width, "--maxHeight", height, "--non-anamorphic", "--crop", "0:0:0:0", "-E", "av_aac", "-B", str(ak),
            "-R", f"{ar / 1000:g}", "--mixdown", "stereo"]
    if codec == "MPEG4":
        args += ["-e", "ffmpeg4"]
    else:
        profile, level, cap = CLASS[size]
        args += ["-e", "x264", "--encoder-profile", profile, "--encoder-level", level, "--encopts", f"vbv-maxrate={cap}:vbv-bufsize={cap}"]
    if deinterlace:
        args += ["--bwdif"]
    if two_pass:
        args += ["-2", "-T"]
    if os.path.exists(out):
        os.remove(out)
    start = time.time()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = time.time() - start
    if not os.path.exists(out):  # HandBrakeCLI ends with status 0 on a refused option too
        raise RuntimeError("HandBrakeCLI wrote nothing: " + " ".join(args))
    return took


def display_size(src):
    s = video_stream(src)
    sar = s.get("sample_aspect_ratio", "1:1")
    n, d = (int(x) for x in sar.split(":")) if sar not in ("N/A", "0:1") else (1, 1)
    width, height = s["width"], s["height"]
    return (width, round(height * d / n)) if n > d else (round(width * n / d), height)


# Frames are paired by their number, not their time: ffmpeg's psnr filter pairs by timestamp and, with
# the rounded times of some containers, pairs neighbours (measured: 28.7 dB by time, 41.3 dB by number).
BY_NUMBER = "settb=AVTB,setpts=N*1000"


def psnr_of(first, second, first_chain, second_chain):
    graph = f"[0:v]{first_chain},{BY_NUMBER}[a];[1:v]{second_chain},{BY_NUMBER}[b];[a][b]psnr"
    text = subprocess.run(["ffmpeg", "-nostdin", "-i", first, "-i", second, "-filter_complex", graph, "-f", "null", "-"],
                          capture_output=True, text=True).stderr
    return float(re.search(r"PSNR y:([0-9.inf]+)", text).group(1))


def psnr_y(out, reference, interlaced):
    """PSNR-Y of `out` scaled to the reference's display size against the (deinterlaced) reference, taken
    at the output's frame rate where that is lower."""
    width, height = display_size(reference)
    width, height = width // 2 * 2, height // 2 * 2
    out_rate, source_rate = video_stream(out)["avg_frame_rate"], video_stream(reference)["avg_frame_rate"]
    prepare = "bwdif=mode=send_frame:parity=tff:deint=all," if interlaced else ""
    if eval(out_rate) < eval(source_rate) - 0.01:
        prepare += f"fps={out_rate},"
    return psnr_of(out, reference, f"scale={width}:{height}:flags=bicubic,setsar=1,format=yuv420p",
                   f"{prepare}scale={width}:{height}:flags=lanczos,setsar=1,format=yuv420p")


def video_kbps(path):
    s = video_stream(path)
    return int(s["bit_rate"]) / 1000


def log_interpolate(x, a, b):
    """The PSNR at rate x on the line through (rate, PSNR) points a and b, linear in log rate."""
    import math
    (ra, pa), (rb, pb) = a, b
    if abs(math.log(rb / ra)) < 1e-9:
        return pa
    return pa + (pb - pa) * math.log(x / ra) / math.log(rb / ra)


def handbrake_at(src, preset, interlaced, two_pass, kbps):
    """HandBrake at the preset's rate, and its PSNR-Y interpolated at `kbps` (a second run at a rate scaled to
    land near it). Returns the first run's row values and the interpolated PSNR ("*" when extrapolated)."""
    out = w("handbrake.mp4")
    took = handbrake(src, out, preset, interlaced, two_pass)
    s = video_stream(out)
    first = (video_kbps(out), psnr_y(out, src, interlaced))
    row = [f"{s['width']}x{s['height']}", f"{eval(s['avg_frame_rate']):.2f}", f"{first[0]:.0f}", f"{first[1]:.2f}", f"{took:.1f}"]
    if abs(kbps / first[0] - 1) <= 0.02:
        return row, f"{first[1]:.2f}", first[1]
    # Aimed a little past Velmora's rate, so that the two runs bracket it.
    handbrake(src, out, preset, interlaced, two_pass, round(preset[5] * kbps / first[0] * (0.92 if kbps < first[0] else 1.08)))
    second = (video_kbps(out), psnr_y(out, src, interlaced))
    at = log_interpolate(kbps, first, second)
    inside = min(first[0], second[0]) <= kbps <= max(first[0], second[0])
    return row, f"{at:.2f}" + ("" if inside else "*"), at


def section_compare(adapter, clips, presets=PRESETS, labels=None, two_pass=False, title=None):
    passes = "two passes" if two_pass else "one pass"
    print(f"\n## {title or 'Velmora vs HandBrakeCLI'} (PSNR-Y against the source at its display size, {passes})\n")
    print("| preset | source | Velmora size | fps | kbit/s | PSNR-Y dB | time s | HandBrake size | fps | kbit/s | PSNR-Y dB | time s |"
          " HandBrake PSNR-Y at Velmora's kbit/s | Velmora minus HandBrake dB | bits Velmora/HandBrake |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for preset in presets:
        for label, src in clips.items():
            if labels and label not in labels:
                continue
            interlaced = label.startswith("PAL")
            out = w("velmora.mp4")
            took = velmora(adapter, src, out, preset, two_pass)
            s = video_stream(out)
            kbps, psnr = video_kbps(out), psnr_y(out, src, interlaced)
            row = [preset[0], label, f"{s['width']}x{s['height']}", f"{eval(s['avg_frame_rate']):.2f}", f"{kbps:.0f}", f"{psnr:.2f}",
                   f"{took:.1f}"]
            theirs, at_text, at = handbrake_at(src, preset, interlaced, two_pass, kbps)
            row += theirs + [at_text, f"{psnr - at:+.2f}", f"{kbps / float(theirs[2]):.2f}"]
            print("| " + " | ".join(row) + " |", flush=True)


def section_deinterlace(adapter, clips):
    print("\n## Interlaced PAL: Velmora's output against a bwdif reference at the same size\n")
    print("| preset | output | PSNR-Y dB, deinterlaced | PSNR-Y dB, combed (no deinterlacing) | idet on output: TFF/BFF/progressive |")
    print("|---|---|---|---|---|")
    src = clips["PAL 576i"]
    for preset in (PRESETS[2], PRESETS[3], PRESETS[0]):
        out = w("deint.mp4")
        velmora(adapter, src, out, preset)
        s = video_stream(out)
        size = f"{s['width']}:{s['height']}"
        reference = w("reference.mkv")
        ffmpeg("-i", src, "-vf", f"bwdif=mode=send_frame:parity=tff:deint=all,scale={size}:flags=lanczos,setsar=1", "-c:v", "ffv1",
               "-an", reference)
        # The same encode without the deinterlacer, from the adapter's own dry-run line.
        env = dict(os.environ, VELMORA_ADAPTER_PRINT="1")
        line = run([adapter, *adapter_line(src, w("combed.mp4"), preset)], env=env).stdout.strip()
        run(["bash", "-c", re.sub(r"bwdif=[^,]*,", "", line)])
        results = [f"{psnr_of(f, reference, 'setsar=1', 'setsar=1'):.2f}" for f in (out, w("combed.mp4"))]
        idet = subprocess.run(["ffmpeg", "-nostdin", "-i", out, "-vf", "idet", "-an", "-f", "null", "-"], capture_output=True,
                              text=True).stderr
        m = re.search(r"Multi frame detection: TFF:\s*(\d+) BFF:\s*(\d+) Progressive:\s*(\d+)", idet)
        print(f"| {preset[0]} | {s['width']}x{s['height']} | {results[0]} | {results[1]} | {'/'.join(m.groups())} |", flush=True)


# ---- A/V sync: a white flash and a tone burst at the same moments ----------------------------------------

def onsets_video(path):
    text = run(["ffprobe", "-v", "error", "-f", "lavfi", f"movie={path},signalstats", "-show_entries",
                "frame=pts_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"]).stdout
    found, lit = [], False
    for line in text.split():
        t, y = (float(x) for x in line.split(",")[:2])
        if y > 100 and not lit:
            found.append(t)
        lit = y > 100
    return found


def onsets_audio(path):
    text = run(["ffprobe", "-v", "error", "-f", "lavfi", f"amovie={path},asetnsamples=n=32,astats=metadata=1:reset=1",
                "-show_entries", "frame=pts_time:frame_tags=lavfi.astats.Overall.Peak_level", "-of", "csv=p=0"]).stdout
    found, loud = [], False
    for line in text.split():
        t, level = line.split(",")[:2]
        now = level not in ("-inf", "") and float(level) > -10
        if now and not loud:
            found.append(float(t))
        loud = now
    return found


def section_sync(adapter):
    print("\n## Picture against sound (flash and tone at 1 s, 2 s, 3 s, 4 s): video onset minus audio onset, ms\n")
    print("| source | preset | output fps | offsets ms | with `-r` as the converter asks (old) ms |")
    print("|---|---|---|---|---|")
    for rate in (30, 25, 60):
        src = w(f"sync{rate}.mkv")
        ffmpeg("-f", "lavfi", "-i", f"color=black:size=320x240:rate={rate}:duration=4.5,drawbox=w=iw:h=ih:color=white:t=fill:"
               "enable='lt(mod(t+0.001\\,1)\\,0.07)*gt(t\\,0.5)'", "-f", "lavfi", "-i",
               "aevalsrc='if(lt(mod(t\\,1)\\,0.04)*gt(t\\,0.5)\\,0.8*sin(2*PI*1000*t)\\,0)':s=48000:d=4.5",
               "-c:v", "ffv1", "-c:a", "pcm_s16le", src)
        for preset in (PRESETS[7], PRESETS[0]):
            out = w("sync.mp4")
            velmora(adapter, src, out, preset)
            offsets = [round((v - a) * 1000) for v, a in zip(onsets_video(out), onsets_audio(out))]
            # What the converter's own "-r" gives, for comparison.
            ffmpeg("-i", src, "-s", preset[1], "-r", str(preset[4]), "-c:v", "libx264", "-profile:v", "baseline", "-b:v",
                   f"{preset[5]}k", "-c:a", "aac", "-b:a", "64k", "-ar", str(preset[7]), w("old.mp4"))
            old = [round((v - a) * 1000) for v, a in zip(onsets_video(w("old.mp4")), onsets_audio(w("old.mp4")))]
            s = video_stream(out)
            print(f"| {rate} fps | {preset[0]} | {eval(s['avg_frame_rate']):.2f} | {offsets} | {old} |", flush=True)


def adapter_aim(adapter, src, preset):
    """The rate the adapter aims at (its -b:v) and its peak (-maxrate), from its dry-run line."""
    env = dict(os.environ, VELMORA_ADAPTER_PRINT="1")
    line = run([adapter, *adapter_line(src, w("aim.mp4"), preset)], env=env).stdout
    return [re.search(option + r" (\d+)k", line).group(1) for option in ("-b:v", "-maxrate")]


def section_passes(adapter, clips):
    print("\n## Two passes against one (Velmora)\n")
    print("| preset | source | 1 pass kbit/s | PSNR-Y | time s | 2 passes kbit/s | PSNR-Y | time s | preset kbit/s | aim / peak kbit/s |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for preset in (PRESETS[2], PRESETS[3], PRESETS[7]):
        for label in ("Megamind", "vtest", "320x240 15 fps"):
            src = clips[label]
            row = [preset[0], label]
            for two in (False, True):
                out = w("p.mp4")
                took = velmora(adapter, src, out, preset, two)
                row += [f"{video_kbps(out):.0f}", f"{psnr_y(out, src, False):.2f}", f"{took:.1f}"]
            print("| " + " | ".join(row + [str(preset[5]), " / ".join(adapter_aim(adapter, src, preset))]) + " |", flush=True)


def section_scaler(adapter, clips):
    print("\n## Scalers (adapter's own line, only the scaler changed)\n")
    print("| preset | source | lanczos kbit/s | PSNR-Y | time s | bicubic kbit/s | PSNR-Y | time s |")
    print("|---|---|---|---|---|---|---|---|")
    env = dict(os.environ, VELMORA_ADAPTER_PRINT="1")
    for preset in (PRESETS[0], PRESETS[1], PRESETS[8]):
        for label in ("Megamind", "vtest"):
            src = clips[label]
            row = [preset[0], label]
            line = run([adapter, *adapter_line(src, w("s.mp4"), preset)], env=env).stdout.strip()
            for scaler in ("lanczos", "bicubic"):
                start = time.time()
                run(["bash", "-c", line.replace("flags=lanczos", "flags=" + scaler)])
                took = time.time() - start
                row += [f"{video_kbps(w('s.mp4')):.0f}", f"{psnr_y(w('s.mp4'), src, False):.2f}", f"{took:.1f}"]
            print("| " + " | ".join(row) + " |", flush=True)


def section_vbv(adapter):
    print("\n## Short clips at their class's rate (noisy 640x480, VGA preset 1500 kbit/s, class cap 1500)\n")
    print("| clip length s | 1 pass kbit/s | 2 passes kbit/s | aim / peak kbit/s |")
    print("|---|---|---|---|")
    for seconds in (1, 2, 4, 20):
        src = w(f"noisy{seconds}.mkv")
        ffmpeg("-f", "lavfi", "-i", f"testsrc2=size=640x480:rate=30:duration={seconds},noise=alls=30:allf=t", "-f", "lavfi", "-i",
               f"sine=duration={seconds}", "-c:v", "ffv1", "-c:a", "pcm_s16le", src)
        row = [str(seconds)]
        for two in (False, True):
            velmora(adapter, src, w("v.mp4"), PRESETS[2], two)
            row.append(f"{video_kbps(w('v.mp4')):.0f}")
        print("| " + " | ".join(row + [" / ".join(adapter_aim(adapter, src, PRESETS[2]))]) + " |", flush=True)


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
    sections = sys.argv[2:] or ["compare", "matched", "long", "deinterlace", "sync", "passes", "scaler", "vbv"]
    print(f"work folder {WORK}; ffmpeg {run(['ffmpeg', '-version']).stdout.split()[2]}")
    clips = make_clips() if set(sections) - {"sync", "vbv"} else {}
    for section in sections:
        started = time.time()
        if section == "compare":
            section_compare(adapter, clips)
        elif section == "matched":
            section_compare(adapter, clips, [PRESETS[2], PRESETS[3]], ["Megamind", "vtest", "PAL 576i"], True)
        elif section == "long":
            section_compare(adapter, long_clips(clips), [PRESETS[2], PRESETS[3]], title="Long clips, Velmora vs HandBrakeCLI")
        elif section == "deinterlace":
            section_deinterlace(adapter, clips)
        elif section == "sync":
            section_sync(adapter)
        elif section == "passes":
            section_passes(adapter, clips)
        elif section == "scaler":
            section_scaler(adapter, clips)
        elif section == "vbv":
            section_vbv(adapter)
        print(f"\n({section}: {time.time() - started:.0f} s)", flush=True)


if __name__ == "__main__":
    main()
