#!/usr/bin/env python3
"""Times every vesk function as a whole process and writes bench/RESULTS.md.

Each workload runs side by side, in one hyperfine call, with the physical
limit (cp of the same file, cat to /dev/null for the reading side) and with
the peer a user would pick instead (steghide, pigz, openssl). Before it is
timed, every command runs once under /usr/bin/time -v, which gives its peak
RSS, and its output is checked (round trips compared byte for byte), so a
wrong result is never timed as a fast one.

Functions that the vesk binary does not have yet (it answers
"Unknown function:") are listed as "not available" instead of failing.

Usage: run.py --vesk PATH --tools DIR --work DIR --results FILE [--groups a,b]
  --tools   directory holding vesk_bench_workloads and vesk_micro_bench
  --work    directory for the workloads and outputs (created if missing)
  --groups  run only these groups (default: all): stego, steghide, qvxe,
            text, scaling, micro
"""

import argparse
import datetime
import filecmp
import json
import os
import platform
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys

MIB = 1 << 20

# Workload sizes. 4096 x 4096 x 3 bytes is 48 MiB of pixels in both formats,
# and a width and height below 65536 fit the 16-bit fields of a TGA header.
HOST_SIDE = 4096
GUEST_BYTES = 4 * MIB
CORPUS_BYTES = 64 * MIB
RANDOM_BYTES = 256 * MIB
# steghide needs memory and time far beyond proportion on a 48 MiB cover: on
# this host 16 KiB takes about 5 s and 0.6 GB, 64 KiB about 34 s and 5.6 GB,
# and 128 KiB crashes it (segmentation fault). Its runs use 16 KiB.
STEGHIDE_GUEST_BYTES = 16 * 1024
STEGHIDE_PASSWORD = "bench"
# Scaling: hosts of about 12, 48 and 192 MiB, each with a guest of 1/12 of
# the host, hidden with -b 2 (4 host bytes per data byte, so a third of the
# host carries data), and text corpora of the same sizes.
SCALING_SIDES = [2048, 4096, 8192]
SCALING_BITS = 2
TEXT_SEED = 1
RANDOM_SEED = 256
GUEST_SEED = 4
PASSWORD = "correct horse battery staple"

RUNS = 5
# A command whose checked run takes longer than this is reported, not timed.
CHECK_TIMEOUT_SECONDS = 120
STEGHIDE_RUNS = 2
# The text codec at 64 MiB, 256 MiB and 1 GiB: copies of the corpus.
TEXT_SIZE_COPIES = [1, 4, 16]
SIZE_RUNS = 3
SCALING_RUNS = 3

ALL_GROUPS = ["stego", "steghide", "qvxe", "text", "scaling", "micro"]
MICRO_REPETITIONS = 5
# Single-core throughput floors of the text codec, in MB/s of text.
MICRO_TARGETS = {"BM_Coder/OneCore/real_time": 1500, "BM_Decoder/OneCore/real_time": 1500}


def log(message):
    print("[bench] " + message, flush=True)


class Bench:
    def __init__(self, args):
        self.vesk = os.path.abspath(args.vesk)
        self.tools = os.path.abspath(args.tools)
        self.work = os.path.abspath(args.work)
        self.results_path = os.path.abspath(args.results)
        self.groups = args.groups
        self.out = os.path.join(self.work, "out")
        self.json_dir = os.path.join(self.work, "json")
        self.available = {}
        self.rows = []  # dicts, in the order they are reported
        self.scaling = []
        self.micro = []
        self.notes = []
        self.entropy = None

    # ---- helpers -------------------------------------------------------

    def path(self, name):
        return os.path.join(self.work, name)

    def tool(self, name):
        return os.path.join(self.tools, name)

    def vesk_has(self, function):
        if function not in self.available:
            result = subprocess.run([self.vesk, function], capture_output=True, text=True, errors="replace")
            self.available[function] = "Unknown function:" not in result.stdout
        return self.available[function]

    def generate(self, target, argv):
        """Runs a workload generator unless `target` is newer than it."""
        generator = argv[0]
        if os.path.exists(target) and os.path.getmtime(target) >= os.path.getmtime(generator):
            return
        log("generating " + os.path.relpath(target, self.work))
        subprocess.run(argv, check=True)

    def make_workloads(self):
        os.makedirs(self.work, exist_ok=True)
        os.makedirs(self.out, exist_ok=True)
        os.makedirs(self.json_dir, exist_ok=True)
        os.makedirs(self.path("retrieve"), exist_ok=True)
        gen = self.tool("vesk_bench_workloads")
        sides = sorted(set(SCALING_SIDES + [HOST_SIDE]))
        for side in sides:
            bmp, tga = self.path(f"host{side}.bmp"), self.path(f"host{side}.tga")
            if not (os.path.exists(bmp) and os.path.exists(tga)):
                for f in (bmp, tga):
                    if os.path.exists(f):
                        os.remove(f)
            self.generate(tga, [gen, "image", str(side), str(side), bmp, tga])
            self.verify_images(side)
        self.generate(self.path("guest.bin"), [gen, "random", str(GUEST_BYTES), str(GUEST_SEED), self.path("guest.bin")])
        self.generate(self.path("guest_steghide.bin"),
                      [gen, "random", str(STEGHIDE_GUEST_BYTES), str(GUEST_SEED), self.path("guest_steghide.bin")])
        for side in SCALING_SIDES:
            size = self.host_bytes(side) // 12
            self.generate(self.path(f"guest{side}.bin"), [gen, "random", str(size), str(GUEST_SEED), self.path(f"guest{side}.bin")])
            self.generate(self.path(f"corpus{side}.txt"),
                          [gen, "text", str(self.host_bytes(side)), str(TEXT_SEED), self.path(f"corpus{side}.txt")])
        self.generate(self.path("corpus.txt"), [gen, "text", str(CORPUS_BYTES), str(TEXT_SEED), self.path("corpus.txt")])
        self.generate(self.path("random256.bin"),
                      [gen, "random", str(RANDOM_BYTES), str(RANDOM_SEED), self.path("random256.bin")])

    def verify_images(self, side):
        """Checks the generated hosts: the plain headers both formats need and the same pixels."""
        bmp, tga = self.path(f"host{side}.bmp"), self.path(f"host{side}.tga")
        with open(bmp, "rb") as f:
            header = f.read(54)
            bmp_pixels = f.read()
        magic, bf_size, _, off_bits, bi_size, width, height, planes, depth, compression = \
            struct.unpack("<2sIIIIiiHHI", header[:34])
        problems = []
        if (magic, off_bits, bi_size, planes, depth, compression) != (b"BM", 54, 40, 1, 24, 0):
            problems.append("BMP header fields")
        if bf_size != os.path.getsize(bmp) or (width, height) != (side, side):
            problems.append("BMP size fields")
        with open(tga, "rb") as f:
            header = f.read(18)
            tga_pixels = f.read()
        if header[:12] != bytes([0, 0, 2] + [0] * 9) or struct.unpack("<HHBB", header[12:]) != (side, side, 24, 0):
            problems.append("TGA header")
        if (side * 3) % 4 == 0 and bmp_pixels != tga_pixels:
            problems.append("BMP and TGA pixels differ")
        if problems:
            sys.exit(f"generated host {side} is wrong: " + ", ".join(problems))

    @staticmethod
    def host_bytes(side):
        return side * side * 3

    def check_run(self, argv, cwd=None, stdout_file=None):
        """Runs argv once under /usr/bin/time -v; returns (stdout, peak RSS in KiB, ok)."""
        rss_file = os.path.join(self.json_dir, "time-v.txt")
        cmd = ["/usr/bin/time", "-v", "-o", rss_file] + argv
        sink = open(stdout_file, "wb") if stdout_file else subprocess.PIPE
        # A session of its own, so that a run that takes too long is ended
        # together with the command that /usr/bin/time started.
        process = subprocess.Popen(cmd, cwd=cwd or self.work, stdout=sink, stderr=subprocess.PIPE,
                                   start_new_session=True)
        try:
            out_bytes, _ = process.communicate(timeout=CHECK_TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            return "", None, False
        finally:
            if stdout_file:
                sink.close()
        stdout = "" if stdout_file else out_bytes.decode("utf-8", "replace")
        rss = None
        with open(rss_file) as f:
            for line in f:
                m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", line)
                if m:
                    rss = int(m.group(1))
        return stdout, rss, process.returncode == 0

    def hyperfine(self, group, commands, runs, warmup):
        """Times [(name, shell command, output file or None)] in one hyperfine call.

        Returns {name: median seconds}."""
        if not commands:
            return {}
        export = os.path.join(self.json_dir, group + ".json")
        # Before every run, untimed: the command's output is removed, so each
        # run creates a new file as a user's first run does (ext4 flushes a
        # file that replaces or truncates another one at once, which made
        # the medians swing by half between runs), and sync writes back the
        # run before, so that no run pays for it.
        argv = ["hyperfine", "--style", "basic", "--runs", str(runs), "--warmup", str(warmup), "--export-json", export]
        for name, command, output in commands:
            prepare = f"rm -f {shlex.quote(output)}; sync" if output else "sync"
            argv += ["--prepare", prepare, "-n", name, command]
        log(f"timing {group}: {len(commands)} commands, {runs} runs each")
        result = subprocess.run(argv, cwd=self.work)
        if result.returncode != 0:
            self.notes.append(f"hyperfine failed for the group {group}; its rows have no time.")
            return {}
        with open(export) as f:
            data = json.load(f)
        return {r["command"]: r["median"] for r in data["results"]}

    def add_row(self, section, name, nbytes, command=None, cwd=None, check=None, status=None, cp=None,
                peer=None, targets=None, extra=None, stdout_file=None, shell=None, register=True, output=None):
        """Registers a workload row; runs its check run when a command is given."""
        row = {"section": section, "name": name, "bytes": nbytes, "status": status or "ok", "median": None,
               "rss": None, "cp": cp, "peer": peer, "targets": targets or [], "extra": extra or {},
               "command": None, "output": output}
        if row["status"] == "ok" and command is not None:
            stdout, rss, ran = self.check_run(command, cwd=cwd, stdout_file=stdout_file)
            row["rss"] = rss
            problem = None if ran else f"exit code not 0, or slower than {CHECK_TIMEOUT_SECONDS} s"
            if problem is None and check is not None:
                problem = check(stdout)
            if problem:
                row["status"] = "failed: " + problem
            else:
                prefix = f"cd {shlex.quote(cwd)} && " if cwd and cwd != self.work else ""
                row["command"] = shell or prefix + shlex.join(command)
        if register:
            self.rows.append(row)
        return row

    def time_rows(self, group, rows, runs, warmup):
        commands = [(r["name"], r["command"], r["output"]) for r in rows if r["status"] == "ok" and r["command"]]
        medians = self.hyperfine(group, commands, runs, warmup)
        for r in rows:
            if r["name"] in medians:
                r["median"] = medians[r["name"]]

    def unavailable(self, function):
        return None if self.vesk_has(function) else "not available (vesk has no " + function + " yet)"

    # ---- groups --------------------------------------------------------

    def cp_row(self, section, name, source, target_name, register=True):
        return self.add_row(section, name, os.path.getsize(source),
                            command=["cp", source, os.path.join(self.out, target_name)], register=register,
                            output=os.path.join(self.out, target_name))

    def cat_row(self, section, name, source, cp):
        return self.add_row(section, name, os.path.getsize(source), command=["cat", source], cp=cp,
                            stdout_file=os.devnull, shell=f"cat {shlex.quote(source)} > /dev/null")

    def run_stego(self):
        guest = self.path("guest.bin")
        for fmt in ("bmp", "tga"):
            host = self.path(f"host{HOST_SIDE}.{fmt}")
            host_size = os.path.getsize(host)
            section = f"Steganography, {fmt.upper()} host of {host_size / MIB:.0f} MiB, 4 MiB guest"
            cp_name = f"cp {fmt} host"
            cp_retrieve = f"cp {fmt} host (retrieve run)"
            steghide_embed = ["steghide embed -e none -Z", "steghide embed defaults"] if fmt == "bmp" else None
            steghide_extract = (["steghide extract (-e none -Z)", "steghide extract (defaults)"]
                                if fmt == "bmp" else None)
            hide_rows = [self.cp_row(section, cp_name, host, f"cp.{fmt}")]
            retrieve_rows = [self.cp_row(section, cp_retrieve, host, f"cp.{fmt}"),
                             self.cat_row(section, f"cat {fmt} host", host, cp_retrieve)]
            outputs = []
            for scramble in (False, True):
                for bits in (1, 2, 4):
                    tag = f"b{bits}{'s' if scramble else ''}"
                    output = os.path.join(self.out, f"hidden_{tag}.{fmt}")
                    argv = [self.vesk, f"{fmt}hide", "-h", os.path.relpath(host, self.work), "-g", "guest.bin",
                            "-o", os.path.relpath(output, self.work), "-b", str(bits)] + (["-s"] if scramble else [])

                    def check(stdout, output=output, size=host_size):
                        if "File was successfully hidden." not in stdout:
                            return "no success line"
                        if not os.path.exists(output) or os.path.getsize(output) != size:
                            return "output missing or not the host's size"
                        return None

                    row = self.add_row(section, f"{fmt}hide -b {bits}{' -s' if scramble else ''}", host_size,
                                       command=argv, check=check, status=self.unavailable(f"{fmt}hide"), output=output,
                                       cp=cp_name, peer=steghide_embed,
                                       targets=[("cp", 2.5 if scramble else 2.0), ("rss_mib", 16)]
                                       + ([("peer", 1.0)] if steghide_embed else []))
                    hide_rows.append(row)
                    outputs.append((bits, scramble, output, row))
            for bits, scramble, output, hide_row in outputs:
                retrieve_dir = self.path("retrieve")
                argv = [self.vesk, f"{fmt}retrieve", "-h", os.path.relpath(output, retrieve_dir), "-b", str(bits)]
                retrieved = os.path.join(retrieve_dir, "guest.bin")

                def check(stdout, retrieved=retrieved):
                    if "File was successfully retrieved." not in stdout:
                        return "no success line"
                    if not os.path.exists(retrieved) or not filecmp.cmp(retrieved, guest, shallow=False):
                        return "retrieved guest differs from the original"
                    return None

                status = self.unavailable(f"{fmt}retrieve")
                if status is None and hide_row["status"] != "ok":
                    status = "skipped (its hide did not run)"
                if os.path.exists(retrieved):
                    os.remove(retrieved)
                name = f"{fmt}retrieve -b {bits}{' (of -s output)' if scramble else ''}"
                row = self.add_row(section, name, host_size, command=argv, cwd=retrieve_dir, check=check, output=retrieved,
                                   status=status, cp=cp_retrieve, peer=steghide_extract,
                                   targets=[("rss_mib", 16)] if scramble else [("cp", 1.0), ("rss_mib", 16)]
                                   + ([("peer", 1.0)] if steghide_extract else []))
                if not scramble:  # retrieval never reads the unused bytes: -s changes nothing
                    retrieve_rows.append(row)
                else:
                    row["timed"] = False
            self.time_rows(f"{fmt}-hide", hide_rows, RUNS, 1)
            self.time_rows(f"{fmt}-retrieve", retrieve_rows, RUNS, 1)

    def run_steghide(self):
        host = self.path(f"host{HOST_SIDE}.bmp")
        host_size = os.path.getsize(host)
        section = (f"steghide on the same {host_size / MIB:.0f} MiB BMP host, "
                   f"{STEGHIDE_GUEST_BYTES // 1024} KiB guest (the most it handles here)")
        guest = self.path("guest_steghide.bin")
        if shutil.which("steghide") is None:
            self.notes.append("steghide is not installed: its rows are missing.")
            return
        rows = [self.cp_row(section, "cp bmp host (steghide run)", host, "cp_steghide.bmp")]
        for label, flags in (("-e none -Z", ["-e", "none", "-Z"]), ("defaults", [])):
            stego = os.path.join(self.out, f"steghide_{'plain' if flags else 'default'}.bmp")
            extracted = os.path.join(self.out, f"steghide_{'plain' if flags else 'default'}.bin")
            embed = ["steghide", "embed", "-cf", host, "-ef", guest, "-sf", stego, "-p", STEGHIDE_PASSWORD,
                     "-f", "-q"] + flags
            extract = ["steghide", "extract", "-sf", stego, "-p", STEGHIDE_PASSWORD, "-xf", extracted, "-f", "-q"]
            rows.append(self.add_row(section, f"steghide embed {label}", host_size, command=embed, output=stego,
                                     cp="cp bmp host (steghide run)",
                                     check=lambda _out, stego=stego: None if os.path.exists(stego) else "no output"))
            rows.append(self.add_row(section, f"steghide extract ({label})", host_size, command=extract, output=extracted,
                                     cp="cp bmp host (steghide run)",
                                     check=lambda _out, extracted=extracted:
                                     None if os.path.exists(extracted) and filecmp.cmp(extracted, guest, shallow=False)
                                     else "extracted guest differs"))
        self.time_rows("steghide", rows, STEGHIDE_RUNS, 0)

    def run_qvxe(self):
        source = self.path("random256.bin")
        size = os.path.getsize(source)
        section = f"qvxe, {size / MIB:.0f} MiB random file"
        rows = [self.cp_row(section, "cp 256 MiB", source, "cp256.bin"), self.cat_row(section, "cat 256 MiB", source, "cp 256 MiB")]
        normal = os.path.join(self.out, "qvxe.bin")
        low = os.path.join(self.out, "qvxe_m.bin")
        status = self.unavailable("qvxe")
        have_openssl = shutil.which("openssl") is not None
        peer = "openssl enc -aes-128-ctr" if have_openssl else None

        def check_normal(stdout):
            if "All data was processed." not in stdout:
                return "no success line"
            twice = os.path.join(self.out, "qvxe_twice.bin")
            subprocess.run([self.vesk, "qvxe", "-i", normal, "-o", twice, "-p", PASSWORD], stdout=subprocess.DEVNULL)
            same = os.path.exists(twice) and filecmp.cmp(twice, source, shallow=False)
            if os.path.exists(twice):
                os.remove(twice)
            return None if same else "encrypting twice does not give the input back"

        def check_low(stdout):
            if "All data was processed." not in stdout:
                return "no success line"
            return None if filecmp.cmp(low, normal, shallow=False) else "-m output differs from the normal output"

        rows.append(self.add_row(section, "qvxe", size, output=normal,
                                 command=[self.vesk, "qvxe", "-i", source, "-o", normal, "-p", PASSWORD],
                                 check=check_normal, status=status, cp="cp 256 MiB", peer=peer,
                                 targets=[("cp", 1.5)]))
        rows.append(self.add_row(section, "qvxe -m", size, output=low,
                                 command=[self.vesk, "qvxe", "-i", source, "-o", low, "-p", PASSWORD, "-m"],
                                 check=check_low, status=status if status or rows[-1]["status"] == "ok"
                                 else "skipped (normal mode failed)",
                                 cp="cp 256 MiB", peer=peer, targets=[("cp", 2.0), ("rss_mib", 8)]))
        if have_openssl:
            rows.append(self.add_row(section, "openssl enc -aes-128-ctr", size, output=os.path.join(self.out, "aes.bin"),
                                     command=["openssl", "enc", "-aes-128-ctr", "-K", "000102030405060708090a0b0c0d0e0f",
                                              "-iv", "0" * 32, "-in", source, "-out", os.path.join(self.out, "aes.bin")],
                                     cp="cp 256 MiB"))
        else:
            self.notes.append("openssl is not installed: qvxe has no peer row.")
        self.time_rows("qvxe", rows, RUNS, 1)

    def run_text(self):
        corpus = self.path("corpus.txt")
        size = os.path.getsize(corpus)
        section = f"Text compression, {size / MIB:.0f} MiB English corpus"
        self.entropy = float(subprocess.run([self.tool("vesk_bench_workloads"), "entropy", corpus],
                                            capture_output=True, text=True, check=True).stdout)
        if not 4.3 <= self.entropy <= 4.6:
            self.notes.append(f"the corpus's order-0 entropy {self.entropy:.4f} lies outside 4.3-4.6 bits per byte, "
                              "the range of real English text.")
        packed = os.path.join(self.out, "corpus.vtc")
        unpacked = os.path.join(self.out, "corpus.vtc.txt")
        gz = os.path.join(self.out, "corpus.gz")
        gz_out = os.path.join(self.out, "corpus.gz.txt")
        zst = os.path.join(self.out, "corpus.zst")
        zst_out = os.path.join(self.out, "corpus.zst.txt")
        cp_name = "cp corpus"
        rows = [self.cp_row(section, cp_name, corpus, "cp_corpus.txt"), self.cat_row(section, "cat corpus", corpus, cp_name)]
        pigz = shutil.which("pigz") is not None
        zstd = shutil.which("zstd") is not None
        if pigz:
            for name, threads in (("pigz -H -p 1", ["-p", "1"]), ("pigz -H", [])):
                output = gz if threads else gz + ".all"
                row = self.add_row(section, name, size, command=["pigz", "-H"] + threads + ["-c", corpus],
                                   stdout_file=output, cp=cp_name, output=output,
                                   shell=shlex.join(["pigz", "-H"] + threads + ["-c", corpus]) + " > "
                                   + shlex.quote(output))
                if os.path.exists(output):
                    row["extra"] = {"output": os.path.getsize(output)}
                rows.append(row)
        else:
            self.notes.append("pigz is not installed: the compressor has no peer row.")
        if zstd:
            rows.append(self.add_row(section, "zstd -1", size, command=["zstd", "-1", "-q", "-f", corpus, "-o", zst],
                                     cp=cp_name, output=zst))
        else:
            self.notes.append("zstd is not installed: the zstd rows are missing.")

        def check_compress(stdout):
            if "Compression ratio: " not in stdout or not os.path.exists(packed):
                return "no statistics lines or no output"
            return None

        compress_targets = [("peer", 1 / 6), ("faster_than", "pigz -H"), ("rss_mib", 32)]
        row_c = self.add_row(section, "tcompress", size, output=packed,
                             command=[self.vesk, "tcompress", "-i", corpus, "-o", packed],
                             check=check_compress, status=self.unavailable("tcompress"), cp=cp_name,
                             peer="pigz -H -p 1" if pigz else None, targets=compress_targets if pigz else [])
        if row_c["status"] == "ok":
            row_c["extra"] = {"output": os.path.getsize(packed)}
        rows.append(row_c)
        for threads in range(1, (os.cpu_count() or 1) + 1):
            output = packed + f".{threads}"
            rows.append(self.add_row(section, f"tcompress, VESK_THREADS={threads}", size, output=output,
                                     command=["env", f"VESK_THREADS={threads}", self.vesk, "tcompress", "-i", corpus,
                                              "-o", output],
                                     check=lambda out: None if "Compression ratio: " in out else "no statistics lines",
                                     status=self.unavailable("tcompress"), cp=cp_name,
                                     peer="pigz -H -p 1" if pigz else None))
        self.time_rows("tcompress", rows, RUNS, 1)

        cp_name = "cp corpus (tdecompress run)"
        rows = [self.cp_row(section, cp_name, corpus, "cp_corpus.txt")]
        if pigz and os.path.exists(gz):
            rows.append(self.add_row(section, "pigz -d -p 1", size, command=["pigz", "-d", "-p", "1", "-c", gz],
                                     stdout_file=gz_out, cp=cp_name, output=gz_out,
                                     check=lambda _o: None if filecmp.cmp(gz_out, corpus, shallow=False)
                                     else "pigz round trip differs",
                                     shell=f"pigz -d -p 1 -c {shlex.quote(gz)} > {shlex.quote(gz_out)}"))
        if zstd and os.path.exists(zst):
            rows.append(self.add_row(section, "zstd -d", size, command=["zstd", "-d", "-q", "-f", zst, "-o", zst_out],
                                     cp=cp_name, output=zst_out,
                                     check=lambda _o: None if filecmp.cmp(zst_out, corpus, shallow=False)
                                     else "zstd round trip differs"))

        def check_decompress(stdout):
            if not os.path.exists(unpacked) or not filecmp.cmp(unpacked, corpus, shallow=False):
                return "round trip differs from the corpus"
            return None

        status = self.unavailable("tdecompress")
        if status is None and row_c["status"] != "ok":
            status = "skipped (tcompress did not run)"
        decompress_targets = [("peer", 1 / 4), ("rss_mib", 32)] + ([("faster_than", "zstd -d")] if zstd else [])
        rows.append(self.add_row(section, "tdecompress", size, output=unpacked,
                                 command=[self.vesk, "tdecompress", "-i", packed, "-o", unpacked],
                                 check=check_decompress, status=status, cp=cp_name,
                                 peer="pigz -d -p 1" if pigz else None, targets=decompress_targets if pigz else []))
        for threads in range(1, (os.cpu_count() or 1) + 1):
            output = unpacked + f".{threads}"
            rows.append(self.add_row(section, f"tdecompress, VESK_THREADS={threads}", size, output=output,
                                     command=["env", f"VESK_THREADS={threads}", self.vesk, "tdecompress", "-i", packed,
                                              "-o", output],
                                     check=lambda _o, o=output: None if filecmp.cmp(o, corpus, shallow=False)
                                     else "round trip differs from the corpus",
                                     status=status, cp=cp_name, peer="pigz -d -p 1" if pigz else None))
        self.time_rows("tdecompress", rows, RUNS, 1)
        self.run_text_sizes(corpus, status)

    def run_text_sizes(self, corpus, status):
        """tcompress and tdecompress of 64 MiB, 256 MiB and 1 GiB (copies of the corpus), and a 3 GiB file of zeros."""
        section = "Text codec by input size (MB/s and peak RSS should stay flat)"
        rows = []
        for copies in TEXT_SIZE_COPIES:
            text = self.path(f"corpus_x{copies}.txt")
            if not os.path.exists(text) or os.path.getsize(text) != copies * os.path.getsize(corpus):
                log("writing " + os.path.relpath(text, self.work))
                with open(text, "wb") as target:
                    for _ in range(copies):
                        with open(corpus, "rb") as source:
                            shutil.copyfileobj(source, target, 16 * MIB)
            size = os.path.getsize(text)
            label = f"{size // MIB} MiB" if size < 1024 * MIB else f"{size // (1024 * MIB)} GiB"
            packed = os.path.join(self.out, f"sizes_x{copies}.vtc")
            unpacked = os.path.join(self.out, f"sizes_x{copies}.txt")
            targets = [("rss_mib", 32)]
            rows.append(self.add_row(section, f"tcompress {label}", size, output=packed,
                                     command=[self.vesk, "tcompress", "-i", text, "-o", packed],
                                     check=lambda out: None if "Compression ratio: " in out else "no statistics lines",
                                     status=status, targets=targets))
            rows.append(self.add_row(section, f"tdecompress {label}", size, output=unpacked,
                                     command=[self.vesk, "tdecompress", "-i", packed, "-o", unpacked],
                                     check=lambda _o, u=unpacked, t=text: None if filecmp.cmp(u, t, shallow=False)
                                     else "round trip differs",
                                     status=status, targets=targets))
        zeros = self.path("zeros3g.bin")
        if not os.path.exists(zeros) or os.path.getsize(zeros) != 3 * 1024 * MIB:
            with open(zeros, "wb") as f:
                f.truncate(3 * 1024 * MIB)  # sparse
        refused = os.path.join(self.out, "zeros3g.out")
        rows.append(self.add_row(section, "tdecompress 3 GiB of zeros (refused)", os.path.getsize(zeros),
                                 output=refused, command=[self.vesk, "tdecompress", "-i", zeros, "-o", refused],
                                 check=lambda out: None if "is not a valid compressed file" in out
                                 and not os.path.exists(refused) else "not refused",
                                 status=status, targets=[("rss_mib", 32), ("seconds", 1.0)]))
        self.time_rows("text sizes", rows, SIZE_RUNS, 0)

    def run_scaling(self):
        retrieve_dir = self.path("retrieve")
        for side in SCALING_SIDES:
            host = self.path(f"host{side}.bmp")
            corpus = self.path(f"corpus{side}.txt")
            guest_name = f"guest{side}.bin"
            size = os.path.getsize(host)
            section = f"scaling {side}"
            output = os.path.join(self.out, f"scaling{side}.bmp")
            cp = self.cp_row(section, f"cp {side}", host, f"cp_scaling{side}.bmp", register=False)
            hide = self.add_row(section, f"bmphide {side}", size, output=output,
                                command=[self.vesk, "bmphide", "-h", os.path.basename(host), "-g", guest_name, "-o",
                                         os.path.relpath(output, self.work), "-b", str(SCALING_BITS)],
                                check=lambda out: None if "File was successfully hidden." in out else "no success line",
                                status=self.unavailable("bmphide"), register=False)
            status = self.unavailable("bmpretrieve")
            if status is None and hide["status"] != "ok":
                status = "skipped (its hide did not run)"
            retrieved = os.path.join(retrieve_dir, guest_name)
            retrieve = self.add_row(section, f"bmpretrieve {side}", size, output=retrieved,
                                    command=[self.vesk, "bmpretrieve", "-h", os.path.relpath(output, retrieve_dir),
                                             "-b", str(SCALING_BITS)], cwd=retrieve_dir,
                                    check=lambda out, r=retrieved, g=self.path(guest_name):
                                    None if os.path.exists(r) and filecmp.cmp(r, g, shallow=False)
                                    else "retrieved guest differs",
                                    status=status, register=False)
            packed = os.path.join(self.out, f"scaling{side}.vtc")
            compress = self.add_row(section, f"tcompress {side}", os.path.getsize(corpus), output=packed,
                                    command=[self.vesk, "tcompress", "-i", corpus, "-o", packed],
                                    check=lambda out: None if "Compression ratio: " in out else "no statistics lines",
                                    status=self.unavailable("tcompress"), register=False)
            rows = [cp, hide, retrieve, compress]
            self.time_rows(f"scaling{side}", rows, SCALING_RUNS, 1)
            self.scaling.append({"side": side, "bytes": size, "rows": rows})

    def run_micro(self):
        binary = self.tool("vesk_micro_bench")
        export = os.path.join(self.json_dir, "micro.json")
        log("running the microbenchmarks")
        # Several repetitions, reported by their median: one short sample on a
        # shared machine says more about the load than about the code.
        result = subprocess.run([binary, "--benchmark_min_time=0.1", f"--benchmark_repetitions={MICRO_REPETITIONS}",
                                 "--benchmark_report_aggregates_only=true", "--benchmark_out=" + export,
                                 "--benchmark_out_format=json"])
        if result.returncode != 0:
            self.notes.append("the microbenchmarks failed to run.")
            return
        with open(export) as f:
            data = json.load(f)
        for b in data["benchmarks"]:
            if b.get("aggregate_name", "median") != "median":
                continue
            name = b.get("run_name", b["name"])
            self.micro.append((name, b.get("bytes_per_second", 0) / 1e6, b["real_time"], b["time_unit"]))

    # ---- report ---------------------------------------------------------

    def find(self, name):
        for r in self.rows:
            if r["name"] == name:
                return r
        return None

    def peer_of(self, row):
        """The peer row to compare with: of several, the fastest that was timed."""
        names = row["peer"] if isinstance(row["peer"], list) else [row["peer"]] if row["peer"] else []
        timed = [r for r in (self.find(n) for n in names) if r and r["median"]]
        return min(timed, key=lambda r: r["median"]) if timed else None

    def evaluate(self, row):
        """Returns (ratio to cp, ratio to peer, target text, verdict)."""
        cp = self.find(row["cp"]) if row["cp"] else None
        peer = self.peer_of(row)
        t = row["median"]
        cp_ratio = t / cp["median"] if t and cp and cp["median"] else None
        peer_ratio = t / peer["median"] if t and peer and peer["median"] else None
        texts, verdicts = [], []
        for kind, limit in row["targets"]:
            if kind == "cp":
                texts.append(f"≤ {limit:g} × cp")
                verdicts.append(None if cp_ratio is None else cp_ratio <= limit)
            elif kind == "peer":
                texts.append(f"≤ {limit:.3g} × peer")
                verdicts.append(None if peer_ratio is None else peer_ratio <= limit)
            elif kind == "faster_than":
                other = self.find(limit)
                texts.append(f"< {limit}")
                verdicts.append(None if not t or not other or not other["median"] else t < other["median"])
            elif kind == "seconds":
                texts.append(f"< {limit:g} s")
                verdicts.append(None if not t else t < limit)
            elif kind == "rss_mib":
                texts.append(f"RSS ≤ {limit} MiB")
                verdicts.append(None if row["rss"] is None or row["status"] != "ok" else row["rss"] <= limit * 1024)
        if not texts:
            verdict = ""
        elif row["status"] != "ok" or any(v is None for v in verdicts):
            verdict = "—"
        else:
            verdict = "met" if all(verdicts) else "NOT met"
        return cp_ratio, peer_ratio, ", ".join(texts), verdict

    @staticmethod
    def fmt(value, pattern):
        return "—" if value is None else pattern.format(value)

    def table(self, rows):
        lines = ["| workload | median s | MB/s | peak RSS MiB | × cp | × peer (peer) | target | met |",
                 "|---|---:|---:|---:|---:|---:|---|---|"]
        for r in rows:
            cp_ratio, peer_ratio, target, verdict = self.evaluate(r)
            if r["status"] != "ok":
                lines.append(f"| {r['name']} | {r['status']} | | | | | {target} | {verdict} |")
                continue
            timed = r.get("timed", True)
            median = r["median"] if timed else None
            mbps = r["bytes"] / median / 1e6 if median else None
            peer_row = self.peer_of(r)
            peer = f"{self.fmt(peer_ratio, '{:.3f}')} ({peer_row['name']})" if peer_row else "—"
            name = r["name"] + ("" if timed else " (checked, not timed)")
            lines.append(f"| {name} | {self.fmt(median, '{:.3f}')} | {self.fmt(mbps, '{:.0f}')} | "
                         f"{self.fmt(r['rss'] / 1024 if r['rss'] else None, '{:.1f}')} | "
                         f"{self.fmt(cp_ratio if timed else None, '{:.2f}')} | {peer if timed else '—'} | "
                         f"{target} | {verdict if timed or not target else '—'} |")
        return lines

    def version(self, argv):
        try:
            result = subprocess.run(argv, capture_output=True, text=True, errors="replace", timeout=10)
            text = (result.stdout or result.stderr).strip().splitlines()
            return text[0] if text else "?"
        except (OSError, subprocess.TimeoutExpired):
            return "not installed"

    def write_results(self, started):
        out = ["# Benchmark results", "",
               "Written by `make bench` (bench/run.py). Each group of rows is one hyperfine call, so ratios compare",
               "commands timed side by side in the same run; the machine is shared, so single runs are noisy.",
               "Times are medians; MB/s is the workload's input size (host image, file or corpus; 10^6 bytes) over",
               "the median; peak RSS comes from one checked run under `/usr/bin/time -v`; × cp and × peer are",
               "this row's median over the median of the reference row (below 1 is faster). Before every run",
               "(untimed) the command's output file is removed and `sync` writes back the run before, so every run",
               "creates a new file and none pays for the writeback of another.", ""]
        cpu = "?"
        try:
            with open("/proc/cpuinfo") as f:
                for line in f:
                    if line.startswith("model name"):
                        cpu = line.split(":", 1)[1].strip()
                        break
        except OSError:
            pass
        repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        commit = self.version(["git", "-C", repo, "describe", "--always", "--dirty"])
        out += [f"- run: {started:%Y-%m-%d %H:%M} UTC, took {(datetime.datetime.utcnow() - started).seconds // 60} min",
                f"- machine: {cpu}, {os.cpu_count()} cores, Linux {platform.release()}",
                f"- vesk: commit {commit}; functions present: "
                + ", ".join(f for f, ok in sorted(self.available.items()) if ok),
                f"- tools: {self.version(['hyperfine', '--version'])}; {self.version(['pigz', '--version'])}; "
                f"{self.version(['openssl', 'version'])}; {self.version(['steghide', '--version'])}; "
                f"{self.version(['zstd', '--version'])}",
                ""]
        out += self.summary()
        sections = []
        for r in self.rows:
            if r["section"] not in sections:
                sections.append(r["section"])
        for section in sections:
            out += ["## " + section, ""]
            out += self.table([r for r in self.rows if r["section"] == section])
            out.append("")
            if section.startswith("Text compression"):
                out += self.compression_stats()
        if self.scaling:
            out += self.scaling_table()
        if self.micro:
            out += ["## Microbenchmarks (Google Benchmark, vesk_micro_bench)", "",
                    f"Median of {MICRO_REPETITIONS} repetitions of each.", "",
                    "| benchmark | MB/s | time per iteration | target | met |", "|---|---:|---:|---|---|"]
            for name, mbps, t, unit in self.micro:
                target, met = self.micro_verdict(name, mbps)
                out.append(f"| {name} | {mbps:.0f} | {t:.1f} {unit} | {target} | {met} |")
            out.append("")
        out += ["## Notes", ""]
        out += [f"- steghide peers use a {STEGHIDE_GUEST_BYTES // 1024} KiB guest against vesk's 4 MiB: on a 48 MiB "
                "cover, 64 KiB already takes steghide about 34 s and 5.6 GB of memory and 128 KiB crashes it, so the "
                "comparison favours steghide. steghide reads BMP but not TGA, so TGA rows have no peer.",
                "- tdecompress is compared with cp of the corpus (the 64 MiB it writes), not of the smaller "
                "compressed file.",
                "- Retrieval reads only the part of the host that carries the guest; the -s outputs are retrieved "
                "once to check them but not timed, as the unused bytes are never read."]
        out += ["- " + n for n in self.notes]
        out.append("")
        with open(self.results_path, "w") as f:
            f.write("\n".join(out))
        log("wrote " + self.results_path)

    @staticmethod
    def micro_verdict(name, mbps):
        """The target of a microbenchmark row and whether it was met."""
        floor = MICRO_TARGETS.get(name)
        if floor is None:
            return "", ""
        return f"≥ {floor} MB/s", "met" if mbps >= floor else "NOT met"

    def summary(self):
        verdicts = {}
        for r in self.rows:
            if r["targets"] and r.get("timed", True):
                verdicts.setdefault(self.evaluate(r)[3], []).append(r["name"])
        for name, mbps, _, _ in self.micro:
            met = self.micro_verdict(name, mbps)[1]
            if met:
                verdicts.setdefault(met, []).append(name)
        lines = ["## Summary", "",
                 f"- targets met: {len(verdicts.get('met', []))}",
                 f"- targets not met: {len(verdicts.get('NOT met', []))}"
                 + (" (" + ", ".join(verdicts["NOT met"]) + ")" if verdicts.get("NOT met") else ""),
                 f"- not measured (function missing, failed, or no reference): {len(verdicts.get('—', []))}", ""]
        return lines

    def compression_stats(self):
        lines = [f"Order-0 entropy of the corpus: {self.entropy:.4f} bits per byte (the bound a static code per "
                 "byte approaches; a code of whole bits per symbol, such as Huffman's, stays a little above it).", ""]
        lines += ["| compressor | output bytes | bits per byte | ratio |", "|---|---:|---:|---:|"]
        for name in ("tcompress", "pigz -H -p 1", "pigz -H"):
            r = self.find(name)
            if r and r["status"] == "ok" and "output" in r["extra"]:
                size = r["extra"]["output"]
                lines.append(f"| {name} | {size} | {8 * size / r['bytes']:.4f} | {size / r['bytes']:.4f} |")
            elif r:
                lines.append(f"| {name} | {r['status']} | | |")
        lines.append("")
        return lines

    def scaling_table(self):
        lines = ["## Scaling: bmphide / bmpretrieve (-b 2, guest = host / 12) and tcompress", "",
                 "| input MiB | cp s | bmphide s | s per MiB | RSS MiB | bmpretrieve s | s per MiB | RSS MiB | "
                 "tcompress s | s per MiB | RSS MiB |", "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
        points = {"hide": [], "retrieve": [], "compress": []}
        rss = {"hide": [], "retrieve": [], "compress": []}
        for entry in self.scaling:
            cp, hide, retrieve, compress = entry["rows"]
            mib = entry["bytes"] / MIB
            cells = [f"{mib:.0f}", self.fmt(cp["median"], "{:.3f}")]
            for key, r in (("hide", hide), ("retrieve", retrieve), ("compress", compress)):
                if r["status"] != "ok" or r["median"] is None:
                    cells += [r["status"] if r["status"] != "ok" else "—", "", ""]
                    continue
                per = r["median"] / (r["bytes"] / MIB)
                points[key].append((r["bytes"] / MIB, r["median"]))
                rss[key].append(r["rss"])
                cells += [f"{r['median']:.3f}", f"{per * 1000:.2f} ms", self.fmt(r["rss"] / 1024 if r["rss"] else None, "{:.1f}")]
            lines.append("| " + " | ".join(cells) + " |")
        lines.append("")
        for key, label in (("hide", "bmphide"), ("retrieve", "bmpretrieve"), ("compress", "tcompress")):
            if len(points[key]) != len(SCALING_SIDES):
                lines.append(f"- {label}: not available at every size.")
                continue
            # The start-up cost of a process is the same at every size, so
            # linearity is judged on the added time per added MiB between
            # neighbouring sizes: equal slopes mean a straight line.
            (m1, t1), (m2, t2), (m3, t3) = points[key]
            slope_low = (t2 - t1) / (m2 - m1)
            slope_high = (t3 - t2) / (m3 - m2)
            ratio = slope_high / slope_low if slope_low > 0 else float("inf")
            text = (f"- {label}: {slope_low * 1000:.2f} ms per added MiB from {m1:.0f} to {m2:.0f} MiB, "
                    f"{slope_high * 1000:.2f} ms from {m2:.0f} to {m3:.0f} MiB "
                    f"({'about linear' if 2 / 3 <= ratio <= 1.5 else 'NOT linear'}: slopes differ by {ratio:.2f}×)")
            if key != "compress" and all(v is not None for v in rss[key]):
                flat = max(rss[key]) <= min(rss[key]) * 1.25 + 1024
                within = max(rss[key]) <= 16 * 1024
                text += (f"; peak RSS {min(rss[key]) / 1024:.1f}–{max(rss[key]) / 1024:.1f} MiB "
                         f"({'flat' if flat else 'GROWS with the input'}; target ≤ 16 MiB "
                         f"{'met' if within else 'NOT met'})")
            lines.append(text + ".")
        lines.append("")
        return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--vesk", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--results", required=True)
    parser.add_argument("--groups", default=",".join(ALL_GROUPS))
    args = parser.parse_args()
    args.groups = [g for g in args.groups.split(",") if g]
    unknown = set(args.groups) - set(ALL_GROUPS)
    if unknown:
        parser.error("unknown groups: " + ", ".join(sorted(unknown)))
    for tool in ("hyperfine", "/usr/bin/time"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing: run scripts/install-deps.sh hyperfine time")
    started = datetime.datetime.utcnow()
    bench = Bench(args)
    bench.make_workloads()
    for group in ALL_GROUPS:
        if group in args.groups:
            getattr(bench, "run_" + group)()
    bench.write_results(started)
    # The outputs are large and re-created by every run; the inputs stay.
    shutil.rmtree(bench.out, ignore_errors=True)
    shutil.rmtree(bench.path("retrieve"), ignore_errors=True)


if __name__ == "__main__":
    main()
