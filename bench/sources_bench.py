#!/usr/bin/env python3
# The sources people have today, through the encoder adapter (ffmpeg.exe) and through HandBrakeCLI, run by hand:
#   bench/sources_bench.py BUILD/program/ffmpeg.exe [today] [fields] [sound]   (default: all three)
# Every source is made from the example videos of Debian's opencv-doc (Megamind.avi, vtest.avi, box.mp4): HLG and PQ
# from SDR footage with a patch of SDR white (its white at HDR reference white, 203 cd/m2), standard definition whose
# colours its file does not name, a variable rate with a fast second, film telecined 3:2 to 29.97i, a sharp
# cartoon-like picture in MPEG-4 Visual, the film's sound spread over 5.1 at full scale, an MP3 with its cover;
# progressive frames carried as fields in step and one field out of step (2:2 pulldown) beside true interlaced video
# in both field orders ("fields"); 5.1 film sound at its own level and at full scale folded to stereo ("sound").
# Prints one Markdown table and the commands behind it. Needs ffmpeg, ffprobe, HandBrakeCLI (Debian handbrake-cli).
import collections, gzip, json, os, shlex, subprocess, sys, tempfile

EXAMPLES = "/usr/share/doc/opencv-doc/examples/data"
WORK = os.environ.get("SOURCES_BENCH_DIR") or tempfile.mkdtemp(prefix="sources-bench-")
os.makedirs(WORK, exist_ok=True)
VGA = ("640x480", "4:3", 1500, "baseline", "3.0")
NTSC = ("720x480", "16:9", 2000, "main", "3.1")


def w(name):
    return os.path.join(WORK, name)


def ffmpeg(*args):
    """Makes the file named last, once: a run again in the same SOURCES_BENCH_DIR reuses the sources."""
    if not os.path.exists(args[-1]):
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args], check=True)


def said(*args):
    return subprocess.run(["ffmpeg", "-nostdin", *args], capture_output=True, text=True).stderr


def stats(path):
    out = subprocess.run(["ffmpeg", "-nostdin", "-i", path, "-map", "0:v:0", "-vf", "signalstats,metadata=print:file=-", "-f", "null", "-"],
                         capture_output=True, text=True).stdout
    y = [float(l.split("=")[1]) for l in out.splitlines() if "signalstats.YAVG=" in l]
    s = [float(l.split("=")[1]) for l in out.splitlines() if "signalstats.SATAVG=" in l]
    return sum(y) / len(y), sum(s) / len(s)


def tags(path):
    s = json.loads(subprocess.run(["ffprobe", "-v", "error", "-of", "json", "-select_streams", "v:0", "-show_streams", path],
                                  capture_output=True, text=True).stdout)["streams"][0]
    return "/".join(s.get(k, "?") for k in ("color_primaries", "color_transfer", "color_space", "color_range"))


def luma(path, view):
    """Over every frame, inside `view` (a crop filter): mean Y and the Y that 99 % of the pixels stay under."""
    raw = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-vf", f"{view},format=yuv420p,extractplanes=y",
                          "-f", "rawvideo", "-"], capture_output=True).stdout
    counted = collections.Counter(raw)
    count = [counted[y] for y in range(256)]
    under = 0
    for y, n in enumerate(count):
        under += n
        if under >= 0.99 * len(raw):
            return sum(y * n for y, n in enumerate(count)) / len(raw), y
    return 0, 0


def times(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of", "csv=p=0", path],
                         capture_output=True, text=True).stdout
    return sorted(float(t) for t in out.split())


def most_in_a_second(ts):
    return max(sum(1 for u in ts[i:] if u < t + 1 - 1e-6) for i, t in enumerate(ts)) if ts else 0


def best_match(out, reference, size):
    """Each output frame paired with the reference frame it matches best (frames dropped or retimed): the mean
    of those PSNR-Y, and how many output frames repeat the reference frame the one before matched."""
    def frames(path):
        raw = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-vf", f"scale={size}:flags=bicubic,format=gray",
                              "-f", "rawvideo", "-"], capture_output=True).stdout
        n = len(raw) // (int(size.split(":")[0]) * int(size.split(":")[1]))
        step = len(raw) // n
        return [raw[i * step:(i + 1) * step] for i in range(n)]
    import math
    ref, got = frames(reference), frames(out)

    def psnr(a, b):
        mse = sum((x - y) ** 2 for x, y in zip(a[::7], b[::7])) / len(a[::7])
        return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)
    matched, last, repeats, total = [], -1, 0, 0.0
    for i, frame in enumerate(got):
        centre = int(i * len(ref) / len(got))
        window = range(max(0, centre - 4), min(len(ref), centre + 5))
        score, index = max((psnr(frame, ref[j]), j) for j in window)
        repeats += index == last
        last = index
        total += score
    return total / len(got), repeats, len(got)


# Every conversion's command, in the order made; the output's name tells its row.
COMMANDS = []


def velmora(adapter, src, out, preset, fps=30):
    size, aspect, kbps, _, _ = preset
    args = [adapter, "-i", src, "-y", "-flags", "bitexact", "-s", size, "-aspect", aspect, "-vcodec", "libx264", "-b", f"{kbps}k", "-r", str(fps),
            "-acodec", "libfaac", "-ab", "128k", "-ar", "44100", out]
    COMMANDS.append(shlex.join(args))
    run = subprocess.run(args, capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(run.stderr)
    return [l for l in run.stderr.splitlines() if l.startswith("velmora: ")]


def handbrake(src, out, preset, *extra):
    size, aspect, kbps, profile, level = preset
    width, height = size.split("x")
    args = ["HandBrakeCLI", "-i", src, "-o", out, "-f", "av_mp4", "-b", str(kbps), "-r", "30", "--pfr", "--maxWidth", width, "--maxHeight",
            height, "--non-anamorphic", "--crop", "0:0:0:0", "-E", "av_aac", "-B", "128", "-R", "44.1", "--mixdown", "stereo", "-e", "x264",
            "--encoder-profile", profile, "--encoder-level", level, *extra]
    COMMANDS.append(shlex.join(args))
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def loudness(path):
    text = said("-i", path, "-map", "0:a", "-af", "volumedetect,ebur128=peak=true", "-f", "null", "-")
    if "max_volume" not in text:
        return "no sound"
    peak = next(l for l in text.splitlines() if "max_volume" in l).split("max_volume:")[1].strip()
    integrated = [l for l in text.splitlines() if l.strip().startswith("I:")][-1].split("I:")[1].strip()
    return f"peak {peak}FS, {integrated}"


def matched(path, reference, size):
    score, repeats, count = best_match(path, reference, size)
    kbps = int(subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=bit_rate", "-of", "csv=p=0", path],
                              capture_output=True, text=True).stdout) // 1000
    return f"{count} frames, {repeats} repeated, best-match PSNR-Y {score:.2f} dB at {kbps} kbit/s"


def fields_of(film, out, order):
    """Progressive frames as interlaced MPEG-2 (flagged, field DCT): `order` "tff" or "bff" keeps each frame's
    fields together (2:2 in step); "tff+1" or "bff+1" carries them one field late, so every frame holds the
    first field's rows of the frame before (2:2 out of step)."""
    top = order.startswith("tff")
    weave = f"setfield={order[:3]}"
    if order.endswith("+1"):
        # A: the frame before, B: this one; the first field's rows come from A.
        odd_rows, even_rows = ("B", "A") if top else ("A", "B")
        weave = (f"split[a][b];[a]tpad=start=1:start_mode=clone[p];[p][b]blend=all_expr='if(mod(Y\\,2)\\,{odd_rows}\\,{even_rows})':"
                 f"shortest=1,{weave}")
    ffmpeg("-i", film, "-filter_complex", weave, "-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1" if top else "0", "-q:v", "2",
           "-b:v", "8M", out)


def two_two_rows(adapter):
    """2:2 pulldown, in step and one field out of step, and true interlaced video beside it: 4 s of real footage
    at 25 (PAL 720x576, 4:3) or 29.97 fps (720x480), each output frame paired with the progressive frame it
    matches best."""
    pal = ("-vf", "trim=start_frame=48,setpts=PTS-STARTPTS,scale=720:576,setsar=16/15", "-frames:v", "100", "-r", "25")
    ntsc = ("-vf", "trim=start_frame=48,setpts=PTS-STARTPTS,scale=720:480", "-frames:v", "120", "-r", "30000/1001")
    films = {"Megamind PAL": ("25", "Megamind.avi", pal), "vtest PAL": ("25", "vtest.avi", pal), "Megamind NTSC": ("30000/1001", "Megamind.avi", ntsc)}
    cases = (("2:2 in step, Megamind PAL", "Megamind PAL", "tff"), ("2:2 out of step, Megamind PAL", "Megamind PAL", "tff+1"),
             ("2:2 out of step, vtest PAL (still camera)", "vtest PAL", "tff+1"),
             ("2:2 out of step, Megamind 29.97 bottom first", "Megamind NTSC", "bff+1"))
    rows = []
    for label, name, order in cases:
        rate, source, shape = films[name]
        film, interlaced = w(f"{name}.nut".replace(" ", "-")), w(f"{name}-{order}.mpg".replace(" ", "-"))
        ffmpeg("-r", rate, "-i", f"{EXAMPLES}/{source}", "-an", *shape, "-c:v", "rawvideo", "-pix_fmt", "yuv420p", film)
        fields_of(film, interlaced, order)
        rows.append(compare_fields(adapter, label, film, interlaced))
    # True interlaced: Megamind's frames taken as the fields of 25i, each field its own moment; the reference
    # is the frame of each first field.
    film = w("fields50.nut")
    ffmpeg("-r", "50", "-i", f"{EXAMPLES}/Megamind.avi", "-an", "-vf", "trim=start_frame=40,setpts=PTS-STARTPTS,scale=720:576,select='not(mod(n\\,2))',"
           "setsar=16/15", "-frames:v", "100", "-c:v", "rawvideo", "-pix_fmt", "yuv420p", film)
    for order, top in (("tff", "1"), ("bff", "0")):
        interlaced = w(f"true-interlaced-{order}.mpg")
        ffmpeg("-r", "50", "-i", f"{EXAMPLES}/Megamind.avi", "-an", "-vf", "trim=start_frame=40,setpts=PTS-STARTPTS,scale=720:576,"
               f"interlace=scan={order}:lowpass=0,setsar=16/15", "-frames:v", "100", "-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", top,
               "-q:v", "2", "-b:v", "8M", interlaced)
        rows.append(compare_fields(adapter, f"true interlaced 25i {order}, Megamind frames as fields", film, interlaced))
    return rows


def compare_fields(adapter, label, film, interlaced):
    base = os.path.splitext(interlaced)[0]
    v, h, hd = f"{base}-v.mp4", f"{base}-h.mp4", f"{base}-hd.mp4"
    notices = velmora(adapter, interlaced, v, VGA)
    handbrake(interlaced, h, VGA)
    handbrake(interlaced, hd, VGA, "--detelecine", "--comb-detect", "--decomb")
    said_ = "; ".join(n.removeprefix("velmora: ") for n in notices) or "nothing said"
    return (f"{label} (VGA preset)", f"{len(times(film))} progressive frames", f"{matched(v, film, '640:480')} ({said_})",
            f"{matched(h, film, '640:480')}; with --detelecine --comb-detect --decomb: {matched(hd, film, '640:480')}")


def todays_rows(adapter):
    rows = []
    # HDR from SDR footage: vtest (bright, highlights above white) and Megamind (dark), 2 s, with a patch of
    # SDR white (Y 235) in a corner: reference white, which HDR puts at 203 cd/m2.
    for name, source, start in (("vtest", "vtest.avi", 10), ("Megamind", "Megamind.avi", 2)):
        sdr = w(f"{name}-sdr.mkv")
        ffmpeg("-ss", str(start), "-i", f"{EXAMPLES}/{source}", "-t", "2", "-an", "-vf", "scale=640:-2,drawbox=x=0:y=0:w=96:h=64:color=white:t=fill",
               "-c:v", "ffv1", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", sdr)
        def described(path):
            (y, s), white, (_, top) = stats(path), luma(path, "scale=640:-2,crop=80:48:8:8")[0], luma(path, "scale=640:-2,crop=640:380:0:80")
            return f"Y {y:.1f}, sat {s:.1f}, white {white:.1f}, top 1 % {top}"
        for transfer, label in (("arib-std-b67", "HLG"), ("smpte2084", "PQ")):
            hdr = w(f"{name}-{label}.mp4")
            ffmpeg("-i", sdr, "-vf", f"zscale=tin=bt709:min=bt709:pin=bt709:t=linear:npl=203,format=gbrpf32le,zscale=p=bt2020:t={transfer}:"
                   "m=bt2020nc:npl=203,format=yuv420p10le", "-c:v", "libx265", "-x265-params", "log-level=error:crf=14", "-color_primaries",
                   "bt2020", "-color_trc", transfer, "-colorspace", "bt2020nc", hdr)
            v, h = w(f"{name}-{label}-v.mp4"), w(f"{name}-{label}-h.mp4")
            velmora(adapter, hdr, v, VGA)
            handbrake(hdr, h, VGA)
            rows.append((f"{label} from {name}", f"{described(sdr)} (SDR original)", f"{described(v)}, {tags(v)}", f"{described(h)}, {tags(h)}"))
    # Standard definition as it comes, its colours unnamed: film in AVI, PAL video, a phone's H.264 (box).
    film, pal, box = w("tags-film.avi"), w("tags-pal.mpg"), w("box.mp4")
    if not os.path.exists(box):  # a phone's clip, gzipped among opencv-doc's pages
        with open("/usr/share/doc/opencv-doc/opencv4/html/box.mp4.gz", "rb") as packed, open(box, "wb") as unpacked:
            unpacked.write(gzip.decompress(packed.read()))
    ffmpeg("-ss", "2", "-i", f"{EXAMPLES}/Megamind.avi", "-t", "2", "-c:v", "copy", "-c:a", "copy", film)
    ffmpeg("-r", "50", "-i", f"{EXAMPLES}/Megamind.avi", "-frames:v", "100", "-an", "-vf", "scale=720:576,interlace=scan=tff,setsar=16/15",
           "-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-q:v", "2", pal)
    for label, source in (("Megamind 720x528 MPEG-4", film), ("PAL 576i MPEG-2", pal), ("box 640x480 H.264", box)):
        v, h = w("tags-v.mp4"), w("tags-h.mp4")
        velmora(adapter, source, v, VGA)
        handbrake(source, h, VGA)
        rows.append((f"colour tags: {label}", tags(source), tags(v), tags(h)))
    # Variable rate: 1 s at 60 fps, then 2 s at 10 fps (average 26.7).
    vfr = w("vfr.mp4")
    ffmpeg("-ss", "2", "-i", f"{EXAMPLES}/Megamind.avi", "-t", "3", "-vf", "fps=60,select='lt(t\\,1)+not(mod(n\\,6))'", "-fps_mode", "vfr",
           "-c:v", "libx264", "-crf", "16", "-c:a", "aac", vfr)
    v, h = w("vfr-v.mp4"), w("vfr-h.mp4")
    velmora(adapter, vfr, v, VGA)
    handbrake(vfr, h, VGA)
    rows.append(("1 s at 60 fps, 2 s at 10 (30 fps preset)", f"{len(times(vfr))} frames, at most {most_in_a_second(times(vfr))} in a second",
                 f"{len(times(v))} frames, at most {most_in_a_second(times(v))} in a second",
                 f"{len(times(h))} frames, at most {most_in_a_second(times(h))} in a second"))
    # Telecined film: 4 s of Megamind (23.976) with 3:2 pulldown to 29.97i, MPEG-2 top field first.
    film, telecined = w("film.nut"), w("telecined.mpg")
    ffmpeg("-ss", "2", "-i", f"{EXAMPLES}/Megamind.avi", "-t", "4", "-an", "-vf", "scale=720:480", "-c:v", "rawvideo", "-pix_fmt", "yuv420p", film)
    ffmpeg("-i", film, "-vf", "telecine=first_field=t:pattern=23", "-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-q:v", "2",
           "-b:v", "8M", telecined)
    v, h, hd = w("tc-v.mp4"), w("tc-h.mp4"), w("tc-hd.mp4")
    velmora(adapter, telecined, v, NTSC)
    handbrake(telecined, h, NTSC)
    handbrake(telecined, hd, NTSC, "--detelecine")
    def film_row(path):
        score, repeats, count = best_match(path, film, "360:240")
        return f"{count} frames, {repeats} repeated, best-match PSNR-Y {score:.2f} dB"
    rows.append(("film telecined 3:2 (720x480 preset)", f"{len(times(film))} film frames", film_row(v),
                 f"{film_row(h)}; with --detelecine: {film_row(hd)}"))
    # Sharp cartoon-like picture (flat colours, hard edges) in MPEG-4 Visual, progressive.
    cartoon, reference = w("cartoon.avi"), w("cartoon.nut")
    ffmpeg("-ss", "2", "-i", f"{EXAMPLES}/Megamind.avi", "-t", "2", "-an", "-vf", "scale=640:470,setsar=1,format=rgb24,lutrgb=r='bitand(val,192)':g='bitand(val,192)':"
           "b='bitand(val,192)',format=yuv420p", "-c:v", "rawvideo", reference)
    ffmpeg("-i", reference, "-c:v", "mpeg4", "-q:v", "1", cartoon)
    v, h = w("cartoon-v.mp4"), w("cartoon-h.mp4")
    notices = velmora(adapter, cartoon, v, VGA)
    handbrake(cartoon, h, VGA)
    def psnr(path):
        text = said("-i", path, "-i", reference, "-lavfi", "[0]scale=640:470:flags=bicubic[o];[o][1]psnr", "-f", "null", "-")
        return text.split("PSNR y:")[1].split()[0]
    rows.append(("cartoon-like picture, MPEG-4 Visual", "progressive", f"PSNR-Y {psnr(v)} dB{' ' + '; '.join(notices) if notices else ''}",
                 f"PSNR-Y {psnr(h)} dB"))
    # The film's stereo spread over 5.1 and raised until its channels reach full scale.
    loud = w("loud51.mkv")
    ffmpeg("-ss", "2", "-i", f"{EXAMPLES}/Megamind.avi", "-t", "6", "-af", "pan=5.1|FL=c0|FR=c1|FC=0.5*c0+0.5*c1|LFE=0.5*c0+0.5*c1|BL=c0|BR=c1,"
           "loudnorm=I=-10:TP=0,volume=2", "-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le", loud)
    v, h = w("loud-v.mp4"), w("loud-h.mp4")
    velmora(adapter, loud, v, VGA)
    handbrake(loud, h, VGA)
    rows.append(("5.1 at full scale, folded to stereo", loudness(loud), loudness(v), loudness(h)))
    # An MP3 with its cover.
    cover, song = w("cover.jpg"), w("song.mp3")
    ffmpeg("-ss", "3", "-i", f"{EXAMPLES}/Megamind.avi", "-frames:v", "1", cover)
    ffmpeg("-ss", "2", "-t", "5", "-i", f"{EXAMPLES}/Megamind.avi", "-i", cover, "-map", "0:a", "-map", "1", "-c:a", "libmp3lame", "-c:v", "copy",
           "-disposition:v", "attached_pic", song)
    v = w("song-v.mp4")
    velmora(adapter, song, v, VGA)
    kept = json.loads(subprocess.run(["ffprobe", "-v", "error", "-of", "json", "-show_streams", v], capture_output=True, text=True).stdout)["streams"]
    described = ", ".join(f"{s['codec_name']}{' (artwork)' if s.get('disposition', {}).get('attached_pic') else ''}" for s in kept)
    h = w("song-h.mp4")
    try:
        handbrake(song, h, VGA)
        hb = "wrote " + os.path.basename(h)
    except subprocess.CalledProcessError as e:
        hb = f"refused (status {e.returncode})"
    rows.append(("MP3 with its cover", "mp3 + mjpeg cover", described, hb))
    return rows


def loudness_and_true_peak(path):
    text = said("-i", path, "-map", "0:a", "-af", "ebur128=peak=true", "-f", "null", "-")
    summary = text[text.rfind("Summary:"):].splitlines()
    integrated = next(l for l in summary if l.strip().startswith("I:")).split("I:")[1].strip()
    peak = next(l for l in summary if l.strip().startswith("Peak:")).split("Peak:")[1].strip()
    return f"{integrated}, true peak {peak}"


def fold_down_rows(adapter):
    """5.1 as films carry it (AC3, 640 kbit/s, in Matroska) folded to stereo AAC: Megamind's own sound spread
    over 5.1 by ffmpeg's upmixer at its own level and raised until a channel reaches full scale, and the
    synthetic loud case (its stereo copied to every channel, at full scale)."""
    sources = (("film sound upmixed to 5.1, own level", "[0:a]surround=chl_out=5.1[s]", "film51.mkv"),
               ("film sound upmixed to 5.1, raised to full scale", "[0:a]surround=chl_out=5.1,volume=11.7dB[s]", "film51-loud.mkv"),
               ("stereo spread over 5.1 at full scale", "[0:a]pan=5.1|FL=c0|FR=c1|FC=0.5*c0+0.5*c1|LFE=0.5*c0+0.5*c1|BL=c0|BR=c1,"
                "loudnorm=I=-10:TP=0,volume=2[s]", "synthetic51.mkv"))
    rows = []
    for label, graph, name in sources:
        surround = w(name)
        ffmpeg("-i", f"{EXAMPLES}/Megamind.avi", "-filter_complex", graph, "-map", "0:v", "-map", "[s]", "-s", "320x240", "-c:v", "mpeg4", "-q:v",
               "4", "-c:a", "ac3", "-b:a", "640k", surround)
        v, h = w(name.replace(".mkv", "-v.mp4")), w(name.replace(".mkv", "-h.mp4"))
        velmora(adapter, surround, v, VGA)
        handbrake(surround, h, VGA)
        rows.append((f"{label}, folded to stereo", loudness_and_true_peak(surround), loudness_and_true_peak(v), loudness_and_true_peak(h)))
    return rows


def main():
    adapter = os.path.abspath(sys.argv[1])
    sections = sys.argv[2:] or ["today", "fields", "sound"]
    rows = todays_rows(adapter) if "today" in sections else []
    rows += two_two_rows(adapter) if "fields" in sections else []
    rows += fold_down_rows(adapter) if "sound" in sections else []
    print("| source | original | Velmora | HandBrakeCLI |")
    print("|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print("\n<details><summary>Commands (the output's name tells its row)</summary>\n")
    for command in COMMANDS:
        print(f"- `{command.replace(WORK, '$SOURCES_BENCH_DIR')}`")
    print("\n</details>")


if __name__ == "__main__":
    main()
